// Player contact: the push table, the landing bounce with the crush hold by
// slot order, stomps, hits with the one elimination they credit, and the
// coins a Coin Rush player drops with their exact generator draws.
#include "weapon_fixture.h"

#include <math.h>

namespace {

class Contact : public WeaponWorld {
  protected:
    // Self at x after a move from x - 15 (so it came from the left), other at 100.
    void side_by_side(GLZ_PLAYER *self, GLZ_PLAYER *other, float x)
    {
        place(other, 100, 64);
        place(self, x - 15, 64);
        self->x = x;
        move_boxes(self);
    }
    // Upper at y 0 and lower at y 20; self has just moved 10 toward the other.
    void stacked(GLZ_PLAYER *self, GLZ_PLAYER *other, bool self_upper)
    {
        GLZ_PLAYER *upper = self_upper ? self : other, *lower = self_upper ? other : self;
        place(upper, 64, 0);
        place(lower, 64, 20);
        float d = self_upper ? 10.0f : -10.0f;
        place(self, 64, self->y - d);
        self->y += d;
        move_boxes(self);
    }
};

} // namespace

TEST_F(Contact, PushSharesTheSpeedWithinFive)
{
    struct Case {
        float other_vx, self_vx, direction;
        float other_after, self_after;
    } cases[] = {
        {0, 4, 1, 4, 4},                        // a standing player takes the walker's speed
        {0.1f, 3, 0, 0.1f + 3.0f, 0.1f + 3.0f}, // 0.1 still counts as standing
        {-0.1f, 3, 0, -0.1f + 3.0f, -0.1f + 3.0f},
        {-3, 4, 1, -1, -1}, // pushing against each other: half the pusher's speed
        {0.2f, 2, 0.5f, 0.2f + 1.0f, 0.2f + 1.0f},
        {3, 4, 0, 3, 3},    // no input: the other's speed stays and is shared
        {3, 4, 0.1f, 3, 3}, // |direction| must exceed 0.1
        {4, 4, 1, 5, 5},    // clamped
        {-4.5f, -4, -1, -5, -5},
        {0, 6, 0, 5, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.other_vx << " " << c.self_vx << " " << c.direction);
        GLZ_PLAYER *self = make_player(1, 0, 0), *other = make_player(2, 0, 0);
        side_by_side(self, other, 85);
        ASSERT_TRUE(kvf_check_object_collision(self->object[0], other->object[0]));
        float expected_x = kvf_get_object_collision_x(self->object[0], other->object[0]);
        self->vx = c.self_vx;
        self->direction = c.direction;
        other->vx = c.other_vx;
        glz_handle_player_to_player_collision_x(self, other);
        EXPECT_EQ(other->vx, c.other_after);
        EXPECT_EQ(self->vx, c.self_after);
        EXPECT_EQ(self->x, expected_x);
        EXPECT_LT(self->x, 85.0f) << "put back against the other's left side";
        TearDown();
        SetUp();
    }
}

TEST_F(Contact, EveryOverlappingPlayerInPlayIsPushed)
{
    GLZ_PLAYER *self = make_player(0, 0, 0);
    GLZ_PLAYER *still[4];
    for (int i = 0; i < 4; i++)
        still[i] = make_player(3 + i, 0, 0);
    for (int i = 0; i < 4; i++)
        place(still[i], 100, 64);
    // The first push puts self back against still[0] (its boxes move with
    // it), so the fading-in player stands one pixel further in to overlap it then.
    place(still[2], 99, 64);
    place(self, 70, 64);
    self->x = 85;
    move_boxes(self);
    self->vx = 4;
    still[1]->fade_timer = 12; // fading out: passed through
    still[2]->fade_timer = 12; // fading in: solid
    still[2]->fading_in = 1;
    still[3]->flags = 0; // not in play
    glz_handle_player_to_player_collisions_x(self);
    EXPECT_EQ(still[0]->vx, 4.0f);
    EXPECT_EQ(still[1]->vx, 0.0f);
    EXPECT_EQ(still[2]->vx, 4.0f);
    EXPECT_EQ(still[3]->vx, 0.0f);
}

