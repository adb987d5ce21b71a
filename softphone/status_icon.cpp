#include "status_icon.h"

#include "app_state.h"
#include "tolvo_icon.h"

GdkPixbuf *app_icon;

static void hide_main_window(void)
{
    gtk_widget_hide(GTK_WIDGET(tolvo_state->main_window));
}

void setup_window_icon(void)
{
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    app_icon = gdk_pixbuf_new_from_inline(-1, tolvo_icon_data, FALSE, NULL);
    G_GNUC_END_IGNORE_DEPRECATIONS
    GList *icons = g_list_append(NULL, app_icon);
    gtk_window_set_default_icon_list(icons);
    g_list_free(icons);
    setup_status_icon();
}

void setup_status_icon(void)
{
    GtkStatusIcon *icon = gtk_status_icon_new_from_pixbuf(app_icon);
    gtk_status_icon_set_tooltip_text(icon, "tolvo");
    g_signal_connect(icon, "activate", G_CALLBACK(on_status_icon_activated), NULL);
    g_signal_connect(tolvo_state->main_window, "window-state-event",
                     G_CALLBACK(on_main_window_state_event), NULL);
}

void on_status_icon_activated(GtkStatusIcon *, gpointer)
{
    GtkWidget *window = GTK_WIDGET(tolvo_state->main_window);
    if (gtk_widget_get_visible(window)) {
        hide_main_window();
    } else {
        gtk_window_deiconify(tolvo_state->main_window);
        gtk_widget_show(window);
    }
}

gboolean on_main_window_state_event(GtkWidget *, GdkEventWindowState *event, gpointer)
{
    if (gtk_toggle_button_get_active(tolvo_state->minimise_tray) &&
        (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED))
        hide_main_window();
    return FALSE;
}
