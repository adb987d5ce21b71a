// zunder-tray's menu, commands, left click and icon, in process, linking
// the applet's code; its command lines are recorded. Fake aplay
// and cdda2wav processes live in the sandbox's PID namespace, so the probes
// see only them.
#include "applet_test.h"

#include "applet.h"
#include "zunder-tray.h"

using namespace applet_test;

namespace {

// Both questions the applet asks, about the CD reader and the player, so that actions(probes)
// leaves only the zunder commands.
const std::vector<std::string> probes = {cd_probe, play_probe};

class ZunderTray : public AppletTest<create_status_icon, build_menu> {
protected:
    void prepare() override
    {
        // The pixbuf is a global that outlives a test, so it is loaded once. A failed load gives
        // null, is tried again by the next test and is reported by IconAndTooltipAtStart.
        if (!icon_pixbuf)
            icon_pixbuf = gdk_pixbuf_new_from_file(icon_file, nullptr);
        // A left click changes this global, so each test starts from the state that goes with the
        // "Click to hide" tooltip.
        shown = 1;
    }
};

TEST_F(ZunderTray, IconAndTooltipAtStart)
{
    ASSERT_NE(icon_pixbuf, nullptr) << "the installed icon loads";
    EXPECT_TRUE(icon_shows(applet_status_icon, icon_file));
    EXPECT_EQ(tooltip(applet_status_icon), "Click to hide Zunder");
    EXPECT_TRUE(gtk_status_icon_get_visible(applet_status_icon));
}

TEST_F(ZunderTray, FourthItemFollowsThePlayState)
{
    const std::vector<MenuEntry> first_three = {{"Quit Zunder", "gtk-quit", true},
                                                {"Next track", "gtk-media-next", true},
                                                {"Previous track", "gtk-media-previous", true}};
    const MenuEntry pause{"Pause", "gtk-media-pause", true}, play{"Play", "gtk-media-play", true};
    struct Case {
        const char *what;
        char state;  // of the fake aplay, 0 for none
        MenuEntry fourth;
    };
    // Only a sleeping aplay counts as playing. A stopped one still exists but gets Play, just as
    // when there is none.
    const Case cases[] = {
        {"no aplay", 0, play},
        {"aplay sleeping", 'S', pause},
        {"aplay stopped", 'T', play},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        pid_t player = c.state ? start("aplay") : 0;
        if (c.state == 'T') {
            // The signal takes effect a little later, so the test waits for 'T' before the menu
            // reads the state.
            kill(player, SIGSTOP);
            ASSERT_TRUE(wait_for_state(player, 'T'));
        }
        clear_calls();
        rebuild_menu();
        std::vector<MenuEntry> expected = first_three;
        expected.push_back(c.fourth);
        EXPECT_EQ(menu_entries(applet_menu), expected);
        // The whole record is compared: building the menu asks about aplay once and never about
        // the CD.
        EXPECT_EQ(shell_commands(), std::vector<std::string>{play_probe});
        clear_calls();
        activate(applet_menu, c.fourth.label);
        // Play and Pause differ in label and icon only; both send the same command.
        EXPECT_EQ(actions(probes), std::vector<std::string>{"zunder -s pause"});
        if (player)
            end_process(player);
        // The player was reaped above, so its PID must not stay for the fixture to signal. Ending
        // it also keeps it out of the next round's probe.
        processes.pids.clear();
    }
}

TEST_F(ZunderTray, ItemsRunTheirCommandLines)
{
    struct Case {
        const char *label;
        const char *command;
        const char *args;
        bool foreground;
    };
    // foreground goes with the missing "&": system() then returns only when the command is done,
    // so its end line is already logged.
    const Case cases[] = {
        {"Quit Zunder", "zunder -s quit", "-s quit", true},
        {"Next track", "zunder -s next &", "-s next", false},
        {"Previous track", "zunder -s prev &", "-s prev", false},
        {"Play", "zunder -s pause", "-s pause", true},
    };
    // Slows the fake down so that a background command is still unfinished when the log is read
    // right after the click. SetUp unsets it for the next test.
    setenv("FAKE_DELAY", "1", 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        rebuild_menu();
        clear_calls();
        activate(applet_menu, c.label);
        EXPECT_EQ(actions(probes), std::vector<std::string>{c.command});
        std::string end = std::string("end zunder ") + c.args;
        if (c.foreground) {
            EXPECT_TRUE(has_call(end)) << "the command should be waited for";
        } else {
            EXPECT_FALSE(has_call(end)) << "the command should run in the background";
            EXPECT_TRUE(wait_for_call(end));
        }
        EXPECT_EQ(fake_calls(), (std::vector<std::string>{std::string("begin zunder ") + c.args, end}));
    }
}

TEST_F(ZunderTray, LeftClickHidesAndShowsThePlayer)
{
    struct Click {
        bool cd_running;
        std::vector<std::string> commands;
        const char *call;
        const char *tooltip;
    };
    // The clicks build on each other: hide, show, hide, show. Hiding asks nothing; showing runs
    // cd_probe first and adds the CD options if cdda2wav runs. The shell strips the quotes, so
    // '.CD' is logged as .CD.
    const Click clicks[] = {
        {false, {"zunder -b &"}, "end zunder -b", "Click to show Zunder"},
        {false, {cd_probe, "zunder &"}, "end zunder ", "Click to hide Zunder"},
        {true, {"zunder -b &"}, "end zunder -b", "Click to show Zunder"},
        {true, {cd_probe, "zunder -j -p '.CD' &"}, "end zunder -j -p .CD", "Click to hide Zunder"},
    };
    pid_t cd = 0;
    for (const Click &c : clicks) {
        SCOPED_TRACE(c.commands.back());
        // Started once, before the third click, and left running for the fourth; the fixture ends
        // it.
        if (c.cd_running && !cd)
            cd = start("cdda2wav");
        clear_calls();
        g_signal_emit_by_name(applet_status_icon, "activate");
        // shell_commands() rather than actions(), because the probe and its place before the
        // command are part of what is checked.
        EXPECT_EQ(shell_commands(), c.commands);
        EXPECT_TRUE(wait_for_call(c.call));
        EXPECT_EQ(tooltip(applet_status_icon), c.tooltip);
    }
}

TEST_F(ZunderTray, EachPopUpReplacesTheLastMenu)
{
    // Emitting the signal goes through the applet's own connection. The u suffixes matter, as the
    // variable arguments are read as guint.
    expect_popup_replaces_menu(applet_menu, [] { g_signal_emit_by_name(applet_status_icon, "popup-menu", 3u, 0u); },
                               "Next track", probes, "zunder -s next &");
}

}  // namespace
