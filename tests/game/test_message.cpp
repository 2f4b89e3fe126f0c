// The on-screen message list: wrapping, the six-line trim, ageing, clearing,
// and adding from two threads at once.
#include "glz_test.h"
#include "game/world/message.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

class MessageList : public ::testing::Test {
protected:
    GLZ_MESSAGE_LIST *list = nullptr;
    ALLEGRO_FONT *font = nullptr; // built-in font: 8 pixels per character
    ALLEGRO_COLOR red;
    void SetUp() override
    {
        ASSERT_TRUE(al_install_system(ALLEGRO_VERSION_INT, NULL));
        ASSERT_TRUE(al_init_font_addon());
        al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
        font = al_create_builtin_font();
        ASSERT_NE(font, nullptr);
        ASSERT_EQ(al_get_text_width(font, "a"), 8);
        list = glz_create_message_list();
        ASSERT_NE(list, nullptr);
        red = al_map_rgba_f(1, 0, 0, 1);
    }
    void TearDown() override
    {
        glz_destroy_message_list(list);
        al_destroy_font(font);
    }
    void add(const std::string &text, int time = 300, int width = 1000, float indent = 0)
    {
        glz_add_message(list, text.c_str(), font, red, time, width, indent);
    }
    std::string line(int m, int l) { return list->message[m].line[l]; }
};

TEST_F(MessageList, WrapsAtSpacesAndNeverSplitsAWord)
{
    struct {
        const char *text;
        int width;
        std::vector<std::string> lines;
    } cases[] = {
        {"short", 100, {"short"}},
        {"hello world", 48, {"hello", "world"}},
        {"one two three four", 80, {"one two", "three four"}},
        {"abcdefghijklmnop", 40, {"abcdefghijklmnop"}}, // one long word stays whole
        {"trailing ", 16, {"trailing "}},               // a final space never breaks
        {"ab cdefghijklmnop qrstuvwxyzabcd", 40, {"ab", "cdefghijklmnop", "qrstuvwxyzabcd"}},
    };
    for (auto &c : cases) {
        glz_clear_messages(list);
        list->count = 0;
        add(c.text, 300, c.width);
        ASSERT_EQ(list->count, 1) << c.text;
        ASSERT_EQ(list->message[0].lines, (int)c.lines.size()) << c.text;
        for (size_t l = 0; l < c.lines.size(); l++)
            EXPECT_EQ(line(0, (int)l), c.lines[l]) << c.text;
    }
}

TEST_F(MessageList, KeepsAtMostSixLines)
{
    add("aaaa bbbb", 300, 48);
    add("cccc dddd", 300, 48);
    add("eeee ffff", 300, 48);
    ASSERT_EQ(list->count, 3);
    EXPECT_EQ(line(0, 0), "aaaa");
    add("gggg hhhh", 300, 48);
    ASSERT_EQ(list->count, 3);
    EXPECT_EQ(line(0, 0), "cccc");
    EXPECT_EQ(line(0, 1), "dddd"); // line pointers follow the moved message
    EXPECT_EQ(line(2, 1), "hhhh");
}

TEST_F(MessageList, AMessageOfSevenLinesLeavesTheListEmpty)
{
    add("one");
    add("a b c d e f g", 300, 8);
    EXPECT_EQ(list->count, 0);
}

TEST_F(MessageList, LongTextsAreCutToTheBuffer)
{
    std::string text(1000, 'x');
    for (size_t i = 4; i < text.size(); i += 5)
        text[i] = ' ';
    add(text, 300, 8); // would wrap into ~200 lines
    ASSERT_LE(list->count, 1);
    add(std::string(1000, 'y'), 300, 8000);
    ASSERT_EQ(list->count, 1);
    EXPECT_EQ(strlen(list->message[list->count - 1].text), (size_t)GLZ_MESSAGE_TEXT_SIZE - 1);
    glz_add_message(list, NULL, font, red, 300, 100, 0);
}

