// ketheron: notification-area applet that shows whether the packet filter
// is active and starts, stops, removes or sets up the firewall.
#include <gtk/gtk.h>
#include <libintl.h>
#include <locale.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#define _(text) gettext(text)

static const char text_domain[] = "ketheron";
static const char locale_dir[] = "/usr/share/locale";
static const char icon_on[] = "/usr/share/pixmaps/kerrow/shield_yes.svg";
static const char icon_off[] = "/usr/share/pixmaps/kerrow/shield_no.svg";
static const char tooltip_on[] = "Firewall On";
static const char tooltip_off[] = "Firewall Off, Right click for menu";
static const char firewall_probe[] = "[ `iptables -L -n |wc -l` -gt 10 ]";
static const char script_probe[] = "test -f /etc/init.d/rc.firewall";
static const char autostart_folder[] = "/.config/autostart";
static const char autostart_entry[] = "/.config/autostart/ketheron.desktop";
static const char autostart_text[] =
    "[Desktop Entry]\n"
    "Encoding=UTF-8\n"
    "Type=Application\n"
    "NoDisplay=true\n"
    "Name=ketheron\n"
    "Exec=ketheron\n";
static const guint probe_period_ms = 2000;

static GtkStatusIcon *status_icon;
// The menu of the last pop-up. It is destroyed at the next pop-up, not when
// it pops down: GTK emits "deactivate" before the chosen item's "activate".
static GtkWidget *menu;

static const char *home_dir()
{
    return getenv("HOME");
}

// HOME followed by tail. With HOME unset the path names "$HOME" literally,
// for messages, and false is returned: there is no such file to use.
static bool home_path(const char *tail, std::string *path)
{
    const char *home = home_dir();
    *path = std::string(home ? home : "$HOME") + tail;
    return home != nullptr;
}

// Runs a command line through the shell; its exit status is ignored.
static void run(const char *command)
{
    int status = system(command);
    (void)status;
}

static bool firewall_on()
{
    return system(firewall_probe) == 0;
}

static gboolean update_status(gpointer)
{
    if (firewall_on()) {
        gtk_status_icon_set_from_file(status_icon, icon_on);
        gtk_status_icon_set_tooltip_text(status_icon, _(tooltip_on));
    } else {
        gtk_status_icon_set_from_file(status_icon, icon_off);
        gtk_status_icon_set_tooltip_text(status_icon, _(tooltip_off));
    }
    return TRUE;
}

static void firewall_setup(GtkMenuItem *, gpointer)
{
    run("bastide &");
}

static void firewall_stop(GtkMenuItem *, gpointer)
{
    run("/etc/init.d/rc.firewall stop &");
}

static void firewall_start(GtkMenuItem *, gpointer)
{
    run("/etc/init.d/rc.firewall start &");
}

static void firewall_remove(GtkMenuItem *, gpointer)
{
    run("rm /etc/init.d/rc.firewall");
}

// "Remove Firewall": the stop runs in the foreground so that the script is
// removed only once it has finished.
static void firewall_stop_and_remove(GtkMenuItem *item, gpointer data)
{
    run("/etc/init.d/rc.firewall stop");
    firewall_remove(item, data);
}

static void add_to_startup(GtkMenuItem *, gpointer)
{
    std::string folder;
    if (!home_path(autostart_folder, &folder) || access(folder.c_str(), R_OK) != 0) {
        fprintf(stderr, "Can not access %s\n", folder.c_str());
        return;
    }
    std::string entry;
    home_path(autostart_entry, &entry);
    FILE *file = fopen(entry.c_str(), "w");
    if (!file) {
        fprintf(stderr, "Can not open %s for writing\n", entry.c_str());
        return;
    }
    bool written = fputs(autostart_text, file) >= 0;
    written = fclose(file) == 0 && written;
    if (!written) {
        // A cut-off entry would hide "Add to start up" from the next menu.
        unlink(entry.c_str());
        fprintf(stderr, "Can not open %s for writing\n", entry.c_str());
    }
}

static void quit_and_remove(GtkMenuItem *, gpointer)
{
    std::string entry;
    if (!home_path(autostart_entry, &entry) || unlink(entry.c_str()) != 0)
        fprintf(stderr, "Failed to remove %s\n", entry.c_str());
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

// A new menu from fresh probes, all items shown.
static GtkWidget *build_menu()
{
    GtkWidget *built = gtk_menu_new();
    append_item(built, "Quit & Remove Ketheron", GTK_STOCK_QUIT, G_CALLBACK(quit_and_remove));
    append_item(built, "Firewall Setup", GTK_STOCK_EXECUTE, G_CALLBACK(firewall_setup));
    bool script = system(script_probe) == 0;
    if (script)
        append_item(built, "Remove Firewall", GTK_STOCK_CLEAR, G_CALLBACK(firewall_stop_and_remove));
    if (firewall_on())
        append_item(built, "Turn Firewall OFF", GTK_STOCK_NO, G_CALLBACK(firewall_stop));
    else if (script)
        append_item(built, "Turn Firewall ON", GTK_STOCK_YES, G_CALLBACK(firewall_start));
    std::string entry;
    if (!home_path(autostart_entry, &entry) || access(entry.c_str(), R_OK) != 0)
        append_item(built, "Add to start up", GTK_STOCK_ADD, G_CALLBACK(add_to_startup));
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
    g_signal_connect(status_icon, "popup-menu", G_CALLBACK(show_menu), nullptr);
    gtk_status_icon_set_from_file(status_icon, icon_off);
    gtk_status_icon_set_tooltip_text(status_icon, _(tooltip_off));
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
