// pjsua calls over libre's sipsess: outgoing and incoming INVITE sessions,
// answer, hang-up, hold and re-INVITE, DTMF.
//
// The table and every field that pjsua_call_get_info reads are guarded by
// g_lock; the libre objects of a call are touched only on the libre thread.
// A call's record stays in the table, DISCONNECTED, until its last callback
// has been delivered, so the application can still ask about it.
#include "call.h"
#include "call_internal.h"

#include "call_sdp.h"
#include "conf_bridge.h"
#include "core.h"
#include "media_module.h"
#include "media_nat.h"
#include "media_stream.h"
#include "modules.h"
#include "transport.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

namespace {

std::mutex g_lock;
call_rec *g_calls[PJSUA_MAX_CALLS];
core_ids g_ids(PJSUA_MAX_CALLS);
/* never destroyed, like the stack they listen on: exit() releases nothing */
auto &g_sock = *new re_ptr<struct sipsess_sock>();
auto &g_reinvite_filter = *new re_ptr<struct sip_lsnr>();

call_rec *find_locked(int id)
{
	return call_find_locked(id);
}

unsigned live_calls_locked()
{
	return call_live_count_locked();
}

// ---- reports ----

// Reports made inside an API call run on the caller's thread once it
// returns; others go to the dispatcher. The id stays taken until then.
//
// A call's reports keep their order: one from the dispatcher waits until
// the inline reports made before it about the same call have been
// delivered (briefly at most: they run as soon as the API call returns).
std::mutex g_order_lock;
std::condition_variable g_order_cv;
unsigned g_inline_pending[PJSUA_MAX_CALLS];
thread_local bool t_in_api = false;  // inside an API call's work
const auto inline_wait = std::chrono::milliseconds(500);

struct in_api {
	bool was = t_in_api;
	in_api() { t_in_api = true; }
	~in_api() { t_in_api = was; }
};

void report(int id, std::function<void()> fn)
{
	g_ids.hold(id);
	if (t_in_api) {
		{
			std::lock_guard<std::mutex> g(g_order_lock);
			++g_inline_pending[id];
		}
		core_report_inline([id, fn] {
			fn();
			{
				std::lock_guard<std::mutex> g(g_order_lock);
				--g_inline_pending[id];
			}
			g_order_cv.notify_all();
			g_ids.unhold(id);
		});
		return;
	}
	core_report_inline([id, fn] {
		{
			std::unique_lock<std::mutex> g(g_order_lock);
			g_order_cv.wait_for(g, inline_wait,
					    [id] { return !g_inline_pending[id] || core_quitting(); });
		}
		fn();
		g_ids.unhold(id);
	});
}

void release_record(int id)
{
	call_rec *c = nullptr;
	{
		std::lock_guard<std::mutex> g(g_lock);
		c = find_locked(id);
		if (!c || c->state != PJSIP_INV_STATE_DISCONNECTED)
			return;
		g_calls[id] = nullptr;
	}
	delete c;
	g_ids.release(id);
}

// view: the call's state as it was set, taken under the table lock.
void report_state(const call_state_view &view)
{
	int id = view.id;
	bool last = view.state == PJSIP_INV_STATE_DISCONNECTED;
	report(id, [view, last] {
		auto cb = core_callbacks().on_call_state;
		if (cb && !core_quitting()) {
			const call_state_view *outer = call_reported_state;
			call_reported_state = &view;
			cb(view.id, nullptr);
			call_reported_state = outer;
		}
		if (last)
			release_record(view.id);
	});
}

void report_media(call_rec *c)
{
	int id = c->id;
	report(id, [id] {
		auto cb = core_callbacks().on_call_media_state;
		if (cb && !core_quitting())
			cb(id);
	});
}

void set_state(call_rec *c, pjsip_inv_state st, int code = 0, const std::string &reason = "")
{
	call_state_view view;
	{
		std::lock_guard<std::mutex> g(g_lock);
		if (c->state == PJSIP_INV_STATE_DISCONNECTED || c->state == st)
			return;
		c->state = st;
		if (code) {
			c->last_status = code;
			c->last_reason = reason.empty() ? core_reason_phrase(code) : reason;
		}
		uint64_t now = tmr_jiffies();
		if (st == PJSIP_INV_STATE_CONFIRMED && !c->connect_ms)
			c->connect_ms = now;
		if (st == PJSIP_INV_STATE_DISCONNECTED)
			c->end_ms = now;
		view.id = c->id;
		view.state = st;
		view.last_status = c->last_status;
		view.last_reason = c->last_reason;
	}
	core_log(4, "pjsua_call", "Call %d state changed to %s", view.id, call_state_texts[st]);
	report_state(view);
}

// Frees the media and the session; the record waits for its last callback.
// The DISCONNECTED report may free the record at once on the dispatcher,
// so it is the last thing done with c.
void call_end(call_rec *c, int code, const std::string &reason)
{
	c->nat.reset();
	c->invite_pending = false;
	c->answer_code = 0;
	if (c->strm)
		stream_stop(c->strm.get());
	c->strm.reset();
	c->sess.reset();
	c->auth.reset(); // a BYE still under way holds its own reference
	c->sdp.reset();
	c->sdpm = nullptr;
	{
		std::lock_guard<std::mutex> g(g_lock);
		c->media_status = PJSUA_CALL_MEDIA_NONE;
		c->conf_slot = -1;
		c->dir_text = "inactive";
	}
	set_state(c, PJSIP_INV_STATE_DISCONNECTED, code, reason);
}

// ---- media ----

bool local_media_addr(enum sip_transp tp, struct sa *out)
{
	if (!sip_transp_laddr(core_sip(), out, tp, nullptr) && sa_isset(out, SA_ADDR) &&
	    !sa_is_any(out)) {
		sa_set_port(out, 0);
		return true;
	}
	if (!net_default_source_addr_get(AF_INET, out))
		return true;
	return !sa_set_str(out, "127.0.0.1", 0);
}

int call_media_alloc(call_rec *c, enum sip_transp tp)
{
	struct sa la;
	if (!local_media_addr(tp, &la))
		return EADDRNOTAVAIL;
	struct stream *s = nullptr;
	int err = stream_alloc(&s, &la, media_quality(), media_vad());
	if (err)
		return err;
	c->strm.reset(s);
	struct sdp_session *sess = nullptr;
	err = call_sdp_alloc(&sess, &c->sdpm, &la, stream_local_port(s), conf_clock_rate() ? conf_clock_rate() : 16000,
			     c->use_srtp, c->key);
	if (err)
		return err;
	c->sdp.reset(sess);
	return 0;
}

// The peer's SDP is decoded: negotiate and (re)start the stream. EPROTO
// when the call cannot have media.
int call_media_update(call_rec *c)
{
	call_sdp_result r;
	int err = call_sdp_negotiate(c->sdpm, c->use_srtp, c->key, r);
	if (err)
		return err;
	media_nat_sdp_decode(c->nat.get(), c->sdpm);
	c->last = r.params;
	if (c->have_ice_remote)
		sa_cpy(&r.params.remote, &c->ice_remote);
	err = stream_start(c->strm.get(), r.params);
	if (err)
		return err;
	pjsua_call_media_status st = r.local_hold    ? PJSUA_CALL_MEDIA_LOCAL_HOLD
				     : r.remote_hold ? PJSUA_CALL_MEDIA_REMOTE_HOLD
						     : PJSUA_CALL_MEDIA_ACTIVE;
	bool changed;
	{
		std::lock_guard<std::mutex> g(g_lock);
		changed = c->media_status != st;
		c->media_status = st;
		c->conf_slot = stream_conf_slot(c->strm.get());
		c->srtp_on = r.params.srtp.enabled;
		c->pt = r.params.pt;
		c->dir_text = sdp_dir_name(sdp_media_dir(c->sdpm));
		char peer[64];
		re_snprintf(peer, sizeof peer, "%J", &r.params.remote);
		c->peer_text = peer;
	}
	if (changed)
		report_media(c);
	return 0;
}

void call_media_failed(call_rec *c)
{
	if (c->strm)
		stream_stop(c->strm.get());
	{
		std::lock_guard<std::mutex> g(g_lock);
		c->media_status = PJSUA_CALL_MEDIA_ERROR;
		c->conf_slot = -1;
	}
	report_media(c);
}

/* The call's SDP with its NAT candidates, as an offer or an answer. */
int encode_sdp(call_rec *c, struct mbuf **mbp, bool offer)
{
	media_nat_sdp_encode(c->nat.get(), c->sdp.get(), c->sdpm);
	return call_sdp_encode(mbp, c->sdp.get(), offer, pjmedia_add_rtpmap_for_static_pt);
}

int send_invite(call_rec *c);
pj_status_t do_answer(call_rec *c, unsigned code, const std::string &why);

void call_media_ready_now(call_rec *c)
{
	if (c->media_ready)
		return;
	c->media_ready = true;
	if (c->invite_pending) {
		c->invite_pending = false;
		int err = send_invite(c);
		if (err) {
			core_log(2, "pjsua_call", "Call %d: INVITE not sent: %s", c->id, strerror(err));
			call_end(c, 500, "");
		}
	} else if (c->answer_code) {
		unsigned code = c->answer_code;
		c->answer_code = 0;
		if (do_answer(c, code, c->answer_reason) != PJ_SUCCESS)
			call_end(c, 500, "");
	}
}

void nat_ready_handler(void *arg)
{
	call_media_ready_now((call_rec *)arg);
}

// ICE chose the peer's address: send there from now on.
void nat_connected_handler(const struct sa *raddr, void *arg)
{
	call_rec *c = (call_rec *)arg;
	char text[64];
	re_snprintf(text, sizeof text, "%J", raddr);
	core_log(4, "pjsua_call", "Call %d: ICE selected %s (%s)", c->id, text,
		 media_nat_selected_type(c->nat.get()));
	sa_cpy(&c->ice_remote, raddr);
	c->have_ice_remote = true;
	if (!c->strm || !c->last.codec)
		return;
	stream_params p = c->last;
	sa_cpy(&p.remote, raddr);
	stream_start(c->strm.get(), p);
	std::lock_guard<std::mutex> g(g_lock);
	c->peer_text = text;
}

// Starts STUN, TURN and ICE as configured; the call waits for them.
void call_nat_start(call_rec *c, bool controlling)
{
	media_nat_conf conf;
	if (!media_nat_config(&conf))
		return;
	struct media_nat *n = nullptr;
	if (media_nat_alloc(&n, conf, stream_udp_sock(c->strm.get()), stream_local_addr(c->strm.get()), controlling,
			    nat_ready_handler, nat_connected_handler, c))
		return;
	c->nat.reset(n);
	c->media_ready = media_nat_ready(n);
	stream_set_tx_main(c->strm.get(), media_nat_active(n));
}

// ---- sipsess handlers (libre thread) ----

int offer_handler(struct mbuf **descp, const struct sip_msg *msg, void *arg)
{
	call_rec *c = (call_rec *)arg;
	if (core_body_encoded(msg))
		return EPROTO;  // refused: the body cannot be read
	int err = sdp_decode(c->sdp.get(), msg->mb, true);
	if (err)
		return err;
	if (call_media_update(c)) {
		core_log(3, "pjsua_call", "Call %d: re-INVITE offer not acceptable", c->id);
		return EPROTO;
	}
	return encode_sdp(c, descp, false);
}

int answer_handler(const struct sip_msg *msg, void *arg)
{
	call_rec *c = (call_rec *)arg;
	if (c->outgoing && c->state < PJSIP_INV_STATE_CONNECTING && msg->scode >= 200)
		set_state(c, PJSIP_INV_STATE_CONNECTING, msg->scode, core_utf8(msg->reason));
	int err = core_body_encoded(msg) ? EPROTO : sdp_decode(c->sdp.get(), msg->mb, false);
	if (err || call_media_update(c)) {
		core_log(2, "pjsua_call", "Call %d: the SDP answer is not acceptable", c->id);
		call_media_failed(c);
		return 0;
	}
	return 0;
}

void progress_handler(const struct sip_msg *msg, void *arg)
{
	call_rec *c = (call_rec *)arg;
	{
		std::lock_guard<std::mutex> g(g_lock);
		if (!c->first_resp_ms)
			c->first_resp_ms = tmr_jiffies();
	}
	if (msg->scode > 100 && c->state == PJSIP_INV_STATE_CALLING)
		set_state(c, PJSIP_INV_STATE_EARLY, msg->scode, core_utf8(msg->reason));
}

void established_handler(const struct sip_msg *msg, void *arg)
{
	call_rec *c = (call_rec *)arg;
	int code = c->outgoing && msg && !msg->req ? msg->scode : 200;
	if (c->state < PJSIP_INV_STATE_CONNECTING)
		set_state(c, PJSIP_INV_STATE_CONNECTING, code);
	set_state(c, PJSIP_INV_STATE_CONFIRMED, code);
}

void close_handler(int err, const struct sip_msg *msg, void *arg)
{
	call_rec *c = (call_rec *)arg;
	int code = 200;
	std::string reason;
	if (msg && !msg->req && msg->scode >= 300) {
		code = msg->scode;
		reason = core_utf8(msg->reason);
	} else if (err && err != ECONNRESET) {
		// a 2xx that could not be confirmed (no ACK could be sent) ends
		// the call with the failure, not with the 2xx
		code = err == ETIMEDOUT ? 408 : 503;
	} else if (msg && !msg->req) {
		code = 500;
	}
	core_log(4, "pjsua_call", "Call %d closed by the peer or the network: %d", c->id, code);
	call_end(c, code, reason);
}

// ---- incoming ----

// Every sips: URI inside <...> of a header value as libre can send to it.
std::string sendable_value(const std::string &v)
{
	std::string out;
	size_t pos = 0;
	for (;;) {
		size_t lt = v.find('<', pos);
		size_t gt = lt == std::string::npos ? lt : v.find('>', lt);
		if (gt == std::string::npos)
			break;
		out += v.substr(pos, lt + 1 - pos);
		out += core_sendable_uri(v.substr(lt + 1, gt - lt - 1));
		pos = gt;
	}
	if (pos == 0 && v.find('<') == std::string::npos)
		return core_sendable_uri(v);  // a bare URI
	return out + v.substr(pos);
}

bool is_route_or_target(const struct sip_hdr *h)
{
	return h->id == SIP_HDR_RECORD_ROUTE || h->id == SIP_HDR_CONTACT;
}

// libre has no sips: transport, so a dialog whose route set (Record-Route)
// or remote target (Contact) is sips: could send nothing: the INVITE is
// taken in a copy where those read sip:...;transport=tls. NULL when there
// is no sips: URI in them (or no memory): then msg itself is used.
struct sip_msg *sendable_invite(const struct sip_msg *msg)
{
	std::string headers;
	bool changed = false;
	for (struct le *le = list_head(&msg->hdrl); le; le = le->next) {
		auto *h = (const struct sip_hdr *)le->data;
		std::string val(h->val.p, h->val.l);
		if (is_route_or_target(h)) {
			std::string sent = sendable_value(val);
			changed = changed || sent != val;
			val = sent;
		}
		headers += std::string(h->name.p, h->name.l) + ": " + val + "\r\n";
	}
	if (!changed || !msg->met.p)
		return nullptr;
	const char *start = msg->met.p;
	const char *body = (const char *)mbuf_buf(msg->mb);
	if (start < (const char *)msg->mb->buf || start >= body)
		return nullptr;
	auto *line_end = (const char *)memmem(start, (size_t)(body - start), "\r\n", 2);
	if (!line_end)
		return nullptr;
	std::string text = std::string(start, line_end + 2) + headers;
	text += "\r\n";
	text.append((const char *)mbuf_buf(msg->mb), mbuf_get_left(msg->mb));
	re_ptr<struct mbuf> mb(mbuf_alloc(text.size()));
	if (!mb)
		return nullptr;
	mbuf_write_mem(mb.get(), (const uint8_t *)text.data(), text.size());
	mbuf_set_pos(mb.get(), 0);
	struct sip_msg *copy = nullptr;
	int err = sip_msg_decode(&copy, mb.get());
	mb.reset();
	if (err)
		return nullptr;
	copy->src = msg->src;
	copy->dst = msg->dst;
	copy->tp = msg->tp;
	copy->tag = msg->tag;
	copy->sock = mem_ref(msg->sock);
	return copy;
}

void refuse(const struct sip_msg *msg, int code)
{
	sip_treply(nullptr, core_sip(), msg, (uint16_t)code, core_reason_phrase(code));
}

call_rec *new_record()
{
	int id = g_ids.alloc();
	if (id < 0)
		return nullptr;
	auto *c = new call_rec();
	c->id = id;
	c->start_ms = tmr_jiffies();
	{
		// an inline report that never ran (its API call failed) holds
		// nothing up any more
		std::lock_guard<std::mutex> g(g_order_lock);
		g_inline_pending[id] = 0;
	}
	std::lock_guard<std::mutex> g(g_lock);
	g_calls[id] = c;
	return c;
}

// Drops a record that never reported anything.
void discard_record(call_rec *c)
{
	int id = c->id;
	{
		std::lock_guard<std::mutex> g(g_lock);
		g_calls[id] = nullptr;
	}
	delete c;
	g_ids.release(id);
}

// Ahead of the sessions' listener: a re-INVITE whose offer the layer cannot
// read gets 415 (the session would give 488).
bool reinvite_filter(const struct sip_msg *msg, void *)
{
	return !pl_strcmp(&msg->met, "INVITE") && pl_isset(&msg->to.tag) &&
	       core_refuse_encoded_body(msg);
}

// Admission of an incoming INVITE: its account, or -1 once refused (480
// while shutting down, 486 when busy, 404 for no account of ours).
int admit_incoming(const struct sip_msg *msg, acc_snapshot *a)
{
	if (core_quitting()) {
		refuse(msg, 480);
		return -1;
	}
	if (core_refuse_encoded_body(msg))
		return -1;
	bool busy;
	{
		std::lock_guard<std::mutex> g(g_lock);
		busy = live_calls_locked() >= core_ua_config().max_calls;
	}
	if (busy) {
		refuse(msg, 486);
		return -1;
	}
	int acc = acc_for_request(msg);
	if (acc < 0 || !acc_get(acc, a)) {
		refuse(msg, 404);
		return -1;
	}
	return acc;
}

void refuse_record(const struct sip_msg *msg, call_rec *c, int code)
{
	refuse(msg, code);
	discard_record(c);
}

// The incoming call's record with its media; nullptr once refused.
call_rec *incoming_record(const struct sip_msg *msg, int acc, const acc_snapshot &a)
{
	call_rec *c = new_record();
	if (!c) {
		refuse(msg, 486);
		return nullptr;
	}
	c->acc_id = acc;
	c->use_srtp = a.use_srtp;
	c->auth.reset(acc_auth_alloc(acc));
	c->remote_info = core_print_nameaddr(msg->from);
	c->local_info = "<" + a.aor + ">";
	c->sip_call_id = core_utf8(msg->callid);
	int err = c->auth ? call_media_alloc(c, msg->tp) : ENOMEM;
	if (err) {
		refuse_record(msg, c, 500);
		return nullptr;
	}
	return c;
}

// An offer in the INVITE must leave the call some media (488 otherwise).
bool incoming_offer_ok(const struct sip_msg *msg, call_rec *c)
{
	c->have_offer = mbuf_get_left(msg->mb) > 0;
	if (!c->have_offer)
		return true;
	int err = sdp_decode(c->sdp.get(), msg->mb, true);
	call_sdp_result r;
	if (err || call_sdp_negotiate(c->sdpm, c->use_srtp, c->key, r)) {
		core_log(3, "pjsua_call", "Incoming call refused: no acceptable media");
		refuse_record(msg, c, 488);
		return false;
	}
	return true;
}

// The session, ringing (500 when it cannot be made).
bool accept_incoming(const struct sip_msg *msg, call_rec *c, const acc_snapshot &a)
{
	std::string cuser = a.user.empty() ? "pjsua" : a.user;
	re_ptr<struct sip_msg> sendable(sendable_invite(msg));
	struct sipsess *sess = nullptr;
	int err = sipsess_accept(&sess, g_sock.get(), sendable ? sendable.get() : msg, 180, "Ringing", cuser.c_str(), "application/sdp",
				 nullptr, acc_auth_handler, c->auth.get(), true, offer_handler, answer_handler,
				 established_handler, nullptr, nullptr, close_handler, c, "%s",
				 core_allow_hdr_in_dlg());
	if (err) {
		refuse_record(msg, c, 500);
		return false;
	}
	c->sess.reset(sess);
	std::lock_guard<std::mutex> g(g_lock);
	c->state = PJSIP_INV_STATE_INCOMING;
	return true;
}

void report_incoming(call_rec *c, int acc)
{
	core_log(3, "pjsua_call", "Incoming call %d from %s", c->id, c->remote_info.c_str());
	int id = c->id;
	report(id, [acc, id] {
		auto cb = core_callbacks().on_incoming_call;
		if (cb && !core_quitting())
			cb(acc, id, nullptr);
	});
}

void connect_handler(const struct sip_msg *msg, void *)
{
	acc_snapshot a;
	int acc = admit_incoming(msg, &a);
	if (acc < 0)
		return;
	sip_reply(core_sip(), msg, 100, "Trying");
	call_rec *c = incoming_record(msg, acc, a);
	if (!c || !incoming_offer_ok(msg, c) || !accept_incoming(msg, c, a))
		return;
	call_nat_start(c, false);
	report_incoming(c, acc);
}

} // namespace

