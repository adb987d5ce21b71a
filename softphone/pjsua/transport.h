/* transport.h - the layer's SIP transports as the other modules see them.
 * Defined in transport.cpp, with pjsua_transport_create. */
#pragma once

#include "re_wrap.h"

#include <string>
#include <vector>

struct transport_snapshot {
	int id = -1;
	enum sip_transp tp = SIP_TRANSP_UDP;
	struct sa laddr;             /* bound address and port */
	std::string public_addr;     /* advertised host, empty for none */
	bool has_cert = false;       /* TLS: can accept connections */
};

/* Snapshot of a transport (any thread); false for an unknown id. */
bool transport_get(int id, transport_snapshot *out);

/* Before sending to a URI over TLS (";transport=tls" or sips:) whose host
 * is a name: resolves it and remembers the name, so that the server's
 * certificate is checked against that name. Addresses need nothing. */
void transport_tls_note_host(const std::string &uri);

/* The route set for a request to target: the account's routes, else the
 * loose route to a name listed in /etc/hosts (none when not listed); the
 * TLS hosts of the target and of every route are noted. */
std::vector<std::string> transport_request_routes(std::vector<std::string> routes,
						   const std::string &target);
