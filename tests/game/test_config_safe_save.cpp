// Crash-safe saving of "glz.ini", "glz.profiles", "settings.ini" and the
// checksum caches: a child process saves two different contents in turn and
// is killed at a random moment, many times; the file must always be one of
// the two, whole. The leftovers of killed saves are removed at the next
// start, and only regular files are replaced or read.
#include "glz_test.h"
#include "game/file/database.h"
#include "game/profile.h"
#include "kvf/kvf.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

typedef std::vector<unsigned char> Bytes;

// A configuration large enough that a save takes a while to write.
ALLEGRO_CONFIG *big_config(char fill)
{
    ALLEGRO_CONFIG *config = al_create_config();
    std::string value(40, fill);
    for (int i = 0; i < 1500; i++)
        al_set_config_value(config, ("Section " + std::to_string(i % 7)).c_str(), ("Key " + std::to_string(i)).c_str(),
                            value.c_str());
    return config;
}

// Names in `dir` other than `base`, "." and "..".
std::vector<std::string> other_entries(const std::string &dir, const std::string &base)
{
    std::vector<std::string> names;
    DIR *d = opendir(dir.c_str());
    if (!d)
        return names;
    while (struct dirent *e = readdir(d)) {
        std::string name = e->d_name;
        if (name != "." && name != ".." && name != base)
            names.push_back(name);
    }
    closedir(d);
    return names;
}

// Runs `save_a` and `save_b` alternately in a child until it is killed;
// `kills` times. After each kill the file must equal `a` or `b`.
void kill_while_saving(const std::string &path, const std::function<void()> &save_a,
                       const std::function<void()> &save_b, int kills)
{
    save_b();
    Bytes b = glz_test_read_file(path);
    save_a();
    Bytes a = glz_test_read_file(path);
    ASSERT_FALSE(a.empty());
    ASSERT_NE(a, b);
    std::mt19937 random(1234);
    int seen_a = 0, seen_b = 0;
    // A slow machine (or the sanitizers) may not finish a save in the first
    // delays: while one side keeps coming up, the delays grow, so that the
    // kills land on both sides whatever the speed.
    int same = 0, last = -1;
    unsigned spread = 3000;
    for (int i = 0; i < kills; i++) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (;;) {
                save_b();
                save_a();
            }
        }
        usleep(200 + random() % spread);
        kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        Bytes now = glz_test_read_file(path);
        ASSERT_TRUE(now == a || now == b) << "kill " << i << ": " << now.size() << " bytes";
        (now == a ? seen_a : seen_b)++;
        int side = now == a ? 0 : 1;
        same = side == last ? same + 1 : 0;
        last = side;
        if (same >= 8 && spread < 200000) {
            spread *= 2;
            same = 0;
        }
    }
    // The kills landed on both sides (the test really raced the saver).
    EXPECT_GT(seen_a, 0);
    EXPECT_GT(seen_b, 0);
    // Temporary files of killed saves are the only other entries, and the
    // clean-up of the next start removes every one of them.
    std::string dir = path.substr(0, path.rfind('/'));
    std::string base = path.substr(path.rfind('/') + 1);
    std::vector<std::string> left = other_entries(dir, base);
    for (const std::string &name : left) {
        EXPECT_EQ(name.compare(0, base.size() + 6, base + ".save-"), 0) << name;
        EXPECT_EQ(name.size(), base.size() + 12) << name;
    }
    EXPECT_EQ(kvf_remove_safe_save_leftovers(dir.c_str(), NULL, 0), (int)left.size());
    EXPECT_TRUE(other_entries(dir, base).empty());
    EXPECT_EQ(glz_test_read_file(path).empty(), false);
}

} // namespace

TEST(SafeSave, ConfigurationFileIsAlwaysOldOrNew)
{
    std::string path = glz_test_make_dir("ini") + "/glz.ini";
    ALLEGRO_CONFIG *a = big_config('a'), *b = big_config('b');
    kill_while_saving(
        path, [&]() { ASSERT_TRUE(kvf_save_config_file_safe(path.c_str(), a)); },
        [&]() { ASSERT_TRUE(kvf_save_config_file_safe(path.c_str(), b)); }, 150);
    al_destroy_config(a);
    al_destroy_config(b);
}

