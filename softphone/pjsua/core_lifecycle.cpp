/* core_lifecycle.cpp - pjsua_create/init/start/destroy, defaults, pools and
 * strings, library switches, the SIP stack and its trace. */
#include "core.h"
#include "core_internal.h"
#include "modules.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <sys/resource.h>

pj_bool_t pjsip_use_compact_form = PJ_FALSE;
pj_bool_t pjsip_include_allow_hdr_in_dlg = PJ_TRUE;
pj_bool_t pjmedia_add_rtpmap_for_static_pt = PJ_TRUE;

// Owns the copies made by pj_strdup3. Each string is its own heap block, so growing the deque
// never moves text a caller still points to.
struct pj_pool_t {
	std::string name;
	std::deque<std::unique_ptr<char[]>> blocks;
};

namespace {

std::mutex g_pool_mtx;
std::deque<std::unique_ptr<pj_pool_t>> g_pools;

/* never destroyed: exit() without pjsua_destroy must not release the
 * stack from a static destructor, under a libre thread that may still run */
auto &g_sip = *new re_ptr<struct sip>();
auto &g_dnsc = *new re_ptr<struct dnsc>();
struct tmr g_close_tmr;

void sip_trace_handler(bool tx, enum sip_transp tp, const struct sa *src,
		       const struct sa *dst, const uint8_t *pkt, size_t len,
		       void *arg)
{
	(void)arg;
	if (!core_log_enabled(4))
		return;
	char peer[64];
	// %J prints a struct sa and is known only to libre's printf, so the peer is turned into text
	// before core_log, which uses vsnprintf.
	re_snprintf(peer, sizeof peer, "%J", tx ? dst : src);
	std::string text = core_utf8((const char *)pkt, len);
	core_log(4, "sip", "%s %zu bytes %s %s %s:\n%s", tx ? "TX" : "RX", len,
		 tx ? "to" : "from", sip_transp_name(tp), peer, text.c_str());
}

void sip_exit_handler(void *arg)
{
	(void)arg;
	re_cancel();
}

void close_timeout_handler(void *arg)
{
	(void)arg;
	re_cancel();
}

int sip_stack_alloc()
{
	struct sa nsv[4];
	// In: room in nsv; out: servers found. With none, g_dnsc stays empty and the stack is
	// allocated without a DNS client.
	uint32_t nsn = 4;
	char domain[64] = "";
	if (!dns_srv_get(domain, sizeof domain, nsv, &nsn) && nsn) {
		struct dnsc *dnsc = nullptr;
		dnsc_alloc(&dnsc, nullptr, nsv, nsn);
		g_dnsc.reset(dnsc);
	}
	struct sip *sip = nullptr;
	int err = sip_alloc(&sip, g_dnsc.get(), 32, 32, 32, "tolvo pjsua layer",
			    sip_exit_handler, nullptr);
	if (err)
		return err;
	g_sip.reset(sip);
	sip_set_trace_handler(sip, sip_trace_handler);
	return 0;
}

/* The modules' steps in their order (modules.h): start-up once the SIP
 * stack exists, shutdown while it still runs, release after it closed. */
int modules_init()
{
	int err = presence_module_init();
	if (!err)
		err = im_module_init();
	if (err)
		return err;
	call_module_init();
	media_module_init();
	return 0;
}

void modules_shutdown()
{
	call_module_shutdown();
	media_module_shutdown();
	buddy_module_shutdown();
	presence_module_shutdown();
	acc_module_shutdown();
}

// Runs for a normal end, a failed start-up and a destroy without pjsua_init, so g_sip may be
// empty. Modules let go of their libre objects before the stack goes, and the DNS client, which
// the stack was given, goes last.
void release_stack()
{
	if (g_sip)
		sip_close(g_sip.get(), true);
	buddy_module_free();
	presence_module_free();
	im_module_free();
	call_module_free();
	acc_module_free();
	g_sip.reset();
	transport_module_free();
	g_dnsc.reset();
}

/* libre's descriptor table holds 1,024 by default: as many as the process
 * may open, up to a size that keeps the table small. */
int descriptor_limit()
{
	// A soft limit of 256 gives 1024, 4096 stays 4096, and 1,048,576 or no limit gives 65,536.
	const rlim_t most = 1 << 16;
	struct rlimit rl;
	if (getrlimit(RLIMIT_NOFILE, &rl))
		return 1024;
	rlim_t n = rl.rlim_cur == RLIM_INFINITY ? most : std::min(rl.rlim_cur, most);
	return (int)std::max<rlim_t>(n, 1024);
}

} // namespace

