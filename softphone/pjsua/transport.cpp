/* transport.cpp - UDP, TCP and TLS transports; TLS peer verification. */
#include "transport.h"
#include "core.h"
#include "modules.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <map>
#include <netdb.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <set>
#include <sys/socket.h>
#include <unistd.h>

namespace {

struct transport {
	transport_snapshot info;
	re_ptr<struct tls> tls;
};

std::mutex g_tp_mtx;                 /* guards g_tps for snapshots */
std::vector<std::unique_ptr<transport>> g_tps;

/* Host names the layer sent to over TLS, by address, so that a server's
 * certificate can be checked against the name the URI gave. */
struct tls_names {
	std::set<std::string> all;
	std::string latest; /* for SNI */
};
std::mutex g_names_mtx;
std::map<std::string, tls_names> g_tls_names;

/* libre's TLS connection record (1.1.0): the layout is checked against the
 * SSL object before use, and verification fails closed when it differs. */
struct re_tls_conn_layout {
	SSL *ssl;
	void *biomet;
	BIO *sbio_out;
	BIO *sbio_in;
	void *th;
	struct tcp_conn *tcp;
};

bool peer_address(SSL *ssl, std::string *ip)
{
	BIO *wbio = SSL_get_wbio(ssl);
	auto *tc = wbio ? static_cast<re_tls_conn_layout *>(BIO_get_data(wbio)) : nullptr;
	if (!tc || tc->ssl != ssl || tc->sbio_out != wbio ||
	    tc->sbio_in != SSL_get_rbio(ssl) || !tc->tcp)
		return false;
	struct sa peer;
	if (tcp_conn_peer_get(tc->tcp, &peer))
		return false;
	char buf[64];
	re_snprintf(buf, sizeof buf, "%j", &peer);
	*ip = buf;
	return true;
}

/* Client side: the server's certificate must match the address we
 * connected to, or a host name we resolved to that address. */
int verify_handler(int ok, X509_STORE_CTX *store)
{
	if (!ok) {
		int e = X509_STORE_CTX_get_error(store);
		core_log(2, "pjsua_tls", "certificate verification failed: %s",
			 X509_verify_cert_error_string(e));
		return 0;
	}
	if (X509_STORE_CTX_get_error_depth(store) != 0)
		return ok;
	SSL *ssl = (SSL *)X509_STORE_CTX_get_ex_data(
		store, SSL_get_ex_data_X509_STORE_CTX_idx());
	if (!ssl || SSL_is_server(ssl))
		return ok;
	X509 *cert = X509_STORE_CTX_get_current_cert(store);
	std::string ip;
	if (!peer_address(ssl, &ip)) {
		core_log(2, "pjsua_tls", "cannot tell the TLS peer's address: refused");
		return 0;
	}
	bool match = X509_check_ip_asc(cert, ip.c_str(), 0) == 1;
	if (!match) {
		std::lock_guard<std::mutex> lk(g_names_mtx);
		auto it = g_tls_names.find(ip);
		if (it != g_tls_names.end())
			for (auto &name : it->second.all)
				if (X509_check_host(cert, name.c_str(), 0, 0, nullptr) == 1)
					match = true;
	}
	if (!match) {
		core_log(2, "pjsua_tls", "certificate does not match %s", ip.c_str());
		X509_STORE_CTX_set_error(store, X509_V_ERR_HOSTNAME_MISMATCH);
		return 0;
	}
	return 1;
}

/* Client side: the server name (SNI) is the host name the URI gave, when
 * the address we connect to was resolved from one. libre makes the TLS
 * connections itself, so it is set as each handshake starts. */
void info_handler(const SSL *cssl, int where, int ret)
{
	(void)ret;
	SSL *ssl = const_cast<SSL *>(cssl);
	if (!(where & SSL_CB_HANDSHAKE_START) || SSL_is_server(ssl) ||
	    SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name))
		return;
	std::string ip, name;
	if (!peer_address(ssl, &ip))
		return;
	{
		std::lock_guard<std::mutex> lk(g_names_mtx);
		auto it = g_tls_names.find(ip);
		if (it == g_tls_names.end())
			return;
		name = it->second.latest;
	}
	SSL_set_tlsext_host_name(ssl, name.c_str());
}

