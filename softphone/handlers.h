// Operations that main calls and the GTK handlers that the main UI definition
// connects by name. Each subject keeps its declarations here until it has a
// header of its own, which is then included here instead.
#pragma once

#include <gtk/gtk.h>

// Settings file and UI helpers.
#include "account_editor.h"
#include "backend.h"
#include "backend_audio.h"
#include "backend_registration.h"
#include "preferences.h"
#include "settings.h"
#include "ui_helpers.h"

extern "C" {

// Friend tree and presence.
void buddylist_register_all(void);
void on_refresh_presence_clicked(GtkToolButton *button, gpointer user_data);
void on_add_buddy_clicked(GtkToolButton *button, gpointer user_data);
void on_edit_buddy_clicked(GtkToolButton *button, gpointer user_data);
void on_remove_buddy_clicked(GtkToolButton *button, gpointer user_data);
gboolean buddylist_refresh_presence(gpointer unused);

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
