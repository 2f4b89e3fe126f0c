// Scripted moves of a current-format player on small fixture levels, with
// the exact x, y, vx, vy and state after every step. The fixture's standing
// box is 32 by 48 from the player's position, so a player standing on a
// floor whose top is row 8 (y 256) has y = 208.
#include "test_player_fixture.h"

#include <vector>

using namespace player_fixture;

namespace {

class PlayerMovement : public PlayerTest {};

#define RUN_TABLE(player, rows) run(player, rows, sizeof(rows) / sizeof(rows[0]), #rows)

TEST_F(PlayerMovement, JumpArcWithJumpHeld)
{
    row_of(8, 0, 19, SOLID);
    GLZ_PLAYER *p = place(0, 100, 208, true);
    // -15 at the jump, +1 per step in the same step already; rises while vy
    // < 0, turns to falling when vy has reached 0, falls at most 14 a step.
    const Row arc[] = {
        {J, 100, 194, 0, -14, 32}, {J, 100, 181, 0, -13, 32}, {J, 100, 169, 0, -12, 32}, {J, 100, 158, 0, -11, 32},
        {J, 100, 148, 0, -10, 32}, {J, 100, 139, 0, -9, 32},  {J, 100, 131, 0, -8, 32},  {J, 100, 124, 0, -7, 32},
        {J, 100, 118, 0, -6, 32},  {J, 100, 113, 0, -5, 32},  {J, 100, 109, 0, -4, 32},  {J, 100, 106, 0, -3, 32},
        {J, 100, 104, 0, -2, 32},  {J, 100, 103, 0, -1, 32},  {J, 100, 103, 0, 0, 32},   {J, 100, 104, 0, 1, 48},
        {J, 100, 106, 0, 2, 48},   {J, 100, 109, 0, 3, 48},   {J, 100, 113, 0, 4, 48},   {J, 100, 118, 0, 5, 48},
        {J, 100, 124, 0, 6, 48},   {J, 100, 131, 0, 7, 48},   {J, 100, 139, 0, 8, 48},   {J, 100, 148, 0, 9, 48},
        {J, 100, 158, 0, 10, 48},  {J, 100, 169, 0, 11, 48},  {J, 100, 181, 0, 12, 48},  {J, 100, 194, 0, 13, 48},
        {J, 100, 208, 0, 14, 48},  {J, 100, 208, 0, 0, 0},
    };
    RUN_TABLE(p, arc);
    EXPECT_TRUE(p->flags & GLZ_PLAYER_FLAG_ON_GROUND);
    // Holding Jump after landing does not jump again.
    step(p, J);
    EXPECT_EQ(p->y, 208.0f);
    EXPECT_EQ(p->state, 0);
}

TEST_F(PlayerMovement, ReleasingJumpPullsHarder)
{
    row_of(8, 0, 19, SOLID);
    GLZ_PLAYER *p = place(0, 100, 208, true);
    const Row arc[] = {
        {J, 100, 194, 0, -14, 32}, {0, 100, 182, 0, -12, 32}, {0, 100, 172, 0, -10, 32}, {0, 100, 164, 0, -8, 32},
        {0, 100, 158, 0, -6, 32},  {0, 100, 154, 0, -4, 32},  {0, 100, 152, 0, -2, 32},  {0, 100, 152, 0, 0, 32},
        {0, 100, 153, 0, 1, 48},   {0, 100, 155, 0, 2, 48},   {0, 100, 158, 0, 3, 48},   {0, 100, 162, 0, 4, 48},
        {0, 100, 167, 0, 5, 48},   {0, 100, 173, 0, 6, 48},   {0, 100, 180, 0, 7, 48},   {0, 100, 188, 0, 8, 48},
        {0, 100, 197, 0, 9, 48},   {0, 100, 207, 0, 10, 48},  {0, 100, 208, 0, 0, 0},
    };
    RUN_TABLE(p, arc);
}

TEST_F(PlayerMovement, JumpPowerUpFallsSlower)
{
    row_of(8, 0, 19, SOLID);
    GLZ_PLAYER *p = place(0, 100, 208, true);
    p->flags |= GLZ_PLAYER_FLAG_JUMP;
    p->jump_timer = 100;
    // +0.8 in single precision while Jump is held; +2 once it is released.
    step(p, J);
    EXPECT_EQ(p->vy, -15.0f + 0.8f);
    EXPECT_EQ(p->y, 208.0f + (-15.0f + 0.8f));
    float vy = p->vy, y = p->y;
    step(p, J);
    vy += 0.8f;
    y += vy;
    EXPECT_EQ(p->vy, vy);
    EXPECT_EQ(p->y, y);
    step(p, 0);
    vy += 2.0f;
    y += vy;
    EXPECT_EQ(p->vy, vy);
    EXPECT_EQ(p->y, y);
}

TEST_F(PlayerMovement, WalkingSpeedAndFriction)
{
    row_of(8, 0, 19, SOLID);
    GLZ_PLAYER *p = place(0, 100, 208, true);
    const Row walk[] = {
        {R, 101, 208, 1, 0, 16},      {R, 103, 208, 2, 0, 16},    {R, 106, 208, 3, 0, 16},    {R, 110, 208, 4, 0, 16},
        {R, 114, 208, 4, 0, 16},      {R, 118, 208, 4, 0, 16},    {0, 121.5, 208, 3.5, 0, 0}, {0, 124.5, 208, 3, 0, 0},
        {0, 127, 208, 2.5, 0, 0},     {0, 129, 208, 2, 0, 0},     {0, 130.5, 208, 1.5, 0, 0}, {0, 131.5, 208, 1, 0, 0},
        {0, 132, 208, 0.5, 0, 0},     {0, 132, 208, 0, 0, 0},     {L, 131, 208, -1, 0, 28},   {L, 129, 208, -2, 0, 28},
        {0, 127.5, 208, -1.5, 0, 12}, {0, 126.5, 208, -1, 0, 12},
    };
    RUN_TABLE(p, walk);
    EXPECT_EQ(p->direction, 0.0f);
}

TEST_F(PlayerMovement, RunningAndBeingFasterThanTopSpeed)
{
    row_of(8, 0, 19, SOLID);
    GLZ_PLAYER *p = place(0, 100, 208, true);
    p->flags |= GLZ_PLAYER_FLAG_RUN;
    p->run_timer = 100;
    const Row run_rows[] = {
        {R, 101, 208, 1, 0, 16}, {R, 103, 208, 2, 0, 16}, {R, 106, 208, 3, 0, 16},
        {R, 110, 208, 4, 0, 16}, {R, 115, 208, 5, 0, 16}, {R, 120, 208, 5, 0, 16},
    };
    RUN_TABLE(p, run_rows);

    // Pushed past the top speed: friction while the direction is held,
    // down to the top speed, which then holds.
    p = place(1, 100, 208, true);
    p->state = GLZ_CHARACTER_STATE_WALK_R_R;
    p->vx = 6;
    const Row pushed[] = {
        {R, 105.5, 208, 5.5, 0, 16}, {R, 110.5, 208, 5, 0, 16}, {R, 115, 208, 4.5, 0, 16},
        {R, 119, 208, 4, 0, 16},     {R, 123, 208, 4, 0, 16},
    };
    RUN_TABLE(p, pushed);
    EXPECT_EQ(p->direction, 0.0f); // set only by accelerating, which never happened
}

TEST_F(PlayerMovement, LeftWinsTheStateRightWinsTheSpeed)
{
    row_of(8, 0, 19, SOLID);
    GLZ_PLAYER *p = place(0, 100, 208, true);
    const Row both[] = {
        {L | R, 101, 208, 1, 0, GLZ_CHARACTER_STATE_WALK_L_L},
        {L | R, 103, 208, 2, 0, GLZ_CHARACTER_STATE_WALK_L_L},
    };
    RUN_TABLE(p, both);
    EXPECT_EQ(p->direction, 1.0f);
}

TEST_F(PlayerMovement, DropThroughOneWayOntoSolidFloor)
{
    row_of(5, 0, 19, ONE_WAY);
    row_of(8, 0, 19, SOLID);
    GLZ_PLAYER *p = place(0, 100, 112, true); // feet on the platform of row 5
    // The drop moves one pixel without a sweep, then falls from vy 0.
    const Row drop[] = {
        {D | J, 100, 114, 0, 1, 48}, {0, 100, 116, 0, 2, 48},  {0, 100, 119, 0, 3, 48},  {0, 100, 123, 0, 4, 48},
        {0, 100, 128, 0, 5, 48},     {0, 100, 134, 0, 6, 48},  {0, 100, 141, 0, 7, 48},  {0, 100, 149, 0, 8, 48},
        {0, 100, 158, 0, 9, 48},     {0, 100, 168, 0, 10, 48}, {0, 100, 179, 0, 11, 48}, {0, 100, 191, 0, 12, 48},
        {0, 100, 204, 0, 13, 48},    {0, 100, 208, 0, 0, 0},
    };
    RUN_TABLE(p, drop);
    EXPECT_TRUE(p->flags & GLZ_PLAYER_FLAG_ON_GROUND);

    // On the solid floor Down + Jump jumps from the duck.
    const Row jump[] = {{D | J, 100, 194, 0, -14, GLZ_CHARACTER_STATE_JUMP_R_R}};
    RUN_TABLE(p, jump);
    EXPECT_EQ(p->current_object, 0);
}

TEST_F(PlayerMovement, DropThroughNeedsGroundAndACurrentLevel)
{
    row_of(5, 0, 19, ONE_WAY);
    // In the air Down + Jump does nothing but aim down.
    GLZ_PLAYER *p = place(0, 100, 20, false);
    p->state = GLZ_CHARACTER_STATE_FALL_R_R;
    const Row air[] = {{D | J, 100, 21, 0, 1, GLZ_CHARACTER_STATE_FALL_R_D}};
    RUN_TABLE(p, air);

    // A legacy level has no drop-through: the player jumps.
    level->flags |= GLZ_LEVEL_FLAG_LEGACY;
    p = place(1, 100, 112, true);
    const Row legacy[] = {{D | J, 100, 98, 0, -14, GLZ_CHARACTER_STATE_JUMP_R_R}};
    RUN_TABLE(p, legacy);
}

TEST_F(PlayerMovement, JumpLockHoldsBackFlyThrust)
{
    row_of(5, 0, 19, ONE_WAY);
    GLZ_PLAYER *p = place(0, 100, 112, true);
    p->flags |= GLZ_PLAYER_FLAG_FLY;
    p->fly_timer = 100;
    // Dropping with Jump held: no thrust until Jump is let go.
    step(p, D | J);
    EXPECT_TRUE(p->jump_lock);
    EXPECT_EQ(p->vy, 1.0f);
    step(p, J);
    EXPECT_EQ(p->vy, 2.0f);
    step(p, 0);
    EXPECT_FALSE(p->jump_lock);
    EXPECT_EQ(p->vy, 3.0f);
    step(p, J);
    EXPECT_EQ(p->vy, 2.0f); // thrust
}

TEST_F(PlayerMovement, FlyingJumpIsCutToTheFlyLimit)
{
    row_of(8, 0, 19, SOLID);
    GLZ_PLAYER *p = place(0, 100, 208, true);
    p->flags |= GLZ_PLAYER_FLAG_FLY;
    p->fly_timer = 100;
    const Row fly[] = {
        {J, 100, 198, 0, -10, 32},
        {J, 100, 188, 0, -10, 32},
        {0, 100, 179, 0, -9, 32},
        {0, 100, 171, 0, -8, 32},
    };
    RUN_TABLE(p, fly);
    // The thrust ends with the power-up.
    p->fly_timer = 1;
    step(p, J);
    EXPECT_FALSE(p->flags & GLZ_PLAYER_FLAG_FLY);
    EXPECT_EQ(p->vy, -9.0f); // the last step of thrust
    step(p, J);
    EXPECT_EQ(p->vy, -8.0f);
}

TEST_F(PlayerMovement, ConveyorIntoAWallKeepsTheSpeed)
{
    for (int c = 0; c <= 9; c++)
        conveyor(c, 8, 2.0f);
    tile(10, 8, SOLID);
    tile(10, 7, SOLID);
    tile(10, 6, SOLID);
    // Standing still: carried 2 a step until the wall at x 320.
    GLZ_PLAYER *p = place(0, 280, 208, true);
    const Row carried[] = {
        {0, 282, 208, 0, 0, 0}, {0, 284, 208, 0, 0, 0}, {0, 286, 208, 0, 0, 0},
        {0, 288, 208, 0, 0, 0}, {0, 288, 208, 0, 0, 0}, {0, 288, 208, 0, 0, 0},
    };
    RUN_TABLE(p, carried);
    EXPECT_EQ(p->conveyor_speed, 2.0f);

    // Walking with it: stopped by the wall, vx and the walk are kept.
    p = place(1, 260, 208, true);
    p->state = GLZ_CHARACTER_STATE_WALK_R_R;
    p->vx = 4;
    const Row walking[] = {
        {R, 266, 208, 4, 0, 16}, {R, 272, 208, 4, 0, 16}, {R, 278, 208, 4, 0, 16},
        {R, 284, 208, 4, 0, 16}, {R, 288, 208, 4, 0, 16}, {R, 288, 208, 4, 0, 16},
    };
    RUN_TABLE(p, walking);
}

TEST_F(PlayerMovement, WallStopsAWalkOnPlainFloor)
{
    row_of(8, 0, 9, SOLID);
    tile(10, 8, SOLID);
    tile(10, 7, SOLID);
    tile(10, 6, SOLID);
    GLZ_PLAYER *p = place(0, 272, 208, true);
    p->state = GLZ_CHARACTER_STATE_WALK_R_R;
    p->vx = 4;
    p->tick = 9;
    const Row walk[] = {
        {R, 276, 208, 4, 0, 16}, {R, 280, 208, 4, 0, 16}, {R, 284, 208, 4, 0, 16},
        {R, 288, 208, 4, 0, 16}, {R, 288, 208, 0, 0, 0},  {R, 288, 208, 0, 0, 0}, // walks and stops again
        {R, 288, 208, 0, 0, 0},
    };
    RUN_TABLE(p, walk);
    EXPECT_EQ(p->tick, 1); // the stop restarts the animation
}

TEST_F(PlayerMovement, ConveyorSpeedComesFromTheFirstConveyorPoint)
{
    row_of(8, 0, 19, SOLID);
    // Bottom points at x 116 (middle), 100, 131: columns 3, 3, 4.
    conveyor(3, 8, 0.0f); // a conveyor without speed under the middle point
    conveyor(4, 8, 0.25f);
    GLZ_PLAYER *p = place(0, 100, 208, true);
    step(p, 0);
    EXPECT_EQ(p->conveyor_speed, 0.0f); // the first conveyor point ends the search
    EXPECT_EQ(p->x, 100.0f);
    tile(3, 8, SOLID);
    step(p, 0);
    EXPECT_EQ(p->conveyor_speed, 0.25f);
    EXPECT_EQ(p->x, 100.25f);
    // In the air no conveyor is felt.
    p = place(1, 100, 150, false);
    step(p, 0);
    EXPECT_EQ(p->conveyor_speed, 0.0f);
    EXPECT_EQ(p->x, 100.0f);
}

TEST_F(PlayerMovement, LandingOnASlopeAndWalkingThroughAWallFromIt)
{
    row_of(8, 0, 19, SOLID);
    auto flat10 = [](int) { return 10; };
    slope(5, 8, flat10);
    slope(6, 8, flat10);
    tile(7, 6, SOLID);
    tile(7, 7, SOLID);
    GLZ_PLAYER *p = place(0, 176, 200, false);
    // Lands on the slope surface (266): feet one pixel above it.
    const Row land[] = {
        {0, 176, 201, 0, 1, 0},
        {0, 176, 203, 0, 2, 0},
        {0, 176, 206, 0, 3, 0},
        {0, 176, 218, 0, 0, 0},
    };
    RUN_TABLE(p, land);
    EXPECT_TRUE(p->flags & GLZ_PLAYER_FLAG_ON_GROUND);
    // Walking on the slope tiles: the wall test is skipped while the
    // middle of the feet is on a slope, so the wall of column 7 does not stop.
    const Row walk[] = {
        {R, 177, 218, 1, 0, 16}, {R, 179, 218, 2, 0, 16}, {R, 182, 218, 3, 0, 16}, {R, 186, 218, 4, 0, 16},
        {R, 190, 218, 4, 0, 16}, {R, 194, 218, 4, 0, 16}, {R, 198, 218, 4, 0, 16},
    };
    RUN_TABLE(p, walk);

    // The same walk on flat tiles at the same height stops at the wall.
    slope(5, 8, flat10, ONE_WAY);
    slope(6, 8, flat10, ONE_WAY);
    p = place(1, 186, 218, true);
    p->state = GLZ_CHARACTER_STATE_WALK_R_R;
    p->vx = 4;
    const Row flat[] = {{R, 190, 218, 4, 0, 16}, {R, 192, 218, 0, 0, 0}};
    RUN_TABLE(p, flat);
}

TEST_F(PlayerMovement, CeilingCornerNudge)
{
    // Rising at vy -5 with Jump released (+2): the head enters row 3.
    struct Case {
        const char *what;
        int ceiling_columns[2];
        float start_x;
        Row after;
    } cases[] = {
        {"corner on the left", {4, -1}, 150, {0, 160, 127, 0, -3, 32}},
        {"corner on the right", {6, -1}, 170, {0, 160, 127, 0, -3, 32}},
        {"whole head under it", {4, 5}, 150, {0, 150, 128, 0, 0, 32}},
        {"nothing above", {-1, -1}, 150, {0, 150, 127, 0, -3, 32}},
    };
    for (const Case &c : cases) {
        for (int col = 0; col < 20; col++)
            tile(col, 3, 0);
        for (int col : c.ceiling_columns)
            if (col >= 0)
                tile(col, 3, SOLID);
        GLZ_PLAYER *p = place(0, c.start_x, 130, false);
        p->state = GLZ_CHARACTER_STATE_JUMP_R_R;
        p->vy = -5;
        run(p, &c.after, 1, c.what);
    }
    // After the nudge the rise goes on past the corner.
    GLZ_PLAYER *p = &glz_player[0];
    tile(5, 3, 0);
    tile(4, 3, SOLID);
    p = place(0, 150, 130, false);
    p->state = GLZ_CHARACTER_STATE_JUMP_R_R;
    p->vy = -5;
    const Row on[] = {{0, 160, 127, 0, -3, 32}, {0, 160, 126, 0, -1, 32}, {0, 160, 127, 0, 1, 32}};
    RUN_TABLE(p, on);
}

TEST_F(PlayerMovement, CeilingNudgeIntoAnotherPlayerStops)
{
    tile(4, 3, SOLID);
    GLZ_PLAYER *other = place(1, 185, 130, false); // overlaps x 160, not x 150
    GLZ_PLAYER *p = place(0, 150, 130, false, false, true);
    p->state = GLZ_CHARACTER_STATE_JUMP_R_R;
    p->vy = -5;
    const Row stop[] = {{0, 150, 128, 0, 0, 32}};
    RUN_TABLE(p, stop);
    EXPECT_EQ(p->object[0]->x, 150.0f);
    // An inactive player is no obstacle.
    other->flags = 0;
    p = place(0, 150, 130, false);
    p->state = GLZ_CHARACTER_STATE_JUMP_R_R;
    p->vy = -5;
    const Row nudge[] = {{0, 160, 127, 0, -3, 32}};
    RUN_TABLE(p, nudge);
}

TEST_F(PlayerMovement, WalkingOffAnEdgeFallsWithTheSameAim)
{
    row_of(8, 0, 3, SOLID); // floor up to x 127
    GLZ_PLAYER *p = place(0, 92, 208, true);
    p->state = GLZ_CHARACTER_STATE_WALK_R_R;
    p->vx = 4;
    p->tick = 3;
    const Row off[] = {
        {R | U, 96, 208, 4, 0, GLZ_CHARACTER_STATE_WALK_R_UR},  {R | U, 100, 208, 4, 0, GLZ_CHARACTER_STATE_WALK_R_UR},
        {R | U, 104, 208, 4, 0, GLZ_CHARACTER_STATE_WALK_R_UR}, {R | U, 108, 208, 4, 0, GLZ_CHARACTER_STATE_WALK_R_UR},
        {R | U, 112, 208, 4, 0, GLZ_CHARACTER_STATE_WALK_R_UR}, {R | U, 116, 208, 4, 0, GLZ_CHARACTER_STATE_WALK_R_UR},
        {R | U, 120, 208, 4, 0, GLZ_CHARACTER_STATE_WALK_R_UR}, {R | U, 124, 208, 4, 0, GLZ_CHARACTER_STATE_WALK_R_UR},
        {R | U, 128, 208, 4, 0, GLZ_CHARACTER_STATE_FALL_R_UR}, // off the edge: falls from the next step
        {R | U, 132, 209, 4, 1, GLZ_CHARACTER_STATE_FALL_R_UR},
    };
    RUN_TABLE(p, off);
    EXPECT_EQ(p->tick, 13); // the animation runs on into the fall
}

TEST_F(PlayerMovement, WeaponWheelFreezesTheStateNotTheSpeed)
{
    // The wheel is open while Select is held (it opens after the state
    // choice of the step that first holds it, so it starts open here).
    row_of(8, 0, 19, SOLID);
    GLZ_PLAYER *p = place(0, 100, 208, true);
    p->selecting = true;
    const Row stand[] = {{SEL | L, 100, 208, 0, 0, 0}, {SEL | L, 100, 208, 0, 0, 0}};
    RUN_TABLE(p, stand);
    p = place(1, 100, 208, true);
    p->selecting = true;
    p->state = GLZ_CHARACTER_STATE_WALK_R_R;
    const Row walk[] = {{SEL | R, 101, 208, 1, 0, 16}, {SEL | R | U, 103, 208, 2, 0, 16}};
    RUN_TABLE(p, walk);
    // Jump alone: no direction held, so friction.
    const Row jump[] = {{SEL | J, 104.5, 194, 1.5, -14, GLZ_CHARACTER_STATE_JUMP_R_R}};
    RUN_TABLE(p, jump);
    EXPECT_TRUE(p->selecting);
}

// State choice without Strafe, and with it, from one step of the player
// logic: (state, tick 5, buttons, ground or air with vy, crush) -> state,
// tick after the step (the step adds 1), body box.
struct ChoiceCase {
    int state;
    unsigned buttons;
    bool air;
    float vy;
    int crush;
    int expect_state, expect_tick, expect_box;
};

TEST_F(PlayerMovement, StateChoiceTable)
{
    row_of(8, 0, 19, SOLID);
    const ChoiceCase cases[] = {
        // On the ground.
        {0, L, false, 0, 0, 28, 1, 0},  // stand to walk restarts the animation
        {16, L, false, 0, 0, 28, 6, 0}, // walk to walk keeps it
        {16, L | U, false, 0, 0, 29, 6, 0},
        {12, R | D, false, 0, 0, 17, 1, 0},
        {0, U, false, 0, 0, 6, 1, 0},
        {12, D, false, 0, 0, 76, 1, 1},
        {0, 0, false, 0, 0, 0, 6, 0}, // the same state keeps its tick
        {28, 0, false, 0, 0, 12, 1, 0},
        {0, L | R, false, 0, 0, 28, 1, 0},  // Left beats Right
        {0, U | D, false, 0, 0, 6, 1, 0},   // Up beats Down
        {64, L, false, 0, 2, 64, 6, 1},     // held in the duck while crushed
        {64, L | D, false, 0, 0, 75, 1, 1}, // from the duck Down keeps ducking
        {64, R | D, false, 0, 0, 65, 1, 1},
        {64, R, false, 0, 0, 16, 1, 0},
        {76, 0, false, 0, 0, 12, 1, 0},
        {76, U, false, 0, 0, 14, 1, 0},
        // With Strafe the aim never changes.
        {7, STR | L, false, 0, 0, 31, 1, 0},
        {31, STR | R, false, 0, 0, 23, 6, 0},
        {17, STR, false, 0, 0, 1, 1, 0},
        {6, STR | D, false, 0, 0, 70, 1, 1},
        {70, STR | R, false, 0, 2, 22, 1, 0}, // the crush hold does not apply
        {64, STR | L, false, 0, 0, 24, 1, 0},
        // In the air.
        {32, L, true, -5, 0, 44, 1, 0},
        {32, L | U, true, -5, 0, 45, 1, 0},
        {44, D, true, -5, 0, 42, 1, 0},
        {32, 0, true, 0, 0, 48, 1, 0}, // rising has ended
        {60, 0, true, -3, 0, 44, 1, 0},
        {48, R | U, true, 3, 0, 55, 1, 0},
        {54, 0, true, 3, 0, 48, 1, 0},
        {37, STR | L, true, -5, 0, 45, 1, 0},
        {56, STR | R, true, 3, 0, 48, 1, 0},
        {33, STR, true, -5, 0, 33, 6, 0},
        {32, STR, true, 3, 0, 48, 1, 0}, // no air fix-up with Strafe, but the jump step's
    };
    for (const ChoiceCase &c : cases) {
        GLZ_PLAYER *p = place(0, 100, c.air ? 100.0f : 208.0f, !c.air);
        p->state = c.state;
        p->tick = 5;
        p->vy = c.vy;
        p->crush_timer = c.crush;
        press(p, 0);
        step(p, c.buttons);
        SCOPED_TRACE(testing::Message() << "state " << c.state << " buttons " << c.buttons);
        EXPECT_EQ(p->state, c.expect_state);
        EXPECT_EQ(p->tick, c.expect_tick);
        EXPECT_EQ(p->current_object, c.expect_box);
    }
}

TEST_F(PlayerMovement, FadeInFreezesThePlayer)
{
    GLZ_PLAYER *p = place(0, 100, 100, false);
    p->fade_timer = 1;
    p->fading_in = 1;
    for (int i = 2; i <= 29; i++) {
        step(p, R | J);
        ASSERT_EQ(p->fade_timer, i);
        ASSERT_EQ(p->fading_in, 1);
        ASSERT_EQ(p->x, 100.0f);
        ASSERT_EQ(p->y, 100.0f);
        ASSERT_EQ(p->tick, 0);
        ASSERT_EQ(glz_radar_objects, 0);
    }
    step(p, R | J); // the 29th step clears the fade and does nothing else
    EXPECT_EQ(p->fade_timer, 0);
    EXPECT_EQ(p->fading_in, 0);
    EXPECT_EQ(p->y, 100.0f);
    EXPECT_EQ(p->tick, 0);
    const Row moves[] = {{R | J, 101, 101, 1, 1, 16}};
    RUN_TABLE(p, moves);
}

TEST_F(PlayerMovement, DeathFadeThenRespawnOrStayOut)
{
    struct Case {
        int mode, winner;
        bool fades, respawns;
    } cases[] = {
        {GLZ_GAME_MODE_ELIMINATION, -1, true, false},
        {GLZ_GAME_MODE_DEATH_MATCH, -1, true, true},
        {GLZ_GAME_MODE_COIN_RUSH, -1, true, true},
        {GLZ_GAME_MODE_DEATH_MATCH, 2, true, false}, // decided: nobody comes back
        {GLZ_GAME_MODE_EXPLORE, -1, false, false},
    };
    available_portal[0] = {96, 192, 0, 0};
    available_portals = 1;
    glz_option[GLZ_OPTION_LIFE] = 3;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " winner " << c.winner);
        glz_option[GLZ_OPTION_GAME_MODE] = c.mode;
        glz_winner = c.winner;
        GLZ_PLAYER *p = place(0, 300, 100, false);
        p->life = 0;
        p->vy = 3;
        if (!c.fades) {
            step(p, 0);
            EXPECT_EQ(p->fade_timer, 0);
            EXPECT_EQ(p->y, 104.0f);
            continue;
        }
        for (int i = 29; i >= 1; i--) {
            step(p, R);
            ASSERT_EQ(p->fade_timer, i);
            ASSERT_EQ(p->fading_in, 0);
            ASSERT_EQ(p->y, 100.0f); // frozen
            ASSERT_EQ(p->flags & GLZ_PLAYER_FLAG_ACTIVE, GLZ_PLAYER_FLAG_ACTIVE);
        }
        // The 30th step ends the fade: out of play, and in modes 1 and 2
        // back through the spawn rule. The reference is a second player in
        // the same state sent through the spawn rule directly.
        GLZ_PLAYER *ref = place(3, 300, 100, false, false, true);
        ref->life = 0;
        ref->flags = 0;
        sorvik_srand(7);
        if (c.respawns)
            glz_game_spawn_player(ref);
        GLZ_PLAYER expected;
        memcpy(&expected, ref, offsetof(GLZ_PLAYER, paintball));
        ref->flags = 0;
        sorvik_srand(7);
        step(p, R);
        EXPECT_EQ(p->flags, expected.flags);
        EXPECT_EQ(p->fade_timer, expected.fade_timer);
        EXPECT_EQ(p->fading_in, expected.fading_in);
        EXPECT_EQ(p->x, expected.x);
        EXPECT_EQ(p->y, expected.y);
        EXPECT_EQ(p->life, expected.life);
        if (!c.respawns) {
            EXPECT_EQ(p->flags, 0);
            // Out of play: later steps do nothing.
            step(p, R);
            EXPECT_EQ(p->flags, 0);
            EXPECT_EQ(p->y, 100.0f);
        }
    }
}

} // namespace

