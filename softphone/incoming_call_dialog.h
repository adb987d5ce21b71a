// The question "Pick up call?" in the confirmation dialog (which also serves
// the friend-removal question): answered by the user, as No by the time-out,
// or as No when the caller gives up first.
#pragma once

#include <glib.h>

#include "pjsua.h"

extern "C" {
// Gives the open incoming-call question the answer No; runs once.
gboolean incoming_call_timeout(gpointer user_data);
}

// Seconds until the question answers itself: the leading number of the
// call-timeout text, 15 when that is 0, negative or missing.
int incoming_call_timeout_seconds(const char *text);

// Asks about the call from remote (copied) and returns the dialog's
// response. A pjsua thread calls it without the GDK lock and waits while the
// GTK thread asks once the dialog is free; the GTK thread, holding the lock,
// asks at once. A call that ends or reaches deadline (monotonic time) first
// gets GTK_RESPONSE_NO without being asked, and a Yes given as it ends
// counts as No. *abandoned is set when the program ends before an answer.
int incoming_call_ask_pick_up(const char *remote, pjsua_call_id call_id, gint64 deadline,
                              bool *abandoned);
