// Placeholders for operations and handlers whose subjects are not built yet.
// Each subject removes its group here when it lands.
#include "app_state.h"
#include "handlers.h"

extern "C" {

// Friend tree and presence.
void buddylist_register_all(void) {}
void on_refresh_presence_clicked(GtkToolButton *, gpointer) {}
void on_add_buddy_clicked(GtkToolButton *, gpointer) {}
void on_edit_buddy_clicked(GtkToolButton *, gpointer) {}
void on_remove_buddy_clicked(GtkToolButton *, gpointer) {}
gboolean buddylist_refresh_presence(gpointer) { return FALSE; }

// Call list and call log.
void on_open_call_history_clicked(GtkToolButton *, gpointer) {}
void on_call_buddy_clicked(GtkToolButton *, gpointer) {}
void on_call_history_clear_clicked(GtkButton *, gpointer) {}
void on_adhoc_call_clicked(GtkButton *, gpointer) {}

// Call window controls.
void on_open_call_window_clicked(GtkToolButton *, gpointer) {}
void on_test_ringtone_clicked(GtkButton *, gpointer) {}
void on_call_listview_cursor_changed(GtkTreeView *, gpointer) {}
void on_hold_call_toggled(GtkCellRendererToggle *, gchar *, gpointer) {}
gboolean on_remote_speaker_volume_scaler_change_value(GtkRange *, GtkScrollType, gdouble, gpointer)
{
    return FALSE;
}
gboolean on_local_mic_volume_scaler_change_value(GtkRange *, GtkScrollType, gdouble, gpointer)
{
    return FALSE;
}
void on_drop_call_clicked(GtkToolButton *, gpointer) {}
void on_play_call_toggled(GtkToggleToolButton *, gpointer) {}
void on_call_statistic_clicked(GtkToolButton *, gpointer) {}
void on_send_dtmf(GtkButton *, gpointer) {}

// Instant messages.
void on_message_buddy_clicked(GtkToolButton *, gpointer) {}

// pjsua callbacks of the subjects above. Weak, so that a subject's own
// definition takes their place as soon as its source is in the build.
__attribute__((weak)) void backend_on_call_state_change(pjsua_call_id, pjsip_event *) {}
__attribute__((weak)) void backend_on_call_media_state_change(pjsua_call_id) {}
__attribute__((weak)) void backend_on_incoming_call(pjsua_acc_id, pjsua_call_id, pjsip_rx_data *) {}
__attribute__((weak)) void backend_on_buddy_state_change(pjsua_buddy_id) {}
__attribute__((weak)) void backend_on_pager(pjsua_call_id, const pj_str_t *, const pj_str_t *,
                                            const pj_str_t *, const pj_str_t *, const pj_str_t *)
{
}
__attribute__((weak)) void backend_on_typing(pjsua_call_id, const pj_str_t *, const pj_str_t *,
                                             const pj_str_t *, pj_bool_t)
{
}
}
