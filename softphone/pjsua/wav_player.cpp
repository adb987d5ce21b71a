// WAV player ports.
#include "wav_player.h"

#include "conf_bridge.h"
#include "resampler.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace {

// Bounds the buffer allocated from the size a data chunk declares; a larger claim ends in EFBIG
// before any of its data is read.
const size_t max_file_bytes = 64u * 1024 * 1024;

struct file_closer {
	void operator()(FILE *f) const { fclose(f); }
};

uint32_t le32(const uint8_t *p)
{
	return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24);
}

uint16_t le16(const uint8_t *p)
{
	return (uint16_t)(p[0] | (p[1] << 8));
}

struct wav_fmt {
	unsigned format = 0, channels = 0, rate = 0, bits = 0, block = 0;
};

// Fills f from the body of a fmt chunk and accepts only integer PCM within the ranges below; after
// a failure f may be partly filled.
int parse_fmt(const std::vector<uint8_t> &b, wav_fmt &f)
{
	if (b.size() < 16)
		return EINVAL;
	f.format = le16(&b[0]);
	f.channels = le16(&b[2]);
	f.rate = le32(&b[4]);
	f.block = le16(&b[12]);
	f.bits = le16(&b[14]);
	if (f.format == 0xFFFE && b.size() >= 26)  // WAVE_FORMAT_EXTENSIBLE
		f.format = le16(&b[24]);
	if (f.format != 1 || f.channels < 1 || f.channels > 16 || f.rate < 1000 || f.rate > 384000)
		return EINVAL;
	if (f.bits != 8 && f.bits != 16 && f.bits != 24 && f.bits != 32)
		return EINVAL;
	// Keeps the block size nonzero for the division in wav_load and its sample offsets inside a
	// frame: 2 channels of 24 bits need exactly 6 bytes.
	if (f.block != f.channels * f.bits / 8)
		return EINVAL;
	return 0;
}

// Brings each width to 16 bits: 8-bit samples are unsigned around 128, so 0 gives -32768 and 255
// gives 32512, while 24 and 32 bits keep their top two bytes.
int sample_at(const uint8_t *p, unsigned bits)
{
	switch (bits) {
	case 8:
		return (p[0] - 128) << 8;
	case 16:
		return (int16_t)le16(p);
	case 24:
		return (int16_t)(p[1] | (p[2] << 8));
	default:
		return (int16_t)(p[2] | (p[3] << 8));
	}
}

// The bridge port carries a raw pointer to this, so it must stay at one address and outlive the
// port.
struct player {
	std::vector<int16_t> samples;
	size_t pos = 0;
	bool loop = true;
	int slot = -1;
};

std::mutex g_lock;  // the player table; never held while calling the bridge
std::map<int, std::unique_ptr<player>> g_players;
int g_next_id = 0;

// Runs on the bridge clock with the bridge lock held.
bool get_frame_handler(void *arg, int16_t *out, size_t n)
{
	player *p = (player *)arg;
	if (p->samples.empty())
		return false;
	for (size_t i = 0; i < n; ++i) {
		// Checked per sample, so a loop can wrap in mid-frame, more than once if the file is
		// shorter than n.
		if (p->pos >= p->samples.size()) {
			if (!p->loop) {
				// With 100 samples left and n = 160, the frame ends in 60 zeros and still counts;
				// the next call stops at i = 0 and returns false.
				memset(out + i, 0, (n - i) * sizeof(int16_t));
				return i > 0;
			}
			p->pos = 0;
		}
		out[i] = p->samples[p->pos++];
	}
	return true;
}

const conf_port_ops player_ops = {get_frame_handler, nullptr, nullptr};

} // namespace

