// STUN, TURN and ICE for a call's RTP socket.
#include "media_nat.h"

#include <cstring>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <vector>

namespace {

// Socket helper layers: TURN unwraps the server's messages first, then ICE
// and STUN take theirs, then SRTP (layer 10) decrypts what is left.
const int turn_layer = -20;
const int nat_layer = -10;
const unsigned gather_timeout_ms = 2000;

} // namespace

struct media_nat {
	media_nat_conf conf;
	void *sock = nullptr;
	struct sa laddr;
	re_ptr<struct stun_keepalive> ska;
	re_ptr<struct stun_ctrans> srflx_req;
	re_ptr<struct turnc> turnc;
	re_ptr<struct icem> icem;
	// TURN over TCP: the connection and what it has received of a frame;
	// the helper on the RTP socket sends the peers' packets through the
	// relay, and the tap socket hands what the relay delivers back to the
	// RTP socket (with the peer's address in front)
	re_ptr<struct tcp_conn> turn_tc;
	re_ptr<struct mbuf> turn_rx;
	re_ptr<struct udp_sock> tap;
	struct sa tap_addr;
	re_ptr<struct udp_helper> relay_uh;
	std::vector<struct sa> relay_peers;
	struct tmr tmr, turn_free_tmr;
	bool stun_pending = false, turn_pending = false, ready = false;
	bool have_mapped = false, have_relay = false;
	struct sa mapped, relay;
	bool checks_started = false;
	bool remote_ice = false;
	char ufrag[16] = "", pwd[32] = "";
	media_nat_ready_h *readyh = nullptr;
	media_nat_connected_h *connh = nullptr;
	void *arg = nullptr;

	media_nat()
	{
		tmr_init(&tmr);
		tmr_init(&turn_free_tmr);
	}
	~media_nat()
	{
		tmr_cancel(&tmr);
		tmr_cancel(&turn_free_tmr);
		// the handlers' owner goes first: nothing calls back afterwards
		srflx_req.reset();
		icem.reset();
		relay_uh.reset();
		turnc.reset();
		turn_tc.reset();
		tap.reset();
		ska.reset();
	}
};

