// The level record and the ".zql" file: byte-exact round trips with a
// preview, 3 layers and their presence bytes, texts, extra animations and
// records; the header rules; the older layout; refusal of damaged or
// out-of-bounds files (placements on layers without a collision map are
// kept); fortifying the lowest floors.
#include "glz_test.h"
#include "game/file/file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

typedef std::vector<unsigned char> Bytes;

class LevelTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(al_install_system(ALLEGRO_VERSION_INT, NULL));
        ASSERT_TRUE(al_init_image_addon());
        al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
    }
    void TearDown() override { al_uninstall_system(); }
};

ALLEGRO_BITMAP *make_bitmap(int w, int h, int shade)
{
    ALLEGRO_BITMAP *bitmap = al_create_bitmap(w, h);
    ALLEGRO_STATE state;
    al_store_state(&state, ALLEGRO_STATE_TARGET_BITMAP);
    al_set_target_bitmap(bitmap);
    al_clear_to_color(al_map_rgba(shade, 255 - shade, 40, 255));
    al_restore_state(&state);
    return bitmap;
}

KVF_ANIMATION *make_animation(int w, int h, int shade)
{
    KVF_ANIMATION *animation = kvf_create_animation();
    kvf_animation_add_bitmap(animation, make_bitmap(w, h, shade));
    kvf_animation_add_frame(animation, 0, 0, 0, 0, (float)w, (float)h, 0, 1, 0);
    return animation;
}

KVF_COLLISION_TILEMAP *make_collision(int w, int h)
{
    KVF_COLLISION_TILEMAP *map = kvf_create_collision_tilemap(w, h, 32, 32);
    for (int x = 0; x < w; x++)
        map->tile[h - 1][x].flags = KVF_COLLISION_TILE_SOLID_TOP | GLZ_COLLISION_TILE_ICE;
    return map;
}

const int32_t MARK = 0x0BADF00D; // x of the first placement, to find it in the bytes

// A level using every field: preview, 2 tiles, 3 layers of which layer 1 has
// no collision map, both backdrops, 3 placements, 2 texts (one empty),
// 2 extra animations and 5 records.
GLZ_LEVEL *make_full_level()
{
    GLZ_LEVEL *level = glz_create_level();
    snprintf(level->name, sizeof(level->name), "Paint Works");
    snprintf(level->author, sizeof(level->author), "Level Author");
    snprintf(level->comment, sizeof(level->comment), "Three layers.");
    level->preview = make_bitmap(12, 8, 90);
    level->tileset = kvf_create_tileset(32, 32);
    kvf_add_tile(level->tileset, make_animation(32, 32, 10));
    kvf_add_tile(level->tileset, make_animation(32, 32, 200));
    level->tileset->tile[1]->flags = KVF_TILE_ANIMATED | KVF_TILE_USER_DATA;
    level->tileset->tile[1]->user_data[3] = 77;
    level->tileset->tile[1]->frame_list[0] = 1;
    level->tileset->tile[1]->frame_list[1] = 0;
    level->tileset->tile[1]->frame_list_size = 2;
    level->tilemap = kvf_create_tilemap(6, 5, 3);
    for (int l = 0; l < 3; l++) {
        level->tilemap->layer[l]->z = (float)(l * 10);
        level->tilemap->layer[l]->data[4][l] = 1;
    }
    level->collision[0] = make_collision(6, 5);
    level->collision[2] = make_collision(6, 5);
    level->background = make_animation(4, 4, 30);
    level->foreground = make_animation(2, 6, 60);
    level->objects = 3;
    level->object = (GLZ_LEVEL_OBJECT *)calloc(3, sizeof(GLZ_LEVEL_OBJECT));
    level->object[0] = {MARK, 40, 0, 1, 0};
    level->object[1] = {100, -20, 2, 7, 3};
    level->object[2] = {-5, 64, 0, 12, -1};
    level->texts = 2;
    level->text[0].data[0] = 5;
    level->text[0].data[4] = -9;
    snprintf(level->text[0].text, sizeof(level->text[0].text), "Welcome");
    level->text[1].data[2] = 1;
    level->extra_animation[0] = make_animation(3, 3, 120);
    level->extra_animation[1] = make_animation(5, 2, 150);
    level->extra_animations = 2;
    level->records = 5;
    for (int r = 0; r < 5; r++)
        for (int k = 0; k < 5; k++)
            level->record[r][k] = r * 10 + k - 20;
    level->bound_left = -1;
    level->bound_top = 2;
    level->bound_right = 30;
    level->bound_bottom = 40;
    level->flags = 0x10;
    return level;
}

