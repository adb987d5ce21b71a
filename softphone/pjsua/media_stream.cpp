// Audio stream of a call.
#include "media_stream.h"

#include "conf_bridge.h"
#include "jitter_buf.h"
#include "resampler.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <netinet/in.h>

namespace {

// Carries a call's audio between the conference bridge and an RTP socket pair. Inbound,
// rtp_recv_handler files packets in the jitter buffer on the libre thread, and get_frame_handler
// decodes and resamples them when the bridge asks for a frame. Outbound, put_frame_handler cuts
// bridge audio into 20 ms frames, encodes them and gives them to send_packet, which sends at once
// or queues them for the libre thread. The stream's lock guards the state these threads share.
// stream_alloc comes first, stream_start may be repeated with new parameters, and stream_free ends
// the object's life.
const unsigned ptime_ms = 20;

} // namespace

struct stream {
	std::mutex lock;
	re_ptr<struct rtp_sock> rtp;
	re_ptr<udp_helper> rtp_uh, rtcp_uh;
	re_ptr<srtp> tx_rtp, tx_rtcp, rx_rtp, rx_rtcp;
	// Key behind the current receive contexts; srtp_apply compares it to tell a rekey from a
	// repeat.
	uint8_t rx_key[STREAM_SRTP_KEY_LEN] = {};
	re_ptr<telev> tx_tel, rx_tel;

	stream_params p;
	bool active = false;
	bool rtcp_started = false;
	// Bridge port, -1 while not joined; stream_start joins only when it is negative.
	int slot = -1;
	int quality = 5;
	bool vad = true;

	std::unique_ptr<codec> enc, dec;
	// Not owned: the caller's codec_info has to outlive its use here.
	const codec_info *cur_codec = nullptr;
	resampler tx_rs, rx_rs;
	// tx_fifo holds samples at the codec's rate, rx_fifo at the bridge's rate. pcm is scratch
	// space for one decoded packet.
	std::vector<int16_t> tx_fifo, rx_fifo, pcm;
	std::vector<uint8_t> payload;
	jitter_buf jb{1, 25};
	size_t rx_surplus_min = SIZE_MAX;  // least audio left queued after a frame
	unsigned rx_surplus_ticks = 0;
	size_t rx_queued_samples = 0;      // after the last frame taken

	uint32_t ts = 0;
	// Set on the first packet of a talk spurt, so also after a stretch of suppressed silence.
	bool marker = true;
	unsigned silent_frames = 0;

	std::deque<int> dtmf_queue;
	// Event being sent, -1 between events.
	int dtmf_code = -1;
	int dtmf_frames = 0;
	bool dtmf_ending = false;
	uint32_t ts_tel = 0;

	// RTP sent from the libre thread (tx_main): packets queued by the clock
	re_ptr<struct mqueue> mq;
	bool tx_main = false;
	struct queued_pkt {
		bool marker;
		int pt;
		uint32_t ts;
		std::vector<uint8_t> data;
	};
	std::vector<queued_pkt> txq;

	uint64_t tx_packets = 0, tx_bytes = 0, rx_packets = 0, rx_bytes = 0, srtp_fail = 0;
	bool have_ssrc = false;
	uint32_t remote_ssrc = 0;
	bool have_transit = false;
	int64_t last_transit = 0;
	double jitter = 0;  // RTP units
	std::string dtmf_rx;
};

