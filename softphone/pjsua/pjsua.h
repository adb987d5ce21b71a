/* pjsua.h - the softphone's SIP/media layer: the pjsua functions, records,
 * constants and callbacks the softphone uses, implemented over libre/librem.
 *
 * Threads: every function may be called from any thread; it is carried out
 * on the layer's SIP thread and returns its result. Callbacks arrive in
 * order on one dispatcher thread that holds no lock of the layer, except the
 * few reports made inline inside the API call that causes them.
 */
#ifndef PJSUA_LAYER_PJSUA_H
#define PJSUA_LAYER_PJSUA_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- core types ---- */
typedef int pj_status_t;
typedef int pj_bool_t;
typedef long pj_ssize_t;

#define PJ_SUCCESS 0
#define PJ_TRUE 1
#define PJ_FALSE 0

/* Error codes (0 is success). OS errors are PJ_STATUS_FROM_OS(errno). */
#define PJ_ERRNO_START_STATUS 70000
#define PJ_EUNKNOWN     (PJ_ERRNO_START_STATUS + 1)
#define PJ_EPENDING     (PJ_ERRNO_START_STATUS + 2)
#define PJ_ETOOMANYCONN (PJ_ERRNO_START_STATUS + 3)
#define PJ_EINVAL       (PJ_ERRNO_START_STATUS + 4)
#define PJ_ENAMETOOLONG (PJ_ERRNO_START_STATUS + 5)
#define PJ_ENOTFOUND    (PJ_ERRNO_START_STATUS + 6)
#define PJ_ENOMEM       (PJ_ERRNO_START_STATUS + 7)
#define PJ_EBUG         (PJ_ERRNO_START_STATUS + 8)
#define PJ_ETIMEDOUT    (PJ_ERRNO_START_STATUS + 9)
#define PJ_ETOOMANY     (PJ_ERRNO_START_STATUS + 10)
#define PJ_EBUSY        (PJ_ERRNO_START_STATUS + 11)
#define PJ_ENOTSUP      (PJ_ERRNO_START_STATUS + 12)
#define PJ_EINVALIDOP   (PJ_ERRNO_START_STATUS + 13)
#define PJ_ECANCELLED   (PJ_ERRNO_START_STATUS + 14)
#define PJ_EEXISTS      (PJ_ERRNO_START_STATUS + 15)
#define PJ_EEOF         (PJ_ERRNO_START_STATUS + 16)
#define PJ_ETOOBIG      (PJ_ERRNO_START_STATUS + 17)
#define PJ_ERRNO_START_SYS 120000
#define PJ_STATUS_FROM_OS(e) ((e) == 0 ? PJ_SUCCESS : (e) + PJ_ERRNO_START_SYS)

/* Counted string: not NUL-terminated. */
typedef struct pj_str_t {
	char *ptr;
	pj_ssize_t slen;
} pj_str_t;

/* A pool of copied strings; lives until pjsua_destroy. */
typedef struct pj_pool_t pj_pool_t;

pj_str_t pj_str(char *str);
pj_str_t pj_strdup3(pj_pool_t *pool, const char *src);
pj_pool_t *pjsua_pool_create(const char *name, size_t init_size,
			     size_t increment);

/* Library-wide switches, read when messages and SDP are written. */
extern pj_bool_t pjsip_use_compact_form;
extern pj_bool_t pjsip_include_allow_hdr_in_dlg;
extern pj_bool_t pjmedia_add_rtpmap_for_static_pt;

/* ---- ids and limits ---- */
typedef int pjsua_acc_id;
typedef int pjsua_transport_id;
typedef int pjsua_call_id;
typedef int pjsua_buddy_id;
typedef int pjsua_player_id;
typedef int pjsua_conf_port_id;

#define PJSUA_INVALID_ID (-1)
#define PJSUA_MAX_ACC 8
#define PJSUA_MAX_CALLS 32
#define PJSUA_MAX_BUDDIES 256
#define PJSUA_MAX_CONF_PORTS 254
#define PJSUA_ACC_MAX_PROXIES 8
#define PJSUA_MAX_STUN_SERVERS 8
#define PJSIP_MAX_CRED 8

typedef enum pjsip_transport_type_e {
	PJSIP_TRANSPORT_UNSPECIFIED = 0,
	PJSIP_TRANSPORT_UDP = 1,
	PJSIP_TRANSPORT_TCP = 2,
	PJSIP_TRANSPORT_TLS = 3
} pjsip_transport_type_e;

typedef enum pjmedia_srtp_use {
	PJMEDIA_SRTP_DISABLED = 0,
	PJMEDIA_SRTP_OPTIONAL = 1,
	PJMEDIA_SRTP_MANDATORY = 2
} pjmedia_srtp_use;

/* Opaque records passed to callbacks; the softphone never reads them. */
typedef struct pjsip_rx_data pjsip_rx_data;
typedef struct pjsip_event pjsip_event;
typedef struct pjsua_msg_data pjsua_msg_data;
typedef struct pjsua_call_setting pjsua_call_setting;

