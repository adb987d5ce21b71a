/* pjsua_media.h - conference bridge, WAV player and sound devices.
 * Included by pjsua.h. */
#ifndef PJSUA_LAYER_PJSUA_MEDIA_H
#define PJSUA_LAYER_PJSUA_MEDIA_H

#ifdef __cplusplus
extern "C" {
#endif

#define PJMEDIA_AUD_DEFAULT_CAPTURE_DEV (-1)
#define PJMEDIA_AUD_DEFAULT_PLAYBACK_DEV (-2)
#define PJMEDIA_AUD_MAX_DEVS 64

/* Option of pjsua_player_create: play once instead of looping. */
#define PJMEDIA_FILE_NO_LOOP 1

typedef struct pjmedia_aud_dev_info {
	char name[64];                 /* ALSA PCM name */
	unsigned input_count;          /* 1 when it opens for capture */
	unsigned output_count;         /* 1 when it opens for playback */
	unsigned default_samples_per_sec;
	char driver[32];               /* "ALSA" */
} pjmedia_aud_dev_info;

/* ---- conference bridge: slot 0 is the sound device ---- */
pj_status_t pjsua_conf_connect(pjsua_conf_port_id source,
			       pjsua_conf_port_id sink);
pj_status_t pjsua_conf_disconnect(pjsua_conf_port_id source,
				  pjsua_conf_port_id sink);
/* Linear gain of what the bridge receives from the port (0 mutes). */
pj_status_t pjsua_conf_adjust_rx_level(pjsua_conf_port_id slot, float level);
/* Linear gain of what the bridge sends to the port. */
pj_status_t pjsua_conf_adjust_tx_level(pjsua_conf_port_id slot, float level);
unsigned pjsua_conf_get_active_ports(void);
/* *count in: room of id; out: slots written, ascending. */
pj_status_t pjsua_enum_conf_ports(pjsua_conf_port_id id[], unsigned *count);

/* ---- WAV player ---- */
pj_status_t pjsua_player_create(const pj_str_t *filename, unsigned options,
				pjsua_player_id *p_id);
pjsua_conf_port_id pjsua_player_get_conf_port(pjsua_player_id id);
pj_status_t pjsua_player_destroy(pjsua_player_id id);

/* ---- sound devices ---- */
/* *count in: room; out: devices written. */
pj_status_t pjsua_enum_aud_devs(pjmedia_aud_dev_info info[], unsigned *count);
pj_status_t pjsua_get_snd_dev(int *capture_dev, int *playback_dev);
/* Opens the pair now (also during calls); fails without changing the
 * devices in use when one does not open. */
pj_status_t pjsua_set_snd_dev(int capture_dev, int playback_dev);

#ifdef __cplusplus
}
#endif

#endif
