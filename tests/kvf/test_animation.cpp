// Animations: frame choice by tick, limits, the ".kva" file (round trip,
// embedding, hostile input), clones, reload after display loss, resizing.
#include "bitmap_fixture.h"
#include "glz_test.h"
#include "kvf/kvf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace bitmap_fixture;

class AnimationTest : public MemoryBitmapTest {
  protected:
    void TearDown() override
    {
        // Nothing an animation loaded may stay tracked once it is gone.
        EXPECT_EQ(kvf_resources, 0);
        while (kvf_resources > 0)
            kvf_remove_resource(0);
        while (kvf_atlases > 0)
            kvf_destroy_atlas(kvf_atlas[0]);
        MemoryBitmapTest::TearDown();
    }
};

ALLEGRO_BITMAP *make_bitmap(int w, int h, int seed) { return make_gradient_bitmap(w, h, seed, 20); }

// Two bitmaps, three frames with varied values, the once flag.
KVF_ANIMATION *make_animation()
{
    KVF_ANIMATION *animation = kvf_create_animation();
    kvf_animation_add_bitmap(animation, make_bitmap(3, 2, 1));
    kvf_animation_add_bitmap(animation, make_bitmap(2, 4, 2));
    kvf_animation_add_frame(animation, 0, 1.5f, -2.25f, 0, 3, 2, 0, 3, 0);
    kvf_animation_add_frame(animation, 1, 0, 0, 4.0f, -1, -1, 0.5f, 0, 1);
    kvf_animation_add_frame(animation, 1, -1, 2, 0, 6, 8, 0, 2, 2);
    animation->flags = KVF_ANIMATION_FLAG_ONCE;
    return animation;
}

std::vector<unsigned char> save_bytes(KVF_ANIMATION *animation, const std::string &file)
{
    EXPECT_TRUE(kvf_save_animation(animation, file.c_str()));
    return glz_test_read_file(file);
}

KVF_ANIMATION *load_bytes(std::vector<unsigned char> &bytes)
{
    ALLEGRO_FILE *fp = al_open_memfile(bytes.data(), (int64_t)bytes.size(), "r");
    KVF_ANIMATION *animation = kvf_load_animation_f(fp, NULL);
    al_fclose(fp);
    return animation;
}

TEST_F(AnimationTest, FrameChoiceByTick)
{
    KVF_ANIMATION *animation = make_animation(); // ticks 3, 0, 2
    EXPECT_EQ(animation->frame_list_total, 5);
    EXPECT_EQ(std::vector<int>(animation->frame_list, animation->frame_list + 5), (std::vector<int>{0, 0, 0, 2, 2}));
    struct Case {
        int tick, flags, frame;
    } cases[] = {
        {0, 0, 0},
        {2, 0, 0},
        {3, 0, 2},
        {4, 0, 2},
        {5, 0, 0},
        {7, 0, 0},
        {9, 0, 2},
        {9, KVF_ANIMATION_FLAG_ONCE, 2},
        {5, KVF_ANIMATION_FLAG_ONCE, 2},
        {4, KVF_ANIMATION_FLAG_ONCE, 2},
        {1, KVF_ANIMATION_FLAG_ONCE, 0},
        {-1, 0, 2},
        {-5, 0, 0},
    };
    for (const Case &c : cases) {
        animation->flags = c.flags;
        EXPECT_EQ(kvf_animation_get_frame(animation, c.tick), animation->frame[c.frame]) << c.tick << " " << c.flags;
    }
    EXPECT_EQ(kvf_animation_get_bitmap(animation, 3), animation->data->bitmap[1]);
    // Frame 1 took its bitmap's size from width and height -1.
    EXPECT_EQ(animation->frame[1]->width, 2);
    EXPECT_EQ(animation->frame[1]->height, 4);

    // Deleting frames rebuilds the list; with every tick 0 nothing is shown.
    EXPECT_TRUE(kvf_animation_delete_frame(animation, 0));
    EXPECT_FALSE(kvf_animation_delete_frame(animation, 2));
    EXPECT_EQ(animation->frame_list_total, 2);
    animation->frame[1]->ticks = 0;
    kvf_animation_build_frame_list(animation);
    EXPECT_EQ(kvf_animation_get_frame(animation, 0), nullptr);
    EXPECT_EQ(kvf_animation_get_bitmap(animation, 3), nullptr);
    kvf_destroy_animation(animation);

    KVF_ANIMATION *empty = kvf_create_animation();
    EXPECT_EQ(kvf_animation_get_frame(empty, 0), nullptr);
    kvf_destroy_animation(empty);
}

