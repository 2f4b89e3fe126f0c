// Content databases: the directory walk (exact extensions, recursion, link
// loops), builds cold, warm and after a change counted in content files
// opened, the regenerate flag, checksum caches keyed by full paths and read
// as unsigned 32-bit, damaged previews rebuilt, unreadable content left out,
// lookup by checksum, the configured level, music and demo databases.
#include "glz_test.h"
#include "test_preview_content.h"

#include "game/file/database.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <cstring>
#include <string>
#include <vector>

using namespace preview_content;

namespace {

std::vector<std::string> *progress_seen = NULL;

class DatabaseTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(al_install_system(ALLEGRO_VERSION_INT, NULL));
        ASSERT_TRUE(al_init_image_addon());
        audio = al_install_audio();
        al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
        install = glz_test_make_dir("install");
        user = glz_test_make_dir("user");
        ASSERT_EQ(chdir(install.c_str()), 0);
        kvf_data_path = al_create_path_for_directory(user.c_str());
        glz_regenerate_cache = false;
        glz_level_hash = 0;
        progress_seen = &progress;
        glz_set_preview_progress_callback([](const char *text) { progress_seen->push_back(text); });
    }
    void TearDown() override
    {
        for (GLZ_DATABASE **d :
             {&glz_level_database, &glz_character_database, &glz_music_database, &glz_demo_database}) {
            glz_destroy_database(*d);
            *d = NULL;
        }
        glz_set_preview_progress_callback(NULL);
        glz_set_database_callback(NULL);
        al_destroy_path(kvf_data_path);
        kvf_data_path = NULL;
        al_uninstall_system();
    }
    std::string dir(const std::string &relative)
    {
        std::string path = install + "/" + relative;
        std::string command = "mkdir -p '" + path + "'";
        EXPECT_EQ(system(command.c_str()), 0);
        return path;
    }
    std::string user_dir(const std::string &relative)
    {
        dir("../user/" + relative);
        return user + "/" + relative;
    }
    // Builds the level database with opens of level files counted.
    std::vector<std::string> build_levels()
    {
        OPEN_COUNTER counter;
        start_counting_opens(&counter, {".zql", ".zwl"});
        progress.clear();
        glz_destroy_database(glz_level_database); // saves the cache of the last build
        glz_level_database = NULL;
        EXPECT_TRUE(glz_build_level_database());
        stop_counting_opens(&counter);
        return counter.opened;
    }
    std::string entry_path(GLZ_DATABASE *d, int i) { return al_path_cstr(d->entry[i]->path, '/'); }
    std::string install, user;
    std::vector<std::string> progress;
    bool audio = false;
};

std::string text_of(const std::vector<unsigned char> &bytes) { return std::string(bytes.begin(), bytes.end()); }