int tls_setup(transport &t, const pjsua_transport_config &cfg)
{
	std::string cert = core_str(&cfg.tls_setting.cert_file);
	std::string key = core_str(&cfg.tls_setting.privkey_file);
	std::string ca = core_str(&cfg.tls_setting.ca_list_file);
	struct tls *tls = nullptr;
	int err = tls_alloc(&tls, TLS_METHOD_SSLV23,
			    (!cert.empty() && (key.empty() || key == cert)) ? cert.c_str() : nullptr,
			    nullptr);
	if (err)
		return err;
	t.tls.reset(tls);
	SSL_CTX *ctx = (SSL_CTX *)tls_openssl_context(tls);
	if (!cert.empty() && !key.empty() && key != cert) {
		if (SSL_CTX_use_certificate_chain_file(ctx, cert.c_str()) != 1 ||
		    SSL_CTX_use_PrivateKey_file(ctx, key.c_str(), SSL_FILETYPE_PEM) != 1)
			return EINVAL;
	}
	t.info.has_cert = !cert.empty();
	SSL_CTX_set_default_verify_paths(ctx);
	if (!ca.empty() && SSL_CTX_load_verify_locations(ctx, ca.c_str(), nullptr) != 1)
		return EINVAL;
	SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, verify_handler);
	SSL_CTX_set_info_callback(ctx, info_handler);
	if (!t.info.has_cert)
		core_log(2, "pjsua_tls",
			 "TLS listener has no certificate: incoming TLS connections "
			 "cannot be accepted (outgoing TLS works)");
	return 0;
}

int default_bind_addr(struct sa *sa)
{
	if (!net_default_source_addr_get(AF_INET, sa))
		return 0;
	return sa_set_str(sa, "127.0.0.1", 0);
}

/* 0 when 127.0.0.1:port can be bound for the transport, else the errno. */
int loopback_port_busy(enum sip_transp tp, unsigned port)
{
	int fd = socket(AF_INET, tp == SIP_TRANSP_UDP ? SOCK_DGRAM : SOCK_STREAM, 0);
	if (fd < 0)
		return errno;
	int one = 1;
	if (tp != SIP_TRANSP_UDP)
		setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
	struct sockaddr_in sin = {};
	sin.sin_family = AF_INET;
	sin.sin_port = htons((uint16_t)port);
	sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	int err = bind(fd, (struct sockaddr *)&sin, sizeof sin) ? errno : 0;
	close(fd);
	return err;
}

/* Bound to the host's default address, the transport also listens on
 * loopback (libre cannot bind the any address), so that requests to
 * 127.0.0.1 reach it too; requests go out from the default address. */
void add_loopback_companion(transport &t)
{
	struct sa lo;
	sa_set_str(&lo, "127.0.0.1", sa_port(&t.info.laddr));
	int err = t.info.tp == SIP_TRANSP_TLS
			  ? sip_transp_add(core_sip(), SIP_TRANSP_TLS, &lo, t.tls.get())
			  : sip_transp_add(core_sip(), t.info.tp, &lo);
	if (err)
		core_log(3, "pjsua_core", "no %s listener on 127.0.0.1:%u: %s",
			 sip_transp_name(t.info.tp), sa_port(&lo), strerror(err));
}

/* ---- idle incoming connections ----
 * libre accepts every TCP/TLS connection and keeps it while it is used (one
 * that never speaks goes after 32 s). A peer may keep at most
 * IDLE_PER_PEER connections to our listeners that have received nothing
 * for IDLE_AFTER_MS; beyond that the longest idle ones are shut down (libre
 * then closes them). Checked every IDLE_SCAN_MS while a TCP or TLS
 * transport exists. */
const size_t IDLE_PER_PEER = 64;
const uint32_t IDLE_AFTER_MS = 10000;
const uint64_t IDLE_SCAN_MS = 5000;
struct tmr g_idle_tmr;
bool g_idle_scanning = false;

std::set<uint16_t> stream_listener_ports()
{
	std::set<uint16_t> ports;
	std::lock_guard<std::mutex> lk(g_tp_mtx);
	for (auto &t : g_tps)
		if (t && t->info.tp != SIP_TRANSP_UDP)
			ports.insert(sa_port(&t->info.laddr));
	return ports;
}

/* An accepted connection of one of our listeners, idle: its peer's address
 * and how long it has been idle. */
bool idle_incoming(int fd, const std::set<uint16_t> &ports, std::string *peer,
		   uint32_t *idle_ms)
{
	int type = 0, listening = 0;
	socklen_t len = sizeof type;
	if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) || type != SOCK_STREAM)
		return false;
	len = sizeof listening;
	if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &len) || listening)
		return false;
	struct sa local, remote;
	sa_init(&local, AF_UNSPEC);
	sa_init(&remote, AF_UNSPEC);
	if (getsockname(fd, &local.u.sa, &local.len) ||
	    getpeername(fd, &remote.u.sa, &remote.len))
		return false;
	if ((sa_af(&local) != AF_INET && sa_af(&local) != AF_INET6) ||
	    !ports.count(sa_port(&local)))
		return false;
	struct tcp_info ti;
	len = sizeof ti;
	if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &ti, &len) ||
	    ti.tcpi_last_data_recv < IDLE_AFTER_MS)
		return false;
	char buf[64];
	re_snprintf(buf, sizeof buf, "%j", &remote);
	*peer = buf;
	*idle_ms = ti.tcpi_last_data_recv;
	return true;
}

