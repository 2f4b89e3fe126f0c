// Content previews: character and level preview files round trip, the
// header and version rules, bounded counts and indices, truncated files,
// previews made from character and level files (walking pose, centre,
// voice, portals, picture size within 600 by 240 and its rendering).
#include "glz_test.h"
#include "test_preview_content.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace preview_content;

// The platform's PNG reader leaks its row buffers and the bitmap lock when
// libpng gives up on a cut image; that leak is not ours to mend.
extern "C" const char *__lsan_default_suppressions(void)
{
    return "leak:_al_load_png_f\nleak:liballegro_image.so\nleak:al_lock_bitmap_region\nleak:al_create_thread\n";
}

namespace {

typedef std::vector<unsigned char> Bytes;

class PreviewTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(al_install_system(ALLEGRO_VERSION_INT, NULL));
        ASSERT_TRUE(al_init_image_addon());
        audio = al_install_audio();
        al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
        dir = glz_test_make_dir("preview");
    }
    void TearDown() override { al_uninstall_system(); }
    std::string file(const char *name) const { return dir + "/" + name; }
    bool audio = false;
    std::string dir;
};

ALLEGRO_COLOR pixel(ALLEGRO_BITMAP *bitmap, int x, int y) { return al_get_pixel(bitmap, x, y); }

bool is_color(ALLEGRO_COLOR c, float r, float g, float b)
{
    return fabsf(c.r - r) < 0.02f && fabsf(c.g - g) < 0.02f && fabsf(c.b - b) < 0.02f;
}

// Writes a character preview by hand: `version`, `animations` animations of
// 4 x 4, the pieces' animation indices, the centre only when `centre`, and
// the reserved byte 4 and byte 9 as given.
Bytes hand_character_preview(int version, int animations, const std::vector<int> &pieces, bool centre, int byte4 = 0,
                             int byte9 = 0)
{
    std::string path = glz_test_temp_dir() + "/hand.zqp";
    ALLEGRO_FILE *fp = al_fopen(path.c_str(), "wb");
    kvf_write_header(fp, "ZQCP", version);
    char texts[256 + 256 + 1024];
    memset(texts, 0, sizeof(texts));
    snprintf(texts, 256, "Hand");
    kvf_write_bytes(fp, texts, sizeof(texts));
    kvf_write_i16(fp, animations);
    for (int i = 0; i < animations; i++) {
        KVF_ANIMATION *a = make_animation(4, 4, al_map_rgb(0, 255, 0));
        kvf_save_animation_f(a, fp);
        kvf_destroy_animation(a);
    }
    kvf_write_i16(fp, (int)pieces.size());
    for (int index : pieces) {
        kvf_write_i16(fp, index);
        for (int f = 0; f < 5; f++)
            kvf_fwrite_float(fp, 1.0f + f);
        kvf_write_i32(fp, 0);
    }
    if (centre) {
        kvf_fwrite_float(fp, 7.0f);
        kvf_fwrite_float(fp, -3.0f);
    }
    kvf_write_u8(fp, 0);
    al_fclose(fp);
    Bytes bytes = glz_test_read_file(path);
    bytes[4] = (unsigned char)byte4;
    bytes[9] = (unsigned char)byte9;
    return bytes;
}

GLZ_CHARACTER_PREVIEW *load_character_bytes(const Bytes &bytes)
{
    std::string path = glz_test_temp_dir() + "/loaded.zqp";
    glz_test_write_file(path, bytes);
    return glz_load_character_preview(path.c_str());
}

GLZ_LEVEL_PREVIEW *load_level_bytes(const Bytes &bytes)
{
    std::string path = glz_test_temp_dir() + "/loaded_level.zqp";
    glz_test_write_file(path, bytes);
    return glz_load_level_preview(path.c_str());
}

