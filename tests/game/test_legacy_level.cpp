// Legacy levels: a small ".zwl" made by our own fixture writer read into the
// level record (palette, tiles, layers, collision, objects, bounds), the
// animated-tile chains, refusal of damaged files, and the game's saver
// writing the record again.
#include "glz_test.h"
#include "game/legacy/legacy.h"
#include "test_legacy_fixture.h"
#include "game/tables.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace legacy_fixture;

using LegacyLevelTest = LegacyTest;

GLZ_LEVEL *load_fixture(const LegacyLevelFixture &f, bool atlas = false, size_t cut = 0)
{
    std::string path = glz_test_temp_dir() + "/level.zwl";
    EXPECT_TRUE(f.write(path, cut));
    return glz_load_legacy_level(path.c_str(), atlas);
}

std::vector<int> frame_list(const KVF_TILE *tile)
{
    return std::vector<int>(tile->frame_list, tile->frame_list + tile->frame_list_size);
}

TEST_F(LegacyLevelTest, SmallLevelIntoTheRecord)
{
    LegacyLevelFixture f = small_level();
    std::string path = glz_test_temp_dir() + "/small.zwl";
    ASSERT_TRUE(f.write(path, 0, {0xAB}));
    glz_legacy_color_type = GLZ_LEGACY_COLOR_LIGHT;
    ALLEGRO_FILE *fp = al_fopen(path.c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    GLZ_LEVEL *level = glz_load_legacy_level_f(fp, path.c_str(), false);
    EXPECT_EQ(al_fgetc(fp), 0xAB) << "the reader stops right after the last object";
    al_fclose(fp);
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(glz_legacy_color_type, GLZ_LEGACY_COLOR_PLAIN) << "later images are plain";
    EXPECT_EQ(level->flags, GLZ_LEVEL_FLAG_LEGACY);
    EXPECT_STREQ(level->name, "");
    EXPECT_EQ(level->background, nullptr);
    EXPECT_EQ(level->preview, nullptr);

    // Palette: sixty-fourths, entry 0 transparent.
    EXPECT_NEAR(legacy_palette[5].r, 5 / 63.0f, 1e-6);
    EXPECT_NEAR(legacy_palette[5].g, 15 / 63.0f, 1e-6);
    EXPECT_NEAR(legacy_palette[5].b, 58 / 63.0f, 1e-6);
    EXPECT_EQ(legacy_palette[5].a, 1.0f);
    EXPECT_EQ(legacy_palette[0].a, 0.0f);

    // Tiles: every slot is a tile; the flags, user data and colour modes.
    KVF_TILESET *ts = level->tileset;
    ASSERT_NE(ts, nullptr);
    ASSERT_EQ(ts->tiles, 256);
    EXPECT_EQ(ts->width, 32);
    EXPECT_EQ(ts->height, 32);
    EXPECT_EQ(ts->tile[1]->animation->frame[0]->width, 32.0f);
    EXPECT_EQ(ts->tile[0]->animation->frames, 0) << "empty slot";
    struct TileCase {
        int index, flags;
    } tiles[] = {{0, 0}, {1, 0x01}, {2, 0x81}, {3, 0x801}, {4, 0x1002}, {7, 0}};
    for (const TileCase &t : tiles) {
        EXPECT_EQ(ts->tile[t.index]->flags, t.flags) << "tile " << t.index;
        EXPECT_EQ(ts->tile[t.index]->user_data[15], t.flags) << "tile " << t.index;
    }
    EXPECT_EQ(ts->tile[3]->user_data[2], 80000);
    // Tile 2 is ice: drawn half transparent; tile 4 light and shade; index 0
    // stays transparent in the plain tile 1.
    ALLEGRO_COLOR ice = al_get_pixel(ts->tile[2]->animation->data->bitmap[0], 1, 0);
    EXPECT_NEAR(ice.a, 0.5f, 0.01f);
    ALLEGRO_COLOR light = al_get_pixel(ts->tile[4]->animation->data->bitmap[0], 1, 0);
    float m = (legacy_palette[4].r + legacy_palette[4].g + legacy_palette[4].b) / 3.0f;
    EXPECT_NEAR(light.a, m < 0.5f ? (0.5f - m) * 2 : (m - 0.5f) * 2, 0.01f);
    EXPECT_EQ(al_get_pixel(ts->tile[1]->animation->data->bitmap[0], 0, 0).a, 0.0f);

    // Layers.
    KVF_TILEMAP *map = level->tilemap;
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->layers, 2);
    EXPECT_EQ(map->layer[0]->width, 4);
    EXPECT_EQ(map->layer[0]->height, 3);
    EXPECT_EQ(map->layer[0]->speed_x, 1.5f);
    EXPECT_EQ(map->layer[0]->speed_y, -1.0f);
    EXPECT_EQ(map->layer[0]->flags, KVF_TILEMAP_LAYER_SOLID);
    EXPECT_EQ(map->layer[1]->flags, 0);
    EXPECT_EQ(map->layer[0]->data[2][3], 7);
    EXPECT_EQ(map->layer[1]->data[2][2], 3);

    // Collision: only the collision layer has a map, from the tiles' flags.
    EXPECT_EQ(level->collision[0], nullptr);
    KVF_COLLISION_TILEMAP *col = level->collision[1];
    ASSERT_NE(col, nullptr);
    EXPECT_EQ(col->width, 5);
    EXPECT_EQ(col->height, 4);
    EXPECT_EQ(col->tile_width, 32);
    EXPECT_EQ(col->tile[3][0].flags, 0x01);
    EXPECT_EQ(col->tile[2][1].flags, 0x01 | GLZ_COLLISION_TILE_ICE);
    EXPECT_EQ(col->tile[2][2].flags, 0x01 | GLZ_COLLISION_TILE_CONVEYOR);
    ASSERT_NE(col->tile[2][2].user_data, nullptr);
    EXPECT_EQ(col->tile[2][2].user_data[0], 80000);
    EXPECT_EQ(col->tile[0][3].flags, 0x02);
    EXPECT_EQ(col->tile[0][0].flags, 0);
    EXPECT_EQ(glz_legacy_tile_used[1], 1);
    EXPECT_EQ(glz_legacy_tile_used[7], 0) << "only the collision layer marks tiles";

    // Objects: the active entries in order, doubled, on the collision layer.
    ASSERT_EQ(level->objects, 3);
    for (int i = 0; i < 3; i++) {
        const GLZ_LEVEL_OBJECT *o = &level->object[i];
        EXPECT_EQ(o->type, 10 + i);
        EXPECT_EQ(o->x, 32 * (i + 1));
        EXPECT_EQ(o->y, -16 * i);
        EXPECT_EQ(o->layer, 1);
        EXPECT_EQ(o->flags, 0x8001 | (1 << (i + 3)));
    }

    // Bounds are stored left, top, bottom, right.
    EXPECT_EQ(level->bound_left, 1);
    EXPECT_EQ(level->bound_top, 2);
    EXPECT_EQ(level->bound_bottom, 30);
    EXPECT_EQ(level->bound_right, 40);
    glz_destroy_level(level);
    EXPECT_EQ(kvf_resources, 0);
}

