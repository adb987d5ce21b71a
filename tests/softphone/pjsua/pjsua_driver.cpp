// pjsua_driver: a small program over the layer, driven by commands on
// standard input, printing results ("R ...") and callbacks ("EV ...").
#include "driver_util.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace driver;

// Seconds the next callback is to sleep: set by the block command, taken once by maybe_block.
// Atomic because the command loop and the callbacks may run on different threads.
std::atomic<int> block_next{0};
std::atomic<size_t> body_cut{0};     /* print at most this much of a body (0: all) */
// Set by main once pjsua_destroy has returned; a callback that finds it true reports itself as
// late and then carries on as usual.
std::atomic<bool> destroyed{false};

void maybe_block(const char *what)
{
	// exchange reads and clears the request in one step, so one block command delays one callback:
	// after "block 3" the first callback gets 3 and sleeps, the next gets 0 and passes.
	int secs = block_next.exchange(0);
	if (secs > 0) {
		out("EV blocking %s %d", what, secs);
		std::this_thread::sleep_for(std::chrono::seconds(secs));
		out("EV unblocked %s", what);
	}
}

void on_reg_state(pjsua_acc_id acc)
{
	if (destroyed)
		out("EV late-callback");
	pjsua_acc_info info;
	// The callback brings just an id, so the state is fetched here. The account may have been
	// deleted by then, which is reported as "gone" instead of reading an unfilled info.
	if (pjsua_acc_get_info(acc, &info) == PJ_SUCCESS)
		out("EV reg acc=%d status=%d text=%s", acc, info.status,
		    s(&info.status_text).c_str());
	else
		out("EV reg acc=%d gone", acc);
	// Comes after the print, so the event line is out before the sleep starts.
	maybe_block("reg");
}

void on_buddy_state(pjsua_buddy_id id)
{
	if (destroyed)
		out("EV late-callback");
	pjsua_buddy_info info;
	if (pjsua_buddy_get_info(id, &info) == PJ_SUCCESS)
		out("EV buddy id=%d status=%d text=%s", id, (int)info.status,
		    s(&info.status_text).c_str());
	else
		out("EV buddy id=%d gone", id);
	maybe_block("buddy");
}

void on_pager(pjsua_call_id, const pj_str_t *from, const pj_str_t *to,
	      const pj_str_t *, const pj_str_t *mime, const pj_str_t *body)
{
	if (destroyed)
		out("EV late-callback");
	// A copy of its own, since the text belongs to the library and is about to be cut and changed.
	std::string b = s(body);
	// The cut counts bytes: with body_cut 5, "hello world" is printed as "hello".
	if (body_cut && b.size() > body_cut)
		b.resize(body_cut);
	// A line break in the body would split the event over several output lines, so CR and LF each
	// become a blank: "a\r\nb" prints with two blanks between a and b.
	for (auto &c : b)
		if (c == '\n' || c == '\r')
			c = ' ';
	out("EV pager from=%s|to=%s|mime=%s|body=%s", s(from).c_str(), s(to).c_str(),
	    s(mime).c_str(), b.c_str());
	maybe_block("pager");
}

void on_typing(pjsua_call_id, const pj_str_t *from, const pj_str_t *,
	       const pj_str_t *, pj_bool_t is_typing)
{
	if (destroyed)
		out("EV late-callback");
	out("EV typing from=%s|typing=%d", s(from).c_str(), is_typing);
	maybe_block("typing");
}

// Returns what is left of the command line after the words already read. One leading blank, the
// separator, is dropped; further blanks belong to the text. With nothing left the result is empty.
std::string rest(std::istringstream &in)
{
	std::string r;
	std::getline(in, r);
	if (!r.empty() && r[0] == ' ')
		r.erase(0, 1);
	return r;
}