// Sets a file's modification time, keeping its access time.
bool set_mtime(const std::string &path, struct timespec when)
{
    struct timespec times[2] = {{0, UTIME_OMIT}, when};
    return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

struct timespec mtime_of(const std::string &path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return {0, 0};
    return st.st_mtim;
}

size_t count_of(const std::vector<std::string> &list, const std::string &item)
{
    size_t n = 0;
    for (const std::string &s : list)
        n += s == item;
    return n;
}

TEST_F(DatabaseTest, WalkMatchesExtensionsExactlyAndRecurses)
{
    std::string levels = dir("data/levels");
    dir("data/levels/sub/deeper");
    ASSERT_TRUE(glz_test_write_text(levels + "/a.zql", "a"));
    ASSERT_TRUE(glz_test_write_text(levels + "/b.ZQL", "b"));
    ASSERT_TRUE(glz_test_write_text(levels + "/c.zql.bak", "c"));
    ASSERT_TRUE(glz_test_write_text(levels + "/zql", "d"));
    ASSERT_TRUE(glz_test_write_text(levels + "/sub/e.zql", "e"));
    ASSERT_TRUE(glz_test_write_text(levels + "/sub/deeper/f.zql", "f"));
    // A link back up the tree is not followed around; a link to a file is.
    ASSERT_EQ(symlink("..", (levels + "/sub/deeper/up").c_str()), 0);
    ASSERT_EQ(symlink(levels.c_str(), (levels + "/sub/loop").c_str()), 0);
    ASSERT_EQ(symlink((levels + "/a.zql").c_str(), (levels + "/sub/g.zql").c_str()), 0);

    EXPECT_EQ(glz_database_count_files("data/levels", ".zql", 0), 4);
    EXPECT_EQ(glz_database_count_files("data/levels/", ".ZQL", 0), 1);
    EXPECT_EQ(glz_database_count_files("data/levels", ".bak", 0), 1);
    EXPECT_EQ(glz_database_count_files("data/nothing", ".zql", 0), 0);
    // Flag 2 goes on counting from where the last count stopped.
    glz_database_count_files("data/levels", ".zql", 0);
    EXPECT_EQ(glz_database_count_files("data/levels", ".ZQL", GLZ_DATABASE_FLAG_RECURSIVE), 5);

    GLZ_DATABASE *d = glz_create_database(NULL, 4, 0);
    ASSERT_NE(d, nullptr);
    static std::vector<std::string> called;
    called.clear();
    glz_set_database_callback([](ALLEGRO_PATH *path) { called.push_back(al_path_cstr(path, '/')); });
    EXPECT_TRUE(glz_database_add_files(d, "data/levels", ".zql", 0));
    ASSERT_EQ(d->entries, 4);
    std::vector<std::string> names;
    for (int i = 0; i < d->entries; i++) {
        names.push_back(entry_path(d, i));
        EXPECT_EQ(names.back()[0], '/') << "entries carry full paths";
        EXPECT_EQ(d->entry[i]->checksum, (uint32_t)kvf_checksum_file(names.back().c_str()));
    }
    EXPECT_EQ(called, names);
    EXPECT_EQ(count_of(names, levels + "/a.zql"), 1u);
    EXPECT_EQ(count_of(names, levels + "/sub/deeper/f.zql"), 1u);
    EXPECT_EQ(count_of(names, levels + "/sub/g.zql"), 1u);
    // The array is full: more files are not added.
    EXPECT_EQ(glz_database_add_file(d, (levels + "/a.zql").c_str(), 0), nullptr);
    EXPECT_EQ(d->entries, 4);
    glz_destroy_database(d);
}

TEST_F(DatabaseTest, LookupByChecksum)
{
    GLZ_DATABASE *d = glz_create_database(NULL, 4, 0);
    EXPECT_EQ(glz_database_find_entry(d, 0), -1);
    std::string levels = dir("data/levels");
    const char *texts[] = {"abc", "xyz", "abc", "\xFF\xFF\xFF\xFF"};
    for (int i = 0; i < 4; i++) {
        std::string path = levels + "/" + std::to_string(i) + ".zql";
        glz_test_write_text(path, texts[i]);
        ASSERT_NE(glz_database_add_file(d, path.c_str(), 0), nullptr);
    }
    EXPECT_EQ(glz_database_find_entry(d, 'a' + 'b' + 'c'), 0); // the first of two
    EXPECT_EQ(glz_database_find_entry(d, 'x' + 'y' + 'z'), 1);
    EXPECT_EQ(glz_database_find_entry(d, 4 * 255), 3);
    EXPECT_EQ(glz_database_find_entry(d, 12345), -1);
    EXPECT_EQ(glz_database_find_entry(NULL, 0), -1);
    glz_destroy_database(d);
}

TEST_F(DatabaseTest, ColdWarmAndChangedLevelBuilds)
{
    std::string levels = dir("data/levels");
    std::string mine = user_dir("levels");
    for (int i = 0; i < 3; i++)
        ASSERT_TRUE(write_level(levels + "/level" + std::to_string(i) + ".zql", "Installed", 20 + i));
    ASSERT_TRUE(write_level(mine + "/own.zql", "Own", 30, 15, 4));

    // Cold: each level is summed once and read once for its preview.
    std::vector<std::string> opened = build_levels();
    ASSERT_NE(glz_level_database, nullptr);
    ASSERT_EQ(glz_level_database->entries, 4);
    EXPECT_EQ(opened.size(), 8u);
    EXPECT_EQ(progress.size(), 4u);
    EXPECT_EQ(entry_path(glz_level_database, 3), mine + "/own.zql"); // installed first, then the user's
    int level1 = -1;
    for (int i = 0; i < 4; i++)
        if (entry_path(glz_level_database, i) == levels + "/level1.zql")
            level1 = i;
    ASSERT_GE(level1, 0);
    for (int i = 0; i < 4; i++) {
        GLZ_DATABASE_ENTRY *e = glz_level_database->entry[i];
        EXPECT_EQ(e->checksum, (uint32_t)kvf_checksum_file(entry_path(glz_level_database, i).c_str()));
        char expected[64];
        snprintf(expected, sizeof(expected), "/preview_cache/levels/%lu.zqp", (unsigned long)e->checksum);
        ASSERT_NE(e->preview, nullptr);
        EXPECT_EQ(std::string(e->preview), user + std::string(expected));
        GLZ_LEVEL_PREVIEW *p = glz_load_level_preview(e->preview);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->players, i == 3 ? 4 : 2);
        glz_destroy_level_preview(p);
    }
    // The configured level was not there: the first entry's becomes it.
    EXPECT_EQ(glz_level_hash, glz_level_database->entry[0]->checksum);

    // Warm: no level file is opened, no preview made.
    opened = build_levels();
    EXPECT_TRUE(opened.empty()) << opened.size() << " opened, first " << (opened.empty() ? "" : opened[0]);
    EXPECT_TRUE(progress.empty());
    ASSERT_EQ(glz_level_database->entries, 4);

    // One file changed: only it is read again (summed, and its new preview).
    uint32_t old_checksum = glz_level_database->entry[level1]->checksum;
    ASSERT_TRUE(write_level(levels + "/level1.zql", "Changed", 25, 15, 3));
    opened = build_levels();
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_EQ(count_of(opened, levels + "/level1.zql"), 2u);
    EXPECT_EQ(progress.size(), 1u);
    GLZ_DATABASE_ENTRY *changed = glz_level_database->entry[level1];
    EXPECT_NE(changed->checksum, old_checksum);
    EXPECT_EQ(changed->checksum, (uint32_t)kvf_checksum_file((levels + "/level1.zql").c_str()));
    GLZ_LEVEL_PREVIEW *p = glz_load_level_preview(changed->preview);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->name, "Changed");
    EXPECT_EQ(p->players, 3);
    glz_destroy_level_preview(p);

    // And warm again after that.
    EXPECT_TRUE(build_levels().empty());
}

TEST_F(DatabaseTest, RegenerateRewritesEveryPreviewAndChecksum)
{
    std::string levels = dir("data/levels");
    for (int i = 0; i < 3; i++)
        ASSERT_TRUE(write_level(levels + "/r" + std::to_string(i) + ".zql", "Regen"));
    build_levels();
    ASSERT_EQ(glz_level_database->entries, 3);
    // Stale previews in place of the real ones: same names, other content.
    for (int i = 0; i < 3; i++)
        ASSERT_TRUE(glz_test_write_text(glz_level_database->entry[i]->preview, "stale"));

    glz_regenerate_cache = true;
    std::vector<std::string> opened = build_levels();
    EXPECT_EQ(opened.size(), 6u); // every file summed again and read for its preview
    EXPECT_EQ(progress.size(), 3u);
    for (int i = 0; i < 3; i++) {
        GLZ_LEVEL_PREVIEW *p = glz_load_level_preview(glz_level_database->entry[i]->preview);
        EXPECT_NE(p, nullptr) << i;
        glz_destroy_level_preview(p);
    }
}

