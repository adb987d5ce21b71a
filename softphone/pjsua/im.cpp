/* im.cpp - instant messages (MESSAGE) and typing (RFC 3994), incoming and
 * outgoing, and the answer to OPTIONS. */
#include "account.h"
#include "core.h"
#include "modules.h"
#include "pidf.h"
#include "transport.h"

#include <cstring>
#include <list>

namespace {

const size_t MAX_BODY = 64 * 1024;

/* never destroyed, like the stack it listens on: exit() releases nothing */
auto &g_lsnr = *new re_ptr<struct sip_lsnr>();

/* An outgoing MESSAGE until its final response. */
struct im_tx {
	re_ptr<struct sip_dialog> dlg;
	re_ptr<struct sip_auth> auth;
	// sip_auth_alloc gets the address of this member and im_resp_handler that of the whole im_tx,
	// so the object must not move: hence the unique_ptr in g_pending.
	acc_auth cauth;
	std::string ctype, body, target;
	// Requests sent so far; im_resp_handler stops answering challenges at 2.
	unsigned sends = 0;
};
/* never destroyed: exit() must not release libre requests */
auto &g_pending = *new std::list<std::unique_ptr<im_tx>>();

int im_tx_send(im_tx *tx);

void im_resp_handler(int err, const struct sip_msg *msg, void *arg)
{
	im_tx *tx = static_cast<im_tx *>(arg);
	// The first send leaves sends at 1, so one 401 or 407 is answered with credentials; a second
	// ends the message as failed. An error in authenticating or resending also falls through to
	// the end.
	if (!err && msg && (msg->scode == 401 || msg->scode == 407) && tx->sends < 2) {
		if (!sip_auth_authenticate(tx->auth.get(), msg) && !im_tx_send(tx))
			return;
	}
	if (err)
		core_log(3, "pjsua_im", "MESSAGE to %s failed: %s", tx->target.c_str(),
			 strerror(err));
	else
		core_log(3, "pjsua_im", "MESSAGE to %s: %u %s", tx->target.c_str(),
			 msg->scode, core_reason_phrase(msg->scode));
	// Frees tx, so it must come after the last use.
	g_pending.remove_if([tx](const std::unique_ptr<im_tx> &p) { return p.get() == tx; });
}

int im_tx_send(im_tx *tx)
{
	++tx->sends;
	// %b takes a pointer and a length, so a zero byte in the body does not cut it short.
	return sip_drequestf(nullptr, core_sip(), true, "MESSAGE", tx->dlg.get(), 0,
			     tx->auth.get(), nullptr, im_resp_handler, tx,
			     "%s: %s\r\n%s: %zu\r\n\r\n%b", core_hdr("Content-Type"),
			     tx->ctype.c_str(), core_hdr("Content-Length"),
			     tx->body.size(), tx->body.data(), tx->body.size());
}

// A CR or LF in a value printed into a header would end the line and begin another.
bool header_safe(const std::string &s)
{
	return s.find_first_of("\r\n") == std::string::npos;
}

// Success means only that the request was sent: the response arrives later in im_resp_handler,
// which logs it. Arguments are checked first; the account lookup and the libre calls that send run
// inside core_exec_status.
pj_status_t im_send(pjsua_acc_id acc_id, const std::string &to,
		    const std::string &ctype, const std::string &body)
{
	if (!core_running())
		return PJ_EINVALIDOP;
	std::string target;
	if (!core_parse_nameaddr(to, &target, nullptr) || !header_safe(ctype) ||
	    ctype.empty())
		return PJ_EINVAL;
	target = core_sendable_uri(target);
	return core_exec_status([&]() -> pj_status_t {
		acc_snapshot acc;
		if (!acc_get(acc_id, &acc))
			return PJ_EINVAL;
		acc.routes = transport_request_routes(acc.routes, target);
		auto tx = std::make_unique<im_tx>();
		tx->ctype = ctype;
		tx->body = body;
		tx->target = target;
		tx->cauth.acc_id = acc_id;
		const char *routev[PJSUA_ACC_MAX_PROXIES];
		uint32_t routec = 0;
		// The pointers borrow from acc.routes, which must stay unchanged until the dialog is
		// allocated.
		for (auto &r : acc.routes)
			routev[routec++] = r.c_str();
		struct sip_dialog *dlg = nullptr;
		int err = sip_dialog_alloc(&dlg, target.c_str(), target.c_str(),
					   acc.display.empty() ? nullptr : acc.display.c_str(),
					   acc.aor.c_str(), routec ? routev : nullptr, routec);
		if (err)
			return core_status(err);
		tx->dlg.reset(dlg);
		struct sip_auth *auth = nullptr;
		// The last argument tells libre not to take a reference on cauth, which is not its
		// reference-counted memory.
		err = sip_auth_alloc(&auth, acc_auth_handler, &tx->cauth, false);
		if (err)
			return core_status(err);
		tx->auth.reset(auth);
		err = im_tx_send(tx.get());
		if (err) {
			core_log(2, "pjsua_im", "unable to send MESSAGE to %s: %s",
				 target.c_str(), strerror(err));
			return core_status(err);
		}
		// g_pending owns the message from here; on each earlier return tx frees it.
		g_pending.push_back(std::move(tx));
		return PJ_SUCCESS;
	});
}

std::string header_value(const struct sip_msg *msg, enum sip_hdrid id)
{
	const struct sip_hdr *h = sip_msg_hdr(msg, id);
	return h ? core_utf8(h->val) : std::string();
}

/* Answers msg 200 and queues its report, or 503 when the backlog is full. */
void answer_and_post(const struct sip_msg *msg, std::function<void()> fn, size_t bytes)
{
	if (!core_backlog_admit(msg, bytes)) {
		core_log(3, "pjsua_im", "%.*s refused: too many reports queued",
			 (int)msg->met.l, msg->met.p);
		return;
	}
	/* answered in a transaction: a retransmission gets the answer again
	 * and is not delivered twice */
	sip_treply(nullptr, core_sip(), msg, 200, "OK");
	core_post_bounded(std::move(fn), bytes);
}

void deliver_pager(const struct sip_msg *msg)
{
	std::string from = core_print_nameaddr(msg->from);
	std::string to = core_print_nameaddr(msg->to);
	std::string contact = header_value(msg, SIP_HDR_CONTACT);
	std::string mime;
	if (msg->ctyp.type.l)
		mime = core_utf8(msg->ctyp.type) + "/" + core_utf8(msg->ctyp.subtype);
	std::string body = core_utf8((const char *)mbuf_buf(msg->mb),
				     mbuf_get_left(msg->mb));
	core_log(4, "pjsua_im", "MESSAGE from %s (%s, %zu bytes)", from.c_str(),
		 mime.c_str(), body.size());
	size_t bytes = from.size() + to.size() + contact.size() + mime.size() + body.size();
	// The strings are captured by value, as the report runs later, when msg may be gone. Shutdown
	// may also begin in between, so the report checks for it again.
	answer_and_post(msg, [from, to, contact, mime, body] {
		if (core_quitting() || !core_callbacks().on_pager)
			return;
		// Views into the captured strings, valid only while the callback runs.
		pj_str_t f = core_pjstr(from), t = core_pjstr(to),
			 c = core_pjstr(contact), m = core_pjstr(mime),
			 b = core_pjstr(body);
		core_callbacks().on_pager(PJSUA_INVALID_ID, &f, &t, &c, &m, &b);
	}, bytes);
}

void deliver_typing(const struct sip_msg *msg, bool active)
{
	std::string from = core_print_nameaddr(msg->from);
	std::string to = core_print_nameaddr(msg->to);
	std::string contact = header_value(msg, SIP_HDR_CONTACT);
	size_t bytes = from.size() + to.size() + contact.size();
	answer_and_post(msg, [from, to, contact, active] {
		if (core_quitting() || !core_callbacks().on_typing)
			return;
		pj_str_t f = core_pjstr(from), t = core_pjstr(to),
			 c = core_pjstr(contact);
		core_callbacks().on_typing(PJSUA_INVALID_ID, &f, &t, &c,
					   active ? PJ_TRUE : PJ_FALSE);
	}, bytes);
}

const char *ALLOW =
	"Allow: INVITE, ACK, BYE, CANCEL, OPTIONS, MESSAGE, SUBSCRIBE, NOTIFY\r\n";
const char *ACCEPT =
	"Accept: application/sdp, text/plain, application/pidf+xml, "
	"application/im-iscomposing+xml\r\n";

// Size and encoding are checked before the body is read: 65,536 bytes pass, 65,537 get 413. A
// typing notice goes to deliver_typing, and anything else, with or without a content type, to
// deliver_pager.
void handle_message(const struct sip_msg *msg)
{
	size_t len = mbuf_get_left(msg->mb);
	if (len > MAX_BODY) {
		sip_treply(nullptr, core_sip(), msg, 413, "Request Entity Too Large");
		return;
	}
	if (core_refuse_encoded_body(msg))
		return;
	if (msg_ctype_cmp(&msg->ctyp, "application", "im-iscomposing+xml")) {
		bool active = false;
		if (!iscomposing_parse((const char *)mbuf_buf(msg->mb), len, &active)) {
			sip_treply(nullptr, core_sip(), msg, 400, "Bad Request");
			return;
		}
		deliver_typing(msg, active);
		return;
	}
	deliver_pager(msg);
}

// True tells libre the request was dealt with; false leaves it to other listeners.
bool request_handler(const struct sip_msg *msg, void *arg)
{
	(void)arg;
	if (!pl_strcmp(&msg->met, "MESSAGE")) {
		if (core_quitting()) {
			sip_treply(nullptr, core_sip(), msg, 480, "Temporarily Unavailable");
			return true;
		}
		handle_message(msg);
		return true;
	}
	// A To tag marks a request inside a dialog, which is not answered here.
	if (!pl_strcmp(&msg->met, "OPTIONS") && !pl_isset(&msg->to.tag)) {
		// Sent without a transaction: nothing is delivered to the application, so a retransmission
		// may simply be answered again.
		sip_replyf(core_sip(), msg, 200, "OK", "%s%s%s: 0\r\n\r\n", ALLOW, ACCEPT,
			   core_hdr("Content-Length"));
		return true;
	}
	return false;
}

} // namespace