TEST_F(Contact, LandingBouncesTheUpperAndCrushesTheLowerBySlotOrder)
{
    struct Case {
        const char *name;
        int self, other;
        bool self_upper;
        int lower_state, upper_state;
        bool lower_legacy, upper_legacy;
        int lower_after, crush, upper_after;
        bool upper_tick_reset;
    } cases[] = {
        {"lower slot higher", 1, 5, true, 1, 48, false, false, 65, 3, 32, true},
        {"lower slot lower", 5, 1, true, 1, 48, false, false, 65, 2, 32, true},
        {"self below", 2, 6, false, 28, 50, false, false, 76, 2, 34, true},
        {"self below, higher slot", 9, 6, false, 16, 58, false, false, 64, 3, 42, true},
        {"falling lower is not crushed", 1, 5, true, 53, 48, false, false, 53, 0, 32, true},
        {"ducking lower is not crushed", 1, 5, true, 70, 48, false, false, 70, 0, 32, true},
        {"upper already jumping", 1, 5, true, 0, 39, false, false, 64, 3, 39, false},
        {"legacy lower facing left", 1, 5, true, 28, 48, true, false, 76, 3, 32, true},
        {"legacy lower facing right", 1, 5, true, 6, 48, true, false, 64, 3, 32, true},
        {"legacy upper facing left", 1, 5, true, 0, 60, false, true, 64, 3, 44, true},
        {"legacy upper aiming up right", 1, 5, true, 0, 54, false, true, 64, 3, 32, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GLZ_PLAYER *self = make_player(c.self, 0, 0, c.self_upper ? c.upper_legacy : c.lower_legacy);
        GLZ_PLAYER *other = make_player(c.other, 0, 0, c.self_upper ? c.lower_legacy : c.upper_legacy);
        GLZ_PLAYER *upper = c.self_upper ? self : other, *lower = c.self_upper ? other : self;
        stacked(self, other, c.self_upper);
        upper->state = c.upper_state;
        lower->state = c.lower_state;
        upper->tick = lower->tick = 7;
        upper->flags |= GLZ_PLAYER_FLAG_ON_GROUND;
        upper->vy = 5;
        lower->vy = 3;
        float expected_y = kvf_get_object_collision_y(self->object[0], other->object[0]);
        glz_handle_player_to_player_collision_y(self, other);
        EXPECT_EQ(upper->vy, -15.0f);
        EXPECT_EQ(lower->vy, 0.0f);
        EXPECT_EQ(self->y, expected_y);
        EXPECT_EQ(lower->state, c.lower_after);
        EXPECT_EQ(lower->crush_timer, c.crush);
        EXPECT_EQ(lower->tick, c.crush ? 0 : 7);
        EXPECT_EQ(upper->state, c.upper_after);
        EXPECT_EQ(upper->tick, c.upper_tick_reset ? 0 : 7);
        EXPECT_FALSE(upper->flags & GLZ_PLAYER_FLAG_ON_GROUND);
        EXPECT_EQ(lower->life, 3) << "no stomp option";
        TearDown();
        SetUp();
    }
}

TEST_F(Contact, LevelTopsMakeTheOtherPlayerTheUpperOne)
{
    GLZ_PLAYER *self = make_player(3, 64, 40), *other = make_player(4, 70, 40);
    self->state = other->state = 0;
    glz_handle_player_to_player_collision_y(self, other);
    EXPECT_EQ(other->vy, -15.0f);
    EXPECT_EQ(self->vy, 0.0f);
    EXPECT_EQ(self->state, 64);
    EXPECT_EQ(self->crush_timer, 2);
    EXPECT_EQ(other->state, 32);
}

TEST_F(Contact, StompHitsEvenWhileTheHitTimerRuns)
{
    struct Case {
        int stomp, life, hit_timer;
        int life_after, hits, frags, hit_timer_after;
    } cases[] = {
        {1, 3, 20, 2, 1, 0, 30},  // not held back by the hit timer
        {1, 1, 0, 0, 1, 1, 30},   // the last life: one frag
        {1, 0, 10, -1, 1, 0, 30}, // already out: a hit, but no second frag
        {0, 3, 0, 3, 0, 0, 0},    // stomping off
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.life * 10 + c.stomp);
        glz_option[GLZ_OPTION_STOMP] = c.stomp;
        GLZ_PLAYER *self = make_player(1, 0, 0), *other = make_player(5, 0, 0);
        stacked(self, other, true);
        other->life = c.life;
        other->hit_timer = c.hit_timer;
        glz_handle_player_to_player_collisions_y(self);
        EXPECT_EQ(other->life, c.life_after);
        EXPECT_EQ(self->hits, c.hits);
        EXPECT_EQ(self->frags, c.frags);
        EXPECT_EQ(other->hit_timer, c.hit_timer_after ? c.hit_timer_after : c.hit_timer);
        EXPECT_EQ(other->times_hit, c.hits);
        TearDown();
        SetUp();
    }
}

