// ALSA sound devices for slot 0 of the bridge.
#include "snd_alsa.h"

#include "conf_bridge.h"
#include "resampler.h"

#include <algorithm>
#include <alsa/asoundlib.h>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <time.h>

namespace {

struct pcm_closer {
	void operator()(snd_pcm_t *p) const { snd_pcm_close(p); }
};
using pcm_ptr = std::unique_ptr<snd_pcm_t, pcm_closer>;

struct snd_state {
	std::mutex lock;
	bool inited = false;
	std::vector<snd_dev_info> devs;
	int cap_idx = SND_DEFAULT_CAPTURE;
	int play_idx = SND_DEFAULT_PLAYBACK;
	pcm_ptr cap, play;
	unsigned dev_rate = 0;
	int quality = 5;
	int idle_close_ms = 1000;
	resampler cap_rs, play_rs;
	std::vector<int16_t> cap_fifo;   // captured, at the bridge rate
	bool cap_started = false;        // capture runs (started on a tick)
	bool cap_primed = false;         // the margin was in hand
	std::vector<int16_t> tmp, conv;
};

snd_state g_snd;

// Playback keeps this much queued ahead of each frame it is given, capture
// this much in hand beyond a frame: enough for the clock thread's wake-up
// jitter, small for the delay.
const unsigned play_margin_ms = 10;
const unsigned cap_margin_ms = 5;
const unsigned period_us = 5000;

unsigned ms_frames(unsigned ms)
{
	return g_snd.dev_rate * ms / 1000;
}

unsigned frame_frames()
{
	return ms_frames(conf_ptime());
}

// Short periods and a buffer of a few frames; playback starts once the
// margin and one frame are queued. false: the device refuses these.
bool set_low_latency(snd_pcm_t *pcm, snd_pcm_stream_t dir, unsigned rate)
{
	bool play = dir == SND_PCM_STREAM_PLAYBACK;
	snd_pcm_hw_params_t *hw;
	snd_pcm_hw_params_alloca(&hw);
	unsigned period = period_us, buffer = play ? 80000 : 100000;
	if (snd_pcm_hw_params_any(pcm, hw) < 0 || snd_pcm_hw_params_set_rate_resample(pcm, hw, 1) < 0 ||
	    snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0 ||
	    snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16_LE) < 0 ||
	    snd_pcm_hw_params_set_channels(pcm, hw, 1) < 0 ||
	    snd_pcm_hw_params_set_rate(pcm, hw, rate, 0) < 0 ||
	    snd_pcm_hw_params_set_buffer_time_near(pcm, hw, &buffer, nullptr) < 0 ||
	    snd_pcm_hw_params_set_period_time_near(pcm, hw, &period, nullptr) < 0 ||
	    snd_pcm_hw_params(pcm, hw) < 0)
		return false;
	snd_pcm_uframes_t buf_frames = 0, period_frames = 0;
	snd_pcm_hw_params_get_buffer_size(hw, &buf_frames);
	snd_pcm_hw_params_get_period_size(hw, &period_frames, nullptr);
	snd_pcm_uframes_t start = play ? ms_frames(play_margin_ms) + frame_frames() : buf_frames;
	if (start > buf_frames)
		start = buf_frames;
	snd_pcm_sw_params_t *sw;
	snd_pcm_sw_params_alloca(&sw);
	return snd_pcm_sw_params_current(pcm, sw) >= 0 &&
	       snd_pcm_sw_params_set_start_threshold(pcm, sw, start) >= 0 &&
	       snd_pcm_sw_params_set_avail_min(pcm, sw, period_frames) >= 0 &&
	       snd_pcm_sw_params(pcm, sw) >= 0;
}

pcm_ptr open_pcm(const char *name, snd_pcm_stream_t dir, unsigned rate)
{
	snd_pcm_t *pcm = nullptr;
	if (snd_pcm_open(&pcm, name, dir, SND_PCM_NONBLOCK) < 0)
		return nullptr;
	pcm_ptr p(pcm);
	if (set_low_latency(pcm, dir, rate))
		return p;
	// what the device accepts, near 60 ms
	if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1, rate, 1,
			       60000) < 0)
		return nullptr;
	return p;
}

