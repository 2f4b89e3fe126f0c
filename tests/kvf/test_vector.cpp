// Vector objects and fonts: segment lists, text measuring, the "KVFV" and
// "KVFVF" records (round trips and damaged files) and projected drawing.
#include "glz_test.h"
#include "kvf/kvf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class Vector : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(al_install_system(ALLEGRO_VERSION_INT, NULL)); }
    std::string path(const char *name) { return glz_test_temp_dir() + "/" + name; }
};

KVF_VECTOR_OBJECT *bar(float x1, float y1, float x2, float y2)
{
    KVF_VECTOR_OBJECT *o = kvf_create_vector_object();
    kvf_add_vector_segment(o, x1, y1, 0, x2, y2, 0, al_map_rgb(255, 255, 255), 1);
    return o;
}

TEST_F(Vector, SegmentsAddRemoveAndCapacity)
{
    KVF_VECTOR_OBJECT *o = kvf_create_vector_object();
    ASSERT_NE(o, nullptr);
    for (int i = 0; i < 3; i++)
        ASSERT_EQ(kvf_add_vector_segment(o, (float)i, 0, 0, 0, 0, 0, al_map_rgb(1, 2, 3), 1), 1);
    EXPECT_EQ(kvf_remove_vector_segment(o, 3), 0);
    EXPECT_EQ(kvf_remove_vector_segment(o, -1), 0);
    EXPECT_EQ(kvf_remove_vector_segment(o, 1), 1);
    ASSERT_EQ(o->segments, 2);
    EXPECT_EQ(o->segment[0]->x1, 0.0f);
    EXPECT_EQ(o->segment[1]->x1, 2.0f); // the former segment 2
    while (o->segments < KVF_VECTOR_MAX_SEGMENTS)
        ASSERT_EQ(kvf_add_vector_segment(o, 0, 0, 0, 0, 0, 0, al_map_rgb(0, 0, 0), 1), 1);
    EXPECT_EQ(kvf_add_vector_segment(o, 0, 0, 0, 0, 0, 0, al_map_rgb(0, 0, 0), 1), 0);
    EXPECT_EQ(o->segments, KVF_VECTOR_MAX_SEGMENTS);
    kvf_destroy_vector_object(o);
}

TEST_F(Vector, TextWidthAndHeight)
{
    KVF_VECTOR_FONT *f = kvf_create_vector_font();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(kvf_add_vector_character(f, 'A', bar(0, 0, 10, 20), 12), 1);
    ASSERT_EQ(kvf_add_vector_character(f, 'B', bar(0, 0, 8, 20), 10), 1);
    ASSERT_EQ(kvf_add_vector_character(f, 0xE9, bar(0, 0, 8, 20), 7), 1); // a byte above 127
    f->height = 20;
    struct Case {
        const char *text;
        float sx, width;
    } cases[] = {{"ABA", 1, 34},
                 {"A?B", 1, 22},
                 {"", 1, 0},
                 {"AB", 0.5f, 11},
                 {"\xE9"
                  "A",
                  1, 19}};
    for (const Case &k : cases)
        EXPECT_EQ(kvf_get_morphed_vector_text_width(f, k.sx, k.text), k.width) << k.text;
    EXPECT_EQ(kvf_get_vector_text_width(f, "ABA"), 34.0f);
    EXPECT_EQ(kvf_get_vector_text_height(f), 20.0f);
    EXPECT_EQ(kvf_get_morphed_vector_text_height(f, 1.5f), 30.0f);
    EXPECT_EQ(kvf_remove_vector_character(f, 'A'), 1);
    EXPECT_EQ(f->character['A'], nullptr);
    EXPECT_EQ(kvf_get_vector_text_width(f, "ABA"), 10.0f);
    // Replacing a character frees the old one (checked by the leak sanitizer).
    ASSERT_EQ(kvf_add_vector_character(f, 'B', bar(0, 0, 1, 1), 3), 1);
    EXPECT_EQ(kvf_get_vector_text_width(f, "B"), 3.0f);
    kvf_destroy_vector_font(f);
}

