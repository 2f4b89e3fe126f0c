// The player record's helpers: the state numbering and its tick rule, the
// own particle pool, the aim angles, the three body boxes, the partial
// floor test, the radar dot and the death fade rules.
#include "test_player_fixture.h"

#include <cmath>

using namespace player_fixture;

namespace {

TEST(PlayerRecord, ChangeStateKeepsTheWalkAnimationRunning)
{
    struct Case {
        int from, to, tick_after;
    } cases[] = {
        {GLZ_CHARACTER_STATE_WALK_R_R, GLZ_CHARACTER_STATE_WALK_L_UL, 7},  // walking to walking keeps it
        {GLZ_CHARACTER_STATE_STAND_R_R, GLZ_CHARACTER_STATE_WALK_R_R, 0},  // into walking restarts it
        {GLZ_CHARACTER_STATE_WALK_R_R, GLZ_CHARACTER_STATE_STAND_R_R, 0},  // out of walking restarts it
        {GLZ_CHARACTER_STATE_STAND_R_R, GLZ_CHARACTER_STATE_STAND_R_R, 7}, // the same state keeps it
        {GLZ_CHARACTER_STATE_DUCK_L_L, GLZ_CHARACTER_STATE_DUCK_L_L, 7},
        {GLZ_CHARACTER_STATE_JUMP_R_R, GLZ_CHARACTER_STATE_FALL_R_R, 0},
        {GLZ_CHARACTER_STATE_FALL_L_UR, GLZ_CHARACTER_STATE_WALK_L_UR, 0},
    };
    for (const Case &c : cases) {
        GLZ_PLAYER player = {};
        player.state = c.from;
        player.tick = 7;
        glz_player_change_state(&player, c.to);
        EXPECT_EQ(player.state, c.to);
        EXPECT_EQ(player.tick, c.tick_after) << c.from << " -> " << c.to;
    }
}

TEST(PlayerRecord, StateNumbersAndAimAngles)
{
    EXPECT_EQ(GLZ_CHARACTER_STATE_JUMP_L_UL, 45);
    EXPECT_EQ(GLZ_CHARACTER_STATE_FALL_L_L, 60);
    EXPECT_EQ(GLZ_CHARACTER_STATE_DUCK_L_L, 76);
    const double pi = 3.14159265358979323846;
    for (int s = 0; s < GLZ_CHARACTER_STATES; s++)
        EXPECT_EQ(glz_angle_table[s], (float)(s % 8 * pi / 4)) << s;
    EXPECT_EQ(glz_angle_table[GLZ_CHARACTER_STATE_DUCK_L_L], (float)pi);
    EXPECT_EQ(glz_angle_table[GLZ_CHARACTER_STATE_STAND_R_D], (float)(pi / 2)); // y grows downward
    // The classes the movement relies on.
    EXPECT_TRUE(glz_state_is_walking(16));
    EXPECT_TRUE(glz_state_is_walking(31));
    EXPECT_FALSE(glz_state_is_walking(32));
    EXPECT_TRUE(glz_state_is_still(15));
    EXPECT_TRUE(glz_state_is_still(64));
    EXPECT_FALSE(glz_state_is_still(48));
    EXPECT_FALSE(glz_state_is_still(80));
    EXPECT_EQ(glz_state_action(-1), -1);
}

TEST(PlayerRecord, OwnParticlePoolTakesTheFirstFreeSlot)
{
    static GLZ_PLAYER player; // large: not on the stack
    memset(&player, 0, sizeof(player));
    player.particle[0].flags = 0x01;
    player.particle[2].flags = 0x01;
    player.particle[1].fly = 1;
    player.particle[1].tick = 9;
    player.particle[1].life = 12;
    EXPECT_EQ(glz_create_particle(&player, 1.5f, 2.5f, 3.5f), 1);
    EXPECT_EQ(player.particle[1].x, 1.5f);
    EXPECT_EQ(player.particle[1].y, 2.5f);
    EXPECT_EQ(player.particle[1].z, 3.5f);
    EXPECT_EQ(player.particle[1].fly, 0);
    EXPECT_EQ(player.particle[1].tick, 0);
    EXPECT_EQ(player.particle[1].flags, 0x01);
    EXPECT_EQ(player.particle[1].life, 12); // other fields keep their values
    EXPECT_EQ(glz_create_particle(&player, 0, 0, 0), 3);

    for (int i = 0; i < GLZ_MAX_PARTICLES; i++)
        player.particle[i].flags = 0x01;
    GLZ_PARTICLE before[GLZ_MAX_PARTICLES];
    memcpy(before, player.particle, sizeof(before));
    EXPECT_EQ(glz_create_particle(&player, 5, 5, 5), -1);
    EXPECT_EQ(memcmp(before, player.particle, sizeof(before)), 0);
}

class PlayerBoxes : public PlayerTest {};

TEST_F(PlayerBoxes, ThreeBoxesOfTheirOwn)
{
    // Standing box (4, 2, 40, 50); the ducking box's top at 30.
    character->state[GLZ_CHARACTER_STATE_STAND_R_R].box[0] = 4;
    character->state[GLZ_CHARACTER_STATE_STAND_R_R].box[1] = 2;
    character->state[GLZ_CHARACTER_STATE_STAND_R_R].box[2] = 40;
    character->state[GLZ_CHARACTER_STATE_STAND_R_R].box[3] = 50;
    character->state[GLZ_CHARACTER_STATE_DUCK_R_R].box[1] = 30;
    GLZ_PLAYER *p = &glz_player[0];
    p->character = character;
    ASSERT_TRUE(glz_player_create_objects(p));
    EXPECT_EQ(kvf_get_collision_object_left_x(p->object[0]), 4.0f);
    EXPECT_EQ(kvf_get_collision_object_right_x(p->object[0]), 43.0f);
    EXPECT_EQ(kvf_get_collision_object_top_x(p->object[0]), 2.0f);
    EXPECT_EQ(kvf_get_collision_object_bottom_x(p->object[0]), 51.0f);
    // Ducking: same sides and bottom, lower top.
    EXPECT_EQ(kvf_get_collision_object_left_x(p->object[1]), 4.0f);
    EXPECT_EQ(kvf_get_collision_object_right_x(p->object[1]), 43.0f);
    EXPECT_EQ(kvf_get_collision_object_top_x(p->object[1]), 30.0f);
    EXPECT_EQ(kvf_get_collision_object_bottom_x(p->object[1]), 51.0f);
    // Head room: 12 pixels off each side.
    EXPECT_EQ(kvf_get_collision_object_left_x(p->object_extra), 16.0f);
    EXPECT_EQ(kvf_get_collision_object_right_x(p->object_extra), 31.0f);
    EXPECT_EQ(kvf_get_collision_object_top_x(p->object_extra), 2.0f);
    glz_player_destroy_objects(p);
    EXPECT_EQ(p->object[0], nullptr);
    EXPECT_EQ(p->object[1], nullptr);
    EXPECT_EQ(p->object_extra, nullptr);

    // 24 pixels wide or less: the head-room box has the standing box's
    // shape, but is a box of its own.
    character->state[GLZ_CHARACTER_STATE_STAND_R_R].box[2] = 24;
    ASSERT_TRUE(glz_player_create_objects(p));
    EXPECT_NE(p->object_extra, p->object[0]);
    EXPECT_EQ(kvf_get_collision_object_left_x(p->object_extra), 4.0f);
    EXPECT_EQ(kvf_get_collision_object_right_x(p->object_extra), 27.0f);
    EXPECT_EQ(p->object_extra->top.points, p->object[0]->top.points);

    // Every box follows the moves, and each remembers where it came from.
    p->x = 10;
    glz_player_move_object_x(p);
    p->x = 17;
    glz_player_move_object_x(p);
    p->y = -3;
    glz_player_move_object_y(p);
    for (KVF_COLLISION_OBJECT *box : {p->object[0], p->object[1], p->object_extra}) {
        EXPECT_EQ(box->x, 17.0f);
        EXPECT_EQ(box->old_x, 10.0f);
        EXPECT_EQ(box->vx, 7.0f);
        EXPECT_EQ(box->y, -3.0f);
        EXPECT_EQ(box->vy, -3.0f);
    }
}

TEST_F(PlayerBoxes, SharedBoxIsMovedOnce)
{
    // Records made elsewhere with the standing box as head-room box too:
    // moving twice would lose the previous position the tile tests need.
    GLZ_PLAYER *p = &glz_player[0];
    p->character = character;
    p->object[0] = kvf_create_collision_object(0, 0, 32, 48, 32, 32, 0);
    p->object[1] = kvf_create_collision_object(0, 24, 32, 24, 32, 32, 0);
    p->object_extra = p->object[0];
    p->x = 5;
    glz_player_move_object_x(p);
    p->x = 9;
    glz_player_move_object_x(p);
    EXPECT_EQ(p->object[0]->old_x, 5.0f);
    EXPECT_EQ(p->object[0]->vx, 4.0f);
    glz_player_destroy_objects(p); // frees the shared box once
}

TEST_F(PlayerBoxes, PartialFloorIsOnlyOneWayTiles)
{
    GLZ_PLAYER *p = place(0, 100, 208, true); // feet at 255, bottom points at x 100, 116, 131
    struct Case {
        int under_left, under_right; // tiles of columns 3 and 4 of row 8
        bool partial;
    } cases[] = {
        {0, 0, true},
        {ONE_WAY, ONE_WAY, true},
        {ONE_WAY, SOLID, false},
        {KVF_COLLISION_TILE_SOLID_TOP | KVF_COLLISION_TILE_SOLID_LEFT, 0, false}, // top and another side
        {KVF_COLLISION_TILE_SOLID_BOTTOM, 0, true},                               // solid, but not on top
        {ICE, CONVEYOR, true},
        {SOLID_ICE, 0, false},
    };
    for (const Case &c : cases) {
        tile(3, 8, c.under_left);
        tile(4, 8, c.under_right);
        EXPECT_EQ(glz_player_partial_floor(p), c.partial) << c.under_left << " " << c.under_right;
    }
}

TEST_F(PlayerBoxes, RadarDotPerActivePlayerUpToTheListSize)
{
    row_of(8, 0, 19, SOLID);
    GLZ_PLAYER *p = place(5, 100, 208, true);
    step(p, 0);
    ASSERT_EQ(glz_radar_objects, 1);
    EXPECT_EQ(glz_radar_object[0].x, 116.0f); // centre of the current box
    EXPECT_EQ(glz_radar_object[0].y, 232.0f);
    EXPECT_EQ(glz_radar_object[0].player, 5);

    // Ducking: the centre of the ducking box.
    step(p, D);
    EXPECT_EQ(glz_radar_object[0].y, 208.0f + 24.0f + 12.0f);

    // A full list takes no more dots.
    press(p, 0);
    glz_radar_objects = GLZ_MAX_RADAR_OBJECTS - 1;
    glz_player_logic(p);
    EXPECT_EQ(glz_radar_objects, GLZ_MAX_RADAR_OBJECTS);
    EXPECT_EQ(glz_radar_object[GLZ_MAX_RADAR_OBJECTS - 1].player, 5);
    glz_player_logic(p);
    EXPECT_EQ(glz_radar_objects, GLZ_MAX_RADAR_OBJECTS);

    // Inactive players are not stepped at all.
    p->flags = 0;
    float x = p->x;
    step(p, R);
    EXPECT_EQ(glz_radar_objects, 0);
    EXPECT_EQ(p->x, x);
}

TEST_F(PlayerBoxes, PowerUpsRunOutInOrder)
{
    row_of(8, 0, 19, SOLID);
    GLZ_PLAYER *p = place(0, 100, 208, true);
    p->flags |= GLZ_PLAYER_FLAG_CLOAK | GLZ_PLAYER_FLAG_RUN | GLZ_PLAYER_FLAG_TURBO;
    p->cloak_timer = 2;
    p->run_timer = 1;
    p->turbo_timer = 0; // already at 0: cleared at the next step
    p->jump_timer = 5;  // flag not set: timer not touched
    p->hit_timer = 2;
    p->weapon_display_timer = 1;
    p->crush_timer = 0;
    step(p, 0);
    EXPECT_EQ(p->flags, GLZ_PLAYER_FLAG_ACTIVE | GLZ_PLAYER_FLAG_ON_GROUND | GLZ_PLAYER_FLAG_CLOAK);
    EXPECT_EQ(p->cloak_timer, 1);
    EXPECT_EQ(p->run_timer, 0);
    EXPECT_EQ(p->turbo_timer, -1);
    EXPECT_EQ(p->jump_timer, 5);
    EXPECT_EQ(p->hit_timer, 1);
    EXPECT_EQ(p->weapon_display_timer, 0);
    EXPECT_EQ(p->crush_timer, 0);
    EXPECT_EQ(p->tick, 1);
    step(p, 0);
    EXPECT_EQ(p->flags, GLZ_PLAYER_FLAG_ACTIVE | GLZ_PLAYER_FLAG_ON_GROUND);
    EXPECT_EQ(p->hit_timer, 0);
    step(p, 0);
    EXPECT_EQ(p->hit_timer, 0);
}

} // namespace