namespace {

// Two players, one of each format, on a level with every kind of tile,
// driven by the same seeded button script twice from the same start: every
// step of the second run must equal the first, field for field (nothing may
// depend on leftovers, uninitialised memory or anything but the inputs).
TEST_F(PlayerMovement, ScriptedRunIsRepeatable)
{
    row_of(11, 0, 19, SOLID);
    row_of(8, 2, 6, ONE_WAY);
    row_of(8, 12, 15, ICE);
    for (int c = 7; c <= 10; c++)
        conveyor(c, 11, c % 2 ? 1.5f : -0.75f);
    slope(16, 11, [](int i) { return 31 - i; });
    slope(17, 11, [](int i) { return i / 2; });
    tile(0, 10, SOLID);
    tile(19, 10, SOLID);
    row_of(4, 5, 9, SOLID);
    struct Trace {
        float x, y, vx, vy;
        int state, tick, flags, current_object;
    };
    auto run_script = [&](std::vector<Trace> &trace) {
        memset(glz_particle, 0, sizeof(glz_particle));
        glz_current_particle = 0;
        sorvik_srand(99);
        GLZ_PLAYER *a = place(0, 64, 100, false);
        GLZ_PLAYER *b = place(1, 400, 100, false, true, true);
        a->flags |= GLZ_PLAYER_FLAG_FLY;
        a->fly_timer = 400;
        uint32_t seed = 12345;
        for (int s = 0; s < 1500; s++) {
            for (GLZ_PLAYER *p : {a, b}) {
                seed = seed * 1103515245u + 12345u;
                unsigned buttons = (seed >> 16) & (U | D | L | R | J | STR);
                step(p, buttons);
                trace.push_back({p->x, p->y, p->vx, p->vy, p->state, p->tick, p->flags, p->current_object});
            }
        }
    };
    std::vector<Trace> first, second;
    run_script(first);
    run_script(second);
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); i++) {
        ASSERT_EQ(memcmp(&first[i], &second[i], sizeof(Trace)), 0) << "step " << i / 2 << " player " << i % 2;
    }
    // The script really moved them around.
    EXPECT_NE(first.back().x, 400.0f);
}

} // namespace