/* ---- callbacks ---- */
typedef struct pjsua_callback {
	void (*on_call_state)(pjsua_call_id call_id, pjsip_event *e);
	void (*on_incoming_call)(pjsua_acc_id acc_id, pjsua_call_id call_id,
				 pjsip_rx_data *rdata);
	void (*on_call_media_state)(pjsua_call_id call_id);
	void (*on_reg_state)(pjsua_acc_id acc_id);
	void (*on_buddy_state)(pjsua_buddy_id buddy_id);
	void (*on_pager)(pjsua_call_id call_id, const pj_str_t *from,
			 const pj_str_t *to, const pj_str_t *contact,
			 const pj_str_t *mime_type, const pj_str_t *body);
	void (*on_typing)(pjsua_call_id call_id, const pj_str_t *from,
			  const pj_str_t *to, const pj_str_t *contact,
			  pj_bool_t is_typing);
} pjsua_callback;

/* ---- configuration records ---- */
typedef struct pjsua_config {
	unsigned max_calls;            /* 4 */
	unsigned thread_cnt;           /* 1 */
	unsigned stun_srv_cnt;
	pj_str_t stun_srv[PJSUA_MAX_STUN_SERVERS];
	pjmedia_srtp_use use_srtp;     /* PJMEDIA_SRTP_DISABLED */
	int srtp_secure_signaling;     /* 1 */
	pjsua_callback cb;
} pjsua_config;

typedef struct pjsua_logging_config {
	unsigned console_level;        /* 4; 0 to 6 */
} pjsua_logging_config;

typedef enum pj_stun_auth_cred_type {
	PJ_STUN_AUTH_CRED_STATIC = 0,
	PJ_STUN_AUTH_CRED_DYNAMIC = 1
} pj_stun_auth_cred_type;

typedef enum pj_stun_passwd_type {
	PJ_STUN_PASSWD_PLAIN = 0,
	PJ_STUN_PASSWD_HASHED = 1
} pj_stun_passwd_type;

typedef struct pj_stun_auth_cred {
	pj_stun_auth_cred_type type;
	struct {
		struct {
			pj_str_t realm;
			pj_str_t username;
			pj_stun_passwd_type data_type;
			pj_str_t data;
		} static_cred;
	} data;
} pj_stun_auth_cred;

typedef enum pj_turn_tp_type {
	PJ_TURN_TP_TCP = 6,
	PJ_TURN_TP_UDP = 17,
	PJ_TURN_TP_TLS = 255
} pj_turn_tp_type;

typedef struct pjsua_media_config {
	unsigned clock_rate;           /* 16000 */
	unsigned snd_clock_rate;       /* 0: the clock rate */
	unsigned quality;              /* 8 */
	unsigned audio_frame_ptime;    /* 20 ms */
	unsigned ec_tail_len;          /* 200 ms */
	int snd_auto_close_time;       /* 1 s idle before the sound device closes; -1: never */
	pj_bool_t no_vad;
	pj_bool_t enable_ice;
	pj_bool_t enable_turn;
	pj_str_t turn_server;
	pj_turn_tp_type turn_conn_type; /* PJ_TURN_TP_UDP */
	pj_stun_auth_cred turn_auth_cred;
} pjsua_media_config;

typedef struct pjsip_tls_setting {
	pj_str_t ca_list_file;   /* extra CA file; the system store is always used */
	pj_str_t cert_file;      /* listener certificate (PEM, may hold the key) */
	pj_str_t privkey_file;
} pjsip_tls_setting;

typedef struct pjsua_transport_config {
	unsigned port;                 /* 0: any free port */
	pj_str_t public_addr;          /* address advertised instead of the bound one */
	pj_str_t bound_addr;           /* empty: the host's default address */
	pjsip_tls_setting tls_setting;
} pjsua_transport_config;

typedef enum pjsip_cred_data_type {
	PJSIP_CRED_DATA_PLAIN_PASSWD = 0,
	PJSIP_CRED_DATA_DIGEST = 1
} pjsip_cred_data_type;

typedef struct pjsip_cred_info {
	pj_str_t realm;                /* "*" matches any realm */
	pj_str_t scheme;               /* "digest" */
	pj_str_t username;
	int data_type;                 /* PJSIP_CRED_DATA_PLAIN_PASSWD */
	pj_str_t data;
} pjsip_cred_info;

typedef struct pjsua_acc_config {
	pj_str_t id;                   /* "Name" <sip:user@host> or sip:user@host */
	pj_str_t reg_uri;              /* empty: no registration */
	unsigned reg_timeout;          /* 300 s */
	unsigned cred_count;
	pjsip_cred_info cred_info[PJSIP_MAX_CRED];
	unsigned proxy_cnt;
	pj_str_t proxy[PJSUA_ACC_MAX_PROXIES];
	pjmedia_srtp_use use_srtp;     /* inherited from pjsua_config */
	int srtp_secure_signaling;     /* inherited from pjsua_config */
} pjsua_acc_config;

