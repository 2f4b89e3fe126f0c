// Tilesets and tile maps: animated tiles, records, the visible cell range
// and what a layer draws.
#include "glz_test.h"
#include "kvf/kvf.h"
#include "record_bytes.h"

#include <gtest/gtest.h>

#include <limits.h>
#include <math.h>
#include <string>
#include <vector>

namespace {

struct TilemapTest : public ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(al_install_system(ALLEGRO_VERSION_INT, NULL));
        saved_width = kvf_virtual_display_width;
        saved_height = kvf_virtual_display_height;
        kvf_virtual_display_width = 960;
        kvf_virtual_display_height = 540;
        kvf_current_view = NULL; // no view: depth 0 projects to itself
    }
    void TearDown() override
    {
        kvf_current_view = NULL;
        kvf_virtual_display_width = saved_width;
        kvf_virtual_display_height = saved_height;
        al_uninstall_system();
    }
    int saved_width = 0, saved_height = 0;

    // The bytes of an empty animation record, as the animation writer makes them.
    Bytes empty_animation()
    {
        KVF_ANIMATION *a = kvf_create_animation();
        std::string path = temp_path("empty.kva");
        EXPECT_TRUE(kvf_save_animation(a, path.c_str()));
        kvf_destroy_animation(a);
        return glz_test_read_file(path);
    }
};

} // namespace

TEST_F(TilemapTest, AnimatedTilesFollowTheirFrameLists)
{
    KVF_TILESET *ts = kvf_create_tileset(32, 32);
    for (int i = 0; i < 8; i++)
        ASSERT_EQ(kvf_add_tile(ts, NULL), 1);
    KVF_TILE *t = ts->tile[1];
    t->flags = KVF_TILE_ANIMATED;
    t->frame_list[0] = 5;
    t->frame_list[1] = 6;
    t->frame_list[2] = 7;
    t->frame_list_size = 3;
    ts->tile[2]->flags = KVF_TILE_ANIMATED; // empty frame list
    ts->tile[3]->flags = KVF_TILE_ANIMATED | KVF_TILE_ANIMATE_ONCE;
    ts->tile[3]->frame_list[0] = 4;
    ts->tile[3]->frame_list[1] = 2;
    ts->tile[3]->frame_list_size = 2;
    ts->tile[4]->frame_list_size = 2; // listed but not animated
    struct Case {
        int index, tick, shown;
    } cases[] = {
        {1, 0, 5}, {1, 4, 6},  {1, 9, 5},  {1, 10, 6}, {1, -1, 7}, {1, -3, 5}, {1, INT_MIN, 6}, {3, 0, 4},
        {3, 1, 2}, {3, 10, 2}, {3, -1, 2}, {2, 7, 2},  {4, 1, 4},  {0, 3, 0},  {500, 3, 500},   {-2, 3, -2},
    };
    for (const Case &c : cases)
        EXPECT_EQ(kvf_get_tile(ts, c.index, c.tick), c.shown) << c.index << " @ " << c.tick;
    // Playing once: the last entry from the list's length on.
    t->flags |= KVF_TILE_ANIMATE_ONCE;
    EXPECT_EQ(kvf_get_tile(ts, 1, 10), 7);
    EXPECT_EQ(kvf_get_tile(ts, 1, 2), 7);
    EXPECT_EQ(kvf_get_tile(ts, 1, 1), 6);
    kvf_destroy_tileset(ts);
}