TEST_F(Vector, ObjectRecordRoundTrip)
{
    KVF_VECTOR_OBJECT *o = kvf_create_vector_object();
    kvf_add_vector_segment(o, 1.5f, -2.25f, 3, 4, 5, -6.125f, al_map_rgba(10, 20, 30, 40), 2.5f);
    kvf_add_vector_segment(o, 0, 0, 0, 100, 200, 300, al_map_rgba(255, 0, 128, 255), 1);
    std::string p = path("shape.kvfv");
    ASSERT_EQ(kvf_save_vector_object(o, p.c_str()), 1);

    std::vector<unsigned char> bytes = glz_test_read_file(p);
    ASSERT_GE(bytes.size(), 20u);
    std::vector<unsigned char> header(bytes.begin(), bytes.begin() + 16);
    std::vector<unsigned char> expect = {'K', 'V', 'F', 'V', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(header, expect);
    EXPECT_EQ(bytes[16], 2); // little-endian count
    EXPECT_EQ(bytes[17] | bytes[18] | bytes[19], 0);
    EXPECT_EQ(bytes[20], 8); // "1.500000"
    EXPECT_EQ(std::string(bytes.begin() + 21, bytes.begin() + 29), "1.500000");

    KVF_VECTOR_OBJECT *r = kvf_load_vector_object(p.c_str());
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->segments, 2);
    for (int i = 0; i < 2; i++) {
        const KVF_VECTOR_SEGMENT *a = o->segment[i], *b = r->segment[i];
        EXPECT_EQ(a->x1, b->x1);
        EXPECT_EQ(a->y1, b->y1);
        EXPECT_EQ(a->z1, b->z1);
        EXPECT_EQ(a->x2, b->x2);
        EXPECT_EQ(a->y2, b->y2);
        EXPECT_EQ(a->z2, b->z2);
        EXPECT_EQ(a->thickness, b->thickness);
        unsigned char c1[4], c2[4];
        al_unmap_rgba(a->color, &c1[0], &c1[1], &c1[2], &c1[3]);
        al_unmap_rgba(b->color, &c2[0], &c2[1], &c2[2], &c2[3]);
        EXPECT_EQ(std::vector<unsigned char>(c1, c1 + 4), std::vector<unsigned char>(c2, c2 + 4)) << i;
    }
    // Every colour byte survives a save and a load.
    KVF_VECTOR_OBJECT *colours = kvf_create_vector_object();
    for (int v = 0; v < 256; v++)
        kvf_add_vector_segment(colours, 0, 0, 0, 0, 0, 0, al_map_rgba(v, v, v, v), 1);
    std::string cp = path("colours.kvfv");
    ASSERT_EQ(kvf_save_vector_object(colours, cp.c_str()), 1);
    KVF_VECTOR_OBJECT *back = kvf_load_vector_object(cp.c_str());
    ASSERT_NE(back, nullptr);
    for (int v = 0; v < 256; v++) {
        unsigned char c[4];
        al_unmap_rgba(back->segment[v]->color, &c[0], &c[1], &c[2], &c[3]);
        ASSERT_EQ(c[3], v);
    }
    kvf_destroy_vector_object(back);
    kvf_destroy_vector_object(colours);
    kvf_destroy_vector_object(r);
    kvf_destroy_vector_object(o);
}

