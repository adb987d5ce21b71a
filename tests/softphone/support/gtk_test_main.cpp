// GoogleTest's main for the softphone's in-process tests with GTK on the
// display given by DISPLAY; criticals of GTK point at wrong calls and fail
// the test. Each test program chooses, by definitions:
//   TEST_LOOPBACK_ONLY   the process first gets a network of loopback only;
//   TEST_FILE_DEVICES_HOME  HOME is a throwaway folder whose .asoundrc
//                        offers named sound devices on files;
//   TEST_WARNINGS_FATAL  GTK's warnings fail the test as well;
//   TEST_GDK_LOCK_HELD   the test thread holds GDK's thread lock as
//                        tolvo's GTK thread does.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <stdlib.h>

#include "file_devices.h"
#include "loopback_network.h"
#include "test_files.h"

int main(int argc, char **argv)
{
#ifdef TEST_LOOPBACK_ONLY
    if (!isolate_network())
        return 1;
#endif
    ::testing::InitGoogleTest(&argc, argv);
#ifdef TEST_FILE_DEVICES_HOME
    test_dir home;
    write_file_devices(home.path(), device_layout::named_devices, 0, 16000, 2);
    setenv("HOME", home.path().c_str(), 1);
#endif
    gdk_threads_init();
    if (!gtk_init_check(&argc, &argv)) {
        fprintf(stderr, "no display\n");
        return 1;
    }
#ifdef TEST_WARNINGS_FATAL
    g_log_set_always_fatal(GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING));
#else
    g_log_set_always_fatal(GLogLevelFlags(G_LOG_LEVEL_CRITICAL));
#endif
#ifdef TEST_GDK_LOCK_HELD
    gdk_threads_enter();
    int status = RUN_ALL_TESTS();
    gdk_threads_leave();
    return status;
#else
    return RUN_ALL_TESTS();
#endif
}
