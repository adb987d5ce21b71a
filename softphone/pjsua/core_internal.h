/* core_internal.h - life-cycle steps of the core, for the core*.cpp files only. */
#pragma once

#include "pjsua.h"

bool core_created();
void core_set_created();
void core_store_config(const pjsua_config &ua, const pjsua_media_config &media);
/* Starts the dispatcher and the libre thread (after the SIP stack exists). */
int core_thread_start();
/* Refuses new callbacks and marks the layer as shutting down. */
void core_set_quitting();
/* Waits for re_main to return (after re_cancel). */
void core_thread_join();
/* Waits up to wait_ms for queued callbacks, then drops the rest; a thread
 * blocked in a callback is left behind. true when it ended in time. */
bool core_dispatcher_stop(int wait_ms);
void core_set_destroyed();
/* libre's own warnings printed as console lines of the layer (on) or on
 * standard error (off). */
void core_log_capture_libre(bool on);
