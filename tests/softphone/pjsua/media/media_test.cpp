// Unit tests of the media half: bridge, jitter buffer, codecs, WAV loading,
// and RTP streams between two local instances.
#include "codec.h"
#include "conf_bridge.h"
#include "jitter_buf.h"
#include "media_stream.h"
#include "resampler.h"
#include "snd_alsa.h"
#include "tone.h"
#include "wav_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A bridge port that plays a tone and records what it is given.
struct test_port {
	// Pitch in Hz of the tone the port plays. At 0 or below, get returns false and the port only
	// records.
	double freq = 0;
	// Samples played so far. Passed to tone_make, it lets each frame carry on the wave where the
	// last one stopped.
	size_t phase = 0;
	// Guards heard: with conf_init the bridge runs on its own clock, so put can append while the
	// test reads.
	std::mutex m;
	std::vector<int16_t> heard;
	// Source callback: fills one frame at the bridge's current rate. At 8000 Hz and 20 ms n is
	// 160, so successive calls start at phase 0, 160, 320.
	static bool get(void *arg, int16_t *s, size_t n)
	{
		test_port *p = (test_port *)arg;
		if (p->freq <= 0)
			return false;
		auto t = tone_make(p->freq, conf_clock_rate(), n, 6000, p->phase);
		p->phase += n;
		// n counts samples and memcpy counts bytes, hence the factor 2.
		memcpy(s, t.data(), n * 2);
		return true;
	}
	// Sink callback: keeps everything since the port was added, so the count grows by one frame
	// per tick and the newest audio is at the end.
	static void put(void *arg, const int16_t *s, size_t n)
	{
		test_port *p = (test_port *)arg;
		std::lock_guard<std::mutex> g(p->m);
		p->heard.insert(p->heard.end(), s, s + n);
	}
	// Measures how much of the newest n samples is tone f. With fewer than n recorded it gives -1,
	// which fails the greater-than checks instead of reading before the start of the vector.
	double ratio_last(double f, size_t n)
	{
		std::lock_guard<std::mutex> g(m);
		if (heard.size() < n)
			return -1;
		return tone_ratio(&heard[heard.size() - n], n, f, conf_clock_rate());
	}
	size_t heard_count()
	{
		std::lock_guard<std::mutex> g(m);
		return heard.size();
	}
};
// Shared by all test ports: the test_port to work on comes in as arg, the pointer given to
// conf_add_port.
const conf_port_ops test_ops = {test_port::get, test_port::put, nullptr};

// Runs the bridge without a clock: audio moves only when a test calls conf_tick_now, one 20 ms
// frame (160 samples at 8000 Hz) a call, so results do not depend on timing.
class BridgeTest : public ::testing::Test {
protected:
	void SetUp() override { ASSERT_EQ(0, conf_init_manual(8000, 20)); }
	void TearDown() override { conf_close(); }
};

TEST_F(BridgeTest, MixesOneWayConnectionsWithLevels)
{
	// Sources a and b both feed c, and nothing feeds a or b. The tones differ so that ratio_last
	// can tell in c's recording which source got through.
	test_port a, b, c;
	a.freq = 500;
	b.freq = 1200;
	int sa, sb, sc;
	ASSERT_EQ(0, conf_add_port("a", test_ops, &a, &sa));
	ASSERT_EQ(0, conf_add_port("b", test_ops, &b, &sb));
	ASSERT_EQ(0, conf_add_port("c", test_ops, &c, &sc));
	EXPECT_EQ(1, sa);  // slot 0 is the sound device
	EXPECT_EQ(0, conf_connect(sa, sc));
	EXPECT_EQ(0, conf_connect(sa, sc));  // idempotent
	EXPECT_EQ(0, conf_connect(sb, sc));
	for (int i = 0; i < 10; ++i)
		conf_tick_now();
	// Two tones of equal amplitude share the mix, so neither can dominate and the bar is only 0.3.
	// It rises to 0.8 below, when a is alone.
	EXPECT_GT(c.ratio_last(500, 800), 0.3);
	EXPECT_GT(c.ratio_last(1200, 800), 0.3);
	// one way: a hears nothing but silence
	EXPECT_LT(a.ratio_last(1200, 800), 0.05);
	EXPECT_LT(a.ratio_last(500, 800), 0.05);

	// Level 0 on b's input silences it while its connection to c stays in place.
	ASSERT_EQ(0, conf_adjust_rx_level(sb, 0));  // mute b
	// Ten ticks record 1600 new samples and the checks look at the last 800, so nothing from
	// before the level change is measured.
	for (int i = 0; i < 10; ++i)
		conf_tick_now();
	EXPECT_GT(c.ratio_last(500, 800), 0.8);
	EXPECT_LT(c.ratio_last(1200, 800), 0.05);

	ASSERT_EQ(0, conf_disconnect(sa, sc));
	for (int i = 0; i < 10; ++i)
		conf_tick_now();
	EXPECT_LT(c.ratio_last(500, 800), 0.05);
	// No port was added at 200 or 77: an unused slot must give an error.
	EXPECT_NE(0, conf_connect(sa, 200));
	EXPECT_NE(0, conf_adjust_rx_level(77, 1));
}