namespace {

// --- SRTP helpers (send: the sending thread with the stream lock held;
// receive: the libre thread) ---

bool srtp_send_rtp_handler(int *err, struct sa *, struct mbuf *mb, void *arg)
{
	// Takes no lock: it runs inside rtp_send, which send_now calls with the stream lock already
	// held, and std::mutex is not recursive. A true return stops the packet and hands *err back to
	// the sender.
	stream *s = (stream *)arg;
	*err = s->tx_rtp ? srtp_encrypt(s->tx_rtp.get(), mb) : 0;
	return *err != 0;
}

bool srtp_recv_rtp_handler(struct sa *, struct mbuf *mb, void *arg)
{
	stream *s = (stream *)arg;
	if (!s->rx_rtp)
		return false;
	if (srtp_decrypt(s->rx_rtp.get(), mb)) {
		// Held only for the counter, and released before rtp_recv_handler takes the same lock for
		// a packet that passes.
		std::lock_guard<std::mutex> g(s->lock);
		++s->srtp_fail;
		return true;  // dropped
	}
	return false;
}

bool srtp_send_rtcp_handler(int *err, struct sa *, struct mbuf *mb, void *arg)
{
	stream *s = (stream *)arg;
	*err = s->tx_rtcp ? srtcp_encrypt(s->tx_rtcp.get(), mb) : 0;
	return *err != 0;
}

bool srtp_recv_rtcp_handler(struct sa *, struct mbuf *mb, void *arg)
{
	stream *s = (stream *)arg;
	if (!s->rx_rtcp)
		return false;
	// True drops the packet. srtp_fail counts RTP failures only, so nothing is recorded here.
	return srtcp_decrypt(s->rx_rtcp.get(), mb) != 0;
}

re_ptr<srtp> make_srtp(enum srtp_suite suite, const uint8_t *key)
{
	struct srtp *ctx = nullptr;
	if (srtp_alloc(&ctx, suite, key, STREAM_SRTP_KEY_LEN, 0))
		return nullptr;
	return re_ptr<srtp>(ctx);
}

// Called with the lock held, on the libre thread.
int srtp_apply(stream *s, const stream_srtp &sp)
{
	if (!sp.enabled) {
		s->rtp_uh.reset();
		s->rtcp_uh.reset();
		s->tx_rtp.reset();
		s->tx_rtcp.reset();
		s->rx_rtp.reset();
		s->rx_rtcp.reset();
		return 0;
	}
	// Compares with s->p, which still holds the previous parameters; stream_start must therefore
	// call this before it stores the new ones.
	bool same = s->tx_rtp && s->rx_rtp && !memcmp(s->rx_key, sp.rx_key, sizeof s->rx_key) &&
		    s->p.srtp.enabled && s->p.srtp.suite == sp.suite &&
		    !memcmp(s->p.srtp.tx_key, sp.tx_key, sizeof sp.tx_key);
	// Keeping the contexts on a re-INVITE with equal keys matters: fresh ones would restart the
	// SRTP rollover counter and lose step with the peer once sequence numbers have wrapped.
	if (same)
		return 0;
	s->tx_rtp = make_srtp(sp.suite, sp.tx_key);
	s->tx_rtcp = make_srtp(sp.suite, sp.tx_key);
	s->rx_rtp = make_srtp(sp.suite, sp.rx_key);
	s->rx_rtcp = make_srtp(sp.suite, sp.rx_key);
	memcpy(s->rx_key, sp.rx_key, sizeof s->rx_key);
	if (!s->tx_rtp || !s->tx_rtcp || !s->rx_rtp || !s->rx_rtcp)
		return EINVAL;
	// Registered once. The handlers look up the contexts through the stream on each packet, so a
	// later rekey needs no new registration.
	if (!s->rtp_uh) {
		struct udp_helper *uh = nullptr;
		int err = udp_register_helper(&uh, (struct udp_sock *)rtp_sock(s->rtp.get()), 10,
					      srtp_send_rtp_handler, srtp_recv_rtp_handler, s);
		if (err)
			return err;
		s->rtp_uh.reset(uh);
		uh = nullptr;
		err = udp_register_helper(&uh, (struct udp_sock *)rtcp_sock(s->rtp.get()), 10,
					  srtp_send_rtcp_handler, srtp_recv_rtcp_handler, s);
		if (err)
			return err;
		s->rtcp_uh.reset(uh);
	}
	return 0;
}

// --- receive (libre thread) ---

void rtp_recv_handler(const struct sa *, const struct rtp_header *hdr, struct mbuf *mb, void *arg)
{
	stream *s = (stream *)arg;
	std::lock_guard<std::mutex> g(s->lock);
	size_t len = mbuf_get_left(mb);
	++s->rx_packets;
	s->rx_bytes += len;
	// Packets that arrive while the stream is stopped still count in the totals above.
	if (!s->active)
		return;
	// A new source has its own timestamp origin, so the old transit time is no baseline for it.
	// The jitter estimate itself carries on.
	if (!s->have_ssrc || s->remote_ssrc != hdr->ssrc) {
		s->have_ssrc = true;
		s->remote_ssrc = hdr->ssrc;
		s->have_transit = false;
	}
	if ((s->p.te_pt >= 0 && hdr->pt == s->p.te_pt) || (s->p.te_rx_pt >= 0 && hdr->pt == s->p.te_rx_pt)) {
		int event = 0;
		bool end = false;
		// The digit is recorded when an event is reported as begun; its end report adds nothing,
		// so one key press gives one character.
		if (s->rx_tel && !telev_recv(s->rx_tel.get(), mb, &event, &end) && !end) {
			int digit = telev_code2digit(event);
			if (digit > 0)
				s->dtmf_rx += (char)digit;
		}
		return;
	}
	if (hdr->pt != s->p.pt && (s->p.rx_pt < 0 || hdr->pt != s->p.rx_pt))
		return;
	// RFC 3550 inter-arrival jitter, in RTP units.
	uint32_t rate = s->cur_codec->rtp_rate;
	// Arrival time in RTP units: at 8000 Hz, 20 ms is 160 units. The clocks' unknown offset
	// cancels when two transit times are subtracted.
	int64_t arrival = (int64_t)(tmr_jiffies() * rate / 1000);
	int64_t transit = arrival - (int64_t)hdr->ts;
	if (s->have_transit) {
		double d = (double)llabs(transit - s->last_transit);
		// Moves a sixteenth of the way to the new deviation: from 0, a deviation of 160 units
		// gives 10.
		s->jitter += (d - s->jitter) / 16.0;
	}
	s->have_transit = true;
	s->last_transit = transit;
	if (!s->p.recv)
		return;
	s->jb.put(hdr->seq, hdr->ts, mbuf_buf(mb), len);
}

// --- bridge callbacks (clock thread, bridge lock held) ---

// Audio still queued after a frame was taken is delay. What stayed queued
// after every frame of the last rx_trim_ticks the jitter did not need: that
// many whole frames are dropped, oldest first.
const unsigned rx_trim_ticks = 100;

// Samples waiting in total, counting each jitter buffer entry as one bridge frame of n samples,
// since its decoded length isn't known yet.
size_t rx_queued(const stream *s, size_t n)
{
	return s->rx_fifo.size() + s->jb.size() * n;
}

// A frame was taken (short: the queue ran dry, so it was all needed).
void trim_rx_surplus(stream *s, size_t n, bool short_frame)
{
	if (short_frame) {  // a new count starts
		s->rx_surplus_ticks = 0;
		s->rx_surplus_min = SIZE_MAX;
		return;
	}
	// The minimum over the window is audio that was never needed. With n = 320 and a minimum of
	// 700, 700 / 320 = 2 frames are dropped and 60 samples stay.
	s->rx_surplus_min = std::min(s->rx_surplus_min, rx_queued(s, n));
	if (++s->rx_surplus_ticks < rx_trim_ticks)
		return;
	// Decoded samples are older than those in the jitter buffer, so they go first. Packets taken
	// from the buffer here are thrown away undecoded.
	for (size_t drop = s->rx_surplus_min / n; drop > 0; --drop) {
		if (s->rx_fifo.size() >= n)
			s->rx_fifo.erase(s->rx_fifo.begin(), s->rx_fifo.begin() + n);
		else if (s->jb.get(s->payload) < 0)
			break;
	}
	s->rx_surplus_ticks = 0;
	s->rx_surplus_min = SIZE_MAX;
}

bool get_frame_handler(void *arg, int16_t *out, size_t n)
{
	stream *s = (stream *)arg;
	std::lock_guard<std::mutex> g(s->lock);
	if (!s->active || !s->p.recv || !s->dec)
		return false;
	// Pulls packets until one bridge frame is ready, as a packet may hold more or less than n
	// samples. A packet that decodes to nothing is skipped and the next one tried.
	while (s->rx_fifo.size() < n) {
		int r = s->jb.get(s->payload);
		if (r < 0)
			break;
		if (r == 0) {  // lost: conceal with silence
			s->rx_fifo.insert(s->rx_fifo.end(), n, 0);
			continue;
		}
		s->pcm.resize(s->cur_codec->pcm_rate / 5);  // room for 200 ms
		int got = s->dec->decode(s->payload.data(), s->payload.size(), s->pcm.data(), s->pcm.size());
		if (got > 0)
			s->rx_rs.process(s->pcm.data(), (size_t)got, s->rx_fifo);
	}
	// At most 200 ms stay decoded, 3200 samples at 16000 Hz; the oldest go first, which keeps the
	// delay bounded.
	size_t cap = conf_clock_rate() / 5;
	if (s->rx_fifo.size() > cap)
		s->rx_fifo.erase(s->rx_fifo.begin(), s->rx_fifo.begin() + (s->rx_fifo.size() - cap));
	if (s->rx_fifo.empty()) {
		trim_rx_surplus(s, n, true);
		s->rx_queued_samples = rx_queued(s, n);
		return false;
	}
	// A partial frame is padded with silence and still played; only an empty queue returns false.
	size_t k = std::min(n, s->rx_fifo.size());
	memcpy(out, s->rx_fifo.data(), k * sizeof(int16_t));
	if (k < n)
		memset(out + k, 0, (n - k) * sizeof(int16_t));
	s->rx_fifo.erase(s->rx_fifo.begin(), s->rx_fifo.begin() + k);
	trim_rx_surplus(s, n, k < n);
	s->rx_queued_samples = rx_queued(s, n);
	return true;
}

// Room before the RTP header for a TURN Send indication's header.
const size_t tx_headroom = 64;

void send_now(stream *s, bool marker, int pt, uint32_t ts, const uint8_t *data, size_t len)
{
	re_ptr<mbuf> mb(mbuf_alloc(tx_headroom + RTP_HEADER_SIZE + len));
	if (!mb)
		return;
	// Payload starts at byte 76, 64 of headroom plus the 12-byte RTP header, leaving space to put
	// headers in front without moving it.
	mb->pos = mb->end = tx_headroom + RTP_HEADER_SIZE;
	mbuf_write_mem(mb.get(), data, len);
	// Writing moved the position to the end; rtp_send expects it at the payload.
	mb->pos = tx_headroom + RTP_HEADER_SIZE;
	if (!rtp_send(s->rtp.get(), &s->p.remote, false, marker, (uint8_t)pt, ts, mb.get())) {
		++s->tx_packets;
		s->tx_bytes += len;
	}
}

// With the lock held.
void send_packet(stream *s, bool marker, int pt, uint32_t ts, const uint8_t *data, size_t len)
{
	if (!s->tx_main) {
		send_now(s, marker, pt, ts, data, len);
		return;
	}
	// One wake-up per batch is enough, because txq_handler takes the whole queue.
	bool wake = s->txq.empty();
	// 50 packets are one second of 20 ms frames.
	if (s->txq.size() >= 50)
		return;  // the libre thread is stalled: drop
	s->txq.push_back({marker, pt, ts, std::vector<uint8_t>(data, data + len)});
	if (wake)
		mqueue_push(s->mq.get(), 0, nullptr);
}

void txq_handler(int, void *, void *arg)
{
	stream *s = (stream *)arg;
	std::lock_guard<std::mutex> g(s->lock);
	std::vector<stream::queued_pkt> q;
	// Empties the queue even when the stream is stopped, so the next send_packet finds it empty
	// and wakes this thread again.
	q.swap(s->txq);
	if (!s->active)
		return;
	for (const auto &p : q)
		send_now(s, p.marker, p.pt, p.ts, p.data.data(), p.data.size());
}

// One 20 ms step of DTMF; true while events own the stream (no audio).
bool dtmf_step(stream *s)
{
	if (s->dtmf_code < 0) {
		if (s->dtmf_queue.empty() || s->p.te_pt < 0)
			return false;
		s->dtmf_code = s->dtmf_queue.front();
		s->dtmf_queue.pop_front();
		// The start counts as step one, then five steps count 5 down to 0, so the end is requested
		// on the sixth step, 100 ms after the start.
		s->dtmf_frames = 5;  // 100 ms tone
		s->dtmf_ending = false;
		telev_send(s->tx_tel.get(), s->dtmf_code, false);
	} else if (!s->dtmf_ending && --s->dtmf_frames <= 0) {
		telev_send(s->tx_tel.get(), s->dtmf_code, true);
		s->dtmf_ending = true;
	}
	re_ptr<mbuf> mb(mbuf_alloc(64));
	bool marker = false;
	if (mb && !telev_poll(s->tx_tel.get(), &marker, mb.get())) {
		if (marker)
			s->ts_tel = s->ts;  // an event keeps the timestamp of its start
		send_packet(s, marker, s->p.te_pt, s->ts_tel, mb->buf, mb->end);
	} else if (s->dtmf_ending) {
		// Reached once telev has no more end packets to give. This step still returns true, so the
		// next digit or audio begins one step later.
		s->dtmf_code = -1;  // the event is over
	}
	return true;
}

// Silent means a root mean square below 40 on the 16-bit scale: a constant level of 30 is silent,
// 50 is not.
bool is_silent(const int16_t *pcm, size_t n)
{
	double e = 0;
	for (size_t i = 0; i < n; ++i)
		e += (double)pcm[i] * pcm[i];
	return n == 0 || std::sqrt(e / (double)n) < 40.0;
}

void put_frame_handler(void *arg, const int16_t *samples, size_t n)
{
	stream *s = (stream *)arg;
	std::lock_guard<std::mutex> g(s->lock);
	if (!s->active || !s->enc)
		return;
	s->tx_rs.process(samples, n, s->tx_fifo);
	// Samples and timestamp units are computed apart because the clocks can differ: G.722 samples
	// at 16000 Hz but has an 8000 Hz RTP clock, so a frame is 320 samples and 160 units.
	const size_t fs = s->cur_codec->pcm_rate * ptime_ms / 1000;
	const uint32_t ts_step = s->cur_codec->rtp_rate * ptime_ms / 1000;
	uint8_t out[1500];
	while (s->tx_fifo.size() >= fs) {
		const int16_t *frame = s->tx_fifo.data();
		if (s->p.send && !dtmf_step(s)) {
			bool silent = s->vad && is_silent(frame, fs);
			s->silent_frames = silent ? s->silent_frames + 1 : 0;
			// The first ten silent frames are still sent; from the eleventh on nothing goes out
			// until sound returns.
			if (s->silent_frames <= 10) {  // 200 ms hangover
				int len = s->enc->encode(frame, fs, out, sizeof out);
				if (len > 0)
					send_packet(s, s->marker, s->p.pt, s->ts, out, (size_t)len);
				s->marker = false;
			} else {
				s->marker = true;  // talk spurt starts after suppression
			}
		}
		// Advances for every frame, sent or not, so the receiver sees suppressed silence or hold
		// as elapsed time.
		s->ts += ts_step;
		s->tx_fifo.erase(s->tx_fifo.begin(), s->tx_fifo.begin() + fs);
	}
}

const conf_port_ops stream_ops = {get_frame_handler, put_frame_handler, nullptr};

} // namespace

