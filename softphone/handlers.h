// Operations that main calls and the GTK handlers that the main UI definition
// connects by name. Each subject keeps its declarations here until it has a
// header of its own, which is then included here instead.
#pragma once

#include <gtk/gtk.h>

// Settings file and UI helpers.
#include "account_editor.h"
#include "backend.h"
#include "settings.h"
#include "ui_helpers.h"

extern "C" {

// Login and presence note.
void on_registration_clicked(GtkToolButton *button, gpointer user_data);
void on_apply_online_status_clicked(GtkButton *button, gpointer user_data);

// Preferences dialog and account editor.
void on_preferences_clicked(GtkToolButton *button, gpointer user_data);
void on_account_add_clicked(GtkToolButton *button, gpointer user_data);
void on_account_delete_clicked(GtkToolButton *button, gpointer user_data);
void on_account_selector_cursor_changed(GtkTreeView *view, gpointer user_data);
gboolean on_account_selector_move_cursor(GtkTreeView *view, GtkMovementStep step,
                                         gint count, gpointer user_data);

// Sound-device choice: the labels of the first active input and output
// device buttons, null while a label is the placeholder "radiobutton".
struct audio_preference_settings {
    const char *input_device;
    const char *output_device;
};
void get_audio_preference_settings(struct audio_preference_settings *settings);

// Friend tree and presence.
void buddylist_register_all(void);
void on_refresh_presence_clicked(GtkToolButton *button, gpointer user_data);
void on_add_buddy_clicked(GtkToolButton *button, gpointer user_data);
void on_edit_buddy_clicked(GtkToolButton *button, gpointer user_data);
void on_remove_buddy_clicked(GtkToolButton *button, gpointer user_data);

// Call list and call log.
void on_open_call_history_clicked(GtkToolButton *button, gpointer user_data);
void on_call_buddy_clicked(GtkToolButton *button, gpointer user_data);
void on_call_history_clear_clicked(GtkButton *button, gpointer user_data);
void on_adhoc_call_clicked(GtkButton *button, gpointer user_data);

// Call window controls.
void on_open_call_window_clicked(GtkToolButton *button, gpointer user_data);
void on_test_ringtone_clicked(GtkButton *button, gpointer user_data);
void on_call_listview_cursor_changed(GtkTreeView *view, gpointer user_data);
void on_hold_call_toggled(GtkCellRendererToggle *cell, gchar *path, gpointer user_data);
gboolean on_remote_speaker_volume_scaler_change_value(GtkRange *range, GtkScrollType scroll,
                                                      gdouble value, gpointer user_data);
gboolean on_local_mic_volume_scaler_change_value(GtkRange *range, GtkScrollType scroll,
                                                 gdouble value, gpointer user_data);
void on_drop_call_clicked(GtkToolButton *button, gpointer user_data);
void on_play_call_toggled(GtkToggleToolButton *button, gpointer user_data);
void on_call_statistic_clicked(GtkToolButton *button, gpointer user_data);
void on_send_dtmf(GtkButton *button, gpointer user_data);

// Instant messages.
void on_message_buddy_clicked(GtkToolButton *button, gpointer user_data);
}
