#include "backend_incoming_call.h"

#include <gtk/gtk.h>

#include <memory>

#include "app_state.h"
#include "backend_context.h"
#include "backend_stop.h"
#include "call_history.h"
#include "call_list.h"
#include "incoming_call_dialog.h"
#include "notify_command.h"

namespace {

using owned_text = std::unique_ptr<gchar, decltype(&g_free)>;

// Monotonic time of the call's arrival: the time-out counts from there,
// however long the callback or the question waited before.
gint64 call_arrival(const pjsua_call_info &info)
{
    gint64 age = gint64(info.total_duration.sec) * G_USEC_PER_SEC +
                 gint64(info.total_duration.msec) * 1000;
    return g_get_monotonic_time() - age;
}

// The ring while the question is open: the notification command and the
// ring tone played into the conference.
struct ringing {
    int command_pid;
    pjsua_player_id tone;
};

ringing start_ringing(const char *command, const char *ringtone)
{
    ringing ring = {start_notification_sound_command(command), -1};
    if (ringtone) {
        pj_str_t name;
        if (pjsua_player_create(to_pj_str(&name, ringtone), 0, &ring.tone) == PJ_SUCCESS)
            pjsua_conf_connect(pjsua_player_get_conf_port(ring.tone), 0);
        else
            ring.tone = -1;
    }
    return ring;
}

void stop_ringing(const ringing &ring)
{
    if (ring.tone != -1)
        pjsua_player_destroy(ring.tone);
    stop_notification_sound_command(ring.command_pid);
}

// Refuses the call with 486 and logs it as logged_as.
void refuse_call(pjsua_call_id call_id, const char *remote, const char *logged_as)
{
    pjsua_call_answer(call_id, 486, NULL, NULL);
    if (backend_lock_ui()) {
        add_call_history_entry(remote, logged_as);
        unlock_gdk();
    }
}

// Logs the call, lists it among the active calls and answers it.
void take_call(pjsua_call_id call_id, owned_text remote, owned_text state)
{
    if (!backend_lock_ui())
        return;
    add_call_history_entry(remote.get(), "INCOMING");
    struct active_call *record = add_active_call(remote.release(), state.release(), call_id);
    // A call that is gone already reports no more states.
    if (pjsua_call_set_user_data(call_id, record) != PJ_SUCCESS)
        remove_active_call(record);
    unlock_gdk();
    pjsua_call_answer(call_id, 200, NULL, NULL);
}

} // namespace

// Every GDK-locked step gives up when the engine is stopping: from then on
// pjsua ends the call itself.
void backend_on_incoming_call(pjsua_acc_id, pjsua_call_id call_id, pjsip_rx_data *)
{
    if (backend_state->quitting)
        return;
    pjsua_call_info info;
    if (pjsua_call_get_info(call_id, &info) != PJ_SUCCESS)
        return;
    gint64 arrival = call_arrival(info);
    owned_text remote(copy_pj_str(info.remote_info), g_free);
    owned_text state(copy_pj_str(info.state_text), g_free);

    if (!backend_lock_ui())
        return;
    void *found = g_hash_table_lookup(tolvo_state->active_calls, remote.get());
    unlock_gdk();
    g_print("INCOMING CALL FROM %s %d=> %s -- %p\n", remote.get(), int(info.state), state.get(),
            found);
    if (found)
        return refuse_call(call_id, remote.get(), "AUTO-REJECT");

    if (!backend_lock_ui())
        return;
    int seconds = incoming_call_timeout_seconds(gtk_entry_get_text(tolvo_state->call_timeout));
    gint64 deadline = arrival + gint64(seconds) * G_USEC_PER_SEC;
    owned_text command(g_strdup(gtk_entry_get_text(tolvo_state->ring_command)), g_free);
    owned_text ringtone(g_strdup(tolvo_state->ringtone_file), g_free);
    unlock_gdk();

    ringing ring = start_ringing(command.get(), ringtone.get());
    bool abandoned = false;
    int response = incoming_call_ask_pick_up(remote.get(), call_id, deadline, &abandoned);
    stop_ringing(ring);
    if (abandoned)
        return;
    if (response == GTK_RESPONSE_YES)
        take_call(call_id, std::move(remote), std::move(state));
    else
        refuse_call(call_id, remote.get(), "REJECTED");
}
