// GoogleTest's main for the in-process engine tests: GTK with thread
// support on the display, and a home of its own whose .asoundrc offers
// named sound devices that play into and record from files.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <stdlib.h>

#include <string>

#include "test_dir.h"
#include "file_devices.h"

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    test_dir home;
    write_file_devices(home.path(), device_layout::named_devices, 0, 16000, 2);
    setenv("HOME", home.path().c_str(), 1);

    gdk_threads_init();
    if (!gtk_init_check(&argc, &argv)) {
        fprintf(stderr, "no display\n");
        return 1;
    }
    // Criticals and warnings of GTK point at wrong calls: fail on them.
    g_log_set_always_fatal(GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING));
    return RUN_ALL_TESTS();
}
