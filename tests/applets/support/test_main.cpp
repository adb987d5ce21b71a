// main of the applets' in-process tests: GTK up, the applet's command lines
// recorded.
#include "applet_test.h"

#include "applet.h"

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    gtk_init(&argc, &argv);
    applet_shell = applet_test::recorded_system;
    return RUN_ALL_TESTS();
}