int wav_load(const std::string &path, unsigned rate, int quality, std::vector<int16_t> &out)
{
	std::unique_ptr<FILE, file_closer> f(fopen(path.c_str(), "rb"));
	if (!f)
		return errno ? errno : ENOENT;
	uint8_t hdr[12];
	if (fread(hdr, 1, 12, f.get()) != 12 || memcmp(hdr, "RIFF", 4) || memcmp(hdr + 8, "WAVE", 4))
		return EINVAL;
	wav_fmt fmt;
	bool have_fmt = false;
	std::vector<uint8_t> data;
	for (;;) {
		uint8_t ch[8];
		if (fread(ch, 1, 8, f.get()) != 8)
			break;
		uint32_t size = le32(ch + 4);
		if (!memcmp(ch, "fmt ", 4)) {
			if (size > 1024)
				return EINVAL;
			std::vector<uint8_t> b(size);
			if (fread(b.data(), 1, size, f.get()) != size || parse_fmt(b, fmt))
				return EINVAL;
			have_fmt = true;
		} else if (!memcmp(ch, "data", 4)) {
			// Splitting the data needs the block size, so fmt must come first; chunks after data
			// are not read.
			if (!have_fmt)
				return EINVAL;
			size_t want = size;
			if (want > max_file_bytes)
				return EFBIG;
			data.resize(want);
			data.resize(fread(data.data(), 1, want, f.get()));  // tolerate a short file
			break;
		} else if (fseek(f.get(), size, SEEK_CUR)) {
			return EINVAL;
		}
		// RIFF pads chunks to an even length, and the size field leaves out the pad byte.
		if (size & 1)
			fseek(f.get(), 1, SEEK_CUR);
	}
	if (!have_fmt)
		return EINVAL;
	// A trailing partial frame is dropped: 10 bytes of 16-bit stereo give 2 frames.
	size_t frames = data.size() / fmt.block;
	if (!frames)
		return EINVAL;
	std::vector<int16_t> mono(frames);
	const unsigned bps = fmt.bits / 8;
	for (size_t i = 0; i < frames; ++i) {
		long sum = 0;
		for (unsigned c = 0; c < fmt.channels; ++c)
			sum += sample_at(&data[i * fmt.block + c * bps], fmt.bits);
		mono[i] = (int16_t)(sum / (long)fmt.channels);
	}
	resampler rs;
	int err = rs.setup(fmt.rate, rate, quality);
	if (err)
		return err;
	// Failures before this point leave the caller's vector as it was.
	out.clear();
	rs.process(mono.data(), mono.size(), out);
	if (out.empty())
		return EINVAL;
	return 0;
}

int player_create(const std::string &path, bool no_loop, int *id)
{
	if (!id || !conf_running())
		return EINVAL;
	auto p = std::make_unique<player>();
	int err = wav_load(path, conf_clock_rate(), 5, p->samples);
	if (err)
		return err;
	p->loop = !no_loop;
	int slot = -1;
	// Samples and loop flag are set before the port exists; moving the unique_ptr into the table
	// later does not change the player's address.
	err = conf_add_port(path.c_str(), player_ops, p.get(), &slot);
	if (err)
		return err;
	p->slot = slot;
	std::lock_guard<std::mutex> g(g_lock);
	int new_id = g_next_id++;
	g_players[new_id] = std::move(p);
	*id = new_id;
	return 0;
}

int player_conf_slot(int id)
{
	std::lock_guard<std::mutex> g(g_lock);
	auto it = g_players.find(id);
	return it == g_players.end() ? -1 : it->second->slot;
}

int player_destroy(int id)
{
	std::unique_ptr<player> p;
	{
		std::lock_guard<std::mutex> g(g_lock);
		auto it = g_players.find(id);
		if (it == g_players.end())
			return EINVAL;
		// Leaving the table under the lock makes a second destroy of the same id return EINVAL; p
		// frees the player on return, once the port is removed.
		p = std::move(it->second);
		g_players.erase(it);
	}
	conf_remove_port(p->slot);  // after this the bridge no longer reads it
	return 0;
}

void player_destroy_all()
{
	std::map<int, std::unique_ptr<player>> all;
	{
		std::lock_guard<std::mutex> g(g_lock);
		all.swap(g_players);
	}
	// The local map keeps the players alive until their ports are removed.
	for (auto &kv : all)
		conf_remove_port(kv.second->slot);
}