TEST_F(AnimationTest, TableLimits)
{
    KVF_ANIMATION *animation = kvf_create_animation();
    for (int i = 0; i < KVF_ANIMATION_MAX_BITMAPS; i++)
        ASSERT_TRUE(kvf_animation_add_bitmap(animation, NULL));
    EXPECT_FALSE(kvf_animation_add_bitmap(animation, NULL));
    EXPECT_FALSE(kvf_animation_delete_bitmap(animation, KVF_ANIMATION_MAX_BITMAPS));
    EXPECT_TRUE(kvf_animation_delete_bitmap(animation, 0));
    EXPECT_EQ(animation->data->bitmaps, KVF_ANIMATION_MAX_BITMAPS - 1);

    // One cycle holds at most 1024 ticks; frames that are never shown still count.
    EXPECT_TRUE(kvf_animation_add_frame(animation, 0, 0, 0, 0, 1, 1, 0, 1000, 0));
    EXPECT_FALSE(kvf_animation_add_frame(animation, 0, 0, 0, 0, 1, 1, 0, 25, 0));
    EXPECT_TRUE(kvf_animation_add_frame(animation, 0, 0, 0, 0, 1, 1, 0, 24, 0));
    EXPECT_EQ(animation->frame_list_total, 1024);
    for (int i = 2; i < KVF_ANIMATION_MAX_FRAMES; i++)
        ASSERT_TRUE(kvf_animation_add_frame(animation, 0, 0, 0, 0, 1, 1, 0, 0, 0));
    EXPECT_FALSE(kvf_animation_add_frame(animation, 0, 0, 0, 0, 1, 1, 0, 0, 0));
    kvf_destroy_animation(animation);
}

TEST_F(AnimationTest, FileRoundTripIsByteForByte)
{
    KVF_ANIMATION *animation = make_animation();
    std::vector<unsigned char> first = save_bytes(animation, path("a.kva"));
    // Header: the magic padded to 11 bytes, version 1, the bitmap count.
    ASSERT_GT(first.size(), 14u);
    EXPECT_EQ(memcmp(first.data(), "RYMAS\0\0\0\0\0\0\x01\x02\x00", 14), 0);

    KVF_ANIMATION *loaded = kvf_load_animation(path("a.kva").c_str());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->data->bitmaps, 2);
    ASSERT_EQ(loaded->frames, 3);
    EXPECT_EQ(loaded->flags, KVF_ANIMATION_FLAG_ONCE);
    EXPECT_EQ(loaded->frame[0]->y, -2.25f);
    EXPECT_EQ(loaded->frame[1]->z, 4.0f);
    EXPECT_EQ(loaded->frame[1]->angle, 0.5f);
    EXPECT_EQ(loaded->frame[2]->flags, 2);
    EXPECT_EQ(loaded->frame_list_total, 5);
    EXPECT_EQ(al_get_bitmap_height(loaded->data->bitmap[1]), 4);
    EXPECT_EQ(kvf_resources, 2); // each bitmap tracked under the file's name
    EXPECT_STREQ(kvf_resource[0]->filename, path("a.kva").c_str());
    EXPECT_EQ(kvf_resource[0]->offset, 14);

    std::vector<unsigned char> second = save_bytes(loaded, path("b.kva"));
    EXPECT_EQ(first, second);
    kvf_destroy_animation(loaded);
    kvf_destroy_animation(animation);
}

