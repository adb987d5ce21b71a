// ketheron's functions, for its main and its tests.
#pragma once

#include <gtk/gtk.h>

extern const char icon_on[];
extern const char icon_off[];
extern const char firewall_probe[];
extern const char script_probe[];

// The probe timer's tick: the icon and tooltip follow the packet filter.
gboolean update_status(gpointer);
// A new menu from fresh probes, all items shown.
GtkWidget *build_menu();
void show_menu(GtkStatusIcon *, guint button, guint, gpointer);
void add_to_startup(GtkMenuItem *, gpointer);
void quit_and_remove(GtkMenuItem *, gpointer);
void create_status_icon();
int ketheron_main(int argc, char *argv[]);
