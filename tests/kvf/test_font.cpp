// Fonts and text: the colour key of glyph sheets, platform fonts cut from a
// sheet, KVF_FONT metrics, save/load, generation and the word wrap.
#include "glz_test.h"
#include "kvf/kvf.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Rgba {
    int r, g, b, a;
};

void put_rgba(ALLEGRO_LOCKED_REGION *region, int x, int y, Rgba c)
{
    unsigned char *p = (unsigned char *)region->data + (ptrdiff_t)y * region->pitch + x * 4;
    p[0] = (unsigned char)c.r;
    p[1] = (unsigned char)c.g;
    p[2] = (unsigned char)c.b;
    p[3] = (unsigned char)c.a;
}

Rgba get_rgba(ALLEGRO_BITMAP *bitmap, int x, int y)
{
    unsigned char r, g, b, a;
    al_unmap_rgba(al_get_pixel(bitmap, x, y), &r, &g, &b, &a);
    return {r, g, b, a};
}

class FontTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(al_install_system(ALLEGRO_VERSION_INT, NULL));
        ASSERT_TRUE(al_init_image_addon());
        ASSERT_TRUE(al_init_font_addon());
        ASSERT_TRUE(al_init_ttf_addon());
        al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
        dir = glz_test_make_dir("fonts");
    }
    void TearDown() override { al_uninstall_system(); }

    // A glyph sheet of the 95 codes 32..126 on a yellow background: glyph i
    // is a magenta cell (3 + i % 4) pixels wide and 8 high, with a red
    // pixel at its top-left corner and a grey one below it.
    std::string write_sheet(const char *name)
    {
        int width = 1;
        for (int i = 0; i < 95; i++)
            width += 3 + i % 4 + 1;
        ALLEGRO_BITMAP *sheet = al_create_bitmap(width, 10);
        ALLEGRO_LOCKED_REGION *region =
            al_lock_bitmap(sheet, ALLEGRO_PIXEL_FORMAT_ABGR_8888_LE, ALLEGRO_LOCK_WRITEONLY);
        for (int y = 0; y < 10; y++)
            for (int x = 0; x < width; x++)
                put_rgba(region, x, y, {255, 255, 0, 255});
        int x0 = 1;
        for (int i = 0; i < 95; i++) {
            int w = 3 + i % 4;
            for (int y = 1; y < 9; y++)
                for (int x = x0; x < x0 + w; x++)
                    put_rgba(region, x, y, {255, 0, 255, 255});
            put_rgba(region, x0, 1, {255, 0, 0, 255});
            put_rgba(region, x0, 2, {128, 128, 128, 255});
            x0 += w + 1;
        }
        al_unlock_bitmap(sheet);
        std::string path = dir + "/" + name;
        EXPECT_TRUE(al_save_bitmap(path.c_str(), sheet));
        al_destroy_bitmap(sheet);
        return path;
    }

    // A hand-made KVF_FONT: glyph c is a (widths[c] x height) sub-bitmap.
    KVF_FONT *make_font(int default_width, int height, float adjust, float scale)
    {
        KVF_FONT *font = (KVF_FONT *)calloc(1, sizeof(KVF_FONT));
        font->page = al_create_bitmap(64, 64);
        for (int c = 0; c < KVF_FONT_GLYPHS; c++) {
            KVF_CHARACTER *g = &font->character[c];
            g->width = default_width;
            g->height = height;
            g->bitmap = al_create_sub_bitmap(font->page, 0, 0, g->width, g->height);
        }
        font->adjust = adjust;
        font->scale = scale;
        return font;
    }
    void set_glyph(KVF_FONT *font, unsigned char c, int width, int height)
    {
        KVF_CHARACTER *g = &font->character[c];
        al_destroy_bitmap(g->bitmap);
        g->width = width;
        g->height = height;
        g->bitmap = al_create_sub_bitmap(font->page, 0, 0, width, height);
    }
    std::string dir;
};

} // namespace

