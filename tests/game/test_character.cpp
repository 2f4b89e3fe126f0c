// The character record and the ".zqc" file: byte-exact round trips of all
// 80 states and the sound slots, the header rules, and refusal of damaged or
// out-of-bounds files.
#include "glz_test.h"
#include "game/file/file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

typedef std::vector<unsigned char> Bytes;

class CharacterTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(al_install_system(ALLEGRO_VERSION_INT, NULL));
        ASSERT_TRUE(al_init_image_addon());
        ASSERT_TRUE(al_install_audio());
        al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
    }
    void TearDown() override { al_uninstall_system(); }
};

// An animation of one w x h bitmap and `frames` frames of that size.
KVF_ANIMATION *make_animation(int w, int h, int frames)
{
    KVF_ANIMATION *animation = kvf_create_animation();
    ALLEGRO_BITMAP *bitmap = al_create_bitmap(w, h);
    ALLEGRO_STATE state;
    al_store_state(&state, ALLEGRO_STATE_TARGET_BITMAP);
    al_set_target_bitmap(bitmap);
    al_clear_to_color(al_map_rgba(w * 10, h * 10, 77, 255));
    al_restore_state(&state);
    kvf_animation_add_bitmap(animation, bitmap);
    for (int i = 0; i < frames; i++)
        kvf_animation_add_frame(animation, 0, (float)i, 0, 0, (float)w, (float)h, 0, 2, 0);
    return animation;
}

ALLEGRO_SAMPLE *make_sample(int frames, ALLEGRO_AUDIO_DEPTH depth, ALLEGRO_CHANNEL_CONF conf, int seed)
{
    size_t size = (size_t)frames * al_get_channel_count(conf) * al_get_audio_depth_size(depth);
    unsigned char *buffer = (unsigned char *)al_malloc(size);
    for (size_t i = 0; i < size; i++)
        buffer[i] = (unsigned char)(i * 13 + seed);
    return al_create_sample(buffer, frames, 11025, depth, conf, true);
}

// A character using every field: 3 animations, every state different, and
// sounds in slots 14 and 33 only.
GLZ_CHARACTER *make_full_character()
{
    GLZ_CHARACTER *c = glz_create_character();
    snprintf(c->name, sizeof(c->name), "Splotch");
    snprintf(c->author, sizeof(c->author), "Test Author");
    snprintf(c->comment, sizeof(c->comment), "Every field set.");
    c->animation[0] = make_animation(8, 6, 1);
    c->animation[1] = make_animation(10, 4, 2);
    c->animation[2] = make_animation(5, 7, 1);
    c->animations = 3;
    for (int s = 0; s < GLZ_CHARACTER_STATES; s++) {
        GLZ_CHARACTER_STATE *state = &c->state[s];
        state->frame[0].pieces = s % 5;
        for (int i = 0; i < state->frame[0].pieces; i++) {
            GLZ_CHARACTER_PIECE *p = &state->frame[0].piece[i];
            p->animation = (s + i) % 3;
            p->x = s + 0.25f;
            p->y = -i - 0.5f;
            p->angle = 0.125f * i;
            p->flags = i & 3;
        }
        state->paintball.animation = s % 3;
        state->paintball.x = s * 0.5f;
        state->paintball.y = 1.5f;
        state->paintball.angle = 0.75f;
        state->particle.animation = (s + 1) % 3;
        state->particle.x = 2;
        state->particle.y = -3;
        state->box[0] = s;
        state->box[1] = -s;
        state->box[2] = 20 + s;
        state->box[3] = 30 + s;
        state->flags = s * 3;
    }
    c->paintball_radius = 4;
    c->flags = 0x02;
    c->sample[14] = make_sample(9, ALLEGRO_AUDIO_DEPTH_UINT8, ALLEGRO_CHANNEL_CONF_1, 1);
    c->sample[33] = make_sample(5, ALLEGRO_AUDIO_DEPTH_INT16, ALLEGRO_CHANNEL_CONF_2, 2);
    return c;
}

Bytes save_to_bytes(GLZ_CHARACTER *c)
{
    std::string path = glz_test_temp_dir() + "/saved.zqc";
    EXPECT_EQ(glz_save_character(c, path.c_str()), 1);
    return glz_test_read_file(path);
}

GLZ_CHARACTER *load_bytes(Bytes &bytes, bool atlas = false)
{
    ALLEGRO_FILE *fp = al_open_memfile(bytes.data(), (int64_t)bytes.size(), "r");
    GLZ_CHARACTER *c = glz_load_character_f(fp, "memory.zqc", atlas);
    al_fclose(fp);
    return c;
}

