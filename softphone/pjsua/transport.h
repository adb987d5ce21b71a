/* transport.h - the layer's SIP transports as the other modules see them.
 * Defined in transport.cpp, with pjsua_transport_create. */
#pragma once

#include "re_wrap.h"

#include <string>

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