TEST_F(TilemapTest, CapacitiesAreKept)
{
    KVF_TILESET *ts = kvf_create_tileset(16, 16);
    for (int i = 0; i < KVF_TILESET_MAX_TILES; i++)
        ASSERT_EQ(kvf_add_tile(ts, NULL), 1);
    KVF_ANIMATION *extra = kvf_create_animation();
    EXPECT_EQ(kvf_add_tile(ts, extra), 0);
    EXPECT_EQ(ts->tiles, KVF_TILESET_MAX_TILES);
    kvf_destroy_animation(extra); // refused: still the caller's
    kvf_destroy_tileset(ts);

    EXPECT_EQ(kvf_create_tilemap(4, 4, KVF_TILEMAP_MAX_LAYERS + 1), nullptr);
    EXPECT_EQ(kvf_create_tilemap(-1, 4, 1), nullptr);
    EXPECT_EQ(kvf_create_tilemap_layer(4, -1), nullptr);
    KVF_TILEMAP *map = kvf_create_tilemap(3, 2, KVF_TILEMAP_MAX_LAYERS);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->layers, 32);
    const KVF_TILEMAP_LAYER *l = map->layer[31];
    EXPECT_EQ(l->width, 3);
    EXPECT_EQ(l->height, 2);
    EXPECT_EQ(l->scale, 1);
    EXPECT_EQ(l->speed_x, 1);
    EXPECT_EQ(l->speed_y, 1);
    EXPECT_EQ(l->data[1][2], 0);
    kvf_destroy_tilemap(map);
}

TEST_F(TilemapTest, VisibleRangeForCameraPositions)
{
    KVF_TILESET *ts = kvf_create_tileset(32, 32);
    KVF_TILEMAP_LAYER *l = kvf_create_tilemap_layer(100, 50);
    struct Case {
        const char *name;
        float layer_x, scale, speed_x, camera_x, camera_y;
        int first_column, columns, first_row, rows;
    } cases[] = {
        {"camera at 100", 0, 1, 1, 100, 0, 2, 33, -1, 19},
        {"camera left of the origin", 0, 1, 1, -100, 0, -5, 33, -1, 19},
        {"exactly on a column", 0, 1, 1, 64, 64, 1, 33, 1, 19},
        {"half speed", 0, 1, 0.5f, 200, 0, 2, 33, -1, 19},
        {"layer moved right", 64, 1, 1, 100, 0, 0, 33, -1, 19},
        {"scale 2", 0, 2, 1, 100, 0, 0, 18, -1, 11},
        {"scale 0.5", 0, 0.5f, 1, 100, 0, 5, 63, -1, 36},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        l->x = c.layer_x;
        l->scale = c.scale;
        l->speed_x = c.speed_x;
        KVF_TILEMAP_RANGE r;
        ASSERT_TRUE(kvf_get_tilemap_range(l, ts, c.camera_x, c.camera_y, 0, &r));
        EXPECT_EQ(r.first_column, c.first_column);
        EXPECT_EQ(r.columns, c.columns);
        EXPECT_EQ(r.first_row, c.first_row);
        EXPECT_EQ(r.rows, c.rows);
        // The first column drawn starts at or left of the screen's left edge,
        // the last one ends at or right of its right edge.
        float left = (float)r.first_column * r.step_x + l->x - c.camera_x * l->speed_x;
        EXPECT_LE(left, 0);
        EXPECT_GE(left + r.columns * r.step_x, 960);
    }
    kvf_destroy_tilemap_layer(l);
    kvf_destroy_tileset(ts);
}

TEST_F(TilemapTest, VisibleRangeThroughDepth)
{
    KVF_VIEW view = {};
    view.virtual_width = 960;
    view.virtual_height = 540;
    view.focus_x = 480;
    view.focus_y = 270;
    kvf_current_view = &view;
    KVF_TILESET *ts = kvf_create_tileset(32, 32);
    KVF_TILEMAP_LAYER *l = kvf_create_tilemap_layer(10, 10);
    // Halfway toward the focus: a pixel projects to 0.5, the origin to 240.
    l->z = 960;
    KVF_TILEMAP_RANGE r;
    ASSERT_TRUE(kvf_get_tilemap_range(l, ts, 100, 0, 0, &r));
    EXPECT_EQ(r.first_column, -13); // L = 3.125 - 15 = -11.875
    EXPECT_EQ(r.columns, 63);
    EXPECT_EQ(r.z, 960);
    // The camera's depth counts against the layer's.
    ASSERT_TRUE(kvf_get_tilemap_range(l, ts, 100, 0, 960, &r));
    EXPECT_EQ(r.first_column, 2);
    // At or behind the viewer nothing is drawn.
    l->z = -960;
    EXPECT_FALSE(kvf_get_tilemap_range(l, ts, 100, 0, 0, &r));
    l->z = -2000;
    EXPECT_FALSE(kvf_get_tilemap_range(l, ts, 100, 0, 0, &r));
    kvf_destroy_tilemap_layer(l);
    kvf_destroy_tileset(ts);
}