TEST_F(PreviewTest, CharacterPreviewMadeFromTheWalkingPoseRoundTrips)
{
    // The pose draws animation 1 twice and animation 0 once: three clones.
    const int pose[3] = {1, 1, 0};
    const int box[4] = {-8, -30, 17, 31};
    GLZ_CHARACTER *c = make_character("Splotch", 2, pose, 3, box, audio);
    std::string character = file("splotch.zqc"), preview = file("1.zqp");
    ASSERT_EQ(glz_save_character(c, character.c_str()), 1);
    glz_destroy_character(c);

    std::vector<std::string> progress;
    static std::vector<std::string> *seen;
    seen = &progress;
    glz_set_preview_progress_callback([](const char *text) { seen->push_back(text); });
    ASSERT_TRUE(glz_create_character_preview_from_character(character.c_str(), preview.c_str()));
    glz_set_preview_progress_callback(NULL);
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_EQ(progress[0], "Generating preview: splotch.zqc");

    Bytes bytes = glz_test_read_file(preview);
    ASSERT_GT(bytes.size(), 16u);
    EXPECT_EQ(0, memcmp(bytes.data(), "ZQCP", 5));
    EXPECT_EQ(bytes[15], 1);

    GLZ_CHARACTER_PREVIEW *p = glz_load_character_preview(preview.c_str());
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->name, "Splotch");
    EXPECT_STREQ(p->author, "Author of Splotch");
    EXPECT_STREQ(p->comment, "Comment on Splotch");
    ASSERT_EQ(p->pieces, 3);
    ASSERT_EQ(p->animations, 3);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(p->piece[i].animation, i);
        EXPECT_FLOAT_EQ(p->piece[i].x, 1.5f + i);
        EXPECT_FLOAT_EQ(p->piece[i].y, -2.25f * i);
        EXPECT_FLOAT_EQ(p->piece[i].angle, 0.5f * i);
        EXPECT_EQ(p->piece[i].flags, i & 1);
        // Clone i shows the animation the pose named: 9 x 11 for 1, 8 x 10 for 0.
        ALLEGRO_BITMAP *b = kvf_animation_get_bitmap(p->animation[i], 0);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(al_get_bitmap_width(b), pose[i] == 1 ? 9 : 8);
    }
    // Integer halves: 17 / 2 - 8 = 0, 31 / 2 - 30 = -15.
    EXPECT_FLOAT_EQ(p->cx, 0.0f);
    EXPECT_FLOAT_EQ(p->cy, -15.0f);
    if (audio) {
        ASSERT_NE(p->sample, nullptr);
        EXPECT_EQ(al_get_sample_length(p->sample), 40u);
    }
    glz_destroy_character_preview(p);
}

TEST_F(PreviewTest, CharacterPreviewWithoutVoiceOrPieces)
{
    const int box[4] = {0, 0, 10, 20};
    GLZ_CHARACTER *c = make_character("Quiet", 1, NULL, 0, box, false);
    std::string character = file("quiet.zqc"), preview = file("2.zqp");
    ASSERT_EQ(glz_save_character(c, character.c_str()), 1);
    glz_destroy_character(c);
    ASSERT_TRUE(glz_create_character_preview_from_character(character.c_str(), preview.c_str()));
    GLZ_CHARACTER_PREVIEW *p = glz_load_character_preview(preview.c_str());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->pieces, 0);
    EXPECT_EQ(p->animations, 0);
    EXPECT_EQ(p->sample, nullptr);
    EXPECT_FLOAT_EQ(p->cx, 5.0f);
    EXPECT_FLOAT_EQ(p->cy, 10.0f);
    glz_destroy_character_preview(p);
}

TEST_F(PreviewTest, CharacterPreviewHeaderAndVersions)
{
    struct Case {
        const char *what;
        int version;
        bool centre;
        int byte4, byte9;
        bool loads;
        float cx;
    } cases[] = {
        {"version 1 with centre", 1, true, 0, 0, true, 7.0f},
        {"version 0 has no centre", 0, false, 0, 0, true, 0.0f},
        {"reserved bytes after byte 4 are not examined", 1, true, 0, 0x5A, true, 7.0f},
        {"byte 4 must be zero", 1, true, 1, 0, false, 0.0f},
        {"version 2 is refused", 2, true, 0, 0, false, 0.0f},
        {"version 255 is refused", 255, false, 0, 0, false, 0.0f},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        GLZ_CHARACTER_PREVIEW *p =
            load_character_bytes(hand_character_preview(k.version, 2, {1, 0}, k.centre, k.byte4, k.byte9));
        EXPECT_EQ(p != nullptr, k.loads);
        if (p) {
            EXPECT_STREQ(p->name, "Hand");
            EXPECT_EQ(p->pieces, 2);
            EXPECT_FLOAT_EQ(p->cx, k.cx);
        }
        glz_destroy_character_preview(p);
    }
    Bytes wrong = hand_character_preview(1, 0, {}, true);
    wrong[0] = 'X';
    EXPECT_EQ(load_character_bytes(wrong), nullptr);
    EXPECT_EQ(glz_load_character_preview(file("missing.zqp").c_str()), nullptr);
}

