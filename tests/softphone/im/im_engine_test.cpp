// Messages and typing reports through the engine running in the test process:
// the engine writes to itself, so each window is its own partner.
#include <gtest/gtest.h>

#include <gdk/gdkkeysyms.h>

#include <sys/wait.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "handlers.h"
#include "im_views.h"
#include "im_window.h"
#include "ports.h"
#include "real_ui.h"
#include "test_engine.h"

namespace {

test_engine engine;

const auto *environment = ::testing::AddGlobalTestEnvironment(new test_engine_environment(engine));

std::string typing_label(im_window_state *im)
{
    return gtk_label_get_text(GTK_LABEL(im->typing_label));
}

bool press(im_window_state *im, guint keyval)
{
    GdkEventKey event = {};
    event.type = GDK_KEY_PRESS;
    event.keyval = keyval;
    return on_message_text_key_press_event(im->message_view, &event, im);
}

struct ImEngine : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(build_real_ui());
        tolvo_state->im_windows = g_hash_table_new(g_str_hash, g_str_equal);
        engine_resume();
    }
    void TearDown() override
    {
        GList *open = g_hash_table_get_values(tolvo_state->im_windows);
        for (GList *im = open; im; im = im->next)
            close_im_window(static_cast<im_window_state *>(im->data));
        g_list_free(open);
        // Reports still under way find no window.
        engine_pause();
        g_hash_table_destroy(tolvo_state->im_windows);
        destroy_real_ui();
    }
};

TEST_F(ImEngine, TypedMessageArrivesWithTypingNotification)
{
    im_window_state *im = create_new_im_window(g_strdup(engine.uri().c_str()));
    ASSERT_NE(im, nullptr);
    GtkTextBuffer *message = gtk_text_view_get_buffer(GTK_TEXT_VIEW(im->message_view));
    gtk_text_buffer_set_text(message, "hello there", -1);
    EXPECT_FALSE(press(im, GDK_KEY_e));
    ASSERT_TRUE(pump_until([im] { return typing_label(im) == "Remote user is typing ..."; }))
        << "label: " << typing_label(im);
    EXPECT_TRUE(press(im, GDK_KEY_Return));
    ASSERT_TRUE(pump_until([im] { return history_of(im).find(">: hello there") != std::string::npos; }))
        << history_of(im);
    ASSERT_TRUE(pump_until([im] { return typing_label(im).empty(); }));
    const std::string line = "[0-9-]{10} [0-9:]{8}  - ";
    EXPECT_TRUE(std::regex_match(history_of(im), std::regex("^" + line + "You: hello there\n" + line +
                                                            "<sip:127\\.0\\.0\\.1:[0-9]+>: hello there\n$")))
        << history_of(im);
    EXPECT_EQ(g_hash_table_size(tolvo_state->im_windows), 1u);
}

TEST_F(ImEngine, TypingSwitchesOffByItselfAfterFiveSeconds)
{
    im_window_state *im = create_new_im_window(g_strdup(engine.uri().c_str()));
    press(im, GDK_KEY_a);
    ASSERT_TRUE(pump_until([im] { return !typing_label(im).empty(); }));
    gint64 on = g_get_monotonic_time();
    ASSERT_TRUE(pump_until([im] { return typing_label(im).empty(); }, 8000));
    gint64 elapsed_ms = (g_get_monotonic_time() - on) / 1000;
    EXPECT_GT(elapsed_ms, 4000);
    EXPECT_EQ(im->typing_sent, 0);
    EXPECT_EQ(im->typing_timers, nullptr);
}

TEST_F(ImEngine, MessageFromANewSenderOpensAWindowOnTheWorkerThread)
{
    // Sent from a window with another key: the reply comes from our own
    // address, which has no window yet.
    std::string other = "\"Self\" " + engine.uri();
    im_window_state *im = create_new_im_window(g_strdup(other.c_str()));
    GtkTextBuffer *message = gtk_text_view_get_buffer(GTK_TEXT_VIEW(im->message_view));
    gtk_text_buffer_set_text(message, "ping", -1);
    on_im_window_apply_clicked(nullptr, im);
    ASSERT_TRUE(pump_until([] { return g_hash_table_size(tolvo_state->im_windows) == 2; }));
    im_window_state *opened = im_window_find(engine.uri().c_str());
    ASSERT_NE(opened, nullptr);
    EXPECT_NE(history_of(opened).find(engine.uri() + ": ping\n"), std::string::npos);
    EXPECT_EQ(history_of(im).find("ping"), history_of(im).find("You: ping") + 5);
}

