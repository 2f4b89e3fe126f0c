// Firing: cadence with and without Turbo, the last shot, a full pool, the
// muzzle snap out of walls per aim, the weapon wheel, the seeker's target
// search and the Coin Rush arrow; and the options the weapons rely on.
#include "weapon_fixture.h"

#include <math.h>
#include <vector>

namespace {

typedef WeaponWorld Weapon;

// Steps (0 = first) in which a shot leaves while Fire is held throughout.
std::vector<int> fire_steps(GLZ_PLAYER *p, int steps)
{
    std::vector<int> shots;
    for (int s = 0; s < steps; s++) {
        int before = p->shots;
        glz_player_fire_logic(p);
        if (p->shots != before)
            shots.push_back(s);
    }
    return shots;
}

} // namespace

TEST_F(Weapon, HoldingFireShootsEvery35StepsOr18WithTurbo)
{
    struct Case {
        bool turbo;
        std::vector<int> shots;
    } cases[] = {{false, {0, 35, 70}}, {true, {0, 18, 36, 54}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.turbo);
        GLZ_PLAYER *p = make_player(0, 64, 64);
        p->ammo[GLZ_AMMO_TYPE_NORMAL] = 99;
        p->flags |= c.turbo ? GLZ_PLAYER_FLAG_TURBO : 0;
        hold(0, GLZ_BUTTON_FIRE, true);
        EXPECT_EQ(fire_steps(p, c.turbo ? 55 : 71), c.shots);
        EXPECT_EQ(p->ammo[GLZ_AMMO_TYPE_NORMAL], 99 - (int)c.shots.size());
        TearDown();
        SetUp();
    }
}

TEST_F(Weapon, TurboCountdownRunsOnBelowZero)
{
    GLZ_PLAYER *p = make_player(0, 64, 64);
    p->flags |= GLZ_PLAYER_FLAG_TURBO;
    p->fire_timer = 35;
    std::vector<int> seen;
    for (int i = 0; i < 20; i++) {
        glz_player_fire_logic(p);
        seen.push_back(p->fire_timer);
    }
    // Odd values: 25 and 9 are passed (the reload sounds), then 1, -1, -3 ...
    EXPECT_EQ(seen[4], 25);
    EXPECT_EQ(seen[12], 9);
    EXPECT_EQ(seen[16], 1);
    EXPECT_EQ(seen[17], -1);
    EXPECT_EQ(seen[19], -5);
    // Without Turbo a timer at 0 stays there.
    p->flags &= ~GLZ_PLAYER_FLAG_TURBO;
    p->fire_timer = 0;
    glz_player_fire_logic(p);
    EXPECT_EQ(p->fire_timer, 0);
}

