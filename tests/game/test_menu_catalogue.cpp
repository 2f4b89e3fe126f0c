// The fixed menus item by item (caption or caption buffer, handler, font,
// position, colour, flags) against the catalogue, with the centring and
// the bottom line of "< Back" checked on every menu.
#include "test_menu_fixture.h"

#include <map>
#include <string>
#include <vector>

using namespace menu_test;

namespace {

const int C = KVF_GUI_ELEMENT_CENTRE | KVF_GUI_ELEMENT_SHADOW;                          // 6
const int S = KVF_GUI_ELEMENT_CENTRE | KVF_GUI_ELEMENT_SHADOW | KVF_GUI_ELEMENT_STATIC; // 7
const int A = KVF_GUI_ELEMENT_SHADOW | KVF_GUI_ELEMENT_HOVER_ONLY;                      // 12
const int E = KVF_GUI_ELEMENT_SHADOW;                                                   // 4

const int BACK_Y = -1000; // marker: one line above the bottom of the screen

struct Item {
    std::string caption; // the literal, or "" with `buffer`
    const char *buffer;  // caption storage the item must point at, or NULL
    GLZ_MENU_PROC proc;
    int x, y; // before centring; BACK_Y for an item on the bottom line
    int flags;
    bool green;
    int font;
    int arrow = 0; // -1 "<", 1 ">" of a value row centred on x: placed by
                   // its captions, at least `half` from the centre line
    int half = 0;
};

struct Menu {
    std::vector<Item> items;
    int top, bottom; // centring limits; bottom 0: not centred
};

class Catalogue : public MenuTest {
  protected:
    int width(const char *text, int font = GLZ_FONT_COMIC_16) { return al_get_text_width(glz_font[font], text); }
    int line(int font = GLZ_FONT_COMIC_16) { return al_get_font_line_height(glz_font[font]); }

    Item item(const char *caption, GLZ_MENU_PROC proc, int x, int y, int flags = C, bool green = false,
              int font = GLZ_FONT_COMIC_16)
    {
        return {caption, NULL, proc, x, y, flags, green, font};
    }
    Item buffer(const char *storage, GLZ_MENU_PROC proc, int x, int y, int flags, int font = GLZ_FONT_COMIC_16)
    {
        return {"", storage, proc, x, y, flags, false, font};
    }
    // At the left edge, inside it by twice the 2-pixel lift of a selected text.
    Item back() { return {"< Back", NULL, glz_menu_proc_overlay_back, 4, BACK_Y, E, false, GLZ_FONT_COMIC_16}; }
    void arrows(std::vector<Item> &v, int x, int y, const char *reference, GLZ_MENU_PROC left, GLZ_MENU_PROC right)
    {
        // The captions may push the pair further out; test_menu_arrows
        // checks that they clear every caption.
        int half = width(reference) / 2;
        Item l = item("<", left, x, y, A), r = item(">", right, x, y, A);
        l.arrow = -1;
        r.arrow = 1;
        l.half = r.half = half;
        v.push_back(l);
        v.push_back(r);
    }
    Menu list(std::vector<std::pair<const char *, GLZ_MENU_PROC>> captions, int y, bool with_back)
    {
        Menu m{{}, 200, with_back ? 456 : 540};
        for (auto &c : captions) {
            m.items.push_back(item(c.first, c.second, 480, y, c.second ? C : S));
            y += 24;
        }
        if (with_back)
            m.items.push_back(back());
        return m;
    }
    Menu values(std::vector<const char *> headings, const char *reference, std::vector<GLZ_MENU_PROC> procs)
    {
        Menu m{{}, 200, 456};
        int per_column = ((int)headings.size() + 1) / 2;
        for (int i = 0; i < (int)headings.size(); i++) {
            int x = i < per_column ? 240 : 720;
            int y = 240 + 48 * (i % per_column);
            m.items.push_back(item(headings[i], NULL, x, y, S, true));
            m.items.push_back(buffer(glz_menu_text[8 + i], NULL, x, y + 24, S));
            arrows(m.items, x, y + 24, reference, procs[2 * i], procs[2 * i + 1]);
        }
        m.items.push_back(back());
        return m;
    }
    Menu text_entry(const char *heading, const char *confirm, GLZ_MENU_PROC proc, bool with_back)
    {
        Menu m{{item(heading, NULL, 480, 240, S, true), buffer(glz_entered_text, NULL, 480, 264, S),
                item(confirm, proc, 480, 288)},
               200,
               456};
        if (with_back)
            m.items.push_back(back());
        return m;
    }
    Menu two_values(const char *h0, const char *r0, GLZ_MENU_PROC l0, GLZ_MENU_PROC g0, const char *h1, const char *r1,
                    GLZ_MENU_PROC l1, GLZ_MENU_PROC g1)
    {
        Menu m{{}, 200, 456};
        m.items.push_back(item(h0, NULL, 480, 240, S, true));
        m.items.push_back(buffer(glz_menu_text[0], NULL, 480, 264, S));
        arrows(m.items, 480, 264, r0, l0, g0);
        m.items.push_back(item(h1, NULL, 480, 288, S, true));
        m.items.push_back(buffer(glz_menu_text[1], NULL, 480, 312, S));
        arrows(m.items, 480, 312, r1, l1, g1);
        m.items.push_back(back());
        return m;
    }