int stream_alloc(struct stream **sp, const struct sa *laddr, int quality, bool vad)
{
	if (!sp || !laddr)
		return EINVAL;
	auto s = std::make_unique<stream>();
	s->quality = quality;
	s->vad = vad;
	struct rtp_sock *rs = nullptr;
	// The socket and the message queue keep the raw stream pointer as handler argument. release()
	// below hands over the same heap object, so that address stays valid.
	int err = rtp_listen(&rs, IPPROTO_UDP, laddr, 20000, 60000, true, rtp_recv_handler, nullptr,
			     s.get());
	if (err)
		return err;
	s->rtp.reset(rs);
	struct telev *t = nullptr;
	if (telev_alloc(&t, ptime_ms))
		return ENOMEM;
	s->tx_tel.reset(t);
	t = nullptr;
	if (telev_alloc(&t, ptime_ms))
		return ENOMEM;
	s->rx_tel.reset(t);
	struct mqueue *mq = nullptr;
	if (mqueue_alloc(&mq, txq_handler, s.get()))
		return ENOMEM;
	s->mq.reset(mq);
	s->ts = rand_u32();
	*sp = s.release();
	return 0;
}

uint16_t stream_local_port(const struct stream *s)
{
	return s ? sa_port(rtp_local(s->rtp.get())) : 0;
}