TEST_F(BridgeTest, EnumeratesAscendingAndStopsAt254Ports)
{
	test_port p;
	std::vector<int> slots;
	int s;
	// Ends only when conf_add_port refuses. Slot 0 counts towards the 254, which leaves 253 for
	// the loop. Sharing one test_port is fine here because no tick runs.
	while (conf_add_port("p", test_ops, &p, &s) == 0)
		slots.push_back(s);
	EXPECT_EQ(253u, slots.size());
	EXPECT_EQ(254u, conf_port_count());
	// Slots start at 1, so slots[10] is slot 11 and slots[3] is slot 4. The later one goes first,
	// so ascending order cannot come from the order of removal.
	ASSERT_EQ(0, conf_remove_port(slots[10]));
	ASSERT_EQ(0, conf_remove_port(slots[3]));
	EXPECT_EQ(252u, conf_port_count());
	int ids[300];
	// count goes in as the room in ids and comes back as the number written. With room for 5 the
	// lowest slots are returned: 0, 1, 2, 3, 5.
	unsigned count = 5;
	ASSERT_EQ(0, conf_enum_ports(ids, &count));
	ASSERT_EQ(5u, count);
	EXPECT_EQ(0, ids[0]);
	EXPECT_EQ(3, ids[3]);
	EXPECT_EQ(5, ids[4]);  // 4 was removed
	count = 300;
	ASSERT_EQ(0, conf_enum_ports(ids, &count));
	EXPECT_EQ(252u, count);
	// Slot 0, the sound device, cannot be removed.
	EXPECT_NE(0, conf_remove_port(0));
	EXPECT_NE(0, conf_remove_port(slots[3]));  // twice
}

TEST(BridgeClock, TicksEvery20msOnItsOwn)
{
	ASSERT_EQ(0, conf_init(16000, 20));
	test_port p;
	int s;
	ASSERT_EQ(0, conf_add_port("p", test_ops, &p, &s));
	usleep(500 * 1000);
	// Read before conf_close, so that the time spent closing adds no frames to the count.
	size_t n = p.heard_count();
	conf_close();
	// 25 frames of 320 samples in 500 ms, give or take scheduling
	EXPECT_GE(n, 20u * 320);
	EXPECT_LE(n, 27u * 320);
}

// A sound device that counts how the bridge opens and closes it.
struct fake_device {
	// Atomic because the test polls the counters while the bridge may be calling open or close
	// from its clock.
	std::atomic<int> opens{0}, closes{0};
	static bool open(void *arg)
	{
		++((fake_device *)arg)->opens;
		return true;
	}
	static void close(void *arg) { ++((fake_device *)arg)->closes; }
};
const conf_device_ops fake_device_ops = {fake_device::open, fake_device::close};

// Polls cond every 5 ms for about ms milliseconds and returns at once when it holds, so a generous
// limit costs time only on failure. The last call to cond also catches a change during the final
// sleep.
bool wait_until(const std::function<bool()> &cond, int ms)
{
	for (int i = 0; i < ms / 5 && !cond(); ++i)
		usleep(5000);
	return cond();
}