TEST_F(DatabaseTest, DamagedPreviewsAreRebuilt)
{
    std::string levels = dir("data/levels");
    for (int i = 0; i < 4; i++)
        ASSERT_TRUE(write_level(levels + "/d" + std::to_string(i) + ".zql", "Damage", 20 + i, 15, 1));
    build_levels();
    ASSERT_EQ(glz_level_database->entries, 4);
    std::vector<std::string> previews;
    for (int i = 0; i < 4; i++)
        previews.push_back(glz_level_database->entry[i]->preview);

    // 0 truncated, 1 of another version (and size), 2 removed, 3 untouched.
    std::vector<unsigned char> bytes = glz_test_read_file(previews[0]);
    bytes.resize(bytes.size() / 2);
    glz_test_write_file(previews[0], bytes);
    bytes = glz_test_read_file(previews[1]);
    bytes[15] = 1;
    bytes.push_back(0);
    glz_test_write_file(previews[1], bytes);
    remove(previews[2].c_str());

    std::vector<std::string> opened = build_levels();
    EXPECT_EQ(progress.size(), 3u);
    EXPECT_EQ(count_of(opened, entry_path(glz_level_database, 3)), 0u);
    EXPECT_EQ(opened.size(), 3u); // each damaged one read once for its new preview
    for (int i = 0; i < 4; i++) {
        GLZ_LEVEL_PREVIEW *p = glz_load_level_preview(previews[i].c_str());
        EXPECT_NE(p, nullptr) << i;
        glz_destroy_level_preview(p);
    }

    // Without a size on record (a cache from elsewhere), a preview of
    // another version is found out by reading it.
    glz_destroy_database(glz_level_database);
    glz_level_database = NULL;
    std::string ini = user + "/levels.ini";
    std::string text;
    for (unsigned char c : glz_test_read_file(ini))
        text += (char)c;
    size_t at;
    while ((at = text.find("preview size")) != std::string::npos)
        text.replace(at, 12, "other");
    glz_test_write_text(ini, text);
    bytes = glz_test_read_file(previews[3]);
    bytes[15] = 7;
    glz_test_write_file(previews[3], bytes);
    build_levels();
    EXPECT_EQ(progress.size(), 1u);
    GLZ_LEVEL_PREVIEW *p = glz_load_level_preview(previews[3].c_str());
    EXPECT_NE(p, nullptr);
    glz_destroy_level_preview(p);
}

TEST_F(DatabaseTest, UnreadableOrEmptyContentIsLeftOut)
{
    std::string levels = dir("data/levels");
    ASSERT_TRUE(write_level(levels + "/good.zql", "Good"));
    glz_test_write_text(levels + "/junk.zql", "this is not a level");
    std::vector<unsigned char> empty(16, 0);
    memcpy(empty.data(), "GLZLEVEL", 8);
    empty[15] = 3; // another version: loads as an empty level
    glz_test_write_file(levels + "/empty.zql", empty);
    glz_test_write_text(levels + "/legacy.zwl", "not a legacy level either");
    glz_test_write_file(levels + "/nothing.zql", {});

    build_levels();
    ASSERT_EQ(glz_level_database->entries, 1);
    EXPECT_EQ(entry_path(glz_level_database, 0), levels + "/good.zql");

    std::string characters = dir("data/characters");
    ASSERT_TRUE(write_character(characters + "/good.zqc", "Good", false));
    glz_test_write_text(characters + "/junk.zqc", "junk");
    glz_test_write_text(characters + "/junk.zwc", "junk");
    EXPECT_TRUE(glz_build_character_database());
    ASSERT_EQ(glz_character_database->entries, 1);
    GLZ_CHARACTER_PREVIEW *p = glz_load_character_preview(glz_character_database->entry[0]->preview);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->name, "Good");
    glz_destroy_character_preview(p);

    // No level at all: the build succeeds with no entries and the configured
    // level stays as it was.
    remove((levels + "/good.zql").c_str());
    glz_level_hash = 77;
    build_levels();
    EXPECT_EQ(glz_level_database->entries, 0);
    EXPECT_EQ(glz_level_hash, 77u);
}

TEST_F(DatabaseTest, ChecksumCacheIsReadAsUnsigned32Bit)
{
    std::string levels = dir("data/levels");
    ASSERT_TRUE(write_level(levels + "/u.zql", "Unsigned"));
    build_levels();
    ASSERT_EQ(glz_level_database->entries, 1);
    uint32_t real = glz_level_database->entry[0]->checksum;
    glz_destroy_database(glz_level_database);
    glz_level_database = NULL;
    std::string ini = user + "/levels.ini";
    ALLEGRO_CONFIG *config = al_load_config_file(ini.c_str());
    ASSERT_NE(config, nullptr);
    std::string section = levels + "/u.zql";
    char text[32];
    snprintf(text, sizeof(text), "%lu", (unsigned long)real);
    EXPECT_STREQ(al_get_config_value(config, section.c_str(), "checksum"), text);

    struct Case {
        const char *stored;
        bool trusted;      // taken as it stands, the file is not summed
        uint32_t checksum; // when trusted
    } cases[] = {
        {"4294967295", true, 4294967295u},
        {"2147483648", true, 2147483648u},
        {"-1", false, 0},
        {"4294967296", false, 0},
        {"18446744073709551615", false, 0},
        {"12abc", false, 0},
        {"", false, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.stored);
        al_set_config_value(config, section.c_str(), "checksum", k.stored);
        ASSERT_TRUE(al_save_config_file(ini.c_str(), config));
        GLZ_DATABASE *d = glz_create_database(ini.c_str(), 1, 0);
        OPEN_COUNTER counter;
        start_counting_opens(&counter, {".zql"});
        ASSERT_NE(glz_database_add_file(d, section.c_str(), 0), nullptr);
        stop_counting_opens(&counter);
        EXPECT_EQ(counter.opened.empty(), k.trusted);
        EXPECT_EQ(d->entry[0]->checksum, k.trusted ? k.checksum : real);
        glz_destroy_database(d);
        // The recomputed sum is written back as unsigned decimal.
        ALLEGRO_CONFIG *saved = al_load_config_file(ini.c_str());
        EXPECT_STREQ(al_get_config_value(saved, section.c_str(), "checksum"), k.trusted ? k.stored : text);
        al_destroy_config(saved);
    }
    al_destroy_config(config);
}

