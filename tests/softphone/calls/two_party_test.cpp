// This process calls a second tolvo on the same display: the address is
// typed into the call window, the other side's question is answered with
// xdotool, the call is held, released, sent digits, measured and dropped,
// and each side hears the other's tone. The cases share the running peer
// and run in order; each says what it needs of the ones before.
#include <fstream>

#include "call_window.h"
#include "backend_calls.h"
#include "calls_fixture.h"

// After GoogleTest: X11 defines None.
#include <gdk/gdkx.h>

namespace {

const unsigned rate = 16000;

std::string settings_for(int port)
{
    return std::string("{\"accounts\": [], \"settings\": {") +
           "\"ring-command\": \"\", \"loglevel\": 1, \"call-timeout\": \"30\", "
           "\"activity-log\": 1, \"sampling-rate\": 1, \"max-calls\": \"4\", "
           "\"sip-port\": \"" + std::to_string(port) + "\", \"disable-tcp\": 1, "
           "\"disable-vad\": 1, \"disable-optional-srtp\": 1}, \"buddy-categories\": []}";
}

std::string xid(GtkWindow *window)
{
    return std::to_string(GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(window))));
}

bool printed(const std::string &text)
{
    return print_capture::text().find(text) != std::string::npos;
}

// The peer answers its question as a user would; $0 is the screenshot folder.
const char *const answer_b =
    "for i in $(seq 300); do "
    "  w=$(xdotool search --onlyvisible --name '^Confirm$' | head -n 1); "
    "  [ -n \"$w\" ] && break; sleep 0.1; "
    "done; [ -n \"$w\" ] || exit 1; sleep 0.5; "
    "import -window root \"$0/b_question.png\"; "
    "xdotool windowfocus --sync \"$w\" key alt+y";

} // namespace

// The second tolvo (B), started once for all the cases.
class two_party : public ::testing::Test {
protected:
    static std::string home_b, out_b, address, key;
    static std::unique_ptr<child_process> b;
    static std::unique_ptr<print_capture> printed_lines;
    static bool b_ready;
    static active_call *record; // the call to B while it is up
    static int id;

    static void SetUpTestSuite()
    {
        home_b = engine_environment::home + "/b";
        g_mkdir_with_parents(home_b.c_str(), 0700);
        write_file_devices(home_b, device_layout::default_device, 600, rate, 60);
        int port_b = free_port(2);
        std::ofstream(home_b + "/.tolvo.conf") << settings_for(port_b);
        out_b = home_b + "/stdout";
        address = "sip:b@127.0.0.1:" + std::to_string(port_b);
        key = "<" + address + ">";
        b.reset(new child_process({"sh", "-c",
                                   std::string("exec \"$0\" \"$1\" -- \"$2\" >\"$3\" 2>&1"),
                                   WITH_HOME, home_b, TOLVO_BINARY, out_b}));
        b_ready = pump_until([] { return file_contents(out_b).find("Local account set to UDP") !=
                                         std::string::npos; }, 20000);
        g_mkdir_with_parents(SCREENSHOT_DIR, 0755);
        printed_lines.reset(new print_capture);
    }
    static void TearDownTestSuite()
    {
        printed_lines.reset();
        b.reset();
    }
    void SetUp() override { ASSERT_TRUE(b_ready) << file_contents(out_b); }

    // The call to B, which an earlier case made.
    static void need_call() { ASSERT_TRUE(record) << "no call to B is up"; }

    // Calls B again (its answer given as a user would); the call's record.
    static active_call *call_again()
    {
        child_process answer({"sh", "-c", "exec sh -c \"$1\" \"$0\"", SCREENSHOT_DIR, answer_b});
        {
            make_the_call_unless_already_active(g_strdup(key.c_str()));
        }
        EXPECT_TRUE(pump_until([&] {
            auto rows = call_rows();
            return rows.size() == 1 && rows[0].status == "CONFIRMED";
        }, 30000));
        EXPECT_EQ(answer.wait(5000), 0);
        auto rows = call_rows();
        return rows.empty() ? nullptr : rows[0].record;
    }
};

std::string two_party::home_b, two_party::out_b, two_party::address, two_party::key;
std::unique_ptr<child_process> two_party::b;
std::unique_ptr<print_capture> two_party::printed_lines;
bool two_party::b_ready;
active_call *two_party::record;
int two_party::id;