bool opens(const char *name, snd_pcm_stream_t dir)
{
	snd_pcm_t *pcm = nullptr;
	if (snd_pcm_open(&pcm, name, dir, SND_PCM_NONBLOCK) < 0)
		return false;
	snd_pcm_close(pcm);
	return true;
}

void enumerate(std::vector<snd_dev_info> &out)
{
	void **hints = nullptr;
	if (snd_device_name_hint(-1, "pcm", &hints) < 0)
		return;
	for (void **h = hints; *h; ++h) {
		char *name = snd_device_name_get_hint(*h, "NAME");
		if (!name)
			continue;
		if (strcmp(name, "null") != 0) {
			snd_dev_info d;
			d.name.assign(name, strnlen(name, 63));
			d.input_count = opens(name, SND_PCM_STREAM_CAPTURE) ? 1 : 0;
			d.output_count = opens(name, SND_PCM_STREAM_PLAYBACK) ? 1 : 0;
			out.push_back(d);
		}
		free(name);
	}
	snd_device_name_free_hint(hints);
}

// Name of a device index; the defaults are "default".
bool index_name(int idx, bool capture, std::string &name)
{
	if (idx == (capture ? SND_DEFAULT_CAPTURE : SND_DEFAULT_PLAYBACK)) {
		name = "default";
		return true;
	}
	if (idx < 0 || (size_t)idx >= g_snd.devs.size())
		return false;
	name = g_snd.devs[idx].name;
	return true;
}

// Capture runs in step with the clock: started on a tick, read on each tick
// up to one frame and the margin in hand; a backlog beyond that (a stalled
// clock, a faster device clock) is dropped, oldest first.
void capture_frame()
{
	snd_pcm_t *pcm = g_snd.cap.get();
	if (!g_snd.cap_started) {
		snd_pcm_drop(pcm);
		snd_pcm_prepare(pcm);
		snd_pcm_start(pcm);
		g_snd.cap_started = true;
		g_snd.cap_primed = false;
		return;
	}
	snd_pcm_sframes_t avail = snd_pcm_avail_update(pcm);
	if (avail < 0) {
		if (snd_pcm_recover(pcm, (int)avail, 1) < 0 || snd_pcm_state(pcm) != SND_PCM_STATE_RUNNING)
			g_snd.cap_started = false;  // start again on the next tick
		return;
	}
	size_t have = g_snd.cap_fifo.size() * g_snd.dev_rate / conf_clock_rate();
	size_t fill = frame_frames() + ms_frames(cap_margin_ms);
	size_t need = have < fill ? fill - have : 0;
	if ((size_t)avail > need + ms_frames(2 * cap_margin_ms)) {
		size_t excess = (size_t)avail - need;
		snd_pcm_sframes_t f = snd_pcm_forward(pcm, excess);
		excess -= f > 0 ? (size_t)f : 0;
		g_snd.tmp.resize(excess);
		if (excess)  // cannot skip: read and drop
			snd_pcm_readi(pcm, g_snd.tmp.data(), excess);
		avail = (snd_pcm_sframes_t)need;
	}
	size_t want = std::min((size_t)avail, need);
	if (!want)
		return;
	g_snd.tmp.resize(want);
	snd_pcm_sframes_t r = snd_pcm_readi(pcm, g_snd.tmp.data(), want);
	if (r == -EPIPE || r == -ESTRPIPE) {
		g_snd.cap_started = false;
		return;
	}
	if (r > 0)
		g_snd.cap_rs.process(g_snd.tmp.data(), (size_t)r, g_snd.cap_fifo);
}

bool get_frame_handler(void *, int16_t *samples, size_t n)
{
	std::lock_guard<std::mutex> g(g_snd.lock);
	if (!g_snd.cap)
		return false;
	capture_frame();
	// after a start or a gap, deliver once the margin is in hand as well
	size_t ready = g_snd.cap_primed ? n : n + (size_t)conf_clock_rate() * cap_margin_ms / 1000;
	if (g_snd.cap_fifo.size() < ready) {
		g_snd.cap_primed = false;
		return false;
	}
	g_snd.cap_primed = true;
	memcpy(samples, g_snd.cap_fifo.data(), n * sizeof(int16_t));
	g_snd.cap_fifo.erase(g_snd.cap_fifo.begin(), g_snd.cap_fifo.begin() + n);
	return true;
}