// What a writer puts into a memory file.
template <typename F>
Bytes written(F write)
{
    static unsigned char space[1 << 20];
    ALLEGRO_FILE *fp = al_open_memfile(space, sizeof(space), "w");
    write(fp);
    int64_t size = al_ftell(fp);
    al_fclose(fp);
    return Bytes(space, space + size);
}

Bytes save_to_bytes(GLZ_LEVEL *level)
{
    return written([&](ALLEGRO_FILE *fp) { EXPECT_EQ(glz_save_level_f(level, fp), 1); });
}

int save_to_bytes_empty(GLZ_LEVEL *level)
{
    int result = -1;
    written([&](ALLEGRO_FILE *fp) { result = glz_save_level_f(level, fp); });
    return result;
}

GLZ_LEVEL *load_bytes(Bytes &bytes, bool atlas = false, bool old = false)
{
    ALLEGRO_FILE *fp = al_open_memfile(bytes.data(), (int64_t)bytes.size(), "r");
    GLZ_LEVEL *level = old ? glz_load_old_level_f(fp, "memory.zql", atlas) : glz_load_level_f(fp, "memory.zql", atlas);
    al_fclose(fp);
    return level;
}

size_t find_mark(const Bytes &bytes)
{
    const unsigned char mark[4] = {0x0D, 0xF0, 0xAD, 0x0B};
    auto it = std::search(bytes.begin(), bytes.end(), mark, mark + 4);
    EXPECT_NE(it, bytes.end());
    return (size_t)(it - bytes.begin());
}

void put32(Bytes &b, size_t at, int32_t v)
{
    for (int i = 0; i < 4; i++)
        b[at + i] = (unsigned char)(((uint32_t)v >> (8 * i)) & 0xFF);
}

TEST_F(LevelTest, RoundTripsEveryFieldByteForByte)
{
    GLZ_LEVEL *source = make_full_level();
    Bytes first = save_to_bytes(source);
    EXPECT_EQ(Bytes(first.begin(), first.begin() + 16),
              Bytes({'G', 'L', 'Z', 'L', 'E', 'V', 'E', 'L', 0, 0, 0, 0, 0, 0, 0, 0}));

    // After the tile map: exactly 3 presence bytes, 1 0 1, around the two
    // collision records, then the background's presence byte.
    Bytes png = written([&](ALLEGRO_FILE *fp) { al_save_bitmap_f(fp, ".png", source->preview); });
    Bytes tiles = written([&](ALLEGRO_FILE *fp) { kvf_save_tileset_f(source->tileset, fp); });
    Bytes map = written([&](ALLEGRO_FILE *fp) { kvf_save_tilemap_f(source->tilemap, fp); });
    Bytes collision = written([&](ALLEGRO_FILE *fp) { kvf_save_collision_tilemap_f(source->collision[0], fp); });
    size_t at = 16 + 512;
    EXPECT_EQ(first[at], 1); // preview present
    at += 1 + png.size() + tiles.size() + map.size();
    EXPECT_EQ(first[at], 1);
    EXPECT_EQ(Bytes(first.begin() + (long)at + 1, first.begin() + (long)(at + 1 + collision.size())), collision);
    at += 1 + collision.size();
    EXPECT_EQ(first[at], 0);
    EXPECT_EQ(first[at + 1], 1);
    at += 2 + collision.size();
    EXPECT_EQ(first[at], 1); // background present

    GLZ_LEVEL *level = load_bytes(first);
    ASSERT_NE(level, nullptr);
    EXPECT_STREQ(level->name, "Paint Works");
    EXPECT_STREQ(level->comment, "Three layers.");
    ASSERT_NE(level->preview, nullptr);
    EXPECT_EQ(al_get_bitmap_width(level->preview), 12);
    ASSERT_NE(level->tileset, nullptr);
    EXPECT_EQ(level->tileset->tiles, 2);
    EXPECT_EQ(level->tileset->atlas, nullptr);
    EXPECT_EQ(level->tileset->tile[1]->user_data[3], 77);
    ASSERT_NE(level->tilemap, nullptr);
    EXPECT_EQ(level->tilemap->layers, 3);
    EXPECT_NE(level->collision[0], nullptr);
    EXPECT_EQ(level->collision[1], nullptr);
    EXPECT_NE(level->collision[2], nullptr);
    EXPECT_EQ(level->collision[3], nullptr);
    EXPECT_EQ(level->collision[2]->tile[4][0].flags, KVF_COLLISION_TILE_SOLID_TOP | GLZ_COLLISION_TILE_ICE);
    EXPECT_NE(level->background, nullptr);
    EXPECT_NE(level->foreground, nullptr);
    ASSERT_EQ(level->objects, 3);
    EXPECT_EQ(level->object[1].x, 100);
    EXPECT_EQ(level->object[1].layer, 2);
    EXPECT_EQ(level->object[1].type, 7);
    EXPECT_EQ(level->object[2].flags, -1);
    ASSERT_EQ(level->texts, 2);
    EXPECT_STREQ(level->text[0].text, "Welcome");
    EXPECT_EQ(level->text[0].data[4], -9);
    EXPECT_STREQ(level->text[1].text, ""); // a text of length 0
    EXPECT_EQ(level->extra_animations, 2);
    EXPECT_EQ(level->extra_animation[1]->frame[0]->width, 5.0f);
    EXPECT_EQ(level->records, 5);
    EXPECT_EQ(level->record[4][4], 24);
    EXPECT_EQ(level->record[0][0], -20);
    EXPECT_EQ(level->bound_left, -1);
    EXPECT_EQ(level->bound_bottom, 40);
    EXPECT_EQ(level->flags, 0x10);

    EXPECT_EQ(save_to_bytes(level), first);
    glz_destroy_level(level);
    glz_destroy_level(source);
}

