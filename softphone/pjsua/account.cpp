/* account.cpp - accounts, digest registration and account lookup. */
#include "account.h"
#include "core.h"
#include "modules.h"
#include "presence.h"
#include "transport.h"

#include <array>
#include <cstring>
#include <strings.h>

namespace {

struct credential {
	std::string realm, user, pass;
};

/* Credentials of a registration, owned by libre (the unregistration after
 * pjsua_acc_del may still be challenged). */
struct reg_auth {
	std::vector<credential> creds;
	unsigned calls = 0;
};

void reg_auth_destructor(void *arg)
{
	static_cast<reg_auth *>(arg)->~reg_auth();
}

reg_auth *reg_auth_alloc(const std::vector<credential> &creds)
{
	void *mem = mem_zalloc(sizeof(reg_auth), reg_auth_destructor);
	if (!mem)
		return nullptr;
	reg_auth *ra = new (mem) reg_auth;
	ra->creds = creds;
	return ra;
}

struct account {
	acc_snapshot info;
	unsigned gen = 0;
	std::string reg_uri;
	unsigned reg_timeout = 300;
	std::vector<credential> creds;
	re_ptr<reg_auth> auth;
	re_ptr<struct sipreg> reg;
	int status = 0;
	~account()
	{
		if (auth)
			auth->calls = 0; /* the unregistration may authenticate once */
		reg.reset();
	}
};

/* The credential that answers a challenge of realm, or EAUTH. */
int answer_challenge(const std::vector<credential> &creds, const char *realm,
		     char **user, char **pass)
{
	for (auto &c : creds) {
		if (c.realm != "*" && strcasecmp(c.realm.c_str(), realm ? realm : ""))
			continue;
		int err = str_dup(user, c.user.c_str());
		if (!err)
			err = str_dup(pass, c.pass.c_str());
		return err;
	}
	core_log(2, "pjsua_acc", "no credential for realm \"%s\"",
		 core_utf8(realm ? realm : "", realm ? strlen(realm) : 0).c_str());
	return EAUTH;
}

/* Registration challenges: refused from the second one on within one
 * request, so a registrar that challenges again ends in a failure. */
int reg_auth_handler(char **user, char **pass, const char *realm, void *arg)
{
	reg_auth *ra = static_cast<reg_auth *>(arg);
	if (++ra->calls > 1)
		return EAUTH;
	return answer_challenge(ra->creds, realm, user, pass);
}

std::mutex g_acc_mtx;                 /* guards the table for snapshots */
/* never destroyed: exit() without pjsua_destroy must not unregister from a
 * static destructor, after libre and OpenSSL are gone */
auto &g_accs = *new std::array<std::unique_ptr<account>, PJSUA_MAX_ACC>();
core_ids g_acc_ids(PJSUA_MAX_ACC);
int g_default_acc = -1;
unsigned g_gen = 0;

account *acc_find(int id)
{
	if (id < 0 || id >= PJSUA_MAX_ACC)
		return nullptr;
	return g_accs[id].get();
}

bool acc_alive(int id, unsigned gen)
{
	std::lock_guard<std::mutex> lk(g_acc_mtx);
	account *a = acc_find(id);
	return a && a->gen == gen;
}

/* A proxy as libre takes a route: bare, sendable, without ";lr" (libre
 * writes the Route header with ";lr" itself). */
std::string route_uri(const std::string &proxy)
{
	std::string uri;
	if (!core_parse_nameaddr(proxy, &uri, nullptr))
		return std::string();
	return core_route_uri(uri);
}

void report_reg_state(account *a, int code)
{
	a->status = code;
	int id = a->info.id;
	unsigned gen = a->gen;
	core_log(3, "pjsua_acc", "%s: registration %s: %d %s", a->info.aor.c_str(),
		 code / 100 == 2 ? "success" : "failed", code,
		 core_reason_phrase(code));
	core_post_for(g_acc_ids, id, [id, gen] {
		if (!acc_alive(id, gen) || core_quitting())
			return;
		if (core_callbacks().on_reg_state)
			core_callbacks().on_reg_state(id);
	});
}

void reg_resp_handler(int err, const struct sip_msg *msg, void *arg)
{
	account *a = static_cast<account *>(arg);
	int code;
	if (err)
		code = (err == ETIMEDOUT) ? 408 : 503;
	else if (!msg)
		code = 500;
	else
		code = msg->scode;
	if (code < 200)
		return;
	if (a->auth)
		a->auth->calls = 0;
	report_reg_state(a, code);
}

int start_registration(account *a)
{
	const char *routev[PJSUA_ACC_MAX_PROXIES];
	uint32_t routec = 0;
	std::vector<std::string> routes = transport_request_routes(a->info.routes, a->reg_uri);
	for (auto &r : routes)
		if (routec < PJSUA_ACC_MAX_PROXIES)
			routev[routec++] = r.c_str();
	std::string cuser = a->info.user.empty() ? "pjsua" : a->info.user;
	a->auth.reset(reg_auth_alloc(a->creds));
	if (!a->auth)
		return ENOMEM;
	struct sipreg *reg = nullptr;
	int err = sipreg_register(&reg, core_sip(), a->reg_uri.c_str(),
				  a->info.aor.c_str(),
				  a->info.display.empty() ? nullptr : a->info.display.c_str(),
				  a->info.aor.c_str(), a->reg_timeout, cuser.c_str(),
				  routec ? routev : nullptr, routec, 0,
				  reg_auth_handler, a->auth.get(), true,
				  reg_resp_handler, a, nullptr, nullptr);
	if (!err)
		a->reg.reset(reg);
	return err;
}

/* Adds a filled account to the table; writes the id. */
pj_status_t acc_insert(std::unique_ptr<account> a, bool is_default, int *id_out)
{
	int id = g_acc_ids.alloc();
	if (id < 0)
		return PJ_ETOOMANY;
	a->info.id = id;
	a->gen = ++g_gen;
	account *raw = a.get();
	{
		std::lock_guard<std::mutex> lk(g_acc_mtx);
		g_accs[id] = std::move(a);
		if (is_default || g_default_acc < 0)
			g_default_acc = id;
	}
	if (id_out)
		*id_out = id;
	(void)raw;
	return PJ_SUCCESS;
}

void acc_remove(int id)
{
	std::unique_ptr<account> gone;
	{
		std::lock_guard<std::mutex> lk(g_acc_mtx);
		gone = std::move(g_accs[id]);
		if (g_default_acc == id) {
			g_default_acc = -1;
			for (int i = 0; i < PJSUA_MAX_ACC; ++i)
				if (g_accs[i]) {
					g_default_acc = i;
					break;
				}
		}
	}
	presence_acc_removed(id);
	gone.reset(); /* mem_deref of the registration sends Expires: 0 */
	g_acc_ids.release(id);
}

bool user_host_match(const account &a, const struct uri &u, bool host_too)
{
	struct sip_addr addr;
	struct pl pl;
	pl_set_str(&pl, a.info.aor.c_str());
	if (sip_addr_decode(&addr, &pl))
		return false;
	if (pl_cmp(&addr.uri.user, &u.user))
		return false;
	return !host_too || !pl_casecmp(&addr.uri.host, &u.host);
}

} // namespace

