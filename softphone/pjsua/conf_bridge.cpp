// Conference bridge: slot matrix with levels, own monotonic 20 ms clock.
#include "conf_bridge.h"
#include "exit_safe_thread.h"

#include <atomic>
#include <bitset>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <time.h>
#include <vector>

namespace {

// A default-constructed conf_port is a free slot. Assigning conf_port() is how a slot is freed or
// prepared for reuse, since it clears callbacks, both levels and outgoing connections together.
struct conf_port {
	bool used = false;
	std::string name;
	conf_port_ops ops{};
	void *arg = nullptr;
	float rx_level = 1.0f;
	float tx_level = 1.0f;
	std::bitset<CONF_MAX_PORTS> sinks;  // sinks[j]: this port is heard in slot j
	std::vector<int16_t> rx;            // what was read this tick
	bool has_rx = false;
};

// A single instance, g_conf, serves API callers and the clock thread. acc and out are scratch
// buffers shared by every sink in turn, which works because a tick holds the lock from start to
// end.
struct conf_state {
	std::mutex lock;
	bool running = false;
	unsigned clock_rate = 0;
	unsigned spf = 0;  // samples per frame
	unsigned ptime = 20;
	conf_port ports[CONF_MAX_PORTS];
	std::vector<int32_t> acc;
	std::vector<int16_t> out;
	exit_safe_thread clock;
	std::atomic<bool> stop{false};
	std::condition_variable wake;  // the clock sleeps on it while idle
	bool clock_idle = true;

	// slot 0's device
	conf_device_ops dev_ops{};
	void *dev_arg = nullptr;
	unsigned dev_gen = 0;        // counts conf_set_device calls
	int idle_close_ms = 1000;
	bool dev_open = false;
	bool dev_tried = false;      // opening failed while wanted: not again until idle
	bool closing = false;        // idle since close_at
	timespec close_at{};

	/* Stops and joins the clock thread, unless called from it. */
	void stop_clock()
	{
		{
			std::lock_guard<std::mutex> g(lock);  // the clock waits or sees stop
			stop = true;
		}
		wake.notify_all();
		// A thread cannot join itself, so a call from the clock thread only sets stop and the loop
		// ends later. The lock is already released here because the clock needs it to leave its
		// loop.
		if (clock.joinable() && clock.get_id() != std::this_thread::get_id())
			clock.join();
	}

