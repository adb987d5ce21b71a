// Conference bridge: a matrix of one-way connections between ports, mixed by a
// clock thread of its own every ptime milliseconds (CLOCK_MONOTONIC), so audio
// never waits on SIP processing or on a sound device's pacing.
//
// The clock runs only while a port needs it: any port besides slot 0, or the
// sound device while it is open. Slot 0's device is opened (on the clock
// thread) when a connection to or from slot 0 appears, and closed once slot 0
// has had no connection for the idle time; an idle bridge sleeps.
//
// Port callbacks run on the clock thread while the bridge lock is held: they
// must be short and must never call back into the bridge. Once
// conf_remove_port returns, the port's callbacks are never called again.
#pragma once
#include <cstddef>
#include <cstdint>

enum { CONF_MAX_PORTS = 254 };

struct conf_port_ops {
	// Fills n samples at the bridge rate; false when the port has nothing
	// (silence). NULL for a port that only listens.
	bool (*get_frame)(void *arg, int16_t *samples, size_t n);
	// Takes n mixed samples at the bridge rate. NULL for a port that takes no
	// audio: connections to it are accepted and discarded.
	void (*put_frame)(void *arg, const int16_t *samples, size_t n);
	// Called once per tick before any port is read (slot 0 only, optional).
	void (*tick)(void *arg);
};

// Starts the bridge and its clock. Slot 0 is reserved for the sound device
// (conf_set_port0). 0 or an errno value.
int conf_init(unsigned clock_rate, unsigned ptime_ms);
// Stops the clock and drops every port.
void conf_close();
bool conf_running();
unsigned conf_clock_rate();
unsigned conf_ptime();  // ms per frame

// Installs the callbacks of slot 0 (the sound device); ops NULL = none.
void conf_set_port0(const conf_port_ops *ops, void *arg);

// Opening and closing slot 0's device; both run on the clock thread without
// the bridge lock.
struct conf_device_ops {
	bool (*open)(void *arg);  // false: it stays closed until slot 0 is idle again
	void (*close)(void *arg);
};
// Installs the device control (ops NULL = none); is_open tells whether the
// device is open already. idle_close_ms < 0: the device is wanted always
// (never closed); otherwise it closes after that long with nothing
// connected to slot 0.
void conf_set_device(const conf_device_ops *ops, void *arg, int idle_close_ms, bool is_open);
// Whether the clock thread is sleeping (no port needs it).
bool conf_clock_idle();

// Adds a port in the lowest free slot above 0; 0 or ENOSPC/EINVAL.
int conf_add_port(const char *name, const conf_port_ops &ops, void *arg, int *slot);
int conf_remove_port(int slot);

int conf_connect(int source, int sink);
int conf_disconnect(int source, int sink);
// Linear gain of what the bridge takes from (rx) or gives to (tx) a port.
int conf_adjust_rx_level(int slot, float level);
int conf_adjust_tx_level(int slot, float level);

// Number of ports (slot 0 included) and their slots in ascending order;
// *count in: room, out: written.
unsigned conf_port_count();
int conf_enum_ports(int *slots, unsigned *count);
bool conf_port_valid(int slot);

// Mixes one frame now, on the caller's thread (benchmarks and tests that run
// the bridge without its clock).
void conf_tick_now();
// Starts without the clock thread (see conf_tick_now).
int conf_init_manual(unsigned clock_rate, unsigned ptime_ms);