TEST_F(DatabaseTest, ChecksumCacheFileReadsWhatIniWritersWrite)
{
    std::string ini = user + "/hand.ini";
    ASSERT_TRUE(glz_test_write_text(ini, "# made by hand\n"
                                         "top = level\n"
                                         "[/data/a b.zql]\n"
                                         "  checksum = 42  \r\n"
                                         "stamp=1 2 3\n"
                                         "\n"
                                         "[/data/c.zql]\n"
                                         "checksum=7\n"
                                         "not a key line\n"
                                         "[/data/a b.zql]\n"
                                         "checksum=43\n"));
    GLZ_CHECKSUM_CACHE *cache = glz_load_checksum_cache(ini.c_str());
    ASSERT_NE(cache, nullptr);
    struct Case {
        const char *section, *key, *value;
    } cases[] = {
        {"/data/a b.zql", "checksum", "43"}, // the later one of a repeated section wins
        {"/data/a b.zql", "stamp", "1 2 3"}, {"/data/c.zql", "checksum", "7"},     {"", "top", "level"},
        {"/data/c.zql", "stamp", NULL},      {"/data/none.zql", "checksum", NULL},
    };
    for (int round = 0; round < 2; round++) {
        for (const Case &k : cases) {
            const char *value = glz_get_checksum_cache_value(cache, k.section, k.key);
            if (k.value)
                EXPECT_STREQ(value, k.value) << k.section << " " << k.key << " round " << round;
            else
                EXPECT_EQ(value, nullptr) << k.section << " " << k.key << " round " << round;
        }
        // Written back and read again, by this reader and by Allegro's.
        ASSERT_TRUE(glz_save_checksum_cache(cache, ini.c_str()));
        glz_destroy_checksum_cache(cache);
        cache = glz_load_checksum_cache(ini.c_str());
        ASSERT_NE(cache, nullptr);
    }
    ALLEGRO_CONFIG *config = al_load_config_file(ini.c_str());
    ASSERT_NE(config, nullptr);
    EXPECT_STREQ(al_get_config_value(config, "/data/a b.zql", "checksum"), "43");
    EXPECT_STREQ(al_get_config_value(config, "/data/c.zql", "checksum"), "7");
    al_destroy_config(config);
    glz_remove_checksum_cache_key(cache, "/data/c.zql", "checksum");
    EXPECT_EQ(glz_get_checksum_cache_value(cache, "/data/c.zql", "checksum"), nullptr);
    glz_destroy_checksum_cache(cache);
    EXPECT_EQ(glz_load_checksum_cache((user + "/missing.ini").c_str()), nullptr);
}

TEST_F(DatabaseTest, InstallationsSharingAUserDirectoryKeepTheirOwnChecksums)
{
    // Two installations with the same relative layout and one user directory.
    std::string first = install, second = glz_test_make_dir("install2");
    ASSERT_TRUE(write_level(dir("data/levels") + "/same.zql", "First", 20, 15));
    ASSERT_EQ(chdir(second.c_str()), 0);
    install = second;
    ASSERT_TRUE(write_level(dir("data/levels") + "/same.zql", "Second", 24, 15));

    build_levels(); // second installation, cold
    uint32_t second_sum = glz_level_database->entry[0]->checksum;
    ASSERT_EQ(chdir(first.c_str()), 0);
    build_levels(); // first installation: not answered by the second's entry
    uint32_t first_sum = glz_level_database->entry[0]->checksum;
    EXPECT_NE(first_sum, second_sum);
    EXPECT_EQ(first_sum, (uint32_t)kvf_checksum_file((first + "/data/levels/same.zql").c_str()));
    GLZ_LEVEL_PREVIEW *p = glz_load_level_preview(glz_level_database->entry[0]->preview);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->name, "First");
    glz_destroy_level_preview(p);
    // Both are warm now.
    EXPECT_TRUE(build_levels().empty());
    ASSERT_EQ(chdir(second.c_str()), 0);
    EXPECT_TRUE(build_levels().empty());
    EXPECT_EQ(glz_level_database->entry[0]->checksum, second_sum);
}

TEST_F(DatabaseTest, ConfiguredLevelIsKeptWhenPresent)
{
    std::string levels = dir("data/levels");
    ASSERT_TRUE(write_level(levels + "/one.zql", "One", 20, 15));
    ASSERT_TRUE(write_level(levels + "/two.zql", "Two", 22, 15));
    build_levels();
    ASSERT_EQ(glz_level_database->entries, 2);
    uint32_t second = glz_level_database->entry[1]->checksum;
    glz_level_hash = second;
    build_levels();
    EXPECT_EQ(glz_level_hash, second);
}

TEST_F(DatabaseTest, CharacterDatabaseWarmStartOpensNoCharacter)
{
    std::string characters = dir("data/characters");
    std::string mine = user_dir("characters");
    ASSERT_TRUE(write_character(characters + "/a.zqc", "A"));
    ASSERT_TRUE(write_character(mine + "/b.zqc", "B", audio));
    for (int pass = 0; pass < 2; pass++) {
        OPEN_COUNTER counter;
        start_counting_opens(&counter, {".zqc", ".zwc"});
        progress.clear();
        glz_destroy_database(glz_character_database);
        glz_character_database = NULL;
        ASSERT_TRUE(glz_build_character_database());
        stop_counting_opens(&counter);
        // Cold: summed and read (the reader may open a file more than once
        // for its images); warm: not opened at all.
        if (pass == 0) {
            EXPECT_GE(count_of(counter.opened, characters + "/a.zqc"), 2u);
            EXPECT_GE(count_of(counter.opened, mine + "/b.zqc"), 2u);
        } else {
            EXPECT_TRUE(counter.opened.empty()) << counter.opened.size();
        }
        EXPECT_EQ(progress.size(), pass == 0 ? 2u : 0u) << pass;
        ASSERT_EQ(glz_character_database->entries, 2);
        EXPECT_EQ(progress.empty() ? "" : progress[0], pass == 0 ? "Generating preview: a.zqc" : "");
    }
    std::string preview = glz_character_database->entry[1]->preview;
    EXPECT_NE(preview.find("/preview_cache/characters/"), std::string::npos);
    EXPECT_TRUE(al_filename_exists((user + "/characters.ini").c_str()));
}