TEST_F(Weapon, LastShotSwitchesOrKeepsTheWeapon)
{
    struct Case {
        const char *name;
        int ammo[8];
        int weapon;
        int fire_timer;
        bool turbo;
        int weapon_after, previous_after, fire_timer_after, display_after;
    } cases[] = {
        // The only stocked weapon cycles back to itself; no reload, no highlight.
        {"only weapon", {0, 0, 0, 1, 0, 0, 0, 0}, 3, 0, false, 3, 3, 0, 0},
        {"only weapon, timer below 0", {0, 0, 0, 0, 0, 0, 0, 1}, 7, -3, true, 7, 7, -5, 0},
        // Another stocked type is taken (wrapping past 7), reload 35 counted down once.
        {"next type", {0, 0, 1, 0, 0, 4, 0, 0}, 2, 0, false, 5, 2, 34, 32},
        {"wraps", {2, 0, 0, 0, 0, 0, 0, 1}, 7, 0, false, 0, 7, 34, 32},
        {"ammunition left", {0, 0, 0, 0, 3, 0, 0, 0}, 4, 0, false, 4, 0, 34, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GLZ_PLAYER *p = make_player(0, 64, 64);
        memcpy(p->ammo, c.ammo, sizeof(p->ammo));
        p->weapon = c.weapon;
        p->fire_timer = c.fire_timer;
        p->flags |= c.turbo ? GLZ_PLAYER_FLAG_TURBO : 0;
        hold(0, GLZ_BUTTON_FIRE, true);
        glz_player_fire_logic(p);
        EXPECT_EQ(p->shots, 1);
        EXPECT_EQ(p->weapon, c.weapon_after);
        EXPECT_EQ(p->previous_weapon, c.previous_after);
        EXPECT_EQ(p->fire_timer, c.fire_timer_after);
        EXPECT_EQ(p->weapon_display_timer, c.display_after);
        TearDown();
        SetUp();
    }
}

TEST_F(Weapon, FireNeedsAmmunitionReloadAndNoWinner)
{
    GLZ_PLAYER *p = make_player(0, 64, 64);
    p->ammo[0] = 5;
    glz_player_fire_logic(p);
    EXPECT_EQ(p->shots, 0) << "Fire not held";
    hold(0, GLZ_BUTTON_FIRE, true);
    p->fire_timer = 1;
    glz_player_fire_logic(p);
    EXPECT_EQ(p->shots, 0) << "reloading";
    glz_winner = 3;
    glz_player_fire_logic(p);
    EXPECT_EQ(p->shots, 0) << "winner decided";
    glz_winner = -1;
    glz_player_fire_logic(p);
    EXPECT_EQ(p->shots, 1);
    p->ammo[0] = 0;
    p->fire_timer = 0;
    glz_player_fire_logic(p);
    EXPECT_EQ(p->shots, 1) << "no ammunition";
}

TEST_F(Weapon, ShotLeavesTheMuzzleWithTheAimAndItsKind)
{
    GLZ_PLAYER *p = make_player(2, 100, 200);
    p->layer = 0;
    p->state = GLZ_CHARACTER_STATE_JUMP_L_UL; // 45: aim UL
    p->weapon = GLZ_AMMO_TYPE_REFLECTOR;
    p->ammo[GLZ_AMMO_TYPE_REFLECTOR] = 2;
    hold(2, GLZ_BUTTON_FIRE, true);
    glz_player_fire_logic(p);
    GLZ_PAINTBALL *pb = &p->paintball[0];
    ASSERT_TRUE(pb->flags & GLZ_PAINTBALL_FLAG_ACTIVE);
    EXPECT_EQ(pb->x, 120.0f);
    EXPECT_EQ(pb->y, 210.0f);
    EXPECT_EQ(pb->z, 2.0f);
    EXPECT_EQ(pb->owner, 2);
    EXPECT_EQ(pb->type, GLZ_AMMO_TYPE_REFLECTOR);
    EXPECT_EQ(pb->angle, glz_angle_table[45]);
    EXPECT_FLOAT_EQ(pb->angle, (float)(5 * M_PI / 4));
    EXPECT_EQ(pb->vx, (float)(16 * cos((double)pb->angle)));
    EXPECT_EQ(pb->vy, (float)(16 * sin((double)pb->angle)));
    EXPECT_EQ(pb->owner_grace, 4);
    EXPECT_EQ(pb->reflections, 5);
    EXPECT_EQ(pb->cx, 4.0f);
    EXPECT_EQ(pb->cy, 4.0f);
    // The box: a 6 x 6 square in the middle of the 8 x 8 image, at the shot.
    EXPECT_EQ(pb->object->left.point[0][0], 1.0f);
    EXPECT_EQ(pb->object->right.point[0][0], 6.0f);
    EXPECT_EQ(pb->object->x, 120.0f);
    EXPECT_EQ(pb->object->old_x, 120.0f);
    EXPECT_EQ(pb->object->old_y, 210.0f);
    EXPECT_EQ(p->fire_timer, 34);
    EXPECT_EQ(p->shots, 1);
}

TEST_F(Weapon, SeekerShotCarriesTheTarget)
{
    GLZ_PLAYER *p = make_player(0, 64, 64);
    p->weapon = GLZ_AMMO_TYPE_SEEKER;
    p->ammo[GLZ_AMMO_TYPE_SEEKER] = 3;
    p->target = 5;
    hold(0, GLZ_BUTTON_FIRE, true);
    glz_player_fire_logic(p);
    EXPECT_EQ(p->paintball[0].target, 5);
}

TEST_F(Weapon, FullPoolStillSoundsCountsSpendsAndReloads)
{
    GLZ_PLAYER *p = make_player(0, 64, 64);
    for (int i = 0; i < GLZ_MAX_PAINTBALLS; i++)
        p->paintball[i].flags = GLZ_PAINTBALL_FLAG_ACTIVE;
    p->ammo[0] = 10;
    hold(0, GLZ_BUTTON_FIRE, true);
    EXPECT_EQ(glz_create_paintball(0, 0, 0, 0, 0), -1);
    glz_player_fire_logic(p);
    EXPECT_EQ(p->shots, 1);
    EXPECT_EQ(p->ammo[0], 9);
    EXPECT_EQ(p->fire_timer, 34);
}

TEST_F(Weapon, ShotsCountOnlyInLiveMatchesOutsideExplore)
{
    struct Case {
        int mode, replay_player;
        bool local;
        int shots, profile_shots;
    } cases[] = {
        {0, -1, true, 1, 1}, {1, -1, false, 1, 0}, {7, -1, true, 0, 0}, {0, 0, true, 0, 0}, {2, -1, true, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode * 100 + c.replay_player);
        if (c.local)
            make_local_game(1);
        GLZ_PLAYER *p = make_player(0, 64, 64);
        p->profile = 2;
        p->ammo[0] = 5;
        glz_option[GLZ_OPTION_GAME_MODE] = c.mode;
        glz_replay_player = c.replay_player;
        hold(0, GLZ_BUTTON_FIRE, true);
        glz_player_fire_logic(p);
        EXPECT_EQ(p->shots, c.shots);
        EXPECT_EQ(glz_profiles.item[2].shots, (uint32_t)c.profile_shots);
        EXPECT_EQ(p->ammo[0], 4);
        TearDown();
        SetUp();
    }
}

// A shot starting in a solid block (column 5, row 5: x and y 160 to 191) is
// moved out against the aim; its 6 x 6 box spans 1 to 6 of the image.
TEST_F(Weapon, MuzzleSnapMovesTheShotOutOfTheWallByAim)
{
    struct Case {
        int aim;
        int flags;
        float x, y;           // shot position (muzzle)
        float snap_x, snap_y; // where it ends
    } cases[] = {
        {0, 0x0F, 159, 163, 153, 163}, // R: left, box right edge at 159
        {1, 0x0F, 159, 159, 153, 153}, // DR: left and up
        {2, 0x0F, 163, 159, 163, 153}, // D: up
        {3, 0x0F, 189, 159, 191, 153}, // DL: right and up
        {4, 0x0F, 189, 163, 191, 163}, // L: right, box left edge at 192
        {5, 0x0F, 189, 189, 191, 191}, // UL: right and down
        {6, 0x0F, 163, 189, 163, 191}, // U: down
        {7, 0x0F, 159, 189, 153, 191}, // UR: left and down
        {0, 0x00, 159, 163, 159, 163}, // open space: not moved
        {2, 0x01, 163, 159, 163, 159}, // a one-way platform never moves a shot
        {6, 0x01, 163, 189, 163, 189}, {0, 0x01, 159, 163, 159, 163},
        {0, 0x04, 159, 163, 159, 163}, // solid on one side only
        {2, 0x0C, 163, 159, 163, 159}, // a wall is not a floor
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "aim " << c.aim << " flags " << c.flags);
        set_tile(5, 5, c.flags);
        GLZ_PLAYER *p = make_player(0, 0, 0);
        p->state = c.aim; // STAND_R_<aim>
        p->character->state[c.aim].paintball.x = c.x;
        p->character->state[c.aim].paintball.y = c.y;
        p->ammo[0] = 1;
        hold(0, GLZ_BUTTON_FIRE, true);
        glz_player_fire_logic(p);
        GLZ_PAINTBALL *pb = &p->paintball[0];
        EXPECT_EQ(pb->x, c.snap_x);
        EXPECT_EQ(pb->y, c.snap_y);
        EXPECT_EQ(pb->object->x, c.snap_x);
        EXPECT_EQ(pb->object->y, c.snap_y);
        EXPECT_EQ(pb->object->old_x, c.snap_x);
        EXPECT_EQ(pb->object->old_y, c.snap_y);
        TearDown();
        SetUp();
    }
}