TEST(BridgeClock, SleepsWhenIdleAndOpensTheDeviceOnlyWhileSlot0IsConnected)
{
	ASSERT_EQ(0, conf_init(8000, 20));
	fake_device dev;
	// 500 is the idle time in ms before the device is closed; false says that it is not open yet.
	conf_set_device(&fake_device_ops, &dev, 500, false);
	usleep(100 * 1000);
	EXPECT_TRUE(conf_clock_idle());
	EXPECT_EQ(0, dev.opens);

	test_port p;
	int s;
	ASSERT_EQ(0, conf_add_port("p", test_ops, &p, &s));
	ASSERT_TRUE(wait_until([&] { return p.heard_count() > 0; }, 500)) << "a port wakes the clock";
	EXPECT_EQ(0, dev.opens) << "no connection to slot 0: the device stays closed";

	ASSERT_EQ(0, conf_connect(0, s));
	ASSERT_TRUE(wait_until([&] { return dev.opens == 1; }, 500));
	// The other direction is connected right after this one is cut, far inside the 500 ms idle
	// time, so the device must not be closed and opened again.
	ASSERT_EQ(0, conf_disconnect(0, s));
	ASSERT_EQ(0, conf_connect(s, 0));  // either direction keeps it
	usleep(300 * 1000);
	EXPECT_EQ(0, dev.closes);
	ASSERT_EQ(0, conf_disconnect(s, 0));
	// 100 ms is well short of the 500 ms idle time, so a close seen here would have come too
	// early.
	usleep(100 * 1000);
	EXPECT_EQ(0, dev.closes) << "closed only after the idle time";
	ASSERT_TRUE(wait_until([&] { return dev.closes == 1; }, 1500));
	EXPECT_FALSE(conf_clock_idle()) << "a port is left: the clock runs";

	ASSERT_EQ(0, conf_remove_port(s));
	ASSERT_TRUE(wait_until([] { return conf_clock_idle(); }, 500));
	// With the port removed and the clock idle, 100 ms (five frames) must add nothing to the
	// recording.
	size_t heard = p.heard_count();
	usleep(100 * 1000);
	EXPECT_EQ(heard, p.heard_count());

	// a device opened from outside (a device choice) closes after the idle time
	conf_set_device(&fake_device_ops, &dev, 100, true);
	// The device was handed over as already open, so the bridge closes it without having called
	// open: closes reaches 2 while opens is still 1.
	ASSERT_TRUE(wait_until([&] { return dev.closes == 2; }, 500));
	ASSERT_TRUE(wait_until([] { return conf_clock_idle(); }, 500));

	// never closed: wanted at once, with nothing connected
	conf_set_device(&fake_device_ops, &dev, -1, false);
	// The second open in the whole test; the device handed over open did not count as one.
	ASSERT_TRUE(wait_until([&] { return dev.opens == 2; }, 500));
	// Twice the idle time of the previous setting passes, and with -1 the device still stays open
	// and keeps the clock running.
	usleep(200 * 1000);
	EXPECT_EQ(2, dev.closes);
	EXPECT_FALSE(conf_clock_idle());
	conf_close();
}

// A playback device that takes what its script says on each write: a
// count (at most), or an error; once the script is done it takes all.
struct scripted_pcm {
	// One entry per write call: a positive number caps what is taken, while zero or a negative
	// errno is returned as it is.
	std::vector<long> script;
	size_t step = 0;
	bool stuck = false;  // after the script: -EAGAIN for ever
	std::vector<int16_t> got;
	int waits = 0, recovers = 0;
	static long write(void *arg, const int16_t *s, size_t n)
	{
		auto *p = (scripted_pcm *)arg;
		// The script goes first, then stuck, then full acceptance. For a 160 sample frame {37, 50,
		// 1} takes 37, 50 and 1, and the fourth write takes the remaining 72.
		long r = p->step < p->script.size() ? p->script[p->step++] : p->stuck ? -EAGAIN : (long)n;
		if (r <= 0)
			return r;
		size_t k = std::min((size_t)r, n);
		p->got.insert(p->got.end(), s, s + k);
		return (long)k;
	}
	// Reports the device as ready without delay, so the scripted cases run at full speed. Only a
	// stuck device sleeps, at most 5 ms a call, to let real time run against the caller's budget.
	static int wait(void *arg, int ms)
	{
		auto *p = (scripted_pcm *)arg;
		++p->waits;
		if (p->stuck)
			usleep((useconds_t)std::min(ms, 5) * 1000);
		return 1;
	}
	// Counts the call and reports success, so the writer goes on with the samples still to be
	// written.
	static int recover(void *arg, int)
	{
		++((scripted_pcm *)arg)->recovers;
		return 0;
	}
};

TEST(SndWrite, ShortAndRefusedWritesLoseNoSample)
{
	// waits equals the number of 0 and -EAGAIN entries in a script, recovers the number of other
	// errors. The last case has one -EAGAIN and one 0, so 2 waits, and one -EPIPE, so 1 recover.
	struct {
		const char *name;
		std::vector<long> script;
		int waits, recovers;
	} cases[] = {
		{"short writes", {37, 50, 1}, 0, 0},
		{"device full", {-EAGAIN, -EAGAIN, 100}, 2, 0},
		{"full and nothing taken", {0, 60, 0}, 2, 0},
		{"underrun", {-EPIPE}, 0, 1},
		{"suspended", {20, -ESTRPIPE, -EINTR}, 0, 2},
		{"all of it", {40, -EAGAIN, -EPIPE, 0, 30, 1}, 2, 1},
	};
	auto frame = tone_make(440, 8000, 160);
	for (auto &c : cases) {
		SCOPED_TRACE(c.name);
		scripted_pcm pcm;
		pcm.script = c.script;
		snd_pcm_io io = {scripted_pcm::write, scripted_pcm::wait, scripted_pcm::recover, &pcm};
		EXPECT_EQ(frame.size(), snd_write_whole(io, frame.data(), frame.size(), 20));
		// Comparing the whole vector catches samples lost, repeated or out of order after a
		// partial write, which the returned count alone would not show.
		EXPECT_EQ(frame, pcm.got);
		EXPECT_EQ(c.waits, pcm.waits);
		EXPECT_EQ(c.recovers, pcm.recovers);
	}
}