TEST_F(LevelTest, LongestTextAndAtlasOnRequest)
{
    GLZ_LEVEL *source = make_full_level();
    memset(source->text[0].text, 'q', GLZ_LEVEL_TEXT_SIZE - 1);
    Bytes bytes = save_to_bytes(source);
    glz_destroy_level(source);
    GLZ_LEVEL *level = load_bytes(bytes, true);
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(strlen(level->text[0].text), (size_t)GLZ_LEVEL_TEXT_SIZE - 1);
    EXPECT_NE(level->tileset->atlas, nullptr);
    glz_destroy_level(level);
}

TEST_F(LevelTest, HeaderRulesReservedBytesVersionAndMagic)
{
    GLZ_LEVEL *source = make_full_level();
    Bytes good = save_to_bytes(source);
    glz_destroy_level(source);

    Bytes reserved = good;
    for (int i = 9; i < 15; i++)
        reserved[i] = 0xFF;
    GLZ_LEVEL *level = load_bytes(reserved);
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->objects, 3);
    glz_destroy_level(level);

    // Version 1: an empty level, even with the atlas asked for; nothing
    // that handles levels may trip over it.
    Bytes version = good;
    version[15] = 1;
    for (bool old : {false, true}) {
        level = load_bytes(version, true, old);
        ASSERT_NE(level, nullptr);
        EXPECT_EQ(level->tileset, nullptr);
        EXPECT_EQ(level->tilemap, nullptr);
        EXPECT_EQ(level->objects, 0);
        EXPECT_EQ(level->object, nullptr);
        EXPECT_STREQ(level->name, "");
        glz_fortify_level(level);
        EXPECT_EQ(save_to_bytes_empty(level), 0);
        glz_destroy_level(level);
    }

    for (int at : {0, 4, 7, 8}) {
        SCOPED_TRACE(at);
        Bytes bad = good;
        bad[at] ^= 0x01;
        EXPECT_EQ(load_bytes(bad), nullptr);
        EXPECT_EQ(load_bytes(bad, false, true), nullptr);
    }
}