long alsa_write(void *arg, const int16_t *s, size_t n)
{
	return snd_pcm_writei((snd_pcm_t *)arg, s, n);
}

int alsa_wait(void *arg, int ms)
{
	return snd_pcm_wait((snd_pcm_t *)arg, ms);
}

int alsa_recover(void *arg, int err)
{
	return snd_pcm_recover((snd_pcm_t *)arg, err, 1);
}

// A frame's worth of waiting at most for room in the playback buffer.
const int write_budget_ms = 20;

void put_frame_handler(void *, const int16_t *samples, size_t n)
{
	std::lock_guard<std::mutex> g(g_snd.lock);
	snd_pcm_t *pcm = g_snd.play.get();
	if (!pcm)
		return;
	g_snd.conv.clear();
	g_snd.play_rs.process(samples, n, g_snd.conv);
	if (g_snd.conv.empty())
		return;
	snd_pcm_state_t st = snd_pcm_state(pcm);
	if (st == SND_PCM_STATE_XRUN || st == SND_PCM_STATE_SUSPENDED)
		st = snd_pcm_recover(pcm, st == SND_PCM_STATE_XRUN ? -EPIPE : -ESTRPIPE, 1) < 0
			     ? st
			     : snd_pcm_state(pcm);
	if (st == SND_PCM_STATE_PREPARED)  // (re)starting: queue the margin first
		g_snd.conv.insert(g_snd.conv.begin(), ms_frames(play_margin_ms), 0);
	snd_pcm_io io = {alsa_write, alsa_wait, alsa_recover, pcm};
	snd_write_whole(io, g_snd.conv.data(), g_snd.conv.size(), write_budget_ms);
}

const conf_port_ops snd_ops = {get_frame_handler, put_frame_handler, nullptr};

int open_pair(int capture, int playback, pcm_ptr &cap, pcm_ptr &play)
{
	std::string cname, pname;
	if (!index_name(capture, true, cname) || !index_name(playback, false, pname))
		return EINVAL;
	cap = open_pcm(cname.c_str(), SND_PCM_STREAM_CAPTURE, g_snd.dev_rate);
	play = open_pcm(pname.c_str(), SND_PCM_STREAM_PLAYBACK, g_snd.dev_rate);
	return cap && play ? 0 : ENODEV;
}

// With the lock held.
void install_locked(pcm_ptr cap, pcm_ptr play)
{
	g_snd.cap = std::move(cap);
	g_snd.play = std::move(play);
	g_snd.cap_fifo.clear();
	g_snd.cap_started = g_snd.cap_primed = false;
	g_snd.cap_rs.setup(g_snd.dev_rate, conf_clock_rate(), g_snd.quality);
	g_snd.play_rs.setup(conf_clock_rate(), g_snd.dev_rate, g_snd.quality);
}

void install(pcm_ptr cap, pcm_ptr play)
{
	std::lock_guard<std::mutex> g(g_snd.lock);
	install_locked(std::move(cap), std::move(play));
}

// The bridge wants the device (clock thread).
bool device_open_handler(void *)
{
	std::lock_guard<std::mutex> g(g_snd.lock);
	if (!g_snd.inited)
		return false;
	if (g_snd.cap || g_snd.play)
		return true;
	pcm_ptr cap, play;
	open_pair(g_snd.cap_idx, g_snd.play_idx, cap, play);  // either may be missing
	bool any = cap || play;
	install_locked(std::move(cap), std::move(play));
	return any;
}

// Idle: let the device go (clock thread).
void device_close_handler(void *)
{
	pcm_ptr cap, play;
	{
		std::lock_guard<std::mutex> g(g_snd.lock);
		cap = std::move(g_snd.cap);
		play = std::move(g_snd.play);
	}
}

