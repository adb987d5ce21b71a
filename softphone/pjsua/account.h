/* account.h - the layer's accounts as the other modules see them, and the
 * digest credentials of their requests. Defined in account.cpp, with the
 * pjsua_acc_* functions. */
#pragma once

#include "re_wrap.h"

#include <string>
#include <vector>

struct acc_snapshot {
	int id = -1;
	bool local = false;          /* pjsua_acc_add_local */
	std::string uri;             /* id as given: "Name" <sip:u@h> or sip:u@h */
	std::string aor;             /* bare URI: sip:u@h */
	std::string display;         /* display name, may be empty */
	std::string user;            /* user part of the AOR, may be empty */
	std::vector<std::string> routes; /* proxies as core_route_uri gives them */
	int use_srtp = 0;            /* pjmedia_srtp_use */
	int srtp_secure_signaling = 0;
	enum sip_transp tp = SIP_TRANSP_UDP; /* transport of a local account */
};

/* Snapshot of an account (any thread); false for an unknown id. */
bool acc_get(int acc_id, acc_snapshot *out);
/* The account that suits a target URI for an outgoing request: an account
 * whose AOR host equals the target's host, else the default account, else
 * any; -1 when there is none. */
int acc_for_target(const std::string &uri);
/* The account an incoming request is addressed to (request URI user and
 * host, then To), else the default account; -1 when there is none. */
int acc_for_request(const struct sip_msg *msg);

/* Digest credentials for a request of an account. Allocate one per request
 * or session, pass acc_auth_handler with it to libre (arg = the
 * acc_auth*, aref false, keep it alive while libre may call it; where
 * libre may still call it after its owner is gone, e.g. for the BYE or
 * un-SUBSCRIBE sent when a dialog is released, take it from acc_auth_alloc
 * and pass aref true). The handler answers the account's credential whose
 * realm matches the challenge (case-insensitively, or "*"), and refuses
 * (EAUTH) from the second call on, so a server that challenges again fails. */
struct acc_auth {
	int acc_id = -1;
	unsigned calls = 0;
};
int acc_auth_handler(char **user, char **pass, const char *realm, void *arg);
/* An acc_auth in libre memory (hold it in a re_ptr); NULL when out of
 * memory. */
acc_auth *acc_auth_alloc(int acc_id);
