// ketheron's menu, commands, status icon and autostart entry, in process,
// linking the applet's code; its command lines are recorded.
#include "applet_test.h"

#include <sys/stat.h>

#include "applet.h"
#include "ketheron.h"

using namespace applet_test;

namespace {

const char script[] = "/etc/init.d/rc.firewall";
const std::vector<std::string> probes = {firewall_probe, script_probe};

const std::string entry_text =
    "[Desktop Entry]\nEncoding=UTF-8\nType=Application\nNoDisplay=true\nName=ketheron\nExec=ketheron\n";

const MenuEntry quit_item{"Quit & Remove Ketheron", "gtk-quit", true};
const MenuEntry setup_item{"Firewall Setup", "gtk-execute", true};
const MenuEntry remove_item{"Remove Firewall", "gtk-clear", true};
const MenuEntry off_item{"Turn Firewall OFF", "gtk-no", true};
const MenuEntry on_item{"Turn Firewall ON", "gtk-yes", true};
const MenuEntry add_item{"Add to start up", "gtk-add", true};

class Ketheron : public AppletTest<create_status_icon, build_menu> {
protected:
    std::string home;

    void prepare() override
    {
        static int count;
        home = sandbox_path("/home" + std::to_string(++count));
        ASSERT_EQ(std::system(("mkdir -p " + home + "/.config/autostart").c_str()), 0);
        setenv("HOME", home.c_str(), 1);
        set_state(false, "10", false);
    }

    std::string folder() const { return home + "/.config/autostart"; }
    std::string entry() const { return folder() + "/ketheron.desktop"; }