void *stream_udp_sock(const struct stream *s)
{
	return s ? rtp_sock(s->rtp.get()) : nullptr;
}

const struct sa *stream_local_addr(const struct stream *s)
{
	return rtp_local(s->rtp.get());
}

int stream_start(struct stream *s, const stream_params &p)
{
	if (!s || !p.codec || p.pt < 0)
		return EINVAL;
	bool join = false;
	{
		std::lock_guard<std::mutex> g(s->lock);
		int err = srtp_apply(s, p.srtp);
		if (err)
			return err;
		// An unchanged codec keeps its state and queued audio, so a re-INVITE doesn't interrupt
		// the sound.
		if (s->cur_codec != p.codec || !s->enc) {
			s->enc = codec_create(*p.codec, s->quality);
			s->dec = codec_create(*p.codec, s->quality);
			if (!s->enc || !s->dec)
				return ENOTSUP;
			s->cur_codec = p.codec;
			s->tx_rs.setup(conf_clock_rate(), p.codec->pcm_rate, s->quality);
			s->rx_rs.setup(p.codec->pcm_rate, conf_clock_rate(), s->quality);
			s->tx_fifo.clear();
			s->rx_fifo.clear();
			s->jb.reset();
		}
		telev_set_srate(s->tx_tel.get(), p.codec->rtp_rate);
		telev_set_srate(s->rx_tel.get(), p.codec->rtp_rate);
		// Must be worked out before s->p is overwritten on the next line.
		bool peer_changed = !sa_cmp(&s->p.remote_rtcp, &p.remote_rtcp, SA_ALL);
		s->p = p;
		// Otherwise audio from before a hold would play when receiving resumes.
		if (!p.recv) {
			s->jb.reset();
			s->rx_fifo.clear();
		}
		if (!s->rtcp_started || peer_changed) {
			rtcp_set_srate(s->rtp.get(), p.codec->rtp_rate, p.codec->rtp_rate);
			rtcp_start(s->rtp.get(), "pjsua", &p.remote_rtcp);
			s->rtcp_started = true;
		}
		s->active = true;
		join = s->slot < 0;
	}
	// Joined with the stream lock released: the bridge calls back with its own lock held and then
	// takes ours, so the opposite order here could deadlock.
	if (join) {
		int slot = -1;
		int err = conf_add_port("call", stream_ops, s, &slot);
		if (err)
			return err;
		std::lock_guard<std::mutex> g(s->lock);
		s->slot = slot;
	}
	return 0;
}