int transport(std::istringstream &in, pjsip_transport_type_e type)
{
	pjsua_transport_config cfg;
	pjsua_transport_config_default(&cfg);
	// The words are positional: port, bound address, public address, certificate, key, CA list.
	// Words missing at the end leave what was set before the read: the default port, loopback,
	// empty strings.
	std::string bound = "127.0.0.1", cert, key, ca, pub;
	in >> cfg.port >> bound >> pub >> cert >> key >> ca;
	cfg.bound_addr = dup(bound);
	cfg.public_addr = dup(pub);
	cfg.tls_setting.cert_file = dup(cert.empty() ? "-" : cert);
	cfg.tls_setting.privkey_file = dup(key.empty() ? "-" : key);
	cfg.tls_setting.ca_list_file = dup(ca.empty() ? "-" : ca);
	// Starts at -1 so that the text built below has a defined value even if the create fails
	// without writing an id.
	pjsua_transport_id id = -1;
	pj_status_t st = pjsua_transport_create(type, &cfg, &id);
	result(st, "tp=" + std::to_string(id));
	return 0;
}

int level = 3; // console log level, from the command line

void init(std::istringstream &)
{
	result(start_layer(level, [](pjsua_config &cfg, pjsua_media_config &) {
		cfg.cb.on_reg_state = on_reg_state;
		cfg.cb.on_buddy_state = on_buddy_state;
		cfg.cb.on_pager = on_pager;
		cfg.cb.on_typing = on_typing;
		// Being set is what counts, not the value: DRIVER_COMPACT=0 also turns the compact form
		// on.
		pjsip_use_compact_form = getenv("DRIVER_COMPACT") ? 1 : 0;
	}));
}

void local_account(std::istringstream &in)
{
	// A bare "local" therefore adds an account on transport 0 and makes it the default one.
	int tp = 0, def = 1;
	in >> tp >> def;
	pjsua_acc_id id = -1;
	pj_status_t st = pjsua_acc_add_local(tp, def, &id);
	result(st, "acc=" + std::to_string(id));
}

void account_info(std::istringstream &in)
{
	int acc = -1;
	in >> acc;
	pjsua_acc_info info;
	pj_status_t st = pjsua_acc_get_info(acc, &info);
	// A non-zero st is a failure, and info is then not read. The + binds tighter than ?:, so the
	// whole concatenation is the success branch.
	result(st, st ? "" : "status=" + std::to_string(info.status) +
		   " text=" + s(&info.status_text) + " online=" +
		   std::to_string(info.online_status) + " uri=" +
		   s(&info.acc_uri));
}

void online(std::istringstream &in)
{
	int acc = -1, on = 1;
	in >> acc >> on;
	// Whatever follows the two numbers is the note, blanks included: "online 0 0 At lunch" gives
	// acc 0, on 0 and the note "At lunch".
	std::string note = rest(in);
	pjrpid_element el;
	// Cleared because just the note is set below; the other members would hold stack garbage.
	memset(&el, 0, sizeof el);
	el.note = dup(note.empty() ? "-" : note);
	result(note.empty() ? pjsua_acc_set_online_status(acc, on)
			    : pjsua_acc_set_online_status2(acc, on, &el));
}

void buddy_add(std::istringstream &in)
{
	// The whole rest of the line is taken, so a URI with a quoted display name containing blanks
	// arrives in one piece.
	std::string uri = rest(in);
	pjsua_buddy_config cfg;
	pjsua_buddy_config_default(&cfg);
	cfg.uri = dup(uri);
	cfg.subscribe = 1;
	pjsua_buddy_id id = -1;
	pj_status_t st = pjsua_buddy_add(&cfg, &id);
	result(st, "buddy=" + std::to_string(id));
}

void buddy_info(std::istringstream &in)
{
	int id = -1;
	in >> id;
	pjsua_buddy_info info;
	pj_status_t st = pjsua_buddy_get_info(id, &info);
	result(st, st ? "" : "status=" + std::to_string(info.status) +
		   " text=" + s(&info.status_text) + " uri=" + s(&info.uri));
}

// Makes a pj_str_t that points into v without copying. v must outlive the result and stay
// unchanged meanwhile; the callers use locals that live until their call returns. The cast is
// there because ptr is not const.
pj_str_t view(const std::string &v)
{
	pj_str_t p;
	p.ptr = (char *)v.c_str();
	p.slen = (long)v.size();
	return p;
}