TEST_F(DatabaseTest, InstalledContentAllGetsPreviews)
{
    // The content shipped in the source tree: every character and level
    // file there makes an entry with a readable preview.
    ASSERT_EQ(chdir(glz_test_source_dir().c_str()), 0);
    int characters =
        glz_database_count_files("data/characters", ".zqc", 0) + glz_database_count_files("data/characters", ".zwc", 0);
    ASSERT_TRUE(glz_build_character_database());
    EXPECT_GT(characters, 0);
    EXPECT_EQ(glz_character_database->entries, characters);
    for (int i = 0; i < glz_character_database->entries; i++) {
        GLZ_CHARACTER_PREVIEW *p = glz_load_character_preview(glz_character_database->entry[i]->preview);
        EXPECT_NE(p, nullptr) << entry_path(glz_character_database, i);
        if (p) {
            EXPECT_GT(p->pieces, 0) << entry_path(glz_character_database, i);
        }
        glz_destroy_character_preview(p);
    }
    int levels =
        glz_database_count_files("data/levels", ".zql", 0) + glz_database_count_files("data/levels", ".zwl", 0);
    build_levels();
    EXPECT_EQ(glz_level_database->entries, levels);
    for (int i = 0; i < glz_level_database->entries; i++) {
        GLZ_LEVEL_PREVIEW *p = glz_load_level_preview(glz_level_database->entry[i]->preview);
        EXPECT_NE(p, nullptr) << entry_path(glz_level_database, i);
        if (p) {
            EXPECT_LE(al_get_bitmap_width(p->bitmap), 600);
            EXPECT_GT(p->players, 0) << entry_path(glz_level_database, i);
        }
        glz_destroy_level_preview(p);
    }
}

TEST_F(DatabaseTest, MusicAndDemoDatabases)
{
    std::string bgm = dir("data/music/bgm");
    std::string levels = dir("data/levels");
    std::string extra1 = glz_test_make_dir("extra1"), extra2 = glz_test_make_dir("extra2");
    std::string extra3 = glz_test_make_dir("extra3");
    glz_test_write_text(bgm + "/a.mod", "m");
    glz_test_write_text(bgm + "/b.ogg", "o");
    glz_test_write_text(bgm + "/c.OGG", "x");
    glz_test_write_text(levels + "/level.it", "i");
    glz_test_write_text(user_dir("music") + "/mine.flac", "f");
    glz_test_write_text(extra1 + "/one.s3m", "s");
    glz_test_write_text(extra2 + "/two.ogg", "not configured");
    glz_test_write_text(extra3 + "/three.ogg", "t");
    glz_config = al_create_config();
    al_set_config_value(glz_config, "Music", "Locations", "3");
    al_set_config_value(glz_config, "Music", "Location 1", extra1.c_str());
    al_set_config_value(glz_config, "Music", "Location 3", extra3.c_str());
    al_set_config_value(glz_config, "Music", "Location 4", extra2.c_str()); // beyond the count
    ASSERT_TRUE(glz_build_music_database());
    al_destroy_config(glz_config);
    glz_config = NULL;
    // Directory by directory, extension by extension.
    std::vector<std::string> expected = {bgm + "/b.ogg",       bgm + "/a.mod",
                                         levels + "/level.it", user + "/music/mine.flac",
                                         extra1 + "/one.s3m",  extra3 + "/three.ogg"};
    ASSERT_EQ(glz_music_database->entries, (int)expected.size());
    for (int i = 0; i < glz_music_database->entries; i++) {
        EXPECT_EQ(entry_path(glz_music_database, i), expected[i]);
        EXPECT_EQ(glz_music_database->entry[i]->checksum, 0u);
        EXPECT_EQ(glz_music_database->entry[i]->preview, nullptr);
    }
    EXPECT_EQ(glz_music_database->config, nullptr);

    glz_test_write_text(dir("data/demos") + "/attract.zqr", "r");
    glz_test_write_text(user_dir("replays") + "/last.zqr", "r");
    glz_test_write_text(user_dir("replays") + "/last.zqr.tmp", "r");
    ASSERT_TRUE(glz_build_demo_database());
    ASSERT_EQ(glz_demo_database->entries, 2);
    EXPECT_EQ(entry_path(glz_demo_database, 0), install + "/data/demos/attract.zqr");
    EXPECT_EQ(entry_path(glz_demo_database, 1), user + "/replays/last.zqr");
    EXPECT_EQ(glz_demo_database->entry[1]->checksum, 0u);
}

TEST_F(DatabaseTest, ChangeOfTimeAloneOrOfBytesAtTheSameSizeIsNoticed)
{
    std::string levels = dir("data/levels");
    std::string path = levels + "/same.zql";
    struct Case {
        const char *name;     // the level's name after the change (same length)
        bool rewrite;         // the bytes change, not only the time
        size_t opened;        // level file opens on the next build
        size_t previews_made; // and previews made
    } cases[] = {
        {"Before", false, 1, 0}, // only touched: summed again, same sum, preview kept
        {"Behind", true, 2, 1},  // other bytes, same size: summed and a new preview
    };
    ASSERT_TRUE(write_level(path, "Before"));
    build_levels();
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_EQ(glz_level_database->entries, 1);
        uint32_t before = glz_level_database->entry[0]->checksum;
        struct stat old_status;
        ASSERT_EQ(stat(path.c_str(), &old_status), 0);
        if (k.rewrite) {
            ASSERT_TRUE(write_level(path, k.name));
        }
        struct stat new_status;
        ASSERT_EQ(stat(path.c_str(), &new_status), 0);
        ASSERT_EQ(new_status.st_size, old_status.st_size);
        // A later time, whatever the clock's resolution.
        struct timespec later = old_status.st_mtim;
        later.tv_sec += 7;
        ASSERT_TRUE(set_mtime(path, later));

        std::vector<std::string> opened = build_levels();
        EXPECT_EQ(opened.size(), k.opened);
        EXPECT_EQ(progress.size(), k.previews_made);
        ASSERT_EQ(glz_level_database->entries, 1);
        uint32_t after = glz_level_database->entry[0]->checksum;
        EXPECT_EQ(after, (uint32_t)kvf_checksum_file(path.c_str()));
        EXPECT_EQ(after != before, k.rewrite);
        GLZ_LEVEL_PREVIEW *p = glz_load_level_preview(glz_level_database->entry[0]->preview);
        ASSERT_NE(p, nullptr);
        EXPECT_STREQ(p->name, k.name);
        glz_destroy_level_preview(p);
        EXPECT_TRUE(build_levels().empty()); // warm again
    }
}