    std::map<int, Menu> expected(bool with_capture)
    {
        std::map<int, Menu> m;
        std::vector<std::pair<const char *, GLZ_MENU_PROC>> main = {{"Play", glz_menu_proc_main_play},
                                                                    {"Netplay", glz_menu_proc_main_play_network},
                                                                    {"Player Stats", glz_menu_proc_main_profiles},
                                                                    {"View Replay", glz_menu_proc_main_view_replay}};
        if (with_capture)
            main.push_back({"Capture Replay", glz_menu_proc_main_capture_replay});
        main.push_back({"Options", glz_menu_proc_main_options});
        main.push_back({"Quit", glz_menu_proc_main_quit});
        m[GLZ_MENU_MAIN] = list(main, 240, false);
        m[GLZ_MENU_PLAY] =
            list({{"Quick Play", glz_menu_proc_play_quick_play}, {"Custom", glz_menu_proc_play_custom}}, 240, true);
        m[GLZ_MENU_QUICK_PLAY] = list({{"1-Hit Elimination", glz_menu_proc_play_1_hit},
                                       {"21 Stomp", glz_menu_proc_play_21_stomp},
                                       {"2 Minute Death Match", glz_menu_proc_play_death_match},
                                       {"Coin Rush", glz_menu_proc_play_coin_rush},
                                       {"Battle Royale", glz_menu_proc_play_battle_royale}},
                                      240, true);
        m[GLZ_MENU_EXPLORE] = list({{"Explore", glz_menu_proc_play_explore}}, 240, true);
        const std::vector<const char *> ammo_names = {"Standard", "Splitter",  "Mine",           "Bouncer",
                                                      "Seeker",   "Reflector", "Proximity Mine", "Ghost"};
        m[GLZ_MENU_STOCK] = values(
            ammo_names, "100",
            {glz_menu_proc_normal_stock_left, glz_menu_proc_normal_stock_right, glz_menu_proc_splitter_stock_left,
             glz_menu_proc_splitter_stock_right, glz_menu_proc_mine_stock_left, glz_menu_proc_mine_stock_right,
             glz_menu_proc_bouncer_stock_left, glz_menu_proc_bouncer_stock_right, glz_menu_proc_seeker_stock_left,
             glz_menu_proc_seeker_stock_right, glz_menu_proc_reflector_stock_left, glz_menu_proc_reflector_stock_right,
             glz_menu_proc_pmine_stock_left, glz_menu_proc_pmine_stock_right, glz_menu_proc_ghost_stock_left,
             glz_menu_proc_ghost_stock_right});
        m[GLZ_MENU_AMMO] =
            values(ammo_names, "Off ",
                   {glz_menu_proc_normal_ammo_left, glz_menu_proc_normal_ammo_right, glz_menu_proc_splitter_ammo_left,
                    glz_menu_proc_splitter_ammo_right, glz_menu_proc_mine_ammo_left, glz_menu_proc_mine_ammo_right,
                    glz_menu_proc_bouncer_ammo_left, glz_menu_proc_bouncer_ammo_right, glz_menu_proc_seeker_ammo_left,
                    glz_menu_proc_seeker_ammo_right, glz_menu_proc_reflector_ammo_left,
                    glz_menu_proc_reflector_ammo_right, glz_menu_proc_pmine_ammo_left, glz_menu_proc_pmine_ammo_right,
                    glz_menu_proc_ghost_ammo_left, glz_menu_proc_ghost_ammo_right});
        m[GLZ_MENU_POWERUPS] =
            values({"Cloak", "Jump", "Run", "Deflect", "Fly", "Turbo"}, "Off ",
                   {glz_menu_proc_cloak_power_left, glz_menu_proc_cloak_power_right, glz_menu_proc_jump_power_left,
                    glz_menu_proc_jump_power_right, glz_menu_proc_run_power_left, glz_menu_proc_run_power_right,
                    glz_menu_proc_deflect_power_left, glz_menu_proc_deflect_power_right, glz_menu_proc_fly_power_left,
                    glz_menu_proc_fly_power_right, glz_menu_proc_turbo_power_left, glz_menu_proc_turbo_power_right});
        m[GLZ_MENU_NETPLAY] = list(
            {{"Play Online", glz_menu_proc_main_play_online}, {"LAN Play", glz_menu_proc_main_play_lan}}, 264, true);
        m[GLZ_MENU_ONLINE] = list(
            {{"Host Game", glz_menu_proc_play_online_host}, {"Join Game", glz_menu_proc_play_online_join}}, 240, true);
        m[GLZ_MENU_LAN] =
            list({{"Host Game", glz_menu_proc_play_lan_host}, {"Join Game", glz_menu_proc_play_lan_join}}, 240, true);
        m[GLZ_MENU_HOST_IP] = text_entry("Enter IP Address", "Connect to Server", glz_menu_proc_host_ip_ok, true);
        m[GLZ_MENU_NETWORK] = text_entry("Enter Network ID", "OK", glz_menu_proc_network_ok, true);
        m[GLZ_MENU_NETWORK_ID] = text_entry("Enter Network ID", "OK", glz_menu_proc_network_id_ok, true);
        m[GLZ_MENU_HOST_NAME] = text_entry("Enter Server Name", "Begin Hosting", glz_menu_proc_host_name_ok, true);
        m[GLZ_MENU_NEW_PROFILE] = text_entry("Enter Your Name", "OK", glz_menu_proc_new_profile_ok, false);
        m[GLZ_MENU_OPTIONS] = list({{"Controllers", glz_menu_proc_options_controllers},
                                    {"Audio", glz_menu_proc_options_audio},
                                    {"Video", glz_menu_proc_options_video},
                                    {"Network", glz_menu_proc_options_network}},
                                   240, true);
        m[GLZ_MENU_CONTROLLERS] = list({{"Controller 1", glz_menu_proc_options_controller_1},
                                        {"Controller 2", glz_menu_proc_options_controller_2},
                                        {"Controller 3", glz_menu_proc_options_controller_3},
                                        {"Controller 4", glz_menu_proc_options_controller_4},
                                        {"Autodetect", glz_menu_proc_options_controller_reset}},
                                       240, true);
        {
            Menu c{{buffer(glz_controller_binding_text[0], NULL, 480, 0, S),
                    buffer(glz_controller_binding_text[10], NULL, 480, 24, S, GLZ_FONT_COMIC_10)},
                   200,
                   456};
            struct {
                const char *heading;
                GLZ_MENU_PROC proc;
                int x, y;
            } rows[] = {{"Up", glz_menu_proc_controller_up, 240, 32},
                        {"Down", glz_menu_proc_controller_down, 240, 64},
                        {"Left", glz_menu_proc_controller_left, 240, 96},
                        {"Right", glz_menu_proc_controller_right, 240, 128},
                        {"Jump", glz_menu_proc_controller_jump, 720, 32},
                        {"Fire", glz_menu_proc_controller_fire, 720, 64},
                        {"Select", glz_menu_proc_controller_select, 720, 96},
                        {"Strafe", glz_menu_proc_controller_strafe, 720, 128},
                        {"Show Scores", glz_menu_proc_controller_show_scores, 480, 160}};
            int r = 1;
            for (auto &row : rows) {
                c.items.push_back(item(row.heading, NULL, row.x, row.y, S, true, GLZ_FONT_COMIC_12));
                c.items.push_back(
                    buffer(glz_controller_binding_text[r++], row.proc, row.x, row.y + 16, C, GLZ_FONT_COMIC_12));
            }
            c.items.push_back(back());
            m[GLZ_MENU_CONTROLLER] = c;
        }
        m[GLZ_MENU_AUDIO] = two_values("Music Volume", "100%%", glz_menu_proc_music_down, glz_menu_proc_music_up,
                                       "Sound Volume", "100%%", glz_menu_proc_sound_down, glz_menu_proc_sound_up);
        m[GLZ_MENU_VIDEO] =
            two_values("Display", " Full Screen ", glz_menu_proc_display_toggle, glz_menu_proc_display_toggle,
                       "Resolution", " 1024x768 ", glz_menu_proc_resolution_left, glz_menu_proc_resolution_right);
        m[GLZ_MENU_HOST] =
            list({{"Play", glz_menu_proc_main_play}, {"Close Server", glz_menu_proc_main_close_server}}, 240, false);
        m[GLZ_MENU_CLIENT] =
            list({{"Play", glz_menu_proc_main_play}, {"Disconnect", glz_menu_proc_main_disconnect}}, 240, false);
        m[GLZ_MENU_GAME] =
            list({{"Resume Game", glz_menu_proc_game_resume}, {"End Game", glz_menu_proc_game_end}}, 240, false);
        m[GLZ_MENU_GAME_OVER] = list({{"Rematch", glz_menu_proc_game_rematch},
                                      {"Play Again", glz_menu_proc_game_play_again},
                                      {"New Game", glz_menu_proc_game_new_game},
                                      {"Quit", glz_menu_proc_game_quit}},
                                     240, false);
        m[GLZ_MENU_PAUSED] = list({{"Paused", NULL}}, 240, false);
        m[GLZ_MENU_LEAVE] = list({{"Disconnect", glz_menu_proc_match_disconnect}}, 240, true);
        m[GLZ_MENU_LEAVE].items.back().proc = glz_menu_proc_match_menu_back;
        m[GLZ_MENU_NO_ANSWER] =
            list({{"No answer from the server.", NULL}, {"Disconnect", glz_menu_proc_match_disconnect}}, 240, false);
        Item next = item("Next >", glz_menu_proc_overlay_next, 960 - width("Next >"), BACK_Y, E);
        Item start = item("Start Game >", glz_menu_proc_overlay_next, 960 - width("Start Game >"), BACK_Y, E);
        m[GLZ_MENU_OVERLAY_BACK] = {{back()}, 0, 0};
        m[GLZ_MENU_OVERLAY_PLAYER_SETUP] = {{back(), next}, 0, 0};
        m[GLZ_MENU_OVERLAY_CLIENT] = {{back()}, 0, 0};
        m[GLZ_MENU_OVERLAY_LEVEL_SETUP] = {{back(), start}, 0, 0};
        return m;
    }

