// SDP offer/answer for a call's audio: the local media description (codecs
// in order of preference, telephone-event, ptime, SDES crypto) and the
// negotiated stream parameters.
#pragma once
#include "media_stream.h"

struct call_sdp_result {
	stream_params params;
	bool local_hold = false;   // our side sends only (or nothing)
	bool remote_hold = false;  // the peer sends only (or nothing)
};

// Creates the session and its audio media for the RTP port; use_srtp 0, 1
// (optional: RTP/AVP with a key) or 2 (mandatory: RTP/SAVP). Our SRTP key
// is made here.
int call_sdp_alloc(struct sdp_session **sessp, struct sdp_media **mp, const struct sa *laddr,
		   uint16_t rtp_port, unsigned clock_rate, int use_srtp, uint8_t key[STREAM_SRTP_KEY_LEN]);

// sdp_encode, without the rtpmap lines of static payload types unless
// rtpmap_static is set.
int call_sdp_encode(struct mbuf **mbp, struct sdp_session *sess, bool offer, bool rtpmap_static);

// After the peer's SDP is decoded (offer or answer): checks it against our
// SRTP policy, picks codec, telephone-event and keys, and sets our crypto
// answer line. 0, or EPROTO when the call cannot go on (no common codec,
// SRTP required but not offered, SRTP offered but disabled).
int call_sdp_negotiate(struct sdp_media *m, int use_srtp, const uint8_t key[STREAM_SRTP_KEY_LEN],
		       call_sdp_result &res);
