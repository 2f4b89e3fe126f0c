// Match loading, set-up and tear-down, headless through the match driver:
// pane layouts for 1 to 4 local players, seeded spawns and generator state,
// the set-up hash in a fresh process against one after other matches,
// init/free cycles, spawn capacity, pickups, boxes, and the refusal of
// broken content without a frozen timer or half-loaded data.
#include "glz_test.h"
#include "match_driver.h"
#include "game/world/state_hash.h"

#include "game/world/world.h"
#include "game/file/database.h"
#include "game/network/network.h"
#include "game/tables.h"
#include "game/glz.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

class MatchSetup : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(glz_match_environment(extra_files())); }
    void TearDown() override { glz_match_end(); }
    virtual const char *const *extra_files() { return NULL; }
};

bool nothing_loaded()
{
    if (glz_level || glz_object || glz_object_size != 0)
        return false;
    for (const GLZ_PLAYER &p : glz_player) {
        if (p.character || p.object[0] || p.object[1] || p.object_extra || p.view || p.paintball[0].object ||
            p.paintball[GLZ_MAX_PAINTBALLS - 1].object)
            return false;
    }
    for (ALLEGRO_BITMAP *b : glz_radar_bitmap) {
        if (b)
            return false;
    }
    return true;
}

struct Pane {
    float x, y, w, h;
    int view_slot;
};

