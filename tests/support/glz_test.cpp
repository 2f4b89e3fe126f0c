#include "glz_test.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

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

// True when nothing on this machine is bound to UDP `port`.
static bool udp_port_free(int port)
{
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) {
        return true;
    }
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons((unsigned short)port);
    bool free = bind(fd, (const sockaddr *)&a, sizeof(a)) == 0;
    close(fd);
    return free;
}

int glz_test_port(int index)
{
    // Ten ports of this process's own in 20000..59999, chosen once: from the
    // pid (ctest runs each test case in its own process, so pids differ
    // between concurrently running tests), and on to another ten while one
    // of them is taken (a game a drive started, a suite of another checkout
    // beside this one).
    static int base = 0;
    for (unsigned attempt = 0; base == 0 && attempt < 64; attempt++) {
        int b = 20000 + (int)(((unsigned)getpid() + attempt * 1597u) % 4000u) * 10;
        bool all_free = true;
        for (int i = 0; i < 10 && all_free; i++) {
            all_free = udp_port_free(b + i);
        }
        if (all_free || attempt == 63) {
            base = b;
        }
    }
    return base + (index % 10);
}
