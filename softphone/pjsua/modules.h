/* modules.h - start-up and shutdown steps of the layer's modules, in the
 * order the life cycle (core_lifecycle.cpp) runs them.
 *
 * All run on the libre thread (or while no thread runs).
 * pjsua_init, once the SIP stack exists:
 *   presence_module_init, im_module_init, call_module_init,
 *   media_module_init.
 * pjsua_destroy, before the stack closes:
 *   call_module_shutdown, media_module_shutdown, buddy_module_shutdown,
 *   presence_module_shutdown, acc_module_shutdown.
 * Releasing the stack (pjsua_destroy, or a failed pjsua_init):
 *   buddy, presence, im, call and acc _module_free, the SIP stack,
 *   transport_module_free.
 */
#pragma once

#include "core.h"

void transport_module_free();      /* after the SIP stack is gone */
void acc_module_shutdown();        /* unregister every account */
void acc_module_free();
int presence_module_init();        /* SUBSCRIBE listener */
void presence_module_shutdown();   /* terminate watchers */
void presence_module_free();
void buddy_module_shutdown();      /* unsubscribe every buddy */
void buddy_module_free();
int im_module_init();              /* MESSAGE and OPTIONS listener */
void im_module_free();
void media_module_init();          /* bridge and sound device; logs a failure */
void media_module_shutdown();      /* players, sound device, bridge */
void call_module_init();           /* INVITE listener; logs a failure */
void call_module_shutdown();       /* end every call (480 to an unanswered one) */
void call_module_free();           /* the INVITE listener (480 until then) */
