// Match settings: what each quick-play preset writes and leaves, the bounds
// and captions of every value, the game mode's wrap and unknown modes, the
// value menus' shared captions, and the level that level setup shows and
// Start accepts or refuses.
#include "test_menu_fixture.h"
#include "game/config.h"
#include "game/file/database.h"
#include "game/world/message.h"

#include <stdlib.h>
#include <string>
#include <vector>

using namespace menu_test;

namespace {

const int UNTOUCHED = 55; // every option before a preset runs

class Settings : public MenuTest {
  protected:
    void SetUp() override
    {
        MenuTest::SetUp();
        glz_messages = glz_create_message_list();
        ASSERT_NE(glz_messages, nullptr);
    }
    void TearDown() override
    {
        if (glz_level_database) {
            glz_destroy_database(glz_level_database);
            glz_level_database = NULL;
        }
        glz_destroy_message_list(glz_messages);
        glz_messages = NULL;
        MenuTest::TearDown();
    }
    std::string last_message()
    {
        return glz_messages->count > 0 ? glz_messages->message[glz_messages->count - 1].text : "";
    }
    // A level database of previews with these checksums and capacities;
    // the network game's level list holds the ids of `listed`.
    void make_levels(std::vector<std::pair<uint32_t, int>> levels, std::vector<uint32_t> listed)
    {
        glz_level_database = glz_create_database(NULL, 16, GLZ_DATABASE_FLAG_NO_CHECKSUM);
        ASSERT_NE(glz_level_database, nullptr);
        al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
        for (auto &l : levels) {
            std::string base = glz_test_temp_dir() + "/level" + std::to_string(l.first);
            ASSERT_TRUE(glz_test_write_text(base + ".zql", "level"));
            GLZ_LEVEL_PREVIEW *p = (GLZ_LEVEL_PREVIEW *)calloc(1, sizeof(GLZ_LEVEL_PREVIEW));
            p->bitmap = al_create_bitmap(8, 4);
            p->players = l.second;
            snprintf(p->name, sizeof(p->name), "Level %u", (unsigned)l.first);
            ASSERT_EQ(glz_save_level_preview(p, (base + ".zqp").c_str()), 1);
            glz_destroy_level_preview(p);
            GLZ_DATABASE_ENTRY *e =
                glz_database_add_file(glz_level_database, (base + ".zql").c_str(), GLZ_DATABASE_FLAG_NO_CHECKSUM);
            ASSERT_NE(e, nullptr);
            e->checksum = l.first;
            e->preview = strdup((base + ".zqp").c_str());
        }
        sorvik_reset_game_content(game, GLZ_CONTENT_LEVEL);
        for (uint32_t id : listed)
            sorvik_add_game_content(game, GLZ_CONTENT_LEVEL, id);
    }
    // Players joined locally, each with its character confirmed.
    void ready_players(int n)
    {
        for (int c = 0; c < n; c++) {
            sorvik_connect_to_game(game, c, -1);
            glz_player[c].setup_step = 6;
        }
        ASSERT_EQ(game->player_count, n);
    }
};

// ---- presets ----

TEST_F(Settings, PresetsWriteTheirOptionsAndLeaveTheRest)
{
    const int K = UNTOUCHED;
    struct Case {
        const char *caption;
        int menu;
        // mode, hits, time, life, frags, ammo x8, cloak, jump, run, deflect,
        // fly, turbo, stock x8, random, stomp, worth
        int mode, hits, time, life, frags, ammo, power[6], stock, random, stomp, worth;
    } cases[] = {
        {"1-Hit Elimination", GLZ_MENU_QUICK_PLAY, 0, 1, K, K, K, 0, {1, 1, 1, 1, 1, 1}, 1, 0, 0, K},
        {"21 Stomp", GLZ_MENU_QUICK_PLAY, 1, K, 2, 1, 21, 0, {1, 1, 1, 0, 1, 0}, 0, 0, 1, K},
        {"2 Minute Death Match", GLZ_MENU_QUICK_PLAY, 1, K, 2, 1, 20, 1, {1, 1, 1, 1, 1, 1}, 1, 0, 0, 1},
        {"Coin Rush", GLZ_MENU_QUICK_PLAY, 2, K, 2, 1, K, 1, {1, 1, 1, 1, 1, 1}, 1, 0, 1, K},
        {"Battle Royale", GLZ_MENU_QUICK_PLAY, 0, 1, K, K, K, 1, {1, 1, 1, 1, 1, 1}, 0, 1, 0, K},
        {"Explore", GLZ_MENU_EXPLORE, 7, K, K, K, K, 1, {1, 1, 1, 1, 1, 1}, 99, 0, K, K},
    };
    make_levels({{11, 4}}, {11});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.caption);
        for (int s = 0; s < GLZ_MAX_OPTIONS; s++)
            glz_option[s] = UNTOUCHED;
        glz_state = GLZ_STATE_MENU;
        glz_current_menu = c.menu;
        glz_previous_menu[0] = GLZ_MENU_MAIN;
        glz_previous_menu[1] = GLZ_MENU_PLAY;
        glz_menu_stack_size = 2;
        choose(c.caption);
        int want[GLZ_MAX_OPTIONS];
        for (int s = 0; s < GLZ_MAX_OPTIONS; s++)
            want[s] = UNTOUCHED;
        want[GLZ_OPTION_GAME_MODE] = c.mode;
        want[GLZ_OPTION_ELIMINATION_HITS] = c.hits;
        want[GLZ_OPTION_TIME_LIMIT] = c.time;
        want[GLZ_OPTION_LIFE] = c.life;
        want[GLZ_OPTION_DEATH_MATCH_FRAGS] = c.frags;
        for (int i = 0; i < 8; i++) {
            want[GLZ_OPTION_AMMO_NORMAL + i] = c.ammo;
            want[GLZ_OPTION_STOCK_NORMAL + i] = c.stock;
        }
        for (int i = 0; i < 6; i++)
            want[GLZ_OPTION_POWER_UP_CLOAK + i] = c.power[i];
        want[GLZ_OPTION_RANDOM_ITEMS] = c.random;
        want[GLZ_OPTION_STOMP] = c.stomp;
        want[GLZ_OPTION_AMMO_WORTH] = c.worth;
        for (int s = 0; s < GLZ_MAX_OPTIONS; s++)
            EXPECT_EQ(glz_option[s], want[s]) << "slot " << s;
        // Straight to level setup; the menu stays and nothing is pushed.
        EXPECT_EQ(glz_state, GLZ_STATE_LEVEL_SETUP);
        EXPECT_EQ(glz_current_menu, c.menu);
        EXPECT_EQ(glz_menu_stack_size, 2);
        ASSERT_NE(glz_level_preview, nullptr);
        EXPECT_EQ(glz_level_preview->players, 4);
        // Back in level setup returns to the preset's menu.
        glz_menu_proc_overlay_back(NULL, 0, NULL);
        EXPECT_EQ(glz_state, GLZ_STATE_MENU);
        EXPECT_EQ(glz_current_menu, c.menu);
    }
}

