// GoogleTest's main for in-process tests with GTK on the display and GDK's
// thread lock: the test thread holds the lock as tolvo's GTK thread does.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    gdk_threads_init();
    if (!gtk_init_check(&argc, &argv)) {
        fprintf(stderr, "no display\n");
        return 1;
    }
    // Criticals of GTK point at wrong calls: fail on them.
    g_log_set_always_fatal(GLogLevelFlags(G_LOG_LEVEL_CRITICAL));
    gdk_threads_enter();
    int status = RUN_ALL_TESTS();
    gdk_threads_leave();
    return status;
}
