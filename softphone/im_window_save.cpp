// Saving a conversation as RTF.
#include "im_window.h"

#include "app_state.h"
#include "handlers.h"
#include "rtf_writer.h"
#include "ui_helpers.h"

// Runs a save dialog and exports the history buffer, with its tags, to the chosen file. The
// message still being typed is in another buffer and is not saved.
void on_im_window_saveas_clicked(GtkButton *, gpointer data)
{
    auto *im = static_cast<im_window_state *>(data);
    GtkWidget *chooser = gtk_file_chooser_dialog_new(
        "Save Message As", tolvo_state->call_window, GTK_FILE_CHOOSER_ACTION_SAVE,
        "gtk-cancel", GTK_RESPONSE_CANCEL, "gtk-save", GTK_RESPONSE_ACCEPT, NULL);
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter_rtf);
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter_all);
    // Both filters are offered, and this one is selected at the start.
    gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(chooser), filter_rtf);
    // The chooser itself asks before an existing file is replaced, so no check is made before the
    // export.
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
    if (gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
        gchar *name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
        GError *error = nullptr;
        GtkTextBuffer *history = gtk_text_view_get_buffer(GTK_TEXT_VIEW(im->history_view));
        if (name && !rtf_text_buffer_export(history, name, &error)) {
            // The name can be null, in which case nothing is exported; an export that fails
            // without setting error shows an empty message.
            show_error(error ? error->message : "");
            g_clear_error(&error);
        }
        g_free(name);
    }
    gtk_widget_destroy(chooser);
}