TEST_F(two_party, typed_address_calls_the_peer)
{
    child_process answerer({"sh", "-c", answer_b, SCREENSHOT_DIR});
    std::string window;
    {
        gtk_list_store_clear(tolvo_state->callhistorylist);
        on_open_call_window_clicked(nullptr, nullptr);
        gtk_widget_grab_focus(GTK_WIDGET(tolvo_state->adhoc_call_entry));
        gtk_entry_set_text(tolvo_state->adhoc_call_entry, "");
    }
    pump_for(500);
    {
        window = xid(tolvo_state->call_window);
    }
    child_process away({"xdotool", "mousemove", "0", "0"});
    away.wait(5000);
    child_process typist({"xdotool", "windowfocus", "--sync", window, "type", "--delay", "20",
                          " " + address + " "});
    EXPECT_EQ(typist.wait(20000), 0);
    child_process enter({"xdotool", "key", "Return"});
    EXPECT_EQ(enter.wait(10000), 0);

    ASSERT_TRUE(pump_until([&] {
        auto rows = call_rows();
        return rows.size() == 1 && rows[0].status == "CONFIRMED";
    }, 30000)) << file_contents(out_b);
    EXPECT_EQ(answerer.wait(5000), 0);
    {
        auto rows = call_rows();
        EXPECT_EQ(rows[0].address, key);
        record = rows[0].record;
        auto log = history_rows();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].action, "OUTGOING");
        EXPECT_EQ(log[0].from, key);
        EXPECT_TRUE(printed("Calling " + key + "...\n"));
    }
    id = record->call_id;
    EXPECT_TRUE(pump_until([&] { return printed("Media for call " + std::to_string(id) + " is active"); },
                           10000));
    {
        gtk_window_present(tolvo_state->call_window);
        // Earlier tests' longer addresses widened the first column.
        gtk_tree_view_columns_autosize(tolvo_state->call_listview);
    }
    pump_for(3000);
    screenshot("a_call_window.png");
}

TEST_F(two_party, keypad_sends_digits)
{
    need_call();
    GtkButton *five = find_button(GTK_WIDGET(tolvo_state->call_window), "5");
    ASSERT_TRUE(five);
    gtk_button_clicked(five);
    EXPECT_TRUE(printed("sending digit: 5 to call_id " + std::to_string(id) + "\n"));
    EXPECT_EQ(backend_send_dtmf(record, "#"), PJ_SUCCESS);
}

// Hold and release through the Hold box.
TEST_F(two_party, hold_box_holds_and_releases)
{
    need_call();
    {
        on_hold_call_toggled(nullptr, const_cast<gchar *>("0"), nullptr);
        EXPECT_TRUE(call_rows()[0].hold);
    }
    EXPECT_TRUE(printed("Holding call " + std::to_string(id) + "\n"));
    EXPECT_TRUE(pump_until([&] { return printed("Media for call " + std::to_string(id) + " is suspended"); },
                           10000));
    {
        gtk_tree_view_scroll_to_point(tolvo_state->call_listview, 10000, -1);
    }
    pump_for(500);
    screenshot("a_call_on_hold.png");
    // The media report may come before the release returns.
    size_t before = print_capture::text().size();
    {
        on_hold_call_toggled(nullptr, const_cast<gchar *>("0"), nullptr);
        EXPECT_FALSE(call_rows()[0].hold);
    }
    EXPECT_TRUE(printed("Re-inviting call " + std::to_string(id) + "\n"));
    EXPECT_TRUE(pump_until([&] {
        return print_capture::text().find("Media for call " + std::to_string(id) + " is active",
                                          before) != std::string::npos;
    }, 10000)) << print_capture::text();
    pump_for(2500);
}

