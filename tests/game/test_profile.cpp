// Player profiles: adding and clearing with the "New Profile" entry, the
// file format, damaged files refused and kept byte for byte.
#include "glz_test.h"
#include "game/profile.h"

#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

typedef std::vector<unsigned char> Bytes;

void put32(Bytes &b, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b.push_back((unsigned char)(v >> (8 * i)));
}

// A file image: a count, then `records` records named "P<k>" whose counters
// are k * 10 + counter number.
Bytes profiles_file(int32_t count, int records)
{
    Bytes b;
    put32(b, (uint32_t)count);
    for (int k = 0; k < records; k++) {
        char name[GLZ_PROFILE_NAME_SIZE] = {};
        snprintf(name, sizeof(name), "P%d", k);
        b.insert(b.end(), name, name + sizeof(name));
        for (int c = 0; c < GLZ_PROFILE_COUNTERS; c++)
            put32(b, (uint32_t)(k * 10 + c));
    }
    return b;
}

class Profiles : public ::testing::Test {
  protected:
    GLZ_PROFILES *list = new GLZ_PROFILES();
    std::string path = glz_test_make_dir("profiles") + "/glz.profiles";
    ~Profiles() override { delete list; }
};

} // namespace

TEST_F(Profiles, AddingMovesTheNewProfileEntry)
{
    glz_clear_profiles(list);
    EXPECT_EQ(list->items, 0);
    ASSERT_TRUE(glz_add_profile(list, "Guest"));
    EXPECT_EQ(list->items, 1);
    EXPECT_STREQ(list->item[0].name, "Guest");
    EXPECT_STREQ(list->item[1].name, "New Profile");
    ASSERT_TRUE(glz_add_profile(list, ""));
    EXPECT_STREQ(list->item[1].name, "");
    EXPECT_STREQ(list->item[2].name, "New Profile");

    // Cut to 127 characters; counters start at 0 even over an old entry.
    list->item[2].wins = 9;
    std::string long_name(200, 'n');
    ASSERT_TRUE(glz_add_profile(list, long_name.c_str()));
    EXPECT_EQ(std::string(list->item[2].name), std::string(127, 'n'));
    EXPECT_EQ(list->item[2].wins, 0u);

    // Full at 255: nothing changes.
    glz_clear_profiles(list);
    for (int i = 0; i < GLZ_MAX_PROFILES; i++)
        ASSERT_TRUE(glz_add_profile(list, "x"));
    EXPECT_FALSE(glz_add_profile(list, "y"));
    EXPECT_EQ(list->items, GLZ_MAX_PROFILES);
    EXPECT_STREQ(list->item[GLZ_MAX_PROFILES].name, "New Profile");
}

TEST_F(Profiles, FileHoldsTheCountAndEachRecordFieldByField)
{
    glz_clear_profiles(list);
    ASSERT_TRUE(glz_add_profile(list, "Guest"));
    ASSERT_TRUE(glz_save_profiles(list, path.c_str()));
    Bytes guest = glz_test_read_file(path);
    ASSERT_EQ(guest.size(), 160u);
    Bytes want = {1, 0, 0, 0, 'G', 'u', 'e', 's', 't'};
    want.resize(160, 0);
    EXPECT_EQ(guest, want);

    // Round trip of counters, the whole 32-bit range included.
    ASSERT_TRUE(glz_add_profile(list, "Bo"));
    GLZ_PROFILE &p = list->item[1];
    p.character = 0xDEADBEEFu;
    p.wins = 1;
    p.losses = 2;
    p.games_played = 3;
    p.shots = 0xFFFFFFFFu;
    p.hits = 5;
    p.times_hit = 6;
    ASSERT_TRUE(glz_save_profiles(list, path.c_str()));
    GLZ_PROFILES *back = new GLZ_PROFILES();
    ASSERT_TRUE(glz_load_profiles(back, path.c_str()));
    EXPECT_FALSE(glz_profiles_file_kept);
    ASSERT_EQ(back->items, 2);
    EXPECT_EQ(memcmp(&back->item[1], &p, sizeof(p)), 0);
    EXPECT_STREQ(back->item[2].name, "New Profile");
    delete back;

    // The largest list.
    Bytes full = profiles_file(255, 255);
    ASSERT_TRUE(glz_test_write_file(path, full));
    ASSERT_TRUE(glz_load_profiles(list, path.c_str()));
    EXPECT_EQ(list->items, 255);
    EXPECT_STREQ(list->item[254].name, "P254");
    EXPECT_EQ(list->item[254].times_hit, 2546u);
    EXPECT_STREQ(list->item[255].name, "New Profile");
    ASSERT_TRUE(glz_save_profiles(list, path.c_str()));
    EXPECT_EQ(glz_test_read_file(path), full);

    // An empty list is a valid file.
    ASSERT_TRUE(glz_test_write_file(path, profiles_file(0, 0)));
    ASSERT_TRUE(glz_load_profiles(list, path.c_str()));
    EXPECT_EQ(list->items, 0);
    EXPECT_STREQ(list->item[0].name, "New Profile");
}