TEST_F(FontTest, ColorKeyRules)
{
    struct Case {
        const char *name;
        Rgba in, out;
    };
    const Case cases[] = {
        {"magenta becomes transparent", {255, 0, 255, 255}, {0, 0, 0, 0}},
        {"yellow separator stays", {255, 255, 0, 255}, {255, 255, 0, 255}},
        {"pure red becomes white", {255, 0, 0, 255}, {255, 255, 255, 255}},
        {"other red-255 pixel becomes white", {255, 128, 7, 255}, {255, 255, 255, 255}},
        {"half-transparent red-255 becomes opaque white", {255, 10, 10, 100}, {255, 255, 255, 255}},
        {"grey becomes grey with alpha", {128, 128, 128, 255}, {128, 128, 128, 128}},
        {"alpha follows red only", {200, 20, 90, 255}, {200, 200, 200, 200}},
        {"black becomes transparent", {0, 0, 0, 255}, {0, 0, 0, 0}},
        {"transparent pixel stays", {10, 20, 30, 0}, {10, 20, 30, 0}},
        {"transparent red pixel stays", {255, 0, 0, 0}, {255, 0, 0, 0}},
    };
    const int count = (int)(sizeof(cases) / sizeof(cases[0]));
    ALLEGRO_BITMAP *bitmap = al_create_bitmap(count, 1);
    ASSERT_NE(bitmap, nullptr);
    ALLEGRO_LOCKED_REGION *region = al_lock_bitmap(bitmap, ALLEGRO_PIXEL_FORMAT_ABGR_8888_LE, ALLEGRO_LOCK_WRITEONLY);
    for (int i = 0; i < count; i++)
        put_rgba(region, i, 0, cases[i].in);
    al_unlock_bitmap(bitmap);
    ASSERT_TRUE(kvf_color_key_bitmap(bitmap));
    for (int i = 0; i < count; i++) {
        SCOPED_TRACE(cases[i].name);
        Rgba got = get_rgba(bitmap, i, 0);
        EXPECT_EQ(got.r, cases[i].out.r);
        EXPECT_EQ(got.g, cases[i].out.g);
        EXPECT_EQ(got.b, cases[i].out.b);
        EXPECT_EQ(got.a, cases[i].out.a);
    }
    al_destroy_bitmap(bitmap);
    EXPECT_FALSE(kvf_color_key_bitmap(NULL));
}

TEST_F(FontTest, BitmapFontFromColorKeyedSheet)
{
    for (const char *name : {"sheet.png", "sheet.pcx"}) {
        SCOPED_TRACE(name);
        std::string path = write_sheet(name);
        ALLEGRO_FONT *font = kvf_load_bitmap_font(path.c_str());
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(al_get_font_line_height(font), 8);
        // Codes 32..126 in order: glyph i is 3 + i % 4 wide.
        EXPECT_EQ(al_get_text_width(font, " "), 3);
        EXPECT_EQ(al_get_text_width(font, "!"), 4);
        EXPECT_EQ(al_get_text_width(font, "A"), 3 + (65 - 32) % 4);
        EXPECT_EQ(al_get_text_width(font, "~"), 3 + (126 - 32) % 4);
        EXPECT_EQ(al_get_text_width(font, "AB"), 3 + (65 - 32) % 4 + 3 + (66 - 32) % 4);
        int ranges[2] = {0, 0};
        EXPECT_EQ(al_get_font_ranges(font, 1, ranges), 1);
        EXPECT_EQ(ranges[0], 32);
        EXPECT_EQ(ranges[1], 126);

        // Drawn in white: the red pixel came out white, the magenta cell
        // transparent, the grey pixel half-covered.
        ALLEGRO_BITMAP *target = al_create_bitmap(16, 16);
        al_set_target_bitmap(target);
        al_clear_to_color(al_map_rgba(0, 0, 0, 0));
        al_draw_text(font, al_map_rgb(255, 255, 255), 0, 0, 0, "A");
        Rgba red = get_rgba(target, 0, 0), grey = get_rgba(target, 0, 1), magenta = get_rgba(target, 1, 0);
        EXPECT_EQ(red.r, 255);
        EXPECT_EQ(red.g, 255);
        EXPECT_EQ(red.a, 255);
        EXPECT_EQ(magenta.a, 0);
        EXPECT_EQ(grey.a, 128);
        al_set_target_bitmap(NULL);
        al_destroy_bitmap(target);
        al_destroy_font(font);
    }
    EXPECT_EQ(kvf_load_bitmap_font((dir + "/missing.pcx").c_str()), nullptr);
}