// The microphone at 0 silences what B hears of this side, the selected
// call's speaker level at 0 silences B here.
TEST_F(two_party, sliders_silence_each_way)
{
    need_call();
    struct {
        std::string heard_at;
        double freq;
        std::function<void(double)> slide;
    } sliders[] = {
        {home_b + "/play.raw", 1000, [](double v) {
             on_local_mic_volume_scaler_change_value(
                 GTK_RANGE(tolvo_state->local_mic_volume_scaler), GTK_SCROLL_JUMP, v, nullptr);
         }},
        {engine_environment::home + "/play.raw", 600, [](double v) {
             on_remote_speaker_volume_scaler_change_value(
                 GTK_RANGE(tolvo_state->remote_speaker_volume_scaler), GTK_SCROLL_JUMP, v, nullptr);
         }},
    };
    for (auto &slider : sliders) {
        double at_start = tone_seconds(slider.heard_at, slider.freq, rate);
        {
            slider.slide(-0.5); // clamped to 0
        }
        pump_for(3000);
        double muted = tone_seconds(slider.heard_at, slider.freq, rate);
        {
            slider.slide(1.0);
        }
        pump_for(3000);
        double again = tone_seconds(slider.heard_at, slider.freq, rate);
        EXPECT_LT(muted - at_start, 1.0) << slider.freq;
        EXPECT_GT(again - muted, 2.0) << slider.freq;
    }
    EXPECT_EQ(record->remote_speaker_level, 1.0);
}

// The statistics dialog shows the dump and refreshes it every second.
TEST_F(two_party, statistics_refresh_every_second)
{
    need_call();
    struct stats_look {
        std::string first, later, title;
        gint64 since = 0;
        bool answered = false;
    } look;
    {
        guint source = gdk_threads_add_timeout(100, [](gpointer data) -> gboolean {
            auto *look = static_cast<stats_look *>(data);
            GtkWidget *dialog = GTK_WIDGET(tolvo_state->statistic_dialog);
            if (!gtk_widget_get_visible(dialog))
                return TRUE;
            const char *text = gtk_label_get_text(tolvo_state->statistic_detail);
            if (!look->since) {
                look->since = g_get_monotonic_time();
                look->first = text;
                look->title = gtk_window_get_title(GTK_WINDOW(dialog));
                return TRUE;
            }
            if (g_get_monotonic_time() - look->since < 2500000)
                return TRUE;
            look->later = text;
            screenshot("a_statistics.png",
                       std::to_string(GDK_WINDOW_XID(gtk_widget_get_window(dialog))));
            look->answered = true;
            gtk_dialog_response(GTK_DIALOG(dialog), 0);
            return FALSE;
        }, &look);
        on_call_statistic_clicked(nullptr, nullptr);
        if (!look.answered)
            g_source_remove(source);
    }
    EXPECT_TRUE(look.answered);
    EXPECT_EQ(look.title, "Call statistic for " + key);
    EXPECT_FALSE(look.first.empty());
    EXPECT_NE(look.first, look.later);
    EXPECT_NE(look.later.find("RX"), std::string::npos) << look.later;
    EXPECT_NE(look.later.find("TX"), std::string::npos) << look.later;
}

// A file played into the conference reaches the call and the speaker.
TEST_F(two_party, played_file_reaches_call_and_speaker)
{
    need_call();
    {
        ASSERT_EQ(backend_start_playing(write_wav("music.wav", 440, 16000, 1).c_str()), 1);
    }
    pump_for(4000);
    {
        backend_stop_playing();
    }
    EXPECT_GE(tone_seconds(engine_environment::home + "/play.raw", 440, rate), 2.0);
}

// A third party joins: what it sends reaches the other call. sipp echoes
// what it hears, so B now hears its own tone, which it never did before.
TEST_F(two_party, third_party_joins_the_conference)
{
    need_call();
    double own_before = tone_seconds(home_b + "/play.raw", 600, rate);
    EXPECT_LT(own_before, 1.0);
    {
        dialog_answer yes(tolvo_state->confirm_dialog, GTK_RESPONSE_YES);
        sipp_caller echo("uac_answered.xml", true, {"-d", "5000", "-rtp_echo"});
        EXPECT_EQ(echo.wait(), 0);
        EXPECT_TRUE(yes.answered);
    }
    EXPECT_TRUE(pump_until([] { return call_rows().size() == 1; }, 10000));
    EXPECT_GE(tone_seconds(home_b + "/play.raw", 600, rate) - own_before, 2.0);
    {
        // The sipp call's row was selected last; the drop acts on B's.
        GtkTreePath *first = gtk_tree_path_new_first();
        gtk_tree_selection_select_path(gtk_tree_view_get_selection(tolvo_state->call_listview), first);
        gtk_tree_path_free(first);
    }
}

