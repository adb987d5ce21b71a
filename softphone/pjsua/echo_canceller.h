// Acoustic echo canceller (speexdsp) for the sound device: what the speaker
// played is taken out of what the microphone hears.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct SpeexEchoState_;

class echo_canceller {
public:
	echo_canceller() = default;
	~echo_canceller();
	echo_canceller(const echo_canceller &) = delete;
	echo_canceller &operator=(const echo_canceller &) = delete;

	// frame: samples per call; tail_ms 0 switches it off. 0 or an errno value.
	int setup(unsigned rate, size_t frame, unsigned tail_ms);
	bool enabled() const { return st_ != nullptr; }
	// The frame just sent to the speaker.
	void playback(const int16_t *s, size_t n);
	// Cleans a captured frame in place.
	void capture(int16_t *s, size_t n);

private:
	SpeexEchoState_ *st_ = nullptr;
	size_t frame_ = 0;
	std::vector<int16_t> far_, out_;
};
