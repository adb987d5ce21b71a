/*
 * Shows the about box and a modal error dialog, neither tied to a parent window.
 */
#include "dialogs.h"

#include "i18n.h"
#include "tray_menus.h"

void showAbout()
{
    // GTK makes the dialog at the first call and presents it again at later
    // ones, ignoring the properties then.
    GdkPixbuf *logo = gdk_pixbuf_new_from_file(iconPath, nullptr);
    gtk_show_about_dialog(nullptr, "program-name", "Vantory-Lite", "version", "1.0", "comments",
                          _("Clipboard manager"), "logo", logo, "translator-credits",
                          _("translator-credits"), nullptr);
    // The logo is null when the icon file cannot be loaded. The dialog keeps its own reference, so
    // the one taken here is dropped.
    if (logo)
        g_object_unref(logo);
}

void showErrorDialog(const char *primary, const char *secondary)
{
    // A null text would reach the "%s" formats below, so it becomes empty first.
    if (!primary)
        primary = "";
    if (!secondary)
        secondary = "";
    g_log(nullptr, G_LOG_LEVEL_WARNING, "%s - %s", primary, secondary);
    GtkWidget *dialog = gtk_message_dialog_new(nullptr, GtkDialogFlags(0), GTK_MESSAGE_ERROR,
                                               GTK_BUTTONS_OK, "%s", primary);
    // Going through "%s" shows percent signs in the text literally.
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", secondary);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
}
