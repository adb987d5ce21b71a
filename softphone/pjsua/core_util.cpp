/* core_util.cpp - strings, UTF-8, reason phrases and name-addr printing. */
#include "core.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <strings.h>

// Length of the well-formed sequence at i, or 0 when there is none; i must be below n. E2 82 AC
// gives 3, a lone C3 at the end of the buffer 0, and ED A0 80 (a surrogate) 0, as A0 is above the
// limit of 9F.
size_t core_utf8_len(const char *p, size_t n, size_t i)
{
	unsigned char c = (unsigned char)p[i];
	// 80 to C1 and F5 to FF cannot start a sequence: continuation bytes, overlong two-byte forms
	// and values past U+10FFFF.
	size_t len = c < 0x80 ? 1 : c >= 0xc2 && c <= 0xdf ? 2 : c >= 0xe0 && c <= 0xef ? 3
		   : c >= 0xf0 && c <= 0xf4 ? 4 : 0;
	if (len == 0 || i + len > n)
		return 0;
	for (size_t k = 1; k < len; k++) {
		unsigned char b = (unsigned char)p[i + k];
		unsigned char lo = 0x80, hi = 0xbf;
		if (k == 1) { /* no overlong forms, surrogates or code points past U+10FFFF */
			if (c == 0xe0) lo = 0xa0;
			if (c == 0xed) hi = 0x9f;
			if (c == 0xf0) lo = 0x90;
			if (c == 0xf4) hi = 0x8f;
		}
		if (b < lo || b > hi)
			return 0;
	}
	return len;
}

// Each byte that starts no valid sequence becomes one U+FFFD, so 61 FF 62 turns into 61 EF BF BD
// 62 and the result may be up to three times as long as the input. A null p gives an empty string.
std::string core_utf8(const char *p, size_t n)
{
	std::string out;
	if (!p)
		return out;
	out.reserve(n);
	size_t i = 0;
	while (i < n) {
		size_t len = p[i] ? core_utf8_len(p, n, i) : 0; /* NUL would cut C strings short */
		if (len) {
			out.append(p + i, len);
			i += len;
		} else {
			out += "\xEF\xBF\xBD";
			++i;
		}
	}
	return out;
}

// Returns static text, never null, so it can go straight to %s.
const char *core_reason_phrase(int code)
{
	switch (code) {
	case 100: return "Trying";
	case 180: return "Ringing";
	case 181: return "Call Is Being Forwarded";
	case 182: return "Queued";
	case 183: return "Session Progress";
	case 199: return "Early Dialog Terminated";
	case 200: return "OK";
	case 202: return "Accepted";
	case 204: return "No Notification";
	case 300: return "Multiple Choices";
	case 301: return "Moved Permanently";
	case 302: return "Moved Temporarily";
	case 305: return "Use Proxy";
	case 380: return "Alternative Service";
	case 400: return "Bad Request";
	case 401: return "Unauthorized";
	case 402: return "Payment Required";
	case 403: return "Forbidden";
	case 404: return "Not Found";
	case 405: return "Method Not Allowed";
	case 406: return "Not Acceptable";
	case 407: return "Proxy Authentication Required";
	case 408: return "Request Timeout";
	case 410: return "Gone";
	case 412: return "Conditional Request Failed";
	case 413: return "Request Entity Too Large";
	case 414: return "Request-URI Too Long";
	case 415: return "Unsupported Media Type";
	case 416: return "Unsupported URI Scheme";
	case 417: return "Unknown Resource-Priority";
	case 420: return "Bad Extension";
	case 421: return "Extension Required";
	case 422: return "Session Interval Too Small";
	case 423: return "Interval Too Brief";
	case 428: return "Use Identity Header";
	case 429: return "Provide Referrer Identity";
	case 430: return "Flow Failed";
	case 433: return "Anonymity Disallowed";
	case 436: return "Bad Identity-Info";
	case 437: return "Unsupported Certificate";
	case 438: return "Invalid Identity Header";
	case 439: return "First Hop Lacks Outbound Support";
	case 440: return "Max-Breadth Exceeded";
	case 469: return "Bad Info Package";
	case 470: return "Consent Needed";
	case 480: return "Temporarily Unavailable";
	case 481: return "Call/Transaction Does Not Exist";
	case 482: return "Loop Detected";
	case 483: return "Too Many Hops";
	case 484: return "Address Incomplete";
	case 485: return "Ambiguous";
	case 486: return "Busy Here";
	case 487: return "Request Terminated";
	case 488: return "Not Acceptable Here";
	case 489: return "Bad Event";
	case 491: return "Request Pending";
	case 493: return "Undecipherable";
	case 494: return "Security Agreement Required";
	case 500: return "Server Internal Error";
	case 501: return "Not Implemented";
	case 502: return "Bad Gateway";
	case 503: return "Service Unavailable";
	case 504: return "Server Time-out";
	case 505: return "Version Not Supported";
	case 513: return "Message Too Large";
	case 580: return "Precondition Failure";
	case 600: return "Busy Everywhere";
	case 603: return "Decline";
	case 604: return "Does Not Exist Anywhere";
	case 606: return "Not Acceptable";
	case 607: return "Unwanted";
	case 608: return "Rejected";
	default: return "Unknown";
	}
}

