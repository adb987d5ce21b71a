#include "backend_calls.h"

#include <string.h>

#include <gtk/gtk.h>

#include "app_state.h"
#include "backend_context.h"
#include "backend_registration.h"
#include "backend_stop.h"
#include "call_list.h"

pjsua_acc_id which_account(const char *address)
{
    if (address && strchr(address, '@') && backend_is_registered())
        return backend_state->registered_acc;
    return backend_state->local_acc;
}

int backend_make_call(struct active_call *record)
{
    g_print("Calling %s...\n", record->remote);
    pj_str_t destination;
    pj_status_t status =
        pjsua_call_make_call(which_account(record->remote), to_pj_str(&destination, record->remote),
                             NULL, record, NULL, &record->call_id);
    if (status == PJ_SUCCESS)
        return 1;
    if (record->call_id != -1)
        pjsua_call_set_user_data(record->call_id, NULL);
    return 0;
}

pj_status_t backend_drop_call(struct active_call *record)
{
    g_print("Dropping call for %s\n", record->remote);
    return pjsua_call_hangup(record->call_id, 200, NULL, NULL);
}

pj_status_t backend_adjust_local_mic_level(double level)
{
    return pjsua_conf_adjust_rx_level(0, float(level));
}

pj_status_t backend_adjust_remote_speaker_level(struct active_call *record, double level)
{
    record->remote_speaker_level = level;
    pjsua_call_info info;
    pj_status_t status = pjsua_call_get_info(record->call_id, &info);
    if (status != PJ_SUCCESS)
        return status;
    return pjsua_conf_adjust_rx_level(info.conf_slot, float(level));
}

pj_status_t backend_send_dtmf(struct active_call *record, const char *digits)
{
    pj_str_t text;
    return pjsua_call_dial_dtmf(record->call_id, to_pj_str(&text, digits));
}

pj_status_t backend_hold_call(struct active_call *record)
{
    g_print("Holding call %d\n", record->call_id);
    return pjsua_call_set_hold(record->call_id, NULL);
}

pj_status_t backend_unhold_call(struct active_call *record)
{
    g_print("Re-inviting call %d\n", record->call_id);
    return pjsua_call_reinvite(record->call_id, PJSUA_CALL_UNHOLD, NULL);
}

int backend_get_call_statistic(struct active_call *record, char *buffer)
{
    return pjsua_call_dump(record->call_id, PJ_TRUE, buffer, CALL_STATISTIC_SIZE, "") ==
           PJ_SUCCESS;
}

int backend_start_playing(const char *file)
{
    if (backend_state->player_id != -1)
        return 0;
    pj_str_t name;
    pjsua_player_id player = -1;
    if (pjsua_player_create(to_pj_str(&name, file), 0, &player) != PJ_SUCCESS)
        return 0;
    backend_state->player_id = player;
    connect_to_all_sinks(pjsua_player_get_conf_port(player));
    return 1;
}

void backend_stop_playing(void)
{
    if (backend_state->player_id == -1)
        return;
    pjsua_player_destroy(backend_state->player_id);
    backend_state->player_id = -1;
}

pjsua_conf_port_id *get_active_conf_ports(void)
{
    unsigned count = pjsua_conf_get_active_ports();
    auto *ports = g_new0(pjsua_conf_port_id, count + 1);
    unsigned written = count;
    if (pjsua_enum_conf_ports(ports, &written) != PJ_SUCCESS) {
        g_free(ports);
        return NULL;
    }
    ports[written < count ? written : count] = -1;
    return ports;
}

namespace {

void fan_out(pjsua_conf_port_id slot, bool as_sink)
{
    pjsua_conf_port_id *ports = get_active_conf_ports();
    if (!ports)
        return;
    for (pjsua_conf_port_id *port = ports; *port != -1; port++) {
        if (*port == slot)
            continue;
        if (as_sink)
            pjsua_conf_connect(*port, slot);
        else
            pjsua_conf_connect(slot, *port);
    }
    g_free(ports);
}

void handle_call_state(pjsua_call_id call_id)
{
    pjsua_call_info info;
    if (pjsua_call_get_info(call_id, &info) != PJ_SUCCESS)
        return;
    gchar *remote = copy_pj_str(info.remote_info);
    gchar *state = copy_pj_str(info.state_text);
    // The user data and the record are read under the GDK lock: the GTK
    // thread writes the call id back and removes records while holding it.
    // No row changes once the engine is stopping.
    if (!backend_lock_ui()) {
        g_free(remote);
        g_free(state);
        return;
    }
    auto *record = static_cast<active_call *>(pjsua_call_get_user_data(call_id));
    g_print("%s XXXXXXXXXXXXXXXXXXX %d=> %s -- %p\n", remote, int(info.state), state,
            (void *)record);
    if (record && record->call_id == call_id) {
        update_call_state(record, state);
        if (info.state == PJSIP_INV_STATE_DISCONNECTED) {
            pjsua_call_set_user_data(call_id, NULL);
            remove_active_call(record);
        }
    }
    unlock_gdk();
    g_free(remote);
    g_free(state);
}

void handle_call_media_state(pjsua_call_id call_id)
{
    pjsua_call_info info;
    if (pjsua_call_get_info(call_id, &info) != PJ_SUCCESS)
        return;
    switch (info.media_status) {
    case PJSUA_CALL_MEDIA_NONE:
        g_print("Media for call %d is inactive\n", call_id);
        break;
    case PJSUA_CALL_MEDIA_ACTIVE:
    case PJSUA_CALL_MEDIA_REMOTE_HOLD:
        g_print("Media for call %d is active\n", call_id);
        connect_to_all_sources(info.conf_slot);
        connect_to_all_sinks(info.conf_slot);
        break;
    case PJSUA_CALL_MEDIA_LOCAL_HOLD:
        g_print("Media for call %d is suspended\n", call_id);
        break;
    case PJSUA_CALL_MEDIA_ERROR:
        g_print("Media error on call %d\n", call_id);
        pjsua_call_hangup(call_id, 500, NULL, NULL);
        break;
    default:
        break;
    }
}

} // namespace

void connect_to_all_sources(pjsua_conf_port_id slot)
{
    fan_out(slot, true);
}

void connect_to_all_sinks(pjsua_conf_port_id slot)
{
    fan_out(slot, false);
}

void backend_on_call_state_change(pjsua_call_id call_id, pjsip_event *)
{
    if (backend_state->quitting)
        return;
    handle_call_state(call_id);
}

void backend_on_call_media_state_change(pjsua_call_id call_id)
{
    if (backend_state->quitting)
        return;
    handle_call_media_state(call_id);
}
