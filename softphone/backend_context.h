// The engine's record and the string helpers between pjsua and GLib: the
// leaf that every engine and window source may include.
#pragma once

#include <atomic>
#include <glib.h>

#include "pjsua.h"

// One per run, allocated by backend_start and released by backend_stop.
struct backend_context {
    pjsua_config ua_config;
    pjsua_logging_config log_config;
    pjsua_acc_config account_config; // the registration account, refilled at each login
    pjsua_media_config media_config;
    pj_pool_t *pool;                 // copies of every string handed to pjsua
    pjsua_acc_id registered_acc;     // -1 while logged out
    pjsua_acc_id local_acc;          // the TCP local account, else the UDP one, else -1
    pjsua_player_id player_id;       // WAV player into the conference, -1 for none
    pjsua_transport_config udp_config;
    pjsua_transport_config tcp_config;
    pjsua_transport_config tls_config;
    pjsua_transport_id udp_transport;
    pjsua_transport_id tcp_transport;
    pjsua_transport_id tls_transport;
    pjsua_acc_id udp_acc;
    pjsua_acc_id tcp_acc;
    pjsua_acc_id tls_acc;
    // Set once, at the start of backend_stop; every callback tests it first.
    std::atomic<int> quitting;
    pjrpid_element presence; // published with the online status; note = its text
};

extern "C" {
// The running engine, null before backend_start and after backend_stop.
extern struct backend_context *backend_state;

// Fills *out over the C string without copying (null gives null, length 0)
// and returns out.
pj_str_t *to_pj_str(pj_str_t *out, const char *text);
}

// A NUL-terminated copy of the text (a null pointer gives ""); g_free it.
gchar *copy_pj_str(const pj_str_t &text);

// A copy as text (null or empty gives ""); bytes that are not UTF-8 become
// U+FFFD, since the windows show only valid text (the same bytes always
// give the same text). g_free it.
gchar *copy_pj_valid_text(const pj_str_t *text);

// True when no engine runs or it is stopping.
bool backend_quitting(void);