pj_status_t pjsua_acc_add(const pjsua_acc_config *cfg, pj_bool_t is_default,
			  pjsua_acc_id *p_acc_id)
{
	if (!cfg)
		return PJ_EINVAL;
	if (!core_running())
		return PJ_EINVALIDOP;
	auto a = std::make_unique<account>();
	a->info.uri = core_str(&cfg->id);
	if (!core_parse_nameaddr(a->info.uri, &a->info.aor, &a->info.display)) {
		core_log(1, "pjsua_acc", "invalid account id \"%s\"",
			 core_utf8(a->info.uri.data(), a->info.uri.size()).c_str());
		return PJ_EINVAL;
	}
	{
		struct sip_addr addr;
		struct pl pl;
		pl_set_str(&pl, a->info.aor.c_str());
		if (!sip_addr_decode(&addr, &pl))
			a->info.user.assign(addr.uri.user.p ? addr.uri.user.p : "", addr.uri.user.l);
	}
	a->reg_uri = core_str(&cfg->reg_uri);
	if (!a->reg_uri.empty() && !core_parse_nameaddr(a->reg_uri, &a->reg_uri, nullptr)) {
		core_log(1, "pjsua_acc", "invalid registrar URI");
		return PJ_EINVAL;
	}
	a->reg_uri = core_sendable_uri(a->reg_uri);
	a->reg_timeout = cfg->reg_timeout ? cfg->reg_timeout : 300;
	for (unsigned i = 0; i < cfg->cred_count && i < PJSIP_MAX_CRED; ++i) {
		const pjsip_cred_info &ci = cfg->cred_info[i];
		a->creds.push_back({core_str(&ci.realm), core_str(&ci.username),
				    core_str(&ci.data)});
	}
	for (unsigned i = 0; i < cfg->proxy_cnt && i < PJSUA_ACC_MAX_PROXIES; ++i) {
		std::string r = route_uri(core_str(&cfg->proxy[i]));
		if (r.empty()) {
			core_log(1, "pjsua_acc", "invalid proxy URI");
			return PJ_EINVAL;
		}
		a->info.routes.push_back(r);
	}
	a->info.use_srtp = cfg->use_srtp;
	a->info.srtp_secure_signaling = cfg->srtp_secure_signaling;

	return core_exec_status([&]() -> pj_status_t {
		pjsua_acc_id before = p_acc_id ? *p_acc_id : -1;
		account *raw = a.get();
		pj_status_t st = acc_insert(std::move(a), is_default, p_acc_id);
		if (st)
			return st;
		core_log(3, "pjsua_acc", "account %d added: %s", raw->info.id,
			 raw->info.aor.c_str());
		if (raw->reg_uri.empty())
			return PJ_SUCCESS;
		int err = start_registration(raw);
		if (err) {
			core_log(1, "pjsua_acc", "unable to register %s: %s",
				 raw->info.aor.c_str(), strerror(err));
			acc_remove(raw->info.id);
			if (p_acc_id)
				*p_acc_id = before;
			return core_status(err);
		}
		return PJ_SUCCESS;
	});
}