TEST_F(LevelTest, RefusesCountsAndLayersOutOfBounds)
{
    GLZ_LEVEL *source = make_full_level();
    Bytes good = save_to_bytes(source);
    glz_destroy_level(source);
    const size_t objects = find_mark(good) - 4; // the placement count
    const size_t texts = objects + 4 + 3 * 20;
    // Offsets of the text section: count, then the first text's five ints
    // and its length.
    const size_t first_length = texts + 4 + 20;
    const size_t extra = first_length + 4 + 7 + 20 + 4; // after "Welcome" and the empty text
    struct Case {
        const char *what;
        size_t at;
        int32_t value;
        bool loads; // patches that keep the file valid show the offsets are right
    } cases[] = {
        {"placement moved to layer 2", objects + 4 + 8, 2, true},
        {"placements beyond the bytes left", objects, 1 << 20, false},
        {"placement count near the int32 limit", objects, 0x7FFFFFFF, false},
        {"negative placement count", objects, -1, false},
        // Kept: the match loader drops placements on layers without a map.
        {"placement on a layer without collision map", objects + 4 + 8, 1, true},
        {"placement beyond the tile map's layers", objects + 4 + 8, 3, true},
        {"placement on the last layer of the capacity", objects + 4 + 8, 31, true},
        {"placement beyond the layer capacity", objects + 4 + 8, 32, false},
        {"placement on a negative layer", objects + 4 + 8, -1, false},
        {"same text count", texts, 2, true},
        {"17 texts", texts, 17, false},
        {"negative text count", texts, -1, false},
        {"same text length", first_length, 7, true},
        {"text of 1024 bytes", first_length, 1024, false},
        {"negative text length", first_length, -5, false},
        {"same extra animation count", extra, 2, true},
        {"33 extra animations", extra, 33, false},
        {"negative extra animation count", extra, -2, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bad = good;
        put32(bad, c.at, c.value);
        GLZ_LEVEL *level = load_bytes(bad);
        EXPECT_EQ(level != NULL, c.loads);
        if (level && c.at == objects + 4 + 8) {
            EXPECT_EQ(level->object[0].layer, c.value); // kept as stored
        }
        glz_destroy_level(level);
    }
    // The record count sits 20 bytes of bounds plus 5 records from the end.
    for (int32_t records : {5, 65, -1, 6}) {
        SCOPED_TRACE(records);
        Bytes bad = good;
        put32(bad, bad.size() - 20 - 5 * 20 - 4, records);
        GLZ_LEVEL *level = load_bytes(bad);
        EXPECT_EQ(level != NULL, records == 5);
        glz_destroy_level(level);
    }
}

TEST_F(LevelTest, EveryTruncationFailsAndFreesWhatItMade)
{
    GLZ_LEVEL *source = make_full_level();
    Bytes good = save_to_bytes(source);
    glz_destroy_level(source);
    for (size_t size = 1; size < good.size(); size += size + 90 < good.size() ? 13 : 1) {
        SCOPED_TRACE(size);
        Bytes cut(good.begin(), good.begin() + (long)size);
        GLZ_LEVEL *level = load_bytes(cut);
        EXPECT_EQ(level, nullptr);
        glz_destroy_level(level);
    }
}

// The older layout, put together by hand from the framework's records.
Bytes make_old_level(int layer_byte)
{
    GLZ_LEVEL *source = make_full_level();
    Bytes b = written([&](ALLEGRO_FILE *fp) {
        kvf_write_header(fp, "GLZLEVEL", 0);
        kvf_write_bytes(fp, source->name, 512);
        kvf_write_u8(fp, 0); // no preview
        kvf_save_tileset_f(source->tileset, fp);
        kvf_save_tilemap_f(source->tilemap, fp);
        kvf_save_collision_tilemap_f(source->collision[0], fp); // no presence byte
        kvf_write_u8(fp, 0);                                    // no background
        kvf_write_u8(fp, 1);
        kvf_save_animation_f(source->foreground, fp);
        kvf_write_i32(fp, 2); // placements: x, y, type, flags
        for (int32_t v : {10, 20, 4, 0, 30, 40, 5, 9})
            kvf_write_i32(fp, v);
        kvf_write_i32(fp, 1);
        kvf_save_animation_f(source->extra_animation[0], fp);
        kvf_write_i32(fp, 1);
        for (int32_t v : {1, 2, 3, 4, 5})
            kvf_write_i32(fp, v);
        kvf_write_u8(fp, layer_byte);
        for (int32_t v : {0, 0, 20, 15, 0})
            kvf_write_i32(fp, v);
    });
    glz_destroy_level(source);
    return b;
}

TEST_F(LevelTest, ReadsTheOlderLayout)
{
    for (int layer : {2, 0}) {
        SCOPED_TRACE(layer);
        Bytes bytes = make_old_level(layer);
        GLZ_LEVEL *level = load_bytes(bytes, false, true);
        ASSERT_NE(level, nullptr);
        EXPECT_STREQ(level->name, "Paint Works");
        EXPECT_EQ(level->tilemap->layers, 3);
        for (int i = 0; i < GLZ_LEVEL_MAX_LAYERS; i++)
            EXPECT_EQ(level->collision[i] != NULL, i == layer) << i;
        EXPECT_EQ(level->background, nullptr);
        EXPECT_NE(level->foreground, nullptr);
        ASSERT_EQ(level->objects, 2);
        EXPECT_EQ(level->object[0].x, 10);
        EXPECT_EQ(level->object[0].type, 4);
        EXPECT_EQ(level->object[1].y, 40);
        EXPECT_EQ(level->object[1].flags, 9);
        EXPECT_EQ(level->object[0].layer, layer);
        EXPECT_EQ(level->object[1].layer, layer);
        EXPECT_EQ(level->texts, 0);
        EXPECT_EQ(level->extra_animations, 1);
        EXPECT_EQ(level->records, 1);
        EXPECT_EQ(level->record[0][4], 5);
        EXPECT_EQ(level->bound_right, 20);
        EXPECT_EQ(level->bound_bottom, 15);
        // Written back in the current layout, it reads as the same level.
        Bytes current = save_to_bytes(level);
        GLZ_LEVEL *again = load_bytes(current);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->object[1].layer, layer);
        glz_destroy_level(again);
        glz_destroy_level(level);
    }
    // A layer byte beyond the tile map's layers is refused; a cut file too.
    for (int layer : {3, 31, 32, 255}) {
        Bytes bytes = make_old_level(layer);
        EXPECT_EQ(load_bytes(bytes, false, true), nullptr) << layer;
    }
    Bytes bytes = make_old_level(1);
    for (size_t size = 1; size < bytes.size(); size += 11) {
        Bytes cut(bytes.begin(), bytes.begin() + (long)size);
        EXPECT_EQ(load_bytes(cut, false, true), nullptr) << size;
    }
}