TEST_F(AnimationTest, EmbeddedReaderConsumesExactlyItsBytes)
{
    KVF_ANIMATION *animation = make_animation();
    std::string file = path("container.bin");
    ALLEGRO_FILE *fp = al_fopen(file.c_str(), "wb");
    al_fwrite(fp, "HEAD", 4);
    ASSERT_TRUE(kvf_save_animation_f(animation, fp));
    int64_t end = al_ftell(fp);
    al_fwrite(fp, "TAIL", 4);
    al_fclose(fp);

    fp = al_fopen(file.c_str(), "rb");
    al_fseek(fp, 4, ALLEGRO_SEEK_SET);
    KVF_ANIMATION *loaded = kvf_load_animation_f(fp, file.c_str());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(al_ftell(fp), end);
    char tail[5] = {0};
    al_fread(fp, tail, 4);
    EXPECT_STREQ(tail, "TAIL");
    al_fclose(fp);
    EXPECT_EQ(loaded->frames, 3);

    // Display loss: the bitmaps come back into the same table slots from the
    // right place inside the bigger file.
    ASSERT_EQ(kvf_resources, 2);
    EXPECT_EQ(kvf_resource[0]->offset, 4 + 14);
    kvf_unload_atlases();
    kvf_unload_resources();
    EXPECT_EQ(loaded->data->bitmap[0], nullptr);
    kvf_reload_resources();
    ASSERT_NE(loaded->data->bitmap[1], nullptr);
    EXPECT_EQ(al_get_bitmap_width(loaded->data->bitmap[1]), 2);
    EXPECT_EQ(al_get_bitmap_height(loaded->data->bitmap[1]), 4);
    kvf_destroy_animation(loaded);
    kvf_destroy_animation(animation);
}

TEST_F(AnimationTest, VersionsAndMagic)
{
    KVF_ANIMATION *animation = make_animation();
    std::vector<unsigned char> good = save_bytes(animation, path("a.kva"));
    kvf_destroy_animation(animation);

    std::vector<unsigned char> v5 = good;
    v5[11] = 5;
    KVF_ANIMATION *empty = load_bytes(v5);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->data->bitmaps, 0);
    EXPECT_EQ(empty->frames, 0);
    kvf_destroy_animation(empty);

    std::vector<unsigned char> negative = good;
    negative[11] = 0x80;
    EXPECT_EQ(load_bytes(negative), nullptr);
    std::vector<unsigned char> magic = good;
    magic[0] = 'X';
    EXPECT_EQ(load_bytes(magic), nullptr);
    std::vector<unsigned char> padding = good;
    padding[7] = 'x';
    EXPECT_EQ(load_bytes(padding), nullptr);
    EXPECT_EQ(kvf_load_animation(path("missing.kva").c_str()), nullptr);
}

// Offsets inside the file make_animation() saves, for the hostile cases.
struct Layout {
    size_t bitmap_count = 12; // i16
    size_t first_png = 14;    // u32 size of the first embedded PNG
    size_t frame_count;       // i16
    size_t first_frame;       // i16 bitmap index of frame 0
    size_t first_ticks;       // i32 ticks of frame 0
};

Layout layout_of(const std::vector<unsigned char> &bytes)
{
    Layout l;
    size_t at = 14;
    for (int i = 0; i < 2; i++) {
        uint32_t size = bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | ((uint32_t)bytes[at + 3] << 24);
        at += 4 + size;
    }
    l.frame_count = at;
    l.first_frame = at + 2;
    at = l.first_frame + 2;
    for (int f = 0; f < 6; f++)
        at += 1 + bytes[at];
    l.first_ticks = at;
    return l;
}

void put16(std::vector<unsigned char> &b, size_t at, int v)
{
    b[at] = (unsigned char)(v & 0xFF);
    b[at + 1] = (unsigned char)((v >> 8) & 0xFF);
}
void put32(std::vector<unsigned char> &b, size_t at, int64_t v)
{
    for (int i = 0; i < 4; i++)
        b[at + i] = (unsigned char)((v >> (8 * i)) & 0xFF);
}