TEST_F(DatabaseTest, PreviewTruncatedUnderItsOldTimeIsRebuilt)
{
    std::string levels = dir("data/levels");
    ASSERT_TRUE(write_level(levels + "/t.zql", "Truncated"));
    build_levels();
    ASSERT_EQ(glz_level_database->entries, 1);
    std::string preview = glz_level_database->entry[0]->preview;
    struct timespec when = mtime_of(preview);
    std::vector<unsigned char> bytes = glz_test_read_file(preview);
    ASSERT_GT(bytes.size(), 1000u);
    bytes.resize(1000); // inside the texts, before the picture
    ASSERT_TRUE(glz_test_write_file(preview, bytes));
    ASSERT_TRUE(set_mtime(preview, when));

    std::vector<std::string> opened = build_levels();
    EXPECT_EQ(opened.size(), 1u); // read once to make the preview again
    EXPECT_EQ(progress.size(), 1u);
    GLZ_LEVEL_PREVIEW *p = glz_load_level_preview(preview.c_str());
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->name, "Truncated");
    glz_destroy_level_preview(p);
    EXPECT_TRUE(build_levels().empty());
    EXPECT_TRUE(progress.empty());
}

TEST_F(DatabaseTest, WalkStopsAtTheDepthLimitAndAtLinksUpTheTree)
{
    // A file at every depth from the top to two levels past the limit.
    std::string levels = dir("data/levels");
    std::string at = levels;
    std::vector<std::string> expected;
    for (int depth = 0; depth <= GLZ_DATABASE_MAX_DEPTH + 2; depth++) {
        if (depth > 0) {
            at += "/d" + std::to_string(depth);
            ASSERT_EQ(mkdir(at.c_str(), 0755), 0);
        }
        std::string file = at + "/f" + std::to_string(depth) + ".zql";
        ASSERT_TRUE(glz_test_write_text(file, "x"));
        if (depth <= GLZ_DATABASE_MAX_DEPTH)
            expected.push_back(file);
        if (depth == 3) { // a link to the top from inside
            ASSERT_EQ(symlink("../../..", (at + "/top").c_str()), 0);
        }
    }
    EXPECT_EQ(glz_database_count_files("data/levels", ".zql", 0), (int)expected.size());
    GLZ_DATABASE *d = glz_create_database(NULL, (int)expected.size() + 8, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(glz_database_add_files(d, "data/levels", ".zql", GLZ_DATABASE_FLAG_NO_CHECKSUM));
    std::vector<std::string> found;
    for (int i = 0; i < d->entries; i++)
        found.push_back(entry_path(d, i));
    std::sort(found.begin(), found.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
    glz_destroy_database(d);
}

TEST_F(DatabaseTest, BuildAddsEachDirectoryExtensionByExtensionInPathOrder)
{
    // Both extensions mixed through subdirectories, a loop and a file link,
    // in both directories; what the build adds must be what one walk per
    // directory and extension finds, in that order of directories and
    // extensions, and within each by path whatever order the file system
    // lists them in.
    std::string levels = dir("data/levels");
    std::string mine = user_dir("levels");
    dir("data/levels/sub/deeper");
    const char *names[] = {"a.zql", "b.zwl", "sub/c.zwl", "sub/d.zql", "sub/deeper/e.zql", "sub/deeper/f.zwl",
                           "g.zwl", "h.zql"};
    for (const char *name : names) {
        ASSERT_TRUE(glz_test_write_text(levels + "/" + name, name));
        ASSERT_TRUE(glz_test_write_text(mine + "/" + std::string(name).substr(std::string(name).rfind('/') + 1), name));
    }
    ASSERT_EQ(symlink(levels.c_str(), (levels + "/sub/deeper/loop").c_str()), 0);
    ASSERT_EQ(symlink((levels + "/a.zql").c_str(), (levels + "/sub/link.zwl").c_str()), 0);

    static std::vector<std::string> called;
    glz_set_database_callback([](ALLEGRO_PATH *path) { called.push_back(al_path_cstr(path, '/')); });
    called.clear();
    GLZ_DATABASE *d = glz_create_database(NULL, 64, 0);
    for (const std::string &directory : {std::string("data/levels"), mine}) {
        for (const char *extension : {".zql", ".zwl"})
            glz_database_add_files(d, directory.c_str(), extension, GLZ_DATABASE_FLAG_NO_CHECKSUM);
    }
    glz_destroy_database(d);
    std::vector<std::string> walked = called;
    int last_count = glz_database_count_files(mine.c_str(), ".zwl", 0);
    ASSERT_EQ(walked.size(), 2 * (sizeof(names) / sizeof(names[0])) + 1);
    auto group = [&](const std::string &path) {
        bool user = path.compare(0, mine.size(), mine) == 0;
        bool legacy = path.compare(path.size() - 4, 4, ".zwl") == 0;
        return (user ? 2 : 0) + (legacy ? 1 : 0);
    };
    for (size_t from = 0; from < walked.size();) {
        size_t to = from;
        while (to < walked.size() && group(walked[to]) == group(walked[from]))
            to++;
        std::sort(walked.begin() + (long)from, walked.begin() + (long)to);
        from = to;
    }
    EXPECT_TRUE(std::is_sorted(walked.begin(), walked.end(),
                               [&](const std::string &a, const std::string &b) { return group(a) < group(b); }));

    called.clear();
    glz_database_file_count = -1;
    build_levels(); // the files are not levels: all are left out after being added
    EXPECT_EQ(called, walked);
    EXPECT_EQ(glz_level_database->entries, 0);
    EXPECT_EQ(glz_database_file_count, last_count); // as the builder's last count leaves it
}

TEST_F(DatabaseTest, PathsThatWouldBreakTheCacheFileAreSummedEveryTime)
{
    std::string levels = dir("data/levels");
    const char *unsafe[] = {"close]bracket.zql", "line\nbreak.zql", "carriage\rreturn.zql"};
    for (const char *name : unsafe)
        ASSERT_TRUE(write_level(levels + "/" + name, name));
    ASSERT_TRUE(write_level(levels + "/plain.zql", "Plain"));
    build_levels();
    ASSERT_EQ(glz_level_database->entries, 4);
    std::vector<uint32_t> sums;
    for (int i = 0; i < 4; i++)
        sums.push_back(glz_level_database->entry[i]->checksum);

    for (int pass = 0; pass < 2; pass++) {
        SCOPED_TRACE(pass);
        std::vector<std::string> opened = build_levels();
        EXPECT_EQ(opened.size(), 3u); // each unsafe one summed, none read for a preview
        for (const char *name : unsafe)
            EXPECT_EQ(count_of(opened, levels + "/" + name), 1u) << name;
        EXPECT_TRUE(progress.empty());
        ASSERT_EQ(glz_level_database->entries, 4);
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(glz_level_database->entry[i]->checksum, sums[(size_t)i]);
    }
    glz_destroy_database(glz_level_database);
    glz_level_database = NULL;
    std::string cache = text_of(glz_test_read_file(user + "/levels.ini"));
    EXPECT_NE(cache.find("[" + levels + "/plain.zql]\n"), std::string::npos);
    for (const char *name : {"bracket", "break", "return"})
        EXPECT_EQ(cache.find(name), std::string::npos) << name;
}

TEST_F(DatabaseTest, CacheFileHoldsEachEntrysSumStampAndPreviewSizeAndAWarmBuildKeepsItsBytes)
{
    std::string levels = dir("data/levels");
    ASSERT_TRUE(write_level(levels + "/one.zql", "One", 20, 15));
    ASSERT_TRUE(write_level(user_dir("levels") + "/two.zql", "Two", 22, 15));
    build_levels();
    ASSERT_EQ(glz_level_database->entries, 2);
    std::string expected;
    for (int i = 0; i < 2; i++) {
        GLZ_DATABASE_ENTRY *e = glz_level_database->entry[i];
        std::string path = entry_path(glz_level_database, i);
        struct stat content, preview;
        ASSERT_EQ(stat(path.c_str(), &content), 0);
        ASSERT_EQ(stat(e->preview, &preview), 0);
        char text[256];
        snprintf(text, sizeof(text), "checksum=%lu\nstamp=%lld %lld %ld\npreview size=%lld\n",
                 (unsigned long)e->checksum, (long long)content.st_size, (long long)content.st_mtim.tv_sec,
                 (long)content.st_mtim.tv_nsec, (long long)preview.st_size);
        expected += "[" + path + "]\n" + text;
    }
    glz_destroy_database(glz_level_database);
    glz_level_database = NULL;
    std::string ini = user + "/levels.ini";
    EXPECT_EQ(text_of(glz_test_read_file(ini)), expected);
    for (int pass = 0; pass < 2; pass++) {
        EXPECT_TRUE(build_levels().empty());
        glz_destroy_database(glz_level_database);
        glz_level_database = NULL;
        EXPECT_EQ(text_of(glz_test_read_file(ini)), expected) << "warm build " << pass;
    }
}

TEST_F(DatabaseTest, ChecksumCacheWritesBackExactlyWhatItKept)
{
    struct Case {
        std::string input, saved;
    } cases[] = {
        // Comments, blank and key-less lines dropped; blanks trimmed; a
        // repeated section merges into its first place, a repeated key keeps
        // its place with the later value.
        {"# c\ntop = level\n[a]\n  k = 42  \r\nx=1 2 3\n\n[b]\nk=7\nnot a key\n[a]\nk=43\n",
         "top=level\n[a]\nk=43\nx=1 2 3\n[b]\nk=7\n"},
        // "[]" is the top; a line without ']' leaves the section as it was;
        // the name ends at the last ']'; a value may hold '='; a key may be empty.
        {"[a]\nk=0\n[]\nk=1\n[s\nk2=inside\n[a]b]\nk=5\n=empty key\nk2=a=b=c\n[x]]\n k = \t\n",
         "k=1\nk2=inside\n[a]\nk=0\n[a]b]\nk=5\n=empty key\nk2=a=b=c\n[x]]\nk=\n"},
        {"[a]\nk=2", "[a]\nk=2\n"},              // no newline at the end
        {"[a]\r\nk=1\r\n[b]\r\n", "[a]\nk=1\n"}, // CR LF lines; empty section left out
        {std::string("[a]\nk=one\0two\n", 14), std::string("[a]\nk=one\0two\n", 14)}, // bytes kept as read
        {"", ""},
    };
    std::string ini = user + "/exact.ini";
    for (const Case &k : cases) {
        SCOPED_TRACE(k.input);
        ASSERT_TRUE(glz_test_write_text(ini, k.input));
        GLZ_CHECKSUM_CACHE *cache = glz_load_checksum_cache(ini.c_str());
        ASSERT_NE(cache, nullptr);
        ASSERT_TRUE(glz_save_checksum_cache(cache, ini.c_str()));
        glz_destroy_checksum_cache(cache);
        EXPECT_EQ(text_of(glz_test_read_file(ini)), k.saved);
    }

    // Changes: a removed key set again goes to its section's end; a section
    // left without keys is not written; new sections follow the old ones.
    ASSERT_TRUE(glz_test_write_text(ini, "[a]\nk=1\nx=2\n[b]\nk=3\n"));
    GLZ_CHECKSUM_CACHE *cache = glz_load_checksum_cache(ini.c_str());
    ASSERT_NE(cache, nullptr);
    glz_remove_checksum_cache_key(cache, "a", "k");
    glz_set_checksum_cache_value(cache, "zz", "k", "v");
    glz_set_checksum_cache_value(cache, "a", "k", "back");
    glz_set_checksum_cache_value(cache, "a", "x", "new");
    glz_remove_checksum_cache_key(cache, "b", "k");
    glz_remove_checksum_cache_key(cache, "b", "missing");
    glz_remove_checksum_cache_key(cache, "none", "k");
    EXPECT_STREQ(glz_get_checksum_cache_value(cache, "a", "k"), "back");
    EXPECT_EQ(glz_get_checksum_cache_value(cache, "b", "k"), nullptr);
    ASSERT_TRUE(glz_save_checksum_cache(cache, ini.c_str()));
    glz_destroy_checksum_cache(cache);
    EXPECT_EQ(text_of(glz_test_read_file(ini)), "[a]\nx=new\nk=back\n[zz]\nk=v\n");

    // Many sections: every one still found after the index has grown.
    cache = glz_create_checksum_cache();
    ASSERT_NE(cache, nullptr);
    for (int i = 0; i < 5000; i++)
        glz_set_checksum_cache_value(cache, ("/data/" + std::to_string(i) + ".zql").c_str(), "checksum",
                                     std::to_string(i * 3).c_str());
    for (int i = 0; i < 5000; i += 7) {
        const char *value =
            glz_get_checksum_cache_value(cache, ("/data/" + std::to_string(i) + ".zql").c_str(), "checksum");
        ASSERT_NE(value, nullptr) << i;
        EXPECT_EQ(std::string(value), std::to_string(i * 3));
    }
    EXPECT_EQ(glz_get_checksum_cache_value(cache, "/data/5000.zql", "checksum"), nullptr);
    glz_destroy_checksum_cache(cache);
}

} // namespace

TEST_F(DatabaseTest, PreviewOverwrittenAtItsSizeIsRebuiltAtStartOrWhenItFailsToLoad)
{
    std::string levels = dir("data/levels");
    for (int i = 0; i < 2; i++)
        ASSERT_TRUE(write_level(levels + "/s" + std::to_string(i) + ".zql", "Same", 20 + i, 15, 1));
    build_levels();
    ASSERT_EQ(glz_level_database->entries, 2);
    std::vector<std::string> previews = {glz_level_database->entry[0]->preview, glz_level_database->entry[1]->preview};
    std::vector<unsigned char> good = glz_test_read_file(previews[0]);
    struct timespec when = mtime_of(previews[0]);

    // Random bytes of the same size, even under the old time: the header
    // gives it away at the next start.
    std::vector<unsigned char> junk(good.size());
    for (size_t i = 0; i < junk.size(); i++)
        junk[i] = (unsigned char)(i * 131 + 7);
    ASSERT_TRUE(glz_test_write_file(previews[0], junk));
    ASSERT_TRUE(set_mtime(previews[0], when));
    build_levels();
    EXPECT_EQ(progress.size(), 1u);
    EXPECT_EQ(glz_test_read_file(previews[0]), good);

    // A preview damaged past its header after start-up is made again when
    // it fails to load, without a loading screen; once per entry and run.
    std::vector<unsigned char> damaged = glz_test_read_file(previews[1]);
    for (size_t i = 16 + 1536 + 2; i < damaged.size(); i++)
        damaged[i] = 0x5A;
    ASSERT_TRUE(glz_test_write_file(previews[1], damaged));
    progress.clear();
    GLZ_LEVEL_PREVIEW *p = glz_database_load_level_preview(previews[1].c_str());
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->name, "Same");
    glz_destroy_level_preview(p);
    EXPECT_TRUE(progress.empty());
    EXPECT_EQ(glz_get_preview_progress_callback() != nullptr, true); // given back
    ASSERT_TRUE(glz_test_write_file(previews[1], damaged));
    EXPECT_EQ(glz_database_load_level_preview(previews[1].c_str()), nullptr);
    EXPECT_EQ(glz_database_load_level_preview(NULL), nullptr);
    EXPECT_EQ(glz_database_load_level_preview((user + "/not-an-entry.zqp").c_str()), nullptr);
}

