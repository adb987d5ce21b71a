/* core.h - the layer's internal core: threads, dispatcher, logging, state,
 * SIP stack and string helpers as the other modules see them (accounts:
 * account.h, transports: transport.h).
 *
 * Threads:
 *  - the libre thread runs re_main; every libre object is touched only there
 *    (or through core_exec). It never waits for the application.
 *  - the dispatcher thread delivers application callbacks in order, holding
 *    no lock; a callback may block and may call any API function.
 * Include libre through "re_wrap.h" (it sets the defines libre needs).
 */
#pragma once

#include "pjsua.h"
#include "re_wrap.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

/* ---- libre thread ---- */

/* Runs fn on the libre thread and waits until it has run. Runs it at once
 * when called on the libre thread (never recursive) or when the thread does
 * not run (start-up, the end of shutdown). Inline reports that fn makes with
 * core_report_inline run on the calling thread after fn, with no lock held.
 * Returns 0, or PJ_EINVALIDOP when the layer is not initialised, or when
 * pjsua_destroy has stopped the libre thread and the caller is not the
 * thread that runs pjsua_destroy. */
pj_status_t core_exec(const std::function<void()> &fn);

/* core_exec for a function with a status result. */
pj_status_t core_exec_status(const std::function<pj_status_t()> &fn);

/* ---- application callbacks ---- */

/* Queues an application callback for the dispatcher (from any thread).
 * Callbacks run in order. Once pjsua_destroy has begun new ones are dropped;
 * those already queued are delivered while destroy waits (briefly). */
void core_post(std::function<void()> fn);

/* The backlog of reports that incoming requests bring (messages, NOTIFYs)
 * is bounded in count and bytes while a callback blocks. A request handler
 * asks core_backlog_admit for its report of about bytes of data: without
 * room the request is answered 503 with Retry-After and false returned;
 * else the handler answers it and queues the report with
 * core_post_bounded. Libre thread only. */
bool core_backlog_admit(const struct sip_msg *msg, size_t bytes);
void core_post_bounded(std::function<void()> fn, size_t bytes);

/* Inside core_exec's fn: run fn on the API caller's thread once core_exec
 * returns (an inline report). Outside an API call (on the libre thread in a
 * network handler) it is the same as core_post. */
void core_report_inline(std::function<void()> fn);

/* The application's callbacks as given to pjsua_init. */
const pjsua_callback &core_callbacks();

/* ---- ids that are not reused before their last callback ---- */
class core_ids {
public:
	explicit core_ids(int capacity);
	/* Lowest-recently-used free id, or -1 when all are taken. */
	int alloc();
	/* The id's object is gone; the id is reusable once no callback for it
	 * is queued or running. */
	void release(int id);
	/* Pending-callback count: core_post_for does both. */
	void hold(int id);
	void unhold(int id);
	int capacity() const { return (int)slots_.size(); }
	void reset();
private:
	struct slot { bool used = false; int pending = 0; unsigned long stamp = 0; };
	std::mutex mtx_;
	std::vector<slot> slots_;
	unsigned long clock_ = 0;
};

/* Keeps an id from being reused while it lives (held by a queued
 * callback: released when the callback is delivered or dropped). */
struct core_id_hold {
	core_ids *ids;
	int id;
	core_id_hold(core_ids *i, int n) : ids(i), id(n) { ids->hold(id); }
	~core_id_hold() { ids->unhold(id); }
	core_id_hold(const core_id_hold &) = delete;
};

/* core_post that keeps id from being reused until fn has been delivered. */
void core_post_for(core_ids &ids, int id, std::function<void()> fn);

/* ---- state ---- */

/* pjsua_init succeeded and pjsua_destroy has not yet begun. */
bool core_running();

/* pjsua_destroy has begun (new calls are refused with 480, callbacks are
 * dropped). */
bool core_quitting();

