#include "ketheron.h"

int main(int argc, char *argv[])
{
    return ketheron_main(argc, argv);
}