TEST_F(AnimationTest, HostileFilesLoadAsNullWithoutLeaks)
{
    KVF_ANIMATION *animation = make_animation();
    std::vector<unsigned char> good = save_bytes(animation, path("a.kva"));
    kvf_destroy_animation(animation);
    Layout l = layout_of(good);
    ASSERT_EQ(good[l.frame_count], 3);

    struct Case {
        const char *what;
        std::function<void(std::vector<unsigned char> &)> change;
    } cases[] = {
        {"bitmap count 257", [&](std::vector<unsigned char> &b) { put16(b, l.bitmap_count, 257); }},
        {"negative bitmap count", [&](std::vector<unsigned char> &b) { put16(b, l.bitmap_count, -1); }},
        {"bitmap count past the bitmaps", [&](std::vector<unsigned char> &b) { put16(b, l.bitmap_count, 3); }},
        {"PNG longer than the file", [&](std::vector<unsigned char> &b) { put32(b, l.first_png, 1 << 30); }},
        {"negative PNG length", [&](std::vector<unsigned char> &b) { put32(b, l.first_png, -5); }},
        {"damaged PNG", [&](std::vector<unsigned char> &b) { b[l.first_png + 4 + 1] = 'X'; }},
        {"frame count 1025", [&](std::vector<unsigned char> &b) { put16(b, l.frame_count, 1025); }},
        {"negative frame count", [&](std::vector<unsigned char> &b) { put16(b, l.frame_count, -3); }},
        {"frame count past the frames", [&](std::vector<unsigned char> &b) { put16(b, l.frame_count, 4); }},
        {"bitmap index = count", [&](std::vector<unsigned char> &b) { put16(b, l.first_frame, 2); }},
        {"negative bitmap index", [&](std::vector<unsigned char> &b) { put16(b, l.first_frame, -1); }},
        {"ticks past one cycle", [&](std::vector<unsigned char> &b) { put32(b, l.first_ticks, 1023); }},
        {"huge ticks", [&](std::vector<unsigned char> &b) { put32(b, l.first_ticks, 0x7FFFFFFF); }},
    };
    for (const Case &c : cases) {
        std::vector<unsigned char> bytes = good;
        c.change(bytes);
        KVF_ANIMATION *loaded = load_bytes(bytes);
        EXPECT_EQ(loaded, nullptr) << c.what;
        kvf_destroy_animation(loaded);
        EXPECT_EQ(kvf_resources, 0) << c.what;
    }
    // Every truncation of the file fails, through the named-file path too.
    for (size_t size = 0; size < good.size(); size++) {
        std::vector<unsigned char> bytes(good.begin(), good.begin() + (long)size);
        glz_test_write_file(path("cut.kva"), bytes);
        KVF_ANIMATION *loaded = kvf_load_animation(path("cut.kva").c_str());
        EXPECT_EQ(loaded, nullptr) << "cut at " << size;
        kvf_destroy_animation(loaded);
        ASSERT_EQ(kvf_resources, 0) << "cut at " << size;
    }
    // Negative ticks are legal: such a frame is never shown.
    std::vector<unsigned char> bytes = good;
    put32(bytes, l.first_ticks, -4);
    KVF_ANIMATION *loaded = load_bytes(bytes);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->frame_list_total, 2);
    kvf_destroy_animation(loaded);

    // A shared-table bit in the file does not stop the animation from
    // freeing the table it loaded (the leak checker watches this).
    bytes = good;
    put32(bytes, bytes.size() - 4, KVF_ANIMATION_FLAG_SHARED_BITMAPS | KVF_ANIMATION_FLAG_ONCE);
    loaded = load_bytes(bytes);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->flags, KVF_ANIMATION_FLAG_ONCE);
    kvf_destroy_animation(loaded);
}

TEST_F(AnimationTest, SaveReportsFailures)
{
    KVF_ANIMATION *animation = make_animation();
    EXPECT_FALSE(kvf_save_animation(animation, path("no/such/dir/a.kva").c_str()));
    // A bitmap that cannot be written makes the save, and its file, fail.
    ALLEGRO_BITMAP *kept = animation->data->bitmap[1];
    animation->data->bitmap[1] = NULL;
    EXPECT_FALSE(kvf_save_animation(animation, path("broken.kva").c_str()));
    animation->data->bitmap[1] = kept;
    kvf_destroy_animation(animation);
}

TEST_F(AnimationTest, CloneLoadsBitmapsAgainOrShares)
{
    KVF_ANIMATION *animation = make_animation();
    save_bytes(animation, path("a.kva"));
    // Bitmaps made in memory are not tracked: they cannot be loaded again.
    EXPECT_EQ(kvf_clone_animation(animation), nullptr);
    kvf_destroy_animation(animation);

    KVF_ANIMATION *loaded = kvf_load_animation(path("a.kva").c_str());
    ASSERT_NE(loaded, nullptr);
    KVF_ANIMATION *copy = kvf_clone_animation(loaded);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(kvf_resources, 4);
    EXPECT_NE(copy->data, loaded->data);
    EXPECT_NE(copy->data->bitmap[0], loaded->data->bitmap[0]);
    EXPECT_EQ(al_get_bitmap_width(copy->data->bitmap[0]), 3);
    ASSERT_EQ(copy->frames, 3);
    EXPECT_EQ(copy->frame[2]->height, 8);
    EXPECT_EQ(copy->flags, loaded->flags);
    kvf_destroy_animation(copy);
    EXPECT_EQ(kvf_resources, 2);

    loaded->flags |= KVF_ANIMATION_FLAG_SHARED_BITMAPS;
    KVF_ANIMATION *shared = kvf_clone_animation(loaded);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->data, loaded->data);
    kvf_destroy_animation(shared); // leaves the shared table alone
    EXPECT_EQ(kvf_resources, 2);
    loaded->flags &= ~KVF_ANIMATION_FLAG_SHARED_BITMAPS;
    kvf_destroy_animation(loaded);
}

