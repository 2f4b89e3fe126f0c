// Fixture writers of the legacy tests: whole ".zwc" characters, ".zws"
// sound banks and ".zwl" levels written field by field with our own code
// (the animations through the game's ".ani" writer), each field open to be
// spoilt by a test.
#pragma once

#include "glz_test.h"
#include "game/legacy/legacy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace legacy_fixture {

// Allegro with images, new bitmaps in memory and the legacy bitmap loader
// registered; the base of the legacy tests.
class LegacyTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(al_install_system(ALLEGRO_VERSION_INT, NULL));
        ASSERT_TRUE(al_init_image_addon());
        al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
        glz_register_legacy_character_bitmap_resource_loader();
    }
    void TearDown() override { al_uninstall_system(); }
};

// What the fixture writes; every field can be spoilt by a test.
struct LegacyCharacterFixture {
    int32_t present[6 + GLZ_LEGACY_BODY_ENTRIES]; // present values of the animations
    int sizes[6 + GLZ_LEGACY_BODY_ENTRIES][3];    // width, height, frames of each animation
    int32_t body[GLZ_LEGACY_BODY_ENTRIES][8];     // box x, y, w, h, paintball x, y, flash x, y
    int32_t tail[6];                              // the last is the radius
    int broken_animation;                         // animation written with a bad tag (-1: none)

    LegacyCharacterFixture()
    {
        for (int i = 0; i < 6 + GLZ_LEGACY_BODY_ENTRIES; i++) {
            present[i] = i + 1;
            sizes[i][0] = 3 + i % 4;
            sizes[i][1] = 2 + i % 3;
            sizes[i][2] = 1 + i % 2;
        }
        sizes[0][0] = 5; // paintball animation: 10 pixels wide once drawn
        sizes[0][1] = 4;
        sizes[1][0] = 6; // particle: 12 by 14
        sizes[1][1] = 7;
        for (int n = 0; n < GLZ_LEGACY_BODY_ENTRIES; n++) {
            for (int k = 0; k < 8; k++)
                body[n][k] = n * 10 + k - 3;
        }
        for (int k = 0; k < 6; k++)
            tail[k] = 100 + k;
        tail[5] = 3;
        broken_animation = -1;
    }

    void write_animation(ALLEGRO_FILE *fp, int i) const
    {
        kvf_write_i32(fp, present[i]);
        int w = sizes[i][0], h = sizes[i][1], frames = sizes[i][2];
        std::vector<uint8_t> pixels((size_t)w * h * frames);
        for (size_t p = 0; p < pixels.size(); p++)
            pixels[p] = (uint8_t)(p + i);
        ALLEGRO_FILE *mem = fp;
        int64_t start = al_ftell(mem);
        glz_legacy_save_animation_f(mem, w, h, frames, 2, pixels.data(), NULL);
        if (i == broken_animation) {
            int64_t end = al_ftell(mem);
            al_fseek(mem, start + 3, ALLEGRO_SEEK_SET);
            al_fputc(mem, 99);
            al_fseek(mem, end, ALLEGRO_SEEK_SET);
        }
    }

    bool write(const std::string &path, size_t cut = 0) const
    {
        ALLEGRO_FILE *fp = al_fopen(path.c_str(), "wb");
        if (!fp)
            return false;
        kvf_write_i32(fp, 12345);
        for (int i = 0; i < 6; i++)
            write_animation(fp, i);
        for (int n = 0; n < GLZ_LEGACY_BODY_ENTRIES; n++) {
            write_animation(fp, 6 + n);
            for (int k = 0; k < 8; k++)
                kvf_write_i32(fp, body[n][k]);
        }
        for (int k = 0; k < 6; k++)
            kvf_write_i32(fp, tail[k]);
        al_fclose(fp);
        if (cut) {
            std::vector<unsigned char> bytes = glz_test_read_file(path);
            bytes.resize(bytes.size() - cut);
            glz_test_write_file(path, bytes);
        }
        return true;
    }
};

