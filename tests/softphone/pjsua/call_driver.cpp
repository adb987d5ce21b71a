// call_driver: a small program over the layer for the call tests, driven by
// commands on standard input; prints results ("R ...") and callbacks
// ("EV ..."). It routes audio as the softphone does: a call whose media
// become active (or that the peer holds) is connected to and from every
// active bridge port.
#include "call.h"
#include "driver_util.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace driver;

// Atomic because the command loop writes these while on_incoming_call, which may run on a library
// thread, reads them.
std::atomic<int> auto_answer{0};      // 0: ask the test; else the code
std::atomic<int> answer_delay_ms{0};  // answer later from another thread
// The delayed answers. shut_down() joins them, because destroying a std::thread that is still
// joinable ends the program. answerers_mtx guards the vector, not the work of the threads.
std::vector<std::thread> answerers;
std::mutex answerers_mtx;

// Connects both directions between slot and the other ports. With ports 0, 1 and 2 and slot 2 that
// makes 0 to 2, 2 to 0, 1 to 2 and 2 to 1. A connection that fails doesn't stop the rest.
void connect_to_all(int slot)
{
	unsigned n = pjsua_conf_get_active_ports();
	// One element more than needed, so that data() points to storage even with no ports.
	std::vector<pjsua_conf_port_id> ids(n + 1);
	// Capacity on the way in, number of ids filled in on the way out.
	unsigned c = n;
	if (pjsua_enum_conf_ports(ids.data(), &c) != PJ_SUCCESS)
		return;
	for (unsigned i = 0; i < c; ++i) {
		// A port joined to itself would send a call's own audio back to it.
		if (ids[i] == slot)
			continue;
		pjsua_conf_connect(ids[i], slot);
		pjsua_conf_connect(slot, ids[i]);
	}
}

void on_call_state(pjsua_call_id id, pjsip_event *)
{
	pjsua_call_info ci;
	// Still prints a line, so a test waiting for the event sees that it came.
	if (pjsua_call_get_info(id, &ci) != PJ_SUCCESS) {
		out("EV state call=%d unknown", id);
		return;
	}
	out("EV state call=%d state=%s code=%d remote=%s", id, s(ci.state_text).c_str(),
	    ci.last_status, s(ci.remote_info).c_str());
}

void on_call_media_state(pjsua_call_id id)
{
	pjsua_call_info ci;
	if (pjsua_call_get_info(id, &ci) != PJ_SUCCESS)
		return;
	// The ports are connected before the EV line goes out, so a test that has read the line can
	// count on the routing having been attempted.
	if (ci.media_status == PJSUA_CALL_MEDIA_ACTIVE || ci.media_status == PJSUA_CALL_MEDIA_REMOTE_HOLD)
		connect_to_all(ci.conf_slot);
	if (ci.media_status == PJSUA_CALL_MEDIA_ERROR)
		pjsua_call_hangup(id, 500, nullptr, nullptr);
	out("EV media call=%d status=%d slot=%d", id, (int)ci.media_status, ci.conf_slot);
}

void on_incoming_call(pjsua_acc_id acc, pjsua_call_id id, pjsip_rx_data *)
{
	pjsua_call_info ci;
	pjsua_call_get_info(id, &ci);
	out("EV incoming call=%d acc=%d state=%s remote=%s", id, acc, s(ci.state_text).c_str(),
	    s(ci.remote_info).c_str());
	// Code and delay are copied here, so a later autoanswer command doesn't change an answer that
	// is already waiting.
	int code = auto_answer;
	if (!code)
		return;
	int delay = answer_delay_ms;
	if (!delay) {
		pjsua_call_answer(id, (unsigned)code, nullptr, nullptr);
		return;
	}
	// Sleeping in the callback would hold up the library, so a thread does the waiting. After
	// "autoanswer 200 500" it sleeps 500 ms, answers with 200 and prints the status. It captures
	// by value, as this function has returned by then.
	std::lock_guard<std::mutex> lk(answerers_mtx);
	answerers.emplace_back([id, code, delay] {
		std::this_thread::sleep_for(std::chrono::milliseconds(delay));
		pj_status_t st = pjsua_call_answer(id, (unsigned)code, nullptr, nullptr);
		out("EV answered call=%d code=%d st=%d", id, code, st);
	});
}

