/* buddy.cpp - buddies: presence subscriptions, PIDF/RPID NOTIFYs, status
 * texts and resubscription after termination. */
#include "account.h"
#include "core.h"
#include "modules.h"
#include "pidf.h"
#include "presence.h"
#include "transport.h"

#include <array>
#include <cstring>

namespace {

// Keeps a table of buddies and, for those that ask for it, a SIP presence subscription each. API
// calls reach the table through core_exec or core_exec_status, while the libre handlers get the
// buddy as a raw pointer. An accepted NOTIFY updates status and note, and the end of a
// subscription clears them and arms a retry timer that subscribes again. Changes reach the
// application as on_buddy_state with the id alone, so it reads the details back with
// pjsua_buddy_get_info. Reports run later than the change, so they check g_alive, the one table
// shared under g_gen_mtx.
const uint32_t SUB_EXPIRES = 600;
const unsigned RETRY_MIN_S = 10, RETRY_MAX_S = 300;

struct buddy {
	int id = -1;
	// Tells apart buddies that use the same id one after the other.
	unsigned gen = 0;
	std::string uri;          /* as given */
	std::string target;       /* bare URI */
	void *user_data = nullptr;
	bool subscribe = false;
	re_ptr<struct sipsub> sub;
	int acc_id = -1;          /* the account sub was made from */
	re_ptr<acc_auth> auth;   /* libre's too: the un-SUBSCRIBE may be challenged */
	pjsua_buddy_status status = PJSUA_BUDDY_STATUS_UNKNOWN;
	std::string note;
	struct tmr retry;
	unsigned retry_s = RETRY_MIN_S;
	buddy() { tmr_init(&retry); }
	~buddy()
	{
		// The timer holds a raw pointer to this buddy, so it must not outlive it.
		tmr_cancel(&retry);
		// Done by hand because auth is declared after sub and would otherwise be destroyed before
		// it.
		sub.reset(); /* sends the un-SUBSCRIBE */
	}
};

/* never destroyed, like the accounts: no un-SUBSCRIBE from exit() */
auto &g_buddies = *new std::array<std::unique_ptr<buddy>, PJSUA_MAX_BUDDIES>();
core_ids g_buddy_ids(PJSUA_MAX_BUDDIES);
unsigned g_gen = 0;
std::mutex g_gen_mtx;                      /* guards g_alive for delivery checks */
unsigned g_alive[PJSUA_MAX_BUDDIES];       /* generation of the live buddy, 0 none */

buddy *buddy_find(int id)
{
	if (id < 0 || id >= PJSUA_MAX_BUDDIES)
		return nullptr;
	return g_buddies[id].get();
}

// A deleted slot holds 0 and generations start at 1, so a report for a deleted buddy does not
// match, nor does one for an earlier buddy under a reused id.
bool buddy_alive(int id, unsigned gen)
{
	std::lock_guard<std::mutex> lk(g_gen_mtx);
	return id >= 0 && id < PJSUA_MAX_BUDDIES && g_alive[id] == gen;
}

void set_alive(int id, unsigned gen)
{
	std::lock_guard<std::mutex> lk(g_gen_mtx);
	g_alive[id] = gen;
}

/* on_buddy_state for b, dropped when the buddy is gone by then. */
std::function<void()> state_report(buddy *b)
{
	// Id and generation are copied instead of the pointer, since b may be destroyed before the
	// report runs.
	int id = b->id;
	unsigned gen = b->gen;
	return [id, gen] {
		if (!buddy_alive(id, gen) || core_quitting())
			return;
		if (core_callbacks().on_buddy_state)
			core_callbacks().on_buddy_state(id);
	};
}

void report(buddy *b)
{
	core_post_for(g_buddy_ids, b->id, state_report(b));
}

/* A NOTIFY's report, in the bounded backlog of incoming requests. */
void report_notify(buddy *b, size_t bytes)
{
	// Shared with the closure, so the hold ends when the last copy of the closure goes, whether or
	// not it ran.
	auto h = std::make_shared<core_id_hold>(&g_buddy_ids, b->id);
	auto fn = state_report(b);
	core_post_bounded([h, fn] { fn(); }, bytes);
}

void subscribe(buddy *b);

void retry_handler(void *arg)
{
	buddy *b = static_cast<buddy *>(arg);
	// Checked again on expiry, as things may have changed while the timer ran; a second
	// subscription must not replace a live one.
	if (!b->sub && b->subscribe && !core_quitting())
		subscribe(b);
}

void schedule_retry(buddy *b)
{
	// The current delay is used first and doubled afterwards: successive failures wait 10, 20, 40,
	// 80, 160 and then 300 seconds, where it stays.
	tmr_start(&b->retry, (uint64_t)b->retry_s * 1000, retry_handler, b);
	b->retry_s = std::min(b->retry_s * 2, RETRY_MAX_S);
}

void notify_handler(struct sip *sip, const struct sip_msg *msg, void *arg)
{
	buddy *b = static_cast<buddy *>(arg);
	size_t len = mbuf_get_left(msg->mb);
	const char *body = (const char *)mbuf_buf(msg->mb);
	pidf_status st;
	if (core_refuse_encoded_body(msg))
		return;
	if (!core_backlog_admit(msg, len))
		return;
	// An empty NOTIFY is accepted and leaves status and note as they were, but it still resets the
	// retry delay and is reported.
	if (len == 0) {
		sip_treply(nullptr, sip, msg, 200, "OK");
	} else if (!msg_ctype_cmp(&msg->ctyp, "application", "pidf+xml")) {
		core_log(2, "pjsua_pres", "NOTIFY with unsupported body type");
		sip_treply(nullptr, sip, msg, 415, "Unsupported Media Type");
		return;
	} else if (!pidf_parse(body, len, &st)) {
		core_log(2, "pjsua_pres", "NOTIFY from %s with a bad PIDF body ignored",
			 b->target.c_str());
		sip_treply(nullptr, sip, msg, 400, "Bad Request");
		return;
	} else {
		sip_treply(nullptr, sip, msg, 200, "OK");
		// A document without a basic element gives UNKNOWN, and the status text then reads "?"
		// even if a note came with it.
		b->status = !st.has_basic ? PJSUA_BUDDY_STATUS_UNKNOWN
			    : st.open ? PJSUA_BUDDY_STATUS_ONLINE
			    : PJSUA_BUDDY_STATUS_OFFLINE;
		b->note = st.note;
	}
	// Reset here and not when the SUBSCRIBE is sent, so a peer that keeps ending subscriptions
	// without an accepted NOTIFY is asked less and less often.
	b->retry_s = RETRY_MIN_S;
	report_notify(b, len);
}

void close_handler(int err, const struct sip_msg *msg,
		   const struct sipevent_substate *substate, void *arg)
{
	buddy *b = static_cast<buddy *>(arg);
	// The first cause that applies is logged: a local error, then the SIP response, then the
	// reason given in the subscription state.
	const char *why = err                  ? strerror(err)
			  : msg && !msg->req ? core_reason_phrase(msg->scode)
			  : substate         ? sipevent_reason_name(substate->reason)
					     : "";
	core_log(3, "pjsua_pres", "presence subscription to %s ended: %s",
		 b->target.c_str(), why);
	// Must be empty before the retry fires, or retry_handler would do nothing.
	b->sub.reset();
	b->status = PJSUA_BUDDY_STATUS_UNKNOWN;
	b->note.clear();
	if (b->subscribe && !core_quitting())
		schedule_retry(b);
	report(b);
}

// Callers make sure that no subscription is live. Each failure arms the retry timer and leaves sub
// empty, so a missing account is only a delay.
void subscribe(buddy *b)
{
	int acc_id = acc_for_target(b->target);
	acc_snapshot acc;
	if (acc_id < 0 || !acc_get(acc_id, &acc)) {
		core_log(2, "pjsua_pres", "no account to subscribe to %s",
			 b->target.c_str());
		schedule_retry(b);
		return;
	}
	acc.routes = transport_request_routes(acc.routes, b->target);
	// These pointers borrow from the strings in acc.routes, which must stay unchanged until the
	// subscribe call has returned.
	const char *routev[PJSUA_ACC_MAX_PROXIES];
	uint32_t routec = 0;
	for (auto &r : acc.routes)
		routev[routec++] = r.c_str();
	// Made anew for each attempt, because the account chosen may differ from the last one.
	b->auth.reset(acc_auth_alloc(acc_id));
	if (!b->auth) {
		schedule_retry(b);
		return;
	}
	std::string cuser = acc.user.empty() ? "pjsua" : acc.user;
	struct sipsub *sub = nullptr;
	int err = sipevent_subscribe(&sub, presence_sipevent(), b->target.c_str(),
				     acc.display.empty() ? nullptr : acc.display.c_str(),
				     acc.aor.c_str(), "presence", nullptr, SUB_EXPIRES,
				     cuser.c_str(), routec ? routev : nullptr, routec,
				     acc_auth_handler, b->auth.get(), true, nullptr,
				     notify_handler, close_handler, b,
				     "Accept: application/pidf+xml\r\n");
	if (err) {
		core_log(2, "pjsua_pres", "unable to subscribe to %s: %s",
			 b->target.c_str(), strerror(err));
		schedule_retry(b);
		return;
	}
	b->sub.reset(sub);
	// Lets pjsua_buddy_update_pres see that another account now suits the buddy.
	b->acc_id = acc_id;
	core_log(4, "pjsua_pres", "subscribing to %s as %s", b->target.c_str(),
		 acc.aor.c_str());
}

} // namespace

