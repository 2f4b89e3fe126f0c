// The program's entry point: start-up, the main loop, shutdown.
#include "game/glz.h"

#include <stdio.h>

int main(int argc, char **argv)
{
    if (!glz_initialize(argc, argv)) {
        puts("Initialization failed!");
        return -1;
    }
    kvf_run();
    glz_exit();
    kvf_finish();
    return 0;
}