void on_reg_state(pjsua_acc_id acc)
{
	pjsua_acc_info info;
	if (pjsua_acc_get_info(acc, &info) == PJ_SUCCESS)
		out("EV reg acc=%d status=%d", acc, info.status);
}

// init [clock=N] [srtp=0|1|2] [max=N] [novad=1] [level=N]
pj_status_t do_init(std::istringstream &in, int level)
{
	// Splits each token at its first =, so a value may contain more of them. Tokens without = are
	// ignored, and the last of two equal keys wins.
	std::map<std::string, std::string> kv;
	std::string tok;
	while (in >> tok) {
		size_t eq = tok.find('=');
		if (eq != std::string::npos)
			kv[tok.substr(0, eq)] = tok.substr(eq + 1);
	}
	// kv is captured by reference and lives until do_init returns, so start_layer must not keep
	// this function for later.
	return start_layer(level, [&kv](pjsua_config &cfg, pjsua_media_config &media) {
		cfg.cb.on_call_state = on_call_state;
		cfg.cb.on_call_media_state = on_call_media_state;
		cfg.cb.on_incoming_call = on_incoming_call;
		cfg.cb.on_reg_state = on_reg_state;
		// Bridge and sound device get the same rate.
		if (kv.count("clock"))
			media.clock_rate = media.snd_clock_rate = (unsigned)atoi(kv["clock"].c_str());
		if (kv.count("srtp"))
			cfg.use_srtp = (pjmedia_srtp_use)atoi(kv["srtp"].c_str());
		if (kv.count("max"))
			cfg.max_calls = (unsigned)atoi(kv["max"].c_str());
		if (kv.count("stun")) {
			cfg.stun_srv_cnt = 1;
			cfg.stun_srv[0] = dup(kv["stun"]);
		}
		if (kv.count("ice"))
			media.enable_ice = atoi(kv["ice"].c_str());
		if (kv.count("turn")) {
			media.enable_turn = 1;
			media.turn_server = dup(kv["turn"]);
			media.turn_auth_cred.type = PJ_STUN_AUTH_CRED_STATIC;
			// operator[] gives an empty string for a missing turnuser or turnpass, while a missing
			// turnrealm becomes "-".
			media.turn_auth_cred.data.static_cred.username = dup(kv["turnuser"]);
			media.turn_auth_cred.data.static_cred.data = dup(kv["turnpass"]);
			media.turn_auth_cred.data.static_cred.realm = dup(kv.count("turnrealm") ? kv["turnrealm"] : "-");
			if (kv.count("turntcp"))
				media.turn_conn_type = PJ_TURN_TP_TCP;
		}
		if (kv.count("novad"))
			media.no_vad = atoi(kv["novad"].c_str());
		// the library switches as the softphone sets them
		pjsip_use_compact_form = 1;
		// These are global variables of the library, not fields of cfg or media, so they hold for
		// the whole process whatever options init was given.
		pjsip_include_allow_hdr_in_dlg = 0;
		pjmedia_add_rtpmap_for_static_pt = 0;
	});
}

void do_info(int id)
{
	pjsua_call_info ci;
	pj_status_t st = pjsua_call_get_info(id, &ci);
	if (st) {
		result(st);
		return;
	}
	char buf[1200];
	// snprintf cuts the line at the buffer's size, so a very long remote address loses its end.
	snprintf(buf, sizeof buf, "state=%d text=%s media=%d slot=%d code=%d remote=%s", (int)ci.state,
		 s(ci.state_text).c_str(), (int)ci.media_status, ci.conf_slot, ci.last_status,
		 s(ci.remote_info).c_str());
	result(0, buf);
}