TEST_F(TilemapTest, LayersThatCannotBeDrawnDrawNothing)
{
    KVF_TILESET *ts = kvf_create_tileset(32, 32);
    KVF_TILESET *empty = kvf_create_tileset(0, 0);
    KVF_TILEMAP_LAYER *l = kvf_create_tilemap_layer(10, 10);
    KVF_TILEMAP_LAYER *narrow = kvf_create_tilemap_layer(0, 10);
    KVF_TILEMAP_RANGE r;
    struct Case {
        const char *name;
        float scale, camera_x, speed;
        const KVF_TILEMAP_LAYER *layer;
        const KVF_TILESET *tileset;
    } cases[] = {
        {"scale 0", 0, 0, 1, l, ts},
        {"negative scale", -1, 0, 1, l, ts},
        {"NaN scale", NAN, 0, 1, l, ts},
        {"infinite scale", INFINITY, 0, 1, l, ts},
        {"NaN camera", 1, NAN, 1, l, ts},
        {"infinite camera", 1, INFINITY, 1, l, ts},
        {"camera far beyond int range", 1, 1e30f, 1, l, ts},
        {"NaN speed", 1, 0, NAN, l, ts},
        {"tile size 0", 1, 0, 1, l, empty},
        {"zero width layer", 1, 0, 1, narrow, ts},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        l->scale = c.scale;
        l->speed_x = c.speed;
        EXPECT_FALSE(kvf_get_tilemap_range(c.layer, c.tileset, c.camera_x, 0, 0, &r));
    }
    // A tiny scale is drawn over a bounded number of cells.
    l->scale = 1e-6f;
    l->speed_x = 1;
    ASSERT_TRUE(kvf_get_tilemap_range(l, ts, 0, 0, 0, &r));
    EXPECT_EQ(r.columns, KVF_TILEMAP_MAX_DRAWN);
    EXPECT_EQ(r.rows, KVF_TILEMAP_MAX_DRAWN);
    kvf_destroy_tilemap_layer(narrow);
    kvf_destroy_tilemap_layer(l);
    kvf_destroy_tileset(empty);
    kvf_destroy_tileset(ts);
}

namespace {

// A tileset whose tile i is a 32 x 32 memory bitmap of colour (i * 10, 100, 200).
KVF_TILESET *colour_tileset(int tiles)
{
    al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
    KVF_TILESET *ts = kvf_create_tileset(32, 32);
    for (int i = 0; i < tiles; i++) {
        ALLEGRO_BITMAP *b = al_create_bitmap(32, 32);
        ALLEGRO_BITMAP *old = al_get_target_bitmap();
        al_set_target_bitmap(b);
        al_clear_to_color(al_map_rgb(i * 10, 100, 200));
        al_set_target_bitmap(old);
        KVF_ANIMATION *a = kvf_create_animation();
        kvf_animation_add_bitmap(a, b);
        kvf_animation_add_frame(a, 0, 0, 0, 0, 32, 32, 0, 1, 0);
        kvf_add_tile(ts, a);
    }
    return ts;
}

// The tile drawn at a screen pixel: -1 for the clear colour.
int tile_at(ALLEGRO_BITMAP *screen, int x, int y)
{
    unsigned char r, g, b, a;
    al_unmap_rgba(al_get_pixel(screen, x, y), &r, &g, &b, &a);
    if (a == 0)
        return -1;
    return r / 10;
}

} // namespace

