// The game-over choices on a real local match: Rematch sets the same match
// up again (equal state hash after set-up), Play Again a new one with a new
// seed, and Resume goes on from the paused step, all through the network
// game's own message callback.
#include "glz_test.h"
#include "match_driver.h"
#include "game/world/state_hash.h"

#include "game/glz.h"
#include "game/interface/menu.h"
#include "game/network/network.h"
#include "game/tables.h"

#include <gtest/gtest.h>

namespace {

class MenuMatch : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(glz_match_environment(NULL));
        glz_menu_initialize();
        setup = glz_match_default_setup();
        setup.players = 2;
        setup.local = 2;
        setup.level = "data/levels/arena.zql";
        ASSERT_TRUE(glz_match_start(&setup));
        glz_state = GLZ_STATE_GAME;
        after_setup = glz_state_hash();
        // From here on the front end follows the network game as it does in
        // play.
        glz_client_game->callback = glz_game_channel_callback;
    }
    void TearDown() override
    {
        if (glz_client_game)
            glz_client_game->callback = NULL;
        glz_match_end();
        for (int i = 0; i < GLZ_MAX_MENUS; i++) {
            kvf_destroy_gui(glz_menu[i]);
            glz_menu[i] = NULL;
        }
    }
    void play(int steps)
    {
        uint8_t bits[GLZ_MATCH_MAX_PLAYERS];
        for (int i = 0; i < steps; i++) {
            glz_match_script(&setup, i, bits);
            glz_match_tick(bits);
        }
    }
    // The rules decided a winner and a local player's Fire paused.
    void game_over()
    {
        glz_state = GLZ_STATE_GAME_OVER;
        sorvik_pause_game(glz_client_game);
        ASSERT_EQ(glz_state, GLZ_STATE_GAME_PAUSED);
        ASSERT_EQ(glz_current_menu, GLZ_MENU_GAME_OVER);
    }
    GLZ_MATCH_SETUP setup;
    uint64_t after_setup = 0;
};

TEST_F(MenuMatch, RematchSetsTheSameMatchUpAgainAndPlayAgainANewOne)
{
    play(120);
    ASSERT_NE(glz_state_hash(), after_setup);
    game_over();
    int seed = glz_seed;
    glz_menu_proc_game_rematch(NULL, 0, NULL);
    EXPECT_EQ(glz_end_game_option, GLZ_END_GAME_REMATCH);
    EXPECT_EQ(glz_state, GLZ_STATE_GAME);
    EXPECT_EQ(glz_seed, seed);
    EXPECT_EQ(glz_state_hash(), after_setup);

    play(60);
    game_over();
    glz_menu_proc_game_play_again(NULL, 0, NULL);
    EXPECT_EQ(glz_end_game_option, GLZ_END_GAME_PLAY_AGAIN);
    EXPECT_EQ(glz_state, GLZ_STATE_GAME);
    EXPECT_NE(glz_seed, seed);
    EXPECT_NE(glz_state_hash(), after_setup);
}

TEST_F(MenuMatch, ResumeGoesOnFromThePausedStep)
{
    play(90);
    uint64_t paused_at = glz_state_hash();
    sorvik_pause_game(glz_client_game); // Escape
    ASSERT_EQ(glz_current_menu, GLZ_MENU_GAME);
    glz_game_paused_logic();
    glz_game_paused_logic();
    EXPECT_EQ(glz_state_hash(), paused_at); // nothing of the match runs
    glz_menu_proc_game_resume(NULL, 0, NULL);
    EXPECT_EQ(glz_state, GLZ_STATE_GAME);
    EXPECT_EQ(glz_state_hash(), paused_at);
    play(10);
    EXPECT_NE(glz_state_hash(), paused_at);
}

TEST_F(MenuMatch, EndGameLeavesToTheMainMenuWithAnEmptyHistory)
{
    glz_previous_menu[0] = GLZ_MENU_MAIN;
    glz_previous_menu[1] = GLZ_MENU_PLAY;
    glz_menu_stack_size = 2;
    play(30);
    sorvik_pause_game(glz_client_game);
    glz_menu_proc_game_end(NULL, 0, NULL);
    EXPECT_EQ(glz_state, GLZ_STATE_MENU);
    EXPECT_EQ(glz_current_menu, GLZ_MENU_MAIN);
    EXPECT_EQ(glz_menu_stack_size, 0);
    EXPECT_EQ(glz_client_game->state, SORVIK_GAME_STATE_OFF);
}

} // namespace
