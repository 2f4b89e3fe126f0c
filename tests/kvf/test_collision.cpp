// Collision objects, collision tile maps and the tile-map collision tests.
#include "glz_test.h"
#include "kvf/kvf.h"
#include "record_bytes.h"

#include <gtest/gtest.h>

#include <math.h>
#include <string>
#include <vector>

namespace {

struct CollisionRecords : public ::testing::Test {
    void SetUp() override { ASSERT_TRUE(al_install_system(ALLEGRO_VERSION_INT, NULL)); }
    void TearDown() override { al_uninstall_system(); }
};

std::vector<std::pair<float, float>> points_of(const KVF_COLLISION_LIST &list)
{
    std::vector<std::pair<float, float>> v;
    for (int i = 0; i < list.points; i++)
        v.push_back({list.point[i][0], list.point[i][1]});
    return v;
}

typedef std::vector<std::pair<float, float>> Points;

void expect_same_lists(const KVF_COLLISION_OBJECT *a, const KVF_COLLISION_OBJECT *b)
{
    EXPECT_EQ(points_of(a->top), points_of(b->top));
    EXPECT_EQ(points_of(a->bottom), points_of(b->bottom));
    EXPECT_EQ(points_of(a->left), points_of(b->left));
    EXPECT_EQ(points_of(a->right), points_of(b->right));
}

} // namespace

// ---- collision objects ----

TEST(CollisionObject, EdgeListsFollowTheBoxAndSpacing)
{
    struct Case {
        float x0, y0, w, h;
        int sx, sy;
        Points top, bottom, left, right;
    } cases[] = {
        {0,
         0,
         32,
         32,
         32,
         32,
         {{16, 0}, {0, 0}, {31, 0}},
         {{16, 31}, {0, 31}, {31, 31}},
         {{0, 16}, {0, 0}, {0, 31}},
         {{31, 16}, {31, 0}, {31, 31}}},
        {6,
         4,
         20,
         48,
         16,
         16,
         {{16, 4}, {6, 4}, {22, 4}, {25, 4}},
         {{16, 51}, {6, 51}, {22, 51}, {25, 51}},
         {{6, 28}, {6, 4}, {6, 20}, {6, 36}, {6, 51}},
         {{25, 28}, {25, 4}, {25, 20}, {25, 36}, {25, 51}}},
        // No width: centre and far corner only on the horizontal edges.
        {2,
         3,
         0,
         10,
         32,
         32,
         {{2, 3}, {1, 3}},
         {{2, 12}, {1, 12}},
         {{2, 8}, {2, 3}, {2, 12}},
         {{1, 8}, {1, 3}, {1, 12}}},
        {0,
         0,
         8,
         -4,
         4,
         4,
         {{4, 0}, {0, 0}, {4, 0}, {7, 0}},
         {{4, -5}, {0, -5}, {4, -5}, {7, -5}},
         {{0, -2}, {0, -5}},
         {{7, -2}, {7, -5}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "box " << c.x0 << "," << c.y0 << " " << c.w << "x" << c.h);
        KVF_COLLISION_OBJECT *o = kvf_create_collision_object(c.x0, c.y0, c.w, c.h, c.sx, c.sy, 7);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(points_of(o->top), c.top);
        EXPECT_EQ(points_of(o->bottom), c.bottom);
        EXPECT_EQ(points_of(o->left), c.left);
        EXPECT_EQ(points_of(o->right), c.right);
        EXPECT_EQ(o->flags, 7);
        EXPECT_EQ(o->x, 0);
        EXPECT_EQ(o->vy, 0);
        kvf_destroy_collision_object(o);
    }
}

TEST(CollisionObject, BoxesTooLargeForTheListsStayWithinThem)
{
    struct Case {
        float w;
        int spacing;
    } cases[] = {{2000, 1}, {961, 32}, {100, 0}, {100, -5}, {INFINITY, 32}, {NAN, 32}, {1e30f, 32}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "w " << c.w << " spacing " << c.spacing);
        KVF_COLLISION_OBJECT *o = kvf_create_collision_object(0, 0, c.w, c.w, c.spacing, c.spacing, 0);
        ASSERT_NE(o, nullptr);
        for (const KVF_COLLISION_LIST *l : {&o->top, &o->bottom, &o->left, &o->right}) {
            EXPECT_GE(l->points, 2);
            EXPECT_LE(l->points, KVF_COLLISION_MAX_POINTS);
        }
        if (isfinite(c.w)) {
            // Still covers the whole edge: first spaced point at the origin,
            // the far corner last, no gap wider than a thirtieth of the edge.
            EXPECT_EQ(o->top.point[1][0], 0);
            EXPECT_EQ(o->top.point[o->top.points - 1][0], c.w - 1);
            float widest = ceilf(c.w / 30);
            for (int i = 2; i < o->top.points; i++)
                EXPECT_LE(o->top.point[i][0] - o->top.point[i - 1][0], widest);
        }
        kvf_destroy_collision_object(o);
    }
}