TEST(SndWrite, AStuckDeviceCostsAtMostTheBudget)
{
	scripted_pcm pcm;
	// 50 samples are taken and every later write says -EAGAIN, so the call can end only by using
	// up its 20 ms, and it returns the 50 already written.
	pcm.script = {50};
	pcm.stuck = true;
	snd_pcm_io io = {scripted_pcm::write, scripted_pcm::wait, scripted_pcm::recover, &pcm};
	auto frame = tone_make(440, 8000, 160);
	auto t0 = std::chrono::steady_clock::now();
	EXPECT_EQ(50u, snd_write_whole(io, frame.data(), frame.size(), 20));
	auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
	// The cast cuts off fractions of a millisecond, hence 19 and not 20. The upper bound leaves
	// room for a busy machine.
	EXPECT_GE(ms, 19);
	EXPECT_LT(ms, 200);

	scripted_pcm broken;  // an error that is not the device being busy: give up at once
	// -EBADFD is neither a full device nor something to recover from: the call returns the 30
	// samples written and never waits.
	broken.script = {30, -EBADFD};
	io.arg = &broken;
	EXPECT_EQ(30u, snd_write_whole(io, frame.data(), frame.size(), 20));
	EXPECT_EQ(0, broken.waits);
}

TEST(JitterBuf, ReordersCountsLossAndDuplicates)
{
	// get returns 1 with a packet in out, 0 for a gap to conceal and -1 when it has nothing to
	// give, as here before the first put.
	jitter_buf jb(2, 25);
	std::vector<uint8_t> out;
	EXPECT_EQ(-1, jb.get(out));
	uint8_t b[1];
	for (uint16_t seq : {65534, 0, 65535, 0, 2}) {  // wraps; a duplicate; 1 is lost
		// The payload is the low byte of the sequence number, which shows which packet comes out:
		// 65534 gives 254 and 65535 gives 255.
		b[0] = (uint8_t)seq;
		jb.put(seq, 0, b, 1);
	}
	std::vector<int> got;
	for (int i = 0; i < 5; ++i) {
		int r = jb.get(out);
		// A packet is noted by its payload and other results by get's return value. So of the two
		// zeros expected below, the first is the payload of packet 0 and the second stands for the
		// missing packet 1.
		got.push_back(r == 1 ? out[0] : r);
	}
	EXPECT_EQ((std::vector<int>{254, 255, 0, 0, 2}), got);  // 0 = conceal the lost one
	EXPECT_EQ(1u, jb.stats().dup);
	EXPECT_EQ(1u, jb.stats().lost);
	b[0] = 9;
	// Number 1 has already been concealed and 2 played after it, so the packet counts as late.
	jb.put(1, 0, b, 1);  // too late now
	EXPECT_EQ(1u, jb.stats().late);
}

TEST(Codecs, EveryCodecCarriesATone)
{
	for (const codec_info &ci : codec_all()) {
		SCOPED_TRACE(std::string(ci.name) + "/" + std::to_string(ci.rtp_rate));
		auto enc = codec_create(ci, 8);
		auto dec = codec_create(ci, 8);
		ASSERT_TRUE(enc && dec);
		// Samples in 20 ms: 160 at 8000 Hz, 320 at 16000 Hz.
		const size_t fs = ci.pcm_rate / 50;
		std::vector<int16_t> all;
		for (int f = 0; f < 25; ++f) {
			// f * fs is the phase, so the 25 frames form one unbroken half second of tone.
			auto in = tone_make(700, ci.pcm_rate, fs, 8000, f * fs);
			uint8_t pkt[2000];
			int len = enc->encode(in.data(), fs, pkt, sizeof pkt);
			ASSERT_GT(len, 0);
			// Room for 200 ms, ten frames, so the check on n shows that the decoder itself stops
			// after one frame and is not cut short by the buffer.
			std::vector<int16_t> pcm(ci.pcm_rate / 5);
			int n = dec->decode(pkt, (size_t)len, pcm.data(), pcm.size());
			ASSERT_EQ((int)fs, n);
			all.insert(all.end(), pcm.begin(), pcm.begin() + n);
		}
		// Only the second half is measured, which leaves out the time a codec needs to settle. The
		// 1900 Hz check then shows that the energy is at the tone and not spread about.
		EXPECT_GT(tone_ratio(&all[all.size() / 2], all.size() / 2, 700, ci.pcm_rate), 0.7);
		EXPECT_LT(tone_ratio(&all[all.size() / 2], all.size() / 2, 1900, ci.pcm_rate), 0.05);
	}
	EXPECT_EQ("G722", std::string(codec_preferred(16000).front()->name));
	EXPECT_EQ("PCMU", std::string(codec_preferred(8000).front()->name));
}

