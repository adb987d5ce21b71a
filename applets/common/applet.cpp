#include "applet.h"

#include <libintl.h>
#include <locale.h>

#include <cstdlib>

#define _(text) gettext(text)

static const char locale_dir[] = "/usr/share/locale";
static const guint probe_period_ms = 2000;

static int shell_system(const char *command)
{
    return std::system(command);
}

int (*applet_shell)(const char *command) = shell_system;
GtkStatusIcon *applet_status_icon;
GtkWidget *applet_menu;

int applet_probe(const char *command)
{
    return applet_shell(command);
}

void applet_run(const char *command)
{
    int status = applet_shell(command);
    (void)status;
}

void applet_create_status_icon(GCallback on_activate, GCallback on_popup_menu)
{
    applet_status_icon = gtk_status_icon_new();
    if (on_activate)
        g_signal_connect(applet_status_icon, "activate", on_activate, nullptr);
    g_signal_connect(applet_status_icon, "popup-menu", on_popup_menu, nullptr);
    gtk_status_icon_set_visible(applet_status_icon, TRUE);
}

void applet_set_tooltip(const char *text)
{
    gtk_status_icon_set_tooltip_text(applet_status_icon, _(text));
}

void applet_show_status(const char *icon_file, const char *tooltip)
{
    gtk_status_icon_set_from_file(applet_status_icon, icon_file);
    applet_set_tooltip(tooltip);
}

GtkWidget *applet_new_item(const char *label, const char *stock, GCallback handler)
{
    GtkWidget *item = gtk_image_menu_item_new_with_label(_(label));
    gtk_image_menu_item_set_image(GTK_IMAGE_MENU_ITEM(item),
                                  gtk_image_new_from_stock(stock, GTK_ICON_SIZE_MENU));
    g_signal_connect(item, "activate", handler, applet_status_icon);
    return item;
}

void applet_append_item(GtkWidget *menu, const char *label, const char *stock, GCallback handler)
{
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), applet_new_item(label, stock, handler));
}

void applet_pop_up(GtkWidget *(*build)(), guint button)
{
    if (applet_menu)
        gtk_widget_destroy(applet_menu);
    applet_menu = build();
    gtk_menu_popup(GTK_MENU(applet_menu), nullptr, nullptr, nullptr, nullptr, button,
                   GDK_CURRENT_TIME);
}

int applet_main(int argc, char **argv, const applet_setup &setup)
{
    if (setup.text_domain) {
        setlocale(LC_ALL, "");
        bindtextdomain(setup.text_domain, locale_dir);
        textdomain(setup.text_domain);
    }
    gtk_init(&argc, &argv);
    setup.start();
    if (setup.tick)
        g_timeout_add(probe_period_ms, setup.tick, nullptr);
    gtk_main();
    return 0;
}