inline ALLEGRO_SAMPLE *make_sample(int frames, int seed)
{
    size_t size = (size_t)frames * 2;
    int16_t *buffer = (int16_t *)al_malloc(size);
    for (int i = 0; i < frames; i++)
        buffer[i] = (int16_t)(i * 97 + seed);
    return al_create_sample(buffer, frames, 11025, ALLEGRO_AUDIO_DEPTH_INT16, ALLEGRO_CHANNEL_CONF_1, true);
}

// A sound bank with sounds in the given slots; `broken` gets a damaged WAV.
inline void write_bank(const std::string &path, const std::vector<int> &slots, int broken = -1)
{
    ALLEGRO_FILE *fp = al_fopen(path.c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    for (int i = 0; i < GLZ_CHARACTER_MAX_SAMPLES; i++) {
        bool has = i == broken;
        for (int s : slots)
            has = has || s == i;
        kvf_write_u8(fp, has ? 1 : 0);
        if (i == broken) {
            al_fwrite(fp, "RIFX", 4);
        } else if (has) {
            ALLEGRO_SAMPLE *sample = make_sample(20 + i, i);
            glz_save_wav_f(sample, fp);
            al_destroy_sample(sample);
        }
    }
    al_fclose(fp);
}

// Tile values with a meaning of their own.
constexpr int LEGACY_NEXT_VALUE = 4;      // next tile of the chain
constexpr int LEGACY_DELAY_VALUE = 5;     // steps shown in the chain
constexpr int LEGACY_CONVEYOR_VALUE = 11; // conveyor speed (and flag 0x800)

struct FixtureTile {
    bool present = false;
    int32_t value[GLZ_LEGACY_TILE_VALUES] = {0};
    int side = 2;        // the animation's frames are side x side
    bool broken = false; // animation written with a bad tag
};

struct FixtureLayer {
    int w = 0, h = 0;
    int32_t speed_x = 65536, speed_y = 65536;
    std::vector<uint8_t> cells;
    void set(int x, int y, int tile) { cells[(size_t)y * w + x] = (uint8_t)tile; }
};

struct FixtureObject {
    int32_t type, x, y, active;
    int32_t flag[GLZ_LEGACY_OBJECT_FLAGS];
};

// Everything a legacy level file holds, written field by field.
struct LegacyLevelFixture {
    unsigned char tileset_tag[3] = {'T', 'S', 21};
    unsigned char tilemap_tag[3] = {'T', 'M', 21};
    unsigned char layer_tag[4] = {'T', 'M', 'L', 23};
    FixtureTile tile[GLZ_LEGACY_TILES];
    std::vector<FixtureLayer> layers;
    int32_t layer_count = -1; // -1: the number of layers
    int32_t collision_layer = 1;
    int32_t bounds[4] = {1, 2, 30, 40}; // left, top, bottom, right
    FixtureObject object[GLZ_LEGACY_OBJECTS];

    LegacyLevelFixture()
    {
        memset(object, 0, sizeof(object));
        FixtureLayer back;
        back.w = 4;
        back.h = 3;
        back.speed_x = 98304; // 1.5
        back.speed_y = -65536;
        back.cells.assign(12, 0);
        back.set(3, 2, 7);
        layers.push_back(back);
        FixtureLayer front;
        front.w = 5;
        front.h = 4;
        front.cells.assign(20, 0);
        layers.push_back(front);
    }

    void set_tile(int index, int side = 2)
    {
        tile[index].present = true;
        tile[index].side = side;
    }

    void write_tile(ALLEGRO_FILE *fp, int i) const
    {
        const FixtureTile &t = tile[i];
        if (!t.present) {
            kvf_write_i32(fp, 0);
            return;
        }
        al_fwrite(fp, "TIL\x15", 4);
        kvf_write_i16(fp, 0);
        kvf_write_i16(fp, 0);
        for (int k = 0; k < GLZ_LEGACY_TILE_VALUES; k++)
            kvf_write_i32(fp, t.value[k]);
        std::vector<uint8_t> pixels((size_t)t.side * t.side);
        for (size_t p = 0; p < pixels.size(); p++)
            pixels[p] = (uint8_t)(p % 3 ? i : 0);
        int64_t start = al_ftell(fp);
        glz_legacy_save_animation_f(fp, t.side, t.side, 1, 1, pixels.data(), NULL);
        if (t.broken) {
            int64_t end = al_ftell(fp);
            al_fseek(fp, start, ALLEGRO_SEEK_SET);
            al_fputc(fp, 'X');
            al_fseek(fp, end, ALLEGRO_SEEK_SET);
        }
    }

    bool write(const std::string &path, size_t cut = 0, const std::vector<unsigned char> &trailer = {}) const
    {
        ALLEGRO_FILE *fp = al_fopen(path.c_str(), "wb");
        if (!fp)
            return false;
        al_fwrite(fp, tileset_tag, 3);
        for (int i = 0; i < GLZ_LEGACY_PALETTE_COLORS; i++) {
            kvf_write_u8(fp, i % 64);
            kvf_write_u8(fp, (i * 3) % 64);
            kvf_write_u8(fp, 63 - i % 64);
        }
        kvf_write_i16(fp, 0);
        kvf_write_i16(fp, 0);
        for (int i = 0; i < GLZ_LEGACY_TILES; i++)
            write_tile(fp, i);
        al_fwrite(fp, tilemap_tag, 3);
        kvf_write_i16(fp, 0);
        kvf_write_i16(fp, 0);
        kvf_write_i16(fp, layer_count < 0 ? (int)layers.size() : layer_count);
        kvf_write_i16(fp, collision_layer);
        for (int i = 0; i < 4; i++)
            kvf_write_i32(fp, bounds[i]);
        for (const FixtureLayer &l : layers) {
            al_fwrite(fp, layer_tag, 4);
            kvf_write_i16(fp, l.w);
            kvf_write_i16(fp, l.h);
            kvf_write_i32(fp, l.speed_x);
            kvf_write_i32(fp, l.speed_y);
            for (int k = 0; k < 50; k++)
                kvf_write_i16(fp, 0x1111);
            al_fwrite(fp, l.cells.data(), l.cells.size());
        }
        for (const FixtureObject &o : object) {
            kvf_write_i32(fp, o.type);
            kvf_write_i32(fp, o.x);
            kvf_write_i32(fp, o.y);
            kvf_write_i32(fp, o.active);
            for (int k = 0; k < GLZ_LEGACY_OBJECT_FLAGS; k++)
                kvf_write_i32(fp, o.flag[k]);
        }
        al_fclose(fp);
        std::vector<unsigned char> bytes = glz_test_read_file(path);
        bytes.resize(bytes.size() - cut);
        bytes.insert(bytes.end(), trailer.begin(), trailer.end());
        return glz_test_write_file(path, bytes);
    }
};

// Tiles of the small level: 1 solid floor, 2 ice floor, 3 conveyor floor,
// 4 light and shade, 7 a background tile; objects 0, 2 and 5 active.
inline LegacyLevelFixture small_level()
{
    LegacyLevelFixture f;
    f.set_tile(1, 16);
    f.tile[1].value[0] = 1;
    f.set_tile(2);
    f.tile[2].value[0] = 1;
    f.tile[2].value[7] = 1; // ice
    f.set_tile(3);
    f.tile[3].value[0] = 1;
    f.tile[3].value[LEGACY_CONVEYOR_VALUE] = 40000; // conveyor, doubled speed
    f.set_tile(4);
    f.tile[4].value[12] = 1; // light and shade
    f.tile[4].value[33] = 1; // values from 32 on fold onto bits 0 to 17: 0x02
    f.set_tile(7);
    FixtureLayer &front = f.layers[1];
    for (int x = 0; x < 5; x++)
        front.set(x, 3, 1);
    front.set(1, 2, 2);
    front.set(2, 2, 3);
    front.set(3, 0, 4);
    int active[3] = {0, 2, 5};
    for (int i = 0; i < 3; i++) {
        FixtureObject &o = f.object[active[i]];
        o.type = 10 + i;
        o.x = 16 * (i + 1);
        o.y = -8 * i;
        o.active = 1;
        o.flag[0] = 1;
        o.flag[i + 3] = 7;
        o.flag[15] = 1;
    }
    f.object[1].type = 99; // inactive entries are dropped, whatever they hold
    f.object[1].x = 0x7FFFFFFF;
    return f;
}

} // namespace legacy_fixture
