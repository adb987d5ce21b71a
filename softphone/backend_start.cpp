// Engine start-up from the preference widgets, and re-applying the two
// settings that change while the program runs.
#include "backend_start.h"

#include <stdlib.h>

#include "app_state.h"
#include "backend_audio.h"
#include "backend_buddies.h"
#include "backend_calls.h"
#include "backend_context.h"
#include "backend_incoming_call.h"
#include "backend_messages.h"
#include "backend_registration.h"
#include "backend_stop.h"

namespace {

// A pool copy of the entry's text.
pj_str_t copy_entry(GtkEntry *entry)
{
    // The pool must exist before the first call, so backend_start creates it ahead of reading any
    // entry.
    return pj_strdup3(backend_state->pool, gtk_entry_get_text(entry));
}

bool is_on(GtkToggleButton *button)
{
    return gtk_toggle_button_get_active(button);
}

int range_value(GtkWidget *range)
{
    // The range gives a double and the conversion cuts the fraction off: 4.9 becomes 4.
    return int(gtk_range_get_value(GTK_RANGE(range)));
}

void set_sampling_rate(pjsua_media_config *media)
{
    GtkTreeIter row;
    // With no row chosen, both rates keep the values of pjsua_media_config_default.
    if (!gtk_combo_box_get_active_iter(tolvo_state->sampling_rate, &row))
        return;
    int rate = 0;
    gtk_tree_model_get(GTK_TREE_MODEL(tolvo_state->freqlist), &row, 0, &rate, -1);
    g_print("Sampling rate is %d Hz\n", rate);
    // The conference bridge and the sound device get the same rate: a row with 16000 sets both to
    // 16000.
    media->clock_rate = unsigned(rate);
    media->snd_clock_rate = unsigned(rate);
}

void set_turn(pjsua_media_config *media)
{
    app_state *s = tolvo_state;
    pj_str_t server = copy_entry(s->turn_server);
    // An empty server entry leaves TURN off, and the user, password and realm entries are then not
    // read at all.
    if (server.slen == 0)
        return;
    g_print("WARNING --- Using TURN server: %.*s\n", int(server.slen), server.ptr);
    pj_str_t user = copy_entry(s->turn_user);
    pj_str_t password = copy_entry(s->turn_password);
    pj_str_t realm = copy_entry(s->turn_realm);
    media->turn_server = server;
    media->turn_auth_cred.type = PJ_STUN_AUTH_CRED_STATIC;
    media->turn_auth_cred.data.static_cred.realm = realm;
    media->turn_auth_cred.data.static_cred.username = user;
    media->turn_auth_cred.data.static_cred.data_type = PJ_STUN_PASSWD_PLAIN;
    media->turn_auth_cred.data.static_cred.data = password;
    // There is no else branch: with the button off, the connection type stays at pjsua's default,
    // UDP.
    if (is_on(s->turn_use_tcp))
        media->turn_conn_type = PJ_TURN_TP_TCP;
    media->enable_turn = 1;
}

// Everything up to pjsua_init, from the widgets.
void fill_configs(backend_context *e)
{
    app_state *s = tolvo_state;
    // The defaults overwrite the whole structures, so they have to come before every other
    // assignment here.
    pjsua_config_default(&e->ua_config);
    pjsua_logging_config_default(&e->log_config);
    pjsua_media_config_default(&e->media_config);

    // These three are process-wide variables of pjsip and pjmedia, not fields of a config. They
    // make messages shorter: one-letter header names such as f for From, no Allow header inside
    // dialogs, and no rtpmap lines for static payload types such as PCMU.
    pjsip_use_compact_form = 1;
    pjsip_include_allow_hdr_in_dlg = 0;
    pjmedia_add_rtpmap_for_static_pt = 0;

    // The callbacks must be in place before pjsua_init, which takes its own copy of the config;
    // setting one in ua_config later would have no effect. They run on pjsua's threads, hence the
    // GDK lock they take before touching widgets.
    pjsua_callback *cb = &e->ua_config.cb;
    cb->on_reg_state = backend_on_registration_state_change;
    cb->on_call_media_state = backend_on_call_media_state_change;
    cb->on_incoming_call = backend_on_incoming_call;
    cb->on_call_state = backend_on_call_state_change;
    cb->on_buddy_state = backend_on_buddy_state_change;
    cb->on_pager = backend_on_pager;
    cb->on_typing = backend_on_typing;

    set_sampling_rate(&e->media_config);
    e->media_config.quality = unsigned(range_value(s->quality_scaler));

    // With 0, SRTP does not depend on TLS signalling. backend_register sets the same value for its
    // account.
    e->ua_config.srtp_secure_signaling = 0;
    if (is_on(s->disable_optional_srtp)) {
        e->ua_config.use_srtp = PJMEDIA_SRTP_DISABLED;
        g_print("WARNING: Optional SRTP is disabled\n");
    } else {
        // Optional SRTP still lets calls to peers without it go through. An account with use_srtp
        // set is made stricter in backend_register, which asks for mandatory SRTP.
        e->ua_config.use_srtp = PJMEDIA_SRTP_OPTIONAL;
    }

    e->media_config.enable_ice = is_on(s->enable_ice) ? 1 : 0;
    if (e->media_config.enable_ice)
        g_print("WARNING: ICE is enabled\n");
    set_turn(&e->media_config);
    e->media_config.no_vad = is_on(s->disable_vad) ? 1 : 0;
    if (e->media_config.no_vad)
        g_print("WARNING: no_vad is turned on\n");

    e->log_config.console_level = unsigned(range_value(s->loglevel_scaler));
    e->ua_config.thread_cnt = 1;

    int calls = backend_max_calls(gtk_entry_get_text(s->max_calls));
    e->ua_config.max_calls = unsigned(calls);
    g_print("max calls: %d\n", calls);

    pj_str_t stun = copy_entry(s->stun_server);
    if (stun.slen > 0) {
        g_print("WARNING --- Using STUN server: %.*s\n", int(stun.slen), stun.ptr);
        // The count tells pjsua how many entries of stun_srv to read. With an empty entry it stays
        // 0 and no STUN server is used.
        e->ua_config.stun_srv_cnt = 1;
        e->ua_config.stun_srv[0] = stun;
    }
}

void fill_transport_configs(backend_context *e)
{
    pjsua_transport_config_default(&e->udp_config);
    pj_str_t public_ip = copy_entry(tolvo_state->public_ip);
    if (public_ip.slen > 0) {
        g_print("WARNING --- Using public IP / hostname: %.*s\n", int(public_ip.slen),
                public_ip.ptr);
        e->udp_config.public_addr = public_ip;
    }
    int port = backend_sip_port(gtk_entry_get_text(tolvo_state->sip_port));
    g_print("Using port %d\n", port);
    e->udp_config.port = unsigned(port);
    // The copies are made after the public address and port are set, so TCP and TLS inherit both.
    // Only the TLS port differs: base port 5060 gives UDP and TCP 5060 and TLS 5061.
    e->tcp_config = e->udp_config;
    e->tls_config = e->udp_config;
    e->tls_config.port = unsigned(port + 1);
}

// A transport and a local account on it (the default one when is_default
// is set), set online; the account id or -1.
pjsua_acc_id add_transport(pjsip_transport_type_e type, const pjsua_transport_config *config,
                           pjsua_transport_id *transport, const char *name,
                           pj_bool_t is_default)
{
    // A failure is only printed and reported as -1, so one transport that cannot open does not
    // keep the engine from starting with the others. A transport whose local account fails stays
    // open until pjsua is destroyed.
    if (pjsua_transport_create(type, config, transport) != PJ_SUCCESS) {
        g_print("pjsua_transport_create %s failed.\n", name);
        return -1;
    }
    pjsua_acc_id account = -1;
    if (pjsua_acc_add_local(*transport, is_default, &account) != PJ_SUCCESS) {
        g_print("pjsua_acc_add_local %s failed\n", name);
        return -1;
    }
    pjsua_acc_set_online_status(account, 1);
    return account;
}

void open_transports(backend_context *e)
{
    // The order decides which account wins. UDP becomes the default and local account first, then
    // TCP takes over both roles if it opens. If UDP fails and TCP is disabled, local_acc stays -1.
    e->udp_acc = add_transport(PJSIP_TRANSPORT_UDP, &e->udp_config, &e->udp_transport, "UDP",
                               PJ_TRUE);
    if (e->udp_acc != -1) {
        e->local_acc = e->udp_acc;
        g_print("Local account set to UDP\n");
    }

    if (is_on(tolvo_state->disable_tcp)) {
        g_print("TCP transport is disabled\n");
    } else {
        e->tcp_acc = add_transport(PJSIP_TRANSPORT_TCP, &e->tcp_config, &e->tcp_transport, "TCP",
                                   PJ_TRUE);
        if (e->tcp_acc != -1) {
            e->local_acc = e->tcp_acc;
            g_print("Local account is now set to TCP\n");
        }
    }

    // TLS is added last and not as default, and its account is not put in local_acc, so it does
    // not displace UDP or TCP.
    e->tls_acc = add_transport(PJSIP_TRANSPORT_TLS, &e->tls_config, &e->tls_transport, "TLS",
                               PJ_FALSE);
}

} // namespace