bool empty_character(const GLZ_CHARACTER *c)
{
    static const GLZ_CHARACTER zero = GLZ_CHARACTER();
    GLZ_CHARACTER copy = *c;
    copy.atlas = NULL;
    return memcmp(&copy, &zero, sizeof(zero)) == 0;
}

TEST_F(CharacterTest, RoundTripsAllStatesAndSoundsByteForByte)
{
    GLZ_CHARACTER *source = make_full_character();
    Bytes first = save_to_bytes(source);
    ASSERT_GT(first.size(), 16u);
    EXPECT_EQ(Bytes(first.begin(), first.begin() + 16),
              Bytes({'G', 'L', 'Z', 'C', 'H', 'A', 'R', 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    GLZ_CHARACTER *c = load_bytes(first);
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->name, "Splotch");
    EXPECT_STREQ(c->author, "Test Author");
    EXPECT_STREQ(c->comment, "Every field set.");
    EXPECT_EQ(c->animations, 3);
    EXPECT_EQ(c->animation[1]->frames, 2);
    EXPECT_EQ(c->atlas, nullptr);
    EXPECT_EQ(c->paintball_radius, 4);
    EXPECT_EQ(c->flags, 0x02);
    const float half[3][2] = {{4, 3}, {5, 2}, {2.5f, 3.5f}};
    for (int s = 0; s < GLZ_CHARACTER_STATES; s++) {
        SCOPED_TRACE(s);
        const GLZ_CHARACTER_STATE &got = c->state[s], &want = source->state[s];
        ASSERT_EQ(got.frame[0].pieces, s % 5);
        for (int i = 0; i < got.frame[0].pieces; i++) {
            const GLZ_CHARACTER_PIECE &p = got.frame[0].piece[i], &q = want.frame[0].piece[i];
            EXPECT_EQ(p.animation, q.animation);
            EXPECT_FLOAT_EQ(p.x, q.x);
            EXPECT_FLOAT_EQ(p.y, q.y);
            EXPECT_FLOAT_EQ(p.angle, q.angle);
            EXPECT_EQ(p.flags, q.flags);
            EXPECT_EQ(p.cx, 0.0f); // drawn pieces keep centre 0, 0
            EXPECT_EQ(p.cy, 0.0f);
        }
        EXPECT_EQ(got.frame[1].pieces, 0);
        EXPECT_EQ(got.paintball.animation, s % 3);
        EXPECT_FLOAT_EQ(got.paintball.x, s * 0.5f);
        // The muzzle turns about the middle of frame 0 of its animation.
        EXPECT_EQ(got.paintball.cx, half[s % 3][0]);
        EXPECT_EQ(got.paintball.cy, half[s % 3][1]);
        EXPECT_EQ(got.particle.animation, (s + 1) % 3);
        EXPECT_EQ(got.particle.cx, 0.0f);
        EXPECT_FLOAT_EQ(got.particle.y, -3.0f);
        for (int k = 0; k < 4; k++)
            EXPECT_EQ(got.box[k], want.box[k]);
        EXPECT_EQ(got.flags, s * 3);
    }
    for (int i = 0; i < GLZ_CHARACTER_MAX_SAMPLES; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(c->sample[i] != NULL, i == 14 || i == 33);
    }
    ASSERT_NE(c->sample[33], nullptr);
    EXPECT_EQ(al_get_sample_length(c->sample[33]), 5u);
    EXPECT_EQ(memcmp(al_get_sample_data(c->sample[33]), al_get_sample_data(source->sample[33]), 20), 0);

    EXPECT_EQ(save_to_bytes(c), first);
    glz_destroy_character(c);
    glz_destroy_character(source);
}

TEST_F(CharacterTest, HeaderRulesReservedBytesVersionAndMagic)
{
    GLZ_CHARACTER *source = make_full_character();
    Bytes good = save_to_bytes(source);
    glz_destroy_character(source);

    // Bytes 8 to 14 are never examined.
    Bytes reserved = good;
    for (int i = 8; i < 15; i++)
        reserved[i] = (unsigned char)(0xA0 + i);
    GLZ_CHARACTER *c = load_bytes(reserved);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->animations, 3);
    glz_destroy_character(c);

    // Version 1: an empty record, still returned; with the atlas flag the
    // (empty) atlas is made.
    Bytes version = good;
    version[15] = 1;
    c = load_bytes(version, true);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(empty_character(c));
    EXPECT_NE(c->atlas, nullptr);
    glz_destroy_character(c);

    for (int at : {0, 3, 6, 7}) {
        SCOPED_TRACE(at);
        Bytes bad = good;
        bad[at] ^= 0x20;
        EXPECT_EQ(load_bytes(bad), nullptr);
    }
    Bytes header_only(good.begin(), good.begin() + 12);
    EXPECT_EQ(load_bytes(header_only), nullptr);
}

TEST_F(CharacterTest, AtlasIsMadeOnRequestAndOptionalWhenItCannotBe)
{
    GLZ_CHARACTER *source = make_full_character();
    Bytes good = save_to_bytes(source);
    glz_destroy_character(source);

    GLZ_CHARACTER *c = load_bytes(good, true);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->atlas, nullptr);
    EXPECT_EQ(c->atlas->bitmaps, 3);
    EXPECT_EQ(al_get_parent_bitmap(c->animation[0]->data->bitmap[0]), c->atlas->page);
    glz_destroy_character(c);

    // Every atlas slot taken: the character comes without one.
    std::vector<KVF_ATLAS *> taken;
    for (KVF_ATLAS *a; (a = kvf_create_atlas(16, 16)) != NULL;)
        taken.push_back(a);
    c = load_bytes(good, true);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->atlas, nullptr);
    EXPECT_EQ(c->animations, 3);
    glz_destroy_character(c);
    for (KVF_ATLAS *a : taken)
        kvf_destroy_atlas(a);
}

