/* presence.cpp - our own presence: incoming presence SUBSCRIBEs to our
 * accounts are accepted and NOTIFYed with PIDF, again on every change. */
#include "presence.h"
#include "account.h"
#include "core.h"
#include "modules.h"
#include "pidf.h"

#include <cstring>
#include <list>
#include <map>

namespace {

// Counted per account: with 64 watchers in an account's list, the next SUBSCRIBE is answered 503.
const size_t MAX_WATCHERS = 64;

struct watcher {
	int acc_id;
	// Empty until sipevent_accept has succeeded; erasing the watcher drops this reference to the
	// subscription.
	re_ptr<struct sipnot> not_;
};

struct own_presence {
	bool online = false;
	std::string note;
	int activity = 0;
	std::list<std::unique_ptr<watcher>> watchers;
};

/* never destroyed, like the stack it listens on: exit() releases nothing */
auto &g_evsock = *new re_ptr<struct sipevent_sock>();
std::mutex g_pres_mtx;                    /* guards online flags for snapshots */
/* never destroyed either: its watchers would send NOTIFYs from exit() */
auto &g_pres = *new std::map<int, own_presence>();

// An account that acc_get no longer finds yields an empty entity rather than an error.
std::string pidf_for(int acc_id, const own_presence &p)
{
	acc_snapshot acc;
	std::string entity = acc_get(acc_id, &acc) ? acc.aor : "";
	return pidf_write(entity, p.online, p.note, p.activity);
}

void notify_watcher(watcher &w, const own_presence &p)
{
	std::string body = pidf_for(w.acc_id, p);
	re_ptr<struct mbuf> mb(mbuf_alloc(body.size()));
	if (!mb)
		return;
	mbuf_write_mem(mb.get(), (const uint8_t *)body.data(), body.size());
	// Writing left the position at the end of the body; it has to go back to 0, since libre sends
	// from the position onwards.
	mbuf_set_pos(mb.get(), 0);
	int err = sipevent_notify(w.not_.get(), mb.get(), SIPEVENT_ACTIVE,
				  SIPEVENT_DEACTIVATED, 0);
	mb.reset();
	if (err)
		core_log(2, "pjsua_pres", "NOTIFY failed: %s", strerror(err));
}

/* Ends the watchers of p with "noresource" (the account or the layer
 * goes away): "deactivated", which libre would send, asks the watcher to
 * subscribe again at once. */
void terminate_watchers(own_presence &p)
{
	for (auto &w : p.watchers)
		if (w->not_)
			sipevent_notify(w->not_.get(), nullptr, SIPEVENT_TERMINATED,
					SIPEVENT_NORESOURCE, 0);
}

// Here arg is only compared as an address, never dereferenced, so a watcher that has already left
// g_pres is simply not found. Erasing destroys the watcher and invalidates the iterator, hence the
// immediate return.
void watcher_close_handler(int err, const struct sip_msg *msg, void *arg)
{
	(void)msg;
	/* only a live watcher is touched: one already released is not ours */
	for (auto &acc : g_pres) {
		auto &list = acc.second.watchers;
		for (auto it = list.begin(); it != list.end(); ++it) {
			if (it->get() != arg)
				continue;
			core_log(4, "pjsua_pres", "watcher of account %d ended (%s)",
				 acc.first, err ? strerror(err) : "terminated");
			list.erase(it);
			return;
		}
	}
}

bool subscribe_handler(const struct sip_msg *msg, void *arg)
{
	(void)arg;
	const struct sip_hdr *hdr = sip_msg_hdr(msg, SIP_HDR_EVENT);
	struct sipevent_event se;
	if (!hdr || sipevent_event_decode(&se, &hdr->val)) {
		sip_treply(nullptr, core_sip(), msg, 400, "Bad Event Header");
		return true;
	}
	// pl_strcasecmp returns 0 on a match, so this branch takes the other event packages.
	if (pl_strcasecmp(&se.event, "presence")) {
		sip_treplyf(nullptr, nullptr, core_sip(), msg, false, 489, "Bad Event",
			    "Allow-Events: presence\r\nContent-Length: 0\r\n\r\n");
		return true;
	}
	int acc_id = acc_for_request(msg);
	acc_snapshot acc;
	if (acc_id < 0 || !acc_get(acc_id, &acc)) {
		sip_treply(nullptr, core_sip(), msg, 404, "Not Found");
		return true;
	}
	own_presence *pp;
	{
		std::lock_guard<std::mutex> lk(g_pres_mtx);
		// The first SUBSCRIBE for an account creates an offline entry. The lock covers that
		// insertion against lookups in presence_acc_online; the pointer outlives the lock because
		// std::map never moves its nodes.
		pp = &g_pres[acc_id];
	}
	own_presence &p = *pp;
	if (p.watchers.size() >= MAX_WATCHERS) {
		sip_treply(nullptr, core_sip(), msg, 503, "Service Unavailable");
		return true;
	}
	auto w = std::make_unique<watcher>();
	w->acc_id = acc_id;
	struct sipnot *n = nullptr;
	std::string cuser = acc.user.empty() ? "pjsua" : acc.user;
	// The watcher's heap address is registered as the handler argument and stays the same when the
	// unique_ptr later moves into the list. Subscriptions last 60 to 3600 seconds, 600 if the
	// request names no expiry.
	int err = sipevent_accept(&n, g_evsock.get(), msg, nullptr, &se, 200, "OK", 60,
				  600, 3600, cuser.c_str(), "application/pidf+xml",
				  nullptr, nullptr, false, watcher_close_handler,
				  w.get(), nullptr);
	if (err) {
		core_log(2, "pjsua_pres", "unable to accept SUBSCRIBE: %s", strerror(err));
		sip_treply(nullptr, core_sip(), msg, 500, "Server Internal Error");
		return true;
	}
	w->not_.reset(n);
	core_log(4, "pjsua_pres", "account %d has a new watcher %s", acc_id,
		 core_print_nameaddr(msg->from).c_str());
	// A new watcher gets the current state at once, even when the account is offline and nothing
	// has changed.
	notify_watcher(*w, p);
	p.watchers.push_back(std::move(w));
	return true;
}

} // namespace

