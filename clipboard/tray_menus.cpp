#include "tray_menus.h"

#include "history.h"
#include "hooks.h"
#include "i18n.h"
#include "menu_label.h"

#include <cstdlib>

const char *const iconPath = "/usr/share/pixmaps/vantory-lite.png";

namespace {

GtkStatusIcon *statusIcon = nullptr;
GdkPixbuf *icon = nullptr;
GtkWidget *actionMenu = nullptr;
GtkWidget *historyMenu = nullptr;
GtkWidget *headerItem = nullptr;

const char textKey[] = "vantory-text";
const char binaryDataLabel[] = "(Binary Data)";

const char *middleButtonTip()
{
    return _("This is the last element to be copied.\nIt can be pasted with the middle mouse button.");
}

void deleteText(gpointer data)
{
    delete static_cast<Text *>(data);
}

void onEntryActivate(GtkMenuItem *item, gpointer)
{
    activateEntry(historyItemText(GTK_WIDGET(item)));
}

void onClearActivate(GtkMenuItem *, gpointer)
{
    clearHistory();
}

void onPreferencesActivate(GtkMenuItem *, gpointer)
{
    showPreferences();
}

void onAboutActivate(GtkMenuItem *, gpointer)
{
    showAbout();
}

void onQuitActivate(GtkMenuItem *, gpointer)
{
    gtk_main_quit();
}

gboolean onIconButtonPress(GtkStatusIcon *, GdkEventButton *event, gpointer)
{
    if (event->type != GDK_BUTTON_PRESS)
        return FALSE;
    if (event->button == 1) {
        if (menuDirty)
            buildHistoryMenu();
        menuDirty = 0;
        gtk_menu_popup(GTK_MENU(historyMenu), nullptr, nullptr, nullptr, nullptr, 1, event->time);
    } else if (event->button == 3) {
        gtk_menu_popup(GTK_MENU(actionMenu), nullptr, nullptr, nullptr, nullptr, 1, event->time);
    }
    return FALSE;
}

void appendSeparator(GtkWidget *menu)
{
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
}

GtkWidget *appendStockItem(GtkWidget *menu, const char *stockId, GCallback handler)
{
    GtkWidget *item = gtk_image_menu_item_new_from_stock(stockId, nullptr);
    g_signal_connect(item, "activate", handler, nullptr);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    return item;
}

void setMarkup(GtkWidget *item, const char *format, const std::string &label)
{
    gchar *escaped = g_markup_escape_text(label.c_str(), -1);
    gchar *markup = g_strdup_printf(format, escaped);
    gtk_label_set_markup(GTK_LABEL(gtk_bin_get_child(GTK_BIN(item))), markup);
    g_free(markup);
    g_free(escaped);
}

std::string headerText()
{
    gchar *s = g_strdup_printf(_("Vantory-Lite clipboard manager (%s)"),
                               displayableText(clipboardSettings.keyCombination).c_str());
    std::string out(s);
    g_free(s);
    return out;
}

} // namespace

GdkPixbuf *loadIconOrExit()
{
    GError *error = nullptr;
    GdkPixbuf *pixbuf = gdk_pixbuf_new_from_file(iconPath, &error);
    if (!pixbuf) {
        showErrorDialog(error->message, _("Cannot load icon. Is the software properly installed?"));
        g_error_free(error);
        exit(1);
    }
    return pixbuf;
}

void createStatusIcon()
{
    icon = loadIconOrExit();
    statusIcon = gtk_status_icon_new_from_pixbuf(icon);
    g_signal_connect(statusIcon, "button-press-event", G_CALLBACK(onIconButtonPress), nullptr);
    updateTooltip();
}

void updateTooltip()
{
    if (!statusIcon)
        return;
    gchar *tip = g_strdup_printf(_("Vantory-Lite clipboard manager\n(%s)"),
                                 displayableText(clipboardSettings.keyCombination).c_str());
    gtk_status_icon_set_tooltip_text(statusIcon, tip);
    g_free(tip);
}