// Offsets in a small character: one animation (A), a second with no
// frames (B), every state with one piece of animation 0 and all floats 0.
struct Small {
    Bytes bytes;
    size_t state0; // offset of state 0's piece count
};

Small make_small(bool with_sound = true)
{
    GLZ_CHARACTER *c = glz_create_character();
    c->animation[0] = make_animation(6, 6, 1);
    c->animation[1] = make_animation(6, 6, 0);
    c->animations = 2;
    for (int s = 0; s < GLZ_CHARACTER_STATES; s++)
        c->state[s].frame[0].pieces = 1;
    if (with_sound)
        c->sample[0] = make_sample(3, ALLEGRO_AUDIO_DEPTH_UINT8, ALLEGRO_CHANNEL_CONF_1, 5);
    Small small;
    small.bytes = save_to_bytes(c);
    static unsigned char space[1 << 16];
    ALLEGRO_FILE *fp = al_open_memfile(space, sizeof(space), "w");
    EXPECT_TRUE(kvf_save_animation_f(c->animation[0], fp));
    EXPECT_TRUE(kvf_save_animation_f(c->animation[1], fp));
    small.state0 = 16 + 512 + 2 + (size_t)al_ftell(fp);
    al_fclose(fp);
    glz_destroy_character(c);
    return small;
}

void put16(Bytes &b, size_t at, int v)
{
    b[at] = (unsigned char)(v & 0xFF);
    b[at + 1] = (unsigned char)((v >> 8) & 0xFF);
}

TEST_F(CharacterTest, RefusesCountsAndIndicesOutOfBounds)
{
    Small small = make_small();
    GLZ_CHARACTER *c = load_bytes(small.bytes);
    ASSERT_NE(c, nullptr) << "the unpatched file loads";
    glz_destroy_character(c);

    // State layout with zero floats: count 2, piece 2+27+4, paintball 2+27,
    // particle 2+27, box 8, flags 4.
    const size_t piece = small.state0 + 2, paintball = piece + 33, particle = paintball + 29;
    struct Case {
        const char *what;
        size_t at;
        int value;
        bool loads;
    } cases[] = {
        {"129 animations", 16 + 512, 129, false},
        {"negative animation count", 16 + 512, -1, false},
        {"5 pieces", small.state0, 5, false},
        {"negative piece count", small.state0, -2, false},
        {"piece animation beyond the count", piece, 2, false},
        {"negative piece animation", piece, -1, false},
        {"piece animation without frames", piece, 1, false},
        {"paintball animation beyond the count", paintball, 2, false},
        {"paintball animation without frames", paintball, 1, false},
        {"particle animation beyond the count", particle, 2, false},
        {"particle animation without frames", particle, 1, true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        Bytes bad = small.bytes;
        put16(bad, k.at, k.value);
        c = load_bytes(bad);
        EXPECT_EQ(c != NULL, k.loads);
        glz_destroy_character(c);
    }
}

TEST_F(CharacterTest, EveryTruncationFailsAndFreesWhatItMade)
{
    Small small = make_small();
    // The sound is the last item: a WAV cut short anywhere must fail too.
    for (size_t size = 1; size < small.bytes.size(); size += size < small.bytes.size() - 80 ? 37 : 1) {
        SCOPED_TRACE(size);
        Bytes cut(small.bytes.begin(), small.bytes.begin() + size);
        GLZ_CHARACTER *c = load_bytes(cut);
        EXPECT_EQ(c, nullptr);
        glz_destroy_character(c);
    }
}

TEST_F(CharacterTest, PathFormsAndMissingFiles)
{
    GLZ_CHARACTER *source = make_full_character();
    std::string path = glz_test_temp_dir() + "/hero.zqc";
    EXPECT_EQ(glz_save_character(source, path.c_str()), 1);
    EXPECT_EQ(glz_save_character(source, (glz_test_temp_dir() + "/no/such/dir.zqc").c_str()), 0);
    glz_destroy_character(source);
    GLZ_CHARACTER *c = glz_load_character(path.c_str(), false);
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->name, "Splotch");
    glz_destroy_character(c);
    EXPECT_EQ(glz_load_character((glz_test_temp_dir() + "/missing.zqc").c_str(), false), nullptr);
    EXPECT_EQ(glz_load_character_f(NULL, "x", false), nullptr);
    glz_destroy_character(NULL);
}