// ---- module life ----

void call_module_init()
{
	struct sip_lsnr *filter = nullptr;
	if (sip_listen(&filter, core_sip(), true, reinvite_filter, nullptr))
		core_log(1, "pjsua_call", "cannot listen for re-INVITEs");
	else
		g_reinvite_filter.reset(filter);
	struct sipsess_sock *sock = nullptr;
	if (sipsess_listen(&sock, core_sip(), 32, connect_handler, nullptr)) {
		core_log(1, "pjsua_call", "cannot listen for calls");
		return;
	}
	g_sock.reset(sock);
}

void call_module_shutdown()
{
	for (int id = 0; id < PJSUA_MAX_CALLS; ++id) {
		call_rec *c;
		{
			// out of the table first: a late report then finds nothing
			std::lock_guard<std::mutex> g(g_lock);
			c = g_calls[id];
			g_calls[id] = nullptr;
		}
		if (!c)
			continue;
		if (c->state != PJSIP_INV_STATE_DISCONNECTED) {
			if (c->sess && !c->outgoing && !c->answered)
				sipsess_reject(c->sess.get(), 480, "Temporarily Unavailable", nullptr);
			call_end(c, 200, "");
		}
		delete c;
	}
	g_ids.reset();
	// the listener stays: INVITEs are refused with 480 until the stack goes
}

