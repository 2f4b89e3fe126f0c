// Legacy ".ani" records: shapes read back from our own writer, the palette
// bytes skipped, the three colour modes, refusal of hostile headers, reload
// after a display loss, the palette image, and the writer's own refusals.
#include "glz_test.h"
#include "game/legacy/legacy.h"
#include "test_legacy_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

typedef std::vector<unsigned char> Bytes;

class LegacyAnimationTest : public legacy_fixture::LegacyTest {
  protected:
    void SetUp() override
    {
        LegacyTest::SetUp();
        for (int i = 0; i < GLZ_LEGACY_PALETTE_COLORS; i++)
            legacy_palette[i] = al_map_rgba_f(i / 255.0f, 0.5f, 1.0f - i / 255.0f, 1.0f);
        legacy_palette[0] = al_map_rgba_f(0, 0, 0, 0);
        glz_legacy_color_type = GLZ_LEGACY_COLOR_PLAIN;
    }
};

// Frame pixels whose index tells frame, row and column apart.
std::vector<uint8_t> pattern(int w, int h, int frames)
{
    std::vector<uint8_t> pixels((size_t)w * h * frames);
    for (size_t i = 0; i < pixels.size(); i++)
        pixels[i] = (uint8_t)(i * 7 + 3);
    return pixels;
}

// Writes one record (plus `trailer` bytes after it) into memory.
Bytes write_record(int w, int h, int frames, int delay, const uint8_t *pixels, const uint8_t *palette,
                   const Bytes &trailer = Bytes())
{
    std::string path = glz_test_temp_dir() + "/record.ani";
    EXPECT_TRUE(glz_legacy_save_animation(path.c_str(), w, h, frames, delay, pixels, palette));
    Bytes bytes = glz_test_read_file(path);
    bytes.insert(bytes.end(), trailer.begin(), trailer.end());
    return bytes;
}

// Loads one record from memory; *next gets the byte after it (-1 at the end).
KVF_ANIMATION *load_bytes(Bytes &bytes, int *next = NULL)
{
    ALLEGRO_FILE *fp = al_open_memfile(bytes.data(), (int64_t)bytes.size(), "r");
    KVF_ANIMATION *animation = glz_legacy_load_ani_fp(fp, "memory.ani", 0);
    if (next)
        *next = al_fgetc(fp);
    al_fclose(fp);
    return animation;
}

void put_i32(Bytes &bytes, size_t at, int32_t value)
{
    for (int i = 0; i < 4; i++)
        bytes[at + i] = (unsigned char)((uint32_t)value >> (8 * i));
}

void expect_color(ALLEGRO_COLOR got, float r, float g, float b, float a, const char *what)
{
    const float tolerance = 1.5f / 255.0f;
    EXPECT_NEAR(got.r, r, tolerance) << what;
    EXPECT_NEAR(got.g, g, tolerance) << what;
    EXPECT_NEAR(got.b, b, tolerance) << what;
    EXPECT_NEAR(got.a, a, tolerance) << what;
}

TEST_F(LegacyAnimationTest, ShapesReadBackFromTheWriter)
{
    struct Case {
        int w, h, frames, delay;
        int ticks; // expected ticks per frame
    } cases[] = {
        {10, 20, 3, 0, 1},                        // the delay 0 counts as 1
        {10, 20, 3, -5, 1},                       // so does a negative one
        {4, 3, 2, 6, 6},       {1, 1, 256, 4, 4}, // as many frames as bitmaps, 1024 ticks
        {7, 5, 1, 1024, 1024},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " frames " << c.frames << " delay " << c.delay);
        std::vector<uint8_t> pixels = pattern(c.w, c.h, c.frames);
        Bytes bytes = write_record(c.w, c.h, c.frames, c.delay, pixels.data(), NULL);
        ASSERT_EQ(bytes.size(), 21 + pixels.size());
        KVF_ANIMATION *animation = load_bytes(bytes);
        ASSERT_NE(animation, nullptr);
        ASSERT_EQ(animation->frames, c.frames);
        ASSERT_EQ(animation->data->bitmaps, c.frames);
        EXPECT_EQ(animation->frame_list_total, c.frames * c.ticks);
        for (int i = 0; i < c.frames; i++) {
            const KVF_ANIMATION_FRAME *frame = animation->frame[i];
            EXPECT_EQ(frame->bitmap, i);
            EXPECT_EQ(frame->x, 0.0f);
            EXPECT_EQ(frame->y, 0.0f);
            EXPECT_EQ(frame->width, 2.0f * c.w);
            EXPECT_EQ(frame->height, 2.0f * c.h);
            EXPECT_EQ(frame->ticks, c.ticks);
            EXPECT_EQ(frame->flags, 0);
            ALLEGRO_BITMAP *bitmap = animation->data->bitmap[i];
            ASSERT_NE(bitmap, nullptr);
            EXPECT_EQ(al_get_bitmap_width(bitmap), c.w);
            EXPECT_EQ(al_get_bitmap_height(bitmap), c.h);
        }
        // The last pixel of the last frame has the colour of its index.
        int last = (int)pixels.back();
        ALLEGRO_COLOR got = al_get_pixel(animation->data->bitmap[c.frames - 1], c.w - 1, c.h - 1);
        ALLEGRO_COLOR want = legacy_palette[last];
        expect_color(got, want.r, want.g, want.b, want.a, "last pixel");
        kvf_destroy_animation(animation);
    }
    EXPECT_EQ(kvf_resources, 0);
}

