// sollimby's menu, commands, status icon and quit, in process, linking the
// applet's code; its command lines are recorded. Fake
// xvkbd processes live in the sandbox's PID namespace, so "kill -9" there
// reaches nothing else.
#include "applet_test.h"

#include <sys/stat.h>

#include "applet.h"
#include "sollimby.h"

using namespace applet_test;

namespace {

// Command lines that only ask for state. actions(probes) drops exact matches, so what is left is
// what changed something.
const std::vector<std::string> probes = {"pidof xvkbd"};
// Compared byte for byte. pidof prints its PIDs on one line and the unquoted $r splits them into
// words, so one kill takes several keyboards.
const char stop_command[] = "r=$(pidof xvkbd); kill -9 $r";

class Sollimby : public AppletTest<create_status_icon, build_menu> {
protected:
    // Both folders must exist before the quit test writes entries into them. A failed ASSERT
    // leaves only this function, so SetUp checks HasFatalFailure() before it makes the icon.
    void prepare() override
    {
        ASSERT_EQ(std::system("mkdir -p /root/.config/autostart /root/Startup"), 0);
    }
};

TEST_F(Sollimby, MenuFollowsTheProbe)
{
    const MenuEntry quit{"Quit", "gtk-quit", true};
    rebuild_menu();
    EXPECT_EQ(menu_entries(applet_menu), (std::vector<MenuEntry>{{"Start Lomaxe", "gtk-yes", true}, quit}));
    // SetUp cleared the record after making the icon, so this is the menu's own work: one build,
    // one probe.
    EXPECT_EQ(shell_commands(), probes);

    // start() returns once the process sleeps, so the next pidof finds it. The old menu keeps its
    // label; only a rebuild asks again.
    start("xvkbd");
    rebuild_menu();
    EXPECT_EQ(menu_entries(applet_menu), (std::vector<MenuEntry>{{"Stop Lomaxe", "gtk-no", true}, quit}));
}

TEST_F(Sollimby, StartRunsTheLauncherInTheBackground)
{
    setenv("FAKE_DELAY", "1", 1);
    rebuild_menu();
    clear_calls();
    activate(applet_menu, "Start Lomaxe");
    EXPECT_EQ(actions(probes), std::vector<std::string>{"lomaxe &"});
    // The log is compared by whole lines. Without arguments the fake's line still ends in a space,
    // so the space belongs in the text.
    EXPECT_FALSE(has_call("end lomaxe ")) << "the launcher should run in the background";
    EXPECT_TRUE(wait_for_call("end lomaxe "));
    EXPECT_EQ(fake_calls(), (std::vector<std::string>{"begin lomaxe ", "end lomaxe "}));
}

TEST_F(Sollimby, StopKillsEveryKeyboardAndNothingElse)
{
    pid_t first = start("xvkbd"), second = start("xvkbd");
    pid_t player = start("aplay");
    rebuild_menu();
    clear_calls();
    activate(applet_menu, "Stop Lomaxe");
    EXPECT_EQ(actions(probes), std::vector<std::string>{stop_command});
    // The stop runs in the foreground: both are dead once it returns.
    EXPECT_TRUE(wait_for_state(first, 'Z') && wait_for_state(second, 'Z'));
    // The two keyboards are reaped by hand below. If they stayed listed, the fixture would later
    // signal PIDs that are no longer theirs.
    processes.pids = {player};
    // end_process sends SIGKILL too, so the proof of the stop is the 'Z' seen above: a zombie
    // keeps the status it died with.
    EXPECT_EQ(end_process(first), SIGKILL);
    EXPECT_EQ(end_process(second), SIGKILL);
    EXPECT_EQ(process_state(player), 'S');
}

TEST_F(Sollimby, LeftClickTogglesAndTheTickShowsIt)
{
    EXPECT_TRUE(icon_shows(applet_status_icon, icon_stopped));
    EXPECT_EQ(tooltip(applet_status_icon), "Click to open Lomaxe");

    // Not running: the click starts the launcher; the icon waits for the tick.
    g_signal_emit_by_name(applet_status_icon, "activate");
    // Only the actions are compared, so a probe made by the click itself does not matter here.
    EXPECT_EQ(actions(probes), std::vector<std::string>{"lomaxe &"});
    EXPECT_TRUE(wait_for_call("end lomaxe "));

    pid_t keyboard = start("xvkbd");
    EXPECT_TRUE(icon_shows(applet_status_icon, icon_stopped));
    clear_calls();
    // Called by hand in place of the timer. TRUE keeps a GLib timeout going; FALSE would end the
    // updates after one tick.
    EXPECT_TRUE(update_status(nullptr));
    EXPECT_EQ(shell_commands(), probes);
    EXPECT_TRUE(icon_shows(applet_status_icon, icon_running));
    EXPECT_EQ(tooltip(applet_status_icon), "Click to close Lomaxe");

    // Running: the click kills it; the icon still shows it until the tick.
    clear_calls();
    g_signal_emit_by_name(applet_status_icon, "activate");
    EXPECT_EQ(actions(probes), std::vector<std::string>{stop_command});
    EXPECT_TRUE(icon_shows(applet_status_icon, icon_running));
    processes.pids.clear();
    // Reaping removes the process altogether, so the tick below has no keyboard to find.
    EXPECT_EQ(end_process(keyboard), SIGKILL);
    EXPECT_TRUE(update_status(nullptr));
    EXPECT_TRUE(icon_shows(applet_status_icon, icon_stopped));
    EXPECT_EQ(tooltip(applet_status_icon), "Click to open Lomaxe");
}

TEST_F(Sollimby, QuitRemovesOneEntryAndEndsTheMainLoop)
{
    const char autostart[] = "/root/.config/autostart/sollimby.desktop";
    const char startup[] = "/root/Startup/sollimby";
    struct Case {
        bool autostart, startup;
        bool autostart_after, startup_after;
    };
    // The autostart entry goes first: with both present the Startup one stays, and it is removed
    // only when it stands alone.
    const Case cases[] = {
        {true, true, false, true},
        {true, false, false, false},
        {false, true, false, false},
        {false, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "autostart " << c.autostart << ", Startup " << c.startup);
        // Earlier rounds leave files behind: the first ends with the Startup entry in place, which
        // the second needs absent. A missing file is no error here.
        unlink(autostart);
        unlink(startup);
        if (c.autostart)
            write_file(autostart, "[Desktop Entry]\n");
        if (c.startup)
            write_file(startup, "#!/bin/sh\n");
        rebuild_menu();
        // Quit has to be activated from inside the running loop, as gtk_main_quit ends only a loop
        // that has begun.
        after(0, [] { activate(applet_menu, "Quit"); });
        EXPECT_EQ(stderr_of([] { run_main_loop(); }), "") << "quitting is silent";
        EXPECT_EQ(exists(autostart), c.autostart_after);
        EXPECT_EQ(exists(startup), c.startup_after);
    }
}

TEST_F(Sollimby, EachPopUpReplacesTheLastMenu)
{
    // 3 is the mouse button and 0 the event time, as the popup-menu signal would pass them.
    expect_popup_replaces_menu(applet_menu, [] { show_menu(applet_status_icon, 3, 0, nullptr); }, "Start Lomaxe",
                               probes, "lomaxe &");
}

// main: the not-running icon until the first tick, then the keyboard's state.
TEST_F(Sollimby, MainStartsStoppedThenFollowsTheTimer)
{
    // Running before main starts, so a stopped icon after one second shows that the state is first
    // taken at the tick.
    start("xvkbd");
    expect_main_follows_timer(sollimby_main, "sollimby", icon_stopped, icon_running, "Click to close Lomaxe",
                              [this] { return new_menu(); }, "Quit");
}

TEST_F(Sollimby, TextsComeFromTheTextDomain)
{
    // run_translated does not drop the fixture's icon itself, and main makes its own.
    drop_status_icon();
    Shown shown = run_translated(sollimby_main, "sollimby",
                                 {{"Click to open Lomaxe", "xx-open"}, {"Start Lomaxe", "xx-start"},
                                  {"Quit", "xx-quit"}},
                                 applet_status_icon, [this] { return new_menu(); }, "xx-quit");
    EXPECT_EQ(shown.tooltip, "xx-open");
    EXPECT_EQ(shown.items, (std::vector<MenuEntry>{{"xx-start", "gtk-yes", true}, {"xx-quit", "gtk-quit", true}}));
}

}  // namespace