TEST_F(TilemapTest, DrawnCellsWrapSkipEmptyTilesAndAnimate)
{
    // A 128 x 64 virtual screen drawn into a memory bitmap: 4 x 2 cells.
    kvf_virtual_display_width = 128;
    kvf_virtual_display_height = 64;
    KVF_TILESET *ts = colour_tileset(8);
    ts->tile[7]->flags = KVF_TILE_ANIMATED;
    ts->tile[7]->frame_list[0] = 5;
    ts->tile[7]->frame_list[1] = 6;
    ts->tile[7]->frame_list_size = 2;
    KVF_TILEMAP *map = kvf_create_tilemap(100, 3, 1);
    KVF_TILEMAP_LAYER *l = map->layer[0];
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 100; c++)
            l->data[r][c] = (int16_t)(1 + (c % 4));
    l->data[0][0] = 0;   // the empty tile
    l->data[0][99] = 7;  // animated
    l->data[1][0] = 500; // outside the tileset
    l->data[1][99] = -3;
    ALLEGRO_BITMAP *screen = al_create_bitmap(128, 64);
    al_set_target_bitmap(screen);
    ALLEGRO_COLOR white = al_map_rgb(255, 255, 255);
    auto draw = [&](float camera_x, float camera_y, int tick) {
        al_clear_to_color(al_map_rgba(0, 0, 0, 0));
        kvf_render_tilemap(map, ts, 0, tick, camera_x, camera_y, 0, white);
    };

    draw(0, 0, 0);
    EXPECT_EQ(tile_at(screen, 16, 16), -1); // cell 0 skipped
    EXPECT_EQ(tile_at(screen, 48, 16), 2);
    EXPECT_EQ(tile_at(screen, 16, 48), -1); // value 500 skipped
    EXPECT_EQ(tile_at(screen, 48, 48), 2);
    // Map column -1 shows cell column 99, map column 100 cell column 0.
    draw(-32, 0, 0);
    EXPECT_EQ(tile_at(screen, 16, 16), 5);  // tile 7 at tick 0 shows 5
    EXPECT_EQ(tile_at(screen, 16, 48), -1); // value -3 skipped
    EXPECT_EQ(tile_at(screen, 48, 16), -1); // cell 0 again
    draw(-32, 0, 1);
    EXPECT_EQ(tile_at(screen, 16, 16), 6);
    draw(3200 - 64, 0, 0);
    EXPECT_EQ(tile_at(screen, 80, 16), -1); // column 100 is cell column 0
    EXPECT_EQ(tile_at(screen, 112, 16), 2);
    EXPECT_EQ(tile_at(screen, 48, 16), 5); // column 99 is cell column 99
    // Rows wrap too: row -1 is row 2.
    draw(0, -32, 0);
    EXPECT_EQ(tile_at(screen, 48, 16), 2);
    EXPECT_EQ(tile_at(screen, 16, 48), -1); // row 0, column 0: empty tile
    // Half speed: camera 64 moves the layer by 32.
    l->speed_x = 0.5f;
    draw(64, 0, 0);
    EXPECT_EQ(tile_at(screen, 16, 16), 2);
    l->speed_x = 1;
    // Scrolled by half a tile: the edges show parts of the margin cells.
    draw(16, 0, 0);
    EXPECT_EQ(tile_at(screen, 20, 16), 2);  // world x 36: column 1
    EXPECT_EQ(tile_at(screen, 127, 16), 1); // world x 143: the margin column 4
    // A solid layer draws tile 0 and replaces what is below.
    l->flags = KVF_TILEMAP_LAYER_SOLID;
    draw(0, 0, 0);
    EXPECT_EQ(tile_at(screen, 16, 16), 0);
    EXPECT_FALSE(al_is_bitmap_drawing_held());
    // A static layer ignores the camera and draws from cell (0, 0).
    l->flags = KVF_TILEMAP_LAYER_STATIC;
    draw(500, 700, 0);
    EXPECT_EQ(tile_at(screen, 16, 16), 0);
    EXPECT_EQ(tile_at(screen, 112, 16), 4);
    EXPECT_EQ(tile_at(screen, 16, 48), -1);
    // Drawing left nothing held and the blender as it was.
    int op, src, dst;
    al_get_blender(&op, &src, &dst);
    EXPECT_EQ(src, ALLEGRO_ONE);
    EXPECT_EQ(dst, ALLEGRO_INVERSE_ALPHA);
    EXPECT_FALSE(al_is_bitmap_drawing_held());
    // Layer numbers outside the map draw nothing.
    al_clear_to_color(al_map_rgba(0, 0, 0, 0));
    kvf_render_tilemap(map, ts, 1, 0, 0, 0, 0, white);
    kvf_render_tilemap(map, ts, -1, 0, 0, 0, 0, white);
    EXPECT_EQ(tile_at(screen, 112, 16), -1);

    al_set_target_bitmap(NULL);
    al_destroy_bitmap(screen);
    kvf_destroy_tilemap(map);
    kvf_destroy_tileset(ts);
}

