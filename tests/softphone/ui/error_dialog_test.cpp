// The error dialog shared by the GTK thread and a callback thread: each
// message is shown whole and ended by its own Close.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "real_ui.h"
#include "ui_helpers.h"

namespace {

struct ErrorDialog : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(build_real_ui()); }
    void TearDown() override { destroy_real_ui(); }
};

std::string shown_text(void)
{
    gchar *text = nullptr;
    g_object_get(tolvo_state->error_dialog, "text", &text, NULL);
    std::string copy = text ? text : "";
    g_free(text);
    return copy;
}

// What the user sees at each step, and the Close presses, driven from a
// timer of the main loop while the dialog runs.
struct user {
    std::vector<std::string> seen; // the text at each Close
    std::vector<std::string> expected;
    int closes_left;
    gint64 next_close = 0;
    explicit user(int closes) : closes_left(closes) {}
    static gboolean tick(gpointer data)
    {
        auto *self = static_cast<user *>(data);
        if (!gtk_widget_get_visible(GTK_WIDGET(tolvo_state->error_dialog)))
            return TRUE;
        // Each text stays a while before it is closed, so a second message
        // would have had time to overwrite it.
        gint64 now = g_get_monotonic_time();
        if (!self->next_close)
            self->next_close = now + 400 * 1000;
        if (now < self->next_close)
            return TRUE;
        self->seen.push_back(shown_text());
        self->next_close = 0;
        gtk_dialog_response(tolvo_state->error_dialog, GTK_RESPONSE_CLOSE);
        return --self->closes_left > 0;
    }
};

} // namespace

TEST_F(ErrorDialog, CallbackErrorWaitsForTheOneShown)
{
    user clicks(2);
    gdk_threads_add_timeout(50, user::tick, &clicks);
    bool callback_returned = false;
    std::thread callback([&] {
        g_usleep(150 * 1000); // while the GTK thread's dialog is open
        gdk_threads_enter();
        show_error("Login error 403.\nMessages: Forbidden");
        callback_returned = true;
        gdk_threads_leave();
    });
    show_error("Choose a friend from the list first.");
    // One Close ended this run only.
    EXPECT_EQ(clicks.seen.size(), 1u);
    EXPECT_FALSE(callback_returned);
    gdk_threads_leave();
    callback.join();
    gdk_threads_enter();
    ASSERT_EQ(clicks.seen.size(), 2u);
    EXPECT_EQ(clicks.seen[0], "Choose a friend from the list first.");
    EXPECT_EQ(clicks.seen[1], "Login error 403.\nMessages: Forbidden");
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(tolvo_state->error_dialog)));
}

TEST_F(ErrorDialog, GtkThreadErrorWaitsForTheCallbacksOne)
{
    user clicks(2);
    gdk_threads_add_timeout(50, user::tick, &clicks);
    bool callback_returned = false;
    std::thread callback([&] {
        gdk_threads_enter();
        show_error("Login error 408.\nMessages: Request Timeout");
        callback_returned = true;
        gdk_threads_leave();
    });
    // The callback's dialog is open: the GTK thread's message waits, with
    // the main loop served meanwhile.
    gint64 end = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
    while (!gtk_widget_get_visible(GTK_WIDGET(tolvo_state->error_dialog)) &&
           g_get_monotonic_time() < end) {
        gdk_threads_leave();
        g_usleep(10 * 1000);
        gdk_threads_enter();
    }
    ASSERT_TRUE(gtk_widget_get_visible(GTK_WIDGET(tolvo_state->error_dialog)));
    show_error("All fields must be filled-in.");
    EXPECT_TRUE(callback_returned);
    gdk_threads_leave();
    callback.join();
    gdk_threads_enter();
    ASSERT_EQ(clicks.seen.size(), 2u);
    EXPECT_EQ(clicks.seen[0], "Login error 408.\nMessages: Request Timeout");
    EXPECT_EQ(clicks.seen[1], "All fields must be filled-in.");
}

TEST_F(ErrorDialog, ErrorRaisedDuringTheRunOnTheSameThreadFollowsIt)
{
    user clicks(2);
    gdk_threads_add_timeout(50, user::tick, &clicks);
    g_idle_add(
        [](gpointer) -> gboolean {
            gdk_threads_enter();
            show_error("second");
            gdk_threads_leave();
            return FALSE;
        },
        nullptr);
    show_error("first");
    ASSERT_EQ(clicks.seen.size(), 2u);
    EXPECT_EQ(clicks.seen[0], "first");
    EXPECT_EQ(clicks.seen[1], "second");
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(tolvo_state->error_dialog)));
}