TEST_F(Weapon, SideCollisionNeedsEveryBitOfTheFlags)
{
    set_tile(2, 1, 0x05);
    KVF_COLLISION_OBJECT *box = kvf_create_collision_object(0, 0, 8, 8, 32, 32, 0);
    EXPECT_TRUE(glz_player_check_paintball_side_collision(&box->right, 0, 0x04, 60, 32));
    EXPECT_TRUE(glz_player_check_paintball_side_collision(&box->right, 0, 0x05, 60, 32));
    EXPECT_FALSE(glz_player_check_paintball_side_collision(&box->right, 0, 0x0C, 60, 32));
    EXPECT_FALSE(glz_player_check_paintball_side_collision(&box->right, 0, 0x04, 40, 32));
    EXPECT_FALSE(glz_player_check_paintball_side_collision(&box->right, 1, 0x04, 60, 32)) << "layer without a map";
    kvf_destroy_collision_object(box);
}

TEST_F(Weapon, WheelChoosesByEveryDirectionCombination)
{
    // Index bits: 1 Up, 2 Down, 4 Left, 8 Right.
    const int expected[16] = {
        -1,                           // none
        GLZ_AMMO_TYPE_NORMAL,         // U
        GLZ_AMMO_TYPE_SEEKER,         // D
        GLZ_AMMO_TYPE_NORMAL,         // U D
        GLZ_AMMO_TYPE_PROXIMITY_MINE, // L
        GLZ_AMMO_TYPE_GHOST,          // U L
        GLZ_AMMO_TYPE_REFLECTOR,      // D L
        GLZ_AMMO_TYPE_REFLECTOR,      // U D L
        GLZ_AMMO_TYPE_MINE,           // R
        GLZ_AMMO_TYPE_SPLITTER,       // U R
        GLZ_AMMO_TYPE_BOUNCER,        // D R
        GLZ_AMMO_TYPE_SPLITTER,       // U D R
        GLZ_AMMO_TYPE_MINE,           // L R
        GLZ_AMMO_TYPE_SPLITTER,       // U L R
        GLZ_AMMO_TYPE_BOUNCER,        // D L R
        GLZ_AMMO_TYPE_SPLITTER,       // U D L R
    };
    GLZ_PLAYER *p = make_player(0, 64, 64);
    for (int t = 0; t < 8; t++)
        p->ammo[t] = 1;
    p->weapon = GLZ_AMMO_TYPE_NORMAL;
    for (int bits = 0; bits < 16; bits++) {
        SCOPED_TRACE(bits);
        EXPECT_EQ(glz_weapon_wheel_choice(bits & 1, bits & 2, bits & 4, bits & 8), expected[bits]);
        // Through the player: open the wheel with a known selection, hold the directions.
        p->selecting = true;
        p->selection = GLZ_AMMO_TYPE_GHOST;
        hold(0, GLZ_BUTTON_SELECT, true);
        hold(0, GLZ_BUTTON_UP, bits & 1);
        hold(0, GLZ_BUTTON_DOWN, bits & 2);
        hold(0, GLZ_BUTTON_LEFT, bits & 4);
        hold(0, GLZ_BUTTON_RIGHT, bits & 8);
        glz_player_fire_logic(p);
        EXPECT_TRUE(p->selecting);
        EXPECT_EQ(p->selection, expected[bits] < 0 ? GLZ_AMMO_TYPE_GHOST : expected[bits]);
    }
}

