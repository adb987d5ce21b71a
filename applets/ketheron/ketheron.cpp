// ketheron: notification-area applet that shows whether the packet filter
// is active and starts, stops, removes or sets up the firewall.
#include "ketheron.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "applet.h"

static const char text_domain[] = "ketheron";
const char icon_on[] = "/usr/share/pixmaps/kerrow/shield_yes.svg";
const char icon_off[] = "/usr/share/pixmaps/kerrow/shield_no.svg";
static const char tooltip_on[] = "Firewall On";
static const char tooltip_off[] = "Firewall Off, Right click for menu";
const char firewall_probe[] = "[ `iptables -L -n |wc -l` -gt 10 ]";
const char script_probe[] = "test -f /etc/init.d/rc.firewall";
static const char autostart_folder[] = "/.config/autostart";
static const char autostart_entry[] = "/.config/autostart/ketheron.desktop";
static const char autostart_text[] =
    "[Desktop Entry]\n"
    "Encoding=UTF-8\n"
    "Type=Application\n"
    "NoDisplay=true\n"
    "Name=ketheron\n"
    "Exec=ketheron\n";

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

static bool firewall_on()
{
    return applet_probe(firewall_probe) == 0;
}

gboolean update_status(gpointer)
{
    if (firewall_on())
        applet_show_status(icon_on, tooltip_on);
    else
        applet_show_status(icon_off, tooltip_off);
    return TRUE;
}

static void firewall_setup(GtkMenuItem *, gpointer)
{
    applet_run("bastide &");
}

static void firewall_stop(GtkMenuItem *, gpointer)
{
    applet_run("/etc/init.d/rc.firewall stop &");
}

static void firewall_start(GtkMenuItem *, gpointer)
{
    applet_run("/etc/init.d/rc.firewall start &");
}

static void firewall_remove(GtkMenuItem *, gpointer)
{
    applet_run("rm /etc/init.d/rc.firewall");
}

// "Remove Firewall": the stop runs in the foreground so that the script is
// removed only once it has finished.
static void firewall_stop_and_remove(GtkMenuItem *item, gpointer data)
{
    applet_run("/etc/init.d/rc.firewall stop");
    firewall_remove(item, data);
}

void add_to_startup(GtkMenuItem *, gpointer)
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

void quit_and_remove(GtkMenuItem *, gpointer)
{
    std::string entry;
    if (!home_path(autostart_entry, &entry) || unlink(entry.c_str()) != 0)
        fprintf(stderr, "Failed to remove %s\n", entry.c_str());
    gtk_main_quit();
}

// A new menu from fresh probes, all items shown.
GtkWidget *build_menu()
{
    GtkWidget *built = gtk_menu_new();
    applet_append_item(built, "Quit & Remove Ketheron", GTK_STOCK_QUIT,
                       G_CALLBACK(quit_and_remove));
    applet_append_item(built, "Firewall Setup", GTK_STOCK_EXECUTE, G_CALLBACK(firewall_setup));
    bool script = applet_probe(script_probe) == 0;
    if (script)
        applet_append_item(built, "Remove Firewall", GTK_STOCK_CLEAR,
                           G_CALLBACK(firewall_stop_and_remove));
    if (firewall_on())
        applet_append_item(built, "Turn Firewall OFF", GTK_STOCK_NO, G_CALLBACK(firewall_stop));
    else if (script)
        applet_append_item(built, "Turn Firewall ON", GTK_STOCK_YES, G_CALLBACK(firewall_start));
    std::string entry;
    if (!home_path(autostart_entry, &entry) || access(entry.c_str(), R_OK) != 0)
        applet_append_item(built, "Add to start up", GTK_STOCK_ADD, G_CALLBACK(add_to_startup));
    gtk_widget_show_all(built);
    return built;
}

void show_menu(GtkStatusIcon *, guint button, guint, gpointer)
{
    applet_pop_up(build_menu, button);
}

void create_status_icon()
{
    applet_create_status_icon(nullptr, G_CALLBACK(show_menu));
    applet_show_status(icon_off, tooltip_off);
}

int ketheron_main(int argc, char *argv[])
{
    return applet_main(argc, argv, {text_domain, create_status_icon, update_status});
}