TEST_F(Vector, DamagedObjectRecordsAreRefused)
{
    KVF_VECTOR_OBJECT *o = kvf_create_vector_object();
    kvf_add_vector_segment(o, 1, 2, 3, 4, 5, 6, al_map_rgb(1, 2, 3), 1);
    std::string good = path("good.kvfv");
    ASSERT_EQ(kvf_save_vector_object(o, good.c_str()), 1);
    kvf_destroy_vector_object(o);
    std::vector<unsigned char> bytes = glz_test_read_file(good);

    auto with = [&](size_t at, std::vector<unsigned char> patch) {
        std::vector<unsigned char> b = bytes;
        for (size_t i = 0; i < patch.size(); i++)
            b[at + i] = patch[i];
        return b;
    };
    struct Case {
        const char *what;
        std::vector<unsigned char> data;
    } cases[] = {
        {"empty file", {}},
        {"short header", std::vector<unsigned char>(bytes.begin(), bytes.begin() + 10)},
        {"font header", with(0, {'K', 'V', 'F', 'V', 'F'})},
        {"other magic", with(0, {'K', 'V', 'F', 'A'})},
        {"count above 256", with(16, {0x01, 0x01, 0, 0})},
        {"negative count", with(16, {0xFF, 0xFF, 0xFF, 0xFF})},
        {"count beyond the data", with(16, {2, 0, 0, 0})},
        {"truncated segment", std::vector<unsigned char>(bytes.begin(), bytes.end() - 3)},
    };
    for (const Case &k : cases) {
        std::string p = path("bad.kvfv");
        ASSERT_TRUE(glz_test_write_file(p, k.data));
        KVF_VECTOR_OBJECT *r = kvf_load_vector_object(p.c_str());
        EXPECT_EQ(r, nullptr) << k.what;
        kvf_destroy_vector_object(r);
    }
    // Bytes 5 to 15 of the header are not checked.
    std::string p = path("loose.kvfv");
    ASSERT_TRUE(glz_test_write_file(p, with(9, {'x'})));
    KVF_VECTOR_OBJECT *r = kvf_load_vector_object(p.c_str());
    EXPECT_NE(r, nullptr);
    kvf_destroy_vector_object(r);
    EXPECT_EQ(kvf_load_vector_object(path("missing.kvfv").c_str()), nullptr);
    EXPECT_EQ(kvf_save_vector_object(r, path("no/such/dir.kvfv").c_str()), 0);
}

TEST_F(Vector, FontRecordRoundTrip)
{
    KVF_VECTOR_FONT *f = kvf_create_vector_font();
    KVF_VECTOR_OBJECT *a = bar(0, -5, 10, 18.5f);
    kvf_add_vector_segment(a, 0, 0, 0, 5, 3, 0, al_map_rgb(9, 9, 9), 2);
    kvf_add_vector_character(f, 'A', a, 12);
    kvf_add_vector_character(f, 0, bar(0, 22, 1, -1), 3); // byte value 0 is stored too
    kvf_add_vector_character(f, 255, bar(0, 0, 0, 0), 4.5f);
    std::string p = path("font.kvfvf");
    ASSERT_EQ(kvf_save_vector_font(f, p.c_str()), 1);
    std::vector<unsigned char> bytes = glz_test_read_file(p);
    ASSERT_GE(bytes.size(), 17u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 5), "KVFVF");
    EXPECT_EQ(bytes[5], 0);
    EXPECT_EQ(bytes[16], 1); // byte value 0 present

    KVF_VECTOR_FONT *r = kvf_load_vector_font(p.c_str());
    ASSERT_NE(r, nullptr);
    for (int c = 0; c < 256; c++) {
        ASSERT_EQ(r->character[c] != NULL, f->character[c] != NULL) << c;
        if (!f->character[c])
            continue;
        EXPECT_EQ(r->character[c]->width, f->character[c]->width) << c;
        ASSERT_EQ(r->character[c]->object->segments, f->character[c]->object->segments) << c;
        EXPECT_EQ(r->character[c]->object->segment[0]->y2, f->character[c]->object->segment[0]->y2) << c;
    }
    EXPECT_EQ(r->height, 22.0f); // the highest end point of any character
    kvf_destroy_vector_font(r);

    // All end points negative, or no characters: height 0.
    KVF_VECTOR_FONT *low = kvf_create_vector_font();
    kvf_add_vector_character(low, 'x', bar(0, -3, 0, -1), 1);
    ASSERT_EQ(kvf_save_vector_font(low, p.c_str()), 1);
    r = kvf_load_vector_font(p.c_str());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->height, 0.0f);
    kvf_destroy_vector_font(r);
    kvf_destroy_vector_font(low);
    kvf_destroy_vector_font(f);
}

