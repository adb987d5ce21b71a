/* core_log.cpp - console logging at the configured level, secrets hidden. */
#include "core.h"
#include "core_internal.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <strings.h>
#include <sys/time.h>

#define DEBUG_MODULE "pjsua"
#define DEBUG_LEVEL 0
#include <re_dbg.h>

namespace {
std::atomic<int> g_level{4};
std::mutex g_log_mtx;

bool starts_with_nocase(const std::string &s, size_t at, const char *prefix)
{
	size_t n = strlen(prefix);
	return s.size() - at >= n && strncasecmp(s.c_str() + at, prefix, n) == 0;
}

/* What the console may show of text from the network: line feeds, tabs and
 * the carriage return of a CRLF as they are; other control characters (C0,
 * DEL, C1) and bytes that are not UTF-8 as \xNN, so that no terminal
 * control sequence gets through. */
std::string console_safe(const std::string &in)
{
	std::string out;
	out.reserve(in.size());
	auto escape = [&out](unsigned char c) {
		char hex[5];
		snprintf(hex, sizeof hex, "\\x%02x", c);
		out += hex;
	};
	size_t i = 0;
	while (i < in.size()) {
		unsigned char c = (unsigned char)in[i];
		size_t n = core_utf8_len(in.data(), in.size(), i);
		bool crlf = c == '\r' && i + 1 < in.size() && in[i + 1] == '\n';
		bool c1 = n == 2 && c == 0xc2 && (unsigned char)in[i + 1] <= 0x9f;
		if (n == 0 || (n == 1 && (c < 0x20 || c == 0x7f) && c != '\n' && c != '\t' && !crlf)) {
			escape(c);
			i++;
		} else if (c1) {
			escape(c);
			escape((unsigned char)in[i + 1]);
			i += 2;
		} else {
			out.append(in, i, n);
			i += n;
		}
	}
	return out;
}

/* libre's own warnings: console lines of the layer instead of standard
 * error, at the console level */
void libre_print_handler(int level, const char *p, size_t len, void *arg)
{
	(void)arg;
	int lv = level <= DBG_ERR ? 1 : level == DBG_WARNING ? 2
		 : level == DBG_NOTICE ? 3 : level == DBG_INFO ? 4 : 5;
	if (!core_log_enabled(lv) || !p)
		return;
	std::string text = core_utf8(p, len);
	size_t i = 0;
	while (i < text.size()) {
		size_t eol = text.find('\n', i);
		if (eol == std::string::npos)
			eol = text.size();
		if (eol > i)
			core_log(lv, "libre", "%s", text.substr(i, eol - i).c_str());
		i = eol + 1;
	}
}
} // namespace

void core_log_capture_libre(bool on)
{
	dbg_handler_set(on ? libre_print_handler : nullptr, nullptr);
}

bool core_log_enabled(int level)
{
	return level <= g_level.load();
}

void core_log_set_level(int level)
{
	g_level = level < 0 ? 0 : (level > 6 ? 6 : level);
}

void core_log(int level, const char *sender, const char *fmt, ...)
{
	if (!core_log_enabled(level))
		return;
	char small[1024];
	va_list ap;
	va_start(ap, fmt);
	int n = vsnprintf(small, sizeof small, fmt, ap);
	va_end(ap);
	std::string text;
	if (n >= (int)sizeof small) {
		text.resize(n + 1);
		va_start(ap, fmt);
		vsnprintf(&text[0], n + 1, fmt, ap);
		va_end(ap);
		text.resize(n);
	} else {
		text = n > 0 ? small : "";
	}
	text = console_safe(core_redact(text));
	struct timeval tv;
	gettimeofday(&tv, nullptr);
	struct tm tm;
	localtime_r(&tv.tv_sec, &tm);
	std::lock_guard<std::mutex> lk(g_log_mtx);
	fprintf(stdout, "%02d:%02d:%02d.%03d %-12s %s\n", tm.tm_hour, tm.tm_min,
		tm.tm_sec, (int)(tv.tv_usec / 1000), sender, text.c_str());
	fflush(stdout);
}

std::string core_redact(const std::string &in)
{
	std::string out;
	out.reserve(in.size());
	size_t i = 0;
	while (i < in.size()) {
		size_t eol = in.find('\n', i);
		if (eol == std::string::npos)
			eol = in.size();
		std::string line = in.substr(i, eol - i);
		if (starts_with_nocase(line, 0, "authorization:") ||
		    starts_with_nocase(line, 0, "proxy-authorization:")) {
			line = line.substr(0, line.find(':') + 1) + " <hidden>";
			if (!in.empty() && eol > 0 && in[eol - 1] == '\r')
				line += '\r';
		}
		/* SDES keys: a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:KEY|... */
		size_t k = 0;
		while ((k = line.find("inline:", k)) != std::string::npos) {
			size_t v = k + 7;
			size_t end = line.find_first_of(" \r\n;", v);
			if (end == std::string::npos)
				end = line.size();
			line.replace(v, end - v, "<hidden>");
			k = v + 8;
		}
		out += line;
		if (eol < in.size())
			out += '\n';
		i = eol + 1;
	}
	return out;
}
