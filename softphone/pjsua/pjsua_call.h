/* pjsua_call.h - calls: make, answer, hang up, hold, re-INVITE, DTMF, call
 * information, user data and the statistics dump. Included by pjsua.h. */
#ifndef PJSUA_LAYER_PJSUA_CALL_H
#define PJSUA_LAYER_PJSUA_CALL_H

#ifdef __cplusplus
extern "C" {
#endif

/* Invite session states; their texts are "NULL", "CALLING", "INCOMING",
 * "EARLY", "CONNECTING", "CONFIRMED" and "DISCONNCTD". */
typedef enum pjsip_inv_state {
	PJSIP_INV_STATE_NULL = 0,
	PJSIP_INV_STATE_CALLING = 1,
	PJSIP_INV_STATE_INCOMING = 2,
	PJSIP_INV_STATE_EARLY = 3,
	PJSIP_INV_STATE_CONNECTING = 4,
	PJSIP_INV_STATE_CONFIRMED = 5,
	PJSIP_INV_STATE_DISCONNECTED = 6
} pjsip_inv_state;

typedef enum pjsua_call_media_status {
	PJSUA_CALL_MEDIA_NONE = 0,
	PJSUA_CALL_MEDIA_ACTIVE = 1,
	PJSUA_CALL_MEDIA_LOCAL_HOLD = 2,
	PJSUA_CALL_MEDIA_REMOTE_HOLD = 3,
	PJSUA_CALL_MEDIA_ERROR = 4
} pjsua_call_media_status;

/* Options of pjsua_call_reinvite. */
typedef enum pjsua_call_flag {
	PJSUA_CALL_UNHOLD = 1
} pjsua_call_flag;

typedef struct pj_time_val {
	long sec;
	long msec;
} pj_time_val;

typedef struct pjsua_call_info {
	pjsua_call_id id;
	pjsua_acc_id acc_id;
	pj_str_t local_info;           /* our URI */
	pj_str_t remote_info;          /* "\"Display\" <uri>" or "<uri>" (incoming), the target (outgoing) */
	pj_str_t call_id;              /* SIP Call-ID */
	pjsip_inv_state state;
	pj_str_t state_text;
	int last_status;               /* last SIP status code */
	pj_str_t last_status_text;
	pjsua_call_media_status media_status;
	pjsua_conf_port_id conf_slot;  /* -1 without media */
	pj_time_val connect_duration;
	pj_time_val total_duration;
	char buf_[1024];               /* holds the texts */
} pjsua_call_info;

/* Places a call from acc_id to dst_uri (copied). CALLING is reported inline,
 * before *p_call_id is written; the id is written only on success. */
pj_status_t pjsua_call_make_call(pjsua_acc_id acc_id, const pj_str_t *dst_uri,
				 const pjsua_call_setting *opt, void *user_data,
				 const pjsua_msg_data *msg_data,
				 pjsua_call_id *p_call_id);
pj_bool_t pjsua_call_is_active(pjsua_call_id call_id);
pj_status_t pjsua_call_get_info(pjsua_call_id call_id, pjsua_call_info *info);
pj_status_t pjsua_call_set_user_data(pjsua_call_id call_id, void *user_data);
void *pjsua_call_get_user_data(pjsua_call_id call_id);
unsigned pjsua_call_get_count(void);
pjsua_conf_port_id pjsua_call_get_conf_port(pjsua_call_id call_id);

/* 100-199 ringing, 200-299 accepts, 300-699 refuses; any thread, any time
 * while the call is incoming. */
pj_status_t pjsua_call_answer(pjsua_call_id call_id, unsigned code,
			      const pj_str_t *reason,
			      const pjsua_msg_data *msg_data);
/* BYE, CANCEL while early, or a final response (code, default 603) to an
 * unanswered incoming call. */
pj_status_t pjsua_call_hangup(pjsua_call_id call_id, unsigned code,
			      const pj_str_t *reason,
			      const pjsua_msg_data *msg_data);
void pjsua_call_hangup_all(void);
pj_status_t pjsua_call_set_hold(pjsua_call_id call_id,
				const pjsua_msg_data *msg_data);
pj_status_t pjsua_call_reinvite(pjsua_call_id call_id, unsigned options,
				const pjsua_msg_data *msg_data);
/* RFC 4733 events for the digits 0-9, *, #, A-D. */
pj_status_t pjsua_call_dial_dtmf(pjsua_call_id call_id, const pj_str_t *digits);
/* A NUL-terminated multi-line report within maxlen bytes. */
pj_status_t pjsua_call_dump(pjsua_call_id call_id, pj_bool_t with_media,
			    char *buffer, unsigned maxlen, const char *indent);

#ifdef __cplusplus
}
#endif

#endif