// ---- values and captions ----

TEST_F(Settings, NumericValuesStopAtTheirBounds)
{
    struct Case {
        GLZ_MENU_PROC step;
        int slot, from, want;
        int row;             // caption row rewritten, -1 none
        const char *caption; // that row afterwards
        int mode;
    } cases[] = {
        {glz_menu_proc_normal_stock_left, GLZ_OPTION_STOCK_NORMAL, 1, 0, 8, "0", 0},
        {glz_menu_proc_normal_stock_left, GLZ_OPTION_STOCK_NORMAL, 0, 0, 8, "0", 0},
        {glz_menu_proc_ghost_stock_right, GLZ_OPTION_STOCK_GHOST, 98, 99, 15, "99", 0},
        {glz_menu_proc_ghost_stock_right, GLZ_OPTION_STOCK_GHOST, 99, 99, 15, "99", 0},
        {glz_menu_proc_seeker_stock_right, GLZ_OPTION_STOCK_SEEKER, 5, 6, 12, "6", 0},
        {glz_menu_proc_e_hits_left, GLZ_OPTION_ELIMINATION_HITS, 2, 1, 2, "Hits: 1", 0},
        {glz_menu_proc_e_hits_left, GLZ_OPTION_ELIMINATION_HITS, 1, 1, 2, "Hits: 1", 0},
        {glz_menu_proc_e_hits_right, GLZ_OPTION_ELIMINATION_HITS, 99, 99, 2, "Hits: 99", 0},
        {glz_menu_proc_life_left, GLZ_OPTION_LIFE, 1, 1, 2, "Life: 1", 1},
        {glz_menu_proc_life_right, GLZ_OPTION_LIFE, 98, 99, 2, "Life: 99", 1},
        {glz_menu_proc_life_right, GLZ_OPTION_LIFE, 99, 99, 2, "Life: 99", 1},
        {glz_menu_proc_dm_frags_left, GLZ_OPTION_DEATH_MATCH_FRAGS, 1, 0, 4, "Frag Limit: None", 1},
        {glz_menu_proc_dm_frags_left, GLZ_OPTION_DEATH_MATCH_FRAGS, 0, 0, 4, "Frag Limit: None", 1},
        {glz_menu_proc_dm_frags_right, GLZ_OPTION_DEATH_MATCH_FRAGS, 0, 1, 4, "Frag Limit: 1", 1},
        {glz_menu_proc_dm_frags_right, GLZ_OPTION_DEATH_MATCH_FRAGS, 99, 99, 4, "Frag Limit: 99", 1},
        {glz_menu_proc_time_left, GLZ_OPTION_TIME_LIMIT, 1, 0, 3, "Time Limit: None", 1},
        {glz_menu_proc_time_left, GLZ_OPTION_TIME_LIMIT, 0, 0, 3, "Time Limit: None", 2},
        {glz_menu_proc_time_right, GLZ_OPTION_TIME_LIMIT, 2, 3, 3, "Time Limit: 3 Minutes", 2},
        {glz_menu_proc_time_right, GLZ_OPTION_TIME_LIMIT, 99, 99, 3, "Time Limit: 99 Minutes", 1},
        {glz_menu_proc_stomp_toggle, GLZ_OPTION_STOMP, 0, 1, 1, "Enabled", 0},
        {glz_menu_proc_stomp_toggle, GLZ_OPTION_STOMP, 1, 0, 1, "Disabled", 2},
        {glz_menu_proc_random_item_toggle, GLZ_OPTION_RANDOM_ITEMS, 0, 1, 5, "Enabled", 1},
        {glz_menu_proc_random_item_toggle, GLZ_OPTION_RANDOM_ITEMS, 7, 0, 5, "Disabled", 1},
        {glz_menu_proc_mine_ammo_left, GLZ_OPTION_AMMO_MINE, 1, 0, 10, "Off", 0},
        {glz_menu_proc_mine_ammo_right, GLZ_OPTION_AMMO_MINE, 0, 1, 10, "On", 0},
        {glz_menu_proc_turbo_power_right, GLZ_OPTION_POWER_UP_TURBO, 1, 0, 13, "Off", 0},
        {glz_menu_proc_turbo_power_left, GLZ_OPTION_POWER_UP_TURBO, 0, 1, 13, "On", 0},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE("case " + std::to_string(n++));
        glz_option[GLZ_OPTION_GAME_MODE] = c.mode;
        glz_option[c.slot] = c.from;
        EXPECT_EQ(c.step(NULL, 0, NULL), 1);
        EXPECT_EQ(glz_option[c.slot], c.want);
        EXPECT_STREQ(glz_menu_text[c.row], c.caption);
    }
}

