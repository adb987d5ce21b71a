// driver_util.h: what the test drivers share. Output lines (results "R ...",
// callbacks "EV ...") from any thread, pj_str_t helpers, starting the layer,
// the "add" account command and the loop over a table of commands.
#pragma once
#include "pjsua.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>

namespace driver {

inline pj_pool_t *pool; // set once the layer is created

inline void out(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
inline void out(const char *fmt, ...)
{
	/* the layer's log lines go to stdout from its own threads: the whole
	 * line is written under the stream's lock so none lands inside it */
	flockfile(stdout);
	va_list ap;
	va_start(ap, fmt);
	vfprintf(stdout, fmt, ap);
	va_end(ap);
	fputc('\n', stdout);
	fflush(stdout);
	funlockfile(stdout);
}

inline std::string s(const pj_str_t *p)
{
	return p && p->ptr && p->slen > 0 ? std::string(p->ptr, p->slen) : "";
}

inline std::string s(const pj_str_t &p)
{
	return s(&p);
}

// "-" stands for an empty string.
inline pj_str_t dup(const std::string &v)
{
	return pj_strdup3(pool, v == "-" ? "" : v.c_str());
}

inline void result(pj_status_t st, const std::string &extra = "")
{
	if (st == PJ_SUCCESS)
		out("R OK%s%s", extra.empty() ? "" : " ", extra.c_str());
	else
		out("R ERR %d", st);
}

// Creates, initialises and starts the layer with console logging at level;
// setup fills in the configuration (dup may be used in it) before init.
inline pj_status_t start_layer(int level,
			       const std::function<void(pjsua_config &, pjsua_media_config &)> &setup)
{
	pj_status_t st = pjsua_create();
	if (st)
		return st;
	pool = pjsua_pool_create("driver", 1000, 1000);
	pjsua_config cfg;
	pjsua_logging_config log;
	pjsua_media_config media;
	pjsua_config_default(&cfg);
	pjsua_logging_config_default(&log);
	pjsua_media_config_default(&media);
	log.console_level = level;
	setup(cfg, media);
	st = pjsua_init(&cfg, &log, &media);
	if (!st)
		st = pjsua_start();
	return st;
}

// add ID REG REALM USER PASS PROXY|- [REG_TIMEOUT]
inline void add_account(std::istringstream &in)
{
	std::string id, reg, realm, user, pass, proxy;
	unsigned timeout = 0;
	in >> id >> reg >> realm >> user >> pass >> proxy >> timeout;
	pjsua_acc_config cfg;
	pjsua_acc_config_default(&cfg);
	cfg.id = dup(id);
	cfg.reg_uri = dup(reg);
	cfg.cred_count = 1;
	cfg.cred_info[0].realm = dup(realm);
	cfg.cred_info[0].scheme = dup("digest");
	cfg.cred_info[0].username = dup(user);
	cfg.cred_info[0].data_type = PJSIP_CRED_DATA_PLAIN_PASSWD;
	cfg.cred_info[0].data = dup(pass);
	if (!proxy.empty() && proxy != "-") {
		cfg.proxy_cnt = 1;
		cfg.proxy[0] = dup(proxy);
	}
	if (timeout)
		cfg.reg_timeout = timeout;
	pjsua_acc_id acc = -1;
	pj_status_t st = pjsua_acc_add(&cfg, 0, &acc);
	result(st, "acc=" + std::to_string(acc));
}

// A command: its name, the first word of a line, and what runs it with the
// rest of the line. A handler sets stop_reading to end the loop.
struct command {
	const char *name;
	void (*run)(std::istringstream &args);
};

inline bool stop_reading;

// Runs the commands of standard input, one a line (empty and "#" lines
// skipped), until end of input or stop_reading; an unknown command gets
// the line unknown.
template <size_t N>
void run_commands(const command (&table)[N], const char *unknown)
{
	std::string line;
	while (!stop_reading && std::getline(std::cin, line)) {
		std::istringstream in(line);
		std::string name;
		in >> name;
		if (name.empty() || name[0] == '#')
			continue;
		auto c = std::find_if(std::begin(table), std::end(table),
				      [&name](const command &c) { return name == c.name; });
		if (c == std::end(table))
			out("%s", unknown);
		else
			c->run(in);
	}
}

} // namespace driver
