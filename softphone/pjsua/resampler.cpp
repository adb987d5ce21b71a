/*
 * Streams blocks through one speexdsp state that carries filter history from call to call; setup()
 * replaces it, and without one process() copies its input.
 */
#include "resampler.h"

#include <cerrno>
#include <speex/speex_resampler.h>

resampler::~resampler()
{
	if (st_)
		speex_resampler_destroy(st_);
}

int resampler::setup(unsigned in_rate, unsigned out_rate, int quality)
{
	if (!in_rate || !out_rate)
		return EINVAL;
	if (st_) {
		speex_resampler_destroy(st_);
		st_ = nullptr;
	}
	in_rate_ = in_rate;
	out_rate_ = out_rate;
	if (in_rate == out_rate)
		return 0;
	if (quality < 0)
		quality = 0;
	if (quality > 10)
		quality = 10;
	int err = 0;
	st_ = speex_resampler_init(1, in_rate, out_rate, quality, &err);
	if (!st_)
		return ENOMEM;
	speex_resampler_skip_zeros(st_);
	return 0;
}

void resampler::process(const int16_t *in, size_t n, std::vector<int16_t> &out)
{
	if (!st_) {
		out.insert(out.end(), in, in + n);
		return;
	}
	// Going from 8000 to 16000 Hz, 160 samples reserve 320 + 16 = 336; the last resize trims that
	// to what was written.
	size_t room = (size_t)((double)n * out_rate_ / in_rate_) + 16;
	size_t base = out.size();
	out.resize(base + room);
	spx_uint32_t in_len = (spx_uint32_t)n;
	spx_uint32_t out_len = (spx_uint32_t)room;
	speex_resampler_process_int(st_, 0, in, &in_len, out.data() + base, &out_len);
	out.resize(base + out_len);
}