// Writes a WAV file with the given header fields and samples.
std::string write_wav(const char *name, unsigned format, unsigned channels, unsigned rate,
		      unsigned bits, const std::vector<uint8_t> &data)
{
	std::string path = std::string(testing::TempDir()) + name;
	FILE *f = fopen(path.c_str(), "wb");
	auto u32 = [&](uint32_t v) { fwrite(&v, 4, 1, f); };
	auto u16 = [&](uint16_t v) { fwrite(&v, 2, 1, f); };
	fwrite("RIFF", 1, 4, f);
	// The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the fmt chunk and 8 for
	// the data header make 36. With 800 data bytes the field is 836 and the file 844 bytes long.
	u32(36 + (uint32_t)data.size());
	fwrite("WAVEfmt ", 1, 8, f);
	u32(16);
	u16((uint16_t)format);
	u16((uint16_t)channels);
	u32(rate);
	// Bytes per second, then bytes per sample frame: 48000 Hz stereo at 16 bits gives 192000 and
	// 4.
	u32(rate * channels * bits / 8);
	u16((uint16_t)(channels * bits / 8));
	u16((uint16_t)bits);
	fwrite("data", 1, 4, f);
	u32((uint32_t)data.size());
	fwrite(data.data(), 1, data.size(), f);
	fclose(f);
	return path;
}

// Turns mono samples into 16-bit little-endian WAV data, repeating each one for every channel. The
// sample -2 in stereo becomes fe ff fe ff.
std::vector<uint8_t> pcm_bytes(const std::vector<int16_t> &s, unsigned channels)
{
	std::vector<uint8_t> b;
	for (int16_t v : s)
		for (unsigned c = 0; c < channels; ++c) {
			b.push_back((uint8_t)(v & 0xff));
			b.push_back((uint8_t)((uint16_t)v >> 8));
		}
	return b;
}

TEST(WavLoad, ResamplesAnyRateAndRejectsWhatItCannotPlay)
{
	// Covers raising and lowering the rate to 16000, whole and fractional ratios, and mono and
	// stereo.
	struct {
		unsigned rate, channels;
	} cases[] = {{8000, 1}, {22050, 2}, {44100, 1}, {48000, 2}};
	for (auto c : cases) {
		SCOPED_TRACE(c.rate);
		auto tone = tone_make(440, c.rate, c.rate);  // 1 s
		std::string p = write_wav("tone.wav", 1, c.channels, c.rate, 16, pcm_bytes(tone, c.channels));
		std::vector<int16_t> out;
		ASSERT_EQ(0, wav_load(p, 16000, 5, out));
		// One second at any source rate must come out as about 16000 samples; 200 samples of slack
		// are 12.5 ms.
		EXPECT_NEAR(16000.0, (double)out.size(), 200);
		// Measures half a second from the middle, away from the ends where a resampler has no
		// neighbouring samples.
		EXPECT_GT(tone_ratio(&out[4000], 8000, 440, 16000), 0.9);
	}
	std::vector<int16_t> out;
	EXPECT_NE(0, wav_load("/nonexistent/x.wav", 8000, 5, out));
	// Format 6 is A-law; the header is well formed, so it is the encoding that gets refused.
	std::string bad = write_wav("alaw.wav", 6, 1, 8000, 8, std::vector<uint8_t>(800, 0x55));
	EXPECT_EQ(EINVAL, wav_load(bad, 8000, 5, out));
	// A correct header with no samples is an error as well, not a sound of length zero.
	std::string empty = write_wav("empty.wav", 1, 1, 8000, 16, {});
	EXPECT_EQ(EINVAL, wav_load(empty, 8000, 5, out));
	std::string text = std::string(testing::TempDir()) + "text.wav";
	FILE *f = fopen(text.c_str(), "w");
	fputs("not a wave file at all", f);
	fclose(f);
	EXPECT_EQ(EINVAL, wav_load(text, 8000, 5, out));
}