TEST_F(Vector, DamagedFontRecordsAreRefused)
{
    KVF_VECTOR_FONT *f = kvf_create_vector_font();
    kvf_add_vector_character(f, 'A', bar(0, 0, 10, 10), 12);
    std::string good = path("good.kvfvf");
    ASSERT_EQ(kvf_save_vector_font(f, good.c_str()), 1);
    kvf_destroy_vector_font(f);
    std::vector<unsigned char> bytes = glz_test_read_file(good);
    size_t a_entry = 16 + 'A'; // presence byte of 'A'
    std::vector<unsigned char> broken_object = bytes;
    broken_object[a_entry + 1 + 3] = 'X'; // embedded "KVFV" becomes "KVFX"
    struct Case {
        const char *what;
        std::vector<unsigned char> data;
    } cases[] = {
        {"object header", std::vector<unsigned char>(bytes.begin() + 16 + 'A' + 1, bytes.end())},
        {"truncated table", std::vector<unsigned char>(bytes.begin(), bytes.begin() + 100)},
        {"truncated character", std::vector<unsigned char>(bytes.begin(), bytes.begin() + a_entry + 10)},
        {"broken embedded object", broken_object},
    };
    for (const Case &k : cases) {
        std::string p = path("bad.kvfvf");
        ASSERT_TRUE(glz_test_write_file(p, k.data));
        KVF_VECTOR_FONT *r = kvf_load_vector_font(p.c_str());
        EXPECT_EQ(r, nullptr) << k.what;
        kvf_destroy_vector_font(r);
    }
}

// Drawing into a memory bitmap with no view selected, where the projection
// returns its input at depth 0.
class VectorDraw : public Vector {
  protected:
    void SetUp() override
    {
        Vector::SetUp();
        ASSERT_TRUE(al_init_primitives_addon());
        al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
        target = al_create_bitmap(200, 100);
        ASSERT_NE(target, nullptr);
        al_set_target_bitmap(target);
        al_clear_to_color(al_map_rgb(0, 0, 0));
        saved_view = kvf_current_view;
        kvf_current_view = NULL;
    }
    void TearDown() override
    {
        kvf_current_view = saved_view;
        al_set_target_bitmap(NULL);
        al_destroy_bitmap(target);
        al_shutdown_primitives_addon();
    }
    bool lit(int x, int y)
    {
        unsigned char r, g, b;
        al_unmap_rgb(al_get_pixel(target, x, y), &r, &g, &b);
        return r > 100 || g > 100 || b > 100;
    }
    ALLEGRO_BITMAP *target = NULL;
    KVF_VIEW *saved_view = NULL;
};

TEST_F(VectorDraw, MorphedSegmentIsScaledAndOffset)
{
    KVF_VECTOR_OBJECT *o = kvf_create_vector_object();
    kvf_add_vector_segment(o, 0, 0, 0, 10, 0, 0, al_map_rgb(255, 255, 255), 1);
    kvf_draw_morphed_vector_object(o, 100, 50, 0, 2, 1, 1, 1);
    // A line from (100.5, 50.5) to (120.5, 50.5): row 50, columns 100 to 120.
    EXPECT_TRUE(lit(101, 50));
    EXPECT_TRUE(lit(110, 50));
    EXPECT_TRUE(lit(119, 50));
    EXPECT_FALSE(lit(123, 50));
    EXPECT_FALSE(lit(97, 50));
    EXPECT_FALSE(lit(110, 49));
    EXPECT_FALSE(lit(110, 51));
    // Tinted: the given colour replaces the segment's.
    al_clear_to_color(al_map_rgb(0, 0, 0));
    kvf_draw_tinted_vector_object(o, 20, 20, 0, 1, al_map_rgb(0, 255, 0));
    unsigned char r, g, b;
    al_unmap_rgb(al_get_pixel(target, 25, 20), &r, &g, &b);
    EXPECT_LT(r, 50);
    EXPECT_GT(g, 200);
    kvf_destroy_vector_object(o);
}

TEST_F(VectorDraw, TextAdvancesThePen)
{
    KVF_VECTOR_FONT *f = kvf_create_vector_font();
    KVF_VECTOR_OBJECT *dot = kvf_create_vector_object();
    kvf_add_vector_segment(dot, 0, 0, 0, 0, 4, 0, al_map_rgb(255, 0, 0), 1); // a vertical stroke
    kvf_add_vector_character(f, 'I', dot, 30);
    kvf_draw_vector_text(f, al_map_rgb(255, 255, 255), 10, 10, 0, 1, "I?I");
    EXPECT_TRUE(lit(10, 12));
    EXPECT_TRUE(lit(40, 12)); // '?' has no character and does not advance
    EXPECT_FALSE(lit(70, 12));
    unsigned char r, g, b;
    al_unmap_rgb(al_get_pixel(target, 10, 12), &r, &g, &b);
    EXPECT_GT(g, 200); // drawn in the text colour
    kvf_destroy_vector_font(f);
}

} // namespace