TEST(CollisionObject, RecreateMatchesCreateAndKeepsTheLastMove)
{
    KVF_COLLISION_OBJECT *fresh = kvf_create_collision_object(5, -3, 40, 20, 16, 8, 3);
    KVF_COLLISION_OBJECT *o = kvf_create_collision_object(0, 0, 32, 32, 32, 32, 0);
    kvf_move_collision_object_xy(o, 10, 20);
    kvf_move_collision_object_xy(o, 7, 25);
    EXPECT_EQ(kvf_recreate_collision_object(o, 5, -3, 40, 20, 16, 8, 3), o);
    expect_same_lists(o, fresh);
    EXPECT_EQ(o->flags, 3);
    EXPECT_EQ(o->x, 0);
    EXPECT_EQ(o->y, 0);
    EXPECT_EQ(o->old_x, 10);
    EXPECT_EQ(o->old_y, 20);
    EXPECT_EQ(o->vx, -3);
    EXPECT_EQ(o->vy, 5);
    kvf_destroy_collision_object(o);
    kvf_destroy_collision_object(fresh);
}

TEST(CollisionObject, MovesRememberThePreviousPosition)
{
    KVF_COLLISION_OBJECT *o = kvf_create_collision_object(0, 0, 32, 32, 32, 32, 0);
    kvf_move_collision_object_x(o, 10);
    kvf_move_collision_object_x(o, 7);
    EXPECT_EQ(o->old_x, 10);
    EXPECT_EQ(o->vx, -3);
    EXPECT_EQ(o->vy, 0); // the other axis is untouched
    kvf_move_collision_object_x(o, 7);
    EXPECT_EQ(o->vx, 0);
    kvf_move_collision_object_y(o, -4.5f);
    EXPECT_EQ(o->old_y, 0);
    EXPECT_EQ(o->vy, -4.5f);
    kvf_destroy_collision_object(o);
}

TEST(CollisionObject, OverlapAndPlacementAgainstAnother)
{
    KVF_COLLISION_OBJECT *a = kvf_create_collision_object(0, 0, 32, 32, 32, 32, 0);
    KVF_COLLISION_OBJECT *b = kvf_create_collision_object(0, 0, 32, 32, 32, 32, 0);
    struct Case {
        float bx, by;
        bool overlap;
    } cases[] = {{31, 0, true}, {32, 0, false}, {-31, 0, true},  {-32, 0, false},
                 {0, 31, true}, {0, 32, false}, {31, -31, true}, {0, -33, false}};
    for (const Case &c : cases) {
        b->x = c.bx;
        b->y = c.by;
        EXPECT_EQ(kvf_check_object_collision(a, b), c.overlap) << c.bx << "," << c.by;
        EXPECT_EQ(kvf_check_object_collision(b, a), c.overlap) << c.bx << "," << c.by;
    }

    // a (a 20 x 10 box whose lists start at (2, 3)) hits b at (100, 200).
    kvf_recreate_collision_object(a, 2, 3, 20, 10, 32, 32, 0);
    b->x = 100;
    b->y = 200;
    a->x = 90;
    a->y = 195;
    EXPECT_EQ(kvf_get_object_collision_x(a, b), 90); // not moved: own x
    EXPECT_EQ(kvf_get_object_collision_y(a, b), 195);
    kvf_move_collision_object_xy(a, 95, 196);                    // moving right and down
    EXPECT_EQ(kvf_get_object_collision_x(a, b), 100 - (2 + 20)); // right side at 99
    EXPECT_EQ(kvf_get_object_collision_y(a, b), 200 - (3 + 10)); // bottom side at 199
    kvf_move_collision_object_xy(a, 120, 220);
    kvf_move_collision_object_xy(a, 118, 219);                // moving left and up
    EXPECT_EQ(kvf_get_object_collision_x(a, b), 131 - 2 + 1); // left side at 132
    EXPECT_EQ(kvf_get_object_collision_y(a, b), 231 - 3 + 1); // top side at 232
    a->x = kvf_get_object_collision_x(a, b);
    EXPECT_EQ(kvf_get_collision_object_left_x(a), kvf_get_collision_object_right_x(b) + 1);
    kvf_destroy_collision_object(a);
    kvf_destroy_collision_object(b);
}

TEST_F(CollisionRecords, CollisionObjectRecordRoundTripsByteForByte)
{
    KVF_COLLISION_OBJECT *o = kvf_create_collision_object(4, 8, 24, 40, 16, 16, 0x1234);
    o->x = 50; // the position is not part of the record
    std::string path = temp_path("box.cob");
    ASSERT_EQ(kvf_save_collision_object(o, path.c_str()), 1);

    Bytes expected = header("KVF_COBJECT", 11, 0);
    put_text_float(expected, "4.000000");
    put_text_float(expected, "8.000000");
    put_text_float(expected, "24.000000");
    put_text_float(expected, "40.000000");
    put_i32(expected, 0x1234);
    EXPECT_EQ(glz_test_read_file(path), expected);

    KVF_COLLISION_OBJECT *loaded = kvf_load_collision_object(path.c_str(), 16, 16);
    ASSERT_NE(loaded, nullptr);
    expect_same_lists(loaded, o);
    EXPECT_EQ(loaded->flags, 0x1234);
    EXPECT_EQ(loaded->x, 0);
    EXPECT_EQ(loaded->y, 0);
    std::string again = temp_path("again.cob");
    ASSERT_EQ(kvf_save_collision_object(loaded, again.c_str()), 1);
    EXPECT_EQ(glz_test_read_file(again), expected);
    EXPECT_EQ(kvf_save_collision_object(loaded, "/nonexistent/dir/box.cob"), 0);
    kvf_destroy_collision_object(loaded);
    kvf_destroy_collision_object(o);
}