TEST(Player, LoopsIntoTheBridgeAndFailsCleanly)
{
	ASSERT_EQ(0, conf_init_manual(8000, 20));
	// 800 Hz at 8000 Hz is 10 samples a period, so the 1000 samples hold 100 whole periods and the
	// loop joins without a jump in the wave.
	auto tone = tone_make(800, 8000, 1000);  // 125 ms: loops several times below
	std::string p = write_wav("short.wav", 1, 1, 8000, 16, pcm_bytes(tone, 1));
	// An arbitrary value, to show that a failed player_create leaves id as it was.
	int id = 4242;
	EXPECT_NE(0, player_create("/nonexistent.wav", false, &id));
	EXPECT_EQ(4242, id);
	ASSERT_EQ(0, player_create(p, false, &id));
	int slot = player_conf_slot(id);
	ASSERT_GT(slot, 0);
	test_port sink;
	int ss;
	ASSERT_EQ(0, conf_add_port("sink", test_ops, &sink, &ss));
	ASSERT_EQ(0, conf_connect(slot, ss));
	EXPECT_EQ(0, conf_connect(ss, slot));  // a player takes no audio: accepted
	// 50 ticks give 8000 samples. The last 4000 span four passes of the file, so a player that
	// stopped after one pass would fail the check.
	for (int i = 0; i < 50; ++i)
		conf_tick_now();
	EXPECT_GT(sink.ratio_last(800, 4000), 0.8);
	EXPECT_EQ(0, player_destroy(id));
	EXPECT_FALSE(conf_port_valid(slot));
	EXPECT_NE(0, player_destroy(id));
	conf_close();
}

// Two streams on loopback: the libre loop runs in this thread, the bridge
// on its clock.
class StreamTest : public ::testing::Test {
protected:
	// Timer callback: ends the loop, which makes re_main in run_ms return.
	static void stop_handler(void *) { re_cancel(); }
	void SetUp() override
	{
		ASSERT_EQ(0, libre_init());
		ASSERT_EQ(0, conf_init(16000, 20));
		sa_set_str(&lo_, "127.0.0.1", 0);
		ASSERT_EQ(0, stream_alloc(&a_, &lo_, 8, false));
		ASSERT_EQ(0, stream_alloc(&b_, &lo_, 8, false));
		tmr_init(&tmr_);
	}
	// Streams go before the bridge they are connected to, and the timer is cancelled while libre
	// is still up.
	void TearDown() override
	{
		stream_free(a_);
		stream_free(b_);
		conf_close();
		tmr_cancel(&tmr_);
		libre_close();
	}
	// Runs the libre loop for ms milliseconds. Sockets are read and timers fire only in here;
	// between calls the bridge clock goes on by itself.
	void run_ms(unsigned ms)
	{
		tmr_start(&tmr_, ms, stop_handler, nullptr);
		re_main(nullptr);
	}
	// Parameters for sending to peer, with the same codec and payload type in both directions. 101
	// is the telephone-event type, and RTCP goes to the port after the RTP one.
	stream_params params_to(stream *peer, const codec_info *ci, int pt)
	{
		stream_params p;
		p.codec = ci;
		p.pt = pt;
		p.te_pt = 101;
		sa_set_str(&p.remote, "127.0.0.1", stream_local_port(peer));
		sa_set_str(&p.remote_rtcp, "127.0.0.1", stream_local_port(peer) + 1);
		return p;
	}
	// a -> b with a tone source on a and a recorder on b
	void connect_ports(test_port &src, test_port &dst)
	{
		// The tone goes from src through a_'s slot out as RTP, and comes in at b_, whose slot
		// feeds dst.
		int s1, s2;
		ASSERT_EQ(0, conf_add_port("src", test_ops, &src, &s1));
		ASSERT_EQ(0, conf_add_port("dst", test_ops, &dst, &s2));
		ASSERT_EQ(0, conf_connect(s1, stream_conf_slot(a_)));
		ASSERT_EQ(0, conf_connect(stream_conf_slot(b_), s2));
	}
	struct sa lo_;
	stream *a_ = nullptr, *b_ = nullptr;
	struct tmr tmr_;
};

TEST_F(StreamTest, ToneAndDtmfCrossOverEachCodec)
{
	for (const char *name : {"PCMU/8000", "G722/8000", "speex/16000", "AMR/8000"}) {
		SCOPED_TRACE(name);
		std::string n(name);
		// Splits the label at the slash: "G722/8000" looks up G722 with RTP rate 8000.
		const codec_info *ci = codec_find(n.substr(0, n.find('/')).c_str(), atoi(strchr(name, '/') + 1));
		ASSERT_TRUE(ci);
		// A codec without a static number gets 96, the first of the dynamic payload types.
		int pt = ci->static_pt >= 0 ? ci->static_pt : 96;
		ASSERT_EQ(0, stream_start(a_, params_to(b_, ci, pt)));
		ASSERT_EQ(0, stream_start(b_, params_to(a_, ci, pt)));
		test_port src, dst;
		src.freq = 600;
		connect_ports(src, dst);
		// Nothing is received until run_ms, so the digits and the tone cross during the same
		// second.
		ASSERT_EQ(0, stream_send_dtmf(a_, "5#", 2));
		EXPECT_EQ(EINVAL, stream_send_dtmf(a_, "x", 1));
		run_ms(1000);
		EXPECT_GT(dst.ratio_last(600, 8000), 0.6);
		stream_stats st;
		stream_get_stats(b_, st);
		// At 20 ms a packet one second brings about 50; 20 leaves room for a slow start and a busy
		// machine.
		EXPECT_GT(st.rx_packets, 20u);
		EXPECT_EQ("5#", st.dtmf_received);
		stream_stop(a_);
		stream_stop(b_);
		stream_free(a_);
		stream_free(b_);
		a_ = b_ = nullptr;
		// Done after the last codec too, since TearDown expects streams to free and a bridge to
		// close.
		ASSERT_EQ(0, stream_alloc(&a_, &lo_, 8, false));
		ASSERT_EQ(0, stream_alloc(&b_, &lo_, 8, false));
		conf_close();
		ASSERT_EQ(0, conf_init(16000, 20));
	}
}