TEST_F(TilemapTest, StaticLayersSmallerThanTheScreen)
{
    kvf_virtual_display_width = 128;
    kvf_virtual_display_height = 64;
    KVF_TILESET *ts = colour_tileset(3);
    KVF_TILEMAP *map = kvf_create_tilemap(2, 1, 1);
    map->layer[0]->flags = KVF_TILEMAP_LAYER_STATIC;
    map->layer[0]->data[0][0] = 1;
    map->layer[0]->data[0][1] = 2;
    ALLEGRO_BITMAP *screen = al_create_bitmap(128, 64);
    al_set_target_bitmap(screen);
    al_clear_to_color(al_map_rgba(0, 0, 0, 0));
    kvf_render_tilemap(map, ts, 0, 0, 0, 0, 0, al_map_rgb(255, 255, 255));
    EXPECT_EQ(tile_at(screen, 16, 16), 1);
    EXPECT_EQ(tile_at(screen, 48, 16), 2);
    EXPECT_EQ(tile_at(screen, 80, 16), -1); // beyond the layer: nothing
    EXPECT_EQ(tile_at(screen, 16, 48), -1);
    al_set_target_bitmap(NULL);
    al_destroy_bitmap(screen);
    kvf_destroy_tilemap(map);
    kvf_destroy_tileset(ts);
}

TEST_F(TilemapTest, TilesetRecordRoundTripsByteForByte)
{
    KVF_TILESET *ts = kvf_create_tileset(24, 16);
    ts->flags = 0x55;
    for (int i = 0; i < 3; i++)
        kvf_add_tile(ts, kvf_create_animation());
    ts->tile[1]->flags = KVF_TILE_USER_DATA | KVF_TILE_ANIMATED;
    for (int j = 0; j < KVF_TILE_USER_DATA_SIZE; j++)
        ts->tile[1]->user_data[j] = j * 1000 - 3;
    ts->tile[1]->frame_list[0] = 2;
    ts->tile[1]->frame_list[1] = -1;
    ts->tile[1]->frame_list[2] = 0;
    ts->tile[1]->frame_list_size = 3;
    ts->tile[2]->user_data[0] = 99; // not stored without the user data flag
    std::string path = temp_path("set.kts");
    ASSERT_EQ(kvf_save_tileset(ts, path.c_str()), 1);

    Bytes anim = empty_animation();
    Bytes expected = header("KVF_TILESET", 0);
    put_i16(expected, 3);
    append(expected, anim);
    put_i32(expected, 0);
    put_i32(expected, 0);
    append(expected, anim);
    put_i32(expected, KVF_TILE_USER_DATA | KVF_TILE_ANIMATED);
    for (int j = 0; j < KVF_TILE_USER_DATA_SIZE; j++)
        put_i32(expected, j * 1000 - 3);
    put_i32(expected, 3);
    for (int v : {2, -1, 0})
        put_i16(expected, v);
    append(expected, anim);
    put_i32(expected, 0);
    put_i32(expected, 0);
    put_i32(expected, 24);
    put_i32(expected, 16);
    put_i32(expected, 0x55);
    EXPECT_EQ(glz_test_read_file(path), expected);

    KVF_TILESET *back = kvf_load_tileset(path.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->tiles, 3);
    EXPECT_EQ(back->width, 24);
    EXPECT_EQ(back->height, 16);
    EXPECT_EQ(back->flags, 0x55);
    EXPECT_EQ(back->tile[1]->user_data[15], 14997);
    EXPECT_EQ(back->tile[1]->frame_list_size, 3);
    EXPECT_EQ(back->tile[1]->frame_list[1], -1);
    EXPECT_EQ(back->tile[2]->user_data[0], 0);
    EXPECT_NE(back->tile[0]->animation, nullptr);
    std::string again = temp_path("again.kts");
    ASSERT_EQ(kvf_save_tileset(back, again.c_str()), 1);
    EXPECT_EQ(glz_test_read_file(again), expected);
    kvf_destroy_tileset(back);
    kvf_destroy_tileset(ts);
}