std::string core_str(const pj_str_t *s)
{
	if (!s || !s->ptr || s->slen <= 0)
		return std::string();
	return std::string(s->ptr, (size_t)s->slen);
}

// Borrows the characters of s without a copy: s must outlive the result and stay unchanged, and
// the receiver must not write through ptr.
pj_str_t core_pjstr(const std::string &s)
{
	pj_str_t r;
	r.ptr = const_cast<char *>(s.data());
	r.slen = (pj_ssize_t)s.size();
	return r;
}

// n must be at least 1, since n - 1 would wrap at 0. A cut never splits a character: "aé" is 3
// bytes, and with n 3 the limit of 2 falls on its last byte, so only "a" is copied.
pj_str_t core_copy_out(char *buf, size_t n, const std::string &s)
{
	size_t len = std::min(s.size(), n - 1);
	while (len > 0 && len < s.size() && ((unsigned char)s[len] & 0xC0) == 0x80)
		--len;
	memcpy(buf, s.data(), len);
	buf[len] = 0;
	pj_str_t r = {buf, (pj_ssize_t)len};
	return r;
}

std::string core_print_nameaddr(const struct sip_taddr &a)
{
	std::string uri = core_utf8(a.auri);
	std::string name = core_utf8(a.dname);
	/* an unquoted display name of several words: libre keeps only the
	 * last one, so take all that stands before the '<' */
	if (a.val.p && a.auri.p && a.auri.p > a.val.p && a.auri.p <= a.val.p + a.val.l &&
	    a.auri.p[-1] == '<') {
		// auri starts just after the '<', so one byte less ends the text in front of it: Front
		// Desk <sip:d@h> gives "Front Desk" once trimmed.
		std::string before = core_utf8(a.val.p, (size_t)(a.auri.p - 1 - a.val.p));
		size_t b = before.find_first_not_of(" \t\r\n");
		size_t e = before.find_last_not_of(" \t\r\n");
		before = b == std::string::npos ? "" : before.substr(b, e - b + 1);
		// A name already in quotes keeps libre's dname, whose escapes are still in place; only
		// unquoted text needs quotes and backslashes escaped for the quoted form built below.
		if (!before.empty() && before[0] != '"') {
			name.clear();
			for (char c : before) {
				if (c == '"' || c == '\\')
					name += '\\';
				name += c;
			}
		}
	}
	if (!name.empty())
		return "\"" + name + "\" <" + uri + ">";
	return "<" + uri + ">";
}

bool core_parse_nameaddr(const std::string &in, std::string *uri,
			 std::string *display)
{
	if (in.empty() || in.size() > 2048)
		return false;
	/* a bare URI keeps its parameters (";transport=tcp") */
	std::string text = in.find('<') == std::string::npos ? "<" + in + ">" : in;
	struct sip_addr addr;
	struct pl pl;
	pl_set_str(&pl, text.c_str());
	if (sip_addr_decode(&addr, &pl) || !addr.auri.l)
		return false;
	// pl_strcasecmp gives 0 on a match, so this refuses whatever is neither sip nor sips.
	if (pl_strcasecmp(&addr.uri.scheme, "sip") &&
	    pl_strcasecmp(&addr.uri.scheme, "sips"))
		return false;
	if (!addr.uri.host.l)
		return false;
	// addr points into text, so the results are copied before it goes. They are written only on
	// success, and either pointer may be null.
	if (uri)
		uri->assign(addr.auri.p, addr.auri.l);
	if (display)
		display->assign(addr.dname.p ? addr.dname.p : "", addr.dname.l);
	return true;
}

pj_status_t core_status(int err)
{
	if (!err)
		return PJ_SUCCESS;
	if (err == ENOMEM)
		return PJ_ENOMEM;
	if (err == EINVAL)
		return PJ_EINVAL;
	return PJ_STATUS_FROM_OS(err);
}

// Turns sips into sip over TLS and leaves other URIs alone. Parameters stand before the headers,
// so sips:a@h?x=1 becomes sip:a@h;transport=tls?x=1; a transport already given is kept.
std::string core_sendable_uri(const std::string &uri)
{
	if (uri.size() < 5 || strncasecmp(uri.c_str(), "sips:", 5))
		return uri;
	std::string out = "sip:" + uri.substr(5);
	if (out.find(";transport=") == std::string::npos) {
		size_t hdrs = out.find('?');
		out.insert(hdrs == std::string::npos ? out.size() : hdrs, ";transport=tls");
	}
	return out;
}

