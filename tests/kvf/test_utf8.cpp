// The text gate: hostile byte sequences become valid UTF-8 within their
// buffer, valid text passes unchanged, and the framework's platform-font
// calls measure and draw hostile text in bounded time with the game's fonts.
#include "glz_test.h"
#include "kvf/kvf.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

struct GateCase {
    const char *what;
    std::string in;       // the text (zero-terminated in a buffer of its length + 1)
    std::string expected; // what the gate leaves
};

const std::vector<GateCase> &hostile_cases()
{
    static const std::vector<GateCase> cases = {
        {"four-byte form above U+10FFFF", "a\xf4\x90\x80\x80z", "a?z"},
        {"lead byte f5", "\xf5\x80\x80\x80", "?"},
        {"lead byte ff", "x\xffy", "x?y"},
        {"overlong c0 80", "\xc0\x80!", "?!"},
        {"overlong three-byte e0 80 af", "\xe0\x80\xaf", "?"},
        {"overlong four-byte f0 8f bf bf", "\xf0\x8f\xbf\xbf", "?"},
        {"surrogate ed a0 80", "\xed\xa0\x80", "?"},
        {"lone continuation byte", "\x80", "?"},
        {"two stray continuation bytes",
         "a\x80\xbf"
         "b",
         "a??b"},
        {"e2 82 cut by the end", "hi \xe2\x82", "hi ?"},
        {"lead byte cut by the next lead", "\xe2\xe2\x82\xac", "?\xe2\x82\xac"},
        {"only hostile bytes", "\xf4\x90\x80\x80\xf5\xff\xc0\x80\xed\xa0\x80\x80", "??????"},
    };
    return cases;
}

// Valid text, ASCII and multi-byte, the edges of the ranges included.
const std::vector<std::string> &valid_texts()
{
    static const std::vector<std::string> texts = {
        "",
        "Player_c1: hello all",
        "caf\xc3\xa9 \xe2\x82\xac 5",                   // U+00E9, U+20AC
        "\xf0\x9d\x84\x9e clef",                        // U+1D11E
        "\xf4\x8f\xbf\xbf",                             // U+10FFFF, the last code point
        "\xed\x9f\xbf\xee\x80\x80",                     // U+D7FF and U+E000 around the surrogates
        "\xc2\x80\xdf\xbf\xe0\xa0\x80\xf0\x90\x80\x80", // the smallest form of each length
    };
    return texts;
}

std::string gate(const std::string &in, size_t size, bool *changed)
{
    std::vector<char> buffer(size + 8, 'X');
    memcpy(buffer.data(), in.c_str(), std::min(in.size() + 1, size));
    *changed = kvf_utf8_sanitize(buffer.data(), size);
    EXPECT_EQ(buffer[size], 'X') << "written past the buffer";
    EXPECT_TRUE(memchr(buffer.data(), 0, size)) << "not terminated within the buffer";
    EXPECT_TRUE(kvf_utf8_check(buffer.data(), size));
    return std::string(buffer.data());
}

TEST(Utf8Gate, EveryHostileSequenceBecomesOneReplacement)
{
    for (const GateCase &c : hostile_cases()) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(kvf_utf8_check(c.in.c_str(), c.in.size() + 1));
        bool changed = false;
        std::string out = gate(c.in, c.in.size() + 1, &changed);
        EXPECT_TRUE(changed);
        EXPECT_EQ(out, c.expected);
        EXPECT_LE(out.size(), c.in.size());
        // Mended text stays as it is.
        bool again = true;
        EXPECT_EQ(gate(out, out.size() + 1, &again), out);
        EXPECT_FALSE(again);
    }
}

TEST(Utf8Gate, AsciiAndValidUtf8PassByteForByte)
{
    for (const std::string &text : valid_texts()) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(kvf_utf8_check(text.c_str(), text.size() + 1));
        bool changed = true;
        EXPECT_EQ(gate(text, text.size() + 1, &changed), text);
        EXPECT_FALSE(changed);
        // A larger buffer changes nothing either.
        EXPECT_EQ(gate(text, text.size() + 40, &changed), text);
        EXPECT_FALSE(changed);
    }
}

// A text that meets no zero within its buffer is cut at the buffer's last
// byte: a character that would cross it becomes one replacement, the
// characters before it stay whole.
TEST(Utf8Gate, ACutByTheBufferNeverSplitsACharacter)
{
    struct Cut {
        std::string in;
        size_t size;
        std::string expected;
    } cuts[] = {
        {"ab\xf0\x9d\x84\x9e", 5, "ab?"},                // four-byte character, two of its bytes fit
        {"ab\xf0\x9d\x84\x9e", 6, "ab?"},                // three fit
        {"ab\xf0\x9d\x84\x9e", 7, "ab\xf0\x9d\x84\x9e"}, // all four and the zero fit
        {"\xe2\x82\xac\xe2\x82\xac", 5, "\xe2\x82\xac?"},
        {"abcdef", 4, "abc"}, // plain ASCII: just cut
        {"\xc3\xa9", 1, ""},  // room for the zero alone
    };
    for (const Cut &c : cuts) {
        SCOPED_TRACE(c.in + " in " + std::to_string(c.size));
        bool changed = false;
        EXPECT_EQ(gate(c.in, c.size, &changed), c.expected);
        EXPECT_EQ(changed, c.expected != c.in);
        EXPECT_LT(c.expected.size(), c.size);
    }
    EXPECT_FALSE(kvf_utf8_sanitize(NULL, 10));
    char one = 'x';
    EXPECT_FALSE(kvf_utf8_sanitize(&one, 0));
    EXPECT_EQ(one, 'x');
}