TEST_F(PreviewTest, CharacterPreviewCountsAndIndicesAreBounded)
{
    struct Case {
        const char *what;
        int animations;
        std::vector<int> pieces;
        bool loads;
    } cases[] = {
        {"four pieces on two animations", 2, {0, 1, 1, 0}, true},
        {"five pieces", 2, {0, 1, 1, 0, 0}, false},
        {"piece naming the animation count", 2, {2}, false},
        {"negative piece animation", 2, {-1}, false},
        {"piece without animations", 0, {0}, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        GLZ_CHARACTER_PREVIEW *p = load_character_bytes(hand_character_preview(1, k.animations, k.pieces, true));
        EXPECT_EQ(p != nullptr, k.loads);
        glz_destroy_character_preview(p);
    }
    // An animation count above the table: the count field follows the texts.
    Bytes bytes = hand_character_preview(1, 0, {}, true);
    const size_t count_at = 16 + 256 + 256 + 1024;
    for (int count : {129, -1, 32767}) {
        bytes[count_at] = (unsigned char)(count & 0xFF);
        bytes[count_at + 1] = (unsigned char)((count >> 8) & 0xFF);
        EXPECT_EQ(load_character_bytes(bytes), nullptr) << count;
    }
}

TEST_F(PreviewTest, TruncatedPreviewsDoNotLoad)
{
    const int pose[2] = {1, 0};
    const int box[4] = {0, 0, 8, 8};
    GLZ_CHARACTER *c = make_character("Cut", 2, pose, 2, box, audio);
    ASSERT_EQ(glz_save_character(c, file("cut.zqc").c_str()), 1);
    glz_destroy_character(c);
    ASSERT_TRUE(glz_create_character_preview_from_character(file("cut.zqc").c_str(), file("c.zqp").c_str()));
    GLZ_LEVEL *level = make_level("Cut", 20, 15, 2);
    ASSERT_EQ(glz_save_level(level, file("cut.zql").c_str()), 1);
    glz_destroy_level(level);
    ASSERT_TRUE(glz_create_level_preview_from_level(file("cut.zql").c_str(), file("l.zqp").c_str()));

    Bytes character = glz_test_read_file(file("c.zqp"));
    Bytes picture = glz_test_read_file(file("l.zqp"));
    // Every cut of the character preview fails; the level preview fails for
    // every cut of its fixed part and of the picture's first kilobyte.
    for (size_t size = 0; size < character.size(); size += (size < 1600 ? 5 : 97)) {
        Bytes cut(character.begin(), character.begin() + (long)size);
        GLZ_CHARACTER_PREVIEW *p = load_character_bytes(cut);
        EXPECT_EQ(p, nullptr) << size;
        glz_destroy_character_preview(p);
    }
    for (size_t size = 0; size < picture.size() && size < 1600 + 1024; size += 7) {
        Bytes cut(picture.begin(), picture.begin() + (long)size);
        GLZ_LEVEL_PREVIEW *p = load_level_bytes(cut);
        EXPECT_EQ(p, nullptr) << size;
        glz_destroy_level_preview(p);
    }
}

TEST_F(PreviewTest, LevelPreviewRoundTrip)
{
    GLZ_LEVEL_PREVIEW preview;
    memset(&preview, 0, sizeof(preview));
    preview.bitmap = make_bitmap(30, 12, al_map_rgb(0, 128, 255));
    preview.players = 7;
    snprintf(preview.name, sizeof(preview.name), "Canal");
    snprintf(preview.author, sizeof(preview.author), "Builder");
    snprintf(preview.comment, sizeof(preview.comment), "%s", std::string(1023, 'c').c_str());
    ASSERT_EQ(glz_save_level_preview(&preview, file("3.zqp").c_str()), 1);
    al_destroy_bitmap(preview.bitmap);

    Bytes bytes = glz_test_read_file(file("3.zqp"));
    EXPECT_EQ(0, memcmp(bytes.data(), "ZQLP", 5));
    EXPECT_EQ(bytes[15], 0);
    GLZ_LEVEL_PREVIEW *p = glz_load_level_preview(file("3.zqp").c_str());
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->name, "Canal");
    EXPECT_STREQ(p->author, "Builder");
    EXPECT_EQ(strlen(p->comment), 1023u);
    EXPECT_EQ(p->players, 7);
    EXPECT_EQ(al_get_bitmap_width(p->bitmap), 30);
    EXPECT_EQ(al_get_bitmap_height(p->bitmap), 12);
    EXPECT_TRUE(is_color(pixel(p->bitmap, 5, 5), 0.0f, 128 / 255.0f, 1.0f));
    glz_destroy_level_preview(p);

    struct Case {
        const char *what;
        size_t at;
        unsigned char value;
    } refused[] = {
        {"version 1", 15, 1},
        {"byte 4", 4, 2},
        {"magic", 3, 'Q'},
        {"negative players", 16 + 256 + 256 + 1024 + 1, 0xFF},
    };
    for (const Case &k : refused) {
        Bytes damaged = bytes;
        damaged[k.at] = k.value;
        EXPECT_EQ(load_level_bytes(damaged), nullptr) << k.what;
    }
    Bytes reserved = bytes;
    reserved[10] = 0x77; // bytes 5 to 14 are not examined
    GLZ_LEVEL_PREVIEW *r = load_level_bytes(reserved);
    EXPECT_NE(r, nullptr);
    glz_destroy_level_preview(r);
}

