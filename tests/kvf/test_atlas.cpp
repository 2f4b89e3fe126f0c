// Texture atlases: shelf placement, borders, full pages and the rebuild
// after a display loss.
#include "bitmap_fixture.h"

#include <string>
#include <vector>

namespace {

class AtlasTest : public bitmap_fixture::MemoryBitmapTest {
  protected:
    void TearDown() override
    {
        while (kvf_atlases > 0)
            kvf_destroy_atlas(kvf_atlas[0]);
        MemoryBitmapTest::TearDown();
    }
};

// A solid bitmap; its first column is red and its top row green so that
// borders can be told apart.
ALLEGRO_BITMAP *make_bitmap(int w, int h)
{
    ALLEGRO_BITMAP *bitmap = al_create_bitmap(w, h);
    ALLEGRO_STATE state;
    al_store_state(&state, ALLEGRO_STATE_TARGET_BITMAP);
    al_set_target_bitmap(bitmap);
    al_clear_to_color(al_map_rgba(0, 0, 255, 255));
    for (int y = 0; y < h; y++)
        al_put_pixel(0, y, al_map_rgba(255, 0, 0, 255));
    for (int x = 1; x < w; x++)
        al_put_pixel(x, 0, al_map_rgba(0, 255, 0, 255));
    al_restore_state(&state);
    return bitmap;
}

struct Pixel {
    unsigned char r, g, b, a;
    bool operator==(const Pixel &o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

Pixel pixel(ALLEGRO_BITMAP *bitmap, int x, int y)
{
    Pixel p;
    al_unmap_rgba(al_get_pixel(bitmap, x, y), &p.r, &p.g, &p.b, &p.a);
    return p;
}

struct Placement {
    int w, h; // image size
    int x, y; // expected sub-bitmap position on the page, -1: stays standalone
};

void place_all(int page_w, int page_h, const std::vector<Placement> &cases)
{
    KVF_ATLAS *atlas = kvf_create_atlas(page_w, page_h);
    ASSERT_NE(atlas, nullptr);
    std::vector<ALLEGRO_BITMAP *> bitmaps(cases.size());
    for (size_t i = 0; i < cases.size(); i++) {
        bitmaps[i] = make_bitmap(cases[i].w, cases[i].h);
        ALLEGRO_BITMAP *before = bitmaps[i];
        EXPECT_TRUE(kvf_add_bitmap_to_atlas(atlas, &bitmaps[i], KVF_ATLAS_BORDER_EXTEND));
        if (cases[i].x < 0) {
            EXPECT_EQ(bitmaps[i], before) << "image " << i;
            continue;
        }
        ASSERT_TRUE(al_is_sub_bitmap(bitmaps[i])) << "image " << i;
        EXPECT_EQ(al_get_parent_bitmap(bitmaps[i]), atlas->page);
        EXPECT_EQ(al_get_bitmap_x(bitmaps[i]), cases[i].x) << "image " << i;
        EXPECT_EQ(al_get_bitmap_y(bitmaps[i]), cases[i].y) << "image " << i;
        EXPECT_EQ(al_get_bitmap_width(bitmaps[i]), cases[i].w);
    }
    for (ALLEGRO_BITMAP *b : bitmaps)
        al_destroy_bitmap(b);
}

TEST_F(AtlasTest, ShelfPlacement)
{
    // Three 30 by 30 cells share the first shelf at x = 1, 33, 65 (images one
    // pixel in); the fourth starts a new shelf at y = 1 + 32.
    place_all(100, 100, {{30, 30, 2, 2}, {30, 30, 34, 2}, {30, 30, 66, 2}, {30, 30, 2, 34}});
    // A 254-wide image fails the first-shelf test and is placed on a new
    // shelf at y = 1 + 0.
    place_all(256, 256, {{254, 10, 2, 2}});
    // Shelves are as tall as the tallest cell placed before them.
    place_all(70, 200, {{20, 40, 2, 2}, {20, 10, 24, 2}, {30, 5, 2, 44}, {30, 5, 34, 44}, {30, 5, 2, 86}});
    // An image that cannot fit even on a fresh shelf, and one too tall for
    // the rows left, stay standalone.
    place_all(64, 64, {{70, 4, -1, -1}, {10, 60, 2, 2}, {50, 10, -1, -1}});
}

TEST_F(AtlasTest, BorderModes)
{
    KVF_ATLAS *atlas = kvf_create_atlas(64, 64);
    ALLEGRO_BITMAP *extend = make_bitmap(4, 4), *empty = make_bitmap(4, 4), *reserve = make_bitmap(4, 4);
    ASSERT_TRUE(kvf_add_bitmap_to_atlas(atlas, &extend, KVF_ATLAS_BORDER_EXTEND));
    ASSERT_TRUE(kvf_add_bitmap_to_atlas(atlas, &empty, KVF_ATLAS_BORDER_EMPTY));
    ASSERT_TRUE(kvf_add_bitmap_to_atlas(atlas, &reserve, 2));
    ALLEGRO_BITMAP *page = atlas->page;
    Pixel red = {255, 0, 0, 255}, green = {0, 255, 0, 255}, blue = {0, 0, 255, 255}, clear = {0, 0, 0, 0};
    // Extend: image at (2, 2); the border repeats its edge pixels.
    EXPECT_EQ(pixel(page, 2, 3), red);
    EXPECT_EQ(pixel(page, 1, 3), red);   // left of the first column
    EXPECT_EQ(pixel(page, 3, 1), green); // above the top row
    EXPECT_EQ(pixel(page, 1, 1), red);   // corner: the image's corner pixel
    EXPECT_EQ(pixel(page, 6, 4), blue);  // right of the last column
    EXPECT_EQ(pixel(page, 4, 6), blue);  // below the bottom row
    // Empty: image at (8, 2), transparent border.
    EXPECT_EQ(pixel(page, 8, 3), red);
    EXPECT_EQ(pixel(page, 7, 3), clear);
    EXPECT_EQ(pixel(page, 9, 1), clear);
    // Other modes reserve the cell (at 13, 1) without copying.
    EXPECT_EQ(al_get_bitmap_x(reserve), 14);
    EXPECT_EQ(pixel(page, 14, 3), clear);
    al_destroy_bitmap(extend);
    al_destroy_bitmap(empty);
    al_destroy_bitmap(reserve);
}

TEST_F(AtlasTest, AddRefusesNothingToAddAndKeepsStandaloneWhenFull)
{
    KVF_ATLAS *atlas = kvf_create_atlas(16, 16);
    ALLEGRO_BITMAP *none = NULL;
    EXPECT_FALSE(kvf_add_bitmap_to_atlas(atlas, NULL, 0));
    EXPECT_FALSE(kvf_add_bitmap_to_atlas(atlas, &none, 0));
    ALLEGRO_BITMAP *big = make_bitmap(12, 12), *more = make_bitmap(12, 12);
    EXPECT_TRUE(kvf_add_bitmap_to_atlas(atlas, &big, 0));
    EXPECT_TRUE(al_is_sub_bitmap(big));
    ALLEGRO_BITMAP *before = more;
    EXPECT_TRUE(kvf_add_bitmap_to_atlas(atlas, &more, 0)); // no room: reported as done
    EXPECT_EQ(more, before);
    EXPECT_FALSE(al_is_sub_bitmap(more));
    EXPECT_EQ(atlas->bitmaps, 1);
    // Putting copies without recording or replacing.
    ALLEGRO_BITMAP *small = make_bitmap(2, 2);
    KVF_ATLAS *other = kvf_create_atlas(16, 16);
    ALLEGRO_BITMAP *sub = kvf_put_bitmap_on_atlas(other, &small, 0);
    ASSERT_NE(sub, nullptr);
    EXPECT_FALSE(al_is_sub_bitmap(small));
    EXPECT_EQ(other->bitmaps, 0);
    al_destroy_bitmap(sub);
    al_destroy_bitmap(small);
    al_destroy_bitmap(big);
    al_destroy_bitmap(more);
}

TEST_F(AtlasTest, ListHoldsAtMost32AndDestroyRemoves)
{
    KVF_ATLAS *made[KVF_MAX_ATLASES];
    for (int i = 0; i < KVF_MAX_ATLASES; i++)
        ASSERT_NE(made[i] = kvf_create_atlas(8, 8), nullptr);
    EXPECT_EQ(kvf_create_atlas(8, 8), nullptr);
    kvf_destroy_atlas(made[3]);
    EXPECT_EQ(kvf_atlases, KVF_MAX_ATLASES - 1);
    EXPECT_EQ(kvf_atlas[3], made[4]);
}

TEST_F(AtlasTest, RebuildAfterDisplayLoss)
{
    std::string dir = glz_test_temp_dir();
    ALLEGRO_BITMAP *source = make_bitmap(5, 5);
    ASSERT_TRUE(al_save_bitmap((dir + "/a.png").c_str(), source));
    ASSERT_TRUE(al_save_bitmap((dir + "/b.png").c_str(), source));
    ALLEGRO_BITMAP *a = NULL, *b = NULL;
    kvf_load_resource(&a, KVF_RESOURCE_TYPE_BITMAP, (dir + "/a.png").c_str(), 0, 0, 0);
    kvf_load_resource(&b, KVF_RESOURCE_TYPE_BITMAP, (dir + "/b.png").c_str(), 0, 0, 0);
    KVF_ATLAS *atlas = kvf_create_atlas(32, 32);
    ASSERT_TRUE(kvf_add_bitmap_to_atlas(atlas, &a, KVF_ATLAS_BORDER_EXTEND));
    ASSERT_TRUE(kvf_add_bitmap_to_atlas(atlas, &b, KVF_ATLAS_BORDER_EXTEND));
    ASSERT_TRUE(al_is_sub_bitmap(a) && al_is_sub_bitmap(b));

    // The display-found sequence: atlases, resources, reload, rebuild.
    kvf_unload_atlases();
    EXPECT_EQ(atlas->page, nullptr);
    EXPECT_EQ(a, nullptr); // sub-bitmaps went with their page
    kvf_unload_resources();
    kvf_reload_resources();
    ASSERT_TRUE(a && b);
    EXPECT_FALSE(al_is_sub_bitmap(a));
    ASSERT_TRUE(kvf_rebuild_atlases());
    ASSERT_TRUE(al_is_sub_bitmap(a) && al_is_sub_bitmap(b));
    EXPECT_EQ(al_get_parent_bitmap(a), atlas->page);
    EXPECT_EQ(al_get_bitmap_x(a), 2);
    EXPECT_EQ(al_get_bitmap_x(b), 9);
    EXPECT_EQ(pixel(atlas->page, 1, 4), (Pixel{255, 0, 0, 255}));

    // A reload that fails leaves a pointer empty; the rebuild skips it.
    kvf_unload_atlases();
    kvf_unload_resources();
    al_remove_filename((dir + "/a.png").c_str());
    kvf_reload_resources();
    EXPECT_EQ(a, nullptr);
    ASSERT_TRUE(kvf_rebuild_atlases());
    EXPECT_EQ(a, nullptr);
    ASSERT_TRUE(al_is_sub_bitmap(b));
    EXPECT_EQ(al_get_bitmap_x(b), 2);

    kvf_destroy_resource(b);
    while (kvf_resources > 0)
        kvf_remove_resource(0);
    al_destroy_bitmap(source);
}

} // namespace