void idle_scan_handler(void *arg)
{
	(void)arg;
	auto ports = stream_listener_ports();
	std::map<std::string, std::vector<std::pair<uint32_t, int>>> by_peer;
	if (DIR *dir = opendir("/proc/self/fd")) {
		while (struct dirent *de = readdir(dir)) {
			char *end = nullptr;
			long fd = strtol(de->d_name, &end, 10);
			if (*end || end == de->d_name || fd == dirfd(dir))
				continue;
			std::string peer;
			uint32_t idle_ms = 0;
			if (idle_incoming((int)fd, ports, &peer, &idle_ms))
				by_peer[peer].push_back({idle_ms, (int)fd});
		}
		closedir(dir);
	}
	for (auto &p : by_peer) {
		auto &conns = p.second;
		if (conns.size() <= IDLE_PER_PEER)
			continue;
		std::sort(conns.begin(), conns.end(), std::greater<>());
		size_t extra = conns.size() - IDLE_PER_PEER;
		for (size_t i = 0; i < extra; ++i)
			shutdown(conns[i].second, SHUT_RDWR);
		core_log(3, "pjsua_core", "%zu idle connections from %s closed (at most %zu kept)",
			 extra, p.first.c_str(), IDLE_PER_PEER);
	}
	tmr_start(&g_idle_tmr, IDLE_SCAN_MS, idle_scan_handler, nullptr);
}

void start_idle_scan()
{
	if (g_idle_scanning)
		return;
	g_idle_scanning = true;
	tmr_init(&g_idle_tmr);
	tmr_start(&g_idle_tmr, IDLE_SCAN_MS, idle_scan_handler, nullptr);
}

enum sip_transp to_libre(pjsip_transport_type_e type)
{
	switch (type) {
	case PJSIP_TRANSPORT_TCP: return SIP_TRANSP_TCP;
	case PJSIP_TRANSPORT_TLS: return SIP_TRANSP_TLS;
	default: return SIP_TRANSP_UDP;
	}
}

/* The address to listen on: the configured one, else the default address
 * (whose loopback companion needs the port as well). */
pj_status_t listen_addr(enum sip_transp tp, const pjsua_transport_config &c,
			const std::string &bound, struct sa *laddr)
{
	if (!bound.empty())
		return sa_set_str(laddr, bound.c_str(), c.port) ? PJ_EINVAL : PJ_SUCCESS;
	default_bind_addr(laddr);
	sa_set_port(laddr, c.port);
	/* the loopback listener added below must be free as well */
	int busy = c.port && !sa_is_loopback(laddr) ? loopback_port_busy(tp, c.port) : 0;
	if (busy) {
		core_log(1, "pjsua_core", "unable to create %s transport on port %u: %s",
			 sip_transp_name(tp), c.port, strerror(busy));
		return core_status(busy);
	}
	return PJ_SUCCESS;
}

/* The stack's listener for t; a failure is logged. */
int add_listener(transport &t, const pjsua_transport_config &c,
		 const std::string &bound, const struct sa *laddr)
{
	int err = 0;
	if (t.info.tp == SIP_TRANSP_TLS) {
		err = tls_setup(t, c);
		if (!err)
			err = sip_transp_add(core_sip(), SIP_TRANSP_TLS, laddr, t.tls.get());
	} else {
		err = sip_transp_add(core_sip(), t.info.tp, laddr);
	}
	if (err)
		core_log(1, "pjsua_core", "unable to create %s transport on %s:%u: %s",
			 sip_transp_name(t.info.tp),
			 bound.empty() ? "default address" : bound.c_str(),
			 c.port, strerror(err));
	return err;
}

/* The address really bound (port 0 takes one the system chose), and the
 * loopback companion of a listener on the default address. */
void settle_addr(transport &t, const struct sa &laddr, unsigned port, bool default_addr)
{
	t.info.laddr = laddr;
	if (!port) {
		struct sa real;
		if (!sip_transp_laddr(core_sip(), &real, t.info.tp, nullptr))
			t.info.laddr = real;
	}
	if (default_addr && !sa_is_loopback(&t.info.laddr))
		add_loopback_companion(t);
}