pj_status_t pjsua_acc_add_local(pjsua_transport_id tid, pj_bool_t is_default,
				pjsua_acc_id *p_acc_id)
{
	if (!core_running())
		return PJ_EINVALIDOP;
	transport_snapshot tp;
	if (!transport_get(tid, &tp))
		return PJ_EINVAL;
	auto a = std::make_unique<account>();
	a->info.local = true;
	a->info.tp = tp.tp;
	std::string hostport = tp.public_addr.empty() ? "" : tp.public_addr;
	char buf[80];
	if (hostport.empty())
		re_snprintf(buf, sizeof buf, "%J", &tp.laddr);
	else
		re_snprintf(buf, sizeof buf, "%s:%u", hostport.c_str(), sa_port(&tp.laddr));
	a->info.aor = std::string("sip:") + buf;
	if (tp.tp == SIP_TRANSP_TCP)
		a->info.aor += ";transport=tcp";
	else if (tp.tp == SIP_TRANSP_TLS)
		a->info.aor += ";transport=tls";
	a->info.uri = "<" + a->info.aor + ">";
	a->info.use_srtp = core_ua_config().use_srtp;
	a->info.srtp_secure_signaling = core_ua_config().srtp_secure_signaling;
	return core_exec_status([&]() -> pj_status_t {
		return acc_insert(std::move(a), is_default, p_acc_id);
	});
}