TEST_F(TilemapTest, TilemapRecordRoundTripsByteForByte)
{
    KVF_TILEMAP *map = kvf_create_tilemap(3, 2, 2);
    map->flags = 0x77;
    KVF_TILEMAP_LAYER *l = map->layer[1];
    for (int r = 0; r < 2; r++)
        for (int c = 0; c < 3; c++)
            l->data[r][c] = (int16_t)(r * 10 + c - 1);
    l->x = 1.5f;
    l->y = -0.25f;
    l->z = 320;
    l->scale = 2;
    l->speed_x = 0.5f;
    l->speed_y = 0.75f;
    l->flags = KVF_TILEMAP_LAYER_SOLID;
    std::string path = temp_path("map.ktm");
    ASSERT_EQ(kvf_save_tilemap(map, path.c_str()), 1);

    Bytes expected = header("KVF_TILEMAP", 0);
    put_i16(expected, 2);
    put_i16(expected, 3);
    put_i16(expected, 2);
    for (int i = 0; i < 6; i++)
        put_i16(expected, 0);
    for (const char *f : {"0.000000", "0.000000", "0.000000", "1.000000", "1.000000", "1.000000"})
        put_text_float(expected, f);
    put_i32(expected, 0);
    put_i16(expected, 3);
    put_i16(expected, 2);
    for (int v : {-1, 0, 1, 9, 10, 11})
        put_i16(expected, v);
    for (const char *f : {"1.500000", "-0.250000", "320.000000", "2.000000", "0.500000", "0.750000"})
        put_text_float(expected, f);
    put_i32(expected, KVF_TILEMAP_LAYER_SOLID);
    put_i32(expected, 0x77);
    EXPECT_EQ(glz_test_read_file(path), expected);

    KVF_TILEMAP *back = kvf_load_tilemap(path.c_str());
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->layers, 2);
    EXPECT_EQ(back->flags, 0x77);
    EXPECT_EQ(back->layer[1]->data[1][2], 11);
    EXPECT_EQ(back->layer[1]->y, -0.25f);
    EXPECT_EQ(back->layer[1]->speed_y, 0.75f);
    std::string again = temp_path("again.ktm");
    ASSERT_EQ(kvf_save_tilemap(back, again.c_str()), 1);
    EXPECT_EQ(glz_test_read_file(again), expected);
    EXPECT_EQ(kvf_save_tilemap(back, "/nonexistent/dir/map.ktm"), 0);
    kvf_destroy_tilemap(back);
    kvf_destroy_tilemap(map);
}