/* Into the table under the next id, logged. */
void publish(std::unique_ptr<transport> t, pjsua_transport_id *p_id)
{
	std::unique_lock<std::mutex> lk(g_tp_mtx);
	t->info.id = (int)g_tps.size();
	char buf[64];
	re_snprintf(buf, sizeof buf, "%J", &t->info.laddr);
	core_log(3, "pjsua_core", "SIP %s transport started on %s%s%s",
		 sip_transp_name(t->info.tp), buf,
		 t->info.public_addr.empty() ? "" : ", public address ",
		 t->info.public_addr.c_str());
	if (p_id)
		*p_id = t->info.id;
	bool stream = t->info.tp != SIP_TRANSP_UDP;
	g_tps.push_back(std::move(t));
	lk.unlock();
	if (stream)
		start_idle_scan();
}

} // namespace

pj_status_t pjsua_transport_create(pjsip_transport_type_e type,
				   const pjsua_transport_config *cfg,
				   pjsua_transport_id *p_id)
{
	if (!core_running())
		return PJ_EINVALIDOP;
	if (type != PJSIP_TRANSPORT_UDP && type != PJSIP_TRANSPORT_TCP &&
	    type != PJSIP_TRANSPORT_TLS)
		return PJ_EINVAL;
	pjsua_transport_config c;
	if (cfg)
		c = *cfg;
	else
		pjsua_transport_config_default(&c);
	if (c.port > 65535)
		return PJ_EINVAL;
	return core_exec_status([&]() -> pj_status_t {
		auto t = std::make_unique<transport>();
		t->info.tp = to_libre(type);
		t->info.public_addr = core_str(&c.public_addr);
		std::string bound = core_str(&c.bound_addr);
		struct sa laddr;
		pj_status_t st = listen_addr(t->info.tp, c, bound, &laddr);
		if (st != PJ_SUCCESS)
			return st;
		int err = add_listener(*t, c, bound, &laddr);
		if (err)
			return core_status(err);
		settle_addr(*t, laddr, c.port, bound.empty());
		publish(std::move(t), p_id);
		return PJ_SUCCESS;
	});
}

bool transport_get(int id, transport_snapshot *out)
{
	std::lock_guard<std::mutex> lk(g_tp_mtx);
	if (id < 0 || id >= (int)g_tps.size() || !g_tps[id])
		return false;
	if (out)
		*out = g_tps[id]->info;
	return true;
}

void transport_tls_note_host(const std::string &uri)
{
	std::string text = uri.find('<') == std::string::npos ? "<" + uri + ">" : uri;
	struct sip_addr addr;
	struct pl pl;
	pl_set_str(&pl, text.c_str());
	if (sip_addr_decode(&addr, &pl) || !addr.uri.host.l)
		return;
	std::string host(addr.uri.host.p, addr.uri.host.l);
	struct sa sa;
	if (!sa_set_str(&sa, host.c_str(), 0))
		return; /* an address: checked as such */
	bool tls = !pl_strcasecmp(&addr.uri.scheme, "sips");
	struct pl tp;
	if (!msg_param_decode(&addr.uri.params, "transport", &tp) &&
	    !pl_strcasecmp(&tp, "tls"))
		tls = true;
	if (!tls)
		return;
	struct addrinfo hints = {}, *res = nullptr;
	hints.ai_socktype = SOCK_STREAM;
	if (getaddrinfo(host.c_str(), nullptr, &hints, &res))
		return;
	std::lock_guard<std::mutex> lk(g_names_mtx);
	for (struct addrinfo *ai = res; ai; ai = ai->ai_next) {
		char ip[INET6_ADDRSTRLEN];
		if (!getnameinfo(ai->ai_addr, ai->ai_addrlen, ip, sizeof ip, nullptr, 0,
				 NI_NUMERICHOST)) {
			tls_names &names = g_tls_names[ip];
			names.all.insert(host);
			names.latest = host;
		}
	}
	freeaddrinfo(res);
}

std::vector<std::string> transport_request_routes(std::vector<std::string> routes,
						   const std::string &target)
{
	if (routes.empty()) {
		std::string hosts = core_hosts_route(target);
		if (!hosts.empty())
			routes.push_back(hosts);
	}
	transport_tls_note_host(target);
	for (auto &r : routes)
		transport_tls_note_host(r);
	return routes;
}

void transport_module_free()
{
	if (g_idle_scanning) {
		tmr_cancel(&g_idle_tmr);
		g_idle_scanning = false;
	}
	std::lock_guard<std::mutex> lk(g_tp_mtx);
	g_tps.clear();
}
