// Mono 16-bit sample-rate converter (speexdsp) with a quality of 0 to 10.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct SpeexResamplerState_;

class resampler {
public:
	resampler() = default;
	~resampler();
	resampler(const resampler &) = delete;
	resampler &operator=(const resampler &) = delete;

	// 0 or an errno value; equal rates make process() a copy.
	int setup(unsigned in_rate, unsigned out_rate, int quality);
	// Appends the converted samples to out.
	void process(const int16_t *in, size_t n, std::vector<int16_t> &out);
	unsigned in_rate() const { return in_rate_; }
	unsigned out_rate() const { return out_rate_; }

private:
	SpeexResamplerState_ *st_ = nullptr;
	unsigned in_rate_ = 0, out_rate_ = 0;
};
