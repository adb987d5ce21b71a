// Placeholders for operations and handlers whose subjects are not built yet.
// Each subject removes its group here when it lands.
#include "handlers.h"

extern "C" {

// Settings file and UI helpers.
GtkFileFilter *filter_wav;
GtkFileFilter *filter_all;
GtkFileFilter *filter_rtf;

void create_file_filters(void)
{
    filter_wav = gtk_file_filter_new();
    gtk_file_filter_set_name(filter_wav, "WAV files");
    gtk_file_filter_add_mime_type(filter_wav, "audio/x-wav");
    filter_all = gtk_file_filter_new();
    gtk_file_filter_set_name(filter_all, "All files");
    gtk_file_filter_add_pattern(filter_all, "*");
    filter_rtf = gtk_file_filter_new();
    gtk_file_filter_set_name(filter_rtf, "RTF files");
    gtk_file_filter_add_mime_type(filter_rtf, "text/rtf");
    g_object_ref_sink(filter_wav);
    g_object_ref_sink(filter_all);
    g_object_ref_sink(filter_rtf);
}
void load_config(void) {}
void save_config(void) {}
void on_help_clicked(GtkToolButton *, gpointer) {}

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
void on_account_selector_cursor_changed(GtkTreeView *, gpointer) {}
gboolean on_account_selector_move_cursor(GtkTreeView *, GtkMovementStep, gint, gpointer)
{
    return FALSE;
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
