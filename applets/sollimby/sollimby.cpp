// sollimby: notification-area applet that starts the on-screen keyboard
// through its launcher, stops it, and shows whether it runs.
#include <gtk/gtk.h>
#include <libintl.h>
#include <locale.h>
#include <unistd.h>

#include <cstdlib>

#define _(text) gettext(text)

static const char text_domain[] = "sollimby";
static const char locale_dir[] = "/usr/share/locale";
static const char icon_running[] = "/usr/share/pixmaps/kerrow/keyboard_shortcut.svg";
static const char icon_stopped[] = "/usr/share/pixmaps/kerrow/keyboard.svg";
static const char tooltip_running[] = "Click to close Lomaxe";
static const char tooltip_stopped[] = "Click to open Lomaxe";
static const char autostart_entry[] = "/root/.config/autostart/sollimby.desktop";
static const char second_entry[] = "/root/Startup/sollimby";
static const guint probe_period_ms = 2000;

static GtkStatusIcon *status_icon;
// The menu of the last pop-up. It is destroyed at the next pop-up, not when
// it pops down: GTK emits "deactivate" before the chosen item's "activate".
static GtkWidget *menu;

// Exit status of the probe: 0 when an xvkbd process runs.
static int keyboard_running()
{
    return system("pidof xvkbd");
}

static void run(const char *command)
{
    int status = system(command);
    (void)status;
}

static void keyboard_start(GtkMenuItem *, gpointer)
{
    run("lomaxe &");
}

static void keyboard_stop(GtkMenuItem *, gpointer)
{
    run("r=$(pidof xvkbd); kill -9 $r");
}

static gboolean update_status(gpointer)
{
    if (keyboard_running() == 0) {
        gtk_status_icon_set_from_file(status_icon, icon_running);
        gtk_status_icon_set_tooltip_text(status_icon, _(tooltip_running));
    } else {
        gtk_status_icon_set_from_file(status_icon, icon_stopped);
        gtk_status_icon_set_tooltip_text(status_icon, _(tooltip_stopped));
    }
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

static void append_item(GtkWidget *to, const char *label, const char *stock, GCallback handler)
{
    GtkWidget *item = gtk_image_menu_item_new_with_label(_(label));
    gtk_image_menu_item_set_image(GTK_IMAGE_MENU_ITEM(item),
                                  gtk_image_new_from_stock(stock, GTK_ICON_SIZE_MENU));
    g_signal_connect(item, "activate", handler, status_icon);
    gtk_menu_shell_append(GTK_MENU_SHELL(to), item);
}

// A new menu from a fresh probe, all items shown.
static GtkWidget *build_menu()
{
    GtkWidget *built = gtk_menu_new();
    if (keyboard_running() == 0)
        append_item(built, "Stop Lomaxe", GTK_STOCK_NO, G_CALLBACK(keyboard_stop));
    else
        append_item(built, "Start Lomaxe", GTK_STOCK_YES, G_CALLBACK(keyboard_start));
    append_item(built, "Quit", GTK_STOCK_QUIT, G_CALLBACK(quit_and_remove));
    gtk_widget_show_all(built);
    return built;
}

static void show_menu(GtkStatusIcon *, guint button, guint, gpointer)
{
    if (menu)
        gtk_widget_destroy(menu);
    menu = build_menu();
    gtk_menu_popup(GTK_MENU(menu), nullptr, nullptr, nullptr, nullptr, button, GDK_CURRENT_TIME);
}

static void create_status_icon()
{
    status_icon = gtk_status_icon_new();
    g_signal_connect(status_icon, "activate", G_CALLBACK(toggle_keyboard), nullptr);
    g_signal_connect(status_icon, "popup-menu", G_CALLBACK(show_menu), nullptr);
    gtk_status_icon_set_from_file(status_icon, icon_stopped);
    gtk_status_icon_set_tooltip_text(status_icon, _(tooltip_stopped));
    gtk_status_icon_set_visible(status_icon, TRUE);
}

int main(int argc, char *argv[])
{
    setlocale(LC_ALL, "");
    bindtextdomain(text_domain, locale_dir);
    textdomain(text_domain);
    gtk_init(&argc, &argv);
    create_status_icon();
    g_timeout_add(probe_period_ms, update_status, nullptr);
    gtk_main();
    return 0;
}