TEST_F(PreviewTest, LevelPictureSizeStaysWithin600By240)
{
    struct Case {
        int tiles_w, tiles_h;
        int width, height;
    } cases[] = {
        {100, 20, 600, 120}, // 3200 x 640: 1200 wide is too wide, so 640 * 600 / 3200 high
        {20, 15, 320, 240},  // 640 x 480
        {40, 8, 600, 120},   // 1280 x 256: 1200 wide, then 256 * 600 / 1280
        {10, 10, 240, 240},  // square
        {3, 90, 8, 240},     // tall: 96 * 240 / 2880 = 8
        {1, 400, 1, 240},    // very tall: less than a pixel, kept at one
    };
    for (const Case &k : cases) {
        int w = 0, h = 0;
        ASSERT_TRUE(glz_level_preview_size(k.tiles_w * 32, k.tiles_h * 32, &w, &h));
        EXPECT_EQ(w, k.width) << k.tiles_w << " x " << k.tiles_h;
        EXPECT_EQ(h, k.height) << k.tiles_w << " x " << k.tiles_h;
    }
    int w, h;
    EXPECT_FALSE(glz_level_preview_size(0, 480, &w, &h));
    EXPECT_FALSE(glz_level_preview_size(640, -32, &w, &h));

    // Through a level file: a 100 by 20 tile level gets a 600 by 120 picture.
    GLZ_LEVEL *level = make_level("Long", 100, 20, 3);
    ASSERT_EQ(glz_save_level(level, file("long.zql").c_str()), 1);
    glz_destroy_level(level);
    GLZ_LEVEL_PREVIEW *p = glz_make_level_preview(file("long.zql").c_str());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(al_get_bitmap_width(p->bitmap), 600);
    EXPECT_EQ(al_get_bitmap_height(p->bitmap), 120);
    EXPECT_EQ(p->players, 3);
    EXPECT_STREQ(p->name, "Long");
    glz_destroy_level_preview(p);
}