struct sipevent_sock *presence_sipevent()
{
	return g_evsock.get();
}

int presence_module_init()
{
	struct sipevent_sock *sock = nullptr;
	int err = sipevent_listen(&sock, core_sip(), 32, 32, subscribe_handler,
				  nullptr);
	g_evsock.reset(sock);
	return err;
}

// Stores the new state, then notifies the account's watchers after the lock is released. A null pr
// clears the note and sets activity to 0, so the plain setter also wipes what the variant with pr
// stored.
static pj_status_t set_online(pjsua_acc_id acc_id, pj_bool_t online,
			      const pjrpid_element *pr)
{
	std::string note = pr ? core_str(&pr->note) : std::string();
	int activity = pr ? (int)pr->activity : 0;
	return core_exec_status([&]() -> pj_status_t {
		// Checked before the map is indexed, because operator[] would create an entry for an
		// account that does not exist.
		if (!acc_get(acc_id, nullptr))
			return PJ_EINVAL;
		own_presence *p;
		{
			std::lock_guard<std::mutex> lk(g_pres_mtx);
			p = &g_pres[acc_id];
			p->online = online != 0;
			p->note = core_utf8(note.data(), note.size());
			p->activity = activity;
		}
		for (auto &w : p->watchers)
			notify_watcher(*w, *p);
		return PJ_SUCCESS;
	});
}

pj_status_t pjsua_acc_set_online_status(pjsua_acc_id acc_id, pj_bool_t is_online)
{
	return set_online(acc_id, is_online, nullptr);
}

pj_status_t pjsua_acc_set_online_status2(pjsua_acc_id acc_id,
					 pj_bool_t is_online,
					 const pjrpid_element *pr)
{
	return set_online(acc_id, is_online, pr);
}

bool presence_acc_online(int acc_id)
{
	std::lock_guard<std::mutex> lk(g_pres_mtx);
	// find, unlike operator[], adds nothing: an account without an entry reads as offline.
	auto it = g_pres.find(acc_id);
	return it != g_pres.end() && it->second.online;
}

void presence_acc_removed(int acc_id)
{
	std::map<int, own_presence>::node_type gone;
	{
		std::lock_guard<std::mutex> lk(g_pres_mtx);
		// The entry leaves the map before its watchers are terminated, so a close handler running
		// meanwhile finds no match and cannot erase from the list being walked. The watchers are
		// released when the node handle goes out of scope.
		gone = g_pres.extract(acc_id);
	}
	if (gone)
		terminate_watchers(gone.mapped());
}

void presence_module_shutdown()
{
	std::map<int, own_presence> gone;
	{
		std::lock_guard<std::mutex> lk(g_pres_mtx);
		gone.swap(g_pres);
	}
	for (auto &p : gone)
		terminate_watchers(p.second);
}

void presence_module_free()
{
	// Watchers must end while the event socket still exists; after an earlier shutdown the map is
	// empty and this does nothing.
	presence_module_shutdown();
	g_evsock.reset();
}
