// What the three applets share: the command lines they run, their status
// icon, the menu of the last pop-up and the start-up their main does.
#pragma once

#include <gtk/gtk.h>

// Runs a command line through the shell and returns its status as system()
// does. Every command an applet runs goes through it; a test puts a runner
// of its own here.
extern int (*applet_shell)(const char *command);

// The exit status of a probe command line.
int applet_probe(const char *command);

// Runs a command line; its exit status is ignored.
void applet_run(const char *command);

extern GtkStatusIcon *applet_status_icon;

// The menu of the last pop-up. It is destroyed at the next pop-up, not when
// it pops down: GTK emits "deactivate" before the chosen item's "activate".
extern GtkWidget *applet_menu;

// Makes applet_status_icon, visible, with its handlers; on_activate may be
// null (no left-click action).
void applet_create_status_icon(GCallback on_activate, GCallback on_popup_menu);

// The icon's tooltip, translated.
void applet_set_tooltip(const char *text);

// The icon's picture from file, and its tooltip, translated.
void applet_show_status(const char *icon_file, const char *tooltip);

// A menu item with a translated label and a stock image of menu size; its
// "activate" runs handler with the status icon as data.
GtkWidget *applet_new_item(const char *label, const char *stock, GCallback handler);

// applet_new_item, appended to menu.
void applet_append_item(GtkWidget *menu, const char *label, const char *stock, GCallback handler);

// Destroys the last pop-up's menu, builds a new one with build and pops it
// up for button.
void applet_pop_up(GtkWidget *(*build)(), guint button);

struct applet_setup {
    // The applet's text domain; null for none: no locale is set up and texts
    // go through the default domain.
    const char *text_domain;
    // Runs once GTK is up; makes the status icon.
    void (*start)();
    // Probes the state every two seconds; null for no timer.
    GSourceFunc tick;
};

// An applet's main: texts, GTK, the icon, the timer, the main loop.
int applet_main(int argc, char **argv, const applet_setup &setup);
