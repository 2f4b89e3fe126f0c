// Legacy characters and sound banks: a whole ".zwc" made with our own writer
// read into the 12 legacy states, written again by the game's saver, damaged
// files refused without leaks, and the sound bank beside the character.
#include "glz_test.h"
#include "game/legacy/legacy.h"
#include "test_legacy_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace legacy_fixture;

class LegacyCharacterTest : public LegacyTest {
  protected:
    void SetUp() override
    {
        LegacyTest::SetUp();
        ASSERT_TRUE(al_install_audio());
        for (int i = 1; i < GLZ_LEGACY_PALETTE_COLORS; i++)
            legacy_palette[i] = al_map_rgba_f(i / 255.0f, 0.25f, 0.75f, 1.0f);
    }
};

bool is_legacy_state(int s)
{
    for (int i = 0; i < GLZ_LEGACY_STATES; i++) {
        if (glz_legacy_state_table[i] == s)
            return true;
    }
    return false;
}

TEST_F(LegacyCharacterTest, ReadsTheTwelveStates)
{
    LegacyCharacterFixture fixture;
    std::string path = glz_test_temp_dir() + "/hero.zwc";
    ASSERT_TRUE(fixture.write(path));
    GLZ_CHARACTER *c = glz_load_legacy_character(path.c_str(), false);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->flags, GLZ_CHARACTER_FLAG_LEGACY);
    EXPECT_EQ(c->animations, 30);
    EXPECT_EQ(c->paintball_radius, 6);
    EXPECT_STREQ(c->name, "");
    for (int i = 0; i < 30; i++) {
        ASSERT_NE(c->animation[i], nullptr);
        EXPECT_EQ(c->animation[i]->frames, fixture.sizes[i][2]) << "animation " << i;
        EXPECT_EQ(c->animation[i]->frame[0]->width, 2.0f * fixture.sizes[i][0]) << "animation " << i;
    }
    for (int n = 0; n < GLZ_LEGACY_STATES; n++) {
        SCOPED_TRACE(::testing::Message() << "entry " << n);
        const GLZ_CHARACTER_STATE *s = &c->state[glz_legacy_state_table[n]];
        const int32_t *second = fixture.body[n + 12]; // the later entry sets box and muzzle
        ASSERT_EQ(s->frame[0].pieces, 1);
        EXPECT_EQ(s->frame[0].piece[0].animation, 6 + n);
        EXPECT_EQ(s->frame[0].piece[0].x, 0.0f);
        ASSERT_EQ(s->frame[1].pieces, 2);
        EXPECT_EQ(s->frame[1].piece[0].animation, 18 + n);
        EXPECT_EQ(s->frame[1].piece[1].animation, 2 + glz_flash_table[n]);
        EXPECT_EQ(s->frame[1].piece[1].x, 2.0f * second[6]);
        EXPECT_EQ(s->frame[1].piece[1].y, 2.0f * second[7]);
        for (int k = 0; k < 4; k++)
            EXPECT_EQ(s->box[k], 2 * second[k]);
        EXPECT_EQ(s->paintball.animation, 0);
        EXPECT_EQ(s->paintball.x, 2.0f * second[4]);
        EXPECT_EQ(s->paintball.y, 2.0f * second[5]);
        EXPECT_EQ(s->paintball.cx, 5.0f);
        EXPECT_EQ(s->paintball.cy, 4.0f);
        EXPECT_EQ(s->particle.animation, 1);
        EXPECT_EQ(s->particle.x, 0.0f);
        EXPECT_EQ(s->particle.cx, 6.0f);
        EXPECT_EQ(s->particle.cy, 7.0f);
    }
    GLZ_CHARACTER_STATE empty;
    memset(&empty, 0, sizeof(empty));
    for (int s = 0; s < GLZ_CHARACTER_STATES; s++) {
        if (!is_legacy_state(s)) {
            EXPECT_EQ(memcmp(&c->state[s], &empty, sizeof(empty)), 0) << "state " << s;
        }
    }
    glz_destroy_character(c);
    EXPECT_EQ(kvf_resources, 0);
}

TEST_F(LegacyCharacterTest, PaintballRadius)
{
    struct Case {
        int32_t last;
        int radius;
    } cases[] = {{0, 1}, {3, 6}, {-2, 1}, {1, 2}};
    std::string path = glz_test_temp_dir() + "/radius.zwc";
    for (const Case &c : cases) {
        LegacyCharacterFixture fixture;
        fixture.tail[5] = c.last;
        fixture.tail[0] = 0x7FFFFFFF; // only the last value is looked at
        ASSERT_TRUE(fixture.write(path));
        GLZ_CHARACTER *character = glz_load_legacy_character(path.c_str(), false);
        ASSERT_NE(character, nullptr);
        EXPECT_EQ(character->paintball_radius, c.radius) << "last value " << c.last;
        glz_destroy_character(character);
    }
}