namespace {

struct ice_cand *host_cand(struct media_nat *n)
{
	return n->icem ? icem_cand_find(icem_lcandl(n->icem.get()), ICE_COMPID_RTP, &n->laddr) : nullptr;
}

void check_ready(struct media_nat *n)
{
	if (n->ready || n->stun_pending || n->turn_pending)
		return;
	n->ready = true;
	tmr_cancel(&n->tmr);
	if (n->readyh)
		n->readyh(n->arg);
}

void timeout_handler(void *arg)
{
	struct media_nat *n = (struct media_nat *)arg;
	n->stun_pending = n->turn_pending = false;
	check_ready(n);
}

void mapped_handler(int err, const struct sa *map, void *arg)
{
	struct media_nat *n = (struct media_nat *)arg;
	if (!n->stun_pending)
		return;  // a later refresh
	n->stun_pending = false;
	if (!err && map && sa_isset(map, SA_ALL)) {
		n->have_mapped = true;
		sa_cpy(&n->mapped, map);
		struct ice_cand *base = host_cand(n);
		if (base && !sa_cmp(map, &n->laddr, SA_ALL))
			icem_lcand_add(n->icem.get(), base, ICE_CAND_TYPE_SRFLX, map);
	}
	check_ready(n);
}

// With ICE the binding request goes through the ICE agent's STUN instance:
// its socket helper takes every binding response.
void srflx_handler(int err, uint16_t scode, const char *, const struct stun_msg *msg, void *arg)
{
	struct media_nat *n = (struct media_nat *)arg;
	n->srflx_req.release();  // libre frees the transaction itself
	struct stun_attr *attr = !err && !scode && msg ? stun_msg_attr(msg, STUN_ATTR_XOR_MAPPED_ADDR)
						       : nullptr;
	mapped_handler(attr ? 0 : (err ? err : EPROTO), attr ? &attr->v.xor_mapped_addr : nullptr, n);
}

// A failed allocation leaves no TURN helper on the socket (it would wrap
// our packets for a relay that does not exist). Not freed inside its own
// handler.
void turn_free_handler(void *arg)
{
	struct media_nat *n = (struct media_nat *)arg;
	n->relay_uh.reset();
	n->turnc.reset();
	n->turn_tc.reset();
	n->tap.reset();
}

// ---- TURN over TCP ----

void turn_handler(int err, uint16_t scode, const char *reason, const struct sa *relay_addr,
		  const struct sa *mapped_addr, const struct stun_msg *msg, void *arg);

// In front of a packet from the tap: address family, port, address.
const size_t tap_hdr_len = 20;

bool relayed_peer(const struct media_nat *n, const struct sa *dst)
{
	for (const struct sa &p : n->relay_peers)
		if (sa_cmp(&p, dst, SA_ALL))
			return true;
	return false;
}

// Outgoing on the RTP socket: packets for a peer that reaches us through
// the relay go over the TCP connection instead.
bool relay_send_handler(int *err, struct sa *dst, struct mbuf *mb, void *arg)
{
	struct media_nat *n = (struct media_nat *)arg;
	if (!n->turnc || !n->have_relay || !relayed_peer(n, dst))
		return false;
	*err = turnc_send(n->turnc.get(), dst, mb);
	return true;
}

// Incoming on the RTP socket: a packet from the tap is what the relay
// delivered; it goes on up as if the peer had sent it.
bool relay_recv_handler(struct sa *src, struct mbuf *mb, void *arg)
{
	struct media_nat *n = (struct media_nat *)arg;
	if (!n->tap || !sa_cmp(src, &n->tap_addr, SA_ALL))
		return false;
	if (mbuf_get_left(mb) < tap_hdr_len)
		return true;  // not ours after all: dropped
	const uint8_t *h = mbuf_buf(mb);
	struct sa peer;
	sa_init(&peer, h[0] == 6 ? AF_INET6 : AF_INET);
	if (h[0] == 6)
		sa_set_in6(&peer, h + 4, (uint16_t)(h[2] << 8 | h[3]));
	else
		sa_set_in(&peer, (uint32_t)h[4] << 24 | (uint32_t)h[5] << 16 | (uint32_t)h[6] << 8 | h[7],
			  (uint16_t)(h[2] << 8 | h[3]));
	*src = peer;
	mb->pos += tap_hdr_len;
	return false;
}

void tap_recv_handler(const struct sa *, struct mbuf *, void *)
{
}

// A peer's packet out of the relay: into the RTP socket's receive path.
void relay_deliver(struct media_nat *n, const struct sa *peer, struct mbuf *payload)
{
	if (!n->tap || !relayed_peer(n, peer))
		return;
	size_t len = mbuf_get_left(payload);
	re_ptr<struct mbuf> mb(mbuf_alloc(tap_hdr_len + len));
	if (!mb)
		return;
	uint8_t h[tap_hdr_len] = {};
	uint16_t port = sa_port(peer);
	h[2] = (uint8_t)(port >> 8);
	h[3] = (uint8_t)port;
	if (sa_af(peer) == AF_INET6) {
		h[0] = 6;
		sa_in6(peer, h + 4);
	} else {
		h[0] = 4;
		uint32_t a = sa_in(peer);
		h[4] = (uint8_t)(a >> 24);
		h[5] = (uint8_t)(a >> 16);
		h[6] = (uint8_t)(a >> 8);
		h[7] = (uint8_t)a;
	}
	mbuf_write_mem(mb.get(), h, sizeof h);
	mbuf_write_mem(mb.get(), mbuf_buf(payload), len);
	mb->pos = 0;
	udp_send(n->tap.get(), &n->laddr, mb.get());
}

// One STUN message or ChannelData frame from the server.
void relay_frame(struct media_nat *n, const uint8_t *p, size_t len)
{
	re_ptr<struct mbuf> mb(mbuf_alloc(len));
	if (!mb || !n->turnc)
		return;
	mbuf_write_mem(mb.get(), p, len);
	mb->pos = 0;
	struct sa src;
	sa_init(&src, AF_UNSPEC);
	if (turnc_recv(n->turnc.get(), &src, mb.get()) || !sa_isset(&src, SA_ALL) ||
	    !mbuf_get_left(mb.get()))
		return;  // a response (turnc took it) or nothing for us
	relay_deliver(n, &src, mb.get());
}

// The TCP stream: STUN messages (first two bits 00, 20-byte header) and
// ChannelData (01, 4-byte header, padded to 4 bytes on TCP).
void turn_tcp_recv_handler(struct mbuf *mb, void *arg)
{
	struct media_nat *n = (struct media_nat *)arg;
	struct mbuf *rx = n->turn_rx.get();
	if (!rx)
		return;
	rx->pos = rx->end;
	if (mbuf_write_mem(rx, mbuf_buf(mb), mbuf_get_left(mb)))
		return;
	rx->pos = 0;
	while (mbuf_get_left(rx) >= 4) {
		const uint8_t *p = mbuf_buf(rx);
		size_t body = (size_t)(p[2] << 8 | p[3]);
		size_t frame, step;
		if ((p[0] & 0xc0) == 0x00) {
			frame = step = 20 + body;
		} else if ((p[0] & 0xc0) == 0x40) {
			frame = 4 + body;
			step = (frame + 3) & ~(size_t)3;
		} else {  // not TURN: the relay is of no use
			n->relay_peers.clear();
			rx->pos = rx->end = 0;
			if (n->turn_pending)
				turn_handler(EPROTO, 0, nullptr, nullptr, nullptr, nullptr, n);
			else
				tmr_start(&n->turn_free_tmr, 0, turn_free_handler, n);
			return;
		}
		if (mbuf_get_left(rx) < step)
			break;
		relay_frame(n, p, frame);
		mbuf_advance(rx, (ssize_t)step);
	}
	// keep what is left of a frame at the start
	size_t left = mbuf_get_left(rx);
	memmove(rx->buf, mbuf_buf(rx), left);
	rx->pos = 0;
	rx->end = left;
}

void turn_tcp_estab_handler(void *arg)
{
	struct media_nat *n = (struct media_nat *)arg;
	struct turnc *t = nullptr;
	int err = turnc_alloc(&t, nullptr, IPPROTO_TCP, n->turn_tc.get(), 0, &n->conf.turn,
			      n->conf.turn_user.c_str(), n->conf.turn_pass.c_str(), 600, turn_handler, n);
	if (err)
		turn_handler(err, 0, nullptr, nullptr, nullptr, nullptr, n);
	else
		n->turnc.reset(t);
}

void turn_tcp_close_handler(int err, void *arg)
{
	struct media_nat *n = (struct media_nat *)arg;
	n->relay_peers.clear();  // the peers' packets now go straight to them
	if (n->turn_pending)
		turn_handler(err ? err : ECONNRESET, 0, nullptr, nullptr, nullptr, nullptr, n);
}

// The allocation over TCP stands: hook the relay on the RTP socket.
int relay_tcp_start(struct media_nat *n)
{
	struct sa la = n->laddr;
	sa_set_port(&la, 0);
	struct udp_sock *us = nullptr;
	int err = udp_listen(&us, &la, tap_recv_handler, n);
	if (err)
		return err;
	n->tap.reset(us);
	err = udp_local_get(us, &n->tap_addr);
	if (err)
		return err;
	struct udp_helper *uh = nullptr;
	err = udp_register_helper(&uh, (struct udp_sock *)n->sock, turn_layer, relay_send_handler,
				  relay_recv_handler, n);
	if (err)
		return err;
	n->relay_uh.reset(uh);
	return 0;
}

void turn_handler(int err, uint16_t scode, const char *, const struct sa *relay_addr,
		  const struct sa *mapped_addr, const struct stun_msg *, void *arg)
{
	struct media_nat *n = (struct media_nat *)arg;
	if (!n->turn_pending)
		return;
	n->turn_pending = false;
	bool ok = !err && !scode && relay_addr && (!n->turn_tc || !relay_tcp_start(n));
	if (ok) {
		n->have_relay = true;
		sa_cpy(&n->relay, relay_addr);
		if (mapped_addr && !n->have_mapped) {
			n->have_mapped = true;
			sa_cpy(&n->mapped, mapped_addr);
		}
		struct ice_cand *base = n->turn_tc ? nullptr : host_cand(n);
		if (base) {
			icem_lcand_add(n->icem.get(), base, ICE_CAND_TYPE_RELAY, relay_addr);
			icem_set_turn_client(n->icem.get(), ICE_COMPID_RTP, n->turnc.get());
			if (mapped_addr && !sa_cmp(mapped_addr, &n->laddr, SA_ALL))
				icem_lcand_add(n->icem.get(), base, ICE_CAND_TYPE_SRFLX, mapped_addr);
		}
	} else {
		tmr_start(&n->turn_free_tmr, 0, turn_free_handler, n);
	}
	check_ready(n);
}

void conncheck_handler(int err, bool, void *arg)
{
	struct media_nat *n = (struct media_nat *)arg;
	if (err || !n->icem)
		return;
	const struct ice_cand *rc = icem_selected_rcand(n->icem.get(), ICE_COMPID_RTP);
	if (rc && n->connh)
		n->connh(icem_lcand_addr(rc), n->arg);
}

bool rattr_handler(const char *name, const char *value, void *arg)
{
	struct media_nat *n = (struct media_nat *)arg;
	icem_sdp_decode(n->icem.get(), name, value);
	return false;  // all of them
}

// The ICE agent with the socket as its one component and its host
// candidate.
int ice_start(struct media_nat *n, bool controlling)
{
	rand_str(n->ufrag, sizeof n->ufrag);
	rand_str(n->pwd, sizeof n->pwd);
	struct icem *icem = nullptr;
	int err = icem_alloc(&icem, ICE_MODE_FULL,
			     controlling ? ICE_ROLE_CONTROLLING : ICE_ROLE_CONTROLLED, IPPROTO_UDP,
			     nat_layer, rand_u64(), n->ufrag, n->pwd, conncheck_handler, n);
	if (err)
		return err;
	n->icem.reset(icem);
	err = icem_comp_add(icem, ICE_COMPID_RTP, n->sock);
	if (!err)
		err = icem_cand_add(icem, ICE_COMPID_RTP, 0, "host", &n->laddr);
	return err;
}

// A TURN allocation over TCP or UDP; the call goes on without one that
// cannot start.
void turn_start(struct media_nat *n)
{
	const media_nat_conf &conf = n->conf;
	if (conf.have_turn && conf.turn_tcp) {
		struct tcp_conn *tc = nullptr;
		n->turn_rx.reset(mbuf_alloc(2048));
		int err = n->turn_rx ? tcp_connect(&tc, &conf.turn, turn_tcp_estab_handler,
						   turn_tcp_recv_handler, turn_tcp_close_handler, n)
				     : ENOMEM;
		if (!err) {
			n->turn_tc.reset(tc);
			n->turn_pending = true;
		}
	} else if (conf.have_turn) {
		struct turnc *t = nullptr;
		int err = turnc_alloc(&t, nullptr, IPPROTO_UDP, n->sock, turn_layer, &conf.turn,
				      conf.turn_user.c_str(), conf.turn_pass.c_str(), 600, turn_handler,
				      n);
		if (!err) {
			n->turnc.reset(t);
			n->turn_pending = true;
		}
	}
}

// The mapped address: through the ICE agent's STUN instance, else a
// keepalive of its own.
void stun_start(struct media_nat *n)
{
	const media_nat_conf &conf = n->conf;
	if (conf.have_stun && n->icem && (n->turnc || n->turn_tc)) {
		// the TURN allocation reports the mapped address as well; its
		// helper would take a binding response from the same server
	} else if (conf.have_stun && n->icem) {
		struct stun_ctrans *ct = nullptr;
		if (!stun_request(&ct, icem_stun(n->icem.get()), IPPROTO_UDP, n->sock, &conf.stun, 0,
				  STUN_METHOD_BINDING, nullptr, 0, false, srflx_handler, n, 0)) {
			n->srflx_req.reset(ct);
			n->stun_pending = true;
		}
	} else if (conf.have_stun) {
		struct stun_keepalive *ska = nullptr;
		if (!stun_keepalive_alloc(&ska, IPPROTO_UDP, n->sock, nat_layer, &conf.stun, nullptr,
					  mapped_handler, n)) {
			n->ska.reset(ska);
			stun_keepalive_enable(ska, 15);
			n->stun_pending = true;
		}
	}
}

} // namespace

