#include "sollimby.h"

int main(int argc, char *argv[])
{
    return sollimby_main(argc, argv);
}
