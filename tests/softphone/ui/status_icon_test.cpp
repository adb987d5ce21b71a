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

// Calls the window and tray handlers directly on a main window loaded from the real definition.
// The builder and its widgets are shared by the suite, while each test gets a fresh app_state
// filled from them and published through the global tolvo_state. SetUp shows the window; TearDown
// hides it, clears the minimise option and puts the old pointer back, so these don't carry over to
// the next test. The last test uses threads to find out when the GDK lock is really held.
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
        // Records the test's own thread as the GTK thread, which the lock test at the end depends
        // on.
        state.gtk_thread = g_thread_self();
        saved = tolvo_state;
        tolvo_state = &state;
        gtk_widget_show(window());
    }
    void TearDown() override
    {
        gtk_widget_hide(window());
        gtk_toggle_button_set_active(state.minimise_tray, FALSE);
        tolvo_state = saved;
    }
    GtkWidget *window() { return GTK_WIDGET(state.main_window); }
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
        gtk_widget_show(window());
        gtk_toggle_button_set_active(state.minimise_tray, c.minimise);
        // The handler has to return FALSE in each case, hidden or not, so that GTK goes on
        // handling the event.
        EXPECT_FALSE(state_event(c.new_state));
        EXPECT_EQ(!!gtk_widget_get_visible(window()), c.visible_after)
            << "minimise " << c.minimise << " state " << c.new_state;
    }
}

TEST_F(MainWindow, WindowIconIsTheEmbeddedRedTelephone)
{
    setup_window_icon();
    ASSERT_NE(app_icon, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(app_icon), 48);
    EXPECT_EQ(gdk_pixbuf_get_height(app_icon), 48);
    EXPECT_EQ(gdk_pixbuf_get_n_channels(app_icon), 4);
    EXPECT_TRUE(gdk_pixbuf_get_has_alpha(app_icon));
    EXPECT_EQ(gdk_pixbuf_get_bits_per_sample(app_icon), 8);
    // 48 pixels of 4 bytes make 192, so rows have no padding and the loop below can walk the image
    // as one run.
    EXPECT_EQ(gdk_pixbuf_get_rowstride(app_icon), 192);

    GList *icons = gtk_window_get_default_icon_list();
    ASSERT_EQ(g_list_length(icons), 1u);
    EXPECT_EQ(icons->data, app_icon);
    g_list_free(icons);

    // Mostly red where opaque; transparent corners.
    const guchar *pixels = gdk_pixbuf_get_pixels(app_icon);
    int opaque = 0, red = 0;
    for (int i = 0; i < 48 * 48; i++) {
        const guchar *p = pixels + 4 * i;
        // Pixels below half alpha count neither as opaque nor as red, so the red share is taken
        // from the opaque ones alone.
        if (p[3] < 128)
            continue;
        opaque++;
        if (p[0] > 140 && p[1] < 90 && p[2] < 90)
            red++;
    }
    // More than 1152 of the 2304 pixels must be opaque.
    EXPECT_GT(opaque, 48 * 48 / 2);
    EXPECT_GT(red, opaque / 3);
    EXPECT_LT(pixels[3], 128) << "top left corner is transparent";
}

TEST_F(MainWindow, GdkLockIsTakenOnlyOffTheGtkThread)
{
    // On the GTK thread both do nothing: taking the lock twice would hang.
    lock_gdk();
    lock_gdk();
    unlock_gdk();
    unlock_gdk();

    std::atomic<int> step{0};
    std::thread holder([&] {
        lock_gdk();
        step = 1;
        // Holds the lock until the main thread sets step to 2, so the waiter started in between
        // has to block.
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
    // Gives the waiter time to reach the lock; entered is still false afterwards only if the lock
    // keeps it out.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(entered) << "the lock was not held by the other thread";
    step = 2;
    holder.join();
    waiter.join();
    EXPECT_TRUE(entered);
}

} // namespace