pj_status_t pjsua_buddy_add(const pjsua_buddy_config *cfg, pjsua_buddy_id *p_id)
{
	if (!cfg)
		return PJ_EINVAL;
	if (!core_running())
		return PJ_EINVALIDOP;
	auto b = std::make_unique<buddy>();
	b->uri = core_str(&cfg->uri);
	if (!core_parse_nameaddr(b->uri, &b->target, nullptr)) {
		core_log(1, "pjsua_buddy", "invalid buddy URI \"%s\"",
			 core_utf8(b->uri.data(), b->uri.size()).c_str());
		return PJ_EINVAL;
	}
	b->target = core_sendable_uri(b->target);
	b->user_data = cfg->user_data;
	b->subscribe = cfg->subscribe != 0;
	int id = -1;
	pj_status_t st = core_exec_status([&]() -> pj_status_t {
		id = g_buddy_ids.alloc();
		if (id < 0) {
			core_log(1, "pjsua_buddy", "too many buddies (at most %d)",
				 PJSUA_MAX_BUDDIES);
			return PJ_ETOOMANY;
		}
		b->id = id;
		// Incremented before use, so that 0 stays free to mean no buddy.
		b->gen = ++g_gen;
		set_alive(id, b->gen);
		// Taken before the move, which leaves b empty.
		buddy *raw = b.get();
		g_buddies[id] = std::move(b);
		if (raw->subscribe) {
			subscribe(raw);
			/* SENT, reported inline */
			g_buddy_ids.hold(id);
			auto fn = state_report(raw);
			// Queued even if subscribing failed. The unhold stands outside fn, so the id is given
			// back even when fn drops the report.
			core_report_inline([fn, id] {
				fn();
				g_buddy_ids.unhold(id);
			});
		}
		return PJ_SUCCESS;
	});
	// Written on success only. The inline report may already have run by then, so on_buddy_state
	// can name an id the caller has not yet received.
	if (!st && p_id)
		*p_id = id;
	return st;
}

