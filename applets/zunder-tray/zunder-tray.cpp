// zunder-tray: puts the music player zunder into the notification area.
// A left click hides or shows the player; the menu sends it commands.
#include <gtk/gtk.h>
#include <libintl.h>

#include <cstdlib>
#include <initializer_list>

// No text domain of its own: texts go through the default domain.
#define _(text) gettext(text)

static const char icon_file[] = "/usr/share/icons/hicolor/scalable/apps/zunder.svg";
static const char tooltip_shown[] = "Click to hide Zunder";
static const char tooltip_hidden[] = "Click to show Zunder";
static const char cd_probe[] = "ps -eo command|grep 'cdda2wav'|awk '{print $1}'|grep -q 'cdda2wav'";
static const char play_probe[] = "ps -eo s,command|grep aplay|grep -v grep|head -c1|grep -q 'S'";

// 1 while the player's window counts as shown; follows our own clicks only.
static gint32 shown = 1;
static GdkPixbuf *icon_pixbuf;
static GtkStatusIcon *status_icon;
// The menu of the last pop-up. It is destroyed at the next pop-up, not when
// it pops down: GTK emits "deactivate" before the chosen item's "activate".
static GtkWidget *menu;

static void run(const char *command)
{
    int status = system(command);
    (void)status;
}

static void player_quit(GtkMenuItem *, gpointer)
{
    run("zunder -s quit");
}

static void player_next(GtkMenuItem *, gpointer)
{
    run("zunder -s next &");
}

static void player_prev(GtkMenuItem *, gpointer)
{
    run("zunder -s prev &");
}

static void player_pause(GtkMenuItem *, gpointer)
{
    run("zunder -s pause");
}

static void toggle_player(GtkStatusIcon *icon, gpointer)
{
    if (shown == 1) {
        run("zunder -b &");
        shown = 0;
        gtk_status_icon_set_tooltip_text(icon, _(tooltip_hidden));
    } else {
        if (system(cd_probe) == 0)
            run("zunder -j -p '.CD' &");
        else
            run("zunder &");
        shown = 1;
        gtk_status_icon_set_tooltip_text(icon, _(tooltip_shown));
    }
}

static GtkWidget *new_item(const char *label, const char *stock, GCallback handler)
{
    GtkWidget *item = gtk_image_menu_item_new_with_label(_(label));
    gtk_image_menu_item_set_image(GTK_IMAGE_MENU_ITEM(item),
                                  gtk_image_new_from_stock(stock, GTK_ICON_SIZE_MENU));
    g_signal_connect(item, "activate", handler, status_icon);
    return item;
}

// A new menu, the play-state probe run after the first three items exist.
static GtkWidget *build_menu()
{
    GtkWidget *built = gtk_menu_new();
    GtkWidget *quit = new_item("Quit Zunder", GTK_STOCK_QUIT, G_CALLBACK(player_quit));
    GtkWidget *next = new_item("Next track", GTK_STOCK_MEDIA_NEXT, G_CALLBACK(player_next));
    GtkWidget *prev = new_item("Previous track", GTK_STOCK_MEDIA_PREVIOUS, G_CALLBACK(player_prev));
    GtkWidget *pause = system(play_probe) == 0
        ? new_item("Pause", GTK_STOCK_MEDIA_PAUSE, G_CALLBACK(player_pause))
        : new_item("Play", GTK_STOCK_MEDIA_PLAY, G_CALLBACK(player_pause));
    for (GtkWidget *item : {quit, next, prev, pause})
        gtk_menu_shell_append(GTK_MENU_SHELL(built), item);
    gtk_widget_show_all(built);
    return built;
}

static void show_menu()
{
    if (menu)
        gtk_widget_destroy(menu);
    menu = build_menu();
    gtk_menu_popup(GTK_MENU(menu), nullptr, nullptr, nullptr, nullptr, 0, GDK_CURRENT_TIME);
}

static void on_popup_menu(GtkStatusIcon *, guint, guint, gpointer)
{
    show_menu();
}

static void create_status_icon()
{
    status_icon = gtk_status_icon_new();
    gtk_status_icon_set_from_pixbuf(status_icon, icon_pixbuf);
    g_signal_connect(status_icon, "activate", G_CALLBACK(toggle_player), nullptr);
    g_signal_connect(status_icon, "popup-menu", G_CALLBACK(on_popup_menu), nullptr);
    gtk_status_icon_set_tooltip_text(status_icon, _(tooltip_shown));
    gtk_status_icon_set_visible(status_icon, TRUE);
}

int main(int argc, char *argv[])
{
    gtk_init(&argc, &argv);
    icon_pixbuf = gdk_pixbuf_new_from_file(icon_file, nullptr);
    create_status_icon();
    gtk_main();
    return 0;
}