pj_status_t pjsua_acc_del(pjsua_acc_id acc_id)
{
	return core_exec_status([&]() -> pj_status_t {
		if (!acc_find(acc_id))
			return PJ_EINVAL;
		core_log(3, "pjsua_acc", "account %d deleted", acc_id);
		acc_remove(acc_id);
		return PJ_SUCCESS;
	});
}

pj_status_t pjsua_acc_get_info(pjsua_acc_id acc_id, pjsua_acc_info *info)
{
	if (!info)
		return PJ_EINVAL;
	return core_exec_status([&]() -> pj_status_t {
		account *a = acc_find(acc_id);
		if (!a)
			return PJ_EINVAL;
		memset(info, 0, sizeof *info);
		info->id = acc_id;
		const char *text = a->status ? core_reason_phrase(a->status) : "";
		size_t half = sizeof info->buf_ / 2;
		info->acc_uri = core_copy_out(info->buf_, half, a->info.uri);
		info->status_text = core_copy_out(info->buf_ + half, half, text);
		info->status = a->status;
		info->online_status = presence_acc_online(acc_id);
		return PJ_SUCCESS;
	});
}

/* ---- core account API ---- */

bool acc_get(int acc_id, acc_snapshot *out)
{
	std::lock_guard<std::mutex> lk(g_acc_mtx);
	account *a = acc_find(acc_id);
	if (!a)
		return false;
	if (out)
		*out = a->info;
	return true;
}

int acc_for_target(const std::string &target)
{
	std::string uri;
	std::lock_guard<std::mutex> lk(g_acc_mtx);
	if (core_parse_nameaddr(target, &uri, nullptr)) {
		struct sip_addr t;
		struct pl pl;
		pl_set_str(&pl, uri.c_str());
		if (!sip_addr_decode(&t, &pl)) {
			for (auto &a : g_accs) {
				if (!a || a->info.local)
					continue;
				struct sip_addr addr;
				struct pl apl;
				pl_set_str(&apl, a->info.aor.c_str());
				if (!sip_addr_decode(&addr, &apl) &&
				    !pl_casecmp(&addr.uri.host, &t.uri.host))
					return a->info.id;
			}
		}
	}
	if (g_default_acc >= 0)
		return g_default_acc;
	for (auto &a : g_accs)
		if (a)
			return a->info.id;
	return -1;
}

int acc_for_request(const struct sip_msg *msg)
{
	std::lock_guard<std::mutex> lk(g_acc_mtx);
	for (int pass = 0; msg && pass < 2; ++pass)
		for (auto &a : g_accs)
			if (a && !a->info.local &&
			    (user_host_match(*a, msg->uri, pass == 0) ||
			     user_host_match(*a, msg->to.uri, pass == 0)))
				return a->info.id;
	return g_default_acc;
}

acc_auth *acc_auth_alloc(int acc_id)
{
	void *mem = mem_zalloc(sizeof(acc_auth), nullptr);
	if (!mem)
		return nullptr;
	acc_auth *a = new (mem) acc_auth;
	a->acc_id = acc_id;
	return a;
}

int acc_auth_handler(char **user, char **pass, const char *realm, void *arg)
{
	acc_auth *auth = static_cast<acc_auth *>(arg);
	if (!auth || ++auth->calls > 1)
		return EAUTH;
	std::vector<credential> creds;
	{
		std::lock_guard<std::mutex> lk(g_acc_mtx);
		account *a = acc_find(auth->acc_id);
		if (!a)
			return EAUTH;
		creds = a->creds;
	}
	return answer_challenge(creds, realm, user, pass);
}

/* ---- shutdown ---- */

void acc_module_shutdown()
{
	for (int i = 0; i < PJSUA_MAX_ACC; ++i)
		if (g_accs[i])
			acc_remove(i);
}

void acc_module_free()
{
	std::lock_guard<std::mutex> lk(g_acc_mtx);
	for (auto &a : g_accs)
		a.reset();
	g_default_acc = -1;
	g_acc_ids.reset();
}