void do_dump(int id, unsigned maxlen)
{
	std::vector<char> buf(maxlen + 16, 'X');
	pj_status_t st = pjsua_call_dump(id, PJ_TRUE, buf.data(), maxlen, "  ");
	if (st) {
		result(st);
		return;
	}
	// Taken before the text is split, so len counts the line ends too and a test can compare it
	// with the maxlen it asked for.
	size_t len = strlen(buf.data());
	std::istringstream lines(buf.data());
	std::string line;
	while (std::getline(lines, line))
		out("DUMP %s", line.c_str());
	result(0, "len=" + std::to_string(len));
}

// main sets it before the first command runs, and the init entry reads it at the time of the
// command.
int level = 3;   // console log level, from the command line
// Each play overwrites it, so stopplay reaches just the latest player.
int player = -1; // the last player made

// udp PORT, tcp PORT: a transport with a default local account on it
void transport_with_account(std::istringstream &in, pjsip_transport_type_e type)
{
	pjsua_transport_config tc;
	pjsua_transport_config_default(&tc);
	in >> tc.port;
	tc.bound_addr = dup("127.0.0.1");
	pjsua_transport_id tp = -1;
	pj_status_t st = pjsua_transport_create(type, &tc, &tp);
	// Stays -1 in the result when the transport fails, as no account is added then.
	pjsua_acc_id acc = -1;
	if (!st)
		st = pjsua_acc_add_local(tp, 1, &acc);
	result(st, "acc=" + std::to_string(acc));
}

// tls PORT [CERT KEY]: no local account of its own
void tls_transport(std::istringstream &in)
{
	pjsua_transport_config tc;
	pjsua_transport_config_default(&tc);
	// Extraction at the end of the input leaves a string as it was, so "tls 5061" keeps "-" for
	// both.
	std::string cert = "-", key = "-";
	in >> tc.port >> cert >> key;
	tc.bound_addr = dup("127.0.0.1");
	tc.tls_setting.cert_file = dup(cert);
	tc.tls_setting.privkey_file = dup(key);
	pjsua_transport_id tp = -1;
	pj_status_t st = pjsua_transport_create(PJSIP_TRANSPORT_TLS, &tc, &tp);
	result(st, "tp=" + std::to_string(tp));
}

void make_call(std::istringstream &in)
{
	int acc = -1;
	std::string uri;
	in >> acc >> uri;
	pj_str_t dst = dup(uri);
	pjsua_call_id id = -1;
	// The result says whether the call could be started; its progress comes later as "EV state"
	// lines.
	pj_status_t st = pjsua_call_make_call(acc, &dst, nullptr, nullptr, nullptr, &id);
	result(st, "call=" + std::to_string(id));
}

void set_auto_answer(std::istringstream &in)
{
	// With no arguments both stay 0, which turns automatic answers off.
	int code = 0, delay = 0;
	in >> code >> delay;
	auto_answer = code;
	answer_delay_ms = delay;
	result(0);
}

void answer(std::istringstream &in)
{
	int id = -1, code = 0;
	in >> id >> code;
	result(pjsua_call_answer(id, (unsigned)code, nullptr, nullptr));
}

void hangup(std::istringstream &in)
{
	int id = -1, code = 0;
	in >> id >> code;
	result(pjsua_call_hangup(id, (unsigned)code, nullptr, nullptr));
}

int read_id(std::istringstream &in)
{
	// A missing id stays -1, but a word that isn't a number gives 0, because a failed numeric
	// extraction stores zero.
	int id = -1;
	in >> id;
	return id;
}

void dial_dtmf(std::istringstream &in)
{
	int id = -1;
	std::string digits;
	in >> id >> digits;
	pj_str_t d = dup(digits);
	result(pjsua_call_dial_dtmf(id, &d));
}

void dump(std::istringstream &in)
{
	int id = -1;
	// The limit when the command names none: "dump 3" uses 2048, "dump 3 64" uses 64.
	unsigned maxlen = 2048;
	in >> id >> maxlen;
	do_dump(id, maxlen);
}