// Drop: the row goes when the disconnection comes back; each side heard
// the other's tone.
TEST_F(two_party, drop_ends_the_call_and_each_side_heard_the_other)
{
    need_call();
    {
        on_drop_call_clicked(nullptr, nullptr);
        EXPECT_TRUE(printed("Dropping call for " + key + "\n"));
    }
    EXPECT_TRUE(pump_until([] { return call_rows().empty(); }, 10000));

    // Each side heard the other's tone.
    fprintf(stderr, "tone heard (s): B hears A %.1f, A hears B %.1f, file at A %.1f, at B %.1f\n",
            tone_seconds(home_b + "/play.raw", 1000, rate),
            tone_seconds(engine_environment::home + "/play.raw", 600, rate),
            tone_seconds(engine_environment::home + "/play.raw", 440, rate),
            tone_seconds(home_b + "/play.raw", 440, rate));
    EXPECT_GE(tone_seconds(home_b + "/play.raw", 1000, rate), 4.0);
    EXPECT_GE(tone_seconds(engine_environment::home + "/play.raw", 600, rate), 4.0);
    EXPECT_GE(tone_seconds(home_b + "/play.raw", 440, rate), 2.0);
    record = nullptr;
}

// Again, and the call ends while its statistics are shown: the text stays
// as it was last shown.
TEST_F(two_party, call_ending_while_statistics_shown_keeps_the_text)
{
    record = call_again();
    ASSERT_TRUE(record);
    struct ended_look {
        active_call *record = nullptr;
        gint64 since = 0;
        std::string at_end, later;
        bool dropped = false, answered = false;
    } ended;
    ended.record = record;
    {
        guint source = gdk_threads_add_timeout(100, [](gpointer data) -> gboolean {
            auto *look = static_cast<ended_look *>(data);
            if (!gtk_widget_get_visible(GTK_WIDGET(tolvo_state->statistic_dialog)))
                return TRUE;
            gint64 now = g_get_monotonic_time();
            if (!look->dropped) {
                look->dropped = true;
                backend_drop_call(look->record);
                return TRUE;
            }
            if (!call_rows().empty())
                return TRUE;
            const char *text = gtk_label_get_text(tolvo_state->statistic_detail);
            if (!look->since) {
                look->since = now;
                look->at_end = text;
                return TRUE;
            }
            if (now - look->since < 2000000)
                return TRUE;
            look->later = text;
            look->answered = true;
            gtk_dialog_response(GTK_DIALOG(tolvo_state->statistic_dialog), 0);
            return FALSE;
        }, &ended);
        on_call_statistic_clicked(nullptr, nullptr);
        if (!ended.answered)
            g_source_remove(source);
    }
    EXPECT_TRUE(ended.answered);
    EXPECT_FALSE(ended.at_end.empty());
    EXPECT_EQ(ended.at_end, ended.later);
    record = nullptr;
}

// A third call is up when B is closed as a user closes it: B ends cleanly
// and the call ends here too.
TEST_F(two_party, closing_the_peer_ends_the_call)
{
    ASSERT_TRUE(call_again());
    std::string main_b = "xdotool search --onlyvisible --name '^TOLVO - Kerrow SIP Phone$' | head -n 1 |"
                         " xargs \"$0\"";
    child_process close_b({"sh", "-c", main_b, CLOSE_WINDOW});
    EXPECT_EQ(close_b.wait(10000), 0);
    EXPECT_EQ(b->wait(20000), 0);
    EXPECT_TRUE(pump_until([] { return call_rows().empty(); }, 10000));
    std::string b_out = file_contents(out_b);
    EXPECT_NE(b_out.find("INCOMING CALL FROM "), std::string::npos) << b_out;
    EXPECT_NE(b_out.find("=> CONFIRMED"), std::string::npos);
    EXPECT_NE(b_out.find("=> DISCONNCTD"), std::string::npos);
    EXPECT_EQ(b_out.substr(b_out.size() - 7), "\nDone.\n");
    std::string b_log = file_contents(home_b + "/tolvo-activity.log");
    size_t incoming = 0;
    for (size_t at = 0; (at = b_log.find("CALL INCOMING FROM/TO <sip:127.0.0.1:", at)) != std::string::npos; at++)
        incoming++;
    EXPECT_EQ(incoming, 3u) << b_log;
}
