// Test entry point: a throwaway configuration directory for the whole run
// and GTK when a display is there.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <string>

int main(int argc, char **argv)
{
    char templ[] = "/tmp/vantory-test.XXXXXX";
    const char *dir = mkdtemp(templ);
    if (!dir)
        return 1;
    setenv("XDG_CONFIG_HOME", dir, 1);
    gtk_init_check(&argc, &argv);
    testing::InitGoogleTest(&argc, argv);
    int status = RUN_ALL_TESTS();
    std::string cleanup = std::string("rm -rf '") + dir + "'";
    if (system(cleanup.c_str()) != 0)
        return 1;
    return status;
}