TEST_F(FontTest, TextWidthAndLineHeight)
{
    KVF_FONT *font = make_font(4, 10, 1.0f, 2.0f);
    set_glyph(font, 'A', 5, 10);
    set_glyph(font, 'B', 7, 10);
    EXPECT_FLOAT_EQ(kvf_get_text_width(font, "AB"), (5 - 1) * 2 + (7 - 1) * 2 + 2);
    EXPECT_FLOAT_EQ(kvf_get_text_width(font, ""), 2.0f);
    EXPECT_FLOAT_EQ(kvf_get_font_line_height(font), (10 - 2) * 2);
    // Bytes above 127 index their own glyphs.
    set_glyph(font, 0xE9, 9, 10);
    EXPECT_FLOAT_EQ(kvf_get_text_width(font, "\xE9"), (9 - 1) * 2 + 2);
    kvf_destroy_font(font);
}

TEST_F(FontTest, SaveAndLoadRoundTrip)
{
    KVF_FONT *font = make_font(6, 12, 1.0f, 1.5f);
    set_glyph(font, 'W', 11, 12);
    std::string path = dir + "/font.png";
    ASSERT_TRUE(kvf_save_font(font, path.c_str()));
    std::vector<unsigned char> ini = glz_test_read_file(dir + "/font.ini");
    std::string text(ini.begin(), ini.end());
    EXPECT_NE(text.find("adjust=1.000000"), std::string::npos);
    EXPECT_NE(text.find("scale=1.500000"), std::string::npos);
    EXPECT_NE(text.find("[glyph 255]"), std::string::npos);

    KVF_FONT *loaded = kvf_load_font(path.c_str());
    ASSERT_NE(loaded, nullptr);
    EXPECT_FLOAT_EQ(loaded->adjust, 1.0f);
    EXPECT_FLOAT_EQ(loaded->scale, 1.5f);
    EXPECT_EQ(loaded->character['W'].width, 11);
    EXPECT_FLOAT_EQ(kvf_get_text_width(loaded, "WA"), kvf_get_text_width(font, "WA"));
    EXPECT_FLOAT_EQ(kvf_get_font_line_height(loaded), kvf_get_font_line_height(font));
    kvf_destroy_font(loaded);
    kvf_destroy_font(font);

    EXPECT_EQ(kvf_load_font((dir + "/missing.png").c_str()), nullptr);
    EXPECT_FALSE(kvf_save_font(NULL, path.c_str()));
}

TEST_F(FontTest, LoadRefusesGlyphsOutsideTheSheet)
{
    ALLEGRO_BITMAP *page = al_create_bitmap(32, 16);
    std::string path = dir + "/small.png";
    ASSERT_TRUE(al_save_bitmap(path.c_str(), page));
    al_destroy_bitmap(page);
    ASSERT_TRUE(glz_test_write_text(dir + "/small.ini", "[Settings]\nadjust=junk\nscale=nan\n"
                                                        "[glyph 65]\nx=0\ny=0\nwidth=32\nheight=16\n"
                                                        "[glyph 66]\nx=30\ny=0\nwidth=8\nheight=8\n"
                                                        "[glyph 67]\nx=-1\ny=0\nwidth=4\nheight=4\n"
                                                        "[glyph 68]\nx=0\ny=0\nwidth=2147483647\nheight=4\n"
                                                        "[glyph 69]\nx=2\ny=2\nwidth=-4\nheight=4\n"
                                                        "[glyph 70]\nx=1\ny=1\nwidth=5\n"));
    KVF_FONT *font = kvf_load_font(path.c_str());
    ASSERT_NE(font, nullptr);
    EXPECT_FLOAT_EQ(font->adjust, 0.0f);
    EXPECT_FLOAT_EQ(font->scale, 1.0f);
    EXPECT_NE(font->character['A'].bitmap, nullptr);
    for (unsigned char c : {'B', 'C', 'D', 'E', 'F', 'G'}) {
        SCOPED_TRACE(c);
        EXPECT_EQ(font->character[c].bitmap, nullptr);
        EXPECT_FLOAT_EQ(kvf_get_text_width(font, std::string(1, (char)c).c_str()), 2.0f);
    }
    kvf_destroy_font(font);
}

