// The on-screen message list: wrapping, the six-line trim, ageing, clearing,
// and adding from two threads at once.
#include "glz_test.h"
#include "test_menu_fixture.h"
#include "game/world/message.h"
#include "game/network/network.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// A line keeps its width below the wrap width: it breaks at its last space,
// and a word wider than a line is cut between two characters.
TEST_F(MessageList, WrapsAtSpacesAndCutsWordsWiderThanALine)
{
    struct {
        const char *text;
        int width;
        std::vector<std::string> lines;
    } cases[] = {
        {"short", 100, {"short"}},
        {"hello world", 48, {"hello", "world"}},
        {"one two three four", 88, {"one two", "three four"}},
        // The start of a line carried over from the one before counts:
        // "three four" is 80 wide, not below 80.
        {"one two three four", 80, {"one two", "three", "four"}},
        {"abcdefghijklmnop", 40, {"abcd", "efgh", "ijkl", "mnop"}}, // a long word is cut
        {"abcdefghijklmnop", 200, {"abcdefghijklmnop"}},
        {"trailing ", 80, {"trailing "}}, // a final space never breaks
        {"ab cdefghijklmnop qrstuvwxyzabcd", 80, {"ab", "cdefghijk", "lmnop", "qrstuvwxy", "zabcd"}},
        {"x", 4, {"x"}}, // one character wider than a line stays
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
    add("ab cd", 300, 40, 20.0f);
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

// Chat lines in the game's own font, as a peer's chat arrives: one word
// wider than the screen (a long address, a run of combining accents) is cut
// so that every line, continuation lines indented past the name, ends
// inside the wrap width, which every window shape shows whole (4:3 shows
// 720 virtual pixels across, 16:9 and 21:9 all 960).
class ChatWrap : public menu_test::MenuTest {
  protected:
    void SetUp() override
    {
        MenuTest::SetUp();
        glz_messages = glz_create_message_list();
        ASSERT_NE(glz_messages, nullptr);
    }
    void TearDown() override
    {
        glz_destroy_message_list(glz_messages);
        glz_messages = NULL;
        MenuTest::TearDown();
    }
};

static bool combining_at(const char *s)
{
    // U+0300 to U+036F: cc 80 to cd af.
    unsigned char a = (unsigned char)s[0], b = (unsigned char)s[1];
    return (a == 0xCC && b >= 0x80) || (a == 0xCD && b <= 0xAF);
}

TEST_F(ChatWrap, AWordWiderThanTheScreenIsCutBetweenCharacters)
{
    const std::string acute = "\xcc\x81";
    std::string pairs, marks = "e", address = "http://", spaced = "see ";
    for (int i = 0; i < 80; i++)
        pairs += "e" + acute; // base and mark, 80 times
    for (int i = 0; i < 115; i++)
        marks += acute; // one base under a run of marks
    for (int i = 0; address.size() < 230; i++)
        address += "abcdefghijklmnopqrstuvwxyz0123456789/."[i % 38];
    spaced += std::string(150, 'W') + " ok " + std::string(60, 'M');
    struct {
        const char *name;
        std::string text;
        bool marks_lead; // unavoidable: a line may start with a mark
    } cases[] = {
        {"capitals", std::string(240, 'W'), false}, {"address", address, false},
        {"accented letters", pairs, false},         {"a run of accents", marks, true},
        {"words and a long one", spaced, false},    {"past the buffer", std::string(400, 'W'), false},
    };
    ALLEGRO_FONT *font = glz_font[GLZ_FONT_FIGED];
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        glz_clear_messages(glz_messages);
        glz_chat_callback("Ann", c.text.c_str());
        ASSERT_EQ(glz_messages->count, 1);
        const GLZ_MESSAGE &m = glz_messages->message[0];
        EXPECT_GT(m.lines, 1);
        std::string joined;
        for (int l = 0; l < m.lines; l++) {
            SCOPED_TRACE("line " + std::to_string(l));
            ASSERT_TRUE(kvf_utf8_check(m.line[l], strlen(m.line[l]) + 1));
            float x = l == 0 ? 0.0f : m.indent;
            EXPECT_LT(x + (float)al_get_text_width(font, m.line[l]), (float)m.width);
            EXPECT_LE(m.width, 720);
            if (l > 0 && !c.marks_lead) {
                EXPECT_FALSE(combining_at(m.line[l])) << "a mark parted from its letter";
            }
            joined += m.line[l];
        }
        // Nothing is lost but the spaces broken at and what the buffer
        // cannot hold.
        auto letters = [](std::string t) {
            t.erase(std::remove(t.begin(), t.end(), ' '), t.end());
            return t;
        };
        std::string whole = letters("Ann: " + c.text), got = letters(joined);
        EXPECT_EQ(got, whole.substr(0, got.size()));
        if (c.text.size() + 5 + (size_t)m.lines < (size_t)GLZ_MESSAGE_TEXT_SIZE && m.lines < GLZ_MESSAGE_SHOWN_LINES) {
            EXPECT_EQ(got, whole);
        }
        EXPECT_LE(m.lines, GLZ_MESSAGE_SHOWN_LINES); // the tail of a word past them is dropped, not the message
    }
}
