/* modules.h - start-up and shutdown steps of the layer's SIP modules. */
#pragma once

#include "core.h"

/* All run on the libre thread (or while no thread runs). */
void transport_module_free();      /* after the SIP stack is gone */
void acc_module_shutdown();        /* unregister every account */
void acc_module_free();
int presence_module_init();        /* SUBSCRIBE listener */
void presence_module_shutdown();   /* terminate watchers */
void presence_module_free();
/* Presence of an account (for pjsua_acc_get_info). */
bool presence_acc_online(int acc_id);
/* An account is being deleted: its watchers are terminated. */
void presence_acc_removed(int acc_id);
void buddy_module_shutdown();      /* unsubscribe every buddy */
void buddy_module_free();
int im_module_init();              /* MESSAGE and OPTIONS listener */
void im_module_free();
void calls_module_free();          /* the INVITE listener (480 until then) */