TEST_F(CollisionRecords, CollisionObjectRecordVersionsAndHostileRecords)
{
    Bytes body;
    put_text_float(body, "4.000000");
    put_text_float(body, "8.000000");
    put_text_float(body, "24.000000");
    put_text_float(body, "40.000000");
    put_i32(body, 9);

    auto with = [&](Bytes head, const Bytes &rest) {
        head.insert(head.end(), rest.begin(), rest.end());
        return head;
    };
    Bytes reserved = with(header("KVF_COBJECT", 11, 0), body);
    reserved[12] = 'x'; // reserved bytes are ignored
    Bytes nan_box = header("KVF_COBJECT", 11, 0);
    put_text_float(nan_box, "nan");
    put_text_float(nan_box, "0");
    put_text_float(nan_box, "32");
    put_text_float(nan_box, "32");
    put_i32(nan_box, 0);
    Bytes inf_box = header("KVF_COBJECT", 11, 0);
    put_text_float(inf_box, "0");
    put_text_float(inf_box, "0");
    put_text_float(inf_box, "inf");
    put_text_float(inf_box, "32");
    put_i32(inf_box, 0);
    Bytes truncated = with(header("KVF_COBJECT", 11, 0), body);
    truncated.resize(truncated.size() - 2);

    struct Case {
        const char *name;
        Bytes bytes;
        enum { NONE, DEFAULT, BOX } result;
    } cases[] = {
        {"version 0", with(header("KVF_COBJECT", 11, 0), body), Case::BOX},
        {"reserved bytes", reserved, Case::BOX},
        {"version 1", with(header("KVF_COBJECT", 11, 1), body), Case::DEFAULT},
        {"version 1, header only", header("KVF_COBJECT", 11, 1), Case::DEFAULT},
        {"wrong magic", with(header("KVF_COBJECXT", 11, 0), body), Case::NONE},
        {"magic without terminator", with(header("KVF_COBJECTS", 12, 0), body), Case::NONE},
        {"short header", Bytes{'K', 'V', 'F'}, Case::NONE},
        {"empty", Bytes{}, Case::NONE},
        {"truncated", truncated, Case::NONE},
        {"NaN origin", nan_box, Case::NONE},
        {"infinite width", inf_box, Case::NONE},
    };
    KVF_COLLISION_OBJECT *box = kvf_create_collision_object(4, 8, 24, 40, 32, 32, 9);
    KVF_COLLISION_OBJECT *def = kvf_create_collision_object(0, 0, 32, 32, 32, 32, 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = temp_path("case.cob");
        ASSERT_TRUE(glz_test_write_file(path, c.bytes));
        KVF_COLLISION_OBJECT *o = kvf_load_collision_object(path.c_str(), 32, 32);
        if (c.result == Case::NONE) {
            EXPECT_EQ(o, nullptr);
            continue;
        }
        ASSERT_NE(o, nullptr);
        expect_same_lists(o, c.result == Case::BOX ? box : def);
        EXPECT_EQ(o->flags, c.result == Case::BOX ? 9 : 0);
        kvf_destroy_collision_object(o);
    }
    EXPECT_EQ(kvf_load_collision_object(temp_path("missing.cob").c_str(), 32, 32), nullptr);
    kvf_destroy_collision_object(box);
    kvf_destroy_collision_object(def);
}

// ---- collision tile maps ----

TEST(CollisionTilemap, RefusesEmptyOrOversizedMaps)
{
    int sizes[][4] = {{0, 5, 32, 32},  {5, 0, 32, 32},  {5, 5, 0, 32},      {5, 5, 32, 0},
                      {-1, 5, 32, 32}, {5, 5, -32, 32}, {40000, 1, 32, 32}, {1, 1, 32, 40000}};
    for (auto &s : sizes)
        EXPECT_EQ(kvf_create_collision_tilemap(s[0], s[1], s[2], s[3]), nullptr)
            << s[0] << " " << s[1] << " " << s[2] << " " << s[3];
}