typedef struct pjsua_acc_info {
	pjsua_acc_id id;
	pj_str_t acc_uri;
	int status;                    /* last final code of the registration */
	pj_str_t status_text;          /* its standard reason phrase */
	pj_bool_t online_status;
	char buf_[512];
} pjsua_acc_info;

/* Rich presence (RPID) element published with the online status. */
typedef enum pjrpid_element_type {
	PJRPID_ELEMENT_TYPE_PERSON = 0
} pjrpid_element_type;

typedef enum pjrpid_activity {
	PJRPID_ACTIVITY_UNKNOWN = 0,
	PJRPID_ACTIVITY_AWAY = 1,
	PJRPID_ACTIVITY_BUSY = 2
} pjrpid_activity;

typedef struct pjrpid_element {
	pjrpid_element_type type;
	pj_str_t id;
	pjrpid_activity activity;
	pj_str_t note;
} pjrpid_element;

typedef struct pjsua_buddy_config {
	pj_str_t uri;
	pj_bool_t subscribe;
	void *user_data;
} pjsua_buddy_config;

typedef enum pjsua_buddy_status {
	PJSUA_BUDDY_STATUS_UNKNOWN = 0,
	PJSUA_BUDDY_STATUS_ONLINE = 1,
	PJSUA_BUDDY_STATUS_OFFLINE = 2
} pjsua_buddy_status;

typedef struct pjsua_buddy_info {
	pjsua_buddy_id id;
	pj_str_t uri;
	pjsua_buddy_status status;
	pj_str_t status_text;
	char buf_[1024];
} pjsua_buddy_info;

/* ---- life cycle ---- */
void pjsua_config_default(pjsua_config *cfg);
void pjsua_logging_config_default(pjsua_logging_config *cfg);
void pjsua_media_config_default(pjsua_media_config *cfg);
void pjsua_transport_config_default(pjsua_transport_config *cfg);
void pjsua_acc_config_default(pjsua_acc_config *cfg);
void pjsua_buddy_config_default(pjsua_buddy_config *cfg);

pj_status_t pjsua_create(void);
pj_status_t pjsua_init(const pjsua_config *ua_cfg,
		       const pjsua_logging_config *log_cfg,
		       const pjsua_media_config *media_cfg);
pj_status_t pjsua_start(void);
pj_status_t pjsua_destroy(void);
pj_status_t pjsua_reconfigure_logging(const pjsua_logging_config *c);

/* ---- transports ---- */
pj_status_t pjsua_transport_create(pjsip_transport_type_e type,
				   const pjsua_transport_config *cfg,
				   pjsua_transport_id *p_id);

/* ---- accounts ---- */
pj_status_t pjsua_acc_add(const pjsua_acc_config *acc_cfg,
			  pj_bool_t is_default, pjsua_acc_id *p_acc_id);
pj_status_t pjsua_acc_add_local(pjsua_transport_id tid, pj_bool_t is_default,
				pjsua_acc_id *p_acc_id);
pj_status_t pjsua_acc_del(pjsua_acc_id acc_id);
pj_status_t pjsua_acc_get_info(pjsua_acc_id acc_id, pjsua_acc_info *info);
pj_status_t pjsua_acc_set_online_status(pjsua_acc_id acc_id,
					pj_bool_t is_online);
pj_status_t pjsua_acc_set_online_status2(pjsua_acc_id acc_id,
					 pj_bool_t is_online,
					 const pjrpid_element *pr);

/* ---- buddies ---- */
pj_status_t pjsua_buddy_add(const pjsua_buddy_config *buddy_cfg,
			    pjsua_buddy_id *p_buddy_id);
pj_status_t pjsua_buddy_del(pjsua_buddy_id buddy_id);
pj_bool_t pjsua_buddy_is_valid(pjsua_buddy_id buddy_id);
pj_status_t pjsua_buddy_get_info(pjsua_buddy_id buddy_id,
				 pjsua_buddy_info *info);
void *pjsua_buddy_get_user_data(pjsua_buddy_id buddy_id);
pj_status_t pjsua_buddy_set_user_data(pjsua_buddy_id buddy_id,
				      void *user_data);
pj_status_t pjsua_buddy_update_pres(pjsua_buddy_id buddy_id);

/* ---- instant messages ---- */
pj_status_t pjsua_im_send(pjsua_acc_id acc_id, const pj_str_t *to,
			  const pj_str_t *mime_type, const pj_str_t *content,
			  const pjsua_msg_data *msg_data, void *user_data);
pj_status_t pjsua_im_typing(pjsua_acc_id acc_id, const pj_str_t *to,
			    pj_bool_t is_typing,
			    const pjsua_msg_data *msg_data);

#ifdef __cplusplus
}
#endif

#include "pjsua_call.h"
#include "pjsua_media.h"

#endif