namespace {

pj_status_t with_call(int id, const std::function<pj_status_t(call_rec *)> &fn)
{
	return call_with(id, fn);
}

int reoffer(call_rec *c, enum sdp_dir dir)
{
	if (c->state != PJSIP_INV_STATE_CONFIRMED || !c->sess)
		return EINVAL;
	sdp_media_set_ldir(c->sdpm, dir);
	struct mbuf *desc = nullptr;
	int err = encode_sdp(c, &desc, true);
	if (err)
		return err;
	re_ptr<struct mbuf> owner(desc);
	return sipsess_modify(c->sess.get(), desc);
}

int send_invite(call_rec *c)
{
	struct mbuf *offer = nullptr;
	int err = encode_sdp(c, &offer, true);
	if (err)
		return err;
	re_ptr<struct mbuf> offer_owner(offer);
	std::vector<const char *> routes;
	for (const std::string &r : c->routes)
		routes.push_back(r.c_str());
	struct sipsess *sess = nullptr;
	err = sipsess_connect(&sess, g_sock.get(), c->to_uri.c_str(),
			      c->from_name.empty() ? nullptr : c->from_name.c_str(), c->from_uri.c_str(),
			      c->cuser.c_str(), routes.empty() ? nullptr : routes.data(),
			      (uint32_t)routes.size(), "application/sdp", offer, acc_auth_handler,
			      c->auth.get(), true, offer_handler, answer_handler, progress_handler,
			      established_handler, nullptr, nullptr, close_handler, c, "%s",
			      core_allow_hdr_in_dlg());
	if (err)
		return err;
	c->sess.reset(sess);
	std::lock_guard<std::mutex> g(g_lock);
	c->sip_call_id = sip_dialog_callid(sipsess_dialog(sess));
	return 0;
}

pj_status_t do_answer(call_rec *c, unsigned code, const std::string &why)
{
	struct mbuf *desc = nullptr;
	int err = encode_sdp(c, &desc, !c->have_offer);
	re_ptr<struct mbuf> owner(desc);
	if (!err)
		err = sipsess_answer(c->sess.get(), (uint16_t)code, why.empty() ? "OK" : why.c_str(), desc,
				     "%s", core_allow_hdr_in_dlg());
	if (err)
		return core_status(err);
	c->answered = true;
	set_state(c, PJSIP_INV_STATE_CONNECTING, (int)code);
	if (c->have_offer && call_media_update(c))
		call_media_failed(c);
	return PJ_SUCCESS;
}

} // namespace

