// The "<" and ">" of every value row, in the fonts the game draws with,
// against every caption the row can show: each menu with value rows, each
// game mode of the settings menu, every value of a bounded option. The
// arrows never meet the caption (neither their boxes nor their ink), and they
// stay where they are while the value changes.
#include "test_menu_fixture.h"
#include "game/interface/options.h"
#include "game/profile.h"

#include <functional>
#include <string>
#include <vector>

using namespace menu_test;

namespace {

const int ARROW_FLAGS = KVF_GUI_ELEMENT_SHADOW | KVF_GUI_ELEMENT_HOVER_ONLY;

// One value row of a built menu: its caption and the arrow pair on it.
struct Row {
    int caption, left, right; // element indices
};

// Every value row of `gui`: a centred caption, then "<" and ">" on its line.
std::vector<Row> value_rows(const KVF_GUI *gui)
{
    std::vector<Row> rows;
    for (int i = 1; i + 1 < gui->elements; i++) {
        const KVF_GUI_ELEMENT &l = gui->element[i], &r = gui->element[i + 1], &c = gui->element[i - 1];
        if (l.flags != ARROW_FLAGS || strcmp(l.text, "<") != 0 || strcmp(r.text, ">") != 0)
            continue;
        EXPECT_TRUE(c.flags & KVF_GUI_ELEMENT_CENTRE) << "caption before element " << i;
        EXPECT_EQ(c.oy, l.oy);
        EXPECT_EQ(r.oy, l.oy);
        rows.push_back({i - 1, i, i + 1});
    }
    return rows;
}

ALLEGRO_FONT *font_of(const KVF_GUI_ELEMENT &e) { return *(ALLEGRO_FONT **)e.resource; }

// The text's advance box [x0, x1) and ink box [ink0, ink1) on its line, for
// a text drawn left-aligned or centred at x.
struct Span {
    float x0, x1, ink0, ink1;
};

Span span(const KVF_GUI *gui, const KVF_GUI_ELEMENT &e)
{
    ALLEGRO_FONT *f = font_of(e);
    float w = (float)al_get_text_width(f, e.text);
    float x = (float)(gui->ox + e.ox);
    if (e.flags & KVF_GUI_ELEMENT_CENTRE)
        x -= w * 0.5f;
    int bx, by, bw, bh;
    al_get_text_dimensions(f, e.text, &bx, &by, &bw, &bh);
    return {x, x + w, x + (float)bx, x + (float)(bx + bw)};
}

// One menu with value rows: how to open it, and how to show its state k
// (false once k is past the last one). Menus rebuilt on a change are
// rebuilt by `show`.
struct ValueMenu {
    std::string name;
    int id;
    std::function<void()> open;
    std::function<bool(int)> show;
};

class Arrows : public MenuTest {
  protected:
    void TearDown() override
    {
        glz_clear_profiles(&glz_profiles);
        glz_selected_profile = 0;
        MenuTest::TearDown();
    }

    static void set_all(int first, int last, int value)
    {
        for (int s = first; s <= last; s++)
            glz_option[s] = value;
    }

    // The settings menu of `mode`: state k puts every count at k (the
    // bounded ones at their lowest when k is below it), stomping and random
    // items through both values.
    static ValueMenu settings(int mode)
    {
        return {"settings, mode " + std::to_string(mode), GLZ_MENU_SETTINGS,
                [mode] {
                    glz_option[GLZ_OPTION_GAME_MODE] = mode;
                    glz_generate_custom_game_settings_menu();
                },
                [](int k) {
                    if (k > 99)
                        return false;
                    glz_option[GLZ_OPTION_ELIMINATION_HITS] = k < 1 ? 1 : k;
                    glz_option[GLZ_OPTION_LIFE] = k < 1 ? 1 : k;
                    glz_option[GLZ_OPTION_TIME_LIMIT] = k;
                    glz_option[GLZ_OPTION_DEATH_MATCH_FRAGS] = k;
                    glz_option[GLZ_OPTION_STOMP] = k % 2;
                    glz_option[GLZ_OPTION_RANDOM_ITEMS] = k / 2 % 2;
                    glz_generate_custom_game_settings_menu();
                    return true;
                }};
    }

