#include "glz_test.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

std::string glz_test_source_dir() { return GLZ_SOURCE_DIR; }

std::string glz_test_make_dir(const std::string &name)
{
    std::string path = glz_test_temp_dir() + "/" + name;
    mkdir(path.c_str(), 0700);
    return path;
}

std::vector<unsigned char> glz_test_read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool glz_test_write_file(const std::string &path, const std::vector<unsigned char> &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), (std::streamsize)bytes.size());
    return (bool)out;
}

bool glz_test_write_text(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    return (bool)out;
}

void glz_test_disable_audio()
{
    std::string conf = glz_test_temp_dir() + "/asound-none.conf";
    glz_test_write_text(conf, "pcm.!default { type hw card 63 }\nctl.!default { type hw card 63 }\n");
    setenv("ALSA_CONFIG_PATH", conf.c_str(), 1);
    // OpenAL with no output backend at all: opening its device fails.
    setenv("ALSOFT_DRIVERS", "none", 1);
}

bool glz_test_have_display()
{
    const char *d = getenv("DISPLAY");
    return d && *d;
}

int glz_test_port(int index)
{
    // Spread processes over 20000..59999 by pid; ctest runs each test case in
    // its own process, so pids differ between concurrently running tests.
    int base = 20000 + (int)((unsigned)getpid() % 4000u) * 10;
    return base + (index % 10);
}