void stream_set_tx_main(struct stream *s, bool on)
{
	if (!s)
		return;
	std::lock_guard<std::mutex> g(s->lock);
	s->tx_main = on;
}

void stream_stop(struct stream *s)
{
	if (!s)
		return;
	int slot;
	{
		std::lock_guard<std::mutex> g(s->lock);
		s->active = false;
		slot = s->slot;
		// Cleared under the lock, so a second stop finds no port to remove.
		s->slot = -1;
	}
	if (slot >= 0)
		conf_remove_port(slot);  // no callback runs after this
}

void stream_free(struct stream *s)
{
	if (!s)
		return;
	stream_stop(s);
	std::unique_ptr<stream> owned(s);
	// The queue's handler uses the stream, so the queue goes before the stream does.
	owned->mq.reset();
	// The socket's destructor sends the RTCP BYE: the SRTP helpers (and the
	// state they use, which lives until the end of this scope) stay until
	// after it. The sockets drop their reference to the helpers; ours go
	// last.
	if (owned->rtp_uh)
		mem_ref(owned->rtp_uh.get());
	if (owned->rtcp_uh)
		mem_ref(owned->rtcp_uh.get());
	owned->rtp.reset();
	owned->rtp_uh.reset();
	owned->rtcp_uh.reset();
}