    std::vector<ValueMenu> menus()
    {
        std::vector<ValueMenu> m;
        m.push_back({"custom game", GLZ_MENU_CUSTOM_GAME, [] { glz_generate_custom_game_menu(); },
                     [](int k) {
                         if (k > GLZ_GAME_MODE_COIN_RUSH)
                             return false;
                         glz_option[GLZ_OPTION_GAME_MODE] = k;
                         glz_generate_custom_game_menu();
                         return true;
                     }});
        for (int mode = GLZ_GAME_MODE_ELIMINATION; mode <= GLZ_GAME_MODE_COIN_RUSH; mode++)
            m.push_back(settings(mode));
        m.push_back({"stock", GLZ_MENU_STOCK, [] {},
                     [](int k) {
                         if (k > 99)
                             return false;
                         set_all(GLZ_OPTION_STOCK_NORMAL, GLZ_OPTION_STOCK_GHOST, k);
                         glz_menu_update_stock();
                         return true;
                     }});
        m.push_back({"ammunition", GLZ_MENU_AMMO, [] {},
                     [](int k) {
                         if (k > 1)
                             return false;
                         set_all(GLZ_OPTION_AMMO_NORMAL, GLZ_OPTION_AMMO_GHOST, k);
                         glz_menu_update_ammo();
                         return true;
                     }});
        m.push_back({"power-ups", GLZ_MENU_POWERUPS, [] {},
                     [](int k) {
                         if (k > 1)
                             return false;
                         set_all(GLZ_OPTION_POWER_UP_CLOAK, GLZ_OPTION_POWER_UP_TURBO, k);
                         glz_menu_update_powerups();
                         return true;
                     }});
        m.push_back({"audio", GLZ_MENU_AUDIO, [] {},
                     [](int k) {
                         if (k > 100)
                             return false;
                         glz_menu_volume_text(glz_menu_text[0], (float)k / 100.0f);
                         glz_menu_volume_text(glz_menu_text[1], (float)(100 - k) / 100.0f);
                         return true;
                     }});
        // The display kind, and the window sizes offered and a few the
        // window can be dragged to.
        m.push_back({"video", GLZ_MENU_VIDEO, [] {},
                     [](int k) {
                         static const char *const sizes[] = {"1920x1080", "1440x810",  "960x540",   "640x480",
                                                             "1260x540",  "1024x768",  "2560x1440", "9999x9999",
                                                             "8888x8888", "4000x4000", "1111x1111"};
                         if (k >= (int)(sizeof(sizes) / sizeof(sizes[0])))
                             return false;
                         snprintf(glz_menu_text[0], GLZ_MENU_TEXT_SIZE, "%s", k % 2 ? "Window" : "Full Screen");
                         snprintf(glz_menu_text[1], GLZ_MENU_TEXT_SIZE, "%s", sizes[k]);
                         return true;
                     }});
        // Statistics pages: everyone, then each profile, one name longer
        // than any the arrows were first spaced for.
        m.push_back({"statistics", GLZ_MENU_PROFILES,
                     [] {
                         glz_clear_profiles(&glz_profiles);
                         for (const char *name : {"Guest", "Ann", "Bartholomew Wigglesworth", "Zoe"})
                             ASSERT_TRUE(glz_add_profile(&glz_profiles, name));
                         glz_selected_profile = 0;
                         glz_generate_profiles_menu();
                     },
                     [](int k) {
                         if (k >= glz_profiles.items)
                             return false;
                         glz_selected_profile = k;
                         glz_generate_profiles_menu();
                         return true;
                     }});
        return m;
    }
};

} // namespace

TEST_F(Arrows, NeverMeetAnyCaptionTheirRowShows)
{
    for (const ValueMenu &vm : menus()) {
        SCOPED_TRACE(vm.name);
        vm.open();
        ASSERT_NE(glz_menu[vm.id], nullptr);
        std::vector<Row> first = value_rows(glz_menu[vm.id]);
        ASSERT_FALSE(first.empty());
        std::vector<std::pair<int, int>> placed; // arrows' x of each row at the first state
        for (const Row &r : first)
            placed.push_back({glz_menu[vm.id]->element[r.left].ox, glz_menu[vm.id]->element[r.right].ox});
        int states = 0;
        for (int k = 0; vm.show(k); k++, states++) {
            const KVF_GUI *gui = glz_menu[vm.id];
            std::vector<Row> rows = value_rows(gui);
            ASSERT_EQ(rows.size(), first.size()) << "state " << k;
            for (size_t i = 0; i < rows.size(); i++) {
                const KVF_GUI_ELEMENT &c = gui->element[rows[i].caption];
                SCOPED_TRACE("state " + std::to_string(k) + ", row " + std::to_string(i) + ": \"" + c.text + "\"");
                ASSERT_EQ(font_of(c), glz_font[GLZ_FONT_COMIC_16]);
                Span caption = span(gui, c), left = span(gui, gui->element[rows[i].left]),
                     right = span(gui, gui->element[rows[i].right]);
                EXPECT_LE(left.x1, caption.x0);
                EXPECT_LE(caption.x1, right.x0);
                EXPECT_LT(left.ink1, caption.ink0);
                EXPECT_LT(caption.ink1, right.ink0);
                // The pair stays put while the value changes, on screen.
                EXPECT_EQ(gui->element[rows[i].left].ox, placed[i].first);
                EXPECT_EQ(gui->element[rows[i].right].ox, placed[i].second);
                EXPECT_GE(left.x0, 0.0f);
                EXPECT_LE(right.x1, 960.0f);
            }
        }
        EXPECT_GT(states, 1);
    }
}

