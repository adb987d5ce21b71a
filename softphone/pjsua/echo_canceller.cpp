/*
 * Wraps the speexdsp echo canceller: playback() stores the latest speaker frame, and capture()
 * uses it as the reference to clean the microphone frame; frames of another size than setup() was
 * given pass unchanged.
 */
#include "echo_canceller.h"

#include <cerrno>
#include <cstring>
#include <speex/speex_echo.h>

echo_canceller::~echo_canceller()
{
	if (st_)
		speex_echo_state_destroy(st_);
}

int echo_canceller::setup(unsigned rate, size_t frame, unsigned tail_ms)
{
	if (st_) {
		speex_echo_state_destroy(st_);
		st_ = nullptr;
	}
	if (!tail_ms)
		return 0;
	if (!rate || !frame)
		return EINVAL;
	// The tail is converted to samples: 16000 Hz and 200 ms give 3200.
	st_ = speex_echo_state_init((int)frame, (int)(rate * tail_ms / 1000));
	if (!st_)
		return ENOMEM;
	int r = (int)rate;
	speex_echo_ctl(st_, SPEEX_ECHO_SET_SAMPLING_RATE, &r);
	frame_ = frame;
	far_.assign(frame, 0);
	out_.assign(frame, 0);
	return 0;
}

void echo_canceller::playback(const int16_t *s, size_t n)
{
	if (st_ && n == frame_)
		memcpy(far_.data(), s, n * sizeof(int16_t));
}

void echo_canceller::capture(int16_t *s, size_t n)
{
	if (!st_ || n != frame_)
		return;
	speex_echo_cancellation(st_, s, far_.data(), out_.data());
	memcpy(s, out_.data(), n * sizeof(int16_t));
}