/* UA and media settings given to pjsua_init (their strings stay valid: they
 * live in the application's pool until pjsua_destroy). */
const pjsua_config &core_ua_config();
const pjsua_media_config &core_media_config();
/* STUN servers of pjsua_config, copied. */
std::vector<std::string> core_stun_servers();

/* ---- logging ---- */

/* Prints one line "HH:MM:SS.mmm sender  text" on standard output when level
 * is at or below the console level. Never pass a secret. */
void core_log(int level, const char *sender, const char *fmt, ...)
	__attribute__((format(printf, 3, 4)));
bool core_log_enabled(int level);
void core_log_set_level(int level);

/* Text with secrets hidden: Authorization/Proxy-Authorization values and
 * SDP "inline:" keys become "<hidden>". */
std::string core_redact(const std::string &text);

/* ---- SIP stack (libre thread only) ---- */
struct sip *core_sip();

/* Header name to write: the compact form ("c", "l", "m", "o", "k", "f",
 * "t", "i", "v", "s") when pjsip_use_compact_form is set and one exists,
 * else the name itself. For headers the layer writes itself. */
const char *core_hdr(const char *name);

/* The Allow header line ("Allow: INVITE, ACK, ...\r\n") for requests and
 * responses in a dialog, or "" when pjsip_include_allow_hdr_in_dlg is 0. */
const char *core_allow_hdr_in_dlg();

/* ---- helpers ---- */

/* Length of the UTF-8 sequence at p[i] (of n bytes), 0 when none starts
 * there. ASCII, NUL included, is one byte. */
size_t core_utf8_len(const char *p, size_t n, size_t i);
/* Bytes as valid UTF-8: invalid sequences and NUL become U+FFFD. */
std::string core_utf8(const char *p, size_t n);
inline std::string core_utf8(const struct pl &pl)
{
	return core_utf8(pl.p, pl.l);
}
/* The standard reason phrase of a SIP status code ("OK", "Not Found"). */
const char *core_reason_phrase(int code);
/* pj_str_t as std::string (NULL or negative length give ""). */
std::string core_str(const pj_str_t *s);
/* A pj_str_t over a std::string's bytes (valid while the string lives). */
pj_str_t core_pjstr(const std::string &s);
/* Copies s into buf (room n > 0), NUL-terminated, cut to fit but never
 * inside a UTF-8 sequence; the pj_str_t covers the copy. */
pj_str_t core_copy_out(char *buf, size_t n, const std::string &s);
/* The From (or To) of a message printed as a name-addr without tag:
 * "\"Display\" <uri>" or "<uri>", valid UTF-8. */
std::string core_print_nameaddr(const struct sip_taddr &a);
/* Parses "Name" <uri>, <uri> or uri: bare URI and display name. false when
 * it is not a sip: or sips: URI. */
bool core_parse_nameaddr(const std::string &in, std::string *uri,
			 std::string *display);
/* A URI libre can send to: "sips:x" becomes "sip:x;transport=tls" (libre
 * has no sips: transport), anything else stays. */
std::string core_sendable_uri(const std::string &uri);
/* A route as libre takes it: sendable (core_sendable_uri) and without an
 * "lr" parameter, since libre adds ";lr" to each Route it writes. */
std::string core_route_uri(const std::string &uri);
/* libre's resolver does not read /etc/hosts: for a URI whose host is a
 * name listed there, a route to its address ("sip:IP:PORT", see
 * core_route_uri), to be used when the account has no proxy; "" otherwise. */
std::string core_hosts_route(const std::string &uri);
/* A request whose body has a Content-Encoding other than identity is
 * answered 415 with "Accept-Encoding: identity": true when it was. */
bool core_refuse_encoded_body(const struct sip_msg *msg);
/* The body of msg has a Content-Encoding other than identity. */
bool core_body_encoded(const struct sip_msg *msg);
/* errno or libre error to pj_status_t. */
pj_status_t core_status(int err);