namespace {

// Landing on another player's head through the player step: the lander
// bounces, the one below ducks and is held for the same steps whichever of
// the two has the lower slot.
TEST_F(PlayerMovement, LandingOnAHeadBouncesAndHoldsTheDuck)
{
    row_of(8, 0, 19, SOLID);
    for (bool lander_first : {true, false}) {
        SCOPED_TRACE(lander_first ? "lander in slot 0" : "lander in slot 1");
        glz_option[GLZ_OPTION_STOMP] = 1;
        GLZ_PLAYER *lander = place(lander_first ? 0 : 1, 100, 150, false);
        GLZ_PLAYER *below = place(lander_first ? 1 : 0, 100, 208, true, false, true);
        lander->state = GLZ_CHARACTER_STATE_FALL_R_R;
        lander->vy = 5;
        struct Expect {
            float lander_y, lander_vy;
            int lander_state, below_state;
        } rows[] = {
            {156, 6, 48, 0},    {160, -15, 32, 64},                   // feet one pixel above the head, bounced
            {147, -13, 32, 64}, {136, -11, 32, 64}, {127, -9, 32, 0}, // the hold is over
        };
        GLZ_PLAYER *order[2] = {lander_first ? lander : below, lander_first ? below : lander};
        for (size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); i++) {
            for (GLZ_PLAYER *p : order)
                step(p, 0);
            SCOPED_TRACE(testing::Message() << "step " << i + 1);
            EXPECT_EQ(lander->y, rows[i].lander_y);
            EXPECT_EQ(lander->vy, rows[i].lander_vy);
            EXPECT_EQ(lander->state, rows[i].lander_state);
            EXPECT_EQ(below->state, rows[i].below_state);
            EXPECT_EQ(below->y, 208.0f);
        }
        EXPECT_EQ(below->life, 2); // stomped once
        EXPECT_EQ(lander->hits, 1);
    }
}

} // namespace