TEST_F(StreamTest, SrtpProtectsAndRejectsAWrongKey)
{
	const codec_info *ci = codec_find("PCMU", 8000);
	stream_params pa = params_to(b_, ci, 0), pb = params_to(a_, ci, 0);
	pa.srtp.enabled = pb.srtp.enabled = true;
	for (int i = 0; i < STREAM_SRTP_KEY_LEN; ++i) {
		// Keys are set crosswise: what a sends with is what b receives with. The two directions
		// use different keys, so mixing them up would fail.
		pa.srtp.tx_key[i] = pb.srtp.rx_key[i] = (uint8_t)(i * 3 + 1);
		pb.srtp.tx_key[i] = pa.srtp.rx_key[i] = (uint8_t)(i * 5 + 2);
	}
	ASSERT_EQ(0, stream_start(a_, pa));
	ASSERT_EQ(0, stream_start(b_, pb));
	test_port src, dst;
	src.freq = 600;
	connect_ports(src, dst);
	run_ms(600);
	EXPECT_GT(dst.ratio_last(600, 4000), 0.6);
	stream_stats st;
	stream_get_stats(b_, st);
	EXPECT_EQ(0u, st.rx_srtp_fail);

	// One flipped bit, and only b is restarted: a goes on sending under the old key, so b must
	// count each arriving packet as a failure. 300 ms bring about 15.
	pb.srtp.rx_key[3] ^= 0x40;  // b now expects another key
	ASSERT_EQ(0, stream_start(b_, pb));
	run_ms(300);
	stream_get_stats(b_, st);
	EXPECT_GT(st.rx_srtp_fail, 5u);
}

// RTCP packet types in a compound packet; empty if it does not parse.
std::vector<int> rtcp_types(const uint8_t *p, size_t len)
{
	std::vector<int> types;
	size_t off = 0;
	while (off + 4 <= len) {
		// The length field holds 32-bit words minus one: 00 06 means 7 words, so the next packet
		// starts 28 bytes on.
		size_t words = ((size_t)p[off + 2] << 8 | p[off + 3]) + 1;
		types.push_back(p[off + 1]);
		off += words * 4;
	}
	// Packets must fill the buffer exactly. A length pointing past the end, or one to three bytes
	// left over, makes off differ from len.
	return off == len ? types : std::vector<int>();
}

TEST_F(StreamTest, SrtpCallEndsWithAProtectedRtcpBye)
{
	// Non-blocking, so the receive loop below ends once the queue is empty instead of hanging.
	int peer = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
	ASSERT_GE(peer, 0);
	sockaddr_in sin{};
	sin.sin_family = AF_INET;
	sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	// Port 0 lets the kernel choose a free port, and getsockname reads it back for use as the RTCP
	// target.
	ASSERT_EQ(0, bind(peer, (sockaddr *)&sin, sizeof sin));
	socklen_t sl = sizeof sin;
	getsockname(peer, (sockaddr *)&sin, &sl);

	const codec_info *ci = codec_find("PCMU", 8000);
	stream_params pa = params_to(b_, ci, 0);
	// Only RTCP is diverted to the plain socket, where the raw packets can be inspected; RTP still
	// goes to b_'s port.
	sa_set_str(&pa.remote_rtcp, "127.0.0.1", ntohs(sin.sin_port));
	pa.srtp.enabled = true;
	for (int i = 0; i < STREAM_SRTP_KEY_LEN; ++i) {
		pa.srtp.tx_key[i] = (uint8_t)(i * 7 + 3);
		pa.srtp.rx_key[i] = (uint8_t)(i * 11 + 5);
	}
	ASSERT_EQ(0, stream_start(a_, pa));
	run_ms(200);
	// Freeing the running stream is what has to send the BYE. The packets wait in the socket until
	// they are read below.
	stream_free(a_);
	a_ = nullptr;

	struct srtp *rx = nullptr;
	// Keyed with a's sending key, since this context stands in for the receiver.
	ASSERT_EQ(0, srtp_alloc(&rx, pa.srtp.suite, pa.srtp.tx_key, STREAM_SRTP_KEY_LEN, 0));
	int packets = 0, byes = 0;
	uint8_t buf[1500];
	ssize_t n;
	while ((n = recv(peer, buf, sizeof buf, 0)) > 0) {
		++packets;
		struct mbuf *mb = mbuf_alloc((size_t)n);
		mbuf_write_mem(mb, buf, (size_t)n);
		// Writing leaves the position at the end of the data; decryption starts at the position,
		// so it has to go back to 0.
		mb->pos = 0;
		EXPECT_EQ(0, srtcp_decrypt(rx, mb)) << "an RTCP packet went out unprotected";
		// 203 is the RTCP packet type of BYE. It comes inside a compound packet, so every type in
		// it is looked at.
		for (int t : rtcp_types(mbuf_buf(mb), mbuf_get_left(mb)))
			byes += t == 203;
		mem_deref(mb);
	}
	mem_deref(rx);
	close(peer);
	EXPECT_GT(packets, 0);
	EXPECT_EQ(1, byes) << "the BYE is sent protected";
}