// A hang in the platform's text routines must fail the case, not stall the
// suite: the process ends itself when a case overruns (a wall-clock cap
// under the suite's own, far above what a loaded machine stretches the
// case to; the case's bound is on its thread's processor time).
class Utf8Drawing : public ::testing::Test {
  protected:
    void SetUp() override
    {
        alarm(240);
        ASSERT_TRUE(al_install_system(ALLEGRO_VERSION_INT, NULL));
        ASSERT_TRUE(al_init_image_addon());
        ASSERT_TRUE(al_init_font_addon());
        ASSERT_TRUE(al_init_primitives_addon());
        al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
        std::string src = glz_test_source_dir();
        for (const char *name : {"comic_10.pcx", "comic_16.pcx", "hud.pcx"}) {
            ALLEGRO_FONT *f = kvf_load_bitmap_font((src + "/data/fonts/" + name).c_str());
            ASSERT_NE(f, nullptr) << name;
            fonts.push_back(f);
        }
        ALLEGRO_FONT *figed = al_load_bitmap_font((src + "/data/fonts/figed_font.png").c_str());
        ASSERT_NE(figed, nullptr);
        fonts.push_back(figed);
        target = al_create_bitmap(640, 64);
        ASSERT_NE(target, nullptr);
        al_set_target_bitmap(target);
    }
    void TearDown() override
    {
        for (ALLEGRO_FONT *f : fonts)
            al_destroy_font(f);
        if (target)
            al_destroy_bitmap(target);
        al_uninstall_system();
        alarm(0);
    }
    std::vector<ALLEGRO_FONT *> fonts;
    ALLEGRO_BITMAP *target = NULL;
};

TEST_F(Utf8Drawing, HostileTextIsMeasuredAndDrawnAsItsMendedForm)
{
    ALLEGRO_COLOR white = al_map_rgb(255, 255, 255);
    // The thread's own processor time: a loaded machine's waits are not the text routines'.
    auto cpu_seconds = [] {
        timespec t;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return (double)t.tv_sec + t.tv_nsec / 1e9;
    };
    double start = cpu_seconds();
    for (ALLEGRO_FONT *font : fonts) {
        // The replacement is a glyph of every game font.
        EXPECT_GT(kvf_get_allegro_text_width(font, "?"), 0);
        for (const GateCase &c : hostile_cases()) {
            SCOPED_TRACE(c.what);
            std::string line = "name: " + c.in + " tail";
            std::string mended = "name: " + c.expected + " tail";
            EXPECT_EQ(kvf_get_allegro_text_width(font, line.c_str()), al_get_text_width(font, mended.c_str()));
            al_clear_to_color(al_map_rgb(0, 0, 0));
            kvf_draw_allegro_text(font, white, 4, 4, ALLEGRO_ALIGN_LEFT, line.c_str());
            kvf_draw_allegro_text(font, white, 320, 4, ALLEGRO_ALIGN_CENTRE, c.in.c_str());
            kvf_draw_allegro_textf(font, white, 636, 4, ALLEGRO_ALIGN_RIGHT, "%s: %s", c.in.c_str(), c.in.c_str());
        }
        // Text longer than the repair copy is drawn from its first part.
        std::string longer(3 * KVF_TEXTF_SIZE, 'w');
        longer[KVF_TEXTF_SIZE - 2] = '\xf0';
        longer[KVF_TEXTF_SIZE - 1] = '\x9d';
        longer.append("\xff");
        EXPECT_GT(kvf_get_allegro_text_width(font, longer.c_str()), 0);
        kvf_draw_allegro_text(font, white, 0, 4, 0, longer.c_str());
    }
    // Something was drawn: the last text's pixels.
    bool lit = false;
    for (int x = 0; x < 640 && !lit; x++)
        for (int y = 0; y < 64 && !lit; y++)
            lit = al_get_pixel(target, x, y).r > 0.5f;
    EXPECT_TRUE(lit);
    EXPECT_LT(cpu_seconds() - start, 60.0);
}

// A menu element named by outside text (a server row, a level name) goes
// through the same gate.
TEST_F(Utf8Drawing, GuiTextElementsWithHostileTextMeasureAndDraw)
{
    KVF_GUI *gui = kvf_create_gui(0, 0);
    ASSERT_NE(gui, nullptr);
    ALLEGRO_FONT *font = fonts[0];
    for (const GateCase &c : hostile_cases())
        kvf_add_gui_text_element(gui, NULL, c.in.c_str(), &font, 10, 10, al_map_rgb(255, 255, 255),
                                 KVF_GUI_ELEMENT_OWN_DATA);
    ASSERT_EQ(gui->elements, (int)hostile_cases().size());
    for (int i = 0; i < gui->elements; i++) {
        std::string mended = hostile_cases()[(size_t)i].expected;
        EXPECT_EQ(allegro_get_element_width(&gui->element[i]), (float)al_get_text_width(font, mended.c_str()));
    }
    kvf_render_gui(gui);
    kvf_destroy_gui(gui);
}

} // namespace