const conf_device_ops device_ops = {device_open_handler, device_close_handler};

// Tells the bridge whether the device is open now.
void hand_to_bridge()
{
	conf_set_device(&device_ops, nullptr, g_snd.idle_close_ms, snd_capture_open() || snd_playback_open());
}

} // namespace

size_t snd_write_whole(const snd_pcm_io &io, const int16_t *s, size_t n, int budget_ms)
{
	timespec t0, now;
	clock_gettime(CLOCK_MONOTONIC, &t0);
	size_t done = 0;
	int recoveries = 0, waits = 0;
	while (done < n) {
		long r = io.write(io.arg, s + done, n - done);
		if (r > 0) {
			done += (size_t)r;
			continue;
		}
		if (r == -EPIPE || r == -ESTRPIPE || r == -EINTR) {
			if (++recoveries > 3 || io.recover(io.arg, (int)r) < 0)
				break;
			continue;
		}
		if (r != 0 && r != -EAGAIN)
			break;
		clock_gettime(CLOCK_MONOTONIC, &now);
		long left = budget_ms - ((now.tv_sec - t0.tv_sec) * 1000L + (now.tv_nsec - t0.tv_nsec) / 1000000L);
		if (left <= 0)
			break;  // the device does not take audio: drop the rest
		if (++waits > 8)  // a wait that does not wait
			break;
		if (io.wait(io.arg, (int)left) < 0 && ++recoveries > 3)
			break;
	}
	return done;
}

int snd_init(unsigned dev_rate, int quality, int idle_close_ms)
{
	if (!conf_running())
		return EINVAL;
	g_snd.devs.clear();
	enumerate(g_snd.devs);
	g_snd.dev_rate = dev_rate ? dev_rate : conf_clock_rate();
	g_snd.quality = quality;
	g_snd.idle_close_ms = idle_close_ms;
	g_snd.cap_idx = SND_DEFAULT_CAPTURE;
	g_snd.play_idx = SND_DEFAULT_PLAYBACK;
	install(nullptr, nullptr);
	{
		std::lock_guard<std::mutex> g(g_snd.lock);
		g_snd.inited = true;
	}
	conf_set_port0(&snd_ops, nullptr);
	hand_to_bridge();
	return 0;
}

void snd_close()
{
	if (!g_snd.inited)
		return;
	conf_set_device(nullptr, nullptr, -1, false);
	conf_set_port0(nullptr, nullptr);
	std::lock_guard<std::mutex> g(g_snd.lock);
	g_snd.inited = false;
	install_locked(nullptr, nullptr);
}

std::vector<snd_dev_info> snd_devices()
{
	return g_snd.devs;
}

int snd_set_devices(int capture, int playback)
{
	if (!g_snd.inited)
		return EINVAL;
	pcm_ptr cap, play;
	// Release the devices first: a hardware device opens only once.
	pcm_ptr old_cap, old_play;
	{
		std::lock_guard<std::mutex> g(g_snd.lock);
		old_cap = std::move(g_snd.cap);
		old_play = std::move(g_snd.play);
	}
	old_cap.reset();
	old_play.reset();
	int err = open_pair(capture, playback, cap, play);
	if (err) {
		cap.reset();
		play.reset();
		open_pair(g_snd.cap_idx, g_snd.play_idx, cap, play);
		install(std::move(cap), std::move(play));
		hand_to_bridge();
		return err;
	}
	g_snd.cap_idx = capture;
	g_snd.play_idx = playback;
	install(std::move(cap), std::move(play));
	hand_to_bridge();  // closes it again after the idle time if nothing is connected
	return 0;
}

void snd_get_devices(int *capture, int *playback)
{
	if (capture)
		*capture = g_snd.cap_idx;
	if (playback)
		*playback = g_snd.play_idx;
}

bool snd_capture_open()
{
	std::lock_guard<std::mutex> g(g_snd.lock);
	return (bool)g_snd.cap;
}

bool snd_playback_open()
{
	std::lock_guard<std::mutex> g(g_snd.lock);
	return (bool)g_snd.play;
}
