// The history and action menus, built for real under a display and walked
// item by item: kinds, labels, markup and tooltips.
#include "tray_menus.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

using Strings = std::vector<std::string>;

const char middleTip[] =
    "This is the last element to be copied.\nIt can be pasted with the middle mouse button.";
const char ctrlTip[] = "This entry was copied with ctrl+c.\nIt can be pasted with ctrl+v.";
const char header[] = "header:Vantory-Lite clipboard manager (<Ctrl><Alt>c)";

std::string describe(GtkWidget *item)
{
    if (GTK_IS_SEPARATOR_MENU_ITEM(item))
        return "---";
    std::string s;
    if (GTK_IS_IMAGE_MENU_ITEM(item) && gtk_image_menu_item_get_use_stock(GTK_IMAGE_MENU_ITEM(item)))
        return std::string("stock:") + gtk_menu_item_get_label(GTK_MENU_ITEM(item));
    GtkLabel *label = GTK_LABEL(gtk_bin_get_child(GTK_BIN(item)));
    if (GTK_IS_IMAGE_MENU_ITEM(item))
        s = "header:";
    s += gtk_label_get_use_markup(label) ? gtk_label_get_label(label) : gtk_label_get_text(label);
    if (gchar *tip = gtk_widget_get_tooltip_text(item)) {
        s += std::string(" |") + (tip == std::string(middleTip) ? "middle"
                                  : tip == std::string(ctrlTip) ? "ctrl"
                                                                 : tip);
        g_free(tip);
    }
    return s;
}

Strings walk(GtkWidget *menu)
{
    Strings out;
    GList *children = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList *l = children; l; l = l->next)
        out.push_back(describe(GTK_WIDGET(l->data)));
    g_list_free(children);
    return out;
}

GtkWidget *nthItem(GtkWidget *menu, int n)
{
    GList *children = gtk_container_get_children(GTK_CONTAINER(menu));
    GtkWidget *item = GTK_WIDGET(g_list_nth_data(children, guint(n)));
    g_list_free(children);
    return item;
}

class Menus : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(gdk_display_get_default()) << "needs a display";
        resetClipboardState();
    }
};

struct Layout {
    const char *name;
    std::function<void()> setup;
    Strings items;
};

TEST_F(Menus, HistoryMenuLayouts)
{
    const Layout layouts[] = {
        {"empty history", [] {}, {header, "---", "<No content>", "---", "stock:gtk-clear"}},
        {"empty history ignores binary data",
         [] { primarySlot.nonText = clipboardSlot.nonText = 1; },
         {header, "---", "<No content>", "---", "stock:gtk-clear"}},
        {"primary image, clipboard text on the second entry",
         [] {
             setHistory({"A", "B"});
             primarySlot.nonText = 1;
             clipboardSlot.text = clipboardHistory[1];
         },
         {header, "---", "<i>(Binary Data)</i> |middle", "---", "A", "<b>B</b> |ctrl", "---",
          "stock:gtk-clear"}},
        {"primary text, clipboard image, marks on",
         [] {
             setHistory({"A", "B"});
             clipboardSlot.nonText = 1;
         },
         {header, "---", "A |middle", "---", "<b><i>(Binary Data)</i></b> |ctrl", "B", "---",
          "stock:gtk-clear"}},
        {"one entry, clipboard image",
         [] {
             setHistory({"A"});
             clipboardSlot.nonText = 1;
         },
         {header, "---", "A |middle", "---", "<b><i>(Binary Data)</i></b> |ctrl", "---",
          "stock:gtk-clear"}},
        {"one entry, both text",
         [] { setHistory({"A"}); },
         {header, "---", "A |middle", "---", "stock:gtk-clear"}},
        {"both images, marks on",
         [] {
             setHistory({"A", "B"});
             primarySlot.nonText = clipboardSlot.nonText = 1;
         },
         {header, "---", "<b><i>(Binary Data)</i></b> |middle", "---", "A", "B", "---",
          "stock:gtk-clear"}},
        {"primary off: no bold",
         [] {
             setHistory({"A", "B"});
             clipboardSlot.text = clipboardHistory[1];
             clipboardSlot.nonText = 1;
             clipboardSettings.usePrimary = 0;
         },
         {header, "---", "A |middle", "---", "<i>(Binary Data)</i>", "B", "---",
          "stock:gtk-clear"}},
        {"mark off: no bold",
         [] {
             setHistory({"A", "B"});
             clipboardSlot.text = clipboardHistory[1];
             clipboardSettings.markDefault = 0;
         },
         {header, "---", "A |middle", "---", "B", "---", "stock:gtk-clear"}},
        {"newest is the clipboard entry: bold with the middle tooltip",
         [] {
             setHistory({"A", "B"});
             clipboardSlot.text = clipboardHistory[0];
         },
         {header, "---", "<b>A</b> |middle", "---", "B", "---", "stock:gtk-clear"}},
        {"an equal text that is not the clipboard entry is not bold",
         [] {
             setHistory({"A", "B"});
             clipboardSlot.text = makeText("B");
         },
         {header, "---", "A |middle", "---", "B", "---", "stock:gtk-clear"}},
    };
    for (const Layout &l : layouts) {
        SCOPED_TRACE(l.name);
        resetClipboardState();
        l.setup();
        buildHistoryMenu();
        EXPECT_EQ(walk(historyMenuWidget()), l.items);
    }
}

