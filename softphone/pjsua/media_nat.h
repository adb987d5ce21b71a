// NAT traversal for a call's RTP socket: the STUN-mapped address, a TURN
// relay (static credential, over UDP or TCP) and ICE (full mode, RTP
// component) with host, server-reflexive and relayed candidates. Libre
// thread only.
//
// A relay reached over TCP carries the media of a peer without ICE; ICE's
// checks go through a relay only over UDP, so with TCP the relayed address
// is not an ICE candidate.
//
// Gathering is asynchronous: the offer or answer waits for the ready
// handler (called once, at the latest after a time-out). With ICE on both
// sides the connectivity checks pick the peer's address; the connected
// handler reports it.
#pragma once
#include "re_wrap.h"

#include <string>

struct media_nat_conf {
	bool have_stun = false;
	struct sa stun;
	bool ice = false;
	bool have_turn = false;
	bool turn_tcp = false;
	struct sa turn;
	std::string turn_user, turn_pass;
};

typedef void(media_nat_ready_h)(void *arg);
typedef void(media_nat_connected_h)(const struct sa *raddr, void *arg);

struct media_nat;

// sock: the RTP udp_sock; laddr: its local address. Nothing to gather (no
// STUN, no ICE) makes it ready at once.
int media_nat_alloc(struct media_nat **np, const media_nat_conf &conf, void *sock,
		    const struct sa *laddr, bool controlling, media_nat_ready_h *readyh,
		    media_nat_connected_h *connh, void *arg);
void media_nat_free(struct media_nat *n);
bool media_nat_ready(const struct media_nat *n);
// Our media address and ICE attributes into the SDP.
void media_nat_sdp_encode(struct media_nat *n, struct sdp_session *sess, struct sdp_media *m);
// The peer's SDP is decoded: takes its ICE attributes and starts the checks
// when both sides do ICE. true when ICE runs for this call.
bool media_nat_sdp_decode(struct media_nat *n, struct sdp_media *m);
// ICE or TURN run on the socket (their state is the libre thread's: RTP
// must then be sent from there).
bool media_nat_active(const struct media_nat *n);
// "host", "srflx", "relay" of the selected local candidate, or "".
const char *media_nat_selected_type(const struct media_nat *n);