TEST_F(LegacyLevelTest, TileChains)
{
    LegacyLevelFixture f = small_level();
    struct Link {
        int tile, next, delay;
        bool solid;
    } links[] = {
        {5, 6, 2, true},       {6, 5, 3, true},                           // a loop of two
        {20, 21, 1, false},    {21, 22, 2, false},    {22, 22, 1, false}, // ends on a tile naming itself
        {30, 31, 2, false},    {31, 32, 0, false},    {32, 30, 1, false}, // a delay of 0 ends it
        {40, 300, 2, false},                                              // next tile beyond the tileset
        {41, -1, 1, false},                                               // negative next tile
        {50, 51, 1000, false}, {51, 50, 1000, false},                     // longer than the frame list
        {60, 0, 4, true},                                                 // next tile 0: not animated
        {70, 200, 1, false},                                              // into an empty slot
        {80, 81, 1, true},     {81, 80, 1, false},                        // solid, then empty: changes solidity
        {90, 91, -3, false},   {91, 90, 2, false},                        // a negative delay appends nothing
    };
    for (const Link &l : links) {
        f.set_tile(l.tile);
        f.tile[l.tile].value[LEGACY_NEXT_VALUE] = l.next;
        f.tile[l.tile].value[LEGACY_DELAY_VALUE] = l.delay;
        f.tile[l.tile].value[0] = l.solid;
    }
    f.layers[1].set(4, 1, 5);
    f.layers[1].set(2, 1, 80);
    f.layers[1].set(0, 0, 81);
    GLZ_LEVEL *level = load_fixture(f);
    ASSERT_NE(level, nullptr);
    KVF_TILESET *ts = level->tileset;
    const int loop = KVF_TILE_ANIMATED, once = KVF_TILE_ANIMATED | KVF_TILE_ANIMATE_ONCE;
    struct Case {
        int tile;
        std::vector<int> list;
        int flags;
    } cases[] = {
        {5, {5, 5, 6, 6, 6}, loop}, {6, {6, 6, 6, 5, 5}, loop}, {20, {20, 21, 21}, once}, {21, {21, 21}, once},
        {30, {30, 30}, once},       {32, {32, 30, 30}, loop},                   // back to itself past the zero delay
        {40, {40, 40}, once},       {41, {41}, once},           {60, {}, 0x21}, // keeps its legacy flags: solid, and value 5 set
        {70, {70}, once},           {80, {80, 81}, loop},       {90, {91, 91}, loop}, // its own negative delay shows it 0 times
        {91, {91, 91}, loop},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(frame_list(ts->tile[c.tile]), c.list) << "tile " << c.tile;
        EXPECT_EQ(ts->tile[c.tile]->flags, c.flags) << "tile " << c.tile;
    }
    EXPECT_EQ(ts->tile[50]->frame_list_size, KVF_TILE_MAX_FRAMES);
    EXPECT_EQ(ts->tile[50]->frame_list[1000], 51);
    EXPECT_EQ(ts->tile[22]->flags, 0x30) << "a tile naming itself does not animate (values 4 and 5 set)";
    // Tile 80 changes solidity as it animates: one animated-tile placement for
    // its cell after the level's own objects; tile 81's cell gets one too; the
    // loop 5-6 keeps its solidity and gets none.
    EXPECT_EQ(glz_legacy_tile_used[80], 2);
    EXPECT_EQ(glz_legacy_tile_used[5], 1);
    ASSERT_EQ(level->objects, 5);
    const GLZ_LEVEL_OBJECT expected[2] = {{0, 0, 1, 255, 0}, {64, 32, 1, 255, 0}};
    for (int i = 0; i < 2; i++) {
        const GLZ_LEVEL_OBJECT *o = &level->object[3 + i];
        EXPECT_EQ(o->x, expected[i].x);
        EXPECT_EQ(o->y, expected[i].y);
        EXPECT_EQ(o->layer, 1);
        EXPECT_EQ(o->type, GLZ_OBJECT_TYPE_ANIMATED_TILE);
        EXPECT_EQ(o->flags, 0);
    }
    glz_destroy_level(level);
}

