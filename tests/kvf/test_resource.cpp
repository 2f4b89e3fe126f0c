// Resource manager: tracking, unload/reload into the same pointers, clones,
// handler slots and the length-prefixed PNG.
#include "bitmap_fixture.h"
#include "glz_test.h"
#include "kvf/kvf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace bitmap_fixture;

class ResourceTest : public MemoryBitmapTest {
  protected:
    // Owners of the bitmaps a test leaves tracked: they outlive the test's
    // body, since TearDown reads every record's owner.
    ALLEGRO_BITMAP *kept[2] = {NULL, NULL};

    void TearDown() override
    {
        while (kvf_resources > 0) {
            void *owner = kvf_resource[0]->owner;
            void *resource;
            memcpy(&resource, owner, sizeof(resource));
            if (!kvf_destroy_resource(resource))
                kvf_remove_resource(0);
        }
        MemoryBitmapTest::TearDown();
    }
};

// A w by h bitmap whose pixel (x, y) is (x * 10, y * 10, seed, 255).
ALLEGRO_BITMAP *make_bitmap(int w, int h, int seed) { return make_gradient_bitmap(w, h, seed, 10); }

bool same_pixels(ALLEGRO_BITMAP *a, ALLEGRO_BITMAP *b)
{
    if (!a || !b || al_get_bitmap_width(a) != al_get_bitmap_width(b) ||
        al_get_bitmap_height(a) != al_get_bitmap_height(b))
        return false;
    for (int y = 0; y < al_get_bitmap_height(a); y++)
        for (int x = 0; x < al_get_bitmap_width(a); x++) {
            unsigned char r1, g1, b1, a1, r2, g2, b2, a2;
            al_unmap_rgba(al_get_pixel(a, x, y), &r1, &g1, &b1, &a1);
            al_unmap_rgba(al_get_pixel(b, x, y), &r2, &g2, &b2, &a2);
            if (r1 != r2 || g1 != g2 || b1 != b2 || a1 != a2)
                return false;
        }
    return true;
}

void save_png(const std::string &file, int w, int h, int seed)
{
    ALLEGRO_BITMAP *bitmap = make_bitmap(w, h, seed);
    ASSERT_TRUE(al_save_bitmap(file.c_str(), bitmap));
    al_destroy_bitmap(bitmap);
}

TEST_F(ResourceTest, LengthPrefixedPngRoundTrip)
{
    ALLEGRO_BITMAP *bitmap = make_bitmap(5, 3, 77);
    std::string file = path("embedded.bin");
    ALLEGRO_FILE *fp = al_fopen(file.c_str(), "wb");
    ASSERT_TRUE(kvf_save_bitmap_f(fp, bitmap));
    al_fclose(fp);
    std::vector<unsigned char> bytes = glz_test_read_file(file);
    ASSERT_GT(bytes.size(), 12u);
    uint32_t size = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | ((uint32_t)bytes[3] << 24);
    EXPECT_EQ(size, bytes.size() - 4);
    EXPECT_EQ(memcmp(&bytes[4], "\x89PNG", 4), 0);
    // The saver leaves no scratch file behind in the per-user directories.
    EXPECT_FALSE(al_filename_exists(path("kvsaver.png").c_str()));

    fp = al_fopen(file.c_str(), "rb");
    ALLEGRO_BITMAP *back = kvf_load_bitmap_f(fp);
    EXPECT_EQ(al_ftell(fp), (int64_t)bytes.size());
    al_fclose(fp);
    EXPECT_TRUE(same_pixels(bitmap, back));
    al_destroy_bitmap(back);
    al_destroy_bitmap(bitmap);
}