pj_status_t pjsua_buddy_del(pjsua_buddy_id id)
{
	return core_exec_status([&]() -> pj_status_t {
		buddy *b = buddy_find(id);
		if (!b)
			return PJ_EINVAL;
		// Marked dead first, so reports still queued are dropped; the id is released only once the
		// slot is empty.
		set_alive(id, 0);
		g_buddies[id].reset();
		g_buddy_ids.release(id);
		return PJ_SUCCESS;
	});
}

pj_bool_t pjsua_buddy_is_valid(pjsua_buddy_id id)
{
	bool ok = false;
	core_exec([&] { ok = buddy_find(id) != nullptr; });
	return ok;
}

pj_status_t pjsua_buddy_get_info(pjsua_buddy_id id, pjsua_buddy_info *info)
{
	if (!info)
		return PJ_EINVAL;
	return core_exec_status([&]() -> pj_status_t {
		buddy *b = buddy_find(id);
		if (!b)
			return PJ_EINVAL;
		memset(info, 0, sizeof *info);
		info->id = id;
		info->status = b->status;
		std::string text;
		// Without a subscription, as while waiting for a retry, the text is "?". Once the status
		// is known, a note wins over it: closed with the note "Lunch" reads "Lunch", not
		// "Offline".
		if (!b->sub || b->status == PJSUA_BUDDY_STATUS_UNKNOWN)
			text = "?";
		else if (!b->note.empty())
			text = b->note;
		else
			text = b->status == PJSUA_BUDDY_STATUS_ONLINE ? "Online" : "Offline";
		// Each string gets its own half, so a long URI cannot crowd out the status text.
		size_t half = sizeof info->buf_ / 2;
		info->uri = core_copy_out(info->buf_, half, b->uri);
		info->status_text = core_copy_out(info->buf_ + half, half, text);
		return PJ_SUCCESS;
	});
}

