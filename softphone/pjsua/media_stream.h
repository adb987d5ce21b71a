// One audio stream of a call: RTP/RTCP socket, codec, jitter buffer, RFC 4733
// telephone events, SRTP (SDES keys), and a port on the conference bridge.
//
// Threads: stream_alloc/start/stop/free and the RTP receive path run on the
// libre thread; the bridge clock thread encodes, sends and decodes through
// the port callbacks; stream_send_dtmf and stream_get_stats may be called
// from any thread. The stream's own lock is taken after the bridge lock.
#pragma once
#include "codec.h"

#include <cstdint>
#include <string>

#include "re_wrap.h"

enum { STREAM_SRTP_KEY_LEN = 30 };  // AES-128 master key + salt

struct stream_srtp {
	bool enabled = false;
	enum srtp_suite suite = SRTP_AES_CM_128_HMAC_SHA1_80;
	uint8_t tx_key[STREAM_SRTP_KEY_LEN];  // ours
	uint8_t rx_key[STREAM_SRTP_KEY_LEN];  // the peer's
};

struct stream_params {
	const codec_info *codec = nullptr;
	int pt = -1;          // payload type we send with
	int rx_pt = -1;       // payload type we accept besides pt (-1: only pt)
	int te_pt = -1;       // telephone-event payload type, -1 without
	int te_rx_pt = -1;
	struct sa remote;     // RTP destination
	struct sa remote_rtcp;
	bool send = true;
	bool recv = true;
	stream_srtp srtp;
};

struct stream_stats {
	uint64_t tx_packets = 0, tx_bytes = 0;
	uint64_t rx_packets = 0, rx_bytes = 0;
	uint64_t rx_lost = 0, rx_dup = 0, rx_late = 0, rx_srtp_fail = 0;
	double rx_jitter_ms = 0;
	double rx_queued_ms = 0;    // received audio waiting to be played
	bool have_rtcp = false;
	double rtt_ms = 0;
	int remote_lost = 0;        // from the peer's reports
	double remote_jitter_ms = 0;
	std::string codec;          // "PCMU/8000"
	std::string dtmf_received;  // digits received so far
};

struct stream;

// Allocates the RTP/RTCP socket pair on addr (port 0 = any even port).
int stream_alloc(struct stream **sp, const struct sa *laddr, int quality, bool vad);
uint16_t stream_local_port(const struct stream *s);
// The RTP socket (a struct udp_sock), for STUN on it.
void *stream_udp_sock(const struct stream *s);
const struct sa *stream_local_addr(const struct stream *s);
// Applies negotiated parameters (again on every re-INVITE) and joins the
// bridge; 0 or an errno value.
int stream_start(struct stream *s, const stream_params &p);
// Sends RTP from the libre thread instead of the bridge clock's (needed
// when ICE or TURN helpers sit on the socket).
void stream_set_tx_main(struct stream *s, bool on);
// Leaves the bridge and stops sending (the socket stays).
void stream_stop(struct stream *s);
void stream_free(struct stream *s);
int stream_conf_slot(const struct stream *s);  // -1 when not on the bridge
bool stream_has_dtmf(const struct stream *s);
// Queues RFC 4733 events for the digits 0-9, *, #, A-D; EINVAL otherwise.
int stream_send_dtmf(struct stream *s, const char *digits, size_t len);
void stream_get_stats(struct stream *s, stream_stats &st);