TEST_F(Settings, SettingsMenuRowsFollowTheMode)
{
    struct Case {
        int mode;
        std::vector<const char *> values; // value captions, top to bottom
    } cases[] = {
        {0, {"Disabled", "Disabled", "Hits: 3"}},
        {1, {"Disabled", "Disabled", "Life: 4", "Time Limit: 5 Minutes", "Frag Limit: None"}},
        {2, {"Disabled", "Disabled", "Time Limit: 5 Minutes"}},
        {7, {"Disabled", "Disabled"}},
        {5, {"Disabled", "Disabled"}}, // unknown: stomping and random items only
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        glz_option[GLZ_OPTION_GAME_MODE] = c.mode;
        glz_option[GLZ_OPTION_STOMP] = 0;
        glz_option[GLZ_OPTION_RANDOM_ITEMS] = 0;
        glz_option[GLZ_OPTION_ELIMINATION_HITS] = 3;
        glz_option[GLZ_OPTION_LIFE] = 4;
        glz_option[GLZ_OPTION_TIME_LIMIT] = 5;
        glz_option[GLZ_OPTION_DEATH_MATCH_FRAGS] = 0;
        glz_generate_custom_game_settings_menu();
        KVF_GUI *m = menu(GLZ_MENU_SETTINGS);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->hover_bottom, 6);
        std::vector<std::string> values;
        for (int i = 0; i < m->elements; i++) {
            const KVF_GUI_ELEMENT &e = m->element[i];
            if ((e.flags & KVF_GUI_ELEMENT_STATIC) && strcmp(e.text, "Stomping") && strcmp(e.text, "Randomize Items"))
                values.push_back(e.text);
        }
        ASSERT_EQ(values.size(), c.values.size());
        for (size_t i = 0; i < values.size(); i++)
            EXPECT_EQ(values[i], c.values[i]);
        // Each value row carries its two arrows, then "< Back" closes the menu.
        EXPECT_EQ(m->elements, 2 + 3 * (int)c.values.size() + 1);
        EXPECT_STREQ(m->element[m->elements - 1].text, "< Back");
    }
}