    void set_state(bool with_script, const char *iptables_lines, bool with_entry)
    {
        unlink(script);
        if (with_script) {
            ASSERT_EQ(std::system((std::string("cp \"$FAKE_COMMAND\" ") + script).c_str()), 0);
        }
        setenv("FAKE_IPTABLES_LINES", iptables_lines, 1);
        unlink(entry().c_str());
        if (with_entry)
            write_file(entry(), "[Desktop Entry]\n");
    }
};

TEST_F(Ketheron, MenuFollowsTheProbes)
{
    struct Case {
        bool script;
        const char *iptables_lines;
        bool entry;
        bool home_set;
        std::vector<MenuEntry> items;
    };
    const Case cases[] = {
        {false, "10", false, true, {quit_item, setup_item, add_item}},
        {false, "11", false, true, {quit_item, setup_item, off_item, add_item}},
        {false, "fail", true, true, {quit_item, setup_item}},
        {false, "11", true, true, {quit_item, setup_item, off_item}},
        {true, "10", false, true, {quit_item, setup_item, remove_item, on_item, add_item}},
        {true, "11", true, true, {quit_item, setup_item, remove_item, off_item}},
        {true, "fail", false, true, {quit_item, setup_item, remove_item, on_item, add_item}},
        {true, "11", true, false, {quit_item, setup_item, remove_item, off_item, add_item}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "script " << c.script << ", iptables " << c.iptables_lines
                                        << ", entry " << c.entry << ", HOME set " << c.home_set);
        set_state(c.script, c.iptables_lines, c.entry);
        if (!c.home_set)
            unsetenv("HOME");
        clear_calls();
        rebuild_menu();
        setenv("HOME", home.c_str(), 1);
        EXPECT_EQ(menu_entries(applet_menu), c.items);
        EXPECT_EQ(shell_commands(), (std::vector<std::string>{script_probe, firewall_probe}));
        EXPECT_TRUE(icon_shows(applet_status_icon, icon_off)) << "the menu's probe leaves the icon alone";
    }
}

TEST_F(Ketheron, ItemsRunTheirCommandLines)
{
    struct Case {
        const char *label;
        bool script;
        const char *iptables_lines;
        std::vector<std::string> commands;
        std::vector<std::string> calls;
        bool foreground;
    };
    const Case cases[] = {
        {"Firewall Setup", false, "10", {"bastide &"}, {"begin bastide ", "end bastide "}, false},
        {"Turn Firewall OFF", true, "11", {"/etc/init.d/rc.firewall stop &"},
         {"begin rc.firewall stop", "end rc.firewall stop"}, false},
        {"Turn Firewall ON", true, "10", {"/etc/init.d/rc.firewall start &"},
         {"begin rc.firewall start", "end rc.firewall start"}, false},
        // The stop must have finished (the fake notes it otherwise) before rm.
        {"Remove Firewall", true, "11", {"/etc/init.d/rc.firewall stop", "rm /etc/init.d/rc.firewall"},
         {"begin rc.firewall stop", "end rc.firewall stop"}, true},
    };
    setenv("FAKE_DELAY", "1", 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        set_state(c.script, c.iptables_lines, false);
        rebuild_menu();
        clear_calls();
        activate(applet_menu, c.label);
        EXPECT_EQ(actions(probes), c.commands);
        if (c.foreground) {
            EXPECT_EQ(fake_calls(), c.calls);
        } else {
            EXPECT_FALSE(has_call(c.calls.back())) << "the command should run in the background";
            EXPECT_TRUE(wait_for_call(c.calls.back()));
            EXPECT_EQ(fake_calls(), c.calls);
        }
    }
    EXPECT_FALSE(exists(script));
}

TEST_F(Ketheron, TimerTickSetsIconAndTooltip)
{
    EXPECT_TRUE(icon_shows(applet_status_icon, icon_off));
    EXPECT_EQ(tooltip(applet_status_icon), "Firewall Off, Right click for menu");
    EXPECT_TRUE(gtk_status_icon_get_visible(applet_status_icon));

    struct Case {
        const char *iptables_lines;
        bool on;
    };
    for (const Case &c : {Case{"11", true}, Case{"10", false}, Case{"40", true}, Case{"fail", false}}) {
        SCOPED_TRACE(c.iptables_lines);
        setenv("FAKE_IPTABLES_LINES", c.iptables_lines, 1);
        clear_calls();
        gboolean again = FALSE;
        std::string errors = stderr_of([&] { again = update_status(nullptr); });
        EXPECT_TRUE(again);
        EXPECT_EQ(shell_commands(), std::vector<std::string>{firewall_probe});
        EXPECT_TRUE(icon_shows(applet_status_icon, c.on ? icon_on : icon_off));
        EXPECT_EQ(tooltip(applet_status_icon), c.on ? "Firewall On" : "Firewall Off, Right click for menu");
        if (std::string(c.iptables_lines) == "fail") {
            EXPECT_NE(errors.find("Permission denied"), std::string::npos) << "iptables' errors pass through";
        }
    }
}

TEST_F(Ketheron, MissingIconsAreNotReported)
{
    ASSERT_EQ(rename(icon_on, "/usr/share/pixmaps/kerrow/on.away"), 0);
    setenv("FAKE_IPTABLES_LINES", "11", 1);
    std::string errors = stderr_of([] { update_status(nullptr); });
    ASSERT_EQ(rename("/usr/share/pixmaps/kerrow/on.away", icon_on), 0);
    EXPECT_EQ(errors, "");
    EXPECT_EQ(tooltip(applet_status_icon), "Firewall On");
}

TEST_F(Ketheron, AddToStartUpWritesTheEntry)
{
    rebuild_menu();
    std::string errors = stderr_of([&] { activate(applet_menu, "Add to start up"); });
    EXPECT_EQ(errors, "");
    EXPECT_EQ(file_contents(entry()), entry_text);
    rebuild_menu();
    EXPECT_EQ(menu_item(applet_menu, "Add to start up"), nullptr);

    // Written over an older entry, it is truncated first.
    write_file(entry(), std::string(500, '#'));
    add_to_startup(nullptr, nullptr);
    EXPECT_EQ(file_contents(entry()), entry_text);
}

TEST_F(Ketheron, AddToStartUpReportsFailures)
{
    struct Case {
        const char *what;
        std::function<void(const std::string &)> prepare;
        std::string message;  // "%f" for the folder, "%e" for the entry
    };
    const Case cases[] = {
        {"no autostart folder", [](const std::string &h) { EXPECT_EQ(std::system(("rm -r " + h + "/.config").c_str()), 0); },
         "Can not access %f\n"},
        {"entry is a folder", [](const std::string &h) { EXPECT_EQ(mkdir((h + "/.config/autostart/ketheron.desktop").c_str(), 0755), 0); },
         "Can not open %e for writing\n"},
        {"write fails", [](const std::string &h) { EXPECT_EQ(symlink("/dev/full", (h + "/.config/autostart/ketheron.desktop").c_str()), 0); },
         "Can not open %e for writing\n"},
        {"HOME unset", [](const std::string &) { unsetenv("HOME"); }, "Can not access $HOME/.config/autostart\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(std::system(("rm -rf " + home + " && mkdir -p " + folder()).c_str()), 0);
        c.prepare(home);
        std::string errors = stderr_of([] { add_to_startup(nullptr, nullptr); });
        std::string expected = c.message;
        for (auto [mark, path] : {std::pair{"%f", folder()}, std::pair{"%e", entry()}})
            if (size_t at = expected.find(mark); at != std::string::npos)
                expected.replace(at, 2, path);
        EXPECT_EQ(errors, expected);
        if (std::string(c.what) == "write fails") {
            struct stat st;
            EXPECT_NE(lstat(entry().c_str(), &st), 0) << "no cut-off entry is left behind";
        }
        if (std::string(c.what) != "entry is a folder") {
            rebuild_menu();
            EXPECT_NE(menu_item(applet_menu, "Add to start up"), nullptr) << "offered again";
        }
        setenv("HOME", home.c_str(), 1);
    }
}

TEST_F(Ketheron, PathsTakeAnyLengthOfHome)
{
    std::string deep = home;
    for (int i = 0; i < 6; ++i)
        deep += "/" + std::string(200, 'd');
    ASSERT_EQ(std::system(("mkdir -p " + deep + "/.config/autostart").c_str()), 0);
    setenv("HOME", deep.c_str(), 1);
    add_to_startup(nullptr, nullptr);
    std::string written = deep + "/.config/autostart/ketheron.desktop";
    EXPECT_EQ(file_contents(written), entry_text);
    after(0, [] { quit_and_remove(nullptr, nullptr); });
    EXPECT_EQ(stderr_of([] { run_main_loop(); }), "");
    EXPECT_FALSE(exists(written));
}

TEST_F(Ketheron, QuitRemovesTheEntryAndEndsTheMainLoop)
{
    struct Case {
        const char *what;
        bool entry;
        bool home_set;
        std::string message;
    };
    const Case cases[] = {
        {"entry present", true, true, ""},
        {"no entry", false, true, "Failed to remove %e\n"},
        {"HOME unset", false, false, "Failed to remove $HOME/.config/autostart/ketheron.desktop\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        set_state(false, "10", c.entry);
        rebuild_menu();
        if (!c.home_set)
            unsetenv("HOME");
        after(0, [] { activate(applet_menu, "Quit & Remove Ketheron"); });
        std::string errors = stderr_of([] { run_main_loop(); });  // returns once the item ends the loop
        setenv("HOME", home.c_str(), 1);
        std::string expected = c.message;
        if (size_t at = expected.find("%e"); at != std::string::npos)
            expected.replace(at, 2, entry());
        EXPECT_EQ(errors, expected);
        EXPECT_FALSE(exists(entry()));
    }
}

TEST_F(Ketheron, EachPopUpReplacesTheLastMenu)
{
    expect_popup_replaces_menu(applet_menu, [] { show_menu(applet_status_icon, 3, 0, nullptr); }, "Firewall Setup",
                               probes, "bastide &");
}

// main: the icon shows off until the first tick, then the firewall's state.
TEST_F(Ketheron, MainStartsOffThenFollowsTheTimer)
{
    set_state(false, "11", true);
    expect_main_follows_timer(ketheron_main, "ketheron", icon_off, icon_on, "Firewall On",
                              [this] { return new_menu(); }, "Quit & Remove Ketheron");
    EXPECT_FALSE(exists(entry()));
}

TEST_F(Ketheron, TextsComeFromTheTextDomain)
{
    drop_status_icon();
    Shown shown = run_translated(ketheron_main, "ketheron",
                                 {{"Firewall Off, Right click for menu", "xx-off"},
                                  {"Quit & Remove Ketheron", "xx-quit"},
                                  {"Firewall Setup", "xx-setup"},
                                  {"Add to start up", "xx-add"}},
                                 applet_status_icon, [this] { return new_menu(); }, "xx-quit");
    EXPECT_EQ(shown.tooltip, "xx-off");
    EXPECT_EQ(shown.items, (std::vector<MenuEntry>{{"xx-quit", "gtk-quit", true}, {"xx-setup", "gtk-execute", true},
                                                   {"xx-add", "gtk-add", true}}));
}

}  // namespace
