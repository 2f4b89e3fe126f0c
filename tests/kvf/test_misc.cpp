// Random numbers, distance and the primitive cache.
#include "glz_test.h"
#include "kvf/kvf.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(Random, SequenceFromSeedZero)
{
    uint32_t state;
    kvf_srand(&state, 0);
    EXPECT_EQ(kvf_rand(&state), 38);
    EXPECT_EQ(state, 2531011u);
    EXPECT_EQ(kvf_rand(&state), 7719);
    EXPECT_EQ(state, 505908858u);
    EXPECT_EQ(kvf_rand(&state), 54006);
}

TEST(Random, RangeAndDoubleForms)
{
    uint32_t state = 0;
    EXPECT_EQ(kvf_random(&state, 10), 8);
    EXPECT_EQ(state, 2531011u);

    state = 0;
    double expected = (54006.0 * 4294967296.0 + 7719.0 * 65536.0 + 38.0) / 281474976710656.0;
    EXPECT_EQ(kvf_drand(&state), expected);
    EXPECT_NEAR(expected, 0.824068, 1e-6);
    EXPECT_EQ(state, 3539360597u);

    state = 0;
    EXPECT_EQ(kvf_drandom(&state, 10.0), expected * 10.0);

    // n of 0 or below yields 0 but still advances the state.
    state = 0;
    EXPECT_EQ(kvf_random(&state, 0), 0);
    EXPECT_EQ(state, 2531011u);
    EXPECT_EQ(kvf_random(&state, -5), 0);
}

TEST(Random, StatesAreIndependent)
{
    uint32_t a = 0, b = 0;
    kvf_rand(&a);
    kvf_rand(&a);
    EXPECT_EQ(kvf_rand(&b), 38); // b unaffected by draws from a
}

TEST(Distance, ValuesAndSymmetry)
{
    struct Case {
        float x1, y1, x2, y2, d;
    } cases[] = {
        {0, 0, 3, 4, 5},
        {3, 4, 0, 0, 5},
        {-1, -1, 2, 3, 5},
        {1, 1, 1, 1, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(kvf_distance(c.x1, c.y1, c.x2, c.y2), c.d);
}

TEST(Distance, ComputedInDoublePrecision)
{
    // Points where an all-float computation gives 3484.021 instead: the
    // physics depends on the double-precision result bit for bit.
    float x1 = -1259.32996f, y1 = -1968.65002f, x2 = 2139.29004f, y2 = -1201.97998f;
    double dx = (double)x2 - x1, dy = (double)y2 - y1;
    float expected = (float)sqrt(dx * dx + dy * dy);
    EXPECT_EQ(kvf_distance(x1, y1, x2, y2), expected);
    EXPECT_EQ(kvf_distance(x1, y1, x2, y2), 3484.02075f);
}

TEST(PrimitivesCache, CapacityRules)
{
    KVF_PRIMITIVES_CACHE *cache = kvf_create_primitives_cache(4);
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->capacity, 4);
    EXPECT_EQ(cache->count, 0);
    ALLEGRO_VERTEX v[3] = {};
    v[2].x = 7;
    EXPECT_EQ(kvf_cache_primitive(cache, v, 3), 0);
    EXPECT_EQ(cache->count, 3);
    EXPECT_EQ(cache->vertices[2].x, 7);
    kvf_cache_primitive(cache, v, 1); // 3 + 1 is not below 4: refused
    EXPECT_EQ(cache->count, 3);
    kvf_cache_primitive(cache, v, 0);
    EXPECT_EQ(cache->count, 3);
    ALLEGRO_COLOR red = al_map_rgba_f(1, 0, 0, 1);
    EXPECT_EQ(kvf_cache_vertex(cache, 1, 2, 3, red, 4, 5), 1);
    EXPECT_EQ(cache->count, 4);
    EXPECT_EQ(cache->vertices[3].y, 2);
    EXPECT_EQ(cache->vertices[3].v, 5);
    EXPECT_EQ(cache->vertices[3].color.r, 1);
    EXPECT_EQ(kvf_cache_vertex(cache, 1, 2, 3, red, 4, 5), 0);
    EXPECT_EQ(cache->count, 4);
    kvf_destroy_primitives_cache(cache);
}

TEST(PrimitivesCache, FlushDrawsAndEmpties)
{
    ASSERT_TRUE(al_install_system(ALLEGRO_VERSION_INT, NULL));
    ASSERT_TRUE(al_init_primitives_addon());
    al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
    ALLEGRO_BITMAP *target = al_create_bitmap(8, 8);
    ASSERT_NE(target, nullptr);
    al_set_target_bitmap(target);
    al_clear_to_color(al_map_rgba(0, 0, 0, 0));
    KVF_PRIMITIVES_CACHE *cache = kvf_create_primitives_cache(16);
    ALLEGRO_COLOR white = al_map_rgb(255, 255, 255);
    // Two triangles covering the whole bitmap.
    float corner[6][2] = {{0, 0}, {8, 0}, {0, 8}, {8, 0}, {8, 8}, {0, 8}};
    for (auto &c : corner)
        kvf_cache_vertex(cache, c[0], c[1], 0, white, 0, 0);
    kvf_flush_cached_primitives(cache, NULL, ALLEGRO_PRIM_TRIANGLE_LIST);
    EXPECT_EQ(cache->count, 0);
    unsigned char r, g, b, a;
    al_unmap_rgba(al_get_pixel(target, 4, 4), &r, &g, &b, &a);
    EXPECT_EQ(r, 255);
    EXPECT_EQ(a, 255);
    kvf_destroy_primitives_cache(cache);
    al_destroy_bitmap(target);
    al_shutdown_primitives_addon();
    al_uninstall_system();
}

} // namespace