TEST_F(LevelTest, FortifyMarksOnlyTheLowestFloorOfEachColumn)
{
    const int T = KVF_COLLISION_TILE_SOLID_TOP, B = KVF_COLLISION_TILE_SOLID_BOTTOM;
    GLZ_LEVEL *level = glz_create_level();
    level->collision[1] = kvf_create_collision_tilemap(4, 10, 32, 32);
    KVF_COLLISION_TILEMAP *map = level->collision[1];
    map->tile[9][0].flags = T; // bottom row
    map->tile[4][1].flags = T; // floors at rows 4 and 9
    map->tile[9][1].flags = T | KVF_COLLISION_TILE_SLOPE;
    map->tile[2][2].flags = KVF_COLLISION_TILE_SOLID_LEFT; // walls only
    map->tile[0][3].flags = T;                             // top row only
    level->objects = 1;
    level->object = (GLZ_LEVEL_OBJECT *)calloc(1, sizeof(GLZ_LEVEL_OBJECT));
    level->object[0].layer = 1;
    glz_fortify_level(level);
    EXPECT_EQ(map->tile[9][0].flags, T | B);
    EXPECT_EQ(map->tile[4][1].flags, T);
    EXPECT_EQ(map->tile[9][1].flags, T | B | KVF_COLLISION_TILE_SLOPE);
    EXPECT_EQ(map->tile[2][2].flags, KVF_COLLISION_TILE_SOLID_LEFT);
    EXPECT_EQ(map->tile[0][3].flags, T | B);

    // No change when the first placement's layer has no map, or there are
    // no placements.
    map->tile[9][0].flags = T;
    for (int layer : {0, 40, -1}) {
        level->object[0].layer = layer;
        glz_fortify_level(level);
        EXPECT_EQ(map->tile[9][0].flags, T) << layer;
    }
    level->object[0].layer = 1;
    level->objects = 0;
    glz_fortify_level(level);
    EXPECT_EQ(map->tile[9][0].flags, T);
    glz_destroy_level(level);
}

TEST_F(LevelTest, PathFormsAndMissingFiles)
{
    GLZ_LEVEL *source = make_full_level();
    std::string path = glz_test_temp_dir() + "/works.zql";
    EXPECT_EQ(glz_save_level(source, path.c_str()), 1);
    EXPECT_EQ(glz_save_level(source, (glz_test_temp_dir() + "/none/works.zql").c_str()), 0);
    glz_destroy_level(source);
    GLZ_LEVEL *level = glz_load_level(path.c_str(), false);
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->objects, 3);
    glz_destroy_level(level);
    EXPECT_EQ(glz_load_level((glz_test_temp_dir() + "/missing.zql").c_str(), false), nullptr);
    EXPECT_EQ(glz_load_old_level((glz_test_temp_dir() + "/missing.zql").c_str(), false), nullptr);
    std::string old_path = glz_test_temp_dir() + "/old.zql";
    ASSERT_TRUE(glz_test_write_file(old_path, make_old_level(2)));
    level = glz_load_old_level(old_path.c_str(), false);
    ASSERT_NE(level, nullptr);
    glz_destroy_level(level);
    glz_destroy_level(NULL);
}

} // namespace