// The game's own saver writes a legacy character out and its reader takes
// it back with the drawn states, muzzles, boxes and flags intact.
TEST_F(LegacyCharacterTest, GameSaverWritesItAgain)
{
    LegacyCharacterFixture fixture;
    std::string path = glz_test_temp_dir() + "/hero.zwc";
    ASSERT_TRUE(fixture.write(path));
    GLZ_CHARACTER *c = glz_load_legacy_character(path.c_str(), false);
    ASSERT_NE(c, nullptr);
    std::string saved = glz_test_temp_dir() + "/hero.zqc";
    ASSERT_EQ(glz_save_character(c, saved.c_str()), 1);
    GLZ_CHARACTER *back = glz_load_character(saved.c_str(), false);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->animations, c->animations);
    EXPECT_EQ(back->paintball_radius, c->paintball_radius);
    EXPECT_EQ(back->flags, GLZ_CHARACTER_FLAG_LEGACY);
    for (int s = 0; s < GLZ_CHARACTER_STATES; s++) {
        SCOPED_TRACE(::testing::Message() << "state " << s);
        const GLZ_CHARACTER_STATE *a = &c->state[s], *b = &back->state[s];
        EXPECT_EQ(memcmp(&a->frame[0], &b->frame[0], sizeof(a->frame[0])), 0);
        EXPECT_EQ(a->paintball.animation, b->paintball.animation);
        EXPECT_EQ(a->paintball.x, b->paintball.x);
        EXPECT_EQ(a->paintball.y, b->paintball.y);
        if (is_legacy_state(s)) { // the others get centres from the game's reader
            EXPECT_EQ(memcmp(&a->paintball, &b->paintball, sizeof(a->paintball)), 0);
        }
        EXPECT_EQ(a->particle.animation, b->particle.animation);
        EXPECT_EQ(memcmp(a->box, b->box, sizeof(a->box)), 0);
    }
    glz_destroy_character(back);
    glz_destroy_character(c);
}

TEST_F(LegacyCharacterTest, DamagedFilesAreRefused)
{
    struct Case {
        const char *what;
        void (*spoil)(LegacyCharacterFixture *f);
        size_t cut;
    } cases[] = {
        {"paintball not present", [](LegacyCharacterFixture *f) { f->present[0] = 0; }, 0},
        {"particle not present", [](LegacyCharacterFixture *f) { f->present[1] = 0; }, 0},
        {"last flash not present", [](LegacyCharacterFixture *f) { f->present[5] = 0; }, 0},
        {"body entry 17 not present", [](LegacyCharacterFixture *f) { f->present[6 + 17] = 0; }, 0},
        {"broken paintball animation", [](LegacyCharacterFixture *f) { f->broken_animation = 0; }, 0},
        {"broken particle animation", [](LegacyCharacterFixture *f) { f->broken_animation = 1; }, 0},
        {"broken flash animation", [](LegacyCharacterFixture *f) { f->broken_animation = 3; }, 0},
        {"broken body animation", [](LegacyCharacterFixture *f) { f->broken_animation = 29; }, 0},
        {"paintball animation without frames", [](LegacyCharacterFixture *f) { f->sizes[0][2] = 0; }, 0},
        {"particle animation without frames", [](LegacyCharacterFixture *f) { f->sizes[1][2] = 0; }, 0},
        {"box length whose double overflows", [](LegacyCharacterFixture *f) { f->body[4][2] = 0x40000000; }, 0},
        {"flash length whose double overflows", [](LegacyCharacterFixture *f) { f->body[20][7] = -0x40000001; }, 0},
        {"radius whose double overflows", [](LegacyCharacterFixture *f) { f->tail[5] = 0x7FFFFFFF; }, 0},
        {"last radius byte missing", [](LegacyCharacterFixture *) {}, 1},
        {"cut inside the last body animation", [](LegacyCharacterFixture *) {}, 6 * 4 + 8 * 4 + 3},
    };
    std::string path = glz_test_temp_dir() + "/bad.zwc";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LegacyCharacterFixture fixture;
        c.spoil(&fixture);
        ASSERT_TRUE(fixture.write(path, c.cut));
        EXPECT_EQ(glz_load_legacy_character(path.c_str(), false), nullptr);
        EXPECT_EQ(kvf_resources, 0) << "tracked bitmaps left behind";
    }
    EXPECT_EQ(glz_load_legacy_character((glz_test_temp_dir() + "/none.zwc").c_str(), false), nullptr);
}

