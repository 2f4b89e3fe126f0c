// Game-over and paused screens: the winner's pane growing to the full
// screen, Fire pausing only when it may, a drawn game with no winner, the
// dimmed frozen frame with its menu, and pause-menu navigation kept off the
// simulation's controller records.
#include "render_fixture.h"

namespace {

class Screens : public RenderFixture {
  protected:
    SORVIK_CLIENT remote = {}; // a client that is not the master

    void SetUp() override
    {
        RenderFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        glz_client_game->state = SORVIK_GAME_STATE_PLAYING;
        glz_state = GLZ_STATE_GAME_OVER;
        glz_option[GLZ_OPTION_GAME_MODE] = GLZ_GAME_MODE_DEATH_MATCH;
    }
    void TearDown() override
    {
        glz_client = NULL;
        glz_joystick_menu_activation = false;
        glz_paused_menu_proc = glz_process_menu;
        RenderFixture::TearDown();
    }
    void press_fire(int slot, bool pressed)
    {
        glz_controller[slot]->state[GLZ_BUTTON_FIRE].pressed = pressed;
        glz_controller[slot]->state[GLZ_BUTTON_FIRE].held = pressed;
    }
    bool paused() const { return glz_client_game->state == SORVIK_GAME_STATE_PAUSED; }
};

TEST_F(Screens, WinnerPaneGrowsToTheFullScreenInSixtySteps)
{
    struct {
        int players, winner;
        float x, y, w, h;
    } cases[] = {
        {2, 1, 480, 0, 480, 540},   // right-hand half
        {4, 1, 480, 270, 480, 270}, // bottom-right quarter
        {4, 2, 480, 0, 480, 270},   // top-right quarter
    };
    for (auto &c : cases) {
        local_players(c.players);
        glz_winner = c.winner;
        glz_client_game->state = SORVIK_GAME_STATE_PLAYING;
        KVF_VIEW *v = glz_player[c.winner].view;
        ASSERT_FLOAT_EQ(v->offset_x, c.x);
        ASSERT_FLOAT_EQ(v->offset_y, c.y);
        ASSERT_FLOAT_EQ(v->width, c.w);
        for (int step = 1; step <= 60; step++) {
            press_fire(c.winner, true); // Fire does nothing while the pane grows
            glz_game_over_logic();
            ASSERT_FALSE(paused()) << step;
            EXPECT_FLOAT_EQ(v->offset_x, c.x - 8.0f * (float)step);
            EXPECT_FLOAT_EQ(v->width, c.w + 8.0f * (float)step);
            if (c.y > 0) {
                EXPECT_FLOAT_EQ(v->offset_y, c.y - 4.5f * (float)step);
            }
            if (step == 30 && c.players == 2)
                frame([] { glz_game_over_render(); }, "game_over_growing");
        }
        EXPECT_FLOAT_EQ(v->offset_x, 0);
        EXPECT_FLOAT_EQ(v->offset_y, 0);
        EXPECT_FLOAT_EQ(v->width, 960);
        EXPECT_FLOAT_EQ(v->height, 540);
        // Full: the view's own transform follows, and a later Fire pauses.
        kvf_select_view(v);
        EXPECT_FLOAT_EQ(v->left, 0);
        EXPECT_FLOAT_EQ(v->right, 960);
        press_fire(c.winner, false);
        glz_game_over_logic();
        EXPECT_FALSE(paused());
        press_fire(0, true); // any local player's Fire
        glz_game_over_logic();
        EXPECT_TRUE(paused());
        EXPECT_TRUE(glz_joystick_menu_activation);
        glz_joystick_menu_activation = false;
        press_fire(0, false);
        if (c.players == 2)
            frame([] { glz_game_over_render(); }, "game_over_full");
        TearDownPlayers();
    }
}

TEST_F(Screens, GrowingPaneCoversTheOtherPaneOnlyAsItGrows)
{
    local_players(2);
    glz_winner = 1;
    for (int step = 0; step < 30; step++)
        glz_game_over_logic();
    Shot shot = frame([] { glz_game_over_render(); });
    // The loser's pane is gone: its top-left quarter is blacked out, its
    // bottom-left quarter shows the empty-player picture (dimmed), and the
    // winner's pane covers x from 240 on.
    EXPECT_EQ(shot.lit(0, 0, 200, 120, 4), 0);
    EXPECT_GT(shot.lit(0, 300, 200, 540, 4), 200 * 240 / 2);
    EXPECT_GT(shot.lit(250, 0, 960, 120, 4), 700 * 120 * 9 / 10);
}

TEST_F(Screens, RemoteWinnerKeepsItsPaneAndFireDoesNothing)
{
    local_players(1);
    add_player(1, 700, 300, false, L(), T(), 960, 540, -1);
    KVF_VIEW *v = glz_player[1].view;
    kvf_adjust_view(v, 480, 270, 480, 270, 480, 270, KVF_FORCE_ASPECT | KVF_FILL_SCREEN);
    glz_winner = 1;
    press_fire(0, true);
    for (int step = 0; step < 5; step++)
        glz_game_over_logic();
    EXPECT_FLOAT_EQ(v->offset_x, 480);
    EXPECT_FLOAT_EQ(v->width, 480);
    EXPECT_FALSE(paused());
}

TEST_F(Screens, NoWinnerDrawsBackdropAndScoresAndFirePausesOnlyInControl)
{
    local_players(2);
    glz_player[0].flags = glz_player[1].flags = 0; // both left play in the same step
    glz_winner = -1;
    Shot shot = frame(
        [] {
            glz_game_over_logic();
            glz_game_over_render();
        },
        "game_over_no_winner");
    EXPECT_GT(shot.lit(0, 0, 960, 540, 4), 960 * 540 / 2); // the backdrop, dimmed
    EXPECT_FALSE(paused());
    // Not in control: nothing happens.
    glz_client = &remote;
    press_fire(1, true);
    glz_game_over_logic();
    EXPECT_FALSE(paused());
    glz_client = NULL;
    glz_game_over_logic();
    EXPECT_TRUE(paused());
}

int menu_proc(void *, int, KVF_GUI *) { return 1; }

TEST_F(Screens, PausedScreenDimsTheFrozenFrameUnderLogoAndMenu)
{
    local_players(1);
    Shot game = frame([] { glz_game_render(); });
    // The pause message's copy of the back buffer.
    glz_bitmap[GLZ_BITMAP_SCREENSHOT] = al_clone_bitmap(al_get_backbuffer(kvf_display));
    KVF_GUI *menu = kvf_create_gui(0, 0);
    kvf_add_gui_text_element(menu, menu_proc, "Resume Game", &glz_font[GLZ_FONT_COMIC_16], 480, 300,
                             al_map_rgb(255, 255, 255), 0);
    glz_menu[28] = menu;
    glz_current_menu = 28;
    glz_state = GLZ_STATE_GAME_PAUSED;
    Shot paused_shot = frame([] { glz_game_paused_render(); }, "paused");
    // Below the logo and away from the menu the game shows at half strength.
    int checked = 0;
    for (int y = 400; y < 540; y += 7)
        for (int x = 0; x < 960; x += 13)
            for (int ch = 0; ch < 3; ch++) {
                EXPECT_NEAR(paused_shot.at(x, y)[ch], game.at(x, y)[ch] / 2, 2) << x << "," << y;
                checked++;
            }
    EXPECT_GT(checked, 1000);
    // The logo at the top centre.
    int lw = al_get_bitmap_width(glz_bitmap[GLZ_BITMAP_MENU_LOGO]);
    EXPECT_GT(paused_shot.differing(game, 480 - lw / 2, 0, 480 + lw / 2, 40), 0);
    // A machine not in control sees no menu.
    glz_client = &remote;
    Shot watcher = frame([] { glz_game_paused_render(); });
    EXPECT_GT(paused_shot.differing(watcher, 380, 295, 580, 330), 20);
    EXPECT_EQ(paused_shot.differing(watcher, 0, 0, 960, 290), 0);
    glz_menu[28] = NULL;
    kvf_destroy_gui(menu);
}

// ---- pause-menu navigation and the simulation's records ----

// The menu's navigation as the menus module does it: read and update the
// four local controllers; counts the Fire presses it sees.
int menu_fire_presses;
bool menu_first_fire;
int menu_ticks;
void fake_menu()
{
    for (int i = 0; i < 4; i++) {
        kvf_read_controller(glz_controller[i]);
        kvf_update_controller(glz_controller[i]);
        if (glz_controller[i]->state[GLZ_BUTTON_FIRE].pressed) {
            menu_fire_presses++;
            if (menu_ticks == 0)
                menu_first_fire = true;
        }
    }
    menu_ticks++;
}

// Decoded input of slot s in step t: a pattern with presses and releases.
bool input(int t, int s, int k) { return ((t * 7 + s * 3 + k * 5) % 11) < 5; }

typedef std::vector<std::vector<std::array<bool, 5>>> Records;

Records records()
{
    Records r(GLZ_MAX_CONTROLLERS);
    for (int i = 0; i < GLZ_MAX_CONTROLLERS; i++)
        for (int k = 0; k < GLZ_CONTROLLER_BINDINGS; k++) {
            const KVF_CONTROLLER_STATE &s = glz_controller[i]->state[k];
            r[i].push_back({s.down, s.held, s.pressed, s.released, s.was_held});
        }
    return r;
}

TEST_F(Screens, PauseMenuLeavesTheSimulatedControllerRecordsAsTheLastStepLeftThem)
{
    local_players(4);
    for (int i = 0; i < 4; i++)
        for (int k = 0; k < GLZ_CONTROLLER_BINDINGS; k++) {
            glz_controller[i]->binding[k].type = KVF_CONTROLLER_BINDING_KEY;
            glz_controller[i]->binding[k].button = ALLEGRO_KEY_A + i * GLZ_CONTROLLER_BINDINGS + k;
        }
    glz_paused_menu_proc = fake_menu;
    // One match step as the match tick does it for every playing slot.
    auto step = [](int t) {
        for (int s = 0; s < 4; s++) {
            for (int k = 0; k < GLZ_NETWORK_BUTTONS; k++) {
                glz_client_game->player_controller[s]->button[k] = input(t, s, k);
                glz_controller[s]->state[k].down = input(t, s, k);
            }
            kvf_update_controller(glz_controller[s]);
        }
        glz_tick++;
    };
    auto machine = [&](bool navigates) {
        for (int i = 0; i < GLZ_MAX_CONTROLLERS; i++)
            kvf_clear_controller_state(glz_controller[i]);
        memset(kvf_key, 0, sizeof(kvf_key));
        glz_tick = 0;
        menu_fire_presses = menu_ticks = 0;
        menu_first_fire = false;
        for (int t = 0; t < 10; t++)
            step(t);
        Records at_pause = records();
        // The pause: this machine's player holds Fire on its device; the
        // pause message marks Fire of the local slots held, not pressed.
        glz_state = GLZ_STATE_GAME_PAUSED;
        glz_client = navigates ? NULL : &remote;
        int fire_key = ALLEGRO_KEY_A + GLZ_BUTTON_FIRE;
        if (navigates) {
            kvf_key[fire_key] = true;
            for (int s = 0; s < 4; s++) {
                glz_controller[s]->state[GLZ_BUTTON_FIRE].held = true;
                glz_controller[s]->state[GLZ_BUTTON_FIRE].pressed = false;
            }
        }
        for (int tick = 0; tick < 8; tick++) {
            if (navigates) {
                kvf_key[fire_key] = tick == 0 || tick == 3 || tick == 4; // let go, then a new press
                kvf_key[ALLEGRO_KEY_A + GLZ_BUTTON_DOWN] = tick % 2 == 1;
                kvf_key[ALLEGRO_KEY_A + GLZ_CONTROLLER_BINDINGS + GLZ_BUTTON_JUMP] = tick > 5;
            }
            glz_game_paused_logic();
        }
        EXPECT_EQ(records(), at_pause) << "the pause leaves the records as the last step left them";
        glz_state = GLZ_STATE_GAME; // resumed
        glz_client = NULL;
        memset(kvf_key, 0, sizeof(kvf_key));
        Records after;
        for (int t = 10; t < 13; t++) {
            step(t);
            Records r = records();
            after.insert(after.end(), r.begin(), r.end());
        }
        return after;
    };
    Records navigated = machine(true);
    EXPECT_EQ(menu_fire_presses, 1); // the pausing Fire never counts, the later press does
    EXPECT_FALSE(menu_first_fire);
    EXPECT_EQ(menu_ticks, 8);
    Records watched = machine(false);
    EXPECT_EQ(menu_ticks, 0);
    EXPECT_EQ(navigated, watched);
}

} // namespace