TEST(CollisionTilemap, PositionsWrapAroundTheMap)
{
    KVF_COLLISION_TILEMAP *m = kvf_create_collision_tilemap(10, 5, 32, 32);
    ASSERT_NE(m, nullptr);
    struct Case {
        float v;
        int column, row;
    } cases[] = {
        {0, 0, 0},      {-1, 9, 4},      {320, 0, 0},       {650, 0, 0},      {160, 5, 0},       {319.9f, 9, 4},
        {-0.5f, 9, 4},  {-320, 0, 0},    {-12345.5f, 4, 4}, {10000005, 0, 0}, {-1e9f, 0, 0},     {3.0e9f, 0, 0},
        {1e-30f, 0, 0}, {-1e-30f, 0, 0}, {NAN, 0, 0},       {INFINITY, 0, 0}, {-INFINITY, 0, 0}, {0x1p100f, 8, 3},
    };
    for (const Case &c : cases) {
        // Expected by exact integer arithmetic: x wraps modulo 320, y modulo 160.
        EXPECT_EQ(kvf_get_collision_tile_x(m, c.v), c.column) << c.v;
        EXPECT_EQ(kvf_get_collision_tile_y(m, c.v), c.row) << c.v;
    }
    // -12345.5 + 39 * 320 = 134.5 (column 4) and + 78 * 160 = 134.5 (row 4);
    // 2^100 mod 320 = 256 (column 8) and mod 160 = 96 (row 3): no loop of
    // additions could get there.
    m->tile[4][9].flags = 5;
    EXPECT_EQ(kvf_get_collision_tile(m, -1, -1), &m->tile[4][9]);
    kvf_destroy_collision_tilemap(m);
}

TEST(CollisionTilemap, FlagsAndUserDataLookups)
{
    KVF_COLLISION_TILEMAP *m = kvf_create_collision_tilemap(4, 4, 16, 16);
    m->tile[1][2].flags = 0x13;
    m->tile[0][0].flags = 0x01;
    m->tile[0][1].flags = 0x11;
    struct Case {
        float x, y;
        int mask, result;
    } masks[] = {{40, 20, 0x11, 0x11}, {40, 20, 0x04, 0}, {40, 20, ~0, 0x13}, {40 - 64, 20 + 64, 0x02, 0x02}};
    for (const Case &c : masks)
        EXPECT_EQ(kvf_get_collision_tilemap_flag(m, c.x, c.y, c.mask), c.result);
    EXPECT_TRUE(kvf_check_collision_tilemap_flag(m, 0, 0, 0x01, 0x10));   // flat floor
    EXPECT_FALSE(kvf_check_collision_tilemap_flag(m, 16, 0, 0x01, 0x10)); // sloped floor
    EXPECT_FALSE(kvf_check_collision_tilemap_flag(m, 32, 0, 0x01, 0));    // empty

    // A conveyor tile that lost its user data reads 0, as do indices past the data.
    m->tile[2][3].flags = 0x200;
    EXPECT_EQ(kvf_get_collision_tilemap_data(m, 50, 40, 0), 0);
    m->tile[2][3].user_data = (int *)malloc(2 * sizeof(int));
    m->tile[2][3].user_data[0] = -3;
    m->tile[2][3].user_data[1] = 8;
    EXPECT_EQ(kvf_get_collision_tilemap_data(m, 50, 40, 0), -3); // count not set: one value
    EXPECT_EQ(kvf_get_collision_tilemap_data(m, 50, 40, 1), 0);
    m->tile[2][3].user_data_count = 2;
    EXPECT_EQ(kvf_get_collision_tilemap_data(m, 50, 40, 1), 8);
    EXPECT_EQ(kvf_get_collision_tilemap_data(m, 50, 40, 2), 0);
    EXPECT_EQ(kvf_get_collision_tilemap_data(m, 50, 40, -1), 0);
    kvf_destroy_collision_tilemap(m);
}

namespace {

// A 3 x 2 map of 8 x 4 tiles: profiles of 8 entries, user data, flags.
KVF_COLLISION_TILEMAP *sample_map(int record_flags)
{
    KVF_COLLISION_TILEMAP *m = kvf_create_collision_tilemap(3, 2, 8, 4);
    m->flags = record_flags;
    for (int r = 0; r < 2; r++)
        for (int c = 0; c < 3; c++)
            m->tile[r][c].flags = 0x100 * r + c;
    m->tile[0][1].slope = (signed char *)malloc(8);
    for (int i = 0; i < 8; i++)
        m->tile[0][1].slope[i] = (signed char)(i * 3 - 10);
    m->tile[1][2].user_data = (int *)malloc(sizeof(int));
    m->tile[1][2].user_data[0] = -70000;
    m->tile[1][2].user_data_count = 1;
    return m;
}

} // namespace

