/* presence.h - the layer's own presence as the other modules see it.
 * Defined in presence.cpp, with pjsua_acc_set_online_status. */
#pragma once

/* The SIP event socket (SUBSCRIBE listener) that subscriptions are sent
 * through (libre thread only; NULL before presence_module_init). */
struct sipevent_sock *presence_sipevent();
/* Presence of an account (for pjsua_acc_get_info). */
bool presence_acc_online(int acc_id);
/* An account is being deleted: its watchers are terminated. */
void presence_acc_removed(int acc_id);
