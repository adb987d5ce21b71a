// sollimby: notification-area applet that starts the on-screen keyboard
// through its launcher, stops it, and shows whether it runs.
#include "sollimby.h"

#include <unistd.h>

#include "applet.h"

static const char text_domain[] = "sollimby";
const char icon_running[] = "/usr/share/pixmaps/kerrow/keyboard_shortcut.svg";
const char icon_stopped[] = "/usr/share/pixmaps/kerrow/keyboard.svg";
static const char tooltip_running[] = "Click to close Lomaxe";
static const char tooltip_stopped[] = "Click to open Lomaxe";
static const char autostart_entry[] = "/root/.config/autostart/sollimby.desktop";
static const char second_entry[] = "/root/Startup/sollimby";

// Exit status of the probe: 0 when an xvkbd process runs.
static int keyboard_running()
{
    return applet_probe("pidof xvkbd");
}

static void keyboard_start(GtkMenuItem *, gpointer)
{
    applet_run("lomaxe &");
}

static void keyboard_stop(GtkMenuItem *, gpointer)
{
    applet_run("r=$(pidof xvkbd); kill -9 $r");
}

gboolean update_status(gpointer)
{
    if (keyboard_running() == 0)
        applet_show_status(icon_running, tooltip_running);
    else
        applet_show_status(icon_stopped, tooltip_stopped);
    return TRUE;
}

static void toggle_keyboard(GtkStatusIcon *, gpointer)
{
    if (keyboard_running() != 0)
        keyboard_start(nullptr, nullptr);
    else
        keyboard_stop(nullptr, nullptr);
}

// Removal failures are silent; the second entry goes only when the first
// could not be removed.
static void quit_and_remove(GtkMenuItem *, gpointer)
{
    if (unlink(autostart_entry) != 0)
        unlink(second_entry);
    gtk_main_quit();
}

// A new menu from a fresh probe, all items shown.
GtkWidget *build_menu()
{
    GtkWidget *built = gtk_menu_new();
    if (keyboard_running() == 0)
        applet_append_item(built, "Stop Lomaxe", GTK_STOCK_NO, G_CALLBACK(keyboard_stop));
    else
        applet_append_item(built, "Start Lomaxe", GTK_STOCK_YES, G_CALLBACK(keyboard_start));
    applet_append_item(built, "Quit", GTK_STOCK_QUIT, G_CALLBACK(quit_and_remove));
    gtk_widget_show_all(built);
    return built;
}

void show_menu(GtkStatusIcon *, guint button, guint, gpointer)
{
    applet_pop_up(build_menu, button);
}

void create_status_icon()
{
    applet_create_status_icon(G_CALLBACK(toggle_keyboard), G_CALLBACK(show_menu));
    applet_show_status(icon_stopped, tooltip_stopped);
}

int sollimby_main(int argc, char *argv[])
{
    return applet_main(argc, argv, {text_domain, create_status_icon, update_status});
}