pj_status_t pjsua_call_make_call(pjsua_acc_id acc_id, const pj_str_t *dst_uri,
				 const pjsua_call_setting *, void *user_data,
				 const pjsua_msg_data *, pjsua_call_id *p_call_id)
{
	if (!dst_uri)
		return PJ_EINVAL;
	std::string dest = core_str(dst_uri), uri, display;
	if (!core_parse_nameaddr(dest, &uri, &display))
		return PJ_EINVAL;
	if (!core_running() || core_quitting())
		return PJ_EINVALIDOP;
	int new_id = -1;
	pj_status_t st = core_exec_status([&]() -> pj_status_t {
		in_api api;
		acc_snapshot a;
		if (!acc_get(acc_id, &a))
			return PJ_EINVAL;
		{
			std::lock_guard<std::mutex> g(g_lock);
			if (live_calls_locked() >= core_ua_config().max_calls)
				return PJ_ETOOMANY;
		}
		call_rec *c = new_record();
		if (!c)
			return PJ_ETOOMANY;
		c->outgoing = true;
		c->acc_id = acc_id;
		c->use_srtp = a.use_srtp;
		c->auth.reset(acc_auth_alloc(acc_id));
		c->user_data = user_data;
		c->remote_info = dest;
		c->local_info = a.display.empty() ? "<" + a.aor + ">"
						  : "\"" + a.display + "\" <" + a.aor + ">";
		c->to_uri = core_sendable_uri(uri);
		c->from_name = a.display;
		c->from_uri = a.aor;
		c->cuser = a.user.empty() ? "pjsua" : a.user;
		c->routes = transport_request_routes(a.routes, c->to_uri);
		int err = c->auth ? call_media_alloc(c, a.tp) : ENOMEM;
		if (!err) {
			call_nat_start(c, false);
			if (c->media_ready)
				err = send_invite(c);
			else
				c->invite_pending = true;  // sent once STUN has answered
		}
		if (err) {
			core_log(2, "pjsua_call", "Cannot call %s: %s", dest.c_str(), strerror(err));
			discard_record(c);
			return core_status(err);
		}
		set_state(c, PJSIP_INV_STATE_CALLING);
		new_id = c->id;
		return PJ_SUCCESS;
	});
	if (st == PJ_SUCCESS && p_call_id)
		*p_call_id = new_id;  // after the inline CALLING report
	return st;
}

