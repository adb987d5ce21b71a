// The decision about an incoming call: auto-reject a caller already in the
// call list, else ring (command and tone), ask, and answer as told.
#pragma once

#include "pjsua.h"

extern "C" {
// pjsua's incoming-call callback; it waits, without the GDK lock, for the
// question's answer (see incoming_call_dialog.h).
void backend_on_incoming_call(pjsua_acc_id acc_id, pjsua_call_id call_id, pjsip_rx_data *rdata);
}