TEST_F(MatchSetup, PaneLayoutsForOneToFourLocalPlayers)
{
    // Headless, the visible area is the whole 960 by 540 virtual screen.
    const Pane full = {0, 0, 960, 540, -1};
    struct Case {
        const char *name;
        int players, local;
        bool legacy;
        int local_player, replay_player;
        std::vector<Pane> panes; // per player in slot order
    } cases[] = {
        {"watching", 3, 0, false, -1, 0, {full, full, full}},
        {"one local of three", 3, 1, false, 0, -1, {full, full, full}},
        {"two local", 3, 2, false, -1, -1, {{0, 0, 480, 540, 0}, {480, 0, 480, 540, 1}, full}},
        {"two local, legacy level", 2, 2, true, -1, -1, {{0, 0, 480, 270, 0}, {480, 270, 480, 270, 1}}},
        {"three local",
         4,
         3,
         false,
         -1,
         -1,
         {{0, 0, 480, 270, 0}, {480, 270, 480, 270, 1}, {480, 0, 480, 270, 2}, full}},
        {"four local",
         4,
         4,
         false,
         -1,
         -1,
         {{0, 0, 480, 270, 0}, {480, 270, 480, 270, 1}, {480, 0, 480, 270, 2}, {0, 270, 480, 270, 3}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GLZ_MATCH_SETUP s = glz_match_frames_setup("data/levels/arena.zql", c.players, c.local);
        ASSERT_TRUE(glz_match_start(&s));
        if (c.legacy) {
            glz_level->flags |= GLZ_LEVEL_FLAG_LEGACY;
            ASSERT_TRUE(glz_game_setup(0));
        }
        EXPECT_EQ(glz_local_player, c.local_player);
        EXPECT_EQ(glz_replay_player, c.replay_player);
        for (int p = 0; p < c.players; p++) {
            const GLZ_PLAYER &pl = glz_player[glz_match_player_slot(p)];
            ASSERT_TRUE(pl.view);
            EXPECT_EQ(pl.view->offset_x, c.panes[p].x) << "player " << p;
            EXPECT_EQ(pl.view->offset_y, c.panes[p].y) << "player " << p;
            EXPECT_EQ(pl.view->width, c.panes[p].w) << "player " << p;
            EXPECT_EQ(pl.view->height, c.panes[p].h) << "player " << p;
            EXPECT_EQ(pl.view_slot, c.panes[p].view_slot) << "player " << p;
            EXPECT_EQ(pl.view->virtual_width, c.legacy ? 640 : 960);
            EXPECT_EQ(pl.view->virtual_height, c.legacy ? 480 : 540);
            EXPECT_EQ(pl.view->flags, c.legacy ? KVF_FORCE_ASPECT : (KVF_FORCE_ASPECT | KVF_FILL_SCREEN));
            EXPECT_EQ(pl.camera_z, 120.0f);
        }
        for (int slot = c.players; slot < GLZ_MAX_PLAYERS; slot++)
            EXPECT_EQ(glz_player[slot].view, nullptr);
        glz_match_end();
    }
}

TEST_F(MatchSetup, SameSeedSameSpawnsAndGeneratorState)
{
    struct Spawns {
        std::vector<float> xy;
        uint32_t random;
        uint64_t hash;
    };
    auto run = [](int seed) {
        GLZ_MATCH_SETUP s = glz_match_frames_setup("data/levels/valley.zql", 16, 0);
        s.seed = seed;
        s.option[GLZ_OPTION_RANDOM_ITEMS] = 1;
        Spawns out;
        EXPECT_TRUE(glz_match_start(&s));
        for (const GLZ_PLAYER &p : glz_player) {
            out.xy.push_back(p.x);
            out.xy.push_back(p.y);
        }
        out.random = sorvik_random_seed;
        out.hash = glz_state_hash();
        glz_match_end();
        return out;
    };
    Spawns a = run(77), b = run(77), c = run(78);
    EXPECT_EQ(a.xy, b.xy);
    EXPECT_EQ(a.random, b.random);
    EXPECT_EQ(a.hash, b.hash);
    EXPECT_NE(a.xy, c.xy);
    EXPECT_NE(a.random, c.random);
    // Every player stands on a portal of its own.
    for (int i = 0; i < 16; i++) {
        for (int j = i + 1; j < 16; j++)
            EXPECT_FALSE(a.xy[2 * i] == a.xy[2 * j] && a.xy[2 * i + 1] == a.xy[2 * j + 1]) << i << " " << j;
    }
}

// The hash right after set-up depends on options, content and seed only:
// a fresh process and one that played matches of other sizes first agree.
TEST(MatchSetupFresh, SetupHashEqualInAFreshProcessAndAfterOtherMatches)
{
    GLZ_MATCH_SETUP target = glz_match_frames_setup("data/levels/valley.zql", 5, 1);
    target.slot[0] = 2;
    target.slot[1] = 6;
    target.slot[2] = 7;
    target.slot[3] = 11;
    target.slot[4] = 15;
    int fd[2];
    ASSERT_EQ(pipe(fd), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fd[0]);
        uint64_t h = 0;
        if (glz_match_environment(NULL) && glz_match_start(&target))
            h = glz_state_hash();
        glz_match_end();
        ssize_t n = write(fd[1], &h, sizeof(h));
        _exit(n == (ssize_t)sizeof(h) ? 0 : 1);
    }
    close(fd[1]);
    uint64_t fresh = 0;
    ASSERT_EQ(read(fd[0], &fresh, sizeof(fresh)), (ssize_t)sizeof(fresh));
    close(fd[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_NE(fresh, 0u);

    ASSERT_TRUE(glz_match_environment(NULL));
    // Earlier matches of other sizes and kinds, played for a while.
    const GLZ_MATCH_SETUP earlier[] = {
        glz_match_frames_setup("data/levels/valley.zql", 16, 4),
        glz_match_frames_setup("data/levels/factory.zql", 3, 0),
        glz_match_frames_setup("data/levels/toybox.zql", 6, 2),
    };
    for (GLZ_MATCH_SETUP s : earlier) {
        s.option[GLZ_OPTION_GAME_MODE] = GLZ_GAME_MODE_COIN_RUSH;
        s.option[GLZ_OPTION_TIME_LIMIT] = 3;
        ASSERT_TRUE(glz_match_start(&s));
        for (int step = 0; step < 120; step++) {
            uint8_t bits[16];
            glz_match_script(&s, step, bits);
            glz_match_tick(bits);
        }
        glz_match_end();
    }
    ASSERT_TRUE(glz_match_start(&target));
    EXPECT_EQ(glz_state_hash(), fresh);
    glz_match_end();
}

TEST_F(MatchSetup, InitFreeCyclesWithChangingPlayers)
{
    const struct {
        const char *level;
        int players, local;
    } cycles[] = {
        {"data/levels/arena.zql", 1, 1},  {"data/levels/valley.zql", 16, 2}, {"data/levels/factory.zql", 3, 3},
        {"data/levels/valley.zql", 9, 0}, {"data/levels/toybox.zql", 2, 1},  {"data/levels/arena.zql", 4, 4},
    };
    for (const auto &c : cycles) {
        SCOPED_TRACE(std::string(c.level) + " with " + std::to_string(c.players));
        GLZ_MATCH_SETUP s = glz_match_frames_setup(c.level, c.players, c.local);
        ASSERT_TRUE(glz_match_start(&s));
        for (int slot = 0; slot < GLZ_MAX_PLAYERS; slot++) {
            bool in = slot < c.players;
            EXPECT_EQ(glz_player[slot].playing, in);
            EXPECT_EQ(glz_player[slot].character != NULL, in);
            EXPECT_EQ((glz_player[slot].flags & GLZ_PLAYER_FLAG_ACTIVE) != 0, in);
        }
        for (int step = 0; step < 30; step++) {
            uint8_t bits[16];
            glz_match_script(&s, step, bits);
            glz_match_tick(bits);
        }
        glz_match_end();
        EXPECT_TRUE(nothing_loaded());
    }
    // Ending again with nothing loaded is harmless.
    glz_game_free_data();
    EXPECT_TRUE(nothing_loaded());
}

TEST_F(MatchSetup, ShippedLevelsOfferTheirPortalsAndValleyTakesSixteen)
{
    const struct {
        const char *level;
        int at_least;
    } levels[] = {
        {"data/levels/arena.zql", 4},
        {"data/levels/factory.zql", 4},
        {"data/levels/toybox.zql", 4},
        {"data/levels/valley.zql", 16},
    };
    for (const auto &l : levels) {
        GLZ_MATCH_SETUP s = glz_match_frames_setup(l.level, 1, 0);
        ASSERT_TRUE(glz_match_start(&s)) << l.level;
        EXPECT_GE(available_portals, l.at_least) << l.level;
        printf("%s: %d portals\n", l.level, available_portals);
        glz_match_end();
    }
    GLZ_MATCH_SETUP s = glz_match_frames_setup("data/levels/valley.zql", 16, 0);
    ASSERT_TRUE(glz_match_start(&s));
    for (int slot = 0; slot < 16; slot++)
        EXPECT_TRUE(glz_player[slot].flags & GLZ_PLAYER_FLAG_ACTIVE) << slot;
}

TEST_F(MatchSetup, EveryPlayerHasThreeBoxesOfItsOwn)
{
    GLZ_MATCH_SETUP s = glz_match_frames_setup("data/levels/valley.zql", 16, 0);
    ASSERT_TRUE(glz_match_start(&s));
    for (int slot = 0; slot < 16; slot++) {
        const GLZ_PLAYER &p = glz_player[slot];
        ASSERT_TRUE(p.object[0] && p.object[1] && p.object_extra);
        EXPECT_NE(p.object_extra, p.object[0]);
        EXPECT_NE(p.object_extra, p.object[1]);
        const int *b = p.character->state[0].box;
        // Edges are inclusive: the right edge is the last column inside.
        float w = p.object[0]->right.point[0][0] - p.object[0]->left.point[0][0] + 1;
        float ew = p.object_extra->right.point[0][0] - p.object_extra->left.point[0][0] + 1;
        EXPECT_EQ(w, (float)b[2]);
        EXPECT_EQ(ew, b[2] <= 24 ? (float)b[2] : (float)(b[2] - 24));
        // The ducking box shares the standing box's bottom.
        EXPECT_EQ(p.object[1]->bottom.point[0][1], p.object[0]->bottom.point[0][1]);
        for (const GLZ_PAINTBALL &pb : p.paintball)
            ASSERT_TRUE(pb.object);
    }
}

TEST_F(MatchSetup, RandomItemsWithOnlySplitterMakeEveryPickupASplitter)
{
    GLZ_MATCH_SETUP s = glz_match_frames_setup("data/levels/toybox.zql", 2, 0);
    for (int i = GLZ_OPTION_AMMO_NORMAL; i <= GLZ_OPTION_POWER_UP_TURBO; i++)
        s.option[i] = 0;
    s.option[GLZ_OPTION_AMMO_SPLITTER] = 1;
    s.option[GLZ_OPTION_RANDOM_ITEMS] = 1;
    ASSERT_TRUE(glz_match_start(&s));
    int pickups = 0;
    for (int i = 0; i < glz_object_size; i++) {
        const GLZ_OBJECT &o = glz_object[i];
        if (!(o.flags & GLZ_OBJECT_FLAG_ACTIVE))
            continue;
        EXPECT_NE(o.type, GLZ_OBJECT_TYPE_PORTAL);
        bool pickup = (o.type >= 2 && o.type <= 10) || o.type == 28 || (o.type >= 36 && o.type <= 39);
        if (pickup) {
            EXPECT_EQ(o.type, GLZ_OBJECT_TYPE_AMMO_SPLITTER);
            pickups++;
        }
    }
    EXPECT_GT(pickups, 0);
    // Without random items the disabled kinds leave and Splitter stays.
    s.option[GLZ_OPTION_RANDOM_ITEMS] = 0;
    ASSERT_TRUE(glz_match_start(&s));
    for (int i = 0; i < glz_object_size; i++) {
        const GLZ_OBJECT &o = glz_object[i];
        if (!(o.flags & GLZ_OBJECT_FLAG_ACTIVE))
            continue;
        bool pickup = (o.type >= 2 && o.type <= 10) || o.type == 28 || (o.type >= 36 && o.type <= 39);
        if (pickup) {
            EXPECT_EQ(o.type, GLZ_OBJECT_TYPE_AMMO_SPLITTER);
        }
    }
    // No kind enabled: random items leave no pickup (and divide by nothing).
    s.option[GLZ_OPTION_AMMO_SPLITTER] = 0;
    s.option[GLZ_OPTION_RANDOM_ITEMS] = 1;
    ASSERT_TRUE(glz_match_start(&s));
    for (int i = 0; i < glz_object_size; i++) {
        const GLZ_OBJECT &o = glz_object[i];
        bool pickup = (o.type >= 2 && o.type <= 10) || o.type == 28 || (o.type >= 36 && o.type <= 39);
        EXPECT_FALSE((o.flags & GLZ_OBJECT_FLAG_ACTIVE) && pickup);
    }
}

TEST_F(MatchSetup, ModesSetTimeCoinsAndLife)
{
    struct Case {
        int mode, time_limit;
        int time_left, life;
        bool coins;
    } cases[] = {
        {GLZ_GAME_MODE_EXPLORE, 3, 0, 0, false}, // first: the level's own coins
        {GLZ_GAME_MODE_ELIMINATION, 3, 0, 2, false},
        {GLZ_GAME_MODE_DEATH_MATCH, 3, 3 * 3600, 5, false},
        {GLZ_GAME_MODE_COIN_RUSH, 2, 2 * 3600, 5, true},
    };
    int level_coins = -1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        GLZ_MATCH_SETUP s = glz_match_frames_setup("data/levels/arena.zql", 2, 0);
        s.option[GLZ_OPTION_GAME_MODE] = c.mode;
        s.option[GLZ_OPTION_TIME_LIMIT] = c.time_limit;
        s.option[GLZ_OPTION_ELIMINATION_HITS] = 2;
        s.option[GLZ_OPTION_LIFE] = 5;
        s.option[GLZ_OPTION_STOCK_NORMAL] = 0;
        s.option[GLZ_OPTION_STOCK_MINE] = 7;
        ASSERT_TRUE(glz_match_start(&s));
        EXPECT_EQ(glz_time_left, c.time_left);
        EXPECT_EQ(glz_winner, -1);
        EXPECT_EQ(glz_tick, 0);
        int coins = 0;
        for (int i = 0; i < glz_object_size; i++) {
            if ((glz_object[i].flags & GLZ_OBJECT_FLAG_ACTIVE) && glz_object[i].type == GLZ_OBJECT_TYPE_COIN)
                coins++;
        }
        if (level_coins < 0)
            level_coins = coins;
        // Coin Rush adds one coin on every portal.
        EXPECT_EQ(coins - level_coins, c.coins ? available_portals : 0);
        EXPECT_EQ(glz_coins_needed, c.coins ? available_portals : 0);
        for (int p = 0; p < 2; p++) {
            const GLZ_PLAYER &pl = glz_player[p];
            EXPECT_EQ(pl.life, c.life);
            EXPECT_EQ(pl.ammo[GLZ_AMMO_TYPE_MINE], 7);
            EXPECT_EQ(pl.weapon, GLZ_AMMO_TYPE_MINE); // the first kind with ammunition
            EXPECT_EQ(pl.flags, GLZ_PLAYER_FLAG_ACTIVE);
            EXPECT_EQ(pl.fade_timer, 1);
            EXPECT_EQ(pl.fading_in, 1);
            EXPECT_EQ(pl.target, -1);
            EXPECT_EQ(pl.coins, 0);
        }
        glz_match_end();
    }
}

TEST_F(MatchSetup, RespawnKeepsFragsAndTakesLifeAndStockAgain)
{
    GLZ_MATCH_SETUP s = glz_match_frames_setup("data/levels/valley.zql", 3, 0);
    s.option[GLZ_OPTION_LIFE] = 4;
    s.option[GLZ_OPTION_STOCK_SEEKER] = 6;
    ASSERT_TRUE(glz_match_start(&s));
    GLZ_PLAYER *p = &glz_player[1];
    p->flags = 0;
    p->frags = 5;
    p->coins = 2;
    p->hits = 9;
    p->life = 0;
    p->ammo[GLZ_AMMO_TYPE_NORMAL] = 0;
    p->paintball[3].flags = GLZ_PAINTBALL_FLAG_ACTIVE;
    p->vx = 3;
    uint32_t before = sorvik_random_seed;
    ASSERT_EQ(glz_game_spawn_player(p), 1);
    EXPECT_NE(sorvik_random_seed, before); // the portal was drawn
    EXPECT_EQ(p->frags, 5);
    EXPECT_EQ(p->coins, 2);
    EXPECT_EQ(p->hits, 9);
    EXPECT_EQ(p->life, 4);
    EXPECT_EQ(p->ammo[GLZ_AMMO_TYPE_NORMAL], s.option[GLZ_OPTION_STOCK_NORMAL]);
    EXPECT_EQ(p->ammo[GLZ_AMMO_TYPE_SEEKER], 6);
    EXPECT_EQ(p->paintball[3].flags, 0);
    EXPECT_EQ(p->vx, 0.0f);
    EXPECT_EQ(p->flags, GLZ_PLAYER_FLAG_ACTIVE);
    // Boxes moved twice: the previous position is the new one.
    EXPECT_EQ(p->object[0]->old_x, p->object[0]->x);
    EXPECT_EQ(p->object[0]->old_y, p->object[0]->y);
    EXPECT_EQ(p->object[0]->x, p->x);
}

} // namespace