pj_status_t pjsua_call_answer(pjsua_call_id call_id, unsigned code, const pj_str_t *reason,
			      const pjsua_msg_data *)
{
	if (code < 100 || code > 699)
		return PJ_EINVAL;
	std::string why = reason ? core_str(reason) : "";
	return with_call(call_id, [&](call_rec *c) -> pj_status_t {
		if (c->outgoing || c->answered || c->answer_code || !c->sess)
			return PJ_EINVALIDOP;
		if (code < 200)
			return PJ_SUCCESS;  // it rings already
		if (code >= 300) {
			std::string r = why.empty() ? core_reason_phrase((int)code) : why;
			sipsess_reject(c->sess.get(), (uint16_t)code, r.c_str(), nullptr);
			c->answered = true;
			call_end(c, (int)code, r);
			return PJ_SUCCESS;
		}
		if (!c->media_ready) {  // answered once STUN has answered
			c->answer_code = code;
			c->answer_reason = why;
			return PJ_SUCCESS;
		}
		return do_answer(c, code, why);
	});
}

pj_status_t pjsua_call_hangup(pjsua_call_id call_id, unsigned code, const pj_str_t *reason,
			      const pjsua_msg_data *)
{
	std::string why = reason ? core_str(reason) : "";
	return with_call(call_id, [&](call_rec *c) -> pj_status_t {
		if (!c->outgoing && !c->answered && c->sess) {
			unsigned final_code = code >= 300 && code <= 699 ? code : 603;
			std::string r = why.empty() ? core_reason_phrase((int)final_code) : why;
			sipsess_reject(c->sess.get(), (uint16_t)final_code, r.c_str(), nullptr);
			c->answered = true;
			call_end(c, (int)final_code, r);
			return PJ_SUCCESS;
		}
		bool early = c->state < PJSIP_INV_STATE_CONNECTING;
		// releasing the session sends BYE, or CANCEL while early
		call_end(c, early ? 487 : 200, early ? "Request Terminated" : "Normal call clearing");
		return PJ_SUCCESS;
	});
}

