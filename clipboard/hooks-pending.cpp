// Placeholders for the dialogs and the key binder until their own sources
// replace this file (drop each one here as its real source joins the build):
// Preferences and About do nothing, there is no hot key, and the error
// dialog is a plain message dialog.
#include "hooks.h"

#include <gtk/gtk.h>

void showPreferences() {}

void showAbout() {}

void showErrorDialog(const char *primary, const char *secondary)
{
    g_log(nullptr, G_LOG_LEVEL_WARNING, "%s - %s", primary, secondary);
    GtkWidget *dialog = gtk_message_dialog_new(nullptr, GtkDialogFlags(0), GTK_MESSAGE_ERROR,
                                               GTK_BUTTONS_OK, "%s", primary);
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", secondary);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
}

void initHotKeys() {}

void bindHotKey(const char *, HotKeyHandler, gpointer) {}

void unbindHotKey(const char *, HotKeyHandler) {}
