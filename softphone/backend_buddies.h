// Friends in pjsua: subscriptions and presence reports. A buddy's user data
// is a slice-allocated copy of its row's iterator in the friend tree, owned
// by the tree code (buddylist.h) and freed by buddylist_del.
#pragma once

#include "pjsua.h"

extern "C" {

// Subscribes address with user_data; the buddy id, or -1 when pjsua refused
// it or the engine is stopping (the caller keeps user_data then).
int backend_register_buddy(const char *address, void *user_data);

// Ends the subscription and deletes the buddy; its user data once pjsua can
// no longer pass it to a report (the caller frees it), else null.
void *backend_deregister_buddy(int buddy_id);

// Asks for the friend's presence again; -1 is ignored.
void backend_refresh_presence(int buddy_id);

// pjsua's presence report: into the friend's row, under the GDK lock.
void backend_on_buddy_state_change(pjsua_buddy_id buddy_id);
}
