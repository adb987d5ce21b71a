// ALSA sound devices for slot 0 of the bridge.
#include "snd_alsa.h"

#include "conf_bridge.h"
#include "resampler.h"

#include <alsa/asoundlib.h>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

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
	std::vector<int16_t> tmp, conv;
};

snd_state g_snd;

pcm_ptr open_pcm(const char *name, snd_pcm_stream_t dir, unsigned rate)
{
	snd_pcm_t *pcm = nullptr;
	if (snd_pcm_open(&pcm, name, dir, SND_PCM_NONBLOCK) < 0)
		return nullptr;
	pcm_ptr p(pcm);
	if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
			       rate, 1, 100000) < 0)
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

void capture_frame(size_t n)
{
	snd_pcm_t *pcm = g_snd.cap.get();
	size_t dev_n = (size_t)n * g_snd.dev_rate / conf_clock_rate();
	g_snd.tmp.resize(dev_n);
	snd_pcm_sframes_t r = snd_pcm_readi(pcm, g_snd.tmp.data(), dev_n);
	if (r == -EPIPE || r == -ESTRPIPE) {
		snd_pcm_recover(pcm, (int)r, 1);
		snd_pcm_start(pcm);
		return;
	}
	if (r <= 0) {
		if (snd_pcm_state(pcm) == SND_PCM_STATE_PREPARED)
			snd_pcm_start(pcm);
		return;
	}
	g_snd.cap_rs.process(g_snd.tmp.data(), (size_t)r, g_snd.cap_fifo);
	// keep at most 200 ms queued
	size_t cap = (size_t)conf_clock_rate() / 5;
	if (g_snd.cap_fifo.size() > cap)
		g_snd.cap_fifo.erase(g_snd.cap_fifo.begin(),
				     g_snd.cap_fifo.begin() + (g_snd.cap_fifo.size() - cap));
}

bool get_frame_handler(void *, int16_t *samples, size_t n)
{
	std::lock_guard<std::mutex> g(g_snd.lock);
	if (!g_snd.cap)
		return false;
	capture_frame(n);
	if (g_snd.cap_fifo.size() < n)
		return false;
	memcpy(samples, g_snd.cap_fifo.data(), n * sizeof(int16_t));
	g_snd.cap_fifo.erase(g_snd.cap_fifo.begin(), g_snd.cap_fifo.begin() + n);
	return true;
}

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
	snd_pcm_sframes_t w = snd_pcm_writei(pcm, g_snd.conv.data(), g_snd.conv.size());
	if (w == -EPIPE || w == -ESTRPIPE) {
		snd_pcm_recover(pcm, (int)w, 1);
		snd_pcm_writei(pcm, g_snd.conv.data(), g_snd.conv.size());
	}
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
	g_snd.cap_rs.setup(g_snd.dev_rate, conf_clock_rate(), g_snd.quality);
	g_snd.play_rs.setup(conf_clock_rate(), g_snd.dev_rate, g_snd.quality);
	if (g_snd.cap)
		snd_pcm_start(g_snd.cap.get());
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
