// The tray icon's toggle, hiding on iconify, and the GDK lock helpers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app_state.h"
#include "main_ui_size.h"
#include "status_icon.h"
#include "ui_definition.h"

namespace {

// The UI is loaded once for the whole suite, so all tests share its widgets, while the state
// record is new for each test and only points at them. SetUp puts that record in tolvo_state and
// TearDown restores the previous one.
class MainWindow : public ::testing::Test {
protected:
    static GtkBuilder *builder;
    struct app_state state = {};
    struct app_state *saved = nullptr;

    static void SetUpTestSuite()
    {
        builder = gtk_builder_new();
        ASSERT_TRUE(ui_load_definition(builder, MAIN_GUI_GLADE, MAIN_GUI_GLADE_LENGTH,
                                       MAIN_GUI_GLADE_INFLATED_SIZE + 16));
    }
    void SetUp() override
    {
        ui_store_objects(builder, &state);
        // lock_gdk and unlock_gdk have to recognise the test's thread as the GTK thread, or the
        // nested calls in the lock test would block.
        state.gtk_thread = g_thread_self();
        saved = tolvo_state;
        tolvo_state = &state;
        gtk_widget_show(window());
    }
    void TearDown() override
    {
        // The next test uses the same widgets, so the window and the tray option go back to their
        // starting state.
        gtk_widget_hide(window());
        gtk_toggle_button_set_active(state.minimise_tray, FALSE);
        tolvo_state = saved;
    }
    GtkWidget *window() { return GTK_WIDGET(state.main_window); }
    // Calls the handler directly with a made-up event, so no window manager has to iconify
    // anything.
    gboolean state_event(int new_state)
    {
        GdkEventWindowState event = {};
        event.type = GDK_WINDOW_STATE;
        event.new_window_state = GdkWindowState(new_state);
        return on_main_window_state_event(window(), &event, NULL);
    }
};

GtkBuilder *MainWindow::builder;

TEST_F(MainWindow, TrayIconTogglesTheMainWindow)
{
    on_status_icon_activated(NULL, NULL);
    EXPECT_FALSE(gtk_widget_get_visible(window()));
    on_status_icon_activated(NULL, NULL);
    EXPECT_TRUE(gtk_widget_get_visible(window()));
}

TEST_F(MainWindow, IconifyHidesOnlyWithMinimiseToTray)
{
    // new_state is a bit mask: iconified together with maximized still hides the window, maximized
    // alone does not.
    struct Case {
        bool minimise;
        int new_state;
        bool visible_after;
    };
    const Case cases[] = {
        {false, GDK_WINDOW_STATE_ICONIFIED, true},
        {true, GDK_WINDOW_STATE_ICONIFIED, false},
        {true, GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_MAXIMIZED, false},
        {true, GDK_WINDOW_STATE_MAXIMIZED, true},
        {true, 0, true},
    };
    for (const auto &c : cases) {
        // The case before may have hidden the window.
        gtk_widget_show(window());
        gtk_toggle_button_set_active(state.minimise_tray, c.minimise);
        // FALSE lets other handlers see the event as well.
        EXPECT_FALSE(state_event(c.new_state));
        EXPECT_EQ(!!gtk_widget_get_visible(window()), c.visible_after)
            << "minimise " << c.minimise << " state " << c.new_state;
    }
}

TEST_F(MainWindow, GdkLockIsTakenOnlyOffTheGtkThread)
{
    // On the GTK thread both do nothing: taking the lock twice would hang.
    lock_gdk();
    lock_gdk();
    unlock_gdk();
    unlock_gdk();

    // Steps the holder through the test: 1 means it has the lock, 2 tells it to let go. The test
    // thread must not hold the GDK lock itself, or the holder would never reach 1.
    std::atomic<int> step{0};
    std::thread holder([&] {
        lock_gdk();
        step = 1;
        while (step != 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        unlock_gdk();
    });
    while (step != 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    std::atomic<bool> entered{false};
    std::thread waiter([&] {
        gdk_threads_enter();
        entered = true;
        gdk_threads_leave();
    });
    // Gives the waiter time to reach the lock; had the holder not really taken it, entered would
    // be true by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(entered) << "the lock was not held by the other thread";
    // Has to come before the joins, because the holder loops until it sees 2 and the waiter is
    // blocked until the holder leaves.
    step = 2;
    holder.join();
    waiter.join();
    EXPECT_TRUE(entered);
}

} // namespace