TEST_F(CollisionRecords, CollisionTilemapRecordRoundTripsByteForByte)
{
    for (int flags : {0, 1, 2, 3}) {
        SCOPED_TRACE(flags);
        KVF_COLLISION_TILEMAP *m = sample_map(flags);
        std::string path = temp_path("map.ctm");
        ASSERT_EQ(kvf_save_collision_tilemap(m, path.c_str()), 1);
        Bytes bytes = glz_test_read_file(path);

        Bytes expected = header("KVF_CTILEMAP", 12, 0);
        put_i16(expected, 3);
        put_i16(expected, 2);
        put_i16(expected, 8);
        put_i16(expected, 4);
        put_i32(expected, flags);
        for (int r = 0; r < 2; r++) {
            for (int c = 0; c < 3; c++) {
                const KVF_COLLISION_TILE &t = m->tile[r][c];
                if (flags & 1) {
                    expected.push_back(t.user_data ? 1 : 0);
                    if (t.user_data)
                        put_i32(expected, t.user_data[0]);
                }
                if (flags & 2) {
                    expected.push_back(t.slope ? 1 : 0);
                    if (t.slope)
                        expected.insert(expected.end(), t.slope, t.slope + 8);
                }
                put_i32(expected, t.flags);
            }
        }
        EXPECT_EQ(bytes, expected);
        if (flags == 0) {
            EXPECT_EQ(bytes.size(), 28u + 6 * 4);
        }

        KVF_COLLISION_TILEMAP *back = kvf_load_collision_tilemap(path.c_str());
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->flags, flags);
        EXPECT_EQ(back->tile[0][1].slope != nullptr, (flags & 2) != 0);
        if (flags & 2) {
            EXPECT_EQ(memcmp(back->tile[0][1].slope, m->tile[0][1].slope, 8), 0);
        }
        EXPECT_EQ(kvf_get_collision_tilemap_data(back, 16, 4, 0), (flags & 1) ? -70000 : 0);
        EXPECT_EQ(back->tile[1][2].flags, 0x102);
        std::string again = temp_path("again.ctm");
        ASSERT_EQ(kvf_save_collision_tilemap(back, again.c_str()), 1);
        EXPECT_EQ(glz_test_read_file(again), bytes);
        kvf_destroy_collision_tilemap(back);
        kvf_destroy_collision_tilemap(m);
    }
}

TEST_F(CollisionRecords, CollisionTilemapRecordUserDataCounts)
{
    // One 1 x 1 map of 2 x 2 tiles with record flag 0x1 and the given count byte.
    struct Case {
        int count;
        int values;
        bool has_data;
    } cases[] = {{0, 0, false}, {1, 1, true}, {3, 3, true}, {127, 127, true}, {128, 0, false}, {255, 0, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.count);
        Bytes b = header("KVF_CTILEMAP", 12, 0);
        put_i16(b, 1);
        put_i16(b, 1);
        put_i16(b, 2);
        put_i16(b, 2);
        put_i32(b, 1);
        b.push_back((unsigned char)c.count);
        for (int i = 0; i < c.values; i++)
            put_i32(b, 100 + i);
        put_i32(b, 0x200);
        std::string path = temp_path("ud.ctm");
        glz_test_write_file(path, b);
        KVF_COLLISION_TILEMAP *m = kvf_load_collision_tilemap(path.c_str());
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->tile[0][0].user_data != nullptr, c.has_data);
        EXPECT_EQ(m->tile[0][0].flags, 0x200); // the flags follow the right number of bytes
        if (c.has_data) {
            EXPECT_EQ(kvf_get_collision_tilemap_data(m, 0, 0, c.values - 1), 100 + c.values - 1);
        }
        kvf_destroy_collision_tilemap(m);
    }
}

TEST_F(CollisionRecords, CollisionTilemapHostileRecordsAreRefused)
{
    auto record = [](int w, int h, int tw, int th, int flags, int tiles_written) {
        Bytes b = header("KVF_CTILEMAP", 12, 0);
        put_i16(b, w);
        put_i16(b, h);
        put_i16(b, tw);
        put_i16(b, th);
        put_i32(b, flags);
        for (int i = 0; i < tiles_written; i++) {
            if (flags & 2) {
                b.push_back(1);
                for (int j = 0; j < (tw > th ? tw : th); j++)
                    b.push_back(1);
            }
            put_i32(b, 1);
        }
        return b;
    };
    Bytes good = record(2, 2, 4, 4, 2, 4);
    Bytes bad_byte12 = good;
    bad_byte12[12] = 1;
    Bytes ignored_bytes = good;
    ignored_bytes[13] = 7;
    ignored_bytes[14] = 9;
    Bytes version1 = good;
    version1[15] = 1;
    Bytes short_profile = good;
    short_profile.resize(28 + 1 + 2);
    Bytes many_values = header("KVF_CTILEMAP", 12, 0);
    for (int v : {1, 1, 2, 2})
        put_i16(many_values, v);
    put_i32(many_values, 1);
    many_values.push_back(100); // 100 values announced, only the flags follow
    put_i32(many_values, 0);

    struct Case {
        const char *name;
        Bytes bytes;
        bool loads;
        const char *message;
    } cases[] = {
        {"good", good, true, ""},
        {"bytes 13 and 14 ignored", ignored_bytes, true, ""},
        {"byte 12 not zero", bad_byte12, false, "collision header fail"},
        {"wrong magic", record(2, 2, 4, 4, 0, 4), false, ""},
        {"version 1", version1, false, ""},
        {"width 0", record(0, 2, 4, 4, 0, 0), false, ""},
        {"negative height", record(2, -2, 4, 4, 0, 4), false, ""},
        {"tile width 0", record(2, 2, 0, 4, 0, 4), false, ""},
        {"negative tile height", record(2, 2, 4, -4, 0, 4), false, ""},
        {"grid larger than the file", record(32767, 32767, 32, 32, 0, 3), false, ""},
        {"truncated tiles", record(2, 2, 4, 4, 0, 3), false, ""},
        {"truncated profile", short_profile, false, ""},
        {"user data beyond the file", many_values, false, ""},
        {"short header", Bytes{'K', 'V', 'F', '_'}, false, "read failed"},
    };
    Bytes &wrong = cases[3].bytes;
    wrong[3] = '-';
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = temp_path("hostile.ctm");
        ASSERT_TRUE(glz_test_write_file(path, c.bytes));
        testing::internal::CaptureStdout();
        KVF_COLLISION_TILEMAP *m = kvf_load_collision_tilemap(path.c_str());
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(m != nullptr, c.loads);
        if (*c.message) {
            EXPECT_NE(out.find(c.message), std::string::npos) << out;
        }
        if (!strcmp(c.name, "version 1")) {
            EXPECT_EQ(out, "");
        }
        kvf_destroy_collision_tilemap(m);
    }
    EXPECT_EQ(kvf_load_collision_tilemap(temp_path("missing.ctm").c_str()), nullptr);
}