TEST_F(Weapon, WheelChangesOnReleaseOnlyToAnotherStockedType)
{
    GLZ_PLAYER *p = make_player(0, 64, 64);
    p->ammo[GLZ_AMMO_TYPE_NORMAL] = 3;
    p->ammo[GLZ_AMMO_TYPE_MINE] = 2;
    p->weapon = GLZ_AMMO_TYPE_NORMAL;
    p->previous_weapon = 6;

    hold(0, GLZ_BUTTON_SELECT, true);
    glz_player_fire_logic(p);
    EXPECT_TRUE(p->selecting);
    EXPECT_EQ(p->selection, -1) << "opening clears the selection";
    hold(0, GLZ_BUTTON_DOWN, true); // seeker: no ammunition, not taken
    glz_player_fire_logic(p);
    EXPECT_EQ(p->selection, -1);
    hold(0, GLZ_BUTTON_DOWN, false);
    hold(0, GLZ_BUTTON_RIGHT, true); // mine
    glz_player_fire_logic(p);
    EXPECT_EQ(p->selection, GLZ_AMMO_TYPE_MINE);
    hold(0, GLZ_BUTTON_RIGHT, false);
    glz_player_fire_logic(p);
    EXPECT_EQ(p->selection, GLZ_AMMO_TYPE_MINE) << "no direction keeps the choice";
    hold(0, GLZ_BUTTON_SELECT, false);
    glz_player_fire_logic(p);
    EXPECT_FALSE(p->selecting);
    EXPECT_EQ(p->weapon, GLZ_AMMO_TYPE_MINE);
    EXPECT_EQ(p->previous_weapon, 6);
    EXPECT_EQ(p->fire_timer, 34) << "35, counted down in the same step";
    EXPECT_EQ(p->weapon_display_timer, 30);

    // Releasing on the current weapon changes nothing.
    p->fire_timer = 0;
    p->weapon_display_timer = 0;
    hold(0, GLZ_BUTTON_SELECT, true);
    hold(0, GLZ_BUTTON_RIGHT, true);
    glz_player_fire_logic(p);
    hold(0, GLZ_BUTTON_SELECT, false);
    glz_player_fire_logic(p);
    EXPECT_FALSE(p->selecting);
    EXPECT_EQ(p->fire_timer, 0);
    EXPECT_EQ(p->weapon_display_timer, 0);

    // With Turbo a wheel change starts at 33.
    p->flags |= GLZ_PLAYER_FLAG_TURBO;
    hold(0, GLZ_BUTTON_RIGHT, false);
    hold(0, GLZ_BUTTON_SELECT, true);
    hold(0, GLZ_BUTTON_UP, true);
    glz_player_fire_logic(p);
    hold(0, GLZ_BUTTON_SELECT, false);
    glz_player_fire_logic(p);
    EXPECT_EQ(p->weapon, GLZ_AMMO_TYPE_NORMAL);
    EXPECT_EQ(p->fire_timer, 33);
}