TEST_F(AnimationTest, FailedReloadLeavesNoDanglingRecords)
{
    KVF_ANIMATION *animation = make_animation();
    save_bytes(animation, path("a.kva"));
    kvf_destroy_animation(animation);
    KVF_ANIMATION *loaded = kvf_load_animation(path("a.kva").c_str());
    ASSERT_NE(loaded, nullptr);
    KVF_ATLAS *atlas = kvf_create_atlas(64, 64);
    EXPECT_TRUE(kvf_add_animation_to_atlas(atlas, loaded, KVF_ATLAS_BORDER_EXTEND));
    EXPECT_TRUE(al_is_sub_bitmap(loaded->data->bitmap[0]));
    kvf_unload_atlases();
    kvf_unload_resources();
    al_remove_filename(path("a.kva").c_str());
    kvf_reload_resources(); // fails: every slot stays empty
    EXPECT_EQ(loaded->data->bitmap[0], nullptr);
    EXPECT_TRUE(kvf_rebuild_atlases());
    EXPECT_EQ(kvf_animation_get_bitmap(loaded, 0), nullptr);
    kvf_draw_animation(loaded, al_map_rgb(255, 255, 255), 0, 0, 0, 0, 0); // draws nothing
    kvf_destroy_animation(loaded);
    // Neither the records nor the atlas still name the freed table.
    EXPECT_EQ(kvf_resources, 0);
    EXPECT_EQ(atlas->bitmaps, 0);
    kvf_unload_atlases();
    EXPECT_TRUE(kvf_rebuild_atlases());
}

TEST_F(AnimationTest, DeleteBitmapKeepsRecordsWithTheirBitmaps)
{
    KVF_ANIMATION *animation = make_animation();
    // Three bitmaps, so that two move down when the first goes.
    kvf_animation_add_bitmap(animation, make_bitmap(5, 1, 3));
    save_bytes(animation, path("a.kva"));
    kvf_destroy_animation(animation);
    KVF_ANIMATION *loaded = kvf_load_animation(path("a.kva").c_str());
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(kvf_resources, 3);
    EXPECT_TRUE(kvf_animation_delete_bitmap(loaded, 0));
    EXPECT_EQ(kvf_resources, 2);
    kvf_unload_resources();
    kvf_reload_resources();
    // Each slot gets back the image that was in it, not its old neighbour's.
    ASSERT_NE(loaded->data->bitmap[0], nullptr);
    EXPECT_EQ(al_get_bitmap_width(loaded->data->bitmap[0]), 2);
    EXPECT_EQ(al_get_bitmap_width(loaded->data->bitmap[1]), 5);
    EXPECT_EQ(loaded->data->bitmap[2], nullptr);
    kvf_destroy_animation(loaded);
}

TEST_F(AnimationTest, AnimationFromBitmap)
{
    ALLEGRO_BITMAP *source = make_bitmap(7, 3, 5);
    ASSERT_TRUE(al_save_bitmap(path("one.png").c_str(), source));
    al_destroy_bitmap(source);
    KVF_ANIMATION *animation = kvf_load_animation_from_bitmap(path("one.png").c_str());
    ASSERT_NE(animation, nullptr);
    ASSERT_EQ(animation->frames, 1);
    EXPECT_EQ(animation->frame[0]->width, 7);
    EXPECT_EQ(animation->frame[0]->height, 3);
    EXPECT_EQ(animation->frame[0]->ticks, 1);
    EXPECT_EQ(kvf_resources, 1);
    kvf_destroy_animation(animation);
    EXPECT_EQ(kvf_load_animation_from_bitmap(path("none.png").c_str()), nullptr);
}

