// The shared line of text entry: what one tick takes from the typed
// characters, and when a menu field or the chat line ends.
#include "glz_test.h"
#include "game/glz.h"
#include "game/pending.h"
#include "game/interface/setup.h"
#include "game/network/network.h"
#include "test_menu_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class TextEntry : public ::testing::Test {
  protected:
    void SetUp() override
    {
        kvf_clear_keys();
        glz_state = GLZ_STATE_MENU;
        glz_current_menu = GLZ_MENU_NEW_PROFILE;
        glz_start_text_entry(GLZ_TEXT_ENTRY_MENU, NULL);
    }
    void TearDown() override
    {
        glz_entering_text = 0;
        kvf_clear_keys();
    }
    // One tick in which `keys` were typed, in this order.
    void type(const std::vector<int> &keys)
    {
        for (int k : keys)
            kvf_add_key(k);
        glz_enter_text();
    }
    void type(const std::string &text)
    {
        std::vector<int> keys(text.begin(), text.end());
        type(keys);
    }
};

} // namespace

TEST_F(TextEntry, EditsOfOneTickAreTakenInTheOrderTyped)
{
    struct {
        const char *name;
        std::vector<std::vector<int>> ticks; // characters typed per tick
        const char *want;
    } cases[] = {
        {"a burst keeps its order", {{'a', 'b', 'c'}}, "abc"},
        {"bursts over ticks", {{'a', 'b'}, {'c'}, {'d', 'e'}}, "abcde"},
        {"backspace inside a burst", {{'a', 'b', 8, 'c'}}, "ac"},
        {"delete works as backspace", {{'a', 'b', 127}}, "a"},
        {"backspace on an empty line", {{8, 8, 'x'}}, "x"},
        {"tab and nothing are ignored", {{9, 0, 'y'}}, "y"},
        {"enter in a menu field without a confirm item is ignored", {{'o', 13, 'k'}}, "ok"},
        {"non-ASCII is ignored, not cut to a byte", {{'a', 0xE9, 0x10D, 0x108, 0x17F, 0x20AC, 'b'}}, "ab"},
        {"control characters are ignored", {{1, 27, 31, 'z'}}, "z"},
        {"printable edges", {{32, 126}}, " ~"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        glz_start_text_entry(GLZ_TEXT_ENTRY_MENU, NULL);
        for (auto &t : c.ticks)
            type(t);
        EXPECT_STREQ(glz_entered_text, c.want);
        EXPECT_EQ(glz_entering_text_pos, (int)strlen(c.want));
        EXPECT_EQ(kvf_key_buffer_keys, 0);
        EXPECT_EQ(glz_entering_text, GLZ_TEXT_ENTRY_MENU);
    }
}

TEST_F(TextEntry, AFullLineDropsFurtherCharactersButStillErases)
{
    for (int i = 0; i < 300; i++)
        type(std::vector<int>{'a' + i % 26});
    EXPECT_EQ(glz_entering_text_pos, 255);
    EXPECT_EQ(strlen(glz_entered_text), 255u);
    type(std::vector<int>{8, 'Z'});
    EXPECT_EQ(glz_entering_text_pos, 255);
    EXPECT_EQ(glz_entered_text[254], 'Z');
}

TEST_F(TextEntry, StartingTakesTheFieldsValueAndForgetsWaitingKeys)
{
    kvf_add_key('q');
    glz_start_text_entry(GLZ_TEXT_ENTRY_MENU, "Player");
    EXPECT_EQ(glz_entering_text_pos, 6);
    type(std::string("2"));
    EXPECT_STREQ(glz_entered_text, "Player2");
}

// A field's value from outside (a saved network id, a server name) starts
// mended, and Backspace takes a whole character, never one byte of it.
TEST_F(TextEntry, AFieldsValueStartsValidAndBackspaceTakesWholeCharacters)
{
    glz_start_text_entry(GLZ_TEXT_ENTRY_MENU, "id\xf4\x90\x80\x80-\xff");
    EXPECT_STREQ(glz_entered_text, "id?-?");
    EXPECT_EQ(glz_entering_text_pos, 5);
    glz_start_text_entry(GLZ_TEXT_ENTRY_MENU, "a\xc3\xa9\xe2\x82\xac\xf0\x9d\x84\x9e");
    type(std::vector<int>{8});
    EXPECT_STREQ(glz_entered_text, "a\xc3\xa9\xe2\x82\xac");
    type(std::vector<int>{8});
    EXPECT_STREQ(glz_entered_text, "a\xc3\xa9");
    type(std::vector<int>{8, 'b'});
    EXPECT_STREQ(glz_entered_text, "ab");
    EXPECT_EQ(glz_entering_text_pos, 2);
}

TEST_F(TextEntry, AMenuFieldEndsWhenItsMenuIsLeft)
{
    type(std::string("ab"));
    // Back from the name entry: player setup again, the controllers with it.
    glz_state = GLZ_STATE_PLAYER_SETUP;
    type(std::string("c"));
    EXPECT_EQ(glz_entering_text, GLZ_TEXT_ENTRY_OFF);
    EXPECT_EQ(glz_entered_text[0], 0);
    // Every name entry menu keeps it; any other menu ends it.
    for (int menu :
         {GLZ_MENU_HOST_IP, GLZ_MENU_NETWORK, GLZ_MENU_NETWORK_ID, GLZ_MENU_HOST_NAME, GLZ_MENU_NEW_PROFILE}) {
        glz_state = GLZ_STATE_MENU;
        glz_current_menu = menu;
        glz_start_text_entry(GLZ_TEXT_ENTRY_MENU, NULL);
        type(std::string("x"));
        EXPECT_EQ(glz_entering_text, GLZ_TEXT_ENTRY_MENU) << menu;
    }
    glz_current_menu = GLZ_MENU_MAIN;
    type(std::string("x"));
    EXPECT_EQ(glz_entering_text, GLZ_TEXT_ENTRY_OFF);
}

TEST_F(TextEntry, ChatWithoutAConnectionEndsAndEscapeEmptiesTheLine)
{
    glz_client = NULL;
    glz_start_text_entry(GLZ_TEXT_ENTRY_CHAT, NULL);
    type(std::string("hello"));
    EXPECT_EQ(glz_entering_text, GLZ_TEXT_ENTRY_OFF);
    glz_start_text_entry(GLZ_TEXT_ENTRY_MENU, "abc");
    glz_cancel_text_entry();
    EXPECT_EQ(glz_entering_text, GLZ_TEXT_ENTRY_OFF);
    EXPECT_EQ(glz_entered_text[0], 0);
    EXPECT_EQ(glz_entering_text_pos, 0);
    // Off: nothing is taken.
    kvf_add_key('k');
    glz_enter_text();
    EXPECT_EQ(kvf_key_buffer_keys, 1);
}

namespace {
int confirmed = 0;
int confirm_proc(void *, int, KVF_GUI *)
{
    confirmed++;
    return 1;
}
} // namespace

// Enter on a menu field confirms it as its confirm item would (the first
// choosable item that is not Back), so a name can be typed and entered
// from the keyboard alone.
TEST_F(TextEntry, EnterConfirmsAMenuField)
{
    KVF_GUI *menu = kvf_create_gui(0, 0);
    ASSERT_NE(menu, nullptr);
    const ALLEGRO_COLOR white = al_map_rgb_f(1, 1, 1);
    kvf_add_gui_text_element(menu, NULL, "Enter Name", NULL, 0, 0, white, KVF_GUI_ELEMENT_STATIC);
    kvf_add_gui_text_element(menu, glz_menu_proc_overlay_back, "< Back", NULL, 0, 10, white, 0);
    kvf_add_gui_text_element(menu, confirm_proc, "OK", NULL, 0, 20, white, 0);
    KVF_GUI *before = glz_menu[GLZ_MENU_NEW_PROFILE];
    glz_menu[GLZ_MENU_NEW_PROFILE] = menu;
    confirmed = 0;
    type(std::vector<int>{'A', 'n', 'n', 13, 'x'});
    EXPECT_EQ(confirmed, 1);
    EXPECT_STREQ(glz_entered_text, "Ann"); // what came after Enter is dropped
    glz_menu[GLZ_MENU_NEW_PROFILE] = before;
    kvf_destroy_gui(menu);
}

namespace {

ALLEGRO_EVENT key(int type, int keycode, int unichar = 0, bool repeat = false)
{
    ALLEGRO_EVENT ev = {};
    ev.type = type;
    ev.keyboard.keycode = keycode;
    ev.keyboard.unichar = unichar;
    ev.keyboard.repeat = repeat;
    return ev;
}

// Plays `steps` into the event handler: D down, C typed, R auto-repeat, U up
// of `opener` (typing `opener_char`), T a whole program tick, and any other
// character typed as a key of its own.
void play(const char *steps, int opener, int opener_char)
{
    for (const char *p = steps; *p; p++) {
        ALLEGRO_EVENT ev = {};
        switch (*p) {
        case 'D':
            ev = key(ALLEGRO_EVENT_KEY_DOWN, opener);
            break;
        case 'U':
            ev = key(ALLEGRO_EVENT_KEY_UP, opener);
            break;
        case 'C':
            ev = key(ALLEGRO_EVENT_KEY_CHAR, opener, opener_char);
            break;
        case 'R':
            ev = key(ALLEGRO_EVENT_KEY_CHAR, opener, opener_char, true);
            break;
        case 'T':
            glz_logic(NULL);
            continue;
        default: {
            ALLEGRO_EVENT down = key(ALLEGRO_EVENT_KEY_DOWN, ALLEGRO_KEY_A);
            ALLEGRO_EVENT up = key(ALLEGRO_EVENT_KEY_UP, ALLEGRO_KEY_A);
            kvf_event_handler(&down);
            ev = key(ALLEGRO_EVENT_KEY_CHAR, ALLEGRO_KEY_A, *p);
            kvf_event_handler(&ev);
            ev = up;
            break;
        }
        }
        kvf_event_handler(&ev);
    }
}

// The orders in which a player's press of the opening key can reach the
// program: its character before or after the tick that opens the entry,
// auto-repeats while it is held, text typed while it is still down.
const struct {
    const char *name, *steps, *want;
} opener_orders[] = {
    {"character after the opening tick", "DTCT1.2T9UT", "1.29"},
    {"character before the opening tick", "DCTT1.2T9UT", "1.29"},
    {"held: repeats between typed characters", "DTCTRR1RT.2R9TUT", "1.29"},
    {"released at once, then typed", "DTCUT1.2T9T", "1.29"},
    {"a second press types its character", "DTCUT12TDCTUT", "12/"},
};

class OpenerKey : public menu_test::MenuTest {};

} // namespace

// Fire on "Join Game" opens the address field: the Fire key's "/" never
// lands in it, whatever the order of its press, its character and the
// ticks; what is typed after arrives whole and in order.
TEST_F(OpenerKey, FireThatOpensTheAddressFieldIsNotTypedIntoIt)
{
    const int fire = menu_test::keyboard_keys[GLZ_BUTTON_FIRE];
    for (auto &o : opener_orders) {
        SCOPED_TRACE(o.name);
        reset_menus();
        glz_current_menu = GLZ_MENU_LAN;
        current()->selected = find(GLZ_MENU_LAN, "Join Game");
        ASSERT_GE(current()->selected, 0);
        kvf_clear_keys();
        play(o.steps, fire, '/');
        EXPECT_EQ(glz_current_menu, GLZ_MENU_HOST_IP);
        EXPECT_EQ(glz_entering_text, GLZ_TEXT_ENTRY_MENU);
        EXPECT_STREQ(glz_entered_text, o.want);
        glz_menu_proc_overlay_back(NULL, 0, NULL);
    }
}
