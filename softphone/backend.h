// The engine over pjsua: its record, start and stop, and the helpers that
// every engine subject shares.
#pragma once

#include <atomic>
#include <gtk/gtk.h>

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
extern struct backend_context *backend_state;

// Returns 1 when pjsua runs, 0 when start-up stopped.
int backend_start(void);
// Called with the GDK lock held after a successful start, without it after
// a failed one (as main does).
void backend_stop(void);
// Re-applies the sound devices and the console log level.
int backend_reconfigure(void);

// Fills *out over the C string without copying (null gives null, length 0)
// and returns out.
pj_str_t *to_pj_str(pj_str_t *out, const char *text);

// For pjsua callbacks: lock_gdk, then 1 to go on with the widgets, or 0
// (lock already released again) when the engine is stopping, since the
// main window may be gone by then.
int backend_lock_ui(void);

// A callback that runs a modal dialog (with the GDK lock held) marks it for
// the time it runs, so that the engine stop answers it with
// GTK_RESPONSE_DELETE_EVENT instead of waiting for the user. After the run,
// the callback tests quitting again before it touches other widgets.
void backend_dialog_opened(GtkDialog *dialog);
void backend_dialog_closed(GtkDialog *dialog);

// The pjsua callbacks installed by backend_start.
void backend_on_incoming_call(pjsua_acc_id acc_id, pjsua_call_id call_id, pjsip_rx_data *rdata);
void backend_on_call_state_change(pjsua_call_id call_id, pjsip_event *e);
void backend_on_call_media_state_change(pjsua_call_id call_id);
void backend_on_registration_state_change(pjsua_acc_id acc_id);
void backend_on_buddy_state_change(pjsua_buddy_id buddy_id);
void backend_on_pager(pjsua_call_id call_id, const pj_str_t *from, const pj_str_t *to,
                      const pj_str_t *contact, const pj_str_t *mime_type, const pj_str_t *body);
void backend_on_typing(pjsua_call_id call_id, const pj_str_t *from, const pj_str_t *to,
                       const pj_str_t *contact, pj_bool_t is_typing);
}

// A NUL-terminated copy of the text (a null pointer gives ""); g_free it.
gchar *copy_pj_str(const pj_str_t &text);

// A copy as text (null or empty gives ""); bytes that are not UTF-8 become
// U+FFFD, since the windows show only valid text (the same bytes always
// give the same text). g_free it.
gchar *copy_pj_valid_text(const pj_str_t *text);

// True when no engine runs or it is stopping.
bool backend_quitting(void);