TEST_F(LegacyCharacterTest, AtlasHoldsEveryAnimation)
{
    LegacyCharacterFixture fixture;
    std::string path = glz_test_temp_dir() + "/hero.zwc";
    ASSERT_TRUE(fixture.write(path));
    GLZ_CHARACTER *c = glz_load_legacy_character(path.c_str(), true);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->atlas, nullptr);
    for (int i = 0; i < c->animations; i++) {
        for (int b = 0; b < c->animation[i]->data->bitmaps; b++)
            EXPECT_TRUE(al_is_sub_bitmap(c->animation[i]->data->bitmap[b])) << "animation " << i;
    }
    glz_destroy_character(c);
}

TEST_F(LegacyCharacterTest, SoundBankBesideTheCharacter)
{
    LegacyCharacterFixture fixture;
    std::string dir = glz_test_make_dir("bank.d");
    std::string path = dir + "/hero.zwc";
    ASSERT_TRUE(fixture.write(path));
    write_bank(dir + "/hero.zws", {14, 33});

    // Without sound the bank is not read.
    kvf_flags &= ~KVF_USE_SOUND;
    GLZ_CHARACTER *c = glz_load_legacy_character(path.c_str(), false);
    ASSERT_NE(c, nullptr);
    for (int i = 0; i < GLZ_CHARACTER_MAX_SAMPLES; i++)
        EXPECT_EQ(c->sample[i], nullptr);
    glz_destroy_character(c);

    kvf_flags |= KVF_USE_SOUND;
    c = glz_load_legacy_character(path.c_str(), false);
    ASSERT_NE(c, nullptr);
    for (int i = 0; i < GLZ_CHARACTER_MAX_SAMPLES; i++) {
        EXPECT_EQ(c->sample[i] != NULL, i == 14 || i == 33) << "slot " << i;
    }
    ASSERT_NE(c->sample[33], nullptr);
    EXPECT_EQ(al_get_sample_length(c->sample[33]), 53u);
    glz_destroy_character(c);

    // A character file without an extension (in a directory with a dot)
    // never takes itself or anything else as its sound bank.
    std::string bare = dir + "/hero";
    ASSERT_TRUE(fixture.write(bare));
    c = glz_load_legacy_character(bare.c_str(), false);
    ASSERT_NE(c, nullptr);
    for (int i = 0; i < GLZ_CHARACTER_MAX_SAMPLES; i++)
        EXPECT_EQ(c->sample[i], nullptr);
    glz_destroy_character(c);
}

TEST_F(LegacyCharacterTest, SoundBankPaths)
{
    struct Case {
        const char *path;
        int size;
        const char *bank; // NULL: no bank
    } cases[] = {
        {"data/characters/hero.zwc", 64, "data/characters/hero.zws"},
        {"hero.old.zwc", 64, "hero.old.zws"},
        {"hero.", 64, "hero.zws"},
        {"hero", 64, NULL},
        {"dir.d/hero", 64, NULL},
        {"dir.d\\hero", 64, NULL},
        {"hero.zwc", 9, "hero.zws"},
        {"hero.zwc", 8, NULL}, // the name and its terminator do not fit
    };
    for (const Case &c : cases) {
        char buffer[64];
        bool made = glz_legacy_sound_bank_path(c.path, buffer, c.size);
        EXPECT_EQ(made, c.bank != NULL) << c.path;
        if (made && c.bank) {
            EXPECT_STREQ(buffer, c.bank) << c.path;
        }
    }
}

TEST_F(LegacyCharacterTest, SoundBankFailures)
{
    GLZ_CHARACTER *c = glz_create_character();
    std::string path = glz_test_temp_dir() + "/broken.zws";
    write_bank(path, {2}, 5);
    EXPECT_EQ(glz_legacy_load_sounds(c, path.c_str()), 0);
    EXPECT_NE(c->sample[2], nullptr) << "slots read before the broken one stay filled";
    EXPECT_EQ(c->sample[5], nullptr);

    std::string cut = glz_test_temp_dir() + "/cut.zws";
    write_bank(cut, {1});
    std::vector<unsigned char> bytes = glz_test_read_file(cut);
    bytes.resize(bytes.size() - 1);
    glz_test_write_file(cut, bytes);
    EXPECT_EQ(glz_legacy_load_sounds(c, cut.c_str()), 0);
    EXPECT_EQ(glz_legacy_load_sounds(c, (glz_test_temp_dir() + "/none.zws").c_str()), 0);

    std::string good = glz_test_temp_dir() + "/good.zws";
    write_bank(good, {});
    EXPECT_EQ(glz_legacy_load_sounds(c, good.c_str()), 1);
    glz_destroy_character(c);
}

} // namespace