TEST_F(Settings, ValueMenusShowTheirOwnValuesInTheSharedRows)
{
    glz_select_menu(GLZ_MENU_CUSTOM_GAME);
    for (int i = 0; i < 8; i++) {
        glz_option[GLZ_OPTION_STOCK_NORMAL + i] = 10 + i;
        glz_option[GLZ_OPTION_AMMO_NORMAL + i] = i % 2;
    }
    for (int i = 0; i < 6; i++)
        glz_option[GLZ_OPTION_POWER_UP_CLOAK + i] = i < 3;
    glz_menu_proc_stock(NULL, 0, NULL);
    EXPECT_EQ(glz_current_menu, GLZ_MENU_STOCK);
    EXPECT_STREQ(glz_menu_text[8], "10");
    EXPECT_STREQ(glz_menu_text[15], "17");
    glz_menu_proc_overlay_back(NULL, 0, NULL);
    glz_menu_proc_ammo(NULL, 0, NULL);
    EXPECT_EQ(glz_current_menu, GLZ_MENU_AMMO);
    for (int i = 0; i < 8; i++)
        EXPECT_STREQ(glz_menu_text[8 + i], i % 2 ? "On" : "Off") << i;
    glz_menu_proc_overlay_back(NULL, 0, NULL);
    glz_menu_proc_powerups(NULL, 0, NULL);
    EXPECT_EQ(glz_current_menu, GLZ_MENU_POWERUPS);
    for (int i = 0; i < 6; i++)
        EXPECT_STREQ(glz_menu_text[8 + i], i < 3 ? "On" : "Off") << i;
    // The value items of the three menus point at the same rows.
    EXPECT_EQ(menu(GLZ_MENU_STOCK)->element[1].text, glz_menu_text[8]);
    EXPECT_EQ(menu(GLZ_MENU_POWERUPS)->element[1].text, glz_menu_text[8]);
}

// ---- the game mode ----

const char *mode_caption() { return glz_menu[GLZ_MENU_CUSTOM_GAME]->element[1].text; }