TEST_F(AnimationTest, ResizeIsBilinear)
{
    // A black and a white pixel stretched to four.
    ALLEGRO_BITMAP *source = al_create_bitmap(2, 1);
    ALLEGRO_STATE state;
    al_store_state(&state, ALLEGRO_STATE_TARGET_BITMAP);
    al_set_target_bitmap(source);
    al_put_pixel(0, 0, al_map_rgba(0, 0, 0, 255));
    al_put_pixel(1, 0, al_map_rgba(200, 100, 40, 255));
    al_restore_state(&state);
    ALLEGRO_BITMAP *wide = kvf_resize_bitmap(source, 4, 1);
    ASSERT_NE(wide, nullptr);
    // Column j samples at j / 4 of the way from the first to the last pixel.
    const int expected_r[4] = {0, 50, 100, 150};
    for (int j = 0; j < 4; j++) {
        unsigned char r, g, b, a;
        al_unmap_rgba(al_get_pixel(wide, j, 0), &r, &g, &b, &a);
        EXPECT_NEAR(r, expected_r[j], 1) << j;
        EXPECT_NEAR(g, expected_r[j] / 2, 1) << j;
        EXPECT_EQ(a, 255);
    }
    // A single pixel has no neighbour to blend with.
    ALLEGRO_BITMAP *dot = make_bitmap(1, 1, 9);
    ALLEGRO_BITMAP *grown = kvf_resize_bitmap(dot, 3, 3);
    ASSERT_NE(grown, nullptr);
    unsigned char r, g, b, a;
    al_unmap_rgba(al_get_pixel(grown, 2, 2), &r, &g, &b, &a);
    EXPECT_EQ(b, 9);
    // The same size is a copy; squeezing without a limit copies.
    ALLEGRO_BITMAP *same = kvf_resize_bitmap(source, 2, 1);
    int w = 0, h = 0;
    ALLEGRO_BITMAP *squeezed = kvf_squeeze_bitmap(dot, &w, &h);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 1);
    ASSERT_NE(squeezed, nullptr);
    EXPECT_NE(squeezed, dot);
    EXPECT_NE(same, source);
    EXPECT_EQ(al_get_bitmap_width(same), 2);
    for (ALLEGRO_BITMAP *bm : {source, wide, dot, grown, same, squeezed})
        al_destroy_bitmap(bm);
}

TEST_F(AnimationTest, SqueezeFitsTheLargestTexture)
{
    if (!glz_test_have_display())
        GTEST_SKIP() << "no display";
    al_set_new_bitmap_flags(0);
    ALLEGRO_DISPLAY *display = al_create_display(64, 64);
    if (!display)
        GTEST_SKIP() << "display could not be created";
    int max = al_get_display_option(display, ALLEGRO_MAX_BITMAP_SIZE);
    ASSERT_GT(max, 0);
    al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
    ALLEGRO_BITMAP *tall = make_bitmap(3, max + 100, 1);
    ALLEGRO_BITMAP *fits = make_bitmap(3, 40, 1);
    al_set_new_bitmap_flags(0);
    int w = 0, h = 0;
    ALLEGRO_BITMAP *squeezed = kvf_squeeze_bitmap(tall, &w, &h);
    ASSERT_NE(squeezed, nullptr);
    EXPECT_EQ(h, max + 100);
    EXPECT_EQ(al_get_bitmap_width(squeezed), 3);
    EXPECT_EQ(al_get_bitmap_height(squeezed), max);
    ALLEGRO_BITMAP *copy = kvf_squeeze_bitmap(fits, NULL, NULL);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(al_get_bitmap_height(copy), 40);
    for (ALLEGRO_BITMAP *bm : {tall, fits, squeezed, copy})
        al_destroy_bitmap(bm);
    al_destroy_display(display);
}

} // namespace

namespace {

// Drawing through a view onto a memory bitmap: 1:1 view of 64 by 32.
class AnimationDrawTest : public ::testing::Test {
  protected:
    ALLEGRO_BITMAP *target = NULL;
    KVF_ANIMATION *animation = NULL;

