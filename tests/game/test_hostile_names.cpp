// Content, profiles and replays that name themselves with malformed UTF-8
// (a form above U+10FFFF, lead bytes f5 and ff, an overlong form, a
// surrogate, a stray continuation byte, a sequence cut by the end) load with
// every name mended, and the game's fonts measure and draw them.
#include "glz_test.h"
#include "game/file/file.h"
#include "game/file/preview.h"
#include "game/profile.h"
#include "game/world/replay.h"
#include "test_legacy_fixture.h"
#include "test_preview_content.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

namespace {

using namespace preview_content;
using namespace legacy_fixture;

typedef std::vector<unsigned char> Bytes;

// "N<bytes>" as a name, and what it reads back as.
struct HostileName {
    std::string raw, mended;
};
const HostileName names[] = {
    {"N\xf4\x90\x80\x80", "N?"}, {"N\xf5\x80\x80\x80", "N?"}, {"N\xff", "N?"},
    {"N\xc0\x80", "N?"},         {"N\xed\xa0\x80", "N?"},     {"N\x80", "N?"},
    {"N\xe2\x82", "N?"},
};

class HostileNames : public LegacyTest {
  protected:
    void SetUp() override
    {
        LegacyTest::SetUp();
        alarm(60); // a hang in the text routines fails the case
        ASSERT_TRUE(al_init_font_addon());
        font = kvf_load_bitmap_font((glz_test_source_dir() + "/data/fonts/comic_16.pcx").c_str());
        ASSERT_NE(font, nullptr);
        target = al_create_bitmap(320, 32);
        al_set_target_bitmap(target);
        dir = glz_test_make_dir("hostile_names");
    }
    void TearDown() override
    {
        al_destroy_font(font);
        al_destroy_bitmap(target);
        LegacyTest::TearDown();
        alarm(0);
    }
    // The text is valid, measured as what it reads and drawn.
    void shown(const char *text, const std::string &expected)
    {
        EXPECT_EQ(std::string(text), expected);
        EXPECT_TRUE(kvf_utf8_check(text, strlen(text) + 1));
        EXPECT_GT(kvf_get_allegro_text_width(font, text), kvf_get_allegro_text_width(font, "N"));
        kvf_draw_allegro_text(font, al_map_rgb(255, 255, 255), 2, 2, 0, text);
    }
    ALLEGRO_FONT *font = NULL;
    ALLEGRO_BITMAP *target = NULL;
    std::string dir;
};

TEST_F(HostileNames, LevelsAndTheirPreviews)
{
    for (const HostileName &n : names) {
        SCOPED_TRACE(n.mended);
        std::string path = dir + "/level.zql", preview = dir + "/level.zqp";
        ASSERT_TRUE(write_level(path, n.raw.c_str()));
        GLZ_LEVEL *level = glz_load_level(path.c_str(), false);
        ASSERT_NE(level, nullptr);
        shown(level->name, n.mended);
        shown(level->author, "Maker of " + n.mended);
        shown(level->comment, "About " + n.mended);
        glz_destroy_level(level);
        ASSERT_TRUE(glz_create_level_preview_from_level(path.c_str(), preview.c_str()));
        GLZ_LEVEL_PREVIEW *p = glz_load_level_preview(preview.c_str());
        ASSERT_NE(p, nullptr);
        shown(p->name, n.mended);
        glz_destroy_level_preview(p);
    }
}

TEST_F(HostileNames, CharactersAndTheirPreviews)
{
    for (const HostileName &n : names) {
        SCOPED_TRACE(n.mended);
        std::string path = dir + "/character.zqc", preview = dir + "/character.zqp";
        ASSERT_TRUE(write_character(path, n.raw.c_str()));
        GLZ_CHARACTER *c = glz_load_character(path.c_str(), false);
        ASSERT_NE(c, nullptr);
        shown(c->name, n.mended);
        shown(c->author, "Author of " + n.mended);
        glz_destroy_character(c);
        ASSERT_TRUE(glz_create_character_preview_from_character(path.c_str(), preview.c_str()));
        GLZ_CHARACTER_PREVIEW *p = glz_load_character_preview(preview.c_str());
        ASSERT_NE(p, nullptr);
        shown(p->name, n.mended);
        shown(p->comment, "Comment on " + n.mended);
        glz_destroy_character_preview(p);
    }
}

// Legacy content is named by its file name, which may hold any bytes.
TEST_F(HostileNames, LegacyContentNamedByItsFileName)
{
    for (const HostileName &n : names) {
        SCOPED_TRACE(n.mended);
        std::string level = dir + "/" + n.raw + ".zwl", character = dir + "/" + n.raw + ".zwc";
        std::string preview = dir + "/legacy.zqp";
        ASSERT_TRUE(small_level().write(level));
        ASSERT_TRUE(glz_create_level_preview_from_level(level.c_str(), preview.c_str()));
        GLZ_LEVEL_PREVIEW *lp = glz_load_level_preview(preview.c_str());
        ASSERT_NE(lp, nullptr);
        shown(lp->name, n.mended);
        glz_destroy_level_preview(lp);
        LegacyCharacterFixture fixture;
        ASSERT_TRUE(fixture.write(character));
        ASSERT_TRUE(glz_create_character_preview_from_character(character.c_str(), preview.c_str()));
        GLZ_CHARACTER_PREVIEW *cp = glz_load_character_preview(preview.c_str());
        ASSERT_NE(cp, nullptr);
        shown(cp->name, n.mended);
        glz_destroy_character_preview(cp);
    }
}

void put32(Bytes &b, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b.push_back((unsigned char)(v >> (8 * i)));
}

TEST_F(HostileNames, ProfilesFile)
{
    Bytes file;
    put32(file, sizeof(names) / sizeof(names[0]));
    for (const HostileName &n : names) {
        char name[GLZ_PROFILE_NAME_SIZE] = {};
        memcpy(name, n.raw.c_str(), n.raw.size());
        file.insert(file.end(), name, name + sizeof(name));
        for (int c = 0; c < GLZ_PROFILE_COUNTERS; c++)
            put32(file, 0);
    }
    std::string path = dir + "/glz.profiles";
    ASSERT_TRUE(glz_test_write_file(path, file));
    GLZ_PROFILES *list = new GLZ_PROFILES();
    ASSERT_TRUE(glz_load_profiles(list, path.c_str()));
    ASSERT_EQ(list->items, (int)(sizeof(names) / sizeof(names[0])));
    for (int i = 0; i < list->items; i++)
        shown(list->item[i].name, names[i].mended);
    // A profile added under such a name is mended as well.
    ASSERT_TRUE(glz_add_profile(list, "Z\xf4\x90\x80\x80"));
    shown(list->item[list->items - 1].name, "Z?");
    delete list;
}

// A replay header naming every recorded slot (version 1, 33 options).
TEST_F(HostileNames, ReplayPlayerNames)
{
    Bytes b = {'Z', 'Q', 'R', 1};
    for (int i = 0; i < 33; i++)
        put32(b, i == 0 ? 777 : 1);
    const int count = (int)(sizeof(names) / sizeof(names[0]));
    for (int slot = 0; slot < 16; slot++) {
        b.push_back(slot < count);
        if (slot >= count)
            continue;
        put32(b, 0x1234);
        const std::string &raw = names[slot].raw;
        b.push_back((unsigned char)(raw.size() + 1));
        b.push_back(0);
        b.insert(b.end(), raw.begin(), raw.end());
        b.push_back(0);
    }
    put32(b, 0x5678);
    ALLEGRO_FILE *f = al_open_memfile(b.data(), (int64_t)b.size(), "r");
    ASSERT_NE(f, nullptr);
    GLZ_REPLAY_HEADER h;
    ASSERT_EQ(glz_read_replay_header(f, &h), GLZ_REPLAY_HEADER_OK);
    al_fclose(f);
    ASSERT_EQ(h.players, count);
    for (int slot = 0; slot < count; slot++)
        shown(h.name[slot], names[slot].mended);
}

} // namespace
