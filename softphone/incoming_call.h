// The decision about an incoming call: auto-reject, ring, ask, answer.
#pragma once

#include <glib.h>

#include "pjsua.h"

extern "C" {

void backend_on_incoming_call(pjsua_acc_id acc_id, pjsua_call_id call_id, pjsip_rx_data *rdata);
// Gives the open incoming-call question the answer No; runs once.
gboolean incoming_call_timeout(gpointer user_data);
}

// Seconds until the question answers itself: the leading number of the
// call-timeout text, 15 when that is 0, negative or missing.
int incoming_call_timeout_seconds(const char *text);