TEST_F(ResourceTest, LengthPrefixedPngRefusesBadSizes)
{
    struct Case {
        std::vector<unsigned char> data;
        int64_t consumed;
    } cases[] = {
        {{0, 0, 0, 0, 1, 2, 3}, 4},               // size 0
        {{0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3}, 4},   // negative size
        {{100, 0, 0, 0, 0x89, 'P', 'N', 'G'}, 4}, // more than the bytes left
        {{4, 0, 0, 0, 1, 2, 3, 4}, 8},            // not a PNG
        {{4, 0}, -1},                             // short size
    };
    for (Case &c : cases) {
        ALLEGRO_FILE *fp = al_open_memfile(c.data.data(), (int64_t)c.data.size(), "r");
        EXPECT_EQ(kvf_load_bitmap_f(fp), nullptr);
        if (c.consumed >= 0) {
            EXPECT_EQ(al_ftell(fp), c.consumed);
        }
        al_fclose(fp);
    }
}

TEST_F(ResourceTest, TwoLoadsAreTwoRecords)
{
    save_png(path("a.png"), 4, 4, 1);
    ALLEGRO_BITMAP *first = NULL, *second = NULL;
    ASSERT_NE(kvf_load_resource(&first, KVF_RESOURCE_TYPE_BITMAP, path("a.png").c_str(), 0, 0, 0), nullptr);
    ASSERT_NE(kvf_load_resource(&second, KVF_RESOURCE_TYPE_BITMAP, path("a.png").c_str(), 0, 0, 0), nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(kvf_resources, 2);
    EXPECT_TRUE(kvf_destroy_resource(first));
    EXPECT_EQ(first, nullptr); // the owner is cleared
    EXPECT_EQ(kvf_resources, 1);
    EXPECT_EQ(kvf_resource[0]->owner, (void *)&second);
    EXPECT_TRUE(kvf_destroy_resource(second));
    EXPECT_EQ(kvf_resources, 0);
    ALLEGRO_BITMAP *loose = make_bitmap(2, 2, 0);
    EXPECT_FALSE(kvf_destroy_resource(loose)); // untracked: the caller keeps it
    al_destroy_bitmap(loose);
}

TEST_F(ResourceTest, UnloadAndReloadAll)
{
    save_png(path("a.png"), 4, 3, 1);
    save_png(path("b.png"), 2, 5, 2);
    ALLEGRO_BITMAP *&a = kept[0], *&b = kept[1];
    kvf_load_resource(&a, KVF_RESOURCE_TYPE_BITMAP, path("a.png").c_str(), 0, 0, 0);
    kvf_load_resource(&b, KVF_RESOURCE_TYPE_BITMAP, path("b.png").c_str(), 0, 0, 0);
    ASSERT_TRUE(a && b);
    kvf_unload_resources();
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(kvf_resources, 2);
    kvf_reload_resources();
    ASSERT_TRUE(a && b);
    ALLEGRO_BITMAP *expect_a = make_bitmap(4, 3, 1), *expect_b = make_bitmap(2, 5, 2);
    EXPECT_TRUE(same_pixels(a, expect_a));
    EXPECT_TRUE(same_pixels(b, expect_b));
    al_destroy_bitmap(expect_a);
    al_destroy_bitmap(expect_b);

    // A reload that fails leaves the owner empty, and the record stays.
    kvf_unload_resources();
    al_remove_filename(path("a.png").c_str());
    kvf_reload_resources();
    EXPECT_EQ(a, nullptr);
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(kvf_resources, 2);
}

TEST_F(ResourceTest, StreamLoadReloadsFromRecordedOffset)
{
    // 1000 bytes of other data, then a length-prefixed PNG.
    std::string file = path("container.bin");
    ALLEGRO_FILE *fp = al_fopen(file.c_str(), "wb");
    std::vector<unsigned char> junk(1000, 0xAA);
    al_fwrite(fp, junk.data(), junk.size());
    ALLEGRO_BITMAP *source = make_bitmap(6, 2, 9);
    ASSERT_TRUE(kvf_save_bitmap_f(fp, source));
    al_fclose(fp);

    fp = al_fopen(file.c_str(), "rb");
    al_fseek(fp, 1000, ALLEGRO_SEEK_SET);
    ALLEGRO_BITMAP *&bitmap = kept[0];
    ASSERT_NE(kvf_load_resource_f(&bitmap, KVF_RESOURCE_TYPE_BITMAP, fp, file.c_str(), 0, 0), nullptr);
    EXPECT_EQ(al_ftell(fp), al_fsize(fp));
    al_fclose(fp);
    ASSERT_EQ(kvf_resources, 1);
    EXPECT_EQ(kvf_resource[0]->offset, 1000);
    EXPECT_STREQ(kvf_resource[0]->filename, file.c_str());

    kvf_unload_resources();
    EXPECT_EQ(bitmap, nullptr);
    kvf_reload_resources();
    EXPECT_TRUE(same_pixels(bitmap, source));
    al_destroy_bitmap(source);
}

TEST_F(ResourceTest, TableFullStillReturnsUntrackedResource)
{
    save_png(path("tiny.png"), 1, 1, 3);
    static ALLEGRO_BITMAP *owners[KVF_MAX_RESOURCES + 1];
    for (int i = 0; i < KVF_MAX_RESOURCES; i++)
        ASSERT_NE(kvf_load_resource(&owners[i], KVF_RESOURCE_TYPE_BITMAP, path("tiny.png").c_str(), 0, 0, 0), nullptr);
    EXPECT_EQ(kvf_resources, KVF_MAX_RESOURCES);
    ALLEGRO_BITMAP *extra = (ALLEGRO_BITMAP *)kvf_load_resource(&owners[KVF_MAX_RESOURCES], KVF_RESOURCE_TYPE_BITMAP,
                                                                path("tiny.png").c_str(), 0, 0, 0);
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(owners[KVF_MAX_RESOURCES], extra);
    EXPECT_EQ(kvf_resources, KVF_MAX_RESOURCES);
    EXPECT_FALSE(kvf_destroy_resource(extra));
    al_destroy_bitmap(extra);
}

// A counting handler in a free slot.
int g_loads, g_destroys;
int g_payload[8];
void *count_load(ALLEGRO_FILE *file, const char *filename, int option, int flags, int offset)
{
    (void)file;
    (void)filename;
    (void)flags;
    (void)offset;
    if (option < 0)
        return NULL;
    return &g_payload[g_loads++ % 8];
}
void count_destroy(void *resource)
{
    (void)resource;
    g_destroys++;
}

TEST_F(ResourceTest, HandlersCloneAndEmptySlots)
{
    g_loads = g_destroys = 0;
    kvf_register_resource_handler(8, count_load, count_destroy);
    int *resource = NULL;
    EXPECT_EQ(kvf_load_resource(&resource, 8, "any", 5, 6, 7), &g_payload[0]);
    ASSERT_EQ(kvf_resources, 1);
    EXPECT_EQ(kvf_resource[0]->type, 8);
    EXPECT_EQ(kvf_resource[0]->option, 5);
    EXPECT_EQ(kvf_resource[0]->flags, 6);
    EXPECT_EQ(kvf_resource[0]->offset, 7);

    int *copy = NULL;
    EXPECT_EQ(kvf_clone_resource(&copy, resource), &g_payload[1]);
    EXPECT_EQ(kvf_resources, 2);
    EXPECT_EQ(kvf_resource[1]->owner, (void *)&copy);
    EXPECT_EQ(kvf_resource[1]->offset, 7);
    int other = 0;
    int *untouched = &other;
    EXPECT_EQ(kvf_clone_resource(&untouched, &other), &other); // untracked: unchanged

    // A failed load leaves the owner empty and tracks nothing.
    int *failed = &other;
    EXPECT_EQ(kvf_load_resource(&failed, 8, "any", -1, 0, 0), nullptr);
    EXPECT_EQ(failed, nullptr);
    EXPECT_EQ(kvf_resources, 2);

    // A slot without a load procedure returns the owner's value unchanged.
    int *kept = &other;
    EXPECT_EQ(kvf_load_resource(&kept, 9, "any", 0, 0, 0), &other);
    EXPECT_EQ(kvf_load_resource(&kept, 99, "any", 0, 0, 0), &other);
    EXPECT_EQ(kvf_resources, 2);

    EXPECT_TRUE(kvf_destroy_resource(copy));
    EXPECT_TRUE(kvf_destroy_resource(resource));
    EXPECT_EQ(g_destroys, 2);
    kvf_register_resource_handler(8, NULL, NULL);
}

TEST_F(ResourceTest, RefusesNamesTheRecordCannotHold)
{
    std::string name = glz_test_temp_dir() + "/" + std::string(300, 'n') + ".png";
    ALLEGRO_BITMAP *bitmap = NULL;
    EXPECT_EQ(kvf_load_resource(&bitmap, KVF_RESOURCE_TYPE_BITMAP, name.c_str(), 0, 0, 0), nullptr);
    EXPECT_EQ(kvf_resources, 0);
}

TEST_F(ResourceTest, RetargetAndForgetOwners)
{
    g_loads = g_destroys = 0;
    kvf_register_resource_handler(8, count_load, count_destroy);
    int *table[3] = {NULL, NULL, NULL};
    for (int i = 0; i < 3; i++)
        kvf_load_resource(&table[i], 8, "x", 0, 0, 0);
    ASSERT_EQ(kvf_resources, 3);
    kvf_retarget_resources(&table[2], &table[0]);
    EXPECT_EQ(kvf_resource[2]->owner, (void *)&table[0]);
    kvf_forget_resources(&table[0], sizeof(table[0]));
    ASSERT_EQ(kvf_resources, 1);
    EXPECT_EQ(kvf_resource[0]->owner, (void *)&table[1]);
    kvf_forget_resources(table, sizeof(table));
    EXPECT_EQ(kvf_resources, 0);
    EXPECT_EQ(g_destroys, 0); // forgetting destroys nothing
    kvf_register_resource_handler(8, NULL, NULL);
}

TEST_F(ResourceTest, TrueTypeFontInsideAFileReloadsFromItsOffset)
{
    const char *ttf = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    std::vector<unsigned char> font_bytes = glz_test_read_file(ttf);
    if (font_bytes.empty())
        GTEST_SKIP() << "no TrueType font installed";
    ASSERT_TRUE(al_init_font_addon());
    ASSERT_TRUE(al_init_ttf_addon());
    std::vector<unsigned char> container(500 + font_bytes.size(), 0x55);
    std::copy(font_bytes.begin(), font_bytes.end(), container.begin() + 500);
    ASSERT_TRUE(glz_test_write_file(path("fonts.bin"), container));

    ALLEGRO_FONT *font = NULL;
    ASSERT_NE(kvf_load_resource(&font, KVF_RESOURCE_TYPE_TTF_FONT, path("fonts.bin").c_str(), 12, 0, 500), nullptr);
    EXPECT_GT(al_get_font_line_height(font), 0);
    kvf_unload_resources();
    EXPECT_EQ(font, nullptr);
    kvf_reload_resources();
    ASSERT_NE(font, nullptr);
    EXPECT_GT(al_get_text_width(font, "Glazwick"), 0);
    EXPECT_TRUE(kvf_destroy_resource(font));

    // Junk at the offset loads nothing (and closes its stream, once).
    ALLEGRO_FONT *junk = NULL;
    EXPECT_EQ(kvf_load_resource(&junk, KVF_RESOURCE_TYPE_TTF_FONT, path("fonts.bin").c_str(), 12, 0, 100), nullptr);
    // A caller's stream is refused.
    ALLEGRO_FILE *fp = al_fopen(path("fonts.bin").c_str(), "rb");
    EXPECT_EQ(kvf_load_resource_f(&junk, KVF_RESOURCE_TYPE_TTF_FONT, fp, path("fonts.bin").c_str(), 12, 0), nullptr);
    al_fclose(fp);
    EXPECT_EQ(kvf_resources, 0);
    al_shutdown_ttf_addon();
    al_shutdown_font_addon();
}

} // namespace