TEST_F(LegacyLevelTest, DamagedFilesAreRefused)
{
    struct Case {
        const char *what;
        void (*spoil)(LegacyLevelFixture *f);
        size_t cut;
    } cases[] = {
        {"wrong tileset tag", [](LegacyLevelFixture *f) { f->tileset_tag[2] = 22; }, 0},
        {"wrong tile map tag", [](LegacyLevelFixture *f) { f->tilemap_tag[1] = 'X'; }, 0},
        {"wrong layer tag", [](LegacyLevelFixture *f) { f->layer_tag[3] = 21; }, 0},
        {"broken tile animation", [](LegacyLevelFixture *f) { f->tile[3].broken = true; }, 0},
        {"no layers", [](LegacyLevelFixture *f) { f->layer_count = 0; }, 0},
        {"33 layers", [](LegacyLevelFixture *f) { f->layer_count = 33; }, 0},
        {"more layers than the file holds", [](LegacyLevelFixture *f) { f->layer_count = 3; }, 0},
        {"collision layer past the layers", [](LegacyLevelFixture *f) { f->collision_layer = 2; }, 0},
        {"negative collision layer", [](LegacyLevelFixture *f) { f->collision_layer = -1; }, 0},
        {"negative layer width", [](LegacyLevelFixture *f) { f->layers[0].w = -4; }, 0},
        {"empty collision layer",
         [](LegacyLevelFixture *f) {
             f->layers[1].w = 0;
             f->layers[1].cells.clear();
         },
         0},
        {"layer taller than the file", [](LegacyLevelFixture *f) { f->layers[1].h = 30000; }, 0},
        {"active object whose double overflows",
         [](LegacyLevelFixture *f) {
             f->object[9] = {1, 0x40000000, 0, 1, {0}};
         },
         0},
        {"last object cut short", [](LegacyLevelFixture *) {}, 1},
        {"cut inside the palette", [](LegacyLevelFixture *) {}, 0},
    };
    std::string path = glz_test_temp_dir() + "/bad.zwl";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LegacyLevelFixture f = small_level();
        c.spoil(&f);
        size_t cut = c.cut;
        if (strcmp(c.what, "cut inside the palette") == 0) {
            ASSERT_TRUE(f.write(path));
            cut = glz_test_read_file(path).size() - 100;
        }
        ASSERT_TRUE(f.write(path, cut));
        EXPECT_EQ(glz_load_legacy_level(path.c_str(), false), nullptr);
        EXPECT_EQ(kvf_resources, 0) << "tracked bitmaps left behind";
        EXPECT_EQ(glz_legacy_color_type, GLZ_LEGACY_COLOR_PLAIN);
    }
    EXPECT_EQ(glz_load_legacy_level((glz_test_temp_dir() + "/none.zwl").c_str(), false), nullptr);
}