void play(std::istringstream &in)
{
	std::string file;
	in >> file;
	pj_str_t f = dup(file);
	// No flags, so the file plays in a loop. Calls that become active later connect to the player
	// through on_call_media_state.
	pj_status_t st = pjsua_player_create(&f, 0, &player);
	if (!st)
		connect_to_all(pjsua_player_get_conf_port(player));
	result(st, "player=" + std::to_string(player) +
			   " slot=" + std::to_string(pjsua_player_get_conf_port(player)));
}

void rx_level(std::istringstream &in)
{
	int slot = 0;
	// A factor, where 1 leaves the level unchanged and 0 is silence.
	float lv = 1;
	in >> slot >> lv;
	result(pjsua_conf_adjust_rx_level(slot, lv));
}

void list_devices(std::istringstream &)
{
	pjmedia_aud_dev_info info[20];
	// Room in info going in, number of devices coming out; more than 20 are not listed.
	unsigned n = 20;
	pj_status_t st = pjsua_enum_aud_devs(info, &n);
	for (unsigned i = 0; st == 0 && i < n; ++i)
		out("DEV %u %s in=%u out=%u", i, info[i].name, info[i].input_count,
		    info[i].output_count);
	int c = 0, p = 0;
	pjsua_get_snd_dev(&c, &p);
	result(st, "n=" + std::to_string(n) + " cap=" + std::to_string(c) +
			   " play=" + std::to_string(p));
}

void set_devices(std::istringstream &in)
{
	int c = 0, p = 0;
	in >> c >> p;
	result(pjsua_set_snd_dev(c, p));
}

// Destroys the layer, then waits for the delayed answers.
pj_status_t shut_down()
{
	pj_status_t st = pjsua_destroy();
	// The answer threads don't lock this mutex themselves, so it can be held across the joins.
	// Joined threads stay in the vector and can't be joined again, so this function must run once.
	std::lock_guard<std::mutex> lk(answerers_mtx);
	for (auto &t : answerers)
		t.join();
	return st;
}

const command commands[] = {
	{"init", [](std::istringstream &in) { result(do_init(in, level)); }},
	{"udp", [](std::istringstream &in) { transport_with_account(in, PJSIP_TRANSPORT_UDP); }},
	{"tcp", [](std::istringstream &in) { transport_with_account(in, PJSIP_TRANSPORT_TCP); }},
	{"tls", tls_transport},
	{"add", add_account},
	{"call", make_call},
	{"autoanswer", set_auto_answer},
	{"answer", answer},
	{"hangup", hangup},
	{"hold", [](std::istringstream &in) { result(pjsua_call_set_hold(read_id(in), nullptr)); }},
	{"unhold", [](std::istringstream &in) {
		result(pjsua_call_reinvite(read_id(in), PJSUA_CALL_UNHOLD, nullptr));
	}},
	{"dtmf", dial_dtmf},
	{"rxdtmf", [](std::istringstream &in) {
		result(0, "digits=" + call_received_dtmf(read_id(in)));
	}},
	{"info", [](std::istringstream &in) { do_info(read_id(in)); }},
	{"dump", dump},
	{"play", play},
	{"stopplay", [](std::istringstream &) { result(pjsua_player_destroy(player)); }},
	{"ports", [](std::istringstream &) {
		result(0, "n=" + std::to_string(pjsua_conf_get_active_ports()));
	}},
	{"level", rx_level},
	{"devs", list_devices},
	{"setdev", set_devices},
	{"destroy", [](std::istringstream &) {
		// Printed after the joins, so the "EV answered" lines of delayed answers come before this
		// result.
		result(shut_down());
		stop_reading = true;
	}},
};

} // namespace

int main(int argc, char **argv)
{
	level = argc > 1 ? atoi(argv[1]) : 3;
	run_commands(commands, "R ERR unknown");
	// Input ended without a destroy command, so the layer is still to be destroyed and the threads
	// to be joined. After destroy both are done.
	if (!stop_reading)
		shut_down();
	return 0;
}