// ---- tile-map collision tests ----

namespace {

// A 10 x 10 map of 32-pixel tiles and a 32 x 32 box whose lists start at (0, 0).
struct Scene {
    KVF_COLLISION_TILEMAP *map;
    KVF_COLLISION_OBJECT *box;
    Scene()
    {
        map = kvf_create_collision_tilemap(10, 10, 32, 32);
        box = kvf_create_collision_object(0, 0, 32, 32, 32, 32, 0);
    }
    ~Scene()
    {
        kvf_destroy_collision_tilemap(map);
        kvf_destroy_collision_object(box);
    }
    void row(int r, int flags)
    {
        for (int c = 0; c < map->width; c++)
            map->tile[r][c].flags = flags;
    }
    void column(int c, int flags)
    {
        for (int r = 0; r < map->height; r++)
            map->tile[r][c].flags = flags;
    }
    void slope(int c, int r, int flags, int (*profile)(int))
    {
        KVF_COLLISION_TILE &t = map->tile[r][c];
        t.flags = flags;
        t.slope = (signed char *)malloc(32);
        for (int i = 0; i < 32; i++)
            t.slope[i] = (signed char)profile(i);
    }
    // Places the box at (x0, y0), then moves it to (x1, y1) one axis at a time.
    void move(float x0, float y0, float x1, float y1)
    {
        box->x = x0;
        box->y = y0;
        kvf_move_collision_object_x(box, x1);
        kvf_move_collision_object_y(box, y1);
    }
};

int rising(int i) { return 31 - i; }
int level10(int) { return 10; }

enum Side { TOP, BOTTOM, LEFT, RIGHT };

bool hit(Scene &s, Side side)
{
    switch (side) {
    case TOP:
        return kvf_check_tilemap_collision_top(s.box, s.map);
    case BOTTOM:
        return kvf_check_tilemap_collision_bottom(s.box, s.map);
    case LEFT:
        return kvf_check_tilemap_collision_left(s.box, s.map);
    default:
        return kvf_check_tilemap_collision_right(s.box, s.map);
    }
}

} // namespace

