// GoogleTest entry for in-process GUI tests: GTK on the display given by DISPLAY.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    gdk_threads_init();
    if (!gtk_init_check(&argc, &argv)) {
        fprintf(stderr, "cannot open display\n");
        return 1;
    }
    return RUN_ALL_TESTS();
}
