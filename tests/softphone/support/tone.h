// Tone helpers for the tests: synthesis and a Goertzel detector.
#pragma once
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

inline std::vector<int16_t> tone_make(double freq, unsigned rate, size_t n, double amp = 8000,
				      size_t phase = 0)
{
	std::vector<int16_t> s(n);
	for (size_t i = 0; i < n; ++i)
		s[i] = (int16_t)(amp * std::sin(2 * M_PI * freq * (double)(i + phase) / rate));
	return s;
}

// Share of the signal's energy at freq: about 1 for a pure tone, near 0 when
// the frequency is absent.
inline double tone_ratio(const int16_t *s, size_t n, double freq, unsigned rate)
{
	if (!n)
		return 0;
	double w = 2 * M_PI * freq / rate, c = 2 * std::cos(w), s1 = 0, s2 = 0, e = 0;
	for (size_t i = 0; i < n; ++i) {
		double s0 = s[i] + c * s1 - s2;
		s2 = s1;
		s1 = s0;
		e += (double)s[i] * s[i];
	}
	double power = s1 * s1 + s2 * s2 - c * s1 * s2;
	return e > 0 ? 2 * power / ((double)n * e) : 0;
}