int media_nat_alloc(struct media_nat **np, const media_nat_conf &conf, void *sock,
		    const struct sa *laddr, bool controlling, media_nat_ready_h *readyh,
		    media_nat_connected_h *connh, void *arg)
{
	if (!np || !sock || !laddr)
		return EINVAL;
	auto n = std::make_unique<media_nat>();
	n->conf = conf;
	n->sock = sock;
	sa_cpy(&n->laddr, laddr);
	n->readyh = readyh;
	n->connh = connh;
	n->arg = arg;
	if (conf.ice) {
		int err = ice_start(n.get(), controlling);
		if (err)
			return err;
		turn_start(n.get());
	}
	stun_start(n.get());
	n->ready = !n->stun_pending && !n->turn_pending;
	if (!n->ready)
		tmr_start(&n->tmr, gather_timeout_ms, timeout_handler, n.get());
	*np = n.release();
	return 0;
}

void media_nat_free(struct media_nat *n)
{
	delete n;
}

bool media_nat_ready(const struct media_nat *n)
{
	return !n || n->ready;
}

void media_nat_sdp_encode(struct media_nat *n, struct sdp_session *sess, struct sdp_media *m)
{
	if (!n)
		return;
	// the default address: relay, else mapped, else local
	const struct sa *def = n->have_relay ? &n->relay : n->have_mapped ? &n->mapped : nullptr;
	if (def) {
		sdp_session_set_laddr(sess, def);
		sdp_media_set_laddr(m, def);
		sdp_media_set_lport(m, sa_port(def));
	}
	if (!n->icem)
		return;
	sdp_media_set_lattr(m, true, ice_attr_ufrag, "%s", n->ufrag);
	sdp_media_set_lattr(m, true, ice_attr_pwd, "%s", n->pwd);
	sdp_media_del_lattr(m, ice_attr_cand);
	for (struct le *le = list_head(icem_lcandl(n->icem.get())); le; le = le->next) {
		char *line = nullptr;
		if (re_sdprintf(&line, "%H", ice_cand_encode, le->data))
			continue;
		re_ptr<char> owner(line);
		sdp_media_set_lattr(m, false, ice_attr_cand, "%s", line);
	}
}