namespace {

/* The address /etc/hosts gives a name (IPv4 first), or "". */
std::string hosts_file_lookup(const std::string &name)
{
	std::ifstream in("/etc/hosts");
	std::string line, v6;
	while (std::getline(in, line)) {
		line = line.substr(0, line.find('#'));
		std::istringstream words(line);
		std::string ip, alias;
		if (!(words >> ip))
			continue;
		while (words >> alias) {
			if (strcasecmp(alias.c_str(), name.c_str()))
				continue;
			if (ip.find(':') == std::string::npos)
				return ip;
			// Held back until the whole file has shown no IPv4 entry for the name.
			if (v6.empty())
				v6 = ip;
		}
	}
	return v6;
}

} // namespace

// Returns "" when no route is needed or none can be found. With pbx in the hosts file,
// sips:a@pbx:5071 gives sip: and the address found, then :5071;transport=tls.
std::string core_hosts_route(const std::string &uri)
{
	std::string text = uri.find('<') == std::string::npos ? "<" + uri + ">" : uri;
	struct sip_addr addr;
	struct pl pl;
	pl_set_str(&pl, text.c_str());
	if (sip_addr_decode(&addr, &pl) || !addr.uri.host.l)
		return std::string();
	std::string host(addr.uri.host.p, addr.uri.host.l);
	struct sa sa;
	if (!sa_set_str(&sa, host.c_str(), 0))
		return std::string(); /* already an address */
	std::string ip = hosts_file_lookup(host);
	if (ip.empty())
		return std::string();
	// An IPv6 address needs brackets, or its colons would be read as the start of a port.
	std::string route = "sip:" + (ip.find(':') != std::string::npos ? "[" + ip + "]" : ip);
	if (addr.uri.port)
		route += ":" + std::to_string(addr.uri.port);
	struct pl tp;
	// 0 means the parameter was found; a transport named in the URI wins over the TLS that sips
	// implies.
	if (!msg_param_decode(&addr.uri.params, "transport", &tp))
		route += ";transport=" + std::string(tp.p, tp.l);
	else if (!pl_strcasecmp(&addr.uri.scheme, "sips"))
		route += ";transport=tls";
	return route;
}

// Drops the lr parameter and keeps the rest in order: sip:u;x@h;lr;transport=tcp?a=b gives
// sip:u;x@h;transport=tcp?a=b.
std::string core_route_uri(const std::string &uri)
{
	std::string out = core_sendable_uri(uri);
	size_t hdrs = out.find('?');
	std::string tail = hdrs == std::string::npos ? "" : out.substr(hdrs);
	out = out.substr(0, hdrs);
	size_t at = out.find('@');
	// The user part may hold a ';' of its own, so parameters are looked for after the '@'.
	size_t pos = out.find(';', at == std::string::npos ? 0 : at);
	if (pos == std::string::npos)
		return out + tail;
	std::string kept = out.substr(0, pos);
	while (pos < out.size()) {
		size_t end = out.find(';', pos + 1);
		if (end == std::string::npos)
			end = out.size();
		std::string param = out.substr(pos + 1, end - pos - 1);
		// Cutting at '=' also catches lr=on.
		std::string name = param.substr(0, param.find('='));
		if (strcasecmp(name.c_str(), "lr"))
			kept += ";" + param;
		pos = end;
	}
	return kept + tail;
}

// True when a body is present and a Content-Encoding value other than identity applies to it.
// "identity, gzip" passes over the first token and stops at the second.
bool core_body_encoded(const struct sip_msg *msg)
{
	if (!msg || !mbuf_get_left(msg->mb))
		return false;
	bool encoded = false;
	sip_msg_hdr_apply(msg, true, SIP_HDR_CONTENT_ENCODING,
			  [](const struct sip_hdr *hdr, const struct sip_msg *, void *arg) {
		std::string v(hdr->val.p ? hdr->val.p : "", hdr->val.l);
		size_t pos = 0;
		while (pos <= v.size()) {
			size_t end = v.find(',', pos);
			if (end == std::string::npos)
				end = v.size();
			std::string tok = v.substr(pos, end - pos);
			size_t b = tok.find_first_not_of(" \t");
			size_t e = tok.find_last_not_of(" \t");
			tok = b == std::string::npos ? "" : tok.substr(b, e - b + 1);
			if (!tok.empty() && strcasecmp(tok.c_str(), "identity")) {
				*static_cast<bool *>(arg) = true;
				// Ends the walk over the headers; false goes on to the next Content-Encoding
				// header.
				return true;
			}
			pos = end + 1;
		}
		return false;
	}, &encoded);
	return encoded;
}

// True means the request has been answered with 415 and the caller must not answer or handle it
// further.
bool core_refuse_encoded_body(const struct sip_msg *msg)
{
	if (!core_body_encoded(msg))
		return false;
	core_log(3, "pjsua_core", "%.*s with an encoded body refused",
		 (int)msg->met.l, msg->met.p);
	sip_treplyf(nullptr, nullptr, core_sip(), msg, false, 415,
		    "Unsupported Media Type", "Accept-Encoding: identity\r\n%s: 0\r\n\r\n",
		    core_hdr("Content-Length"));
	return true;
}