	/* exit() without conf_close: stop the tick before the state goes */
	~conf_state() { stop_clock(); }
};

conf_state g_conf;

// The caller holds the lock. The range is tested before ports is indexed, so arbitrary numbers
// from API callers may be passed in.
bool slot_ok(int slot)
{
	return slot >= 0 && slot < CONF_MAX_PORTS && g_conf.ports[slot].used;
}

int16_t clip16(int32_t v)
{
	if (v > 32767)
		return 32767;
	if (v < -32768)
		return -32768;
	return (int16_t)v;
}

// Applies a linear gain in place, rounding and clipping each sample. With the highest level the
// setters accept, 16, a sample reaches at most 32768 * 16 = 524288, which fits the int32_t before
// clipping.
void scale(int16_t *s, size_t n, float level)
{
	if (level == 1.0f)
		return;
	for (size_t i = 0; i < n; ++i)
		s[i] = clip16((int32_t)lrintf(s[i] * level));
}

// One frame of mixing; the lock is held.
void tick_locked()
{
	const size_t n = g_conf.spf;
	conf_port *ports = g_conf.ports;

	if (ports[0].used && ports[0].ops.tick)
		ports[0].ops.tick(ports[0].arg);

	// All sources are read before any sink is written, so every sink of this tick mixes the same
	// frames, whatever the slot order.
	for (int i = 0; i < CONF_MAX_PORTS; ++i) {
		conf_port &p = ports[i];
		p.has_rx = false;
		if (!p.used || !p.ops.get_frame)
			continue;
		if (!p.ops.get_frame(p.arg, p.rx.data(), n))
			continue;
		// A port muted with level 0 has still been read above, so its source keeps advancing; its
		// frame just stays out of the mix.
		if (p.rx_level == 0.0f)
			continue;
		scale(p.rx.data(), n, p.rx_level);
		p.has_rx = true;
	}

	// A sink gets a frame on every tick, even with no source connected: acc then stays zero and
	// silence is delivered.
	for (int j = 0; j < CONF_MAX_PORTS; ++j) {
		conf_port &sink = ports[j];
		if (!sink.used || !sink.ops.put_frame)
			continue;
		std::fill(g_conf.acc.begin(), g_conf.acc.end(), 0);
		for (int i = 0; i < CONF_MAX_PORTS; ++i) {
			const conf_port &src = ports[i];
			// A port is never mixed into its own output, even if it was connected to itself.
			if (!src.has_rx || !src.sinks[j] || i == j)
				continue;
			// Summing in 32 bits cannot overflow: 254 ports at 32768 give about 8.3 million.
			// Clipping waits until the sum is complete, so 30000 + 10000 - 15000 gives 25000
			// rather than a value distorted by an early clip.
			for (size_t k = 0; k < n; ++k)
				g_conf.acc[k] += src.rx[k];
		}
		for (size_t k = 0; k < n; ++k)
			g_conf.out[k] = clip16(g_conf.acc[k]);
		// The sink's level applies after the clip: a sum of 40000 becomes 32767 first, and a tx
		// level of 0.5 then halves that.
		scale(g_conf.out.data(), n, sink.tx_level);
		sink.ops.put_frame(sink.arg, g_conf.out.data(), n);
	}
}

// Slot 0 takes part in a connection (either way).
bool port0_connected_locked()
{
	if (g_conf.ports[0].sinks.any())
		return true;
	// Starts at 1 because connections leaving slot 0, including one to itself, were covered by the
	// test above.
	for (int i = 1; i < CONF_MAX_PORTS; ++i)
		if (g_conf.ports[i].used && g_conf.ports[i].sinks[0])
			return true;
	return false;
}

bool device_wanted_locked()
{
	return g_conf.dev_ops.open && (g_conf.idle_close_ms < 0 || port0_connected_locked());
}

// An open device keeps the clock running even without a connection, since device_step measures the
// idle time from this loop. A failed open does not count, so the clock can sleep instead of
// ticking for a device it will not retry yet.
bool clock_needed_locked()
{
	for (int i = 1; i < CONF_MAX_PORTS; ++i)
		if (g_conf.ports[i].used)
			return true;
	return g_conf.dev_open || (device_wanted_locked() && !g_conf.dev_tried);
}

bool time_reached(const timespec &now, const timespec &t)
{
	return now.tv_sec > t.tv_sec || (now.tv_sec == t.tv_sec && now.tv_nsec >= t.tv_nsec);
}

// One carry is enough because both parts are below a second: 990000000 ns plus 20 ms gives
// 1010000000, stored as one more second and 10000000 ns. There is no borrow, so ms must not be
// negative.
void add_ms(timespec &t, long ms)
{
	t.tv_sec += ms / 1000;
	t.tv_nsec += (ms % 1000) * 1000000L;
	if (t.tv_nsec >= 1000000000L) {
		t.tv_nsec -= 1000000000L;
		++t.tv_sec;
	}
}

// Opens slot 0's device when it is wanted, closes it after the idle time;
// the device calls run without the lock.
void device_step(std::unique_lock<std::mutex> &lk)
{
	if (device_wanted_locked()) {
		// A new connection during the countdown cancels it; the next idle period starts from its
		// full length.
		g_conf.closing = false;
		if (g_conf.dev_open || g_conf.dev_tried)
			return;
		// Operations, argument and generation are copied under the lock because conf_set_device
		// may replace them while the call runs unlocked.
		conf_device_ops ops = g_conf.dev_ops;
		void *arg = g_conf.dev_arg;
		unsigned gen = g_conf.dev_gen;
		lk.unlock();
		bool ok = ops.open(arg);
		lk.lock();
		// The result belongs to the device that was replaced, so it must not overwrite the state
		// conf_set_device has just set.
		if (gen != g_conf.dev_gen)
			return;  // replaced meanwhile: look again
		g_conf.dev_open = ok;
		g_conf.dev_tried = !ok;
		return;
	}
	// Slot 0 is no longer wanted, which ends the ban on retrying after a failed open.
	g_conf.dev_tried = false;
	if (!g_conf.dev_open)
		return;
	timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	// The first idle pass only fixes the deadline. Later passes, one per tick, compare against it,
	// so the close comes at the first pass at or after close_at.
	if (!g_conf.closing) {
		g_conf.closing = true;
		g_conf.close_at = now;
		add_ms(g_conf.close_at, g_conf.idle_close_ms);
	}
	if (!time_reached(now, g_conf.close_at))
		return;
	g_conf.closing = false;
	// Cleared before the lock is dropped: if slot 0 is connected during the close, the next
	// device_step sees a closed device and opens it again.
	g_conf.dev_open = false;
	conf_device_ops ops = g_conf.dev_ops;
	void *arg = g_conf.dev_arg;
	unsigned gen = g_conf.dev_gen;
	lk.unlock();
	if (ops.close)
		ops.close(arg);
	lk.lock();
	if (gen != g_conf.dev_gen)  // a device opened meanwhile went too: open again if wanted
		g_conf.dev_open = g_conf.dev_tried = false;
}

void clock_thread()
{
	const long period_ms = (long)g_conf.ptime;
	timespec next{};
	// The lock is held throughout the loop except during the device calls, the idle wait and the
	// sleep between ticks.
	std::unique_lock<std::mutex> lk(g_conf.lock);
	while (!g_conf.stop.load()) {
		device_step(lk);
		if (g_conf.stop.load())
			break;
		if (!clock_needed_locked()) {
			g_conf.clock_idle = true;
			// No wake-up is lost: needs change under the lock, which is held from the check above
			// until the wait releases it. A spurious wake-up just repeats the check.
			g_conf.wake.wait(lk);
			continue;
		}
		if (g_conf.clock_idle) {  // (re)start the schedule now
			g_conf.clock_idle = false;
			clock_gettime(CLOCK_MONOTONIC, &next);
		}
		// The deadline advances from the previous deadline, not from the current time, so a late
		// tick does not shift the following ones and delays do not add up.
		add_ms(next, period_ms);
		lk.unlock();
		// The deadline is absolute, so a sleep interrupted by a signal is simply repeated with the
		// same value.
		while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) == EINTR) {
		}
		lk.lock();
		if (g_conf.stop.load())
			break;
		tick_locked();
		// Far behind (machine stalled): start the schedule anew rather
		// than mixing a burst of frames.
		timespec now;
		clock_gettime(CLOCK_MONOTONIC, &now);
		long behind_ms = (now.tv_sec - next.tv_sec) * 1000L +
				 (now.tv_nsec - next.tv_nsec) / 1000000L;
		// With 20 ms frames the limit is 200 ms. Below it the overdue ticks run back to back until
		// the schedule is caught up.
		if (behind_ms > 10L * period_ms)
			next = now;
	}
}

