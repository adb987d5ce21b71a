// The preferences, about and error dialogs, in process on a private X
// server with a throwaway home. Grabs are probed from a second X client.
#include <gtest/gtest.h>

#include "clipboard_state.h"
#include "config_files.h"
#include "dialogs.h"
#include "history.h"
#include "hotkeys.h"
#include "main_loop.h"
#include "settings_apply.h"
#include "tray_menus.h"

#include <glib/gstdio.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// True when another X client may grab the key with Ctrl+Alt.
bool freeForOtherClient(KeySym keysym)
{
    return OtherClient().tryGrab(keysym, ControlMask | Mod1Mask);
}

// The texts of the message dialog that was closed last.
struct ClosedDialog {
    std::string text;
    std::string secondary;
    int closed = 0;
};
ClosedDialog closedDialog;

// Closes the first visible message dialog, keeping its texts.
gboolean closeMessageDialog(gpointer)
{
    GList *windows = gtk_window_list_toplevels();
    bool done = false;
    for (GList *w = windows; w && !done; w = w->next) {
        if (!GTK_IS_MESSAGE_DIALOG(w->data) || !gtk_widget_get_visible(GTK_WIDGET(w->data)))
            continue;
        gchar *text = nullptr, *secondary = nullptr;
        g_object_get(w->data, "text", &text, "secondary-text", &secondary, nullptr);
        closedDialog.text = text ? text : "";
        closedDialog.secondary = secondary ? secondary : "";
        closedDialog.closed++;
        g_free(text);
        g_free(secondary);
        gtk_dialog_response(GTK_DIALOG(w->data), GTK_RESPONSE_OK);
        done = true;
    }
    g_list_free(windows);
    return done ? FALSE : TRUE;
}

int countToplevels(GType type)
{
    GList *windows = gtk_window_list_toplevels();
    int n = 0;
    for (GList *w = windows; w; w = w->next) {
        if (G_TYPE_CHECK_INSTANCE_TYPE(w->data, type))
            n++;
    }
    g_list_free(windows);
    return n;
}

GtkWidget *widget(const char *id)
{
    GtkWidget *w = preferencesWidget(id);
    EXPECT_NE(nullptr, w) << id;
    return w;
}

void setActive(const char *id, bool active)
{
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget(id)), active);
}

bool isActive(const char *id)
{
    return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget(id)));
}


class Dialogs : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        startHotKeys();
        if (HasFatalFailure())
            return;
        g_mkdir_with_parents(g_get_user_config_dir(), 0700);
    }
    void SetUp() override
    {
        preferencesUiFile = VANTORY_TEST_UI_FILE;
        clipboardSettings = ClipboardSettings();
        clipboardHistory.clear();
        clipboardSlot.text = nullptr;
        primarySlot.text = nullptr;
        g_unlink(prefsPath().c_str());
        warnings.clear();
        closedDialog = ClosedDialog();
    }
    void TearDown() override
    {
        if (preferencesWindow())
            gtk_widget_destroy(preferencesWindow());
        unbindHotKey(clipboardSettings.keyCombination.c_str(), onHotKey);
        pumpEvents();
    }
};

TEST_F(Dialogs, PreferencesShowSettingsAndFollowTheSensitivityRule)
{
    clipboardSettings = {1000, 50, 0, 1, 1, 0, "<Super>x"};
    showPreferences();
    pumpEvents();
    ASSERT_NE(nullptr, preferencesWindow());
    EXPECT_TRUE(gtk_widget_get_visible(preferencesWindow()));

    // The history file counts entries in one byte: the spin button stops at 255.
    double lower = 0, upper = 0;
    gtk_spin_button_get_range(GTK_SPIN_BUTTON(widget("historyLength")), &lower, &upper);
    EXPECT_EQ(255, upper);
    EXPECT_EQ(255, gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(widget("historyLength"))));
    EXPECT_EQ(50, gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(widget("itemLength"))));
    EXPECT_FALSE(isActive("primaryCheck"));
    EXPECT_TRUE(isActive("defaultCheck"));
    EXPECT_TRUE(isActive("markDefaultCheck"));
    EXPECT_FALSE(isActive("saveHistCheck"));
    EXPECT_STREQ("<Super>x", gtk_entry_get_text(GTK_ENTRY(widget("keyComb"))));

    // Sensitive exactly while both selections are used; the state stays.
    EXPECT_FALSE(gtk_widget_is_sensitive(widget("markDefaultCheck")));
    setActive("primaryCheck", true);
    EXPECT_TRUE(gtk_widget_is_sensitive(widget("markDefaultCheck")));
    setActive("defaultCheck", false);
    EXPECT_FALSE(gtk_widget_is_sensitive(widget("markDefaultCheck")));
    EXPECT_TRUE(isActive("markDefaultCheck"));
    setActive("defaultCheck", true);
    pumpEvents();

    std::string shot = std::string(SCREENSHOT_DIR) + "/preferences-dialog.png";
    std::string command = std::string("import -window ") +
                          std::to_string(GDK_WINDOW_XID(gtk_widget_get_window(preferencesWindow()))) +
                          " " + shot;
    EXPECT_EQ(0, std::system(command.c_str())) << command;

    // A second Preferences presents the open dialog.
    GtkWidget *window = preferencesWindow();
    int windows = countToplevels(GTK_TYPE_WINDOW);
    showPreferences();
    EXPECT_EQ(window, preferencesWindow());
    EXPECT_EQ(windows, countToplevels(GTK_TYPE_WINDOW));

    // Closed by the window manager: destroyed, nothing applied or written.
    GdkEvent *event = gdk_event_new(GDK_DELETE);
    event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
    gtk_main_do_event(event);
    gdk_event_free(event);
    pumpEvents();
    EXPECT_EQ(nullptr, preferencesWindow());
    EXPECT_EQ("<Super>x", clipboardSettings.keyCombination);
    EXPECT_FALSE(g_file_test(prefsPath().c_str(), G_FILE_TEST_EXISTS));
}

