// STUN, TURN and ICE for a call's RTP socket.
#include "media_nat.h"

#include <cstring>
#include <memory>
#include <netinet/in.h>
#include <string>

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
	media_ptr<struct stun_keepalive> ska;
	media_ptr<struct stun_ctrans> srflx_req;
	media_ptr<struct turnc> turnc;
	media_ptr<struct icem> icem;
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
		turnc.reset();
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
	n->turnc.reset();
}

void turn_handler(int err, uint16_t scode, const char *, const struct sa *relay_addr,
		  const struct sa *mapped_addr, const struct stun_msg *, void *arg)
{
	struct media_nat *n = (struct media_nat *)arg;
	if (!n->turn_pending)
		return;
	n->turn_pending = false;
	if (!err && !scode && relay_addr) {
		n->have_relay = true;
		sa_cpy(&n->relay, relay_addr);
		if (mapped_addr && !n->have_mapped) {
			n->have_mapped = true;
			sa_cpy(&n->mapped, mapped_addr);
		}
		struct ice_cand *base = host_cand(n);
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
	int err = 0;
	if (conf.ice) {
		rand_str(n->ufrag, sizeof n->ufrag);
		rand_str(n->pwd, sizeof n->pwd);
		struct icem *icem = nullptr;
		err = icem_alloc(&icem, ICE_MODE_FULL,
				 controlling ? ICE_ROLE_CONTROLLING : ICE_ROLE_CONTROLLED, IPPROTO_UDP,
				 nat_layer, rand_u64(), n->ufrag, n->pwd, conncheck_handler, n.get());
		if (err)
			return err;
		n->icem.reset(icem);
		err = icem_comp_add(icem, ICE_COMPID_RTP, sock);
		if (!err)
			err = icem_cand_add(icem, ICE_COMPID_RTP, 0, "host", laddr);
		if (err)
			return err;
		if (conf.have_turn) {
			struct turnc *t = nullptr;
			err = turnc_alloc(&t, nullptr, IPPROTO_UDP, sock, turn_layer, &conf.turn,
					  conf.turn_user.c_str(), conf.turn_pass.c_str(), 600, turn_handler,
					  n.get());
			if (!err) {
				n->turnc.reset(t);
				n->turn_pending = true;
			}
		}
	}
	if (conf.have_stun && n->icem && n->turnc) {
		// the TURN allocation reports the mapped address as well; its
		// helper would take a binding response from the same server
	} else if (conf.have_stun && n->icem) {
		struct stun_ctrans *ct = nullptr;
		if (!stun_request(&ct, icem_stun(n->icem.get()), IPPROTO_UDP, sock, &conf.stun, 0,
				  STUN_METHOD_BINDING, nullptr, 0, false, srflx_handler, n.get(), 0)) {
			n->srflx_req.reset(ct);
			n->stun_pending = true;
		}
	} else if (conf.have_stun) {
		struct stun_keepalive *ska = nullptr;
		if (!stun_keepalive_alloc(&ska, IPPROTO_UDP, sock, nat_layer, &conf.stun, nullptr,
					  mapped_handler, n.get())) {
			n->ska.reset(ska);
			stun_keepalive_enable(ska, 15);
			n->stun_pending = true;
		}
	}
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
		sdp_media_set_lattr(m, false, ice_attr_cand, "%s", line);
		mem_deref(line);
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
		if (n->turnc && n->have_relay && sa_isset(sdp_media_raddr(m), SA_ALL))
			turnc_add_perm(n->turnc.get(), sdp_media_raddr(m), nullptr, nullptr);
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
	return n && (n->icem || n->turnc);
}

const char *media_nat_selected_type(const struct media_nat *n)
{
	if (!n || !n->icem)
		return "";
	const struct ice_cand *lc = icem_selected_lcand(n->icem.get(), ICE_COMPID_RTP);
	return lc ? ice_cand_type2name(icem_cand_type(lc)) : "";
}