void buildActionMenu()
{
    actionMenu = gtk_menu_new();
    appendStockItem(actionMenu, GTK_STOCK_PREFERENCES, G_CALLBACK(onPreferencesActivate));
    appendStockItem(actionMenu, GTK_STOCK_ABOUT, G_CALLBACK(onAboutActivate));
    appendSeparator(actionMenu);
    appendStockItem(actionMenu, GTK_STOCK_QUIT, G_CALLBACK(onQuitActivate));
    gtk_widget_show_all(actionMenu);
}

void onHotKey(const char *, void *)
{
    if (menuDirty)
        buildHistoryMenu();
    gtk_menu_popup(GTK_MENU(historyMenu), nullptr, nullptr, nullptr, nullptr, 0,
                   gtk_get_current_event_time());
}

GtkWidget *addHistoryItem(const Text &text)
{
    const ClipboardSettings &s = clipboardSettings;
    static const std::string binaryData = binaryDataLabel;
    const std::string &bytes = text ? *text : binaryData; // no copy of a long entry
    std::string label = menuLabelText(bytes, s.itemLength);
    GtkWidget *item = gtk_menu_item_new_with_label(label.c_str());

    if (s.markDefault && s.useClipboard && s.usePrimary) {
        const char *ctrlTip = _("This entry was copied with ctrl+c.\nIt can be pasted with ctrl+v.");
        if (text && isClipboardEntry(text) && !clipboardSlot.nonText) {
            setMarkup(item, "<b>%s</b>", label);
            gtk_widget_set_tooltip_text(item, ctrlTip);
        } else if (!text && clipboardSlot.nonText) {
            setMarkup(item, "<b><i>%s</i></b>", label);
            gtk_widget_set_tooltip_text(item, ctrlTip);
        } else if (!text) {
            setMarkup(item, "<i>%s</i>", label);
        }
    } else if (!text) {
        setMarkup(item, "<i>%s</i>", label);
    }

    gtk_menu_shell_append(GTK_MENU_SHELL(historyMenu), item);
    if (text)
        g_object_set_data_full(G_OBJECT(item), textKey, new Text(text), deleteText);
    g_signal_connect(item, "activate", G_CALLBACK(onEntryActivate), nullptr);
    return item;
}

void buildHistoryMenu()
{
    if (!headerItem) {
        headerItem = gtk_image_menu_item_new_with_label("");
        g_object_ref_sink(headerItem);
        if (icon)
            gtk_image_menu_item_set_image(GTK_IMAGE_MENU_ITEM(headerItem),
                                          gtk_image_new_from_pixbuf(icon));
    }
    gtk_label_set_text(GTK_LABEL(gtk_bin_get_child(GTK_BIN(headerItem))), headerText().c_str());

    if (historyMenu) {
        gtk_container_remove(GTK_CONTAINER(historyMenu), headerItem);
        gtk_widget_destroy(historyMenu);
    }
    historyMenu = gtk_menu_new();
    gtk_menu_shell_append(GTK_MENU_SHELL(historyMenu), headerItem);
    appendSeparator(historyMenu);

    const ClipboardHistory &h = clipboardHistory;
    if (h.empty()) {
        gtk_menu_shell_append(GTK_MENU_SHELL(historyMenu),
                              gtk_menu_item_new_with_label(_("<No content>")));
    } else if (primarySlot.nonText) {
        gtk_widget_set_tooltip_text(addHistoryItem(nullptr), middleButtonTip());
        appendSeparator(historyMenu);
        for (const Text &entry : h)
            addHistoryItem(entry);
    } else {
        gtk_widget_set_tooltip_text(addHistoryItem(h.front()), middleButtonTip());
        if (h.size() > 1 || clipboardSlot.nonText)
            appendSeparator(historyMenu);
        if (clipboardSlot.nonText)
            addHistoryItem(nullptr);
        for (size_t i = 1; i < h.size(); ++i)
            addHistoryItem(h[i]);
    }

    appendSeparator(historyMenu);
    appendStockItem(historyMenu, GTK_STOCK_CLEAR, G_CALLBACK(onClearActivate));
    gtk_widget_show_all(historyMenu);
}

GtkWidget *historyMenuWidget()
{
    return historyMenu;
}

GtkWidget *actionMenuWidget()
{
    return actionMenu;
}

Text historyItemText(GtkWidget *item)
{
    auto *text = static_cast<Text *>(g_object_get_data(G_OBJECT(item), textKey));
    return text ? *text : nullptr;
}
