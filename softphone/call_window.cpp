/*
 * Links the call window's widgets to the backend: a handler finds a call's record through the data
 * column of the call list and passes it to a backend function. The record is looked up afresh for
 * each signal, because a call can end between two of them. The one pointer kept longer belongs to
 * the open statistics dialog, and call_window_forget_call clears it. Playing a file is not tied to
 * a record: the play button and the ring-tone test share the playing flag in tolvo_state.
 */
#include "call_window.h"

#include "app_state.h"
#include "backend_calls.h"
#include "call_list.h"
#include "handlers.h"
#include "ui_helpers.h"

namespace {

const char no_call_selected[] = "Choose a call from the list first.";

// The call whose statistics dialog is open; cleared when it is removed.
const active_call *statistics_call;

// The record of the selected call, or null after showing the error.
active_call *selected_call(void)
{
    // The row comes back as a slice allocation that belongs to the caller, so it is freed once the
    // record has been read through it.
    GtkTreeIter *row = view_get_selected(tolvo_state->call_listview, 0);
    if (!row) {
        show_error(no_call_selected);
        return NULL;
    }
    // If the row's data column holds no record, the result is null as well, but without an error
    // message.
    active_call *record = NULL;
    gtk_tree_model_get(GTK_TREE_MODEL(tolvo_state->call_list), row, CALL_COLUMN_DATA, &record,
                       -1);
    g_slice_free(GtkTreeIter, row);
    return record;
}

gboolean refresh_statistics(gpointer)
{
    // The source must stay alive even when there is no call left to show, because
    // on_call_statistic_clicked removes it by id after the dialog closes.
    if (statistics_call)
        update_stats(const_cast<active_call *>(statistics_call));
    return TRUE;
}

} // namespace

double clamp_level(double value)
{
    // For example 1.3 becomes 1, -0.2 becomes 0 and 0.4 stays as it is.
    return value < 0 ? 0 : value > 1 ? 1 : value;
}

void call_window_forget_call(const struct active_call *record)
{
    // Only the addresses are compared, so the removal of another call leaves the open dialog's
    // refresh running.
    if (statistics_call == record)
        statistics_call = NULL;
}

void on_open_call_window_clicked(GtkToolButton *, gpointer)
{
    toggle_window(tolvo_state->call_window);
}

void on_drop_call_clicked(GtkToolButton *, gpointer)
{
    active_call *record = selected_call();
    if (record)
        backend_drop_call(record); // the record may be gone after this
}

void on_send_dtmf(GtkButton *button, gpointer)
{
    active_call *record = selected_call();
    if (!record)
        return;
    // The button's label is what gets sent, so changing the text of a keypad button changes its
    // tone.
    const char *digit = gtk_button_get_label(button);
    g_print("sending digit: %s to call_id %d\n", digit, record->call_id);
    backend_send_dtmf(record, digit);
}

gboolean on_local_mic_volume_scaler_change_value(GtkRange *, GtkScrollType, gdouble value,
                                                 gpointer)
{
    backend_adjust_local_mic_level(clamp_level(value));
    // FALSE lets the range go on and move its own slider; TRUE would stop that.
    return FALSE;
}

gboolean on_remote_speaker_volume_scaler_change_value(GtkRange *, GtkScrollType, gdouble value,
                                                      gpointer)
{
    double level = clamp_level(value);
    // The level belongs to a single call, so with none selected the user sees the error and
    // nothing is adjusted.
    active_call *record = selected_call();
    if (record)
        backend_adjust_remote_speaker_level(record, level);
    return FALSE;
}

void on_call_listview_cursor_changed(GtkTreeView *, gpointer)
{
    GtkTreeIter *row = view_get_selected(tolvo_state->call_listview, 0);
    // The cursor can change while no row is selected. That is no mistake of the user's, so the row
    // is read here directly and not through selected_call, which would show an error.
    if (!row)
        return;
    active_call *record = NULL;
    gtk_tree_model_get(GTK_TREE_MODEL(tolvo_state->call_list), row, CALL_COLUMN_DATA, &record,
                       -1);
    g_slice_free(GtkTreeIter, row);
    // Setting the value from code emits no change-value signal, so the stored level reaches the
    // slider without being sent to the backend again.
    if (record)
        gtk_range_set_value(GTK_RANGE(tolvo_state->remote_speaker_volume_scaler),
                            record->remote_speaker_level);
}