TEST_F(FontTest, GenerateFromColorKeyedSheet)
{
    std::string path = write_sheet("gen.pcx");
    for (int flags : {0, KVF_FONT_FLAG_OUTLINE}) {
        SCOPED_TRACE(flags);
        KVF_FONT *font = kvf_generate_font(path.c_str(), 0, flags);
        ASSERT_NE(font, nullptr);
        int border = flags ? 4 : 1;
        EXPECT_FLOAT_EQ(font->adjust, flags ? 1.0f : 0.0f);
        EXPECT_FLOAT_EQ(font->scale, 1.0f);
        ASSERT_NE(font->character['A'].bitmap, nullptr);
        EXPECT_EQ(font->character['A'].width, 3 + (65 - 32) % 4 + border - 2);
        EXPECT_EQ(font->character['A'].height, 8 + border - 2);
        for (int c = 1; c < KVF_FONT_GLYPHS; c++) {
            const KVF_CHARACTER &g = font->character[c];
            ASSERT_NE(g.bitmap, nullptr);
            EXPECT_LE(g.x + g.width, al_get_bitmap_width(font->page));
            EXPECT_LE(g.y + g.height, al_get_bitmap_height(font->page));
        }
        // The glyph's red pixel is drawn one pixel in, opaque white on the
        // sheet; the outline puts black beside it.
        const KVF_CHARACTER &a = font->character['A'];
        Rgba px = get_rgba(font->page, a.x + 1, a.y + 1);
        EXPECT_EQ(px.r, 255);
        EXPECT_EQ(px.a, 255);
        Rgba left = get_rgba(font->page, a.x, a.y + 1);
        EXPECT_EQ(left.a, flags ? 255 : 0);
        EXPECT_EQ(left.r, 0);
        kvf_destroy_font(font);
    }
    EXPECT_EQ(kvf_generate_font((dir + "/missing.ttf").c_str(), 16, 0), nullptr);
    EXPECT_EQ(kvf_generate_font((dir + "/missing.pcx").c_str(), 16, 0), nullptr);
}

TEST_F(FontTest, GenerateFromTrueTypeNeedsTwoRows)
{
    const char *ttf = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!al_filename_exists(ttf))
        GTEST_SKIP() << "no TrueType font on this machine";
    KVF_FONT *font = kvf_generate_font(ttf, 40, KVF_FONT_FLAG_OUTLINE);
    ASSERT_NE(font, nullptr);
    EXPECT_GT(al_get_bitmap_width(font->page), 256); // grown past the first sheet
    EXPECT_GT(font->character['W'].width, font->character['i'].width);
    for (int c = 0; c < KVF_FONT_GLYPHS; c++) {
        const KVF_CHARACTER &g = font->character[c];
        EXPECT_LE(g.x + g.width, al_get_bitmap_width(font->page));
        EXPECT_LE(g.y + g.height, al_get_bitmap_height(font->page));
    }
    std::string path = dir + "/dejavu.png";
    ASSERT_TRUE(kvf_save_font(font, path.c_str()));
    KVF_FONT *loaded = kvf_load_font(path.c_str());
    ASSERT_NE(loaded, nullptr);
    EXPECT_FLOAT_EQ(kvf_get_text_width(loaded, "Glazwick"), kvf_get_text_width(font, "Glazwick"));
    kvf_destroy_font(loaded);
    kvf_destroy_font(font);
}