int stream_conf_slot(const struct stream *s)
{
	if (!s)
		return -1;
	std::lock_guard<std::mutex> g(const_cast<stream *>(s)->lock);
	return s->slot;
}

bool stream_has_dtmf(const struct stream *s)
{
	if (!s)
		return false;
	std::lock_guard<std::mutex> g(const_cast<stream *>(s)->lock);
	return s->active && s->p.te_pt >= 0;
}

int stream_send_dtmf(struct stream *s, const char *digits, size_t len)
{
	if (!s || !digits || !len)
		return EINVAL;
	std::vector<int> codes;
	for (size_t i = 0; i < len; ++i) {
		char c = digits[i];
		if (c >= 'a' && c <= 'd')
			c = (char)(c - 'a' + 'A');
		// strchr also matches the string's terminator, hence the separate test for a zero byte.
		if (!strchr("0123456789*#ABCD", c) || c == '\0')
			return EINVAL;
		codes.push_back(telev_digit2code(c));
	}
	std::lock_guard<std::mutex> g(s->lock);
	if (!s->active || s->p.te_pt < 0)
		return ENOTSUP;
	// All or nothing: with 60 digits waiting, 5 more are refused together. A bad character
	// likewise fails before anything is queued.
	if (s->dtmf_queue.size() + codes.size() > 64)
		return ENOSPC;
	s->dtmf_queue.insert(s->dtmf_queue.end(), codes.begin(), codes.end());
	return 0;
}