TEST_F(Menus, Labels)
{
    const std::string forty = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
    const std::string tenE = "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9";
    struct {
        std::string entry;
        int itemLength;
        std::string label;
    } cases[] = {
        {forty, 35, "0123456789abcdefg...mnopqrstuvwxyzABCD"},
        {forty.substr(0, 35), 35, forty.substr(0, 35)},
        {"abc", 0, "..."},
        {"abc", 1, "...c"},
        {forty, -1, forty},
        {"a\tb\nc\rd", 35, "a b c\rd"},
        {"\t\t\t\tabcd", 4, "  ...cd"},        // shortened before the blanks
        {"x < y & z", 35, "x < y & z"},
        {tenE, 5, "\xc3\xa9...\xc3\xa9"},      // cut between characters
        {"\xff" "abc", 35, "\xef\xbf\xbd" "abc"}, // shown valid, stored as it was
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.entry);
        resetClipboardState();
        clipboardSettings.itemLength = c.itemLength;
        setHistory({"newest", c.entry});
        buildHistoryMenu();
        GtkWidget *item = nthItem(historyMenuWidget(), 4);
        EXPECT_EQ(describe(item), c.label);
        EXPECT_EQ(*historyItemText(item), c.entry);
    }
}

TEST_F(Menus, MarkupIsEscaped)
{
    setHistory({"x < y & z"});
    clipboardSlot.text = clipboardHistory[0];
    buildHistoryMenu();
    GtkWidget *item = nthItem(historyMenuWidget(), 2);
    EXPECT_EQ(describe(item), "<b>x &lt; y &amp; z</b> |middle");
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(gtk_bin_get_child(GTK_BIN(item)))), "x < y & z");
}

TEST_F(Menus, HeaderIsKeptAndRenamedAcrossRebuilds)
{
    buildHistoryMenu();
    GtkWidget *first = nthItem(historyMenuWidget(), 0);
    clipboardSettings.keyCombination = "<Super>v";
    buildHistoryMenu();
    GtkWidget *second = nthItem(historyMenuWidget(), 0);
    EXPECT_EQ(first, second);
    EXPECT_EQ(describe(second), "header:Vantory-Lite clipboard manager (<Super>v)");
}

TEST_F(Menus, HotKeyRebuildsOnlyWhenDirty)
{
    setHistory({"A"});
    onHotKey("<Ctrl><Alt>c", nullptr);
    GtkWidget *menu = historyMenuWidget();
    gtk_menu_popdown(GTK_MENU(menu));
    menuDirty = 0;
    onHotKey("<Ctrl><Alt>c", nullptr);
    EXPECT_EQ(historyMenuWidget(), menu);
    gtk_menu_popdown(GTK_MENU(menu));
    menuDirty = 1;
    onHotKey("<Ctrl><Alt>c", nullptr);
    EXPECT_NE(historyMenuWidget(), menu);
    gtk_menu_popdown(GTK_MENU(historyMenuWidget()));
}

TEST_F(Menus, ItemKeepsItsTextAfterTheEntryLeft)
{
    initSelections();
    setHistory({"kept text", "other"});
    buildHistoryMenu();
    GtkWidget *item = nthItem(historyMenuWidget(), 2);
    clearHistory();
    gtk_menu_item_activate(GTK_MENU_ITEM(item));
    EXPECT_EQ(historyBytes(), Strings{"kept text"});
    gchar *served = gtk_clipboard_wait_for_text(clipboardSlot.clipboard);
    ASSERT_TRUE(served);
    EXPECT_STREQ(served, "kept text");
    g_free(served);
    EXPECT_EQ(pendingPollTimers(), 1);
}

TEST_F(Menus, ActionMenu)
{
    buildActionMenu();
    EXPECT_EQ(walk(actionMenuWidget()),
              (Strings{"stock:gtk-preferences", "stock:gtk-about", "---", "stock:gtk-quit"}));
}

} // namespace
