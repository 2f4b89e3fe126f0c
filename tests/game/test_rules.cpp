// The rules of the game modes: a table of decisions per mode (limits, time
// up, sudden death, ties to the lowest slot, draws), what a decision does
// (state, fades, music once, profile counters) and the same decision in
// playback without the state change and the counters.
#include "test_world_fixture.h"

#include "game/network/network.h"
#include "game/profile.h"

#include <string>

namespace {

std::vector<std::string> &music_started()
{
    static std::vector<std::string> started;
    return started;
}

bool record_music(const char *path)
{
    music_started().push_back(path);
    return true;
}

class Rules : public WorldTest {
  protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        glz_client_game = sorvik_create_game("rules", SORVIK_GAME_TYPE_CONTROLLERS, GLZ_MAX_PLAYERS, 4, NULL);
        ASSERT_NE(glz_client_game, nullptr);
        memset(&glz_profiles, 0, sizeof(glz_profiles));
        glz_profiles.items = 3;
        glz_state = GLZ_STATE_GAME;
        glz_match_decided = false;
        glz_replay_playback = false;
        glz_time_left = 0;
        glz_coins_needed = 0;
        glz_tick = 1;
        music_started().clear();
        glz_music_play_proc = record_music;
        kvf_flags |= KVF_USE_SOUND;
    }
    void TearDown() override
    {
        kvf_flags &= ~KVF_USE_SOUND;
        glz_music_play_proc = kvf_play_music;
        glz_music_playing = false;
        sorvik_destroy_game(glz_client_game);
        glz_client_game = nullptr;
        glz_replay_playback = false;
        WorldTest::TearDown();
    }

    // Slot in play (or out of play) with a score; local with a profile.
    GLZ_PLAYER *slot(int i, bool active, int frags = 0, int coins = 0, int profile = -1)
    {
        GLZ_PLAYER *p = &glz_player[i];
        p->playing = true;
        p->flags = active ? GLZ_PLAYER_FLAG_ACTIVE : 0;
        p->frags = frags;
        p->coins = coins;
        p->profile = profile;
        glz_client_game->player[i]->local = profile >= 0;
        return p;
    }
};

struct Score {
    int slot;
    bool active;
    int frags, coins;
};

struct RuleCase {
    const char *name;
    int mode, frag_limit, time_limit, time_left, coins_needed;
    std::vector<Score> players;
    int winner;   // -1: none
    bool decided; // a decision was made (a winner, or a draw)
};

