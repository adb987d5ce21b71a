// The handlers that the UI definitions (main.ui, im.ui) connect by name.
// GtkBuilder finds them in the dynamic symbol table, so they are extern "C"
// and not static; the source that defines a handler includes this header,
// which makes its definition match the declaration here. Each handler is
// short: it unpacks its arguments and calls its subject's functions.
#pragma once

#include <gtk/gtk.h>

extern "C" {

// Login button and online status (login_button.cpp).
void on_registration_clicked(GtkToolButton *button, gpointer user_data);
void on_apply_online_status_clicked(GtkButton *button, gpointer user_data);

// Friend list buttons and the add-friend dialog (buddylist_buttons.cpp).
void on_add_buddy_clicked(GtkToolButton *button, gpointer user_data);
void on_edit_buddy_clicked(GtkToolButton *button, gpointer user_data);
void on_remove_buddy_clicked(GtkToolButton *button, gpointer user_data);
void on_refresh_presence_clicked(GtkToolButton *button, gpointer user_data);

// Placing calls (call_list.cpp).
void on_call_buddy_clicked(GtkToolButton *button, gpointer user_data);
void on_adhoc_call_clicked(GtkButton *button, gpointer user_data);

// The call log window (call_history.cpp).
void on_open_call_history_clicked(GtkToolButton *button, gpointer user_data);
void on_call_history_clear_clicked(GtkButton *button, gpointer user_data);

// The call window, and the preferences dialog's ring-tone test
// (call_window.cpp).
void on_open_call_window_clicked(GtkToolButton *button, gpointer user_data);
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
void on_test_ringtone_clicked(GtkButton *button, gpointer user_data);

// The Message button, and the message window, whose user data is its
// im_window_state (im_window.cpp, saving in im_window_save.cpp).
void on_message_buddy_clicked(GtkToolButton *button, gpointer user_data);
void on_im_window_apply_clicked(GtkButton *button, gpointer im);
gboolean on_message_text_key_press_event(GtkWidget *view, GdkEventKey *event, gpointer im);
gboolean on_im_window_focus_in_event(GtkWidget *window, GdkEvent *event, gpointer im);
void on_im_window_close_clicked(GtkButton *button, gpointer im);
gboolean on_im_window_delete_event(GtkWidget *window, GdkEvent *event, gpointer im);
void on_im_window_saveas_clicked(GtkButton *button, gpointer im);

// The preferences dialog (preferences.cpp): prepares the sound-device
// buttons, runs the dialog, then applies it (apply_preferences_dialog).
void on_preferences_clicked(GtkToolButton *button, gpointer user_data);

// The account editor of the preferences dialog (account_editor.cpp).
// Stores the shown account, then shows the account under the cursor.
void on_account_selector_cursor_changed(GtkTreeView *view, gpointer user_data);
// Keyboard moves: the tree view moves the cursor all the same.
gboolean on_account_selector_move_cursor(GtkTreeView *view, GtkMovementStep step, gint count,
                                         gpointer user_data);
// Stores the shown account, appends "New account" and shows it.
void on_account_add_clicked(GtkToolButton *button, gpointer user_data);
// Removes the shown account (never the only one) and shows the active one.
void on_account_delete_clicked(GtkToolButton *button, gpointer user_data);

// The Help button: runs the help command (ui_helpers.cpp).
void on_help_clicked(GtkToolButton *button, gpointer user_data);
}