// Lets a sleeping clock look again at what the ports need.
void wake_clock()
{
	g_conf.wake.notify_all();
}

// Slot 0's callbacks are wiped along with all ports, so conf_set_port0 has to come after this.
// Device operations survive, but the device is marked closed.
int init_common(unsigned clock_rate, unsigned ptime_ms)
{
	if (clock_rate < 8000 || clock_rate > 192000 || ptime_ms < 5 || ptime_ms > 100)
		return EINVAL;
	if (g_conf.running)
		return EALREADY;
	std::lock_guard<std::mutex> g(g_conf.lock);
	g_conf.clock_rate = clock_rate;
	g_conf.ptime = ptime_ms;
	// 16000 Hz at 20 ms gives 320 samples. The division truncates: 44100 Hz at 5 ms gives 220, not
	// 220.5.
	g_conf.spf = clock_rate * ptime_ms / 1000;
	g_conf.acc.assign(g_conf.spf, 0);
	g_conf.out.assign(g_conf.spf, 0);
	for (conf_port &p : g_conf.ports)
		p = conf_port();
	conf_port &p0 = g_conf.ports[0];
	p0.used = true;
	p0.name = "sound device";
	p0.rx.assign(g_conf.spf, 0);
	g_conf.running = true;
	g_conf.stop = false;
	g_conf.clock_idle = true;
	g_conf.dev_open = g_conf.dev_tried = g_conf.closing = false;
	return 0;
}

} // namespace

int conf_init(unsigned clock_rate, unsigned ptime_ms)
{
	int err = init_common(clock_rate, ptime_ms);
	if (err)
		return err;
	g_conf.clock = exit_safe_thread(clock_thread);
	return 0;
}

int conf_init_manual(unsigned clock_rate, unsigned ptime_ms)
{
	return init_common(clock_rate, ptime_ms);
}

// Does nothing when the bridge is not running. The device is only forgotten, its close operation
// is not called.
void conf_close()
{
	if (!g_conf.running)
		return;
	// Must come before taking the lock, as the clock thread needs the lock to finish and the join
	// would otherwise never return.
	g_conf.stop_clock();
	std::lock_guard<std::mutex> g(g_conf.lock);
	for (conf_port &p : g_conf.ports)
		p = conf_port();
	g_conf.dev_ops = conf_device_ops{};
	g_conf.dev_arg = nullptr;
	g_conf.dev_open = false;
	g_conf.running = false;
}

bool conf_running()
{
	return g_conf.running;
}

unsigned conf_clock_rate()
{
	return g_conf.clock_rate;
}

unsigned conf_ptime()
{
	return g_conf.ptime;
}

// Taking the lock waits for a running tick, so the previous callbacks are not called again once
// this returns.
void conf_set_port0(const conf_port_ops *ops, void *arg)
{
	std::lock_guard<std::mutex> g(g_conf.lock);
	conf_port &p0 = g_conf.ports[0];
	p0.ops = ops ? *ops : conf_port_ops{};
	p0.arg = ops ? arg : nullptr;
}