// The game's level saver writes a legacy level and its reader takes it back.
TEST_F(LegacyLevelTest, GameSaverWritesItAgain)
{
    LegacyLevelFixture f = small_level();
    f.set_tile(5);
    f.tile[5].value[LEGACY_NEXT_VALUE] = 6;
    f.tile[5].value[LEGACY_DELAY_VALUE] = 2;
    f.set_tile(6);
    f.tile[6].value[LEGACY_NEXT_VALUE] = 5;
    f.tile[6].value[LEGACY_DELAY_VALUE] = 3;
    GLZ_LEVEL *level = load_fixture(f, true);
    ASSERT_NE(level, nullptr);
    EXPECT_NE(level->tileset->atlas, nullptr);
    std::string saved = glz_test_temp_dir() + "/again.zql";
    ASSERT_EQ(glz_save_level(level, saved.c_str()), 1);
    GLZ_LEVEL *back = glz_load_level(saved.c_str(), false);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->flags, GLZ_LEVEL_FLAG_LEGACY);
    EXPECT_EQ(back->bound_bottom, 30);
    EXPECT_EQ(back->bound_right, 40);
    ASSERT_EQ(back->tileset->tiles, 256);
    EXPECT_EQ(frame_list(back->tileset->tile[5]), (std::vector<int>{5, 5, 6, 6, 6}));
    ASSERT_EQ(back->tilemap->layers, 2);
    EXPECT_EQ(back->tilemap->layer[0]->speed_x, 1.5f);
    EXPECT_EQ(back->tilemap->layer[1]->data[2][2], 3);
    ASSERT_NE(back->collision[1], nullptr);
    EXPECT_EQ(back->collision[0], nullptr);
    EXPECT_EQ(back->collision[1]->tile[2][2].flags, 0x01 | GLZ_COLLISION_TILE_CONVEYOR);
    ASSERT_NE(back->collision[1]->tile[2][2].user_data, nullptr) << "conveyor speeds survive";
    EXPECT_EQ(back->collision[1]->tile[2][2].user_data[0], 80000);
    ASSERT_EQ(back->objects, level->objects);
    EXPECT_EQ(memcmp(back->object, level->object, sizeof(GLZ_LEVEL_OBJECT) * level->objects), 0);
    glz_destroy_level(back);
    glz_destroy_level(level);
}

} // namespace
