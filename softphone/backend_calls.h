// The engine's side of calls: placing and controlling a call, the WAV
// player, the conference-bridge fan-out and pjsua's two call callbacks.
#pragma once

#include "pjsua.h"

struct active_call;

extern "C" {

// The registered account for an address with '@' while registered, else
// the local account.
pjsua_acc_id which_account(const char *address);

// 1 when placed; 0 when pjsua refused (the caller removes the record).
int backend_make_call(struct active_call *record);
pj_status_t backend_drop_call(struct active_call *record);
pj_status_t backend_adjust_local_mic_level(double level);
pj_status_t backend_adjust_remote_speaker_level(struct active_call *record, double level);
pj_status_t backend_send_dtmf(struct active_call *record, const char *digits);
pj_status_t backend_hold_call(struct active_call *record);
pj_status_t backend_unhold_call(struct active_call *record);
// Fills buffer (2048 bytes) with pjsua's call dump; 1 on success.
int backend_get_call_statistic(struct active_call *record, char *buffer);

// One looping player into the conference; 1 when it plays.
int backend_start_playing(const char *file);
void backend_stop_playing(void);

// The active bridge slots ended by -1 (g_free it), or null.
pjsua_conf_port_id *get_active_conf_ports(void);
void connect_to_all_sources(pjsua_conf_port_id slot);
void connect_to_all_sinks(pjsua_conf_port_id slot);

void backend_on_call_state_change(pjsua_call_id call_id, pjsip_event *event);
void backend_on_call_media_state_change(pjsua_call_id call_id);
}

enum { CALL_STATISTIC_SIZE = 2048 };