TEST_F(StreamTest, ABurstLeavesNoStandingDelay)
{
	const codec_info *ci = codec_find("PCMU", 8000);
	ASSERT_EQ(0, stream_start(a_, params_to(b_, ci, 0)));
	ASSERT_EQ(0, stream_start(b_, params_to(a_, ci, 0)));
	test_port src, dst;
	src.freq = 600;
	connect_ports(src, dst);
	run_ms(300);
	// The bridge clock keeps a sending while nobody reads b's socket: 200 ms at 20 ms a packet.
	usleep(200 * 1000);  // the receiving loop stalls: ten packets come at once
	run_ms(200);
	stream_stats st;
	stream_get_stats(b_, st);
	EXPECT_GE(st.rx_queued_ms, 100.0) << "the burst is queued";
	// Time for the receiver to shed the surplus. The queue has to fall from at least 100 ms to one
	// 20 ms frame, and the tone must survive the drops.
	run_ms(2500);
	stream_get_stats(b_, st);
	EXPECT_LE(st.rx_queued_ms, 20.0) << "what the jitter did not need was dropped";
	EXPECT_GT(dst.ratio_last(600, 4000), 0.6);
}

TEST_F(StreamTest, HoldDirectionStopsOneWay)
{
	const codec_info *ci = codec_find("PCMA", 8000);
	stream_params pa = params_to(b_, ci, 8), pb = params_to(a_, ci, 8);
	pa.send = false;  // a receives only
	ASSERT_EQ(0, stream_start(a_, pa));
	ASSERT_EQ(0, stream_start(b_, pb));
	test_port src, dst;
	src.freq = 600;
	connect_ports(src, dst);
	run_ms(500);
	EXPECT_LT(dst.ratio_last(600, 4000), 0.05);
	stream_stats st;
	stream_get_stats(a_, st);
	// Nothing was sent at all, so the quiet at dst does not come from packets full of silence.
	EXPECT_EQ(0u, st.tx_packets);
	pa.send = true;
	// Starting a running stream again applies the new direction. The check after it covers the
	// last 4000 samples, 250 ms, all from after the change.
	ASSERT_EQ(0, stream_start(a_, pa));
	run_ms(500);
	EXPECT_GT(dst.ratio_last(600, 4000), 0.6);
}

} // namespace

namespace {

TEST_F(StreamTest, VadSuppressesSilenceAndDtmfNeedsTelephoneEvent)
{
	// SetUp made a_ without VAD, so it is replaced by one that has it.
	stream_free(a_);
	ASSERT_EQ(0, stream_alloc(&a_, &lo_, 8, true));  // VAD on
	const codec_info *ci = codec_find("PCMU", 8000);
	stream_params pa = params_to(b_, ci, 0), pb = params_to(a_, ci, 0);
	pa.te_pt = -1;  // no telephone-event negotiated
	ASSERT_EQ(0, stream_start(a_, pa));
	ASSERT_EQ(0, stream_start(b_, pb));
	EXPECT_FALSE(stream_has_dtmf(a_));
	// Without a telephone-event type there is no way to carry the digit, so the call is refused
	// and not silently dropped.
	EXPECT_NE(0, stream_send_dtmf(a_, "1", 1));
	test_port src, dst;  // src.freq 0: silence
	connect_ports(src, dst);
	run_ms(600);
	stream_stats st;
	stream_get_stats(a_, st);
	// 200 ms are 10 packets, and 2 more are allowed for timing; without suppression 600 ms would
	// give about 30.
	EXPECT_LE(st.tx_packets, 12u);  // the 200 ms hang-over, then nothing
	src.freq = 600;
	run_ms(400);
	stream_get_stats(a_, st);
	// The counter runs on from the silent part: about 10 packets there and 20 in these 400 ms make
	// 30.
	EXPECT_GT(st.tx_packets, 25u);  // speech is sent
}

} // namespace