    void SetUp() override
    {
        ASSERT_TRUE(al_install_system(ALLEGRO_VERSION_INT, NULL));
        al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
        target = al_create_bitmap(64, 32);
        al_set_target_bitmap(target);
        al_clear_to_color(al_map_rgba(0, 0, 0, 0));
        kvf_virtual_display_width = 64;
        kvf_virtual_display_height = 32;
        kvf_default_view = kvf_create_view(0, 0, 64, 32, 32, 16, 0);
        ASSERT_NE(kvf_default_view, nullptr);
        kvf_select_view(kvf_default_view);
        // One 4 by 2 bitmap: red left half, blue right half. Frame 0 shows
        // it at (10, 4); frame 1 shows it 2 wide at the left of that box.
        ALLEGRO_BITMAP *bitmap = al_create_bitmap(4, 2);
        al_set_target_bitmap(bitmap);
        al_clear_to_color(al_map_rgba(0, 0, 255, 255));
        for (int x = 0; x < 2; x++)
            for (int y = 0; y < 2; y++)
                al_put_pixel(x, y, al_map_rgba(255, 0, 0, 255));
        al_set_target_bitmap(target);
        kvf_select_view(kvf_default_view);
        animation = kvf_create_animation();
        kvf_animation_add_bitmap(animation, bitmap);
        kvf_animation_add_frame(animation, 0, 10, 4, 0, 4, 2, 0, 1, 0);
        kvf_animation_add_frame(animation, 0, 10, 4, 0, 2, 2, 0, 1, 0);
    }
    void TearDown() override
    {
        kvf_destroy_animation(animation);
        kvf_destroy_view(kvf_default_view);
        kvf_default_view = NULL;
        al_set_target_bitmap(NULL);
        al_destroy_bitmap(target);
        al_uninstall_system();
    }

    // The drawn columns of row `y`: '.' empty, 'r' red, 'b' blue.
    std::string row(int y, int from, int to)
    {
        std::string s;
        for (int x = from; x < to; x++) {
            unsigned char r, g, b, a;
            al_unmap_rgba(al_get_pixel(target, x, y), &r, &g, &b, &a);
            s += a == 0 ? '.' : r > 128 ? 'r' : 'b';
        }
        return s;
    }
    void clear() { al_clear_to_color(al_map_rgba(0, 0, 0, 0)); }
};

TEST_F(AnimationDrawTest, FlipMirrorsAboutTheFirstFrame)
{
    ALLEGRO_COLOR white = al_map_rgba(255, 255, 255, 255);
    struct Case {
        int tick, flags;
        float scale;     // 0: unscaled drawer
        const char *row; // columns 8 to 28 of the image's first row
    } cases[] = {
        {0, 0, 0, "..rrbb.............."},
        {0, ALLEGRO_FLIP_HORIZONTAL, 0, "..bbrr.............."}, // same place, mirrored
        {1, 0, 0, "..rb................"},
        {1, ALLEGRO_FLIP_HORIZONTAL, 0, "....br.............."}, // moved to the right of frame 0's box
        {0, 0, 2, "............rrrrbbbb"},                       // x = 2 * 10, twice as wide
    };
    for (const Case &c : cases) {
        clear();
        if (c.scale == 0)
            kvf_draw_animation(animation, white, c.tick, 0, 0, 0, c.flags);
        else
            kvf_draw_scaled_animation(animation, white, c.tick, 0, 0, 0, c.scale, c.flags);
        int y = c.scale == 0 ? 4 : 8;
        EXPECT_EQ(row(y, 8, 28), c.row) << "tick " << c.tick << " flags " << c.flags << " scale " << c.scale;
    }
    // The frame's own flip bit cancels the caller's.
    animation->frame[0]->flags = ALLEGRO_FLIP_HORIZONTAL;
    clear();
    kvf_draw_animation(animation, white, 0, 0, 0, 0, ALLEGRO_FLIP_HORIZONTAL);
    EXPECT_EQ(row(4, 8, 28), "..rrbb..............");
}

// The rotated drawer stretches the bitmap to the frame (frame 1: 4 by 2
// bitmap in a 2 by 2 box, so half width); the rotated scaled one uses its
// scale on both axes instead. The pivot is in frame units either way, so the
// frame's offset of (10, 4) is stretched along: 5 columns from x for the
// half-width frame, (20, 8) at scale 2.
TEST_F(AnimationDrawTest, RotatedFormsStretchByTheFrameOrByTheScale)
{
    ALLEGRO_COLOR white = al_map_rgba(255, 255, 255, 255);
    struct Case {
        int tick;
        float scale;     // 0: the rotated drawer, else the rotated scaled one
        int y;           // the row looked at
        const char *row; // its columns 2 to 30
    } cases[] = {
        {0, 0, 4, "........rrbb................"},
        {1, 0, 4, "...rb......................."},
        {1, 1, 4, "........rrbb................"},
        {1, 2, 8, "..................rrrrbbbb.."},
    };
    for (const Case &c : cases) {
        clear();
        if (c.scale == 0)
            kvf_draw_rotated_animation(animation, white, c.tick, 0, 0, 0, 0, 0, 0, 0);
        else
            kvf_draw_rotated_scaled_animation(animation, white, c.tick, 0, 0, 0, 0, 0, 0, c.scale, 0);
        EXPECT_EQ(row(c.y, 2, 30), c.row) << "tick " << c.tick << " scale " << c.scale;
    }
}

} // namespace