TEST_F(PreviewTest, LevelPictureShowsTheLevelScaledIntoThePicture)
{
    // 20 x 15 tiles (640 x 480) into 320 x 240: half scale. The red floor on
    // the bottom tile row (448 to 479) covers picture rows 224 to 239; the
    // rest is black.
    GLZ_LEVEL *level = make_level("Floor", 20, 15, 0);
    ALLEGRO_BITMAP *picture = glz_render_level_picture(level);
    ASSERT_NE(picture, nullptr);
    ASSERT_EQ(al_get_bitmap_width(picture), 320);
    ASSERT_EQ(al_get_bitmap_height(picture), 240);
    for (int x : {0, 100, 319}) {
        EXPECT_TRUE(is_color(pixel(picture, x, 239), 1, 0, 0)) << x;
        EXPECT_TRUE(is_color(pixel(picture, x, 225), 1, 0, 0)) << x;
        EXPECT_TRUE(is_color(pixel(picture, x, 222), 0, 0, 0)) << x;
        EXPECT_TRUE(is_color(pixel(picture, x, 10), 0, 0, 0)) << x;
    }
    al_destroy_bitmap(picture);

    // Bounds starting inside the level move the camera: rows from 5 on are
    // shown, so the floor lies at the bottom of a 10-row picture.
    level->bound_top = 5;
    picture = glz_render_level_picture(level);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(al_get_bitmap_width(picture), 480);
    EXPECT_EQ(al_get_bitmap_height(picture), 240);
    al_destroy_bitmap(picture);

    // A solid layer draws tile 0 too, copied without blending: the
    // transparent tile 0 replaces the black.
    level->bound_top = 0;
    level->tilemap->layer[0]->flags = KVF_TILEMAP_LAYER_SOLID;
    picture = glz_render_level_picture(level);
    ASSERT_NE(picture, nullptr);
    ALLEGRO_COLOR top = pixel(picture, 50, 50), bottom = pixel(picture, 50, 236);
    EXPECT_FLOAT_EQ(top.a, 0.0f);
    EXPECT_TRUE(is_color(bottom, 1, 0, 0)) << bottom.r << " " << bottom.g << " " << bottom.b << " " << bottom.a;
    al_destroy_bitmap(picture);
    glz_destroy_level(level);
}

TEST_F(PreviewTest, LevelPictureWithADisplayUsesVideoBitmaps)
{
    if (!glz_test_have_display())
        GTEST_SKIP() << "no display";
    ALLEGRO_DISPLAY *display = al_create_display(320, 200);
    if (!display)
        GTEST_SKIP() << "no display could be made";
    al_set_new_bitmap_flags(ALLEGRO_VIDEO_BITMAP);
    GLZ_LEVEL *level = make_level("Video", 20, 15, 1);
    ASSERT_EQ(glz_save_level(level, file("video.zql").c_str()), 1);
    glz_destroy_level(level);
    ASSERT_TRUE(glz_create_level_preview_from_level(file("video.zql").c_str(), file("v.zqp").c_str()));
    al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
    GLZ_LEVEL_PREVIEW *p = glz_load_level_preview(file("v.zqp").c_str());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(al_get_bitmap_width(p->bitmap), 320);
    EXPECT_TRUE(is_color(pixel(p->bitmap, 160, 236), 1, 0, 0));
    EXPECT_TRUE(is_color(pixel(p->bitmap, 160, 100), 0, 0, 0));
    glz_destroy_level_preview(p);
    al_destroy_display(display);
}

TEST_F(PreviewTest, LevelPreviewUsesTheEmbeddedImageAndCountsPortals)
{
    struct Case {
        int portals;
        int embedded_w, embedded_h;
        int width, height;
    } cases[] = {
        {3, 0, 0, 320, 240}, {0, 0, 0, 320, 240}, {1, 50, 40, 50, 40}, // the embedded image is used as it is
    };
    for (const Case &k : cases) {
        GLZ_LEVEL *level = make_level("Portals", 20, 15, k.portals, k.embedded_w, k.embedded_h);
        ASSERT_EQ(glz_save_level(level, file("portals.zql").c_str()), 1);
        glz_destroy_level(level);
        ASSERT_TRUE(glz_create_level_preview_from_level(file("portals.zql").c_str(), file("p.zqp").c_str()));
        GLZ_LEVEL_PREVIEW *p = glz_load_level_preview(file("p.zqp").c_str());
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->players, k.portals);
        EXPECT_EQ(al_get_bitmap_width(p->bitmap), k.width);
        EXPECT_EQ(al_get_bitmap_height(p->bitmap), k.height);
        EXPECT_STREQ(p->author, "Maker of Portals");
        glz_destroy_level_preview(p);
    }
}

TEST_F(PreviewTest, UnreadableOrEmptyContentMakesNoPreview)
{
    // Files of another version load as empty records: nothing to preview.
    Bytes empty_character(16, 0);
    memcpy(empty_character.data(), "GLZCHAR", 8);
    empty_character[15] = 1;
    glz_test_write_file(file("empty.zqc"), empty_character);
    Bytes empty_level(16, 0);
    memcpy(empty_level.data(), "GLZLEVEL", 8);
    empty_level[15] = 1;
    glz_test_write_file(file("empty.zql"), empty_level);
    glz_test_write_text(file("junk.zqc"), "not a character at all");
    glz_test_write_text(file("junk.zql"), "not a level at all");

    for (const char *name : {"empty.zqc", "junk.zqc", "missing.zqc"}) {
        EXPECT_FALSE(glz_create_character_preview_from_character(file(name).c_str(), file("x.zqp").c_str())) << name;
    }
    for (const char *name : {"empty.zql", "junk.zql", "missing.zql"})
        EXPECT_FALSE(glz_create_level_preview_from_level(file(name).c_str(), file("x.zqp").c_str())) << name;
    EXPECT_FALSE(al_filename_exists(file("x.zqp").c_str()));
}

