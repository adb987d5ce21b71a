// zunder-tray's functions, for its main and its tests.
#pragma once

#include <gtk/gtk.h>

extern const char icon_file[];
extern const char cd_probe[];
extern const char play_probe[];

// 1 while the player's window counts as shown; follows our own clicks only.
extern gint32 shown;
// The player's picture, loaded once at start.
extern GdkPixbuf *icon_pixbuf;

// A new menu, the play-state probe run after the first three items exist.
GtkWidget *build_menu();
// The status icon, showing icon_pixbuf.
void create_status_icon();
int zunder_tray_main(int argc, char *argv[]);