TEST_F(Contact, HitCreditsOneEliminationAndCountsLiveStatistics)
{
    make_local_game(2);
    GLZ_PLAYER *victim = make_player(1, 0, 0);
    victim->profile = 3;
    victim->life = 2;
    glz_player_receive_hit(victim, 4);
    EXPECT_EQ(victim->life, 1);
    EXPECT_EQ(victim->hit_timer, 30);
    EXPECT_EQ(glz_player[4].hits, 1);
    EXPECT_EQ(glz_player[4].frags, 0);
    EXPECT_EQ(victim->times_hit, 1);
    EXPECT_EQ(glz_profiles.item[3].times_hit, 1u);
    glz_player_receive_hit(victim, 4);
    EXPECT_EQ(glz_player[4].frags, 1);
    glz_player_receive_hit(victim, 4);
    glz_player_receive_hit(victim, 6);
    EXPECT_EQ(victim->life, -2);
    EXPECT_EQ(glz_player[4].frags, 1) << "an eliminated player is not eliminated again";
    EXPECT_EQ(glz_player[6].frags, 0);
    EXPECT_EQ(glz_player[4].hits, 3);
    EXPECT_EQ(glz_player[6].hits, 1);

    // Hitting oneself takes life and counts the hit, never a frag.
    GLZ_PLAYER *self = make_player(0, 0, 0);
    self->life = 1;
    glz_player_receive_hit(self, 0);
    EXPECT_EQ(self->life, 0);
    EXPECT_EQ(self->hits, 1);
    EXPECT_EQ(self->frags, 0);

    // During a replay neither the profile nor the match count it.
    glz_replay_player = 2;
    glz_player_receive_hit(victim, 4);
    EXPECT_EQ(victim->times_hit, 4);
    EXPECT_EQ(glz_profiles.item[3].times_hit, 4u);
    glz_replay_player = -1;
    // A player slot that is not local counts only in the match.
    GLZ_PLAYER *remote = make_player(7, 0, 0);
    remote->profile = 3;
    glz_player_receive_hit(remote, 4);
    EXPECT_EQ(remote->times_hit, 1);
    EXPECT_EQ(glz_profiles.item[3].times_hit, 4u);
}

TEST_F(Contact, CoinRushEliminationDropsEveryCoinWithItsOwnDraws)
{
    KVF_ANIMATION *coin_animation = make_animation(16, 16, 5, al_map_rgba_f(1, 1, 0, 1));
    glz_object_animation[GLZ_OBJECT_TYPE_COIN] = coin_animation;
    glz_option[GLZ_OPTION_GAME_MODE] = GLZ_GAME_MODE_COIN_RUSH;
    GLZ_PLAYER *victim = make_player(2, 200, 100);
    victim->life = 1;
    victim->coins = 3;
    glz_object[1].flags = GLZ_OBJECT_FLAG_ACTIVE; // taken: the coins go to 0, 2 and 3

    sorvik_srand(777);
    glz_player_receive_hit(victim, 5);
    EXPECT_EQ(victim->coins, 0);
    EXPECT_EQ(glz_player[5].frags, 1);
    EXPECT_EQ(sorvik_random_seed, state_after(777, "drdrdr")) << "one angle and one spin per coin";

    sorvik_srand(777);
    const int slots[3] = {0, 2, 3};
    for (int slot : slots) {
        SCOPED_TRACE(slot);
        GLZ_OBJECT *coin = &glz_object[slot];
        float angle = (float)(sorvik_drand() * M_PI + 3 * M_PI / 2 - M_PI / 2);
        int spin = sorvik_rand() % 5;
        EXPECT_TRUE(coin->flags & GLZ_OBJECT_FLAG_ACTIVE);
        EXPECT_EQ(coin->type, GLZ_OBJECT_TYPE_COIN);
        EXPECT_EQ(coin->x, 200 + 16.0f - 8);
        EXPECT_EQ(coin->y, 100 + 16.0f - 8);
        EXPECT_EQ(coin->vx, (float)(cos((double)angle) * 6));
        EXPECT_EQ(coin->vy, (float)(sin((double)angle) * 6));
        EXPECT_LE(coin->vy, 0.0f) << "thrown upward";
        EXPECT_EQ(coin->tick, spin);
        EXPECT_EQ(coin->object->x, coin->x);
        EXPECT_EQ(coin->object->y, coin->y);
        EXPECT_EQ(coin->object->right.point[0][0], 15.0f);
    }
    EXPECT_FALSE(glz_object[4].flags & GLZ_OBJECT_FLAG_ACTIVE);
    EXPECT_NE(glz_object[0].vx, glz_object[2].vx);

    // A full pool makes no coin and draws nothing; the coins still go.
    for (int i = 0; i < glz_object_size; i++)
        glz_object[i].flags = GLZ_OBJECT_FLAG_ACTIVE;
    GLZ_PLAYER *full = make_player(3, 0, 0);
    full->life = 1;
    full->coins = 4;
    sorvik_srand(99);
    glz_player_receive_hit(full, 5);
    EXPECT_EQ(full->coins, 0);
    EXPECT_EQ(sorvik_random_seed, 99u);

    // Outside Coin Rush the coins stay.
    glz_option[GLZ_OPTION_GAME_MODE] = GLZ_GAME_MODE_DEATH_MATCH;
    GLZ_PLAYER *other = make_player(4, 0, 0);
    other->life = 1;
    other->coins = 2;
    glz_player_receive_hit(other, 5);
    EXPECT_EQ(other->coins, 2);

    glz_object_animation[GLZ_OBJECT_TYPE_COIN] = nullptr;
    kvf_destroy_animation(coin_animation);
}

TEST_F(Contact, DroppedCoinStillDrawsWithoutItsAnimation)
{
    GLZ_PLAYER *p = make_player(0, 0, 0);
    sorvik_srand(5);
    glz_player_drop_coin(p);
    EXPECT_EQ(sorvik_random_seed, state_after(5, "dr"));
    EXPECT_EQ(glz_object[0].tick, 0);
}