void pjsua_call_hangup_all(void)
{
	for (int id = 0; id < PJSUA_MAX_CALLS; ++id)
		if (pjsua_call_is_active(id))
			pjsua_call_hangup(id, 0, nullptr, nullptr);
}

pj_status_t pjsua_call_set_hold(pjsua_call_id call_id, const pjsua_msg_data *)
{
	return with_call(call_id, [&](call_rec *c) -> pj_status_t {
		return core_status(reoffer(c, SDP_SENDONLY));
	});
}

pj_status_t pjsua_call_reinvite(pjsua_call_id call_id, unsigned options, const pjsua_msg_data *)
{
	return with_call(call_id, [&](call_rec *c) -> pj_status_t {
		enum sdp_dir dir = (options & PJSUA_CALL_UNHOLD) ? SDP_SENDRECV : sdp_media_ldir(c->sdpm);
		return core_status(reoffer(c, dir));
	});
}

pj_status_t pjsua_call_dial_dtmf(pjsua_call_id call_id, const pj_str_t *digits)
{
	std::string d = core_str(digits);
	if (d.empty())
		return PJ_EINVAL;
	return with_call(call_id, [&](call_rec *c) -> pj_status_t {
		if (!c->strm || !stream_has_dtmf(c->strm.get()))
			return PJ_EINVALIDOP;
		return core_status(stream_send_dtmf(c->strm.get(), d.data(), d.size()));
	});
}