bool media_nat_sdp_decode(struct media_nat *n, struct sdp_media *m)
{
	if (!n || !n->icem)
		return false;
	const char *ufrag = sdp_media_rattr(m, ice_attr_ufrag);
	const char *pwd = sdp_media_rattr(m, ice_attr_pwd);
	if (!ufrag || !pwd || !sdp_media_rattr(m, ice_attr_cand)) {
		// the peer does no ICE: let it reach our relay at least
		const struct sa *peer = sdp_media_raddr(m);
		if (n->turnc && n->have_relay && sa_isset(peer, SA_ALL) && !relayed_peer(n, peer) &&
		    !turnc_add_perm(n->turnc.get(), peer, nullptr, nullptr) && n->turn_tc)
			n->relay_peers.push_back(*peer);
		return false;
	}
	n->remote_ice = true;
	icem_sdp_decode(n->icem.get(), ice_attr_ufrag, ufrag);
	icem_sdp_decode(n->icem.get(), ice_attr_pwd, pwd);
	sdp_media_rattr_apply(m, ice_attr_cand, rattr_handler, n);
	if (!n->checks_started && list_count(icem_rcandl(n->icem.get())) > 0) {
		n->checks_started = !icem_conncheck_start(n->icem.get());
	}
	return n->checks_started;
}

bool media_nat_active(const struct media_nat *n)
{
	return n && (n->icem || n->turnc || n->turn_tc);
}

const char *media_nat_selected_type(const struct media_nat *n)
{
	if (!n || !n->icem)
		return "";
	const struct ice_cand *lc = icem_selected_lcand(n->icem.get(), ICE_COMPID_RTP);
	return lc ? ice_cand_type2name(icem_cand_type(lc)) : "";
}