/* ---- strings and pools ---- */

pj_str_t pj_str(char *str)
{
	pj_str_t s;
	s.ptr = str;
	s.slen = str ? (pj_ssize_t)strlen(str) : 0;
	return s;
}

// Returns an empty string with a null ptr for a null pool, a null or empty src or no memory, so
// callers can't tell these apart. The terminator is copied but not counted: "abc" takes 4 bytes
// and has slen 3.
pj_str_t pj_strdup3(pj_pool_t *pool, const char *src)
{
	pj_str_t s = {nullptr, 0};
	if (!pool || !src || !*src)
		return s;
	size_t n = strlen(src);
	std::unique_ptr<char[]> copy(new (std::nothrow) char[n + 1]);
	if (!copy)
		return s;
	memcpy(copy.get(), src, n + 1);
	s.ptr = copy.get();
	s.slen = (pj_ssize_t)n;
	std::lock_guard<std::mutex> lk(g_pool_mtx);
	// Moving the owner leaves the array where it is, so s.ptr set above stays valid.
	pool->blocks.push_back(std::move(copy));
	return s;
}

// The pool belongs to g_pools; the caller's pointer is good until pjsua_destroy. Both sizes are
// ignored, as each string is allocated on demand.
pj_pool_t *pjsua_pool_create(const char *name, size_t init_size,
			     size_t increment)
{
	(void)init_size;
	(void)increment;
	if (!core_created())
		return nullptr;
	std::unique_ptr<pj_pool_t> pool(new (std::nothrow) pj_pool_t);
	if (!pool)
		return nullptr;
	pool->name = name ? name : "";
	std::lock_guard<std::mutex> lk(g_pool_mtx);
	g_pools.push_back(std::move(pool));
	return g_pools.back().get();
}

/* ---- defaults ---- */

void pjsua_config_default(pjsua_config *cfg)
{
	memset(cfg, 0, sizeof *cfg);
	cfg->max_calls = 4;
	cfg->thread_cnt = 1;
	cfg->use_srtp = PJMEDIA_SRTP_DISABLED;
	cfg->srtp_secure_signaling = 1;
}

void pjsua_logging_config_default(pjsua_logging_config *cfg)
{
	memset(cfg, 0, sizeof *cfg);
	cfg->console_level = 4;
}

void pjsua_media_config_default(pjsua_media_config *cfg)
{
	memset(cfg, 0, sizeof *cfg);
	cfg->clock_rate = 16000;
	cfg->snd_clock_rate = 0;
	cfg->quality = 8;
	cfg->audio_frame_ptime = 20;
	cfg->ec_tail_len = 200;
	cfg->snd_auto_close_time = 1;
	cfg->turn_conn_type = PJ_TURN_TP_UDP;
	cfg->turn_auth_cred.type = PJ_STUN_AUTH_CRED_STATIC;
}

void pjsua_transport_config_default(pjsua_transport_config *cfg)
{
	memset(cfg, 0, sizeof *cfg);
}

void pjsua_acc_config_default(pjsua_acc_config *cfg)
{
	memset(cfg, 0, sizeof *cfg);
	cfg->reg_timeout = 300;
	const pjsua_config &ua = core_ua_config();
	// A running layer passes on the SRTP choice given to pjsua_init; otherwise the values equal
	// those of pjsua_config_default.
	if (core_running()) {
		cfg->use_srtp = ua.use_srtp;
		cfg->srtp_secure_signaling = ua.srtp_secure_signaling;
	} else {
		cfg->use_srtp = PJMEDIA_SRTP_DISABLED;
		cfg->srtp_secure_signaling = 1;
	}
}

void pjsua_buddy_config_default(pjsua_buddy_config *cfg)
{
	memset(cfg, 0, sizeof *cfg);
}

/* ---- life cycle ---- */

pj_status_t pjsua_create(void)
{
	if (core_created())
		return PJ_EINVALIDOP;
	int err = libre_init();
	if (err)
		return core_status(err);
	err = fd_setsize(descriptor_limit());
	if (err) {
		// Undoes libre_init and leaves the layer not created, so pjsua_create may be called again.
		libre_close();
		return core_status(err);
	}
	core_log_capture_libre(true);
	core_set_created();
	return PJ_SUCCESS;
}