TEST(TilemapCollision, OneSidedTestsAndSnapsByDirection)
{
    struct Case {
        const char *name;
        int row, column, flags; // a solid row (column < 0) or column (row < 0)
        Side side;
        float x0, y0, x1, y1;
        bool hit;
        float snap; // on the moved axis; checked only on a hit
    } cases[] = {
        {"floor from 60 to 66", 3, -1, 0x01, BOTTOM, 0, 60, 0, 66, true, 64},
        {"floor from 64 to 70", 3, -1, 0x01, BOTTOM, 0, 64, 0, 70, true, 64},
        {"floor from 65 to 70 starts inside", 3, -1, 0x01, BOTTOM, 0, 65, 0, 70, false, 0},
        {"floor one whole tile", 3, -1, 0x01, BOTTOM, 0, 34, 0, 66, false, 0},
        {"floor does not stop rising", 3, -1, 0x01, TOP, 0, 130, 0, 120, false, 0},
        {"ceiling from 100 to 90", 2, -1, 0x02, TOP, 0, 100, 0, 90, true, 96},
        {"ceiling does not stop falling", 2, -1, 0x02, BOTTOM, 0, 20, 0, 40, false, 0},
        {"wall from 93 to 100", -1, 4, 0x04, RIGHT, 93, 0, 100, 0, true, 96},
        {"wall does not stop leftward", -1, 4, 0x04, LEFT, 170, 0, 150, 0, false, 0},
        {"left wall from 66 to 60", -1, 1, 0x08, LEFT, 66, 0, 60, 0, true, 64},
        {"floor does not stop rightward", -1, 4, 0x01, RIGHT, 93, 0, 100, 0, false, 0},
        {"floor does not stop leftward", -1, 1, 0x01, LEFT, 66, 0, 60, 0, false, 0},
        // Left of and above the origin the remainders are negative; the snaps
        // keep their corrections below zero (none on the flat downward one).
        {"floor above origin", 3, -1, 0x01, BOTTOM, 0, -261, 0, -253, true, -224},
        {"ceiling above origin", 2, -1, 0x02, TOP, 0, -220, 0, -230, true, -224},
        {"left wall left of origin", -1, 1, 0x08, LEFT, -254, 0, -260, 0, true, -256},
        {"right wall left of origin", -1, 4, 0x04, RIGHT, -227, 0, -220, 0, true, -224},
        {"wall wraps far right", -1, 4, 0x04, RIGHT, 93 + 3200, 0, 100 + 3200, 0, true, 96 + 3200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        if (c.column < 0)
            s.row(c.row, c.flags);
        else
            s.column(c.column, c.flags);
        s.move(c.x0, c.y0, c.x1, c.y1);
        ASSERT_EQ(hit(s, c.side), c.hit);
        if (!c.hit)
            continue;
        bool vertical = c.side == TOP || c.side == BOTTOM;
        float snap = vertical ? kvf_get_tilemap_collision_y(s.box, s.map) : kvf_get_tilemap_collision_x(s.box, s.map);
        EXPECT_EQ(snap, c.snap);
        // The opposite test of the same axis never fires for the same move.
        Side other = c.side == TOP ? BOTTOM : c.side == BOTTOM ? TOP : c.side == LEFT ? RIGHT : LEFT;
        EXPECT_FALSE(hit(s, other));
    }
}

TEST(TilemapCollision, SnapsReturnThePositionWhenNotMoved)
{
    Scene s;
    s.row(3, 0x01);
    s.move(12, 70, 12, 70);
    EXPECT_EQ(kvf_get_tilemap_collision_x(s.box, s.map), 12);
    EXPECT_EQ(kvf_get_tilemap_collision_y(s.box, s.map), 70);
    for (Side side : {TOP, BOTTOM, LEFT, RIGHT})
        EXPECT_FALSE(hit(s, side));
}

TEST(TilemapCollision, LandingOnAndWalkingUpSlopes)
{
    struct Case {
        const char *name;
        int (*profile)(int);
        float x0, y0, x1, y1;
        bool hit;
        float snap;
        const char *trace;
    } cases[] = {
        {"landing straight down", level10, 96, 74, 96, 76, true, 74, "test 1"},
        {"landing left of the origin", level10, 96 - 320, 74, 96 - 320, 76, true, 74, "test 1"},
        {"landing far right", level10, 96 + 3200, 74, 96 + 3200, 76, true, 74, "test 1"},
        {"still above the surface", level10, 96, 72, 96, 74, false, 0, ""},
        {"walking up within a tile", rising, 84, 91, 86, 91.5f, true, 89, "test 3"},
        {"walking down within a tile", rising, 86, 89, 84, 89.5f, false, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        s.slope(3, 3, 0x11, c.profile);
        s.move(c.x0, c.y0, c.x1, c.y1);
        testing::internal::CaptureStdout();
        bool h = kvf_check_tilemap_collision_bottom(s.box, s.map);
        std::string out = testing::internal::GetCapturedStdout();
        ASSERT_EQ(h, c.hit) << out;
        if (!c.hit)
            continue;
        EXPECT_NE(out.find(c.trace), std::string::npos) << out;
        EXPECT_EQ(kvf_get_tilemap_collision_y(s.box, s.map), c.snap);
    }
}

TEST(TilemapCollision, WalkPositionOffsetsAndForms)
{
    Scene s;
    s.row(3, 0x01);
    // A box whose top point is at y 8: the flat snap puts its bottom at 95,
    // the walk position's flat form at 103 (it subtracts only the box height).
    kvf_recreate_collision_object(s.box, 0, 8, 32, 32, 32, 32, 0);
    s.move(0, 50, 0, 60);
    ASSERT_TRUE(kvf_check_tilemap_collision_bottom(s.box, s.map));
    EXPECT_EQ(kvf_get_tilemap_collision_y(s.box, s.map) + 39, 95);
    EXPECT_EQ(kvf_get_tilemap_walk_position(s.box, s.map, KVF_TILEMAP_WALK) + 39, 103);
    EXPECT_EQ(kvf_get_tilemap_walk_position(s.box, s.map, 0), 0);
    // Case 5: a flat floor one row below the bottom centre.
    kvf_recreate_collision_object(s.box, 0, 0, 32, 32, 32, 32, 0);
    s.box->y = 40; // bottom centre at 71, row 2
    EXPECT_EQ(kvf_get_tilemap_walk_position(s.box, s.map, KVF_TILEMAP_WALK), 96 - 31 - 1);
    // Nothing solid near: y unchanged.
    s.box->y = 200;
    EXPECT_EQ(kvf_get_tilemap_walk_position(s.box, s.map, KVF_TILEMAP_WALK), 200);
    // A slope one row above (case 3) and below (case 2) the bottom centre.
    s.slope(0, 5, 0x11, level10);
    s.box->y = 200; // bottom centre 231, row 7: nothing there or at row 8 / 6
    EXPECT_EQ(kvf_get_tilemap_walk_position(s.box, s.map, KVF_TILEMAP_WALK), 200);
    s.box->y = 170; // bottom centre 201, row 6: the slope is above
    EXPECT_EQ(kvf_get_tilemap_walk_position(s.box, s.map, KVF_TILEMAP_WALK), 10 + (160 - 31) - 1);
    s.box->y = 110; // bottom centre 141, row 4: the slope is below
    EXPECT_EQ(kvf_get_tilemap_walk_position(s.box, s.map, KVF_TILEMAP_WALK), 10 + (160 - 31) - 1);
}

TEST(TilemapCollision, SlopeTilesWithoutProfilesAreHarmless)
{
    // A sloped floor without its profile (a damaged level) neither crashes
    // nor reads outside the tile; it behaves as a surface at the row top.
    Scene s;
    s.map->tile[3][3].flags = 0x11;
    s.move(96, 60, 96, 66);
    EXPECT_TRUE(kvf_check_tilemap_collision_bottom(s.box, s.map)); // flat floor crossing
    EXPECT_EQ(kvf_get_tilemap_collision_y(s.box, s.map), 96 - 31 - 1);
    s.move(96, 70, 96, 72);
    EXPECT_FALSE(kvf_check_tilemap_collision_bottom(s.box, s.map));
    EXPECT_EQ(kvf_find_edge_bottom(s.box, s.map), 96 - 31);
    // Huge and non-finite positions still give an answer.
    for (float v : {NAN, INFINITY, -INFINITY, 3e38f, -3e38f}) {
        s.move(v, v, v, v);
        kvf_check_tilemap_collision_bottom(s.box, s.map);
        kvf_get_tilemap_collision_x(s.box, s.map);
        kvf_get_tilemap_collision_y(s.box, s.map);
        kvf_get_tilemap_walk_position(s.box, s.map, KVF_TILEMAP_WALK);
    }
}

TEST(TilemapCollision, UnusedHelpers)
{
    Scene s;
    s.slope(3, 3, 0x11, level10);
    s.box->x = 96;
    s.box->y = 80; // bottom centre (112, 111) in the sloped tile
    EXPECT_FALSE(kvf_check_tilemap_collision(s.box, s.map));
    EXPECT_TRUE(kvf_check_tilemap_collision_slope(s.box, s.map));
    EXPECT_EQ(kvf_find_edge_bottom(s.box, s.map), 10 + (96 - 31));
    EXPECT_EQ(kvf_get_tilemap_slope_y(s.box, s.map), 96 - 31 + 10);
    EXPECT_EQ(kvf_find_edge_top(s.box), 80);
    EXPECT_EQ(kvf_find_edge_left(s.box), 96);
    EXPECT_EQ(kvf_find_edge_right(s.box), 96);
    s.box->y = 0;
    EXPECT_FALSE(kvf_check_tilemap_collision_slope(s.box, s.map));
    EXPECT_EQ(kvf_get_tilemap_slope_x(s.box, s.map), 96);
}

TEST(TilemapCollision, EachPointIsJudgedByItsOwnPosition)
{
    // Edge lists edited by a caller need not share one line: every point is
    // judged by its own offset and tile.
    Scene s;
    s.row(3, 0x01);
    s.map->tile[3][1].flags = 0; // a gap under x 32 to 63
    KVF_COLLISION_LIST &b = s.box->bottom;
    b.points = 3;
    b.point[0][0] = 40;
    b.point[0][1] = 31; // over the gap: crosses, no floor
    b.point[1][0] = 10;
    b.point[1][1] = 20; // crosses no row boundary
    b.point[2][0] = 70;
    b.point[2][1] = 31; // crosses onto the floor
    s.move(0, 60, 0, 66);
    EXPECT_TRUE(kvf_check_tilemap_collision_bottom(s.box, s.map));
    b.points = 2;
    EXPECT_FALSE(kvf_check_tilemap_collision_bottom(s.box, s.map));
    b.point[1][1] = 31; // now it crosses too, at x 10 over the floor
    EXPECT_TRUE(kvf_check_tilemap_collision_bottom(s.box, s.map));

    KVF_COLLISION_LIST &r = s.box->right;
    s.column(4, 0x04);
    r.points = 2;
    r.point[0][0] = 10;
    r.point[0][1] = 0; // far from the wall
    r.point[1][0] = 31;
    r.point[1][1] = 16; // reaches it
    s.move(93, 0, 100, 0);
    EXPECT_TRUE(kvf_check_tilemap_collision_right(s.box, s.map));
    r.points = 1;
    EXPECT_FALSE(kvf_check_tilemap_collision_right(s.box, s.map));
}
