// zunder-tray: puts the music player zunder into the notification area.
// A left click hides or shows the player; the menu sends it commands.
#include "zunder-tray.h"

#include <initializer_list>

#include "applet.h"

const char icon_file[] = "/usr/share/icons/hicolor/scalable/apps/zunder.svg";
static const char tooltip_shown[] = "Click to hide Zunder";
static const char tooltip_hidden[] = "Click to show Zunder";
const char cd_probe[] = "ps -eo command|grep 'cdda2wav'|awk '{print $1}'|grep -q 'cdda2wav'";
const char play_probe[] = "ps -eo s,command|grep aplay|grep -v grep|head -c1|grep -q 'S'";

gint32 shown = 1;
GdkPixbuf *icon_pixbuf;

static void player_quit(GtkMenuItem *, gpointer)
{
    applet_run("zunder -s quit");
}

static void player_next(GtkMenuItem *, gpointer)
{
    applet_run("zunder -s next &");
}

static void player_prev(GtkMenuItem *, gpointer)
{
    applet_run("zunder -s prev &");
}

static void player_pause(GtkMenuItem *, gpointer)
{
    applet_run("zunder -s pause");
}

static void toggle_player(GtkStatusIcon *, gpointer)
{
    if (shown == 1) {
        applet_run("zunder -b &");
        shown = 0;
        applet_set_tooltip(tooltip_hidden);
    } else {
        if (applet_probe(cd_probe) == 0)
            applet_run("zunder -j -p '.CD' &");
        else
            applet_run("zunder &");
        shown = 1;
        applet_set_tooltip(tooltip_shown);
    }
}

// A new menu, the play-state probe run after the first three items exist.
GtkWidget *build_menu()
{
    GtkWidget *built = gtk_menu_new();
    GtkWidget *quit = applet_new_item("Quit Zunder", GTK_STOCK_QUIT, G_CALLBACK(player_quit));
    GtkWidget *next = applet_new_item("Next track", GTK_STOCK_MEDIA_NEXT, G_CALLBACK(player_next));
    GtkWidget *prev =
        applet_new_item("Previous track", GTK_STOCK_MEDIA_PREVIOUS, G_CALLBACK(player_prev));
    GtkWidget *pause = applet_probe(play_probe) == 0
        ? applet_new_item("Pause", GTK_STOCK_MEDIA_PAUSE, G_CALLBACK(player_pause))
        : applet_new_item("Play", GTK_STOCK_MEDIA_PLAY, G_CALLBACK(player_pause));
    for (GtkWidget *item : {quit, next, prev, pause})
        gtk_menu_shell_append(GTK_MENU_SHELL(built), item);
    gtk_widget_show_all(built);
    return built;
}

// The menu pops up for no button, whichever was pressed.
static void on_popup_menu(GtkStatusIcon *, guint, guint, gpointer)
{
    applet_pop_up(build_menu, 0);
}

void create_status_icon()
{
    applet_create_status_icon(G_CALLBACK(toggle_player), G_CALLBACK(on_popup_menu));
    gtk_status_icon_set_from_pixbuf(applet_status_icon, icon_pixbuf);
    applet_set_tooltip(tooltip_shown);
}

static void start()
{
    icon_pixbuf = gdk_pixbuf_new_from_file(icon_file, nullptr);
    create_status_icon();
}

int zunder_tray_main(int argc, char *argv[])
{
    // No text domain of its own: texts go through the default domain.
    return applet_main(argc, argv, {nullptr, start, nullptr});
}
