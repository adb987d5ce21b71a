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

std::atomic<int> auto_answer{0};      // 0: ask the test; else the code
std::atomic<int> answer_delay_ms{0};  // answer later from another thread
std::vector<std::thread> answerers;
std::mutex answerers_mtx;

void connect_to_all(int slot)
{
	unsigned n = pjsua_conf_get_active_ports();
	std::vector<pjsua_conf_port_id> ids(n + 1);
	unsigned c = n;
	if (pjsua_enum_conf_ports(ids.data(), &c) != PJ_SUCCESS)
		return;
	for (unsigned i = 0; i < c; ++i) {
		if (ids[i] == slot)
			continue;
		pjsua_conf_connect(ids[i], slot);
		pjsua_conf_connect(slot, ids[i]);
	}
}

void on_call_state(pjsua_call_id id, pjsip_event *)
{
	pjsua_call_info ci;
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
	int code = auto_answer;
	if (!code)
		return;
	int delay = answer_delay_ms;
	if (!delay) {
		pjsua_call_answer(id, (unsigned)code, nullptr, nullptr);
		return;
	}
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
	std::map<std::string, std::string> kv;
	std::string tok;
	while (in >> tok) {
		size_t eq = tok.find('=');
		if (eq != std::string::npos)
			kv[tok.substr(0, eq)] = tok.substr(eq + 1);
	}
	return start_layer(level, [&kv](pjsua_config &cfg, pjsua_media_config &media) {
		cfg.cb.on_call_state = on_call_state;
		cfg.cb.on_call_media_state = on_call_media_state;
		cfg.cb.on_incoming_call = on_incoming_call;
		cfg.cb.on_reg_state = on_reg_state;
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
	size_t len = strlen(buf.data());
	std::istringstream lines(buf.data());
	std::string line;
	while (std::getline(lines, line))
		out("DUMP %s", line.c_str());
	result(0, "len=" + std::to_string(len));
}

} // namespace

int main(int argc, char **argv)
{
	int level = argc > 1 ? atoi(argv[1]) : 3;
	int player = -1;
	std::string line;
	while (std::getline(std::cin, line)) {
		std::istringstream in(line);
		std::string cmd;
		in >> cmd;
		if (cmd.empty() || cmd[0] == '#')
			continue;
		if (cmd == "init") {
			result(do_init(in, level));
		} else if (cmd == "udp" || cmd == "tcp") {
			pjsua_transport_config tc;
			pjsua_transport_config_default(&tc);
			in >> tc.port;
			tc.bound_addr = dup("127.0.0.1");
			pjsua_transport_id tp = -1;
			pj_status_t st = pjsua_transport_create(
				cmd == "udp" ? PJSIP_TRANSPORT_UDP : PJSIP_TRANSPORT_TCP, &tc, &tp);
			pjsua_acc_id acc = -1;
			if (!st)
				st = pjsua_acc_add_local(tp, 1, &acc);
			result(st, "acc=" + std::to_string(acc));
		} else if (cmd == "tls") {
			// tls PORT [CERT KEY]: no local account of its own
			pjsua_transport_config tc;
			pjsua_transport_config_default(&tc);
			std::string cert = "-", key = "-";
			in >> tc.port >> cert >> key;
			tc.bound_addr = dup("127.0.0.1");
			tc.tls_setting.cert_file = dup(cert);
			tc.tls_setting.privkey_file = dup(key);
			pjsua_transport_id tp = -1;
			pj_status_t st = pjsua_transport_create(PJSIP_TRANSPORT_TLS, &tc, &tp);
			result(st, "tp=" + std::to_string(tp));
		} else if (cmd == "add") {
			add_account(in);
		} else if (cmd == "call") {
			int acc = -1;
			std::string uri;
			in >> acc >> uri;
			pj_str_t dst = dup(uri);
			pjsua_call_id id = -1;
			pj_status_t st = pjsua_call_make_call(acc, &dst, nullptr, nullptr, nullptr, &id);
			result(st, "call=" + std::to_string(id));
		} else if (cmd == "autoanswer") {
			int code = 0, delay = 0;
			in >> code >> delay;
			auto_answer = code;
			answer_delay_ms = delay;
			result(0);
		} else if (cmd == "answer" || cmd == "hangup") {
			int id = -1, code = 0;
			in >> id >> code;
			result(cmd == "answer" ? pjsua_call_answer(id, (unsigned)code, nullptr, nullptr)
					       : pjsua_call_hangup(id, (unsigned)code, nullptr, nullptr));
		} else if (cmd == "hold") {
			int id = -1;
			in >> id;
			result(pjsua_call_set_hold(id, nullptr));
		} else if (cmd == "unhold") {
			int id = -1;
			in >> id;
			result(pjsua_call_reinvite(id, PJSUA_CALL_UNHOLD, nullptr));
		} else if (cmd == "dtmf") {
			int id = -1;
			std::string digits;
			in >> id >> digits;
			pj_str_t d = dup(digits);
			result(pjsua_call_dial_dtmf(id, &d));
		} else if (cmd == "rxdtmf") {
			int id = -1;
			in >> id;
			result(0, "digits=" + call_received_dtmf(id));
		} else if (cmd == "info") {
			int id = -1;
			in >> id;
			do_info(id);
		} else if (cmd == "dump") {
			int id = -1;
			unsigned maxlen = 2048;
			in >> id >> maxlen;
			do_dump(id, maxlen);
		} else if (cmd == "play") {
			std::string file;
			in >> file;
			pj_str_t f = dup(file);
			pj_status_t st = pjsua_player_create(&f, 0, &player);
			if (!st)
				connect_to_all(pjsua_player_get_conf_port(player));
			result(st, "player=" + std::to_string(player) +
					   " slot=" + std::to_string(pjsua_player_get_conf_port(player)));
		} else if (cmd == "stopplay") {
			result(pjsua_player_destroy(player));
		} else if (cmd == "ports") {
			result(0, "n=" + std::to_string(pjsua_conf_get_active_ports()));
		} else if (cmd == "level") {
			int slot = 0;
			float lv = 1;
			in >> slot >> lv;
			result(pjsua_conf_adjust_rx_level(slot, lv));
		} else if (cmd == "devs") {
			pjmedia_aud_dev_info info[20];
			unsigned n = 20;
			pj_status_t st = pjsua_enum_aud_devs(info, &n);
			for (unsigned i = 0; st == 0 && i < n; ++i)
				out("DEV %u %s in=%u out=%u", i, info[i].name, info[i].input_count,
				    info[i].output_count);
			int c = 0, p = 0;
			pjsua_get_snd_dev(&c, &p);
			result(st, "n=" + std::to_string(n) + " cap=" + std::to_string(c) +
					   " play=" + std::to_string(p));
		} else if (cmd == "setdev") {
			int c = 0, p = 0;
			in >> c >> p;
			result(pjsua_set_snd_dev(c, p));
		} else if (cmd == "destroy") {
			pj_status_t st = pjsua_destroy();
			{
				std::lock_guard<std::mutex> lk(answerers_mtx);
				for (auto &t : answerers)
					t.join();
			}
			result(st);
			return 0;
		} else {
			out("R ERR unknown");
		}
	}
	pjsua_destroy();
	std::lock_guard<std::mutex> lk(answerers_mtx);
	for (auto &t : answerers)
		t.join();
	return 0;
}