TEST_F(Settings, ModeWrapsAndUnknownModesShowAsTheFirst)
{
    struct Case {
        int stored;
        GLZ_MENU_PROC step; // NULL: only open the menu
        int want;
        const char *caption;
    } cases[] = {
        {7, NULL, 0, "Elimination"}, // left behind by Explore
        {5, NULL, 0, "Elimination"}, // unknown
        {-3, NULL, 0, "Elimination"},
        {1 << 30, NULL, 0, "Elimination"},
        {0, glz_menu_proc_game_type_left, 2, "Coin Rush"},
        {2, glz_menu_proc_game_type_right, 0, "Elimination"},
        {1, glz_menu_proc_game_type_right, 2, "Coin Rush"},
        {1, glz_menu_proc_game_type_left, 0, "Elimination"},
        {15, glz_menu_proc_game_type_right, 1, "Death Match"}, // an unknown mode counts as the first
        {15, glz_menu_proc_game_type_left, 2, "Coin Rush"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("stored " + std::to_string(c.stored));
        glz_option[GLZ_OPTION_GAME_MODE] = c.stored;
        if (c.step)
            c.step(NULL, 0, NULL);
        else
            glz_menu_proc_play_custom(NULL, 0, NULL);
        EXPECT_EQ(glz_option[GLZ_OPTION_GAME_MODE], c.want);
        EXPECT_STREQ(mode_caption(), c.caption);
    }
}

TEST_F(Settings, ModeFiveFromTheConfigurationOpensTheCustomMenuSafely)
{
    std::string path = glz_test_temp_dir() + "/glz.ini";
    ASSERT_TRUE(glz_test_write_text(path, "[Game Options]\nMode=5\n"));
    glz_option[GLZ_OPTION_GAME_MODE] = 1;
    glz_load_config(path.c_str());
    glz_menu_proc_play_custom(NULL, 0, NULL);
    EXPECT_EQ(glz_current_menu, GLZ_MENU_CUSTOM_GAME);
    EXPECT_EQ(glz_option[GLZ_OPTION_GAME_MODE], 0);
    EXPECT_STREQ(mode_caption(), "Elimination");
}

TEST_F(Settings, CustomMenuKeepsTheArrowSelectedAcrossRebuilds)
{
    glz_option[GLZ_OPTION_GAME_MODE] = 0;
    glz_menu_proc_play_custom(NULL, 0, NULL);
    KVF_GUI *m = menu(GLZ_MENU_CUSTOM_GAME);
    m->selected = 3; // ">"
    glz_joystick_menu_activation = true;
    kvf_activate_selected_gui_element(m, NULL);
    glz_joystick_menu_activation = false;
    EXPECT_EQ(menu(GLZ_MENU_CUSTOM_GAME)->selected, 3);
    EXPECT_STREQ(mode_caption(), "Death Match");
    // "Next >" at the right, "< Back" at the left, both on the bottom line.
    int back = find(GLZ_MENU_CUSTOM_GAME, "< Back"), next = find(GLZ_MENU_CUSTOM_GAME, "Next >");
    ASSERT_GE(back, 0);
    ASSERT_GE(next, 0);
    m = menu(GLZ_MENU_CUSTOM_GAME);
    int line = al_get_font_line_height(glz_font[GLZ_FONT_COMIC_16]);
    EXPECT_EQ(m->element[back].ox, 4);
    EXPECT_EQ(m->element[next].ox, 960 - al_get_text_width(glz_font[GLZ_FONT_COMIC_16], "Next >"));
    EXPECT_EQ(m->oy + m->element[back].oy, 540 - line);
    EXPECT_EQ(m->oy + m->element[next].oy, 540 - line);
}

// ---- level setup's level and Start ----

TEST_F(Settings, LevelSetupShowsTheRememberedLevelOrTheFirstOfTheList)
{
    struct Case {
        uint32_t remembered;
        std::vector<uint32_t> listed;
        uint32_t want_hash;
        int want_choosing;
        int want_players; // capacity of the preview shown
    } cases[] = {
        {22, {11, 22, 33}, 22, 1, 2}, {33, {11, 22, 33}, 33, 2, 3}, {99, {22, 33}, 22, 0, 2}, // not in the database
        {11, {22, 33}, 22, 0, 2}, // in the database, not in the list
        {0, {33}, 33, 0, 3},
    };
    make_levels({{11, 1}, {22, 2}, {33, 3}}, {});
    for (const Case &c : cases) {
        SCOPED_TRACE("remembered " + std::to_string(c.remembered));
        sorvik_reset_game_content(game, GLZ_CONTENT_LEVEL);
        for (uint32_t id : c.listed)
            sorvik_add_game_content(game, GLZ_CONTENT_LEVEL, id);
        glz_level_hash = c.remembered;
        glz_level_choosing = 7;
        glz_state = GLZ_STATE_MENU;
        glz_current_menu = GLZ_MENU_CUSTOM_GAME;
        glz_menu_proc_overlay_next(NULL, 0, NULL);
        EXPECT_EQ(glz_state, GLZ_STATE_LEVEL_SETUP);
        EXPECT_EQ(glz_level_hash, c.want_hash);
        EXPECT_EQ(glz_level_choosing, c.want_choosing);
        ASSERT_NE(glz_level_preview, nullptr);
        EXPECT_EQ(glz_level_preview->players, c.want_players);
    }
}

TEST_F(Settings, NoLevelsRefusesLevelSetup)
{
    for (bool with_database : {false, true}) {
        SCOPED_TRACE(with_database ? "empty list" : "no database");
        if (with_database)
            make_levels({}, {});
        glz_state = GLZ_STATE_MENU;
        glz_current_menu = GLZ_MENU_QUICK_PLAY;
        choose("Coin Rush");
        EXPECT_EQ(glz_state, GLZ_STATE_MENU);
        EXPECT_EQ(glz_level_preview, nullptr);
        EXPECT_EQ(last_message(), "No levels available.");
        EXPECT_FALSE(glz_level_chosen);
    }
}

TEST_F(Settings, StartAcceptsOnlyAValidReadyLevelWithRoom)
{
    struct Case {
        const char *name;
        int players, capacity;
        bool chosen, ready;
        int choosing;  // index shown
        uint32_t hash; // level the preview stands for
        bool preview;
        bool starts;
        const char *refusal;
    } cases[] = {
        {"fits", 2, 2, true, true, 1, 22, true, true, ""},
        {"room to spare", 1, 2, true, true, 1, 22, true, true, ""},
        {"four players, three portals", 4, 3, true, true, 1, 22, true, false,
         "Too many players for the selected level."},
        {"not confirmed", 2, 2, false, true, 1, 22, true, false, "Players still making selections."},
        {"player choosing", 2, 2, true, false, 1, 22, true, false, "Players still making selections."},
        {"no preview", 2, 2, true, true, 1, 22, false, false, "Players still making selections."},
        {"index past the list", 2, 2, true, true, 2, 22, true, false, "Players still making selections."},
        {"negative index", 2, 2, true, true, -1, 22, true, false, "Players still making selections."},
        {"list entry is another level", 2, 2, true, true, 0, 22, true, false, "Players still making selections."},
    };
    make_levels({{11, 8}, {22, 2}}, {11, 22});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (game->state != SORVIK_GAME_STATE_OFF)
            sorvik_end_game(game);
        for (int s = 0; s < 16; s++)
            if (game->player[s]->playing)
                sorvik_disconnect_from_game(game, s < 4 ? s : 0, s);
        ready_players(c.players);
        if (!c.ready)
            glz_player[0].setup_step = 0;
        if (glz_level_preview)
            glz_destroy_level_preview(glz_level_preview);
        glz_level_preview = NULL;
        if (c.preview) {
            glz_level_preview = (GLZ_LEVEL_PREVIEW *)calloc(1, sizeof(GLZ_LEVEL_PREVIEW));
            glz_level_preview->players = c.capacity;
        }
        glz_level_chosen = c.chosen;
        glz_level_choosing = c.choosing;
        glz_level_hash = c.hash;
        glz_seed = 1;
        glz_messages->count = 0;
        glz_state = GLZ_STATE_LEVEL_SETUP;
        glz_menu_proc_overlay_next(NULL, 0, NULL);
        EXPECT_EQ(game->state != SORVIK_GAME_STATE_OFF, c.starts);
        EXPECT_EQ(last_message(), c.refusal);
        if (c.starts) {
            EXPECT_EQ(glz_state, GLZ_STATE_GAME); // the start message arrived
            EXPECT_NE(glz_seed, 1);
            EXPECT_EQ(game->player[0]->selected_content[GLZ_CONTENT_LEVEL], 22u);
        } else {
            EXPECT_EQ(glz_seed, 1);
        }
        // A selection the list does not hold is cleared.
        if (!c.starts && c.preview && c.ready && c.chosen && std::string(c.name) != "four players, three portals") {
            EXPECT_FALSE(glz_level_chosen);
        }
    }
}

} // namespace