TEST_F(Weapon, NextWeaponCyclesToTheFirstStockedType)
{
    struct Case {
        int ammo[8];
        int weapon, expected;
    } cases[] = {
        {{0, 0, 0, 0, 0, 0, 0, 0}, 3, 3},  {{0, 0, 0, 0, 0, 0, 0, 0}, 0, 0}, {{1, 0, 0, 0, 0, 0, 0, 0}, 0, 0},
        {{1, 0, 0, 0, 0, 0, 1, 0}, 0, 6},  {{1, 0, 0, 0, 0, 0, 1, 0}, 6, 0}, {{0, 0, -2, 0, 0, 0, 0, 0}, 7, 2},
        {{0, 0, 0, 0, 0, 0, 0, 0}, 42, 7}, // a stray weapon number ends inside 0-7
    };
    for (const Case &c : cases) {
        GLZ_PLAYER p = {};
        memcpy(p.ammo, c.ammo, sizeof(p.ammo));
        p.weapon = c.weapon;
        glz_player_next_weapon(&p);
        EXPECT_EQ(p.weapon, c.expected) << c.weapon;
        EXPECT_EQ(p.previous_weapon, c.weapon);
    }
}

TEST_F(Weapon, SeekerTargetsTheNearestVisiblePlayerLowestSlotOnTies)
{
    GLZ_PLAYER *p = make_player(4, 500, 300);
    p->weapon = GLZ_AMMO_TYPE_SEEKER;
    p->ammo[GLZ_AMMO_TYPE_SEEKER] = 1;
    make_player(9, 600, 300); // 100 away
    make_player(2, 400, 300); // 100 away: the lower slot wins the tie
    make_player(7, 520, 300); // nearest, but cloaked
    glz_player[7].flags |= GLZ_PLAYER_FLAG_CLOAK;
    make_player(8, 510, 300); // fading
    glz_player[8].fade_timer = 5;
    make_player(11, 505, 300); // not in play
    glz_player[11].flags = 0;
    glz_player_target_logic(p);
    EXPECT_EQ(p->target, 2);
    glz_player[2].flags |= GLZ_PLAYER_FLAG_CLOAK;
    glz_player_target_logic(p);
    EXPECT_EQ(p->target, 9);
    // Fading in counts as fading.
    glz_player[9].fade_timer = 1;
    glz_player[9].fading_in = 1;
    glz_player_target_logic(p);
    EXPECT_EQ(p->target, -1);
    // Out of seekers, or another weapon: no target.
    glz_player[9].fade_timer = 0;
    p->ammo[GLZ_AMMO_TYPE_SEEKER] = 0;
    glz_player_target_logic(p);
    EXPECT_EQ(p->target, -1);
    p->ammo[GLZ_AMMO_TYPE_SEEKER] = 4;
    p->weapon = GLZ_AMMO_TYPE_NORMAL;
    glz_player_target_logic(p);
    EXPECT_EQ(p->target, -1);
    // Players farther than a million pixels are never found.
    p->weapon = GLZ_AMMO_TYPE_SEEKER;
    place(&glz_player[9], 500, 2000300);
    glz_player_target_logic(p);
    EXPECT_EQ(p->target, -1);
}

