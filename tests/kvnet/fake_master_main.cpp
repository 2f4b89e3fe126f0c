// The fake master as a program of its own, for drives of the real game:
//   glz_fake_master MODE PORT_FILE SECONDS
// listens on 127.0.0.1 (a free port, written to PORT_FILE), prints every
// request target on a line of its own as it arrives, and ends after SECONDS
// (at most 3600). MODE: normal, silent, add_only.
#include "fake_master.h"

#include <stdio.h>
#include <string.h>

int main(int argc, char **argv)
{
    if (argc != 4)
        return 2;
    int mode = strcmp(argv[1], "silent") == 0     ? FAKE_MASTER_SILENT
               : strcmp(argv[1], "add_only") == 0 ? FAKE_MASTER_ADD_ONLY
                                                  : FAKE_MASTER_NORMAL;
    int seconds = atoi(argv[3]);
    if (seconds < 1 || seconds > 3600)
        seconds = 60;
    FAKE_MASTER fake;
    if (!fake_master_start(&fake, mode, seconds))
        return 1;
    FILE *f = fopen(argv[2], "w");
    if (!f)
        return 1;
    fprintf(f, "%d\n", fake.port);
    fclose(f);
    size_t printed = 0;
    while (!fake_master_over(&fake)) {
        std::vector<std::string> log = fake_master_log(&fake);
        for (; printed < log.size(); printed++)
            printf("%s\n", log[printed].c_str());
        fflush(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}