void on_hold_call_toggled(GtkCellRendererToggle *, gchar *path, gpointer)
{
    GtkTreeIter row;
    // The path names the row whose box was clicked, which need not be the selected one. This
    // iterator is on the stack and is not freed.
    if (!path || !gtk_tree_model_get_iter_from_string(GTK_TREE_MODEL(tolvo_state->call_list),
                                                      &row, path))
        return;
    active_call *record = NULL;
    gtk_tree_model_get(GTK_TREE_MODEL(tolvo_state->call_list), &row, CALL_COLUMN_DATA, &record,
                       -1);
    if (!record)
        return;
    // hold still has the state from before the click. The row and the record are switched first
    // and the backend is called last, so nothing here reads the record after that call.
    if (record->hold) {
        gtk_list_store_set(tolvo_state->call_list, &row, CALL_COLUMN_HOLD, FALSE, -1);
        record->hold = 0;
        backend_unhold_call(record);
    } else {
        gtk_list_store_set(tolvo_state->call_list, &row, CALL_COLUMN_HOLD, TRUE, -1);
        record->hold = 1;
        backend_hold_call(record);
    }
}

void on_play_call_toggled(GtkToggleToolButton *button, gpointer)
{
    gboolean active = gtk_toggle_tool_button_get_active(button);
    if (active && !tolvo_state->playing) {
        GtkWidget *chooser = gtk_file_chooser_dialog_new(
            "Open an audio file to play", tolvo_state->call_window, GTK_FILE_CHOOSER_ACTION_OPEN,
            "gtk-cancel", GTK_RESPONSE_CANCEL, "gtk-open", GTK_RESPONSE_ACCEPT, NULL);
        gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter_wav);
        gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter_all);
        if (tolvo_state->last_played_file)
            gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(chooser),
                                          tolvo_state->last_played_file);
        if (gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
            // The new name replaces the old one even if playing then fails, and the chooser offers
            // it the next time.
            g_free(tolvo_state->last_played_file);
            tolvo_state->last_played_file =
                gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
            tolvo_state->playing = backend_start_playing(tolvo_state->last_played_file);
        }
        gtk_widget_destroy(chooser);
        // After a cancel or a failed start the button is released again. That runs this handler a
        // second time with active FALSE and playing 0, which fits neither branch, so nothing is
        // stopped.
        if (!tolvo_state->playing)
            gtk_toggle_tool_button_set_active(button, FALSE);
    } else if (!active && tolvo_state->playing) {
        backend_stop_playing();
        tolvo_state->playing = 0;
    }
}

gboolean update_stats(struct active_call *record)
{
    auto *buffer = static_cast<char *>(g_malloc0(CALL_STATISTIC_SIZE));
    // Without new statistics the label keeps the text it had.
    if (backend_get_call_statistic(record, buffer)) {
        // The text is escaped because a less-than sign or an ampersand in it would otherwise be
        // parsed as markup.
        gchar *markup = g_markup_printf_escaped("<span font=\"Mono\">%s</span>", buffer);
        gtk_label_set_markup(tolvo_state->statistic_detail, markup);
        g_free(markup);
    }
    g_free(buffer);
    return TRUE;
}

void on_call_statistic_clicked(GtkToolButton *, gpointer)
{
    active_call *record = selected_call();
    if (!record)
        return;
    gchar *title = g_strdup_printf("Call statistic for %s", record->remote);
    gtk_window_set_title(GTK_WINDOW(tolvo_state->statistic_dialog), title);
    g_free(title);
    // Emptied first, so that figures of an earlier call do not stay on show if the first fetch
    // gives nothing.
    gtk_label_set_text(tolvo_state->statistic_detail, "");
    update_stats(record);
    // The dialog releases the GDK lock while it runs and the call may end
    // meanwhile: the refresh goes through statistics_call, which the
    // record's removal clears.
    statistics_call = record;
    guint refresh = gdk_threads_add_timeout_seconds(1, refresh_statistics, NULL);
    gtk_dialog_run(tolvo_state->statistic_dialog);
    // The timer goes as soon as the dialog has closed. The local record is not used from here on,
    // as the call may have ended meanwhile.
    g_source_remove(refresh);
    statistics_call = NULL;
}

void on_test_ringtone_clicked(GtkButton *, gpointer)
{
    gchar *file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(tolvo_state->ring_wav_file));
    if (!file)
        return;
    // A file that is already playing is stopped before the ring tone starts.
    if (tolvo_state->playing)
        backend_stop_playing();
    tolvo_state->playing = 1;
    backend_start_playing(file);
    GtkWidget *message = gtk_message_dialog_new(
        GTK_WINDOW(tolvo_state->preferences_dialog), GTK_DIALOG_MODAL, GTK_MESSAGE_OTHER,
        GTK_BUTTONS_CLOSE, "%s", "Testing ringtone. Click \"Close\" when done.");
    gtk_window_set_title(GTK_WINDOW(message), "Ringtone Test");
    // Blocks until the message is closed, so the tone can sound until then; the stop comes after
    // it.
    gtk_dialog_run(GTK_DIALOG(message));
    gtk_widget_destroy(message);
    g_free(file);
    tolvo_state->playing = 0;
    backend_stop_playing();
}