pj_status_t pjsua_im_send(pjsua_acc_id acc_id, const pj_str_t *to,
			  const pj_str_t *mime_type, const pj_str_t *content,
			  const pjsua_msg_data *msg_data, void *user_data)
{
	(void)msg_data;
	(void)user_data;
	if (!to)
		return PJ_EINVAL;
	// A null or empty type becomes text/plain, and null content an empty body.
	std::string mime = mime_type ? core_str(mime_type) : "";
	if (mime.empty())
		mime = "text/plain";
	return im_send(acc_id, core_str(to), mime, core_str(content));
}

// Typing travels as an ordinary MESSAGE with an is-composing document as its body, through the
// same im_send.
pj_status_t pjsua_im_typing(pjsua_acc_id acc_id, const pj_str_t *to,
			    pj_bool_t is_typing, const pjsua_msg_data *msg_data)
{
	(void)msg_data;
	if (!to)
		return PJ_EINVAL;
	return im_send(acc_id, core_str(to), "application/im-iscomposing+xml",
		       iscomposing_write(is_typing != 0));
}

int im_module_init()
{
	struct sip_lsnr *lsnr = nullptr;
	int err = sip_listen(&lsnr, core_sip(), true, request_handler, nullptr);
	g_lsnr.reset(lsnr);
	return err;
}

void im_module_free()
{
	g_pending.clear();
	g_lsnr.reset();
}