pj_status_t pjsua_init(const pjsua_config *ua_cfg,
		       const pjsua_logging_config *log_cfg,
		       const pjsua_media_config *media_cfg)
{
	if (!core_created() || core_running() || core_quitting())
		return PJ_EINVALIDOP;
	pjsua_config ua;
	pjsua_logging_config lg;
	pjsua_media_config media;
	if (ua_cfg) ua = *ua_cfg; else pjsua_config_default(&ua);
	if (log_cfg) lg = *log_cfg; else pjsua_logging_config_default(&lg);
	if (media_cfg) media = *media_cfg; else pjsua_media_config_default(&media);
	// Checked before the level and the configuration are stored, so a refused call changes
	// nothing.
	if (ua.max_calls < 1 || ua.max_calls > PJSUA_MAX_CALLS)
		return PJ_EINVAL;
	core_log_set_level((int)lg.console_level);
	core_store_config(ua, media);

	int err = 0;
	// Two results: st is core_exec's own, err that of the start-up inside it. A half-built stack
	// is released in the same step, so a later pjsua_init starts from nothing.
	pj_status_t st = core_exec([&] {
		err = sip_stack_alloc();
		if (!err)
			err = modules_init();
		if (err)
			release_stack();
	});
	if (st)
		return st;
	if (err) {
		core_log(1, "pjsua_core", "SIP stack start-up failed: %s",
			 strerror(err));
		return core_status(err);
	}
	err = core_thread_start();
	if (err) {
		core_exec(release_stack);
		return core_status(err);
	}
	core_log(4, "pjsua_core", "pjsua started: %u calls at most", ua.max_calls);
	return PJ_SUCCESS;
}

pj_status_t pjsua_start(void)
{
	// pjsua_init has already started the thread, so this only reports whether the layer runs.
	return core_running() ? PJ_SUCCESS : PJ_EINVALIDOP;
}

pj_status_t pjsua_reconfigure_logging(const pjsua_logging_config *c)
{
	if (!c)
		return PJ_EINVAL;
	core_log_set_level((int)c->console_level);
	return PJ_SUCCESS;
}

// Without pjsua_create this succeeds and does nothing, so a second destroy after the first
// succeeds too; during a shutdown it is refused.
pj_status_t pjsua_destroy(void)
{
	if (!core_created())
		return PJ_SUCCESS;
	if (core_quitting())
		return PJ_EINVALIDOP;
	bool was_running = core_running();
	if (was_running) {
		core_set_quitting();
		core_log(4, "pjsua_core", "shutting down");
		core_exec([] {
			modules_shutdown();
			/* wait briefly for the responses, then stop the loop */
			tmr_init(&g_close_tmr);
			// The loop ends when the stack has closed (sip_exit_handler) or after 1000 ms,
			// whichever comes first; without the timer an unanswered request could hold up
			// core_thread_join.
			tmr_start(&g_close_tmr, 1000, close_timeout_handler, nullptr);
			sip_close(g_sip.get(), false);
		});
		core_thread_join();
		// Still armed when the stack closed first; it must be off before libre_close.
		tmr_cancel(&g_close_tmr);
		if (!core_dispatcher_stop(1500))
			core_log(2, "pjsua_core",
				 "a callback is still running; its thread is left behind");
	}
	core_exec(release_stack);
	{
		std::lock_guard<std::mutex> lk(g_pool_mtx);
		// Every string from pj_strdup3 and every pool pointer is invalid from here on.
		g_pools.clear();
	}
	core_set_destroyed();
	core_log_capture_libre(false);
	libre_close();
	return PJ_SUCCESS;
}

/* ---- stack access ---- */

struct sip *core_sip()
{
	return g_sip.get();
}

// Matches without regard to case: "content-type" gives "c" when compact forms are on. A name not
// in the table comes back as the caller's own pointer.
const char *core_hdr(const char *name)
{
	static const struct { const char *full, *compact; } forms[] = {
		{"Content-Type", "c"}, {"Content-Length", "l"}, {"Contact", "m"},
		{"Event", "o"}, {"Supported", "k"}, {"From", "f"}, {"To", "t"},
		{"Call-ID", "i"}, {"Via", "v"}, {"Subject", "s"},
	};
	if (!pjsip_use_compact_form)
		return name;
	for (const auto &f : forms)
		if (!strcasecmp(f.full, name))
			return f.compact;
	return name;
}

const char *core_allow_hdr_in_dlg()
{
	if (!pjsip_include_allow_hdr_in_dlg)
		return "";
	return "Allow: INVITE, ACK, BYE, CANCEL, OPTIONS, MESSAGE, SUBSCRIBE, NOTIFY, INFO\r\n";
}