TEST(SafeSave, ProfilesFileIsAlwaysOldOrNew)
{
    std::string path = glz_test_make_dir("profiles") + "/glz.profiles";
    GLZ_PROFILES *a = new GLZ_PROFILES(), *b = new GLZ_PROFILES();
    for (int i = 0; i < GLZ_MAX_PROFILES; i++) {
        glz_add_profile(a, ("a" + std::to_string(i)).c_str());
        glz_add_profile(b, ("b" + std::to_string(i)).c_str());
        b->item[i].wins = (uint32_t)i;
    }
    kill_while_saving(
        path, [&]() { ASSERT_TRUE(glz_save_profiles(a, path.c_str())); },
        [&]() { ASSERT_TRUE(glz_save_profiles(b, path.c_str())); }, 150);
    delete a;
    delete b;
}

TEST(SafeSave, FrameworkSettingsFileIsAlwaysOldOrNew)
{
    std::string path = glz_test_make_dir("settings") + "/settings.ini";
    snprintf(kvf_config_filename, sizeof(kvf_config_filename), "%s", path.c_str());
    ALLEGRO_CONFIG *a = big_config('a'), *b = big_config('b');
    kill_while_saving(
        path,
        [&]() {
            kvf_config = a;
            ASSERT_TRUE(kvf_save_config());
        },
        [&]() {
            kvf_config = b;
            ASSERT_TRUE(kvf_save_config());
        },
        100);
    kvf_config = NULL;
    kvf_config_filename[0] = 0;
    al_destroy_config(a);
    al_destroy_config(b);
}

TEST(SafeSave, ChecksumCacheFileIsAlwaysOldOrNew)
{
    std::string path = glz_test_make_dir("caches") + "/levels.ini";
    GLZ_CHECKSUM_CACHE *a = glz_create_checksum_cache(), *b = glz_create_checksum_cache();
    for (int i = 0; i < 3000; i++) {
        std::string section = "/levels/level" + std::to_string(i) + ".zql";
        glz_set_checksum_cache_value(a, section.c_str(), "checksum", std::to_string(i).c_str());
        glz_set_checksum_cache_value(b, section.c_str(), "checksum", std::to_string(i * 7 + 1).c_str());
    }
    kill_while_saving(
        path, [&]() { ASSERT_TRUE(glz_save_checksum_cache(a, path.c_str())); },
        [&]() { ASSERT_TRUE(glz_save_checksum_cache(b, path.c_str())); }, 100);
    glz_destroy_checksum_cache(a);
    glz_destroy_checksum_cache(b);
}

TEST(SafeSave, FailedSaveLeavesTheOldFileAndNoTemporary)
{
    std::string dir = glz_test_make_dir("fail");
    std::string path = dir + "/glz.ini";
    ASSERT_TRUE(glz_test_write_text(path, "[old]\n"));
    // A directory that does not exist: nothing can be created.
    ALLEGRO_CONFIG *c = big_config('c');
    EXPECT_FALSE(kvf_save_config_file_safe((dir + "/missing/glz.ini").c_str(), c));
    // A file name too long for the temporary name.
    std::string longest(KVF_PATH_SIZE - 3, 'x');
    EXPECT_FALSE(kvf_save_config_file_safe(longest.c_str(), c));
    // Aborting keeps the old file and removes the temporary one.
    KVF_SAFE_FILE file;
    ASSERT_TRUE(kvf_safe_file_open(&file, path.c_str()));
    al_fputs(file.fp, "[new]\n");
    std::string temp = file.temp_path;
    kvf_safe_file_abort(&file);
    EXPECT_NE(access(temp.c_str(), F_OK), 0);
    Bytes old = glz_test_read_file(path);
    EXPECT_EQ(std::string(old.begin(), old.end()), "[old]\n");
    // A link is followed: the file it names is replaced, the link stays.
    std::string target = dir + "/target.ini", link = dir + "/link.ini";
    ASSERT_TRUE(glz_test_write_text(target, "[t]\n"));
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    ASSERT_TRUE(kvf_save_config_file_safe(link.c_str(), c));
    char buffer[4096];
    ssize_t n = readlink(link.c_str(), buffer, sizeof(buffer) - 1);
    ASSERT_GT(n, 0);
    buffer[n] = 0;
    EXPECT_STREQ(buffer, target.c_str());
    EXPECT_GT(glz_test_read_file(target).size(), 1000u);
    al_destroy_config(c);
}