TEST_F(DatabaseTest, UnwritableCacheKeepsEveryEntryAndSaysSo)
{
    // The preview cache and the checksum cache cannot be written: in place
    // of the preview directory a regular file, in place of "levels.ini" a
    // directory. Every level is still there, with a preview that loads.
    std::string levels = dir("data/levels");
    for (int i = 0; i < 3; i++)
        ASSERT_TRUE(write_level(levels + "/u" + std::to_string(i) + ".zql", "Unwritten", 20 + i, 15, 2));
    std::string characters = dir("data/characters");
    ASSERT_TRUE(write_character(characters + "/c.zqc", "Kept"));
    user_dir(".");
    ASSERT_TRUE(glz_test_write_text(user + "/preview_cache", "not a directory"));
    ASSERT_EQ(mkdir((user + "/levels.ini").c_str(), 0755), 0);
    glz_forget_memory_previews();
    build_levels();
    ASSERT_TRUE(glz_build_character_database());
    EXPECT_TRUE(glz_preview_cache_unwritten);
    ASSERT_EQ(glz_level_database->entries, 3);
    ASSERT_EQ(glz_character_database->entries, 1);
    for (int i = 0; i < 3; i++) {
        const char *path = glz_level_database->entry[i]->preview;
        EXPECT_TRUE(glz_preview_in_memory(path)) << i;
        GLZ_LEVEL_PREVIEW *p = glz_database_load_level_preview(path);
        ASSERT_NE(p, nullptr) << i;
        EXPECT_EQ(p->players, 2);
        glz_destroy_level_preview(p);
    }
    GLZ_CHARACTER_PREVIEW *c = glz_database_load_character_preview(glz_character_database->entry[0]->preview);
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->name, "Kept");
    glz_destroy_character_preview(c);
    // The checksum cache that cannot be saved leaves the directory as it was.
    glz_destroy_database(glz_level_database);
    glz_level_database = NULL;
    struct stat st;
    ASSERT_EQ(stat((user + "/levels.ini").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    glz_forget_memory_previews();
}

TEST_F(DatabaseTest, SpecialFilesInPlaceOfTheChecksumCacheAreNeitherReadNorReplaced)
{
    std::string levels = dir("data/levels");
    ASSERT_TRUE(write_level(levels + "/f.zql", "Fifo"));
    user_dir(".");
    std::string ini = user + "/levels.ini";
    struct {
        const char *name;
        std::function<bool()> make;
        bool (*still)(const struct stat &);
    } cases[] = {
        {"FIFO", [&]() { return mkfifo(ini.c_str(), 0644) == 0; },
         [](const struct stat &st) { return S_ISFIFO(st.st_mode); }},
        {"link to a zero device", [&]() { return symlink("/dev/zero", ini.c_str()) == 0; },
         [](const struct stat &st) { return S_ISLNK(st.st_mode); }},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        remove(ini.c_str());
        ASSERT_TRUE(c.make());
        build_levels(); // returns: the cache is refused without reading
        ASSERT_EQ(glz_level_database->entries, 1);
        glz_destroy_database(glz_level_database);
        glz_level_database = NULL;
        struct stat st;
        ASSERT_EQ(lstat(ini.c_str(), &st), 0);
        EXPECT_TRUE(c.still(st));
    }
    remove(ini.c_str());
}
