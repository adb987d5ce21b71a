// An ALSA device paced in real time like a sound card, for the latency
// benchmark: "type paced" with a "file". Playback appends the samples to the
// file, capture reads them from it (silence after its end); the device
// consumes or produces rate frames a second from its start on
// (CLOCK_MONOTONIC) and reports underruns and overruns. Each start, xrun and
// transfer is logged to FILE.log as "start|xrun|xfer NS INDEX": the time and
// the file index of the frame that plays (or is captured) at that time, or
// of the first frame that the application writes (reads).
//
// Configuration:
//   pcm_type.paced { lib "/path/libasound_module_pcm_paced.so" }
//   pcm.spk { type paced file "/tmp/play.raw" }
#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

namespace {

struct paced {
	snd_pcm_ioplug_t io{};
	std::string path;
	FILE *data = nullptr;
	FILE *log = nullptr;
	int timer = -1;
	bool running = false;
	int64_t start_ns = 0;
	uint64_t index = 0;      // file index of the next frame transferred
	uint64_t seg_index = 0;  // file index of the first frame after the last prepare
	uint64_t moved = 0;      // frames transferred since then
};

int64_t now_ns()
{
	timespec t;
	clock_gettime(CLOCK_MONOTONIC, &t);
	return (int64_t)t.tv_sec * 1000000000LL + t.tv_nsec;
}

uint64_t elapsed_frames(const paced *p)
{
	return (uint64_t)((now_ns() - p->start_ns) * (int64_t)p->io.rate / 1000000000LL);
}

void log_event(paced *p, const char *what, int64_t ns, uint64_t index)
{
	fprintf(p->log, "%s %lld %llu\n", what, (long long)ns, (unsigned long long)index);
	fflush(p->log);
}

int paced_start(snd_pcm_ioplug_t *io)
{
	paced *p = (paced *)io->private_data;
	p->start_ns = now_ns();
	p->running = true;
	log_event(p, "start", p->start_ns, p->seg_index);
	itimerspec its{};
	long period_ns = (long)(1000000000LL * (int64_t)io->period_size / io->rate);
	its.it_value.tv_nsec = its.it_interval.tv_nsec = period_ns;
	timerfd_settime(p->timer, 0, &its, nullptr);
	return 0;
}

int paced_stop(snd_pcm_ioplug_t *io)
{
	paced *p = (paced *)io->private_data;
	p->running = false;
	itimerspec its{};
	timerfd_settime(p->timer, 0, &its, nullptr);
	return 0;
}

snd_pcm_sframes_t paced_pointer(snd_pcm_ioplug_t *io)
{
	paced *p = (paced *)io->private_data;
	if (!p->running)
		return 0;
	uint64_t done = elapsed_frames(p);
	if (io->stream == SND_PCM_STREAM_PLAYBACK) {
		if (done > p->moved) {  // played everything it was given
			log_event(p, "xrun", now_ns(), p->index);
			return -EPIPE;
		}
	} else if (done > p->moved + io->buffer_size) {  // nobody read in time
		log_event(p, "xrun", now_ns(), p->index);
		p->index += done - p->moved;  // those frames are gone
		return -EPIPE;
	}
	return (snd_pcm_sframes_t)(done % io->buffer_size);
}

snd_pcm_sframes_t paced_transfer(snd_pcm_ioplug_t *io, const snd_pcm_channel_area_t *areas,
				 snd_pcm_uframes_t offset, snd_pcm_uframes_t size)
{
	paced *p = (paced *)io->private_data;
	int16_t *buf = (int16_t *)((char *)areas[0].addr + (areas[0].first + areas[0].step * offset) / 8);
	// the application's position: frames it skipped (snd_pcm_forward) pass too
	p->index = p->seg_index + io->appl_ptr;
	fseek(p->data, (long)(p->index * sizeof(int16_t)), SEEK_SET);
	if (io->stream == SND_PCM_STREAM_PLAYBACK) {
		fwrite(buf, sizeof(int16_t), size, p->data);
	} else {
		size_t got = fread(buf, sizeof(int16_t), size, p->data);
		memset(buf + got, 0, (size - got) * sizeof(int16_t));
	}
	log_event(p, "xfer", now_ns(), p->index);
	p->index += size;
	p->moved = io->appl_ptr + size;
	return (snd_pcm_sframes_t)size;
}

int paced_prepare(snd_pcm_ioplug_t *io)
{
	paced *p = (paced *)io->private_data;
	paced_stop(io);
	p->moved = 0;  // playback: what is written from now on plays from the start
	p->seg_index = p->index;
	return 0;
}

int paced_poll_revents(snd_pcm_ioplug_t *io, struct pollfd *pfd, unsigned int nfds,
		       unsigned short *revents)
{
	paced *p = (paced *)io->private_data;
	uint64_t ticks;
	if (nfds && (pfd[0].revents & POLLIN))
		(void)!read(p->timer, &ticks, sizeof ticks);
	snd_pcm_sframes_t avail = snd_pcm_avail_update(io->pcm);
	*revents = 0;
	if (avail < 0 || avail >= (snd_pcm_sframes_t)io->period_size)
		*revents = io->stream == SND_PCM_STREAM_PLAYBACK ? POLLOUT : POLLIN;
	if (avail < 0)
		*revents |= POLLERR;
	return 0;
}

int paced_close(snd_pcm_ioplug_t *io)
{
	paced *p = (paced *)io->private_data;
	if (p->data)
		fclose(p->data);
	if (p->log)
		fclose(p->log);
	if (p->timer >= 0)
		close(p->timer);
	delete p;
	return 0;
}

const snd_pcm_ioplug_callback_t paced_callbacks = [] {
	snd_pcm_ioplug_callback_t cb{};
	cb.start = paced_start;
	cb.stop = paced_stop;
	cb.pointer = paced_pointer;
	cb.transfer = paced_transfer;
	cb.prepare = paced_prepare;
	cb.poll_revents = paced_poll_revents;
	cb.close = paced_close;
	return cb;
}();

} // namespace