TEST_F(Rules, DecisionsPerMode)
{
    const RuleCase cases[] = {
        // Elimination: the last player standing.
        {"elimination, two left", 0, 0, 0, 0, 0, {{1, true, 0, 0}, {4, true, 0, 0}}, -1, false},
        {"elimination, one left", 0, 0, 0, 0, 0, {{1, false, 5, 0}, {4, true, 0, 0}}, 4, true},
        {"elimination, alone from the start", 0, 0, 0, 0, 0, {{9, true, 0, 0}}, 9, true},
        {"elimination, nobody left: a draw", 0, 0, 0, 0, 0, {{1, false, 0, 0}, {4, false, 0, 0}}, -1, true},
        // Death match: the frag limit, lowest slot first.
        {"frag limit reached", 1, 10, 0, 0, 0, {{2, true, 9, 0}, {6, true, 10, 0}}, 6, true},
        {"frag limit by two: lower slot",
         1,
         10,
         0,
         0,
         0,
         {{2, true, 11, 0}, {6, true, 10, 0}, {0, true, 3, 0}},
         2,
         true},
        {"frag limit by one out of play", 1, 10, 0, 0, 0, {{2, false, 12, 0}, {6, true, 9, 0}}, -1, false},
        {"no frag limit", 1, 0, 0, 0, 0, {{2, true, 500, 0}}, -1, false},
        // Death match: time up.
        {"time up, one ahead", 1, 0, 1, 0, 0, {{2, true, 3, 0}, {6, true, 4, 0}, {7, true, 1, 0}}, 6, true},
        {"time up, a tie: sudden death", 1, 0, 1, 0, 0, {{2, true, 3, 0}, {6, true, 3, 0}, {7, true, 1, 0}}, -1, false},
        {"time up, nobody scored", 1, 0, 1, -5, 0, {{2, true, 0, 0}, {6, true, 0, 0}}, -1, false},
        {"time up, the leader out of play",
         1,
         0,
         1,
         0,
         0,
         {{2, false, 9, 0}, {6, true, 3, 0}, {7, true, 1, 0}},
         6,
         true},
        {"time left", 1, 0, 1, 1, 0, {{2, true, 3, 0}, {6, true, 4, 0}}, -1, false},
        {"time limit off", 1, 0, 0, 0, 0, {{2, true, 3, 0}, {6, true, 4, 0}}, -1, false},
        {"limit before time", 1, 5, 1, 0, 0, {{2, true, 4, 0}, {6, true, 5, 0}, {9, true, 6, 0}}, 6, true},
        // Coin rush: the portals' count always applies, then time up with coins.
        {"coins collected", 2, 0, 0, 0, 5, {{3, true, 9, 4}, {8, true, 0, 5}}, 8, true},
        {"coins short", 2, 0, 0, 0, 5, {{3, true, 9, 4}, {8, true, 0, 4}}, -1, false},
        {"coins by two: lower slot", 2, 0, 0, 0, 5, {{3, true, 0, 6}, {8, true, 0, 5}}, 3, true},
        {"coins, time up", 2, 0, 2, 0, 5, {{3, true, 9, 2}, {8, true, 0, 3}}, 8, true},
        {"coins, time up, a tie", 2, 0, 2, 0, 5, {{3, true, 9, 3}, {8, true, 0, 3}}, -1, false},
        {"coins ignore the frag limit", 2, 1, 0, 0, 5, {{3, true, 9, 0}}, -1, false},
        // Explore and unknown modes never end by rule.
        {"explore", 7, 1, 1, 0, 1, {{3, true, 9, 9}}, -1, false},
        {"explore, nobody", 7, 0, 0, 0, 0, {}, -1, false},
        {"unknown mode", 5, 1, 1, 0, 1, {{3, true, 9, 9}}, -1, false},
    };
    for (const RuleCase &c : cases) {
        SCOPED_TRACE(c.name);
        memset(glz_player, 0, sizeof(glz_player));
        glz_option[GLZ_OPTION_GAME_MODE] = c.mode;
        glz_option[GLZ_OPTION_DEATH_MATCH_FRAGS] = c.frag_limit;
        glz_option[GLZ_OPTION_TIME_LIMIT] = c.time_limit;
        glz_time_left = c.time_left;
        glz_coins_needed = c.coins_needed;
        glz_winner = -1;
        glz_match_decided = false;
        glz_state = GLZ_STATE_GAME;
        music_started().clear();
        for (const Score &s : c.players)
            slot(s.slot, s.active, s.frags, s.coins);

        glz_process_rules();
        EXPECT_EQ(glz_winner, c.winner);
        EXPECT_EQ(glz_match_decided, c.decided);
        EXPECT_EQ(glz_state, c.decided ? GLZ_STATE_GAME_OVER : GLZ_STATE_GAME);
        EXPECT_EQ(music_started().size(), c.decided ? 1u : 0u);
        if (c.decided) {
            EXPECT_EQ(music_started()[0], "data/music/results.ogg");
        }
        // Death match and coin rush fade every other player in play; the
        // winner never fades; elimination fades nobody.
        bool fades = c.decided && (c.mode == 1 || c.mode == 2);
        for (const Score &s : c.players) {
            const GLZ_PLAYER &p = glz_player[s.slot];
            bool fading = fades && s.active && s.slot != c.winner;
            EXPECT_EQ(p.fade_timer, fading ? 30 : 0) << s.slot;
            EXPECT_EQ(p.fading_in, 0) << s.slot;
        }
        // Decided: nothing more is examined.
        glz_state = GLZ_STATE_GAME;
        glz_process_rules();
        EXPECT_EQ(glz_winner, c.winner);
        EXPECT_EQ(glz_state, GLZ_STATE_GAME);
        EXPECT_EQ(music_started().size(), c.decided ? 1u : 0u);
    }
}

TEST_F(Rules, SuddenDeathEndsInTheFirstStepWithOneLeader)
{
    glz_option[GLZ_OPTION_GAME_MODE] = GLZ_GAME_MODE_DEATH_MATCH;
    glz_option[GLZ_OPTION_TIME_LIMIT] = 1;
    GLZ_PLAYER *a = slot(1, true, 3);
    GLZ_PLAYER *b = slot(5, true, 3);
    GLZ_PLAYER *c = slot(8, true, 1);
    for (int step = 0; step < 10; step++) {
        glz_process_rules();
        EXPECT_EQ(glz_winner, -1) << step;
    }
    c->frags = 4; // the third player overtakes both, then a second one joins it
    b->frags = 4;
    glz_process_rules();
    EXPECT_EQ(glz_winner, -1);
    a->frags = 5;
    glz_process_rules();
    EXPECT_EQ(glz_winner, 1);
    EXPECT_EQ(glz_state, GLZ_STATE_GAME_OVER);
    EXPECT_EQ(a->fade_timer, 0);
    EXPECT_EQ(b->fade_timer, 30);
    EXPECT_EQ(c->fade_timer, 30);
}