void stream_get_stats(struct stream *s, stream_stats &st)
{
	st = stream_stats();
	if (!s)
		return;
	uint32_t ssrc;
	bool have_ssrc;
	{
		std::lock_guard<std::mutex> g(s->lock);
		st.tx_packets = s->tx_packets;
		st.tx_bytes = s->tx_bytes;
		st.rx_packets = s->rx_packets;
		st.rx_bytes = s->rx_bytes;
		st.rx_lost = s->jb.stats().lost;
		st.rx_dup = s->jb.stats().dup;
		st.rx_late = s->jb.stats().late;
		st.rx_srtp_fail = s->srtp_fail;
		// 640 samples at 16000 Hz are 40 ms.
		st.rx_queued_ms = conf_clock_rate() ? s->rx_queued_samples * 1000.0 / conf_clock_rate() : 0;
		if (s->cur_codec) {
			st.rx_jitter_ms = s->jitter * 1000.0 / s->cur_codec->rtp_rate;
			st.codec = std::string(s->cur_codec->name) + "/" + std::to_string(s->cur_codec->rtp_rate);
		}
		st.dtmf_received = s->dtmf_rx;
		ssrc = s->remote_ssrc;
		have_ssrc = s->have_ssrc;
	}
	struct rtcp_stats rs;
	memset(&rs, 0, sizeof rs);
	// Asked outside the stream lock, with the SSRC copied while it was held. Without a received
	// packet there is no source to ask about, and the RTCP fields stay at their defaults.
	if (have_ssrc && !rtcp_stats(s->rtp.get(), ssrc, &rs)) {
		st.have_rtcp = true;
		st.rtt_ms = rs.rtt / 1000.0;
		st.remote_lost = rs.tx.lost;
		st.remote_jitter_ms = rs.tx.jit / 1000.0;
	}
}