extern "C" {

SND_PCM_PLUGIN_DEFINE_FUNC(paced)
{
	const char *file = nullptr;
	snd_config_iterator_t i, next;
	snd_config_for_each(i, next, conf)
	{
		snd_config_t *n = snd_config_iterator_entry(i);
		const char *id;
		if (snd_config_get_id(n, &id) < 0)
			continue;
		if (!strcmp(id, "comment") || !strcmp(id, "type") || !strcmp(id, "hint"))
			continue;
		if (!strcmp(id, "file") && snd_config_get_string(n, &file) == 0)
			continue;
		SNDERR("Unknown field %s", id);
		return -EINVAL;
	}
	if (!file) {
		SNDERR("paced: no file");
		return -EINVAL;
	}
	paced *p = new paced;
	p->path = file;
	bool play = stream == SND_PCM_STREAM_PLAYBACK;
	p->data = fopen(file, play ? "wb" : "rb");
	p->log = fopen((p->path + ".log").c_str(), "w");
	p->timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
	if (!p->data || !p->log || p->timer < 0) {
		paced_close(&p->io);
		return -ENOENT;
	}
	p->io.version = SND_PCM_IOPLUG_VERSION;
	p->io.name = "paced test device";
	p->io.callback = &paced_callbacks;
	p->io.private_data = p;
	p->io.poll_fd = p->timer;
	p->io.poll_events = POLLIN;
	p->io.flags = SND_PCM_IOPLUG_FLAG_MONOTONIC;
	int err = snd_pcm_ioplug_create(&p->io, name, stream, mode);
	if (err < 0) {
		paced_close(&p->io);
		return err;
	}
	unsigned access[] = {SND_PCM_ACCESS_RW_INTERLEAVED};
	unsigned formats[] = {SND_PCM_FORMAT_S16_LE};
	if ((err = snd_pcm_ioplug_set_param_list(&p->io, SND_PCM_IOPLUG_HW_ACCESS, 1, access)) < 0 ||
	    (err = snd_pcm_ioplug_set_param_list(&p->io, SND_PCM_IOPLUG_HW_FORMAT, 1, formats)) < 0 ||
	    (err = snd_pcm_ioplug_set_param_minmax(&p->io, SND_PCM_IOPLUG_HW_CHANNELS, 1, 1)) < 0 ||
	    (err = snd_pcm_ioplug_set_param_minmax(&p->io, SND_PCM_IOPLUG_HW_RATE, 8000, 48000)) < 0 ||
	    (err = snd_pcm_ioplug_set_param_minmax(&p->io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, 32, 65536)) < 0 ||
	    (err = snd_pcm_ioplug_set_param_minmax(&p->io, SND_PCM_IOPLUG_HW_PERIODS, 2, 64)) < 0) {
		snd_pcm_ioplug_delete(&p->io);
		return err;
	}
	*pcmp = p->io.pcm;
	return 0;
}

SND_PCM_PLUGIN_SYMBOL(paced)

} // extern "C"