void conf_set_device(const conf_device_ops *ops, void *arg, int idle_close_ms, bool is_open)
{
	{
		std::lock_guard<std::mutex> g(g_conf.lock);
		g_conf.dev_ops = ops ? *ops : conf_device_ops{};
		g_conf.dev_arg = ops ? arg : nullptr;
		g_conf.idle_close_ms = idle_close_ms;
		// Tells a device_step that is inside an unlocked open or close that its device has been
		// replaced.
		++g_conf.dev_gen;
		g_conf.dev_open = ops && is_open;
		g_conf.dev_tried = g_conf.closing = false;
	}
	wake_clock();
}

bool conf_clock_idle()
{
	std::lock_guard<std::mutex> g(g_conf.lock);
	return g_conf.clock_idle;
}

// On failure *slot is left untouched. A new port starts at level 1 in both directions, with no
// connections.
int conf_add_port(const char *name, const conf_port_ops &ops, void *arg, int *slot)
{
	if (!slot)
		return EINVAL;
	std::lock_guard<std::mutex> g(g_conf.lock);
	if (!g_conf.running)
		return EINVAL;
	for (int i = 1; i < CONF_MAX_PORTS; ++i) {
		conf_port &p = g_conf.ports[i];
		if (p.used)
			continue;
		p = conf_port();
		p.used = true;
		p.name = name ? name : "";
		p.ops = ops;
		p.arg = arg;
		p.rx.assign(g_conf.spf, 0);
		*slot = i;
		wake_clock();
		return 0;
	}
	return ENOSPC;
}

int conf_remove_port(int slot)
{
	std::lock_guard<std::mutex> g(g_conf.lock);
	if (slot <= 0 || !slot_ok(slot))
		return EINVAL;
	g_conf.ports[slot] = conf_port();
	// Clears the connections into the slot as well; otherwise the next port placed there would be
	// heard by or hear old partners.
	for (conf_port &p : g_conf.ports)
		p.sinks.reset(slot);
	return 0;
}

int conf_connect(int source, int sink)
{
	std::lock_guard<std::mutex> g(g_conf.lock);
	if (!slot_ok(source) || !slot_ok(sink))
		return EINVAL;
	g_conf.ports[source].sinks.set(sink);
	wake_clock();
	return 0;
}

// No wake-up is needed: a disconnect never gives a sleeping clock new work, and a running one
// notices it on its next pass.
int conf_disconnect(int source, int sink)
{
	std::lock_guard<std::mutex> g(g_conf.lock);
	if (!slot_ok(source) || !slot_ok(sink))
		return EINVAL;
	g_conf.ports[source].sinks.reset(sink);
	return 0;
}

int conf_adjust_rx_level(int slot, float level)
{
	std::lock_guard<std::mutex> g(g_conf.lock);
	// Written as !(level >= 0) so that NaN is refused too; level < 0 would let it through.
	if (!slot_ok(slot) || !(level >= 0.0f) || level > 16.0f)
		return EINVAL;
	g_conf.ports[slot].rx_level = level;
	return 0;
}

int conf_adjust_tx_level(int slot, float level)
{
	std::lock_guard<std::mutex> g(g_conf.lock);
	if (!slot_ok(slot) || !(level >= 0.0f) || level > 16.0f)
		return EINVAL;
	g_conf.ports[slot].tx_level = level;
	return 0;
}

unsigned conf_port_count()
{
	std::lock_guard<std::mutex> g(g_conf.lock);
	unsigned n = 0;
	for (const conf_port &p : g_conf.ports)
		n += p.used ? 1 : 0;
	return n;
}

// When there is more than *count allows, the list is cut without an error; conf_port_count gives
// the room needed.
int conf_enum_ports(int *slots, unsigned *count)
{
	if (!slots || !count)
		return EINVAL;
	std::lock_guard<std::mutex> g(g_conf.lock);
	unsigned n = 0;
	for (int i = 0; i < CONF_MAX_PORTS && n < *count; ++i)
		if (g_conf.ports[i].used)
			slots[n++] = i;
	*count = n;
	return 0;
}

bool conf_port_valid(int slot)
{
	std::lock_guard<std::mutex> g(g_conf.lock);
	return slot_ok(slot);
}

// Only mixes: device_step belongs to the clock loop, so without that thread slot 0's device is
// neither opened nor closed.
void conf_tick_now()
{
	std::lock_guard<std::mutex> g(g_conf.lock);
	if (g_conf.running)
		tick_locked();
}