TEST(SafeSave, LeftoversOfInterruptedSavesAreRemovedAndNothingElse)
{
    std::string dir = glz_test_make_dir("leftovers");
    struct Case {
        const char *name;
        bool removed;
    };
    const Case cases[] = {
        {"glz.ini.save-Ab3xYz", true},    // a temporary of a save
        {"levels.ini.save-000000", true}, // of any file
        {"glz.ini.Ab3xYz", true},         // the older form, of a file the game saves
        {"glz.profiles.q9Z0aa", true},
        {"glz.ini.backup", false},   // the older form's shape, but a name a person gives
        {"notes.txt.Ab3xYz", false}, // the older form of a file the game never saves
        {"glz.ini", false},
        {"glz.ini.save-Ab3", false}, // tails that mkstemp never makes
        {"glz.ini.save-Ab3x-z", false},
        {"glz.ini.Ab3xYz7", false},
        {"12345.zqp", false},
    };
    for (const Case &c : cases)
        ASSERT_TRUE(glz_test_write_text(dir + "/" + c.name, "x")) << c.name;
    // Only regular files go: a directory or a link of such a name stays.
    ASSERT_EQ(mkdir((dir + "/d.save-abcdef").c_str(), 0755), 0);
    ASSERT_EQ(symlink("glz.ini", (dir + "/l.save-abcdef").c_str()), 0);
    const char *own[] = {"glz.ini", "glz.profiles"};
    int expected = 0;
    for (const Case &c : cases)
        expected += c.removed;
    EXPECT_EQ(kvf_remove_safe_save_leftovers(dir.c_str(), own, 2), expected);
    for (const Case &c : cases)
        EXPECT_EQ(access((dir + "/" + c.name).c_str(), F_OK) != 0, c.removed) << c.name;
    struct stat st;
    EXPECT_EQ(lstat((dir + "/d.save-abcdef").c_str(), &st), 0);
    EXPECT_EQ(lstat((dir + "/l.save-abcdef").c_str(), &st), 0);
    EXPECT_EQ(kvf_remove_safe_save_leftovers((dir + "/missing").c_str(), own, 2), 0);
}

TEST(SafeSave, OnlyARegularFileIsReplacedOrRead)
{
    std::string dir = glz_test_make_dir("special");
    std::string fifo = dir + "/glz.ini", link = dir + "/settings.ini";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    ASSERT_EQ(symlink("/dev/zero", link.c_str()), 0);
    ALLEGRO_CONFIG *c = big_config('c');
    // A FIFO, a link to a device and a directory stay what they are, and
    // no temporary is left beside them.
    for (const std::string &path : {fifo, link, dir}) {
        EXPECT_FALSE(kvf_save_config_file_safe(path.c_str(), c)) << path;
        EXPECT_EQ(kvf_open_regular(path.c_str(), -1), -1) << path;
        EXPECT_EQ(errno, EINVAL) << path;
    }
    struct stat st;
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ASSERT_EQ(stat("/dev/zero", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(other_entries(dir, "glz.ini").size(), 1u); // settings.ini
    // Absent, too large, and a regular file read through a link.
    EXPECT_EQ(kvf_open_regular((dir + "/none").c_str(), -1), -1);
    EXPECT_EQ(errno, ENOENT);
    std::string file = dir + "/file";
    ASSERT_TRUE(glz_test_write_text(file, "12345"));
    EXPECT_EQ(kvf_open_regular(file.c_str(), 4), -1);
    EXPECT_EQ(errno, EFBIG);
    std::string to_file = dir + "/to_file";
    ASSERT_EQ(symlink(file.c_str(), to_file.c_str()), 0);
    int fd = kvf_open_regular(to_file.c_str(), 5);
    ASSERT_GE(fd, 0);
    char bytes[8];
    EXPECT_EQ(read(fd, bytes, sizeof(bytes)), 5);
    close(fd);
    al_destroy_config(c);
}