// Resident memory of this process in kB.
long resident_kb(void)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return atol(line.c_str() + 6);
    return 0;
}

size_t count(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

TEST_F(ImEngine, FloodOfNewSendersOpensNoMoreThanTheCapOfWindows)
{
    print_capture printed;
    gchar *log_path = nullptr;
    int log_fd = g_file_open_tmp("tolvo-flood-XXXXXX", &log_path, nullptr);
    ASSERT_GE(log_fd, 0);
    tolvo_state->activity_log_stream = fdopen(log_fd, "w");
    long memory_before = resident_kb();

    enum { SENDERS = 500, CAP = 64 };
    std::string port = engine.uri().substr(engine.uri().rfind(':') + 1);
    port.pop_back(); // the closing bracket
    std::string sipp_port = std::to_string(free_port());
    std::string scenario = std::string(IM_TEST_DATA) + "/message_flood.xml";
    std::string count_text = std::to_string(int(SENDERS));
    std::string target = "127.0.0.1:" + port;
    const char *argv[] = {"sipp", "-sf", scenario.c_str(), target.c_str(),
                          "-i", "127.0.0.1", "-p", sipp_port.c_str(), "-m", count_text.c_str(),
                          "-r", "250", "-timeout", "60", "-timeout_error", "-nostdin",
                          "-bind_local", nullptr};
    GPid sipp = 0;
    ASSERT_TRUE(g_spawn_async(nullptr, const_cast<gchar **>(argv), nullptr,
                              GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                          G_SPAWN_STDOUT_TO_DEV_NULL),
                              nullptr, nullptr, &sipp, nullptr));
    int status = -1;
    EXPECT_TRUE(pump_until([&] { return waitpid(sipp, &status, WNOHANG) == sipp; }, 60000));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "sipp status " << status;
    // Every message was answered, each shown or reported.
    ASSERT_TRUE(pump_until([&] {
        return count(printed.text(), "Too many message windows") == SENDERS - CAP;
    }, 10000)) << count(printed.text(), "Too many message windows");
    EXPECT_EQ(g_hash_table_size(tolvo_state->im_windows), guint(CAP));
    long grown_kb = resident_kb() - memory_before;
    printf("memory after %d senders: %ld kB more\n", int(SENDERS), grown_kb);
    EXPECT_LT(grown_kb, 30 * 1024);
    EXPECT_TRUE(printed.has("Too many message windows; message not shown: \"Flood "));

    fclose(tolvo_state->activity_log_stream);
    tolvo_state->activity_log_stream = nullptr;
    std::ifstream log_file(log_path);
    std::stringstream logged;
    logged << log_file.rdbuf();
    unlink(log_path);
    g_free(log_path);
    EXPECT_EQ(count(logged.str(), " TEXT FROM \"Flood "), size_t(SENDERS));

    // Once the windows are closed, a new sender opens its window again.
    GList *open = g_hash_table_get_values(tolvo_state->im_windows);
    for (GList *im = open; im; im = im->next)
        close_im_window(static_cast<im_window_state *>(im->data));
    g_list_free(open);
    std::string other = "\"Self\" " + engine.uri();
    im_window_state *im = create_new_im_window(g_strdup(other.c_str()));
    GtkTextBuffer *message = gtk_text_view_get_buffer(GTK_TEXT_VIEW(im->message_view));
    gtk_text_buffer_set_text(message, "still there?", -1);
    on_im_window_apply_clicked(nullptr, im);
    ASSERT_TRUE(pump_until([] { return im_window_find(engine.uri().c_str()) != nullptr; }, 5000));
    EXPECT_NE(history_of(im_window_find(engine.uri().c_str())).find(": still there?\n"),
              std::string::npos);
}

} // namespace