    // The GUI offset centring gives to the items before "< Back".
    int centred_oy(const Menu &m)
    {
        if (m.bottom == 0)
            return 0;
        float lowest = 1000, highest = 0;
        for (const Item &i : m.items) {
            if (i.y == BACK_Y)
                continue;
            lowest = std::min(lowest, (float)i.y);
            highest = std::max(highest, (float)(i.y + line(i.font)));
        }
        return (int)(m.top + (m.bottom - m.top) * 0.5f - (highest - lowest) * 0.5f) - (int)lowest;
    }

    void check(bool with_capture)
    {
        std::map<int, Menu> want = expected(with_capture);
        for (int id = 0; id < GLZ_MAX_MENUS; id++) {
            SCOPED_TRACE("menu " + std::to_string(id));
            auto it = want.find(id);
            if (it == want.end()) {
                // Never built (11, 14, 16), or built when opened (3, 7, 12, 24).
                EXPECT_EQ(glz_menu[id], nullptr);
                continue;
            }
            const Menu &m = it->second;
            KVF_GUI *gui = glz_menu[id];
            ASSERT_NE(gui, nullptr);
            ASSERT_EQ(gui->elements, (int)m.items.size());
            EXPECT_EQ(gui->ox, 0);
            EXPECT_EQ(gui->oy, centred_oy(m));
            EXPECT_EQ(gui->selected, -1);
            int pair_half = 0;
            for (int i = 0; i < gui->elements; i++) {
                SCOPED_TRACE("element " + std::to_string(i));
                const Item &want_item = m.items[i];
                const KVF_GUI_ELEMENT &e = gui->element[i];
                EXPECT_EQ(e.type, KVF_GUI_ELEMENT_TEXT);
                if (want_item.buffer)
                    EXPECT_EQ(e.text, want_item.buffer); // points at the buffer, not a copy
                else
                    EXPECT_STREQ(e.text, want_item.caption.c_str());
                EXPECT_TRUE(e.proc == want_item.proc);
                EXPECT_EQ(e.resource, (void *)&glz_font[want_item.font]);
                EXPECT_EQ(e.flags, want_item.flags);
                if (want_item.arrow < 0) {
                    pair_half = want_item.x - width("<") - e.ox;
                    EXPECT_GE(pair_half, want_item.half);
                } else if (want_item.arrow > 0) {
                    EXPECT_EQ(e.ox - want_item.x, pair_half); // the pair is even about its centre
                } else {
                    EXPECT_EQ(e.ox, want_item.x);
                }
                if (want_item.y == BACK_Y)
                    EXPECT_EQ(gui->oy + e.oy, 540 - line()); // on screen: one line above the bottom
                else
                    EXPECT_EQ(e.oy, want_item.y);
                unsigned char r, g, b;
                al_unmap_rgb(e.color, &r, &g, &b);
                if (want_item.green)
                    EXPECT_TRUE(r == 147 && g == 210 && b == 0);
                else
                    EXPECT_TRUE(r == 255 && g == 255 && b == 255);
            }
        }
    }
};

class CatalogueWithCapture : public Catalogue {
  protected:
    bool capture() override { return true; }
};

TEST_F(Catalogue, EveryFixedMenuAsListed)
{
    check(false);
    // Six items, "Quit" at 360 before centring.
    EXPECT_EQ(glz_menu[GLZ_MENU_MAIN]->element[5].oy, 360);
    // Initial captions of the controller menu.
    const char *rows[] = {"Controller 1", "Up",     "Down",   "Left",        "Right", "Jump",
                          "Fire",         "Select", "Strafe", "Show Scores", ""};
    for (int r = 0; r < GLZ_CONTROLLER_BINDING_TEXT_ROWS; r++)
        EXPECT_STREQ(glz_controller_binding_text[r], rows[r]) << r;
}

TEST_F(CatalogueWithCapture, CaptureReplayJoinsTheMainMenu)
{
    check(true);
    EXPECT_EQ(glz_menu[GLZ_MENU_MAIN]->elements, 7);
    EXPECT_EQ(glz_menu[GLZ_MENU_MAIN]->element[6].oy, 384);
}

TEST_F(Catalogue, BuildingAgainReplacesTheMenus)
{
    // The old menus are freed (the sanitizer build would see them leak).
    glz_menu_initialize();
    check(false);
}

} // namespace
