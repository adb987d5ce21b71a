/* modules.h - start-up and shutdown steps of the layer's modules: the one
 * way a module joins the life cycle. core_lifecycle.cpp calls them, in the
 * order listed here, from modules_init, modules_shutdown and release_stack.
 * All run on the libre thread (or while no thread runs).
 */
#pragma once

#include "core.h"

/* pjsua_init, once the SIP stack exists. */
int presence_module_init();        /* SUBSCRIBE listener */
int im_module_init();              /* MESSAGE and OPTIONS listener */
void call_module_init();           /* INVITE listener; logs a failure */
void media_module_init();          /* bridge and sound device; logs a failure */

/* pjsua_destroy, while the SIP stack still runs. */
void call_module_shutdown();       /* end every call (480 to an unanswered one) */
void media_module_shutdown();      /* players, sound device, bridge */
void buddy_module_shutdown();      /* unsubscribe every buddy */
void presence_module_shutdown();   /* terminate watchers */
void acc_module_shutdown();        /* unregister every account */

/* Releasing the stack (pjsua_destroy, or a pjsua_init that failed). */
void buddy_module_free();
void presence_module_free();
void im_module_free();
void call_module_free();           /* the INVITE listener (480 until then) */
void acc_module_free();
void transport_module_free();      /* after the SIP stack is gone */