TEST_F(Rules, AnEliminationDrawIsDecidedOnceAndANewMatchDecidesAgain)
{
    glz_option[GLZ_OPTION_GAME_MODE] = GLZ_GAME_MODE_ELIMINATION;
    slot(0, false, 0, 0, 0);
    slot(3, false, 0, 0, 1);
    for (int step = 0; step < 20; step++) {
        glz_process_rules();
        glz_tick++;
    }
    EXPECT_EQ(glz_winner, -1);
    EXPECT_TRUE(glz_match_decided);
    EXPECT_EQ(glz_state, GLZ_STATE_GAME_OVER);
    EXPECT_EQ(music_started().size(), 1u);
    EXPECT_EQ(glz_profiles.item[0].losses, 1u); // counted once, a loss for all
    EXPECT_EQ(glz_profiles.item[1].losses, 1u);
    EXPECT_EQ(glz_profiles.item[0].wins + glz_profiles.item[1].wins, 0u);

    // The first step of the next match (tick 0) starts over.
    glz_tick = 0;
    glz_state = GLZ_STATE_GAME;
    slot(0, true, 0, 0, 0);
    slot(3, true, 0, 0, 1);
    glz_process_rules();
    EXPECT_FALSE(glz_match_decided);
    glz_player[3].flags = 0;
    glz_tick = 1;
    glz_process_rules();
    EXPECT_EQ(glz_winner, 0);
    EXPECT_EQ(glz_profiles.item[0].wins, 1u);
    EXPECT_EQ(music_started().size(), 2u);
}

TEST_F(Rules, ProfileCountersOfTheLocalPlayers)
{
    glz_option[GLZ_OPTION_GAME_MODE] = GLZ_GAME_MODE_DEATH_MATCH;
    glz_option[GLZ_OPTION_DEATH_MATCH_FRAGS] = 3;
    glz_profiles.item[0].wins = 7;
    slot(0, true, 1, 0, 0);
    slot(2, true, 3, 0, 1);  // the winner
    slot(5, true, 2, 0, 1);  // the same profile on the same machine: a loss too
    slot(3, true, 0, 0, -1); // remote
    glz_player[3].profile = 0;
    slot(6, false, 0, 0, 2); // out of play at the end: still a loss
    slot(7, true, 0, 0, 3);  // "New Profile" (index items): nothing
    slot(9, true, 0, 0, 2);
    glz_player[9].playing = false; // not in the match
    glz_process_rules();
    ASSERT_EQ(glz_winner, 2);
    EXPECT_EQ(glz_profiles.item[0].wins, 7u);
    EXPECT_EQ(glz_profiles.item[0].losses, 1u);
    EXPECT_EQ(glz_profiles.item[1].wins, 1u);
    EXPECT_EQ(glz_profiles.item[1].losses, 1u);
    EXPECT_EQ(glz_profiles.item[2].wins, 0u);
    EXPECT_EQ(glz_profiles.item[2].losses, 1u);
    EXPECT_EQ(glz_profiles.item[3].wins + glz_profiles.item[3].losses, 0u);

    // Without a network game nobody is local.
    memset(&glz_profiles, 0, sizeof(glz_profiles));
    glz_profiles.items = 3;
    glz_winner = -1;
    glz_match_decided = false;
    SORVIK_GAME *game = glz_client_game;
    glz_client_game = nullptr;
    glz_process_rules();
    glz_client_game = game;
    EXPECT_EQ(glz_winner, 2);
    EXPECT_EQ(glz_profiles.item[1].wins, 0u);
}

TEST_F(Rules, PlaybackDecidesTheSameWithoutTheStateChangeOrTheCounters)
{
    glz_option[GLZ_OPTION_GAME_MODE] = GLZ_GAME_MODE_COIN_RUSH;
    glz_coins_needed = 2;
    glz_state = GLZ_STATE_REPLAY;
    glz_replay_playback = true;
    GLZ_PLAYER *a = slot(0, true, 0, 1, 0);
    GLZ_PLAYER *b = slot(1, true, 0, 2, 1);
    glz_process_rules();
    EXPECT_EQ(glz_winner, 1);
    EXPECT_EQ(glz_state, GLZ_STATE_REPLAY);
    EXPECT_EQ(a->fade_timer, 30);
    EXPECT_EQ(b->fade_timer, 0);
    EXPECT_EQ(music_started().size(), 1u);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(glz_profiles.item[i].wins + glz_profiles.item[i].losses, 0u) << i;

    // A silent re-run starts no music either.
    glz_winner = -1;
    glz_match_decided = false;
    glz_replay_rewind = true;
    glz_process_rules();
    glz_replay_rewind = false;
    EXPECT_EQ(glz_winner, 1);
    EXPECT_EQ(music_started().size(), 1u);
}

} // namespace
