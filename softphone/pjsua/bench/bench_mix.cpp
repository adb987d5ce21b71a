// Mixing cost of the conference bridge: 32 call-like ports and the sound
// device, every port connected to every other, one tick at a time.
#include "conf_bridge.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct tone_port {
	double phase = 0, step = 0;
};

bool get_frame(void *arg, int16_t *s, size_t n)
{
	tone_port *p = (tone_port *)arg;
	for (size_t i = 0; i < n; ++i, p->phase += p->step)
		s[i] = (int16_t)(3000 * std::sin(p->phase));
	return true;
}

void put_frame(void *, const int16_t *, size_t) {}

} // namespace

int main(int argc, char **argv)
{
	unsigned rate = argc > 1 ? (unsigned)atoi(argv[1]) : 16000;
	int calls = argc > 2 ? atoi(argv[2]) : 32;
	int ticks = argc > 3 ? atoi(argv[3]) : 2000;
	if (conf_init_manual(rate, 20))
		return 1;
	std::vector<tone_port> ports((size_t)calls);
	conf_port_ops ops = {get_frame, put_frame, nullptr};
	std::vector<int> slots;
	for (int i = 0; i < calls; ++i) {
		ports[i].step = 2 * M_PI * (300 + 37 * i) / rate;
		int slot;
		if (conf_add_port("bench", ops, &ports[i], &slot))
			return 1;
		slots.push_back(slot);
	}
	slots.push_back(0);
	for (int a : slots)
		for (int b : slots)
			if (a != b)
				conf_connect(a, b);
	auto t0 = std::chrono::steady_clock::now();
	for (int i = 0; i < ticks; ++i)
		conf_tick_now();
	double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() / ticks;
	int nports = calls + 1;
	printf("mixing: %d ports full mesh at %u Hz: %.1f us per 20 ms tick, %.2f us per port, %.3f %% of one core\n",
	       nports, rate, us, us / nports, us / 200.0);
	conf_close();
	return 0;
}