// The stored palette is skipped: with or without it the same animation
// comes out and the stream ends right after the frame data.
TEST_F(LegacyAnimationTest, PaletteFlagOnlySkipsItsBytes)
{
    std::vector<uint8_t> pixels = pattern(5, 4, 2);
    std::vector<uint8_t> stored(GLZ_LEGACY_PALETTE_BYTES, 0xEE);
    const uint8_t *palettes[2] = {NULL, stored.data()};
    KVF_ANIMATION *read[2];
    for (int p = 0; p < 2; p++) {
        Bytes bytes = write_record(5, 4, 2, 3, pixels.data(), palettes[p], Bytes{0x5A});
        EXPECT_EQ(bytes.size(), 21 + (p ? 768u : 0u) + pixels.size() + 1);
        int next = 0;
        read[p] = load_bytes(bytes, &next);
        ASSERT_NE(read[p], nullptr);
        EXPECT_EQ(next, 0x5A);
    }
    ASSERT_EQ(read[0]->frames, read[1]->frames);
    for (int i = 0; i < read[0]->frames; i++) {
        EXPECT_EQ(memcmp(read[0]->frame[i], read[1]->frame[i], sizeof(KVF_ANIMATION_FRAME)), 0);
        for (int y = 0; y < 4; y++) {
            for (int x = 0; x < 5; x++) {
                ALLEGRO_COLOR a = al_get_pixel(read[0]->data->bitmap[i], x, y);
                ALLEGRO_COLOR b = al_get_pixel(read[1]->data->bitmap[i], x, y);
                expect_color(a, b.r, b.g, b.b, b.a, "same pixel");
            }
        }
    }
    kvf_destroy_animation(read[0]);
    kvf_destroy_animation(read[1]);
}

TEST_F(LegacyAnimationTest, ColourModes)
{
    legacy_palette[1] = al_map_rgba_f(0.25f, 0.25f, 0.25f, 1.0f); // mean 0.25
    legacy_palette[2] = al_map_rgba_f(1.0f, 1.0f, 1.0f, 1.0f);    // mean 1.0
    legacy_palette[3] = al_map_rgba_f(0.8f, 0.4f, 0.2f, 1.0f);    // a colour
    legacy_palette[4] = al_map_rgba_f(0.5f, 0.5f, 0.5f, 1.0f);    // mean exactly 0.5
    legacy_palette[5] = al_map_rgba_f(0.9f, 0.6f, 0.6f, 1.0f);    // mean 0.7
    legacy_palette[0] = al_map_rgba_f(1.0f, 0.0f, 1.0f, 0.0f);    // a mask colour, alpha 0
    struct Case {
        int mode, index;
        float r, g, b, a;
    } cases[] = {
        {0, 0, 0, 0, 0, 0},             // index 0 is transparent, whatever its colour
        {0, 3, 0.8f, 0.4f, 0.2f, 1},    // plain palette colour
        {1, 0, 0, 0, 0, 0},             // stays transparent
        {1, 3, 0.4f, 0.2f, 0.1f, 0.5f}, // half transparent, premultiplied
        {1, 2, 0.5f, 0.5f, 0.5f, 0.5f},
        {2, 1, 0, 0, 0, 0.5f},       // dark: black at (0.5 - 0.25) * 2
        {2, 2, 1, 1, 1, 1},          // bright: white at alpha 1
        {2, 5, 1, 1, 1, 0.4f},       // (0.7 - 0.5) * 2
        {2, 4, 0.5f, 0.5f, 0.5f, 1}, // exactly 0.5: the palette colour
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " index " << c.index);
        uint8_t pixel = (uint8_t)c.index;
        Bytes bytes = write_record(1, 1, 1, 1, &pixel, NULL);
        glz_legacy_color_type = c.mode;
        KVF_ANIMATION *animation = load_bytes(bytes);
        ASSERT_NE(animation, nullptr);
        expect_color(al_get_pixel(animation->data->bitmap[0], 0, 0), c.r, c.g, c.b, c.a, "pixel");
        kvf_destroy_animation(animation);
    }
}

