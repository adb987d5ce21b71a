// The call window's controls: show/hide, hang-up, keypad, levels, hold,
// play, statistics, and the preferences dialog's ring-tone test.
#pragma once

#include <gtk/gtk.h>

struct active_call;

extern "C" {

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

// Refreshes the statistics text of the call shown in the dialog; TRUE.
gboolean update_stats(struct active_call *record);
}

// Called as a record is removed: the statistics refresh stops using it.
void call_window_forget_call(const struct active_call *record);

// A level clamped to [0, 1].
double clamp_level(double value);
