// Sound devices over ALSA as slot 0 of the conference bridge. The bridge's
// clock drives the device: each tick reads one frame from the capture device
// and writes one to the playback device without blocking, so a device that is
// missing, slow or not paced never stalls the mixing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum {
	SND_DEFAULT_CAPTURE = -1,
	SND_DEFAULT_PLAYBACK = -2,
};

struct snd_dev_info {
	std::string name;      // ALSA PCM name, at most 63 characters
	unsigned input_count;  // 1 when it opens for capture
	unsigned output_count; // 1 when it opens for playback
};

// Enumerates the devices and installs slot 0 on the running bridge. The
// devices open when the bridge wants them (something connected to slot 0)
// and close after idle_close_ms without (< 0: open always). No device is not
// an error. dev_rate 0 = the bridge's rate.
int snd_init(unsigned dev_rate, int quality, int idle_close_ms);
void snd_close();

// The list found at snd_init (PCM name hints without "null").
std::vector<snd_dev_info> snd_devices();
// Opens the pair now; on failure the devices in use stay as they were.
// Opened while idle, they close again after the idle time.
int snd_set_devices(int capture, int playback);
void snd_get_devices(int *capture, int *playback);
// Writing to a non-blocking device: write gives the frames taken or -errno
// (ALSA's convention), wait waits up to ms for room, recover mends an
// underrun or suspension (0 on success).
struct snd_pcm_io {
	long (*write)(void *arg, const int16_t *s, size_t n);
	int (*wait)(void *arg, int ms);
	int (*recover)(void *arg, int err);
	void *arg;
};
// Writes all n frames: short writes go on with the rest, -EAGAIN waits for
// room, an underrun is recovered from. Gives up only on another error or
// after budget_ms without room. Returns the frames written.
size_t snd_write_whole(const snd_pcm_io &io, const int16_t *s, size_t n, int budget_ms);

// Whether a capture / playback device is open (for diagnostics).
bool snd_capture_open();
bool snd_playback_open();
