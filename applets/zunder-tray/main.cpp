#include "zunder-tray.h"

int main(int argc, char *argv[])
{
    return zunder_tray_main(argc, argv);
}