TEST_F(FontTest, WordWrap)
{
    // Every glyph 10 wide: a text of n characters is 10 n + 2 wide.
    KVF_FONT *font = make_font(10, 12, 0.0f, 1.0f);
    std::string x300(300, 'x');
    std::string newlines;
    for (int i = 0; i < 100; i++)
        newlines += "a\n";
    struct Case {
        const char *name;
        std::string text;
        float width, tab;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"fits on one line", "hello", 100, 0, {"hello"}},
        {"cut at the last space", "hello world", 100, 0, {"hello", "world"}},
        {"space that does not fit", "abcdefghi jk", 100, 0, {"abcdefghi", "jk"}},
        {"newline stays in the line", "ab\ncd", 100, 0, {"ab\n", "cd"}},
        {"tab narrows later lines", "aaa bbb ccc ddd", 100, 40, {"aaa bbb", "ccc", "ddd"}},
        {"word wider than a line is broken", "ab cdefghijklmno", 100, 0, {"ab", "cdefghijk", "lmno"}},
        {"300 characters, 40 per line",
         x300,
         402,
         0,
         {std::string(40, 'x'), std::string(40, 'x'), std::string(40, 'x'), std::string(40, 'x'), std::string(40, 'x'),
          std::string(40, 'x'), std::string(40, 'x'), std::string(20, 'x')}},
        {"line longer than its buffer", x300, 1e9f, 0, {std::string(255, 'x'), std::string(45, 'x')}},
        {"not even one character fits", "abc", 5, 0, {"a", "b", "c", ""}},
        {"empty text", "", 100, 0, {}},
    };
    static KVF_TEXT_LINE_DATA data;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        kvf_create_text_line_data(&data, font, c.width, c.tab, c.text.c_str());
        EXPECT_EQ(data.font, font);
        EXPECT_FLOAT_EQ(data.tab, c.tab);
        ASSERT_EQ(data.lines, (int)c.lines.size());
        for (int i = 0; i < data.lines; i++)
            EXPECT_EQ(std::string(data.line[i]), c.lines[i]) << "line " << i;
    }
    // More lines than the table holds: the rest is dropped.
    kvf_create_text_line_data(&data, font, 100, 0, newlines.c_str());
    EXPECT_EQ(data.lines, KVF_TEXT_MAX_LINES);
    EXPECT_STREQ(data.line[KVF_TEXT_MAX_LINES - 1], "a\n");
    kvf_destroy_font(font);
}

