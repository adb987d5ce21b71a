// Messages and typing reports through pjsua: sending from a message window,
// and the two callbacks of incoming traffic, which open or find the window.
#pragma once

#include "pjsua.h"

extern "C" {

// Both do nothing while no engine runs or it is stopping.
void backend_send_message(const char *peer_address, const char *text);
void backend_typing_indicator(const char *peer_address, int typing);

// pjsua's callbacks; they take the GDK lock for the windows.
void backend_on_pager(pjsua_call_id call_id, const pj_str_t *from, const pj_str_t *to,
                      const pj_str_t *contact, const pj_str_t *mime_type, const pj_str_t *body);
void backend_on_typing(pjsua_call_id call_id, const pj_str_t *from, const pj_str_t *to,
                       const pj_str_t *contact, pj_bool_t is_typing);
}