TEST_F(Profiles, MissingFileChangesNothing)
{
    glz_clear_profiles(list);
    ASSERT_TRUE(glz_add_profile(list, "Guest"));
    EXPECT_FALSE(glz_load_profiles(list, path.c_str()));
    EXPECT_FALSE(glz_profiles_file_kept);
    EXPECT_EQ(list->items, 1);
    EXPECT_TRUE(glz_save_profiles(list, path.c_str()));
}

TEST_F(Profiles, DamagedFilesAreRefusedAndKept)
{
    Bytes unterminated = profiles_file(2, 2);
    memset(&unterminated[4 + GLZ_PROFILE_RECORD_SIZE], 'A', GLZ_PROFILE_NAME_SIZE); // second name, no zero
    Bytes short_tail = profiles_file(3, 3);
    short_tail.resize(short_tail.size() - 1);
    Bytes long_tail = profiles_file(1, 1);
    long_tail.push_back(0);
    struct {
        const char *name;
        Bytes bytes;
    } cases[] = {
        {"count 1000", profiles_file(1000, 3)},
        {"count 1000, no records", profiles_file(1000, 0)},
        {"count -1", profiles_file(-1, 1)},
        {"count 256 with 256 records", profiles_file(256, 256)},
        {"short tail", short_tail},
        {"one record missing", profiles_file(4, 3)},
        {"byte after the last record", long_tail},
        {"unterminated 128-byte name", unterminated},
        {"empty", {}},
        {"three bytes", {1, 0, 0}},
    };
    for (auto &c : cases) {
        ASSERT_TRUE(glz_test_write_file(path, c.bytes));
        glz_clear_profiles(list);
        ASSERT_TRUE(glz_add_profile(list, "Guest"));
        EXPECT_FALSE(glz_load_profiles(list, path.c_str())) << c.name;
        EXPECT_TRUE(glz_profiles_file_kept) << c.name;
        // Nothing taken from the file.
        EXPECT_EQ(list->items, 1) << c.name;
        EXPECT_STREQ(list->item[0].name, "Guest");
        EXPECT_STREQ(list->item[1].name, "New Profile");
        // Saving over it is refused; the bytes stay.
        EXPECT_FALSE(glz_save_profiles(list, path.c_str())) << c.name;
        EXPECT_EQ(glz_test_read_file(path), c.bytes) << c.name;
    }
    // Another file is still written, and a good load lifts the protection.
    std::string other = path + ".other";
    EXPECT_TRUE(glz_save_profiles(list, other.c_str()));
    EXPECT_TRUE(glz_load_profiles(list, other.c_str()));
    EXPECT_FALSE(glz_profiles_file_kept);
    EXPECT_TRUE(glz_save_profiles(list, path.c_str()));
    EXPECT_EQ(glz_test_read_file(path).size(), 160u);
}

TEST_F(Profiles, NamesInMemoryAlwaysEndInAZero)
{
    // A name filling all 128 bytes in memory is written terminated.
    glz_clear_profiles(list);
    ASSERT_TRUE(glz_add_profile(list, "x"));
    memset(list->item[0].name, 'Z', GLZ_PROFILE_NAME_SIZE);
    ASSERT_TRUE(glz_save_profiles(list, path.c_str()));
    ASSERT_TRUE(glz_load_profiles(list, path.c_str()));
    EXPECT_EQ(std::string(list->item[0].name), std::string(127, 'Z'));
    // A loaded name keeps the bytes after its zero out of reach.
    Bytes b = profiles_file(1, 1);
    memset(&b[4 + 3], 'q', GLZ_PROFILE_NAME_SIZE - 4); // "P0\0" then junk up to the last byte
    b[4 + GLZ_PROFILE_NAME_SIZE - 1] = 0;
    ASSERT_TRUE(glz_test_write_file(path, b));
    ASSERT_TRUE(glz_load_profiles(list, path.c_str()));
    EXPECT_STREQ(list->item[0].name, "P0");
}
