// Test entry point: a throwaway configuration directory for the whole run
// and GTK when a display is there.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>

#include "test_files.h"

int main(int argc, char **argv)
{
    test_dir config("vantory-test");
    setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    gtk_init_check(&argc, &argv);
    testing::InitGoogleTest(&argc, argv);
    int status = RUN_ALL_TESTS();
    if (!test_dir::remove_tree(config.path()))
        return 1;
    return status;
}