// im ACC TO TEXT, imtype ACC TO MIME TEXT
void send_im(std::istringstream &in, bool with_mime)
{
	int acc = -1;
	std::string to, mime;
	in >> acc >> to;
	// Read for imtype alone; for im this would swallow the first word of the text.
	if (with_mime)
		in >> mime;
	std::string text = rest(in);
	pj_str_t pto = view(to), pmime = view(mime), ptext = view(text);
	result(pjsua_im_send(acc, &pto, mime.empty() ? nullptr : &pmime,
			     &ptext, nullptr, nullptr));
}

void typing(std::istringstream &in)
{
	int acc = -1, on = 0;
	std::string to;
	in >> acc >> to >> on;
	pj_str_t pto = view(to);
	result(pjsua_im_typing(acc, &pto, on, nullptr));
}

// Gives -1, which is no valid id, when the word is missing.
int read_int(std::istringstream &in)
{
	int v = -1;
	in >> v;
	return v;
}

// Maps the first word of a line to its handler, which reads its own arguments from the stream. The
// lambdas fit functions with extra parameters or another return type to the common signature.
const command commands[] = {
	{"init", init},
	{"udp", [](std::istringstream &in) { transport(in, PJSIP_TRANSPORT_UDP); }},
	{"tcp", [](std::istringstream &in) { transport(in, PJSIP_TRANSPORT_TCP); }},
	{"tls", [](std::istringstream &in) { transport(in, PJSIP_TRANSPORT_TLS); }},
	{"local", local_account},
	{"add", add_account},
	{"del", [](std::istringstream &in) { result(pjsua_acc_del(read_int(in))); }},
	{"info", account_info},
	{"online", online},
	{"badd", buddy_add},
	{"bdel", [](std::istringstream &in) { result(pjsua_buddy_del(read_int(in))); }},
	{"bupd", [](std::istringstream &in) { result(pjsua_buddy_update_pres(read_int(in))); }},
	{"binfo", buddy_info},
	{"im", [](std::istringstream &in) { send_im(in, false); }},
	{"imtype", [](std::istringstream &in) { send_im(in, true); }},
	{"typing", typing},
	{"block", [](std::istringstream &in) {
		int secs = 0;
		in >> secs;
		// Replaces a request not yet taken, so "block 0" cancels it.
		block_next = secs;
		result(PJ_SUCCESS);
	}},
	{"bodycut", [](std::istringstream &in) {
		size_t n = 0;
		in >> n;
		body_cut = n;
		result(PJ_SUCCESS);
	}},
	{"sleep", [](std::istringstream &in) {
		int ms = 0;
		in >> ms;
		std::this_thread::sleep_for(std::chrono::milliseconds(ms));
		result(PJ_SUCCESS);
	}},
	{"loglevel", [](std::istringstream &in) {
		pjsua_logging_config log;
		pjsua_logging_config_default(&log);
		in >> log.console_level;
		result(pjsua_reconfigure_logging(&log));
	}},
	{"exit", [](std::istringstream &) {
		/* as a library's fatal-error path would: no pjsua_destroy */
		fflush(stdout);
		// Unlike the _exit in main, this runs atexit handlers and static destructors, here with
		// the layer not shut down.
		std::exit(0);
	}},
	{"destroy", [](std::istringstream &) { stop_reading = true; }},
	{"quit", [](std::istringstream &) { stop_reading = true; }},
};

} // namespace

int main(int argc, char **argv)
{
	level = argc > 1 ? atoi(argv[1]) : 3;
	run_commands(commands, "R ERR unknown command");
	auto t0 = std::chrono::steady_clock::now();
	pjsua_destroy();
	// Set after the return, so callbacks that run while pjsua_destroy is still working do not
	// count as late.
	destroyed = true;
	long ms = (long)std::chrono::duration_cast<std::chrono::milliseconds>(
		std::chrono::steady_clock::now() - t0).count();
	out("R DESTROYED ms=%ld", ms);
	/* a callback left blocking must not run anything after destroy */
	std::this_thread::sleep_for(std::chrono::milliseconds(200));
	// _exit writes out no stdio buffers, so the flush has to come first. It also skips static
	// destructors, which a thread still in a callback could otherwise run into.
	fflush(stdout);
	_exit(0);
}
