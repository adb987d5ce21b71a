#include "backend_incoming_call.h"

#include <gtk/gtk.h>

#include "app_state.h"
#include "backend_context.h"
#include "backend_stop.h"
#include "call_history.h"
#include "call_list.h"
#include "incoming_call_dialog.h"
#include "notify_command.h"

namespace {

// Monotonic time of the call's arrival: the time-out counts from there,
// however long the callback or the question waited before.
gint64 call_arrival(const pjsua_call_info &info)
{
    gint64 age = gint64(info.total_duration.sec) * G_USEC_PER_SEC +
                 gint64(info.total_duration.msec) * 1000;
    return g_get_monotonic_time() - age;
}

} // namespace

void backend_on_incoming_call(pjsua_acc_id, pjsua_call_id call_id, pjsip_rx_data *)
{
    if (backend_state->quitting)
        return;
    pjsua_call_info info;
    if (pjsua_call_get_info(call_id, &info) != PJ_SUCCESS)
        return;
    gint64 arrival = call_arrival(info);
    gchar *remote = copy_pj_str(info.remote_info);
    gchar *state = copy_pj_str(info.state_text);
    // Every GDK-locked step stops when the engine is stopping: from then on
    // pjsua ends the call itself.
    auto give_up = [&] {
        g_free(remote);
        g_free(state);
    };

    if (!backend_lock_ui())
        return give_up();
    void *found = g_hash_table_lookup(tolvo_state->active_calls, remote);
    unlock_gdk();
    g_print("INCOMING CALL FROM %s %d=> %s -- %p\n", remote, int(info.state), state, found);
    if (found) {
        pjsua_call_answer(call_id, 486, NULL, NULL);
        if (backend_lock_ui()) {
            add_call_history_entry(remote, "AUTO-REJECT");
            unlock_gdk();
        }
        return give_up();
    }

    if (!backend_lock_ui())
        return give_up();
    int seconds = incoming_call_timeout_seconds(gtk_entry_get_text(tolvo_state->call_timeout));
    gint64 deadline = arrival + gint64(seconds) * G_USEC_PER_SEC;
    gchar *command = g_strdup(gtk_entry_get_text(tolvo_state->ring_command));
    gchar *ringtone = g_strdup(tolvo_state->ringtone_file);
    unlock_gdk();
    int ring_pid = start_notification_sound_command(command);
    g_free(command);
    pjsua_player_id tone = -1;
    if (ringtone) {
        pj_str_t name;
        if (pjsua_player_create(to_pj_str(&name, ringtone), 0, &tone) == PJ_SUCCESS)
            pjsua_conf_connect(pjsua_player_get_conf_port(tone), 0);
        else
            tone = -1;
        g_free(ringtone);
    }

    bool abandoned = false;
    int response = incoming_call_ask_pick_up(remote, call_id, deadline, &abandoned);

    if (tone != -1)
        pjsua_player_destroy(tone);
    stop_notification_sound_command(ring_pid);
    if (abandoned)
        return give_up();

    if (response == GTK_RESPONSE_YES) {
        if (!backend_lock_ui())
            return give_up();
        add_call_history_entry(remote, "INCOMING");
        struct active_call *record = add_active_call(remote, state, call_id);
        // A call that is gone already reports no more states.
        if (pjsua_call_set_user_data(call_id, record) != PJ_SUCCESS)
            remove_active_call(record);
        unlock_gdk();
        pjsua_call_answer(call_id, 200, NULL, NULL);
        return;
    }
    pjsua_call_answer(call_id, 486, NULL, NULL);
    if (backend_lock_ui()) {
        add_call_history_entry(remote, "REJECTED");
        unlock_gdk();
    }
    give_up();
}