// Drawing onto a memory bitmap with no view selected: coordinates are plain.
// Glyph 'A' and the space are 4 x 4 white, the newline's glyph 4 x 4 red.
TEST_F(FontTest, DrawTextPlacesGlyphs)
{
    KVF_FONT *font = (KVF_FONT *)calloc(1, sizeof(KVF_FONT));
    font->page = al_create_bitmap(8, 4);
    al_set_target_bitmap(font->page);
    al_clear_to_color(al_map_rgb(255, 255, 255));
    for (int y = 0; y < 4; y++)
        for (int x = 4; x < 8; x++)
            al_put_pixel(x, y, al_map_rgb(255, 0, 0));
    for (unsigned char c : {'A', ' '})
        font->character[c] = {al_create_sub_bitmap(font->page, 0, 0, 4, 4), 0, 0, 4, 4};
    font->character['\n'] = {al_create_sub_bitmap(font->page, 4, 0, 4, 4), 4, 0, 4, 4};
    font->scale = 1.0f;

    ALLEGRO_BITMAP *target = al_create_bitmap(32, 16);
    ALLEGRO_COLOR white = al_map_rgb(255, 255, 255);
    // Columns (row 1) and rows (column 1) covered after each drawing.
    auto covered_columns = [&](int row) {
        std::string s;
        for (int x = 0; x < 32; x++) {
            Rgba p = get_rgba(target, x, row);
            s += p.a == 0 ? '.' : (p.g == 0 ? 'r' : '#');
        }
        return s;
    };
    struct Case {
        const char *name;
        float x, max_width, tab;
        int flags;
        const char *text;
        const char *row1, *row5;
    };
    const Case cases[] = {
        {"plain", 2, 0, 0, 0, "AA", "..########......................", "................................"},
        {"newline draws and advances nothing", 2, 0, 0, 0, "A\nA", "..########......................",
         "................................"},
        {"right-aligned at x", 20, 0, 0, KVF_TEXT_ALIGN_RIGHT, "A", "..............####..............",
         "................................"},
        {"centred at x", 20, 0, 0, KVF_TEXT_ALIGN_CENTRE, "A", ".................####...........",
         "................................"},
        {"wrapped, tab on later lines", 2, 16, 3, 0, "AA AA", "..########......................",
         ".....########..................."},
        {"empty", 2, 0, 0, 0, "", "................................", "................................"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        al_set_target_bitmap(target);
        al_clear_to_color(al_map_rgba(0, 0, 0, 0));
        kvf_draw_text(font, white, c.x, 0, 0, c.max_width, c.tab, c.flags, c.text);
        EXPECT_EQ(covered_columns(1), c.row1);
        EXPECT_EQ(covered_columns(5), c.row5);
    }
    al_set_target_bitmap(target);
    al_clear_to_color(al_map_rgba(0, 0, 0, 0));
    kvf_draw_textf(font, white, 0, 0, 0, 0, 0, 0, "%s%s", "A", " ");
    EXPECT_EQ(covered_columns(1), "########........................");
    al_set_target_bitmap(NULL);
    al_destroy_bitmap(target);
    kvf_destroy_font(font);
}

// The game's fonts come through the resource manager: colour-keyed sheets
// (type 2, option 1), generated glyph-sheet fonts (type 3) and saved ones
// (type 4); a reload after display loss fills the same pointers again.
TEST_F(FontTest, FontsThroughTheResourceManager)
{
    std::string sheet = write_sheet("res.pcx");
    ALLEGRO_FONT *bitmap_font = NULL;
    KVF_FONT *generated = NULL, *saved = NULL;
    ASSERT_NE(kvf_load_resource(&bitmap_font, KVF_RESOURCE_TYPE_BITMAP_FONT, sheet.c_str(), 1, 0, 0), nullptr);
    EXPECT_EQ(al_get_text_width(bitmap_font, "!"), 4);
    ASSERT_NE(kvf_load_resource(&generated, KVF_RESOURCE_TYPE_GENERATED_FONT, sheet.c_str(), 0, 0, 0), nullptr);
    std::string saved_path = dir + "/res_font.png";
    ASSERT_TRUE(kvf_save_font(generated, saved_path.c_str()));
    ASSERT_NE(kvf_load_resource(&saved, KVF_RESOURCE_TYPE_SAVED_FONT, saved_path.c_str(), 0, 0, 0), nullptr);
    EXPECT_FLOAT_EQ(kvf_get_text_width(saved, "Hello"), kvf_get_text_width(generated, "Hello"));

    kvf_unload_resources();
    EXPECT_EQ(bitmap_font, nullptr);
    EXPECT_EQ(generated, nullptr);
    EXPECT_EQ(saved, nullptr);
    kvf_reload_resources();
    ASSERT_NE(bitmap_font, nullptr);
    ASSERT_NE(generated, nullptr);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(al_get_text_width(bitmap_font, "!"), 4);
    EXPECT_FLOAT_EQ(kvf_get_text_width(saved, "Hello"), kvf_get_text_width(generated, "Hello"));

    EXPECT_TRUE(kvf_destroy_resource(bitmap_font));
    EXPECT_TRUE(kvf_destroy_resource(generated));
    EXPECT_TRUE(kvf_destroy_resource(saved));
}