// Where the reference text already leaves room for every caption ("On" and
// "Off" against "Off ", volumes against "100%%"), the arrows sit where it
// puts them.
TEST_F(Arrows, KeepTheReferenceDistanceWhereItSuffices)
{
    struct {
        int id;
        const char *reference;
    } cases[] = {
        {GLZ_MENU_AMMO, "Off "},
        {GLZ_MENU_POWERUPS, "Off "},
        {GLZ_MENU_AUDIO, "100%%"},
    };
    ALLEGRO_FONT *f = glz_font[GLZ_FONT_COMIC_16];
    for (auto &c : cases) {
        SCOPED_TRACE(c.reference);
        const KVF_GUI *gui = glz_menu[c.id];
        std::vector<Row> rows = value_rows(gui);
        ASSERT_FALSE(rows.empty());
        int half = al_get_text_width(f, c.reference) / 2;
        for (const Row &r : rows) {
            int x = gui->element[r.caption].ox;
            EXPECT_EQ(gui->element[r.left].ox, x - half - al_get_text_width(f, "<"));
            EXPECT_EQ(gui->element[r.right].ox, x + half);
        }
    }
}

// Fire on a value's arrow, again and again as a player steps a value: the
// arrow stays selected through every change, also where the change rebuilds
// the menu. (Video's arrows change the window: the drives press them.)
TEST_F(Arrows, FireStepsTheSameArrowAgainAndAgain)
{
    const int fire = keyboard_keys[GLZ_BUTTON_FIRE];
    for (const ValueMenu &vm : menus()) {
        if (vm.id == GLZ_MENU_VIDEO)
            continue;
        vm.open();
        glz_state = GLZ_STATE_MENU;
        glz_current_menu = vm.id;
        ASSERT_NE(glz_menu[vm.id], nullptr);
        int elements = glz_menu[vm.id]->elements;
        for (int i = 0; i < elements; i++) {
            const KVF_GUI_ELEMENT &e = glz_menu[vm.id]->element[i];
            if (!e.proc || !e.text || (strcmp(e.text, "<") != 0 && strcmp(e.text, ">") != 0))
                continue;
            SCOPED_TRACE(vm.name + ", element " + std::to_string(i) + " \"" + e.text + "\"");
            GLZ_MENU_PROC proc = e.proc;
            const char *text = e.text;
            glz_menu[vm.id]->selected = i;
            for (int press = 0; press < 3; press++) {
                key_tick({fire});
                key_tick({});
                ASSERT_EQ(glz_current_menu, vm.id);
                const KVF_GUI *m = glz_menu[vm.id];
                ASSERT_GE(m->selected, 0) << "press " << press;
                EXPECT_EQ(m->element[m->selected].proc, proc) << "press " << press;
                EXPECT_STREQ(m->element[m->selected].text, text) << "press " << press;
            }
        }
    }
}

// Player Stats' "< Back" starts where every menu's does, inside the left
// edge by its lift, from the menu's first build.
TEST_F(Arrows, StatisticsBackSitsLikeEveryOtherBack)
{
    glz_menu_proc_main_profiles(NULL, 0, NULL);
    glz_generate_custom_game_settings_menu();
    int back = find(GLZ_MENU_PROFILES, "< Back"), other = find(GLZ_MENU_SETTINGS, "< Back");
    ASSERT_GE(back, 0);
    ASSERT_GE(other, 0);
    EXPECT_EQ(menu(GLZ_MENU_PROFILES)->element[back].ox, 4);
    EXPECT_EQ(menu(GLZ_MENU_PROFILES)->element[back].ox, menu(GLZ_MENU_SETTINGS)->element[other].ox);
}