void *pjsua_buddy_get_user_data(pjsua_buddy_id id)
{
	void *ud = nullptr;
	core_exec([&] {
		buddy *b = buddy_find(id);
		ud = b ? b->user_data : nullptr;
	});
	// Null stands for an unknown id as well as for a buddy added with null user data.
	return ud;
}

pj_status_t pjsua_buddy_set_user_data(pjsua_buddy_id id, void *user_data)
{
	return core_exec_status([&]() -> pj_status_t {
		buddy *b = buddy_find(id);
		if (!b)
			return PJ_EINVAL;
		b->user_data = user_data;
		return PJ_SUCCESS;
	});
}

pj_status_t pjsua_buddy_update_pres(pjsua_buddy_id id)
{
	return core_exec_status([&]() -> pj_status_t {
		buddy *b = buddy_find(id);
		if (!b)
			return PJ_EINVAL;
		if (!b->subscribe)
			return PJ_SUCCESS;
		// A live subscription is kept if its account still suits or if none does; only a different
		// account replaces it.
		if (b->sub) {
			/* asked as the account that now suits the buddy (after a
			 * login, not the local one it was first asked from) */
			int acc_id = acc_for_target(b->target);
			if (acc_id < 0 || acc_id == b->acc_id)
				return PJ_SUCCESS;
			core_log(3, "pjsua_pres", "presence of %s asked again from account %d",
				 b->target.c_str(), acc_id);
			b->sub.reset(); /* un-SUBSCRIBE from the old account */
		}
		// An explicit request does not wait out the delay, and if it fails the delays start again
		// from 10 seconds.
		tmr_cancel(&b->retry);
		b->retry_s = RETRY_MIN_S;
		subscribe(b);
		return PJ_SUCCESS;
	});
}

// Empties the slots but leaves the ids taken. Running it twice is harmless, as empty slots are
// skipped, and buddy_module_free relies on that.
void buddy_module_shutdown()
{
	for (int i = 0; i < PJSUA_MAX_BUDDIES; ++i) {
		if (g_buddies[i]) {
			set_alive(i, 0);
			g_buddies[i].reset();
		}
	}
}

void buddy_module_free()
{
	buddy_module_shutdown();
	g_buddy_ids.reset();
}
