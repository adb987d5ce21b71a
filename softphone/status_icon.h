// The default window icon and the notification-area icon.
#pragma once

#include <gtk/gtk.h>

extern "C" {
// The application icon, made by setup_window_icon and kept for the run.
extern GdkPixbuf *app_icon;

void setup_window_icon(void);
void setup_status_icon(void);
void on_status_icon_activated(GtkStatusIcon *icon, gpointer user_data);
gboolean on_main_window_state_event(GtkWidget *window, GdkEventWindowState *event,
                                    gpointer user_data);
}
