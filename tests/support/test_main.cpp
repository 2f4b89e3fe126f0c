// Test entry point: gives every test process its own temporary HOME and
// per-user directories, and a null ALSA device so audio paths run without a
// sound card (and silent OpenAL output, never a sound server). Nothing a test does touches the real home directory.
#include "glz_test.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <ftw.h>
#include <string>
#include <unistd.h>
#include <dlfcn.h>

static std::string g_temp_dir;

const std::string &glz_test_temp_dir() { return g_temp_dir; }

static int remove_entry(const char *path, const struct stat *, int, struct FTW *)
{
    remove(path);
    return 0;
}

static void remove_temp_dir()
{
    if (!g_temp_dir.empty() && !getenv("GLZ_TEST_KEEP"))
        nftw(g_temp_dir.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

// Under the leak checker: the software GL driver leaks a little and is
// unloaded before the check runs, so its reports carry no module name that a
// suppression could match. Loading it first, never to be unloaded, keeps its
// name on the report (and the suppression file covers it).
static void pin_gl_driver()
{
#if defined(__SANITIZE_ADDRESS__)
    const char *d = getenv("DISPLAY");
    if (!d || !*d)
        return;
    static const char *const drivers[] = {
        "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so",
        "/usr/lib/x86_64-linux-gnu/dri/kms_swrast_dri.so",
    };
    for (const char *path : drivers) {
        if (access(path, R_OK) == 0)
            dlopen(path, RTLD_LAZY | RTLD_GLOBAL | RTLD_NODELETE);
    }
#endif
}

int main(int argc, char **argv)
{
    char pattern[] = "/tmp/glztest.XXXXXX";
    if (!mkdtemp(pattern)) {
        perror("mkdtemp");
        return 2;
    }
    g_temp_dir = pattern;
    atexit(remove_temp_dir);

    setenv("HOME", g_temp_dir.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (g_temp_dir + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (g_temp_dir + "/data").c_str(), 1);
    if (!getenv("GLZ_TEST_REAL_ALSA")) {
        std::string conf = g_temp_dir + "/asound-null.conf";
        glz_test_write_text(conf, "pcm.!default { type null }\n");
        setenv("ALSA_CONFIG_PATH", conf.c_str(), 1);
        // The platform library reads ~/.allegro5rc: its OpenAL driver with
        // OpenAL's silent output, so no test ever talks to a sound server
        // that may or may not be running (one going away killed a test with
        // SIGPIPE).
        glz_test_write_text(g_temp_dir + "/.allegro5rc", "[audio]\ndriver = openal\n");
        setenv("ALSOFT_DRIVERS", "null", 1);
    }
    signal(SIGPIPE, SIG_IGN);
    pin_gl_driver();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