TEST_F(PreviewTest, PreviewThatCannotBeWrittenIsKeptForTheRun)
{
    // No half file on the disk: the preview lives in memory under its
    // cache path for this run, and loads from there.
    ASSERT_TRUE(write_character(file("ok.zqc"), "Ok"));
    ASSERT_TRUE(write_level(file("ok.zql"), "Ok"));
    glz_forget_memory_previews();
    std::string character = file("no/such/dir/c.zqp"), level = file("no/such/dir/l.zqp");
    EXPECT_TRUE(glz_create_character_preview_from_character(file("ok.zqc").c_str(), character.c_str()));
    EXPECT_TRUE(glz_create_level_preview_from_level(file("ok.zql").c_str(), level.c_str()));
    EXPECT_TRUE(glz_preview_cache_unwritten);
    EXPECT_FALSE(al_filename_exists(character.c_str()));
    EXPECT_TRUE(glz_preview_in_memory(character.c_str()));
    GLZ_CHARACTER_PREVIEW *c = glz_load_character_preview(character.c_str());
    ASSERT_TRUE(c);
    EXPECT_STREQ(c->name, "Ok");
    glz_destroy_character_preview(c);
    GLZ_LEVEL_PREVIEW *l = glz_load_level_preview(level.c_str());
    ASSERT_TRUE(l);
    EXPECT_STREQ(l->name, "Ok");
    glz_destroy_level_preview(l);
    // The plain savers still fail there, and a later write that succeeds
    // hands the path back to the file.
    GLZ_LEVEL_PREVIEW *made = glz_make_level_preview(file("ok.zql").c_str());
    ASSERT_TRUE(made);
    EXPECT_EQ(glz_save_level_preview(made, level.c_str()), 0);
    std::string writable = file("l.zqp");
    EXPECT_TRUE(glz_create_level_preview_from_level(file("ok.zql").c_str(), writable.c_str()));
    EXPECT_FALSE(glz_preview_in_memory(writable.c_str()));
    EXPECT_EQ(glz_save_level_preview(made, writable.c_str()), 1);
    glz_destroy_level_preview(made);
    glz_forget_memory_previews();
    EXPECT_FALSE(glz_preview_in_memory(character.c_str()));
    EXPECT_FALSE(glz_preview_cache_unwritten);
}

TEST_F(PreviewTest, RenderCharacterPreviewDrawsEachPiece)
{
    GLZ_CHARACTER_PREVIEW *p = (GLZ_CHARACTER_PREVIEW *)calloc(1, sizeof(GLZ_CHARACTER_PREVIEW));
    p->animation[0] = make_animation(4, 4, al_map_rgb(0, 255, 0));
    p->animation[1] = make_animation(4, 4, al_map_rgb(0, 0, 255));
    p->animations = 2;
    p->pieces = 2;
    p->piece[0].animation = 0;
    p->piece[0].x = 2;
    p->piece[1].animation = 1;
    p->piece[1].x = 10;
    p->piece[1].y = 6;
    ALLEGRO_BITMAP *target = make_bitmap(20, 20, al_map_rgb(0, 0, 0));
    al_set_target_bitmap(target);
    glz_render_character_preview(p, al_map_rgb_f(1, 1, 1), 1, 1, 0);
    EXPECT_TRUE(is_color(pixel(target, 4, 2), 0, 1, 0));   // piece 0 at (3, 1)
    EXPECT_TRUE(is_color(pixel(target, 12, 8), 0, 0, 1));  // piece 1 at (11, 7)
    EXPECT_TRUE(is_color(pixel(target, 18, 18), 0, 0, 0)); // nothing else
    al_set_target_bitmap(NULL);
    al_destroy_bitmap(target);
    glz_destroy_character_preview(p);
}

} // namespace