TEST_F(Dialogs, ApplyRebindsTheKeyWritesPrefsAndTrims)
{
    bindHotKey(clipboardSettings.keyCombination.c_str(), onHotKey, nullptr);
    ASSERT_FALSE(freeForOtherClient(XK_c));
    for (const char *t : {"one", "two", "three", "four", "five"})
        clipboardHistory.push_back(makeText(t));
    clipboardSlot.text = clipboardHistory[4];
    menuDirty = 0;

    showPreferences();
    ASSERT_NE(nullptr, preferencesWindow());
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(widget("historyLength")), 3);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(widget("itemLength")), 40);
    setActive("primaryCheck", false);
    setActive("markDefaultCheck", false);  // insensitive now, still saved
    gtk_entry_set_text(GTK_ENTRY(widget("keyComb")), "<Ctrl><Alt>v");
    gtk_button_clicked(GTK_BUTTON(widget("applyButton")));
    pumpEvents();

    EXPECT_EQ(nullptr, preferencesWindow());
    EXPECT_TRUE(freeForOtherClient(XK_c));   // old grab released
    EXPECT_FALSE(freeForOtherClient(XK_v));  // new one held
    EXPECT_TRUE(warnings.empty());

    const ClipboardSettings &s = clipboardSettings;
    EXPECT_EQ(3, s.historyLength);
    EXPECT_EQ(40, s.itemLength);
    EXPECT_EQ(0, s.usePrimary);
    EXPECT_EQ(1, s.useClipboard);
    EXPECT_EQ(0, s.markDefault);
    EXPECT_EQ(1, s.saveHistory);
    EXPECT_EQ("<Ctrl><Alt>v", s.keyCombination);
    EXPECT_EQ(1, menuDirty);
    EXPECT_EQ(encodePrefs(s), file_contents(prefsPath()));
    EXPECT_EQ(32u + 12u, file_contents(prefsPath()).size());

    // Trimmed at once, the CLIPBOARD entry kept; the history file untouched.
    ASSERT_EQ(3u, clipboardHistory.size());
    EXPECT_EQ("one", *clipboardHistory[0]);
    EXPECT_EQ("two", *clipboardHistory[1]);
    EXPECT_EQ("five", *clipboardHistory[2]);
    EXPECT_FALSE(g_file_test(historyPath().c_str(), G_FILE_TEST_EXISTS));
}

TEST_F(Dialogs, ApplyUnchangedRewritesPrefs)
{
    menuDirty = 0;
    showPreferences();
    gtk_button_clicked(GTK_BUTTON(widget("applyButton")));
    EXPECT_EQ(encodePrefs(ClipboardSettings()), file_contents(prefsPath()));
    EXPECT_EQ(1, menuDirty);
    EXPECT_FALSE(freeForOtherClient(XK_c));
}

TEST_F(Dialogs, ApplyWithoutAKeySavesItAndBindsNothing)
{
    bindHotKey(clipboardSettings.keyCombination.c_str(), onHotKey, nullptr);
    showPreferences();
    gtk_entry_set_text(GTK_ENTRY(widget("keyComb")), "");
    gtk_button_clicked(GTK_BUTTON(widget("applyButton")));

    EXPECT_EQ("", clipboardSettings.keyCombination);
    std::string prefs = file_contents(prefsPath());
    ASSERT_EQ(32u, prefs.size());
    EXPECT_EQ(std::string(8, '\0'), prefs.substr(24));
    EXPECT_TRUE(freeForOtherClient(XK_c));
    ASSERT_EQ(1u, warnings.size());
    EXPECT_EQ("Binding '' failed: no key given!\n", warnings[0]);
}