void call_module_free()
{
	g_sock.reset();
	g_reinvite_filter.reset();
}

// ---- the table, for call_info.cpp ----

thread_local const call_state_view *call_reported_state = nullptr;

const char *const call_state_texts[7] = {"NULL",       "CALLING",   "INCOMING",  "EARLY",
					 "CONNECTING", "CONFIRMED", "DISCONNCTD"};

std::mutex &call_table_lock()
{
	return g_lock;
}

call_rec *call_find_locked(int id)
{
	if (id < 0 || id >= PJSUA_MAX_CALLS)
		return nullptr;
	return g_calls[id];
}

unsigned call_live_count_locked()
{
	unsigned n = 0;
	for (call_rec *c : g_calls)
		n += c && c->state != PJSIP_INV_STATE_DISCONNECTED ? 1 : 0;
	return n;
}

pj_status_t call_with(int id, const std::function<pj_status_t(call_rec *)> &fn)
{
	return core_exec_status([&]() -> pj_status_t {
		in_api api;
		call_rec *c;
		{
			std::lock_guard<std::mutex> g(g_lock);
			c = call_find_locked(id);
		}
		if (!c || c->state == PJSIP_INV_STATE_DISCONNECTED)
			return PJ_EINVAL;
		return fn(c);
	});
}