TEST_F(LegacyAnimationTest, HostileRecordsAreRefused)
{
    std::vector<uint8_t> pixels = pattern(4, 4, 2);
    const Bytes good = write_record(4, 4, 2, 2, pixels.data(), NULL);
    // Header offsets: tag 0, width 4, height 8, frames 12, delay 16, palette flag 20.
    struct Case {
        const char *what;
        size_t at;     // field to overwrite (SIZE_MAX: none)
        int32_t value; // its new value
        size_t cut;    // bytes cut from the end
    } cases[] = {
        {"wrong tag", 3, 22, 0},
        {"frames beyond the bitmap table", 12, 257, 0},
        {"frames times delay beyond one cycle", 16, 513, 0},
        {"width whose product with the height overflows", 4, 0x10000, 0},
        {"height beyond the packed option", 8, 40000, 0},
        {"width 0 with frames", 4, 0, 0},
        {"negative height", 8, -4, 0},
        {"huge sides", 4, INT32_MAX, 0},
        {"frame data one byte short", SIZE_MAX, 0, 1},
        {"palette flag without a palette", 20, 1, 0},
        {"header cut short", SIZE_MAX, 0, good.size() - 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = good;
        if (c.at == 3)
            bytes[3] = (unsigned char)c.value;
        else if (c.at == 20)
            bytes[20] = (unsigned char)c.value;
        else if (c.at != SIZE_MAX)
            put_i32(bytes, c.at, c.value);
        bytes.resize(bytes.size() - c.cut);
        EXPECT_EQ(load_bytes(bytes), nullptr);
        EXPECT_EQ(kvf_resources, 0);
    }
    // Zero or negative frame counts give an animation without frames.
    for (int32_t frames : {0, -1, INT32_MIN}) {
        Bytes bytes = good;
        put_i32(bytes, 12, frames);
        put_i32(bytes, 4, -1); // the sides are not looked at then
        KVF_ANIMATION *animation = load_bytes(bytes);
        ASSERT_NE(animation, nullptr);
        EXPECT_EQ(animation->frames, 0);
        EXPECT_EQ(animation->data->bitmaps, 0);
        kvf_destroy_animation(animation);
    }
}

TEST_F(LegacyAnimationTest, WithoutTheHandlerNothingLoads)
{
    kvf_register_resource_handler(GLZ_RESOURCE_TYPE_LEGACY_BITMAP, NULL, NULL);
    std::vector<uint8_t> pixels = pattern(3, 3, 1);
    Bytes bytes = write_record(3, 3, 1, 1, pixels.data(), NULL);
    EXPECT_EQ(load_bytes(bytes), nullptr);
}

// Frames are reloaded from their file and offset, with the colour mode they
// were made with, whatever mode is in force at the reload.
TEST_F(LegacyAnimationTest, ReloadAfterDisplayLossKeepsPixelsAndMode)
{
    std::string path = glz_test_temp_dir() + "/reload.ani";
    std::vector<uint8_t> pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    std::vector<uint8_t> stored(GLZ_LEGACY_PALETTE_BYTES, 1);
    ASSERT_TRUE(glz_legacy_save_animation(path.c_str(), 3, 2, 2, 1, pixels.data(), stored.data()));
    glz_legacy_color_type = GLZ_LEGACY_COLOR_TRANSLUCENT;
    KVF_ANIMATION *animation = glz_legacy_load_animation(path.c_str());
    ASSERT_NE(animation, nullptr);
    glz_legacy_color_type = GLZ_LEGACY_COLOR_PLAIN;
    ASSERT_EQ(kvf_resources, 2);
    EXPECT_EQ(kvf_resource[0]->offset, 21 + 768);
    EXPECT_EQ(kvf_resource[1]->offset, 21 + 768 + 6);
    kvf_unload_resources();
    EXPECT_EQ(animation->data->bitmap[0], nullptr);
    kvf_reload_resources();
    for (int f = 0; f < 2; f++) {
        ALLEGRO_BITMAP *bitmap = animation->data->bitmap[f];
        ASSERT_NE(bitmap, nullptr);
        for (int i = 0; i < 6; i++) {
            ALLEGRO_COLOR c = legacy_palette[pixels[f * 6 + i]];
            expect_color(al_get_pixel(bitmap, i % 3, i / 3), c.r * 0.5f, c.g * 0.5f, c.b * 0.5f, 0.5f,
                         "reloaded pixel");
        }
    }
    kvf_destroy_animation(animation);
    EXPECT_EQ(kvf_resources, 0);
    EXPECT_EQ(glz_legacy_load_animation((glz_test_temp_dir() + "/missing.ani").c_str()), nullptr);
}

// The handler itself: a stream, a reload by path and offset, or nothing.
TEST_F(LegacyAnimationTest, HandlerSources)
{
    std::string path = glz_test_temp_dir() + "/raw.bin";
    ASSERT_TRUE(glz_test_write_file(path, Bytes{9, 9, 9, 1, 2, 3, 4}));
    int option = 2 | (2 << 16);
    void *loaded = glz_legacy_character_bitmap_resource_handler_proc(NULL, path.c_str(), option, 0, 3);
    ASSERT_NE(loaded, nullptr);
    ALLEGRO_BITMAP *bitmap = (ALLEGRO_BITMAP *)loaded;
    ALLEGRO_COLOR c = legacy_palette[4];
    expect_color(al_get_pixel(bitmap, 1, 1), c.r, c.g, c.b, c.a, "from offset 3");
    glz_legacy_character_bitmap_resource_handler_destroy_proc(bitmap);
    EXPECT_EQ(glz_legacy_character_bitmap_resource_handler_proc(NULL, path.c_str(), option, 0, 0), nullptr);
    EXPECT_EQ(glz_legacy_character_bitmap_resource_handler_proc(NULL, path.c_str(), option, 0, 4), nullptr)
        << "only 3 bytes left at offset 4";
    EXPECT_EQ(glz_legacy_character_bitmap_resource_handler_proc(NULL, path.c_str(), 0, 0, 3), nullptr) << "a size of 0";
}

TEST_F(LegacyAnimationTest, PaletteImage)
{
    ALLEGRO_BITMAP *image = al_create_bitmap(16, 16);
    ALLEGRO_STATE state;
    al_store_state(&state, ALLEGRO_STATE_TARGET_BITMAP);
    al_set_target_bitmap(image);
    for (int i = 0; i < 256; i++)
        al_put_pixel(i % 16, i / 16, al_map_rgb((unsigned char)i, (unsigned char)(255 - i), 40));
    al_restore_state(&state);
    std::string path = glz_test_temp_dir() + "/legacy_palette.png";
    ASSERT_TRUE(al_save_bitmap(path.c_str(), image));
    al_destroy_bitmap(image);

    ASSERT_TRUE(glz_legacy_load_palette(path.c_str()));
    expect_color(legacy_palette[0], 0, 1, 40 / 255.0f, 0, "entry 0 keeps its colour, alpha 0");
    expect_color(legacy_palette[17], 17 / 255.0f, 238 / 255.0f, 40 / 255.0f, 1, "column 1, row 1");
    expect_color(legacy_palette[255], 1, 0, 40 / 255.0f, 1, "last entry");

    // Too small or missing: refused, the palette stays as it was.
    ALLEGRO_BITMAP *small = al_create_bitmap(16, 15);
    std::string small_path = glz_test_temp_dir() + "/small.png";
    ASSERT_TRUE(al_save_bitmap(small_path.c_str(), small));
    al_destroy_bitmap(small);
    EXPECT_FALSE(glz_legacy_load_palette(small_path.c_str()));
    EXPECT_FALSE(glz_legacy_load_palette((glz_test_temp_dir() + "/none.png").c_str()));
    expect_color(legacy_palette[17], 17 / 255.0f, 238 / 255.0f, 40 / 255.0f, 1, "unchanged");
    // The caller's bitmap flags survive the load.
    EXPECT_EQ(al_get_new_bitmap_flags() & ALLEGRO_MEMORY_BITMAP, ALLEGRO_MEMORY_BITMAP);
}

TEST_F(LegacyAnimationTest, WriterRefusesWhatTheReaderWould)
{
    std::vector<uint8_t> pixels(8 * 8 * 4, 1);
    struct Case {
        const char *what;
        int w, h, frames, delay;
        bool with_pixels;
        bool ok;
    } cases[] = {
        {"plain", 8, 8, 4, 2, true, true},
        {"no frames, no pixels", 0, 0, 0, 0, false, true},
        {"missing pixels", 8, 8, 1, 1, false, false},
        {"negative frames", 8, 8, -1, 1, true, false},
        {"too many frames", 1, 1, 257, 1, true, false},
        {"too many ticks", 1, 1, 2, 513, true, false},
        {"zero width", 0, 8, 1, 1, true, false},
        {"side beyond the option", 32768, 1, 1, 1, true, false},
    };
    ALLEGRO_FILE *out = al_fopen((glz_test_temp_dir() + "/w.ani").c_str(), "wb");
    ASSERT_NE(out, nullptr);
    for (const Case &c : cases) {
        EXPECT_EQ(
            glz_legacy_save_animation_f(out, c.w, c.h, c.frames, c.delay, c.with_pixels ? pixels.data() : NULL, NULL),
            c.ok)
            << c.what;
    }
    al_fclose(out);
    EXPECT_FALSE(
        glz_legacy_save_animation((glz_test_temp_dir() + "/no/such/dir.ani").c_str(), 1, 1, 1, 1, pixels.data(), NULL));
}

} // namespace