TEST_F(Dialogs, TypedNumbersAreTakenWithinTheRange)
{
    for (const auto &typed : {std::make_pair("7", 7), std::make_pair("300", 255)}) {
        SCOPED_TRACE(typed.first);
        showPreferences();
        gtk_entry_set_text(GTK_ENTRY(widget("historyLength")), typed.first);
        gtk_button_clicked(GTK_BUTTON(widget("applyButton")));
        EXPECT_LE(clipboardSettings.historyLength, 255);
        if (typed.second < 255) {
            EXPECT_EQ(typed.second, clipboardSettings.historyLength);
        }
    }
}

TEST_F(Dialogs, UnloadableDefinitionShowsOnlyTheErrorDialog)
{
    std::string dir = std::string(SCREENSHOT_DIR) + "/defs";
    g_mkdir_with_parents(dir.c_str(), 0700);
    std::string partial = dir + "/partial.ui";
    write_file(partial, "<interface><object class=\"GtkWindow\" id=\"preferences-dialog\"/>"
                        "</interface>");
    // Cut off after the window was made.
    std::string cut = dir + "/cut.ui";
    write_file(cut, "<interface><object class=\"GtkWindow\" id=\"preferences-dialog\">"
                    "<child><object class=\"GtkSpinButton\" id=\"historyLength\">"
                    "<property name=\"nonsense\">1</property>");
    const struct {
        std::string file;
        std::string secondaryHas;
    } cases[] = {
        {dir + "/absent.ui", "absent.ui"},
        {partial, "'historyLength'"},
        {cut, ""},  // GTK may take it as parsed, missing the widgets
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        preferencesUiFile = c.file;
        warnings.clear();
        int windows = countToplevels(GTK_TYPE_WINDOW);
        guint closer = g_timeout_add(50, closeMessageDialog, nullptr);
        showPreferences();
        if (closedDialog.closed == 0)
            g_source_remove(closer);
        pumpEvents();
        EXPECT_EQ(1, closedDialog.closed);
        closedDialog.closed = 0;
        EXPECT_EQ("Could not load the preferences interface", closedDialog.text);
        EXPECT_NE(std::string::npos, closedDialog.secondary.find(c.secondaryHas))
            << closedDialog.secondary;
        EXPECT_EQ(nullptr, preferencesWindow());
        EXPECT_EQ(windows, countToplevels(GTK_TYPE_WINDOW));
        ASSERT_EQ(1u, warnings.size());
        EXPECT_EQ("Could not load the preferences interface - " + closedDialog.secondary,
                  warnings[0]);
    }
}

TEST_F(Dialogs, ErrorDialogShowsTextsAsTheyAre)
{
    const char *primary = "50% done %s %n";
    const char *secondary = "%d%%%n <b>x</b>";
    guint closer = g_timeout_add(50, closeMessageDialog, nullptr);
    showErrorDialog(primary, secondary);
    if (closedDialog.closed == 0)
        g_source_remove(closer);
    EXPECT_EQ(1, closedDialog.closed);
    EXPECT_EQ(primary, closedDialog.text);
    EXPECT_EQ(secondary, closedDialog.secondary);
    ASSERT_EQ(1u, warnings.size());
    EXPECT_EQ("50% done %s %n - %d%%%n <b>x</b>", warnings[0]);
}

TEST_F(Dialogs, AboutIsOneDialogPresentedAgain)
{
    showAbout();
    pumpEvents();
    GList *windows = gtk_window_list_toplevels();
    GtkWidget *about = nullptr;
    for (GList *w = windows; w; w = w->next) {
        if (GTK_IS_ABOUT_DIALOG(w->data))
            about = GTK_WIDGET(w->data);
    }
    g_list_free(windows);
    ASSERT_NE(nullptr, about);
    EXPECT_TRUE(gtk_widget_get_visible(about));
    GtkAboutDialog *dialog = GTK_ABOUT_DIALOG(about);
    EXPECT_STREQ("Vantory-Lite", gtk_about_dialog_get_program_name(dialog));
    EXPECT_STREQ("1.0", gtk_about_dialog_get_version(dialog));
    EXPECT_STREQ("Clipboard manager", gtk_about_dialog_get_comments(dialog));

    gtk_dialog_response(GTK_DIALOG(about), GTK_RESPONSE_CANCEL);
    pumpEvents();
    EXPECT_FALSE(gtk_widget_get_visible(about));
    showAbout();
    pumpEvents();
    EXPECT_TRUE(gtk_widget_get_visible(about));
    EXPECT_EQ(1, countToplevels(GTK_TYPE_ABOUT_DIALOG));
    gtk_widget_hide(about);
}

} // namespace
