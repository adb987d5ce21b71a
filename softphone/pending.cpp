// Placeholders for operations and handlers whose subjects are not built yet.
// Each subject removes its group here when it lands.
#include <string.h>

#include "app_state.h"
#include "handlers.h"

extern "C" {

// Engine.
int backend_start(void) { return 1; }
void backend_stop(void) {}

// Login and presence note.
void on_registration_clicked(GtkToolButton *, gpointer) {}
void on_apply_online_status_clicked(GtkButton *, gpointer) {}

// Preferences dialog and account editor.
void on_preferences_clicked(GtkToolButton *, gpointer) {}
void on_account_add_clicked(GtkToolButton *, gpointer) {}
void on_account_delete_clicked(GtkToolButton *, gpointer) {}
gboolean on_account_selector_move_cursor(GtkTreeView *, GtkMovementStep, gint, gpointer)
{
    return FALSE;
}

// Sound-device choice (only reading the choice; the rest needs the engine).
void get_audio_preference_settings(struct audio_preference_settings *settings)
{
    GtkWidget *const *groups[] = {tolvo_state->audio_input, tolvo_state->audio_output};
    const char **names[] = {&settings->input_device, &settings->output_device};
    for (int g = 0; g < 2; g++) {
        *names[g] = NULL;
        for (int i = 0; i < AUDIO_DEVICE_BUTTONS; i++) {
            GtkWidget *button = groups[g][i];
            if (!button || !gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(button)))
                continue;
            const char *label = gtk_button_get_label(GTK_BUTTON(button));
            if (label && strcmp(label, "radiobutton") != 0)
                *names[g] = label;
            break;
        }
    }
}

// Friend tree and presence.
void buddylist_register_all(void) {}
void on_refresh_presence_clicked(GtkToolButton *, gpointer) {}
void on_add_buddy_clicked(GtkToolButton *, gpointer) {}
void on_edit_buddy_clicked(GtkToolButton *, gpointer) {}
void on_remove_buddy_clicked(GtkToolButton *, gpointer) {}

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
}