// Text from outside is stored valid: malformed sequences mended, a cut at the
// buffer never splitting a character, lines wrapped between whole characters.
TEST_F(MessageList, MalformedTextIsMendedAndCharactersStayWhole)
{
    add("a\xf4\x90\x80\x80 b\xff \xc0\x80\xed\xa0\x80\x80 e\xe2\x82");
    ASSERT_EQ(list->count, 1);
    EXPECT_STREQ(list->message[0].text, "a? b? ??? e?");
    std::string wide;
    for (int i = 0; i < 200; i++)
        wide += i % 10 == 9 ? " " : "\xc3\xa9"; // 2-byte characters, a space now and then
    list->count = 0;
    add(wide, 300, 400); // a few lines: more than the list shows would drop it
    ASSERT_EQ(list->count, 1);
    const GLZ_MESSAGE &m = list->message[0];
    EXPECT_GT(m.lines, 1);
    EXPECT_TRUE(kvf_utf8_check(m.text, sizeof(m.text)));
    for (int l = 0; l < m.lines; l++)
        EXPECT_TRUE(kvf_utf8_check(m.line[l], strlen(m.line[l]) + 1)) << l;
    ALLEGRO_BITMAP *target = al_create_bitmap(200, 100);
    al_set_target_bitmap(target);
    glz_message_render(list, 0, 0);
    al_destroy_bitmap(target);
}

TEST_F(MessageList, AgeingAndClearing)
{
    add("one tick", 1);
    add("next tick", 0);
    add("chat", -1);
    add("three", 3);
    glz_message_logic(list);
    ASSERT_EQ(list->count, 2);
    EXPECT_EQ(line(0, 0), "chat");
    EXPECT_EQ(line(1, 0), "three");
    glz_message_logic(list);
    glz_message_logic(list);
    ASSERT_EQ(list->count, 1);
    EXPECT_EQ(line(0, 0), "chat");
    for (int i = 0; i < 1000; i++)
        glz_message_logic(list);
    EXPECT_EQ(list->count, 1);
    add("timed", 50);
    glz_clear_messages(list);
    ASSERT_EQ(list->count, 1);
    EXPECT_EQ(line(0, 0), "timed");
}

TEST_F(MessageList, RendersContinuationLinesIndented)
{
    ALLEGRO_BITMAP *target = al_create_bitmap(200, 40);
    ASSERT_NE(target, nullptr);
    al_set_target_bitmap(target);
    al_clear_to_color(al_map_rgba(0, 0, 0, 0));
    add("ab cd", 300, 16, 20.0f);
    ASSERT_EQ(list->message[0].lines, 2);
    glz_message_render(list, 0, 0);
    // Count lit pixels per column band: the second line starts at x = 20.
    auto lit = [&](int x0, int x1, int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) {
                unsigned char r, g, b, a;
                al_unmap_rgba(al_get_pixel(target, x, y), &r, &g, &b, &a);
                if (r > 128)
                    n++;
            }
        return n;
    };
    EXPECT_GT(lit(0, 16, 0, 8), 0);   // "ab" on the first line
    EXPECT_EQ(lit(0, 19, 8, 16), 0);  // nothing before the indent on line two
    EXPECT_GT(lit(20, 36, 8, 16), 0); // "cd" indented
    al_set_target_bitmap(NULL);
    al_destroy_bitmap(target);
}

TEST_F(MessageList, TwoThreadsAddingAtOnce)
{
    auto worker = [&](const char *text) {
        for (int i = 0; i < 2000; i++) {
            add(text, 5, 48);
            if (i % 7 == 0)
                glz_message_logic(list);
        }
    };
    std::thread a(worker, "from one thread");
    std::thread b(worker, "from another");
    a.join();
    b.join();
    int total = 0;
    for (int i = 0; i < list->count; i++)
        total += list->message[i].lines;
    EXPECT_LE(total, 6);
    EXPECT_GE(list->count, 1);
}