TEST_F(Weapon, CoinRushArrowShowsTheNearestCarrierOrCoin)
{
    glz_option[GLZ_OPTION_GAME_MODE] = GLZ_GAME_MODE_COIN_RUSH;
    GLZ_PLAYER *p = make_player(0, 100, 100);
    GLZ_PLAYER *carrier = make_player(3, 400, 100);
    carrier->coins = 2;
    GLZ_OBJECT *coin = &glz_object[5];
    coin->flags = GLZ_OBJECT_FLAG_ACTIVE;
    coin->type = GLZ_OBJECT_TYPE_COIN;
    coin->x = 250;
    coin->y = 100;
    kvf_recreate_collision_object(coin->object, 0, 0, 16, 16, 32, 32, 0);
    kvf_move_collision_object_xy(coin->object, 250, 100);
    GLZ_OBJECT *other = &glz_object[6]; // not a coin
    other->flags = GLZ_OBJECT_FLAG_ACTIVE;
    other->type = GLZ_OBJECT_TYPE_AMMO_NORMAL;
    other->x = 110;
    other->y = 100;

    glz_player_target_logic(p);
    EXPECT_TRUE(p->pointer_active);
    EXPECT_EQ(p->pointer_x, 250 + coin->object->top.point[0][0]);
    EXPECT_EQ(p->pointer_y, 100 + coin->object->left.point[0][1]);

    coin->flags = 0;
    glz_player_target_logic(p);
    EXPECT_TRUE(p->pointer_active);
    EXPECT_EQ(p->pointer_x, 400 + 16.0f) << "the carrier's standing box centre";
    EXPECT_EQ(p->pointer_y, 100 + 16.0f);

    carrier->flags |= GLZ_PLAYER_FLAG_CLOAK;
    glz_player_target_logic(p);
    EXPECT_FALSE(p->pointer_active);
    EXPECT_EQ(p->pointer_x, 416.0f) << "the old point stays";

    // Other modes leave the arrow alone.
    glz_option[GLZ_OPTION_GAME_MODE] = GLZ_GAME_MODE_DEATH_MATCH;
    p->pointer_active = true;
    glz_player_target_logic(p);
    EXPECT_TRUE(p->pointer_active);
}

TEST_F(Weapon, StockAndWorthOptionsAreHeldToTheirRange)
{
    for (int i = GLZ_OPTION_STOCK_NORMAL; i <= GLZ_OPTION_STOCK_GHOST; i++)
        glz_option[i] = i % 2 ? -7 : 150;
    glz_option[GLZ_OPTION_STOCK_MINE] = 42;
    glz_option[GLZ_OPTION_AMMO_WORTH] = -1;
    glz_hold_network_options();
    for (int i = GLZ_OPTION_STOCK_NORMAL; i <= GLZ_OPTION_STOCK_GHOST; i++)
        EXPECT_EQ(glz_option[i], i == GLZ_OPTION_STOCK_MINE ? 42 : i % 2 ? 0 : 99) << i;
    EXPECT_EQ(glz_option[GLZ_OPTION_AMMO_WORTH], 0);
    glz_option[GLZ_OPTION_AMMO_WORTH] = 1000;
    glz_hold_network_options();
    EXPECT_EQ(glz_option[GLZ_OPTION_AMMO_WORTH], 99);
}