// The state names follow action * 16 + facing * 8 + aim over the whole list.
TEST(CharacterStates, NamesMatchTheirNumbers)
{
    struct Case {
        int state, action, facing, aim;
    } cases[] = {
        {GLZ_CHARACTER_STATE_STAND_R_R, 0, 0, 0}, {GLZ_CHARACTER_STATE_STAND_R_DR, 0, 0, 1},
        {GLZ_CHARACTER_STATE_STAND_L_L, 0, 1, 4}, {GLZ_CHARACTER_STATE_STAND_L_UR, 0, 1, 7},
        {GLZ_CHARACTER_STATE_WALK_R_R, 1, 0, 0},  {GLZ_CHARACTER_STATE_WALK_L_UL, 1, 1, 5},
        {GLZ_CHARACTER_STATE_JUMP_R_U, 2, 0, 6},  {GLZ_CHARACTER_STATE_JUMP_L_UL, 2, 1, 5},
        {GLZ_CHARACTER_STATE_FALL_R_D, 3, 0, 2},  {GLZ_CHARACTER_STATE_FALL_L_L, 3, 1, 4},
        {GLZ_CHARACTER_STATE_DUCK_R_R, 4, 0, 0},  {GLZ_CHARACTER_STATE_DUCK_L_L, 4, 1, 4},
        {GLZ_CHARACTER_STATE_DUCK_L_UR, 4, 1, 7},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.state, GLZ_CHARACTER_STATE(c.action, c.facing, c.aim));
    EXPECT_EQ(GLZ_CHARACTER_STATE_JUMP_L_UL, 45);
    EXPECT_EQ(GLZ_CHARACTER_STATE_DUCK_L_L, 76);
    EXPECT_EQ(GLZ_CHARACTER_STATE_DUCK_L_UR + 1, GLZ_CHARACTER_STATES);
}

// Without a sound card the character still loads, without its sounds.
TEST(CharacterNoAudio, LoadsWithoutSounds)
{
    glz_test_disable_audio();
    ASSERT_TRUE(al_install_system(ALLEGRO_VERSION_INT, NULL));
    ASSERT_TRUE(al_init_image_addon());
    EXPECT_FALSE(al_install_audio());
    al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
    // Slot 0 gets a hand-made 8-bit mono WAV of 3 bytes; slot 1 stays empty.
    Bytes bytes = make_small(false).bytes;
    const unsigned char wav[] = {'R', 'I', 'F', 'F', 39,  0,   0,   0,   'W',  'A',  'V', 'E', 'f',  'm',  't', ' ',
                                 16,  0,   0,   0,   1,   0,   1,   0,   0x11, 0x2B, 0,   0,   0x11, 0x2B, 0,   0,
                                 1,   0,   8,   0,   'd', 'a', 't', 'a', 3,    0,    0,   0,   1,    2,    3};
    size_t slots = bytes.size() - GLZ_CHARACTER_MAX_SAMPLES;
    bytes[slots] = 1;
    bytes.insert(bytes.begin() + (long)slots + 1, wav, wav + sizeof(wav));
    GLZ_CHARACTER *c = load_bytes(bytes);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->animations, 2);
    EXPECT_EQ(c->sample[0], nullptr);
    glz_destroy_character(c);
    al_uninstall_system();
}

} // namespace
