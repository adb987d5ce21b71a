// sollimby's functions, for its main and its tests.
#pragma once

#include <gtk/gtk.h>

extern const char icon_running[];
extern const char icon_stopped[];

// The probe timer's tick: the icon and tooltip follow the keyboard.
gboolean update_status(gpointer);
// A new menu from a fresh probe, all items shown.
GtkWidget *build_menu();
void show_menu(GtkStatusIcon *, guint button, guint, gpointer);
void create_status_icon();
int sollimby_main(int argc, char *argv[]);