namespace {

// The software GL driver keeps a few bytes after texture-to-texture drawing
// and is unloaded before the leak check runs, which then cannot name it.
// Keeping it loaded lets the suppression list recognise its allocations.
void keep_gl_driver_loaded()
{
    static const char *const drivers[] = {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so",
                                          "/usr/lib/x86_64-linux-gnu/dri/kms_swrast_dri.so"};
    for (const char *driver : drivers)
        dlopen(driver, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
}

TEST(AnimationDisplayTest, DisplayFoundReloadsTexturesOntoTheAtlas)
{
    if (!glz_test_have_display())
        GTEST_SKIP() << "no display";
    keep_gl_driver_loaded();
    ASSERT_TRUE(al_install_system(ALLEGRO_VERSION_INT, NULL));
    ASSERT_TRUE(al_init_image_addon());
    al_set_new_bitmap_flags(0);
    ALLEGRO_DISPLAY *display = al_create_display(64, 64);
    if (!display) {
        al_uninstall_system();
        GTEST_SKIP() << "display could not be created";
    }
    std::string file = glz_test_temp_dir() + "/shown.kva";
    {
        al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
        KVF_ANIMATION *made = make_animation();
        ASSERT_TRUE(kvf_save_animation(made, file.c_str()));
        kvf_destroy_animation(made);
        al_set_new_bitmap_flags(0);
    }
    KVF_ANIMATION *animation = kvf_load_animation(file.c_str());
    ASSERT_NE(animation, nullptr);
    ALLEGRO_BITMAP *first = animation->data->bitmap[0];
    // Loaded as textures that the platform need not keep: the manager reloads them.
    EXPECT_FALSE(al_get_bitmap_flags(first) & ALLEGRO_MEMORY_BITMAP);
    EXPECT_TRUE(al_get_bitmap_flags(first) & ALLEGRO_NO_PRESERVE_TEXTURE);
    EXPECT_EQ(al_get_new_bitmap_flags(), 0); // the caller's flags are back

    KVF_ATLAS *atlas = kvf_create_atlas(64, 64);
    ASSERT_NE(atlas, nullptr);
    EXPECT_TRUE(kvf_add_animation_to_atlas(atlas, animation, KVF_ATLAS_BORDER_EXTEND));
    EXPECT_EQ(al_get_parent_bitmap(animation->data->bitmap[1]), atlas->page);

    ALLEGRO_EVENT event;
    memset(&event, 0, sizeof(event));
    event.type = ALLEGRO_EVENT_DISPLAY_FOUND;
    event.display.source = display;
    kvf_handle_display_event(&event);
    ALLEGRO_BITMAP *second = animation->data->bitmap[1];
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(al_get_parent_bitmap(second), atlas->page);
    EXPECT_EQ(al_get_bitmap_width(second), 2);
    EXPECT_EQ(al_get_bitmap_height(second), 4);
    EXPECT_EQ(al_get_bitmap_x(second), 7); // second cell (1 + 3 + 2) on the rebuilt page, one pixel in
    EXPECT_EQ(kvf_resources, 2);

    // A slot without a bitmap makes the whole placement report failure.
    KVF_ANIMATION *holes = kvf_create_animation();
    kvf_animation_add_bitmap(holes, NULL);
    EXPECT_FALSE(kvf_add_animation_to_atlas(atlas, holes, 0));
    kvf_destroy_animation(holes);

    kvf_destroy_animation(animation);
    EXPECT_EQ(kvf_resources, 0);
    kvf_destroy_atlas(atlas);
    al_destroy_display(display);
    al_shutdown_image_addon();
    al_uninstall_system();
}

} // namespace