int backend_sip_port(const char *text)
{
    // strtol reads the leading number and gives 0 when there is none: "5070x" is 5070, while
    // "abc", null and 70000 all give 5060. The upper limit leaves room for the TLS port, which is
    // one higher.
    long port = strtol(text ? text : "", nullptr, 10);
    return port < 1 || port > 65533 ? 5060 : int(port);
}

int backend_max_calls(const char *text)
{
    // Too small and too large are treated differently: "abc" or "0" gives the default 4, "10"
    // stays 10, and "100" is cut to 32.
    long calls = strtol(text ? text : "", nullptr, 10);
    if (calls < 1)
        return 4;
    return calls > 32 ? 32 : int(calls);
}

int backend_start(void)
{
    auto *e = new backend_context{};
    // The braces above set everything to zero, but 0 is a valid pjsua id, so each id needs -1 to
    // mean "none".
    e->registered_acc = e->local_acc = e->player_id = -1;
    e->udp_transport = e->tcp_transport = e->tls_transport = -1;
    e->udp_acc = e->tcp_acc = e->tls_acc = -1;
    e->quitting = 0;
    // The engine is published before anything can fail. The helpers below reach the pool through
    // backend_state, and after an early return backend_stop finds there what it has to release.
    backend_state = e;

    if (pjsua_create() != PJ_SUCCESS) {
        g_print("pjsua_create failed.");
        return 0;
    }
    // pjsua_pool_create works only after pjsua_create, and each copied string below needs this
    // pool.
    e->pool = pjsua_pool_create("tolvo", 1000, 1000);
    if (!e->pool) {
        g_print("pjsua_pool_create failed.");
        return 0;
    }
    e->presence.note = copy_entry(tolvo_state->online_status);

    fill_configs(e);
    // pjsua fixes this order: init before any transport or account is added, and pjsua_start after
    // them.
    if (pjsua_init(&e->ua_config, &e->log_config, &e->media_config) != PJ_SUCCESS) {
        g_print("pjsua_init failed.");
        return 0;
    }
    fill_transport_configs(e);
    open_transports(e);

    if (pjsua_start() != PJ_SUCCESS) {
        g_print("pjsua_start failed\n");
        return 0;
    }
    apply_audio_preference();
    // Marked only once nothing can fail any more. After an early return the mark is missing, and
    // backend_stop then destroys pjsua directly instead of releasing a GDK lock that its caller
    // does not hold.
    backend_mark_running();
    return 1;
}

int backend_reconfigure(void)
{
    if (!backend_state)
        return -1;
    apply_audio_preference();
    // Only the level changes. The other logging settings are those kept in log_config since the
    // start.
    backend_state->log_config.console_level =
        unsigned(range_value(tolvo_state->loglevel_scaler));
    pjsua_reconfigure_logging(&backend_state->log_config);
    return 0;
}