TEST_F(TilemapTest, HostileTilesetRecords)
{
    Bytes anim = empty_animation();
    auto tileset = [&](int count, int tiles_written, int frame_list_size, int frames_written) {
        Bytes b = header("KVF_TILESET", 0);
        put_i16(b, count);
        for (int i = 0; i < tiles_written; i++) {
            append(b, anim);
            put_i32(b, KVF_TILE_ANIMATED);
            put_i32(b, frame_list_size);
            for (int j = 0; j < frames_written; j++)
                put_i16(b, 0);
        }
        put_i32(b, 32);
        put_i32(b, 32);
        put_i32(b, 0);
        return b;
    };
    Bytes bad_animation = header("KVF_TILESET", 0);
    put_i16(bad_animation, 1);
    bad_animation.insert(bad_animation.end(), {'N', 'O', 'P', 'E', 0, 0, 0, 0, 0, 0, 0, 1});
    Bytes truncated = tileset(1, 1, 0, 0);
    truncated.resize(truncated.size() - 3);
    Bytes wrong_magic = tileset(1, 1, 0, 0);
    wrong_magic[4] = 't';
    Bytes version1 = tileset(1, 1, 0, 0);
    version1[15] = 1;

    struct Case {
        const char *name;
        Bytes bytes;
        int tiles; // -1: refused
    } cases[] = {
        {"good", tileset(2, 2, 3, 3), 2},
        {"full frame list", tileset(1, 1, 1024, 1024), 1},
        {"frame list too long", tileset(1, 1, 1025, 1025), -1},
        {"negative frame list", tileset(1, 1, -1, 0), -1},
        {"too many tiles", tileset(1025, 0, 0, 0), -1},
        {"negative tile count", tileset(-1, 0, 0, 0), -1},
        {"fewer tiles than counted", tileset(3, 2, 0, 0), -1},
        {"unreadable animation", bad_animation, -1},
        {"truncated", truncated, -1},
        {"wrong magic", wrong_magic, -1},
        {"version 1", version1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = temp_path("hostile.kts");
        ASSERT_TRUE(glz_test_write_file(path, c.bytes));
        testing::internal::CaptureStdout();
        KVF_TILESET *ts = kvf_load_tileset(path.c_str());
        std::string out = testing::internal::GetCapturedStdout();
        if (c.tiles < 0) {
            EXPECT_EQ(ts, nullptr);
        } else {
            ASSERT_NE(ts, nullptr);
            EXPECT_EQ(ts->tiles, c.tiles);
        }
        if (!strcmp(c.name, "unreadable animation")) {
            EXPECT_NE(out.find("load animation failed"), std::string::npos);
        }
        if (!strcmp(c.name, "version 1")) {
            EXPECT_EQ(ts->width, 0);
            EXPECT_EQ(ts->height, 0);
        }
        kvf_destroy_tileset(ts);
    }
}

TEST_F(TilemapTest, HostileTilemapRecords)
{
    auto layer = [](Bytes &b, int w, int h, int cells) {
        put_i16(b, w);
        put_i16(b, h);
        for (int i = 0; i < cells; i++)
            put_i16(b, 1);
        for (int i = 0; i < 6; i++)
            put_text_float(b, "1.000000");
        put_i32(b, 0);
    };
    auto tilemap = [&](int count, int layers_written, int w, int h, int cells) {
        Bytes b = header("KVF_TILEMAP", 0);
        put_i16(b, count);
        for (int i = 0; i < layers_written; i++)
            layer(b, w, h, cells);
        put_i32(b, 0);
        return b;
    };
    Bytes version2 = tilemap(1, 1, 2, 2, 4);
    version2[15] = 2;
    Bytes truncated = tilemap(1, 1, 2, 2, 4);
    truncated.resize(truncated.size() - 6);
    struct Case {
        const char *name;
        Bytes bytes;
        int layers; // -1: refused
    } cases[] = {
        {"good", tilemap(2, 2, 2, 2, 4), 2},
        {"32 layers", tilemap(32, 32, 1, 1, 1), 32},
        {"33 layers", tilemap(33, 33, 1, 1, 1), -1},
        {"negative layer count", tilemap(-1, 0, 0, 0, 0), -1},
        {"zero width layer", tilemap(1, 1, 0, 5, 0), 1},
        {"negative width", tilemap(1, 1, -2, 2, 0), -1},
        {"negative height", tilemap(1, 1, 2, -2, 0), -1},
        {"grid beyond the file", tilemap(1, 1, 32767, 32767, 4), -1},
        {"fewer layers than counted", tilemap(2, 1, 2, 2, 4), -1},
        {"truncated floats", truncated, -1},
        {"version 2", version2, 0},
        {"short header", Bytes{'K', 'V', 'F'}, -1},
    };
    KVF_TILESET *ts = kvf_create_tileset(32, 32);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = temp_path("hostile.ktm");
        ASSERT_TRUE(glz_test_write_file(path, c.bytes));
        KVF_TILEMAP *map = kvf_load_tilemap(path.c_str());
        if (c.layers < 0) {
            EXPECT_EQ(map, nullptr);
            continue;
        }
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map->layers, c.layers);
        // Whatever loaded can be drawn (into nothing) without faults.
        for (int i = 0; i < map->layers; i++) {
            KVF_TILEMAP_RANGE r;
            kvf_get_tilemap_range(map->layer[i], ts, 12345, -678, 0, &r);
        }
        kvf_destroy_tilemap(map);
    }
    EXPECT_EQ(kvf_load_tilemap(temp_path("missing.ktm").c_str()), nullptr);
    kvf_destroy_tileset(ts);
}
