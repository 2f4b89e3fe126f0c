// Level objects: the pool, pickups and respawners, power-ups, springs and the
// vanishing kinds, on a small in-memory level.
#include "test_world_fixture.h"

namespace {

class Objects : public WorldTest {};

TEST_F(Objects, GenerateTakesTheFirstFreeEntryAndStartsFresh)
{
    make_pool(3);
    glz_object[0].flags = GLZ_OBJECT_FLAG_ACTIVE;
    // Left-overs of an earlier occupant of entry 1.
    glz_object[1].vx = 5;
    glz_object[1].vy = -7;
    glz_object[1].timer = 99;
    glz_object[1].tick = 40;
    kvf_recreate_collision_object(glz_object[1].object, 0, 0, 16, 16, 32, 32, 0);
    kvf_move_collision_object_xy(glz_object[1].object, 50, 60);

    EXPECT_EQ(glz_generate_object(100, 200, 0, GLZ_OBJECT_TYPE_AMMO_MINE, 7, 9), 1);
    const GLZ_OBJECT &o = glz_object[1];
    EXPECT_EQ(o.x, 100);
    EXPECT_EQ(o.y, 200);
    EXPECT_EQ(o.z, 3.0f); // depth of its layer
    EXPECT_EQ(o.layer, 0);
    EXPECT_EQ(o.type, GLZ_OBJECT_TYPE_AMMO_MINE);
    EXPECT_EQ(o.respawn_type, 9);
    EXPECT_EQ(o.flags, GLZ_OBJECT_FLAG_ACTIVE); // the flags argument is not used
    EXPECT_EQ(o.tick, 0);
    EXPECT_EQ(o.vx, 0);
    EXPECT_EQ(o.vy, 0);
    EXPECT_EQ(o.timer, 0);
    // A 32 by 32 box at the origin until the logic moves it.
    EXPECT_EQ(o.object->x, 0);
    EXPECT_EQ(o.object->y, 0);
    EXPECT_EQ(kvf_get_collision_object_right_x(o.object), 31);
    EXPECT_EQ(kvf_get_collision_object_bottom_x(o.object), 31);

    EXPECT_EQ(glz_generate_object(0, 0, 0, GLZ_OBJECT_TYPE_COIN, 0, 0), 2);
    EXPECT_EQ(glz_generate_object(0, 0, 0, GLZ_OBJECT_TYPE_COIN, 0, 0), -1);
    // A layer the level does not have: depth 0.
    glz_object[2].flags = 0;
    EXPECT_EQ(glz_generate_object(0, 0, 7, GLZ_OBJECT_TYPE_COIN, 0, 0), 2);
    EXPECT_EQ(glz_object[2].z, 0.0f);
    glz_object[2].flags = 0;
    EXPECT_EQ(glz_generate_object(0, 0, -1, GLZ_OBJECT_TYPE_COIN, 0, 0), 2);
    EXPECT_EQ(glz_object[2].z, 0.0f);
}

TEST_F(Objects, EveryPickupGivesItsAmmunitionOrPowerUpAndLeavesARespawner)
{
    struct Case {
        int type;
        int ammo; // ammunition type given, or -1
        int flag; // power-up flag, or 0
        int GLZ_PLAYER::*timer;
        int sample;
    } cases[] = {
        {GLZ_OBJECT_TYPE_AMMO_NORMAL, 0, 0, nullptr, GLZ_SAMPLE_AMMO},
        {GLZ_OBJECT_TYPE_AMMO_SPLITTER, 1, 0, nullptr, GLZ_SAMPLE_AMMO},
        {GLZ_OBJECT_TYPE_AMMO_MINE, 2, 0, nullptr, GLZ_SAMPLE_AMMO},
        {GLZ_OBJECT_TYPE_AMMO_BOUNCER, 3, 0, nullptr, GLZ_SAMPLE_AMMO},
        {GLZ_OBJECT_TYPE_AMMO_SEEKER, 4, 0, nullptr, GLZ_SAMPLE_AMMO},
        {GLZ_OBJECT_TYPE_AMMO_REFLECTOR, 5, 0, nullptr, GLZ_SAMPLE_AMMO},
        {GLZ_OBJECT_TYPE_AMMO_PROXIMITY_MINE, 6, 0, nullptr, GLZ_SAMPLE_AMMO},
        {GLZ_OBJECT_TYPE_AMMO_GHOST, 7, 0, nullptr, GLZ_SAMPLE_AMMO},
        {GLZ_OBJECT_TYPE_POWER_UP_CLOAK, -1, GLZ_PLAYER_FLAG_CLOAK, &GLZ_PLAYER::cloak_timer, GLZ_SAMPLE_CLOAK},
        {GLZ_OBJECT_TYPE_POWER_UP_JUMP, -1, GLZ_PLAYER_FLAG_JUMP, &GLZ_PLAYER::jump_timer, GLZ_SAMPLE_PJUMP},
        {GLZ_OBJECT_TYPE_POWER_UP_RUN, -1, GLZ_PLAYER_FLAG_RUN, &GLZ_PLAYER::run_timer, GLZ_SAMPLE_RUN},
        {GLZ_OBJECT_TYPE_POWER_UP_DEFLECT, -1, GLZ_PLAYER_FLAG_DEFLECT, &GLZ_PLAYER::deflect_timer, GLZ_SAMPLE_DEFLECT},
        {GLZ_OBJECT_TYPE_POWER_UP_FLY, -1, GLZ_PLAYER_FLAG_FLY, &GLZ_PLAYER::fly_timer, GLZ_SAMPLE_PFLY},
        {GLZ_OBJECT_TYPE_POWER_UP_TURBO, -1, GLZ_PLAYER_FLAG_TURBO, &GLZ_PLAYER::turbo_timer, GLZ_SAMPLE_PTURBO},
    };
    glz_option[GLZ_OPTION_AMMO_WORTH] = 10;
    GLZ_PLAYER *p = add_player(3, 110, 90);
    give_character(p);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        make_pool(4);
        played_samples().clear();
        for (int k = 0; k < GLZ_PLAYER_AMMO_TYPES; k++)
            p->ammo[k] = 5;
        p->weapon = 0;
        p->flags = GLZ_PLAYER_FLAG_ACTIVE;
        p->fire_timer = 0;
        ASSERT_TRUE(glz_object_is_pickup(c.type));
        ASSERT_EQ(glz_generate_object(100, 100, 0, c.type, 0, 0), 0);
        step_objects();

        EXPECT_EQ(count_active(c.type), 0);
        int r = find_active(GLZ_OBJECT_TYPE_RESPAWNER);
        ASSERT_EQ(r, 1);
        EXPECT_EQ(glz_object[r].respawn_type, c.type);
        EXPECT_EQ(glz_object[r].x, 100);
        EXPECT_EQ(glz_object[r].y, 100);
        EXPECT_EQ(glz_object[r].timer, GLZ_OBJECT_RESPAWN_TICKS - 1); // counted down in the same pass
        for (int k = 0; k < GLZ_PLAYER_AMMO_TYPES; k++)
            EXPECT_EQ(p->ammo[k], k == c.ammo ? 15 : 5) << k;
        EXPECT_EQ(p->flags, GLZ_PLAYER_FLAG_ACTIVE | c.flag);
        if (c.timer) {
            EXPECT_EQ(p->*c.timer, GLZ_POWER_UP_TICKS);
        }
        EXPECT_EQ(p->fire_timer, 0); // the weapon had ammunition: no reload
        ASSERT_EQ(played_samples().size(), 1u);
        EXPECT_EQ(played_samples()[0].sample, marker(4, c.sample)); // the player's character's sound
        EXPECT_EQ(played_samples()[0].gain, 1.0f);
        EXPECT_EQ(played_samples()[0].speed, 1.0f);
    }
}

TEST_F(Objects, TwoPlayersOnOnePickupOnlyTheLowerSlotTakesItAndOneRespawnerIsLeft)
{
    glz_option[GLZ_OPTION_AMMO_WORTH] = 10;
    for (int type : {GLZ_OBJECT_TYPE_AMMO_SEEKER, GLZ_OBJECT_TYPE_POWER_UP_RUN}) {
        SCOPED_TRACE(type);
        make_pool(8);
        GLZ_PLAYER *high = add_player(9, 100, 90);
        GLZ_PLAYER *low = add_player(2, 96, 80);
        for (GLZ_PLAYER *p : {high, low}) {
            p->ammo[0] = 3;
            p->ammo[GLZ_AMMO_TYPE_SEEKER] = 0;
            p->run_timer = 0;
        }
        ASSERT_EQ(glz_generate_object(100, 100, 0, type, 0, 0), 0);
        step_objects();
        EXPECT_EQ(count_active(GLZ_OBJECT_TYPE_RESPAWNER), 1);
        EXPECT_EQ(count_active(type), 0);
        if (type == GLZ_OBJECT_TYPE_AMMO_SEEKER) {
            EXPECT_EQ(low->ammo[GLZ_AMMO_TYPE_SEEKER], 10);
            EXPECT_EQ(high->ammo[GLZ_AMMO_TYPE_SEEKER], 0);
        } else {
            EXPECT_EQ(low->run_timer, GLZ_POWER_UP_TICKS);
            EXPECT_EQ(high->run_timer, 0);
            EXPECT_FALSE(high->flags & GLZ_PLAYER_FLAG_RUN);
        }
        // Out of play, or not touching: nothing taken.
        low->flags = 0;
        put_player(high, 300, 300);
        ASSERT_GE(glz_generate_object(100, 100, 0, type, 0, 0), 0);
        step_objects();
        EXPECT_EQ(count_active(type), 1);
    }
}

TEST_F(Objects, AmmunitionIsCappedAndAnEmptyWeaponStartsTheSwitch)
{
    GLZ_PLAYER *p = add_player(0, 100, 100);
    struct Case {
        int worth, weapon, weapon_ammo, seeker_before, seeker_after;
        bool switched;
        int weapon_after;
    } cases[] = {
        {10, 0, 4, 95, 99, false, 0},                           // capped at 99
        {10, 0, 4, 80, 90, false, 0}, {3, 0, 0, 0, 3, true, 4}, // current weapon empty: switch to the new ammunition
        {3, 4, 0, 0, 3, true, 4},                               // the empty weapon is the picked-up type itself
        {3, 0, -2, 0, 3, true, 4},                              // below 0 counts as empty
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.seeker_before);
        make_pool(4);
        glz_option[GLZ_OPTION_AMMO_WORTH] = c.worth;
        memset(p->ammo, 0, sizeof(p->ammo));
        p->weapon = c.weapon;
        p->ammo[c.weapon] = c.weapon_ammo;
        p->ammo[GLZ_AMMO_TYPE_SEEKER] = c.seeker_before;
        p->fire_timer = -3;
        p->weapon_display_timer = 0;
        p->previous_weapon = 6;
        ASSERT_EQ(glz_generate_object(100, 100, 0, GLZ_OBJECT_TYPE_AMMO_SEEKER, 0, 0), 0);
        step_objects();
        EXPECT_EQ(p->ammo[GLZ_AMMO_TYPE_SEEKER], c.seeker_after);
        EXPECT_EQ(p->fire_timer, c.switched ? 35 : -3);
        EXPECT_EQ(p->weapon_display_timer, c.switched ? 32 : 0);
        EXPECT_EQ(p->previous_weapon, c.switched ? -1 : 6);
        EXPECT_EQ(p->weapon, c.weapon_after);
    }
}

TEST_F(Objects, APickupComesBackAfterItsRespawnTime)
{
    // Entry of the pickup and of the free entry before it decide whether the
    // respawner lies after the pickup (counts down in the step it is left)
    // or before it (counts from the next step).
    struct Case {
        int pickup_entry;
        int respawner_entry;
        int back_after; // steps after the taking step
    } cases[] = {
        {0, 1, 1799},
        {1, 0, 1800},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pickup_entry);
        make_pool(4);
        if (c.pickup_entry == 1)
            glz_object[0].flags = GLZ_OBJECT_FLAG_ACTIVE; // keep entry 0 for the pickup's neighbour
        glz_object[0].type = 99;
        ASSERT_EQ(glz_generate_object(100, 100, 0, GLZ_OBJECT_TYPE_POWER_UP_FLY, 0, 0), c.pickup_entry);
        if (c.pickup_entry == 1)
            glz_object[0].flags = 0;
        GLZ_PLAYER *p = add_player(0, 100, 100);
        step_objects(); // step t: taken
        ASSERT_EQ(find_active(GLZ_OBJECT_TYPE_RESPAWNER), c.respawner_entry);
        p->flags = 0;
        int back = -1;
        for (int s = 1; s <= 1900 && back < 0; s++) {
            step_objects();
            if (count_active(GLZ_OBJECT_TYPE_POWER_UP_FLY) == 1)
                back = s;
        }
        EXPECT_EQ(back, c.back_after);
        EXPECT_EQ(count_active(GLZ_OBJECT_TYPE_RESPAWNER), 0);
        int i = find_active(GLZ_OBJECT_TYPE_POWER_UP_FLY);
        ASSERT_GE(i, 0);
        EXPECT_EQ(glz_object[i].x, 100);
        EXPECT_EQ(glz_object[i].y, 100);
        EXPECT_EQ(glz_object[i].timer, 0);
    }
}

TEST_F(Objects, AFullPoolLosesTheRespawnerAndAStuckRespawnerStillGoes)
{
    make_pool(1);
    glz_option[GLZ_OPTION_AMMO_WORTH] = 5;
    GLZ_PLAYER *p = add_player(0, 100, 100);
    ASSERT_EQ(glz_generate_object(100, 100, 0, GLZ_OBJECT_TYPE_AMMO_GHOST, 0, 0), 0);
    step_objects();
    EXPECT_EQ(p->ammo[GLZ_AMMO_TYPE_GHOST], 5);
    EXPECT_EQ(glz_object[0].flags, 0); // taken, and nothing in its place
    p->flags = 0;

    // A respawner whose pickup finds no room removes itself anyway.
    make_pool(2);
    ASSERT_EQ(glz_generate_object(0, 0, 0, GLZ_OBJECT_TYPE_RESPAWNER, 0, GLZ_OBJECT_TYPE_AMMO_MINE), 0);
    glz_object[0].timer = 1;
    ASSERT_EQ(glz_generate_object(0, 0, 0, GLZ_OBJECT_TYPE_SPRING_UP, 0, 0), 1);
    step_objects();
    EXPECT_EQ(glz_object[0].flags, 0);
    EXPECT_EQ(count_active(GLZ_OBJECT_TYPE_AMMO_MINE), 0);
    EXPECT_EQ(count_active(GLZ_OBJECT_TYPE_SPRING_UP), 1);
}

TEST_F(Objects, APowerUpTakenAgainRestartsItsTimer)
{
    GLZ_PLAYER *p = add_player(0, 100, 100);
    p->flags |= GLZ_PLAYER_FLAG_DEFLECT;
    p->deflect_timer = 17;
    ASSERT_GE(glz_generate_object(100, 100, 0, GLZ_OBJECT_TYPE_POWER_UP_DEFLECT, 0, 0), 0);
    step_objects();
    EXPECT_EQ(p->deflect_timer, GLZ_POWER_UP_TICKS);
    EXPECT_EQ(p->flags, GLZ_PLAYER_FLAG_ACTIVE | GLZ_PLAYER_FLAG_DEFLECT);
}

TEST_F(Objects, SpringsLaunchThePlayersMovingTowardThem)
{
    // Spring box (320..351, 320..351); player standing box 32 by 48.
    struct Case {
        int type;
        float x, y, vx, vy; // player before
        bool launched;
        float ex, ey, evx, evy; // player after a launch
    } cases[] = {
        {GLZ_OBJECT_TYPE_SPRING_UP, 320, 277, 1, 3, true, 320, 272, 1, -28}, // bottom at 319
        {GLZ_OBJECT_TYPE_SPRING_UP, 320, 277, 1, -3, false, 0, 0, 0, 0},     // rising through
        {GLZ_OBJECT_TYPE_SPRING_UP, 320, 277, 1, 0, false, 0, 0, 0, 0},
        {GLZ_OBJECT_TYPE_SPRING_DOWN, 320, 346, 1, -3, true, 320, 352, 1, 14}, // top at 352
        {GLZ_OBJECT_TYPE_SPRING_DOWN, 320, 346, 1, 3, false, 0, 0, 0, 0},
        {GLZ_OBJECT_TYPE_SPRING_LEFT, 293, 310, 2, 5, true, 288, 310, -28, 5}, // right at 319
        {GLZ_OBJECT_TYPE_SPRING_LEFT, 293, 310, -2, 5, false, 0, 0, 0, 0},
        {GLZ_OBJECT_TYPE_SPRING_RIGHT, 346, 310, -2, 5, true, 352, 310, 28, 5}, // left at 352
        {GLZ_OBJECT_TYPE_SPRING_RIGHT, 346, 310, 2, 5, false, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " vx " << c.vx << " vy " << c.vy);
        make_pool(4);
        played_samples().clear();
        GLZ_PLAYER *p = add_player(5, c.x, c.y);
        if (!p->character)
            give_character(p);
        p->vx = c.vx;
        p->vy = c.vy;
        ASSERT_EQ(glz_generate_object(320, 320, 0, c.type, 0, 0), 0);
        step_objects();
        EXPECT_EQ(count_active(c.type), 1); // springs stay
        if (!c.launched) {
            EXPECT_EQ(p->x, c.x);
            EXPECT_EQ(p->y, c.y);
            EXPECT_EQ(p->vx, c.vx);
            EXPECT_EQ(p->vy, c.vy);
            EXPECT_TRUE(played_samples().empty());
            continue;
        }
        EXPECT_EQ(p->x, c.ex);
        EXPECT_EQ(p->y, c.ey);
        EXPECT_EQ(p->vx, c.evx);
        EXPECT_EQ(p->vy, c.evy);
        // Every box followed on the axis of the launch, one pixel off the spring.
        for (KVF_COLLISION_OBJECT *box : {p->object[0], p->object[1], p->object_extra}) {
            EXPECT_EQ(box->x, c.ex);
            EXPECT_EQ(box->y, c.ey);
        }
        const KVF_COLLISION_OBJECT *spring = glz_object[0].object;
        switch (c.type) {
        case GLZ_OBJECT_TYPE_SPRING_UP:
            EXPECT_EQ(kvf_get_collision_object_bottom_x(p->object[0]), kvf_get_collision_object_top_x(spring) - 1);
            break;
        case GLZ_OBJECT_TYPE_SPRING_DOWN:
            EXPECT_EQ(kvf_get_collision_object_top_x(p->object[0]), kvf_get_collision_object_bottom_x(spring) + 1);
            break;
        case GLZ_OBJECT_TYPE_SPRING_LEFT:
            EXPECT_EQ(kvf_get_collision_object_right_x(p->object[0]), kvf_get_collision_object_left_x(spring) - 1);
            break;
        default:
            EXPECT_EQ(kvf_get_collision_object_left_x(p->object[0]), kvf_get_collision_object_right_x(spring) + 1);
            break;
        }
        ASSERT_EQ(played_samples().size(), 1u);
        EXPECT_EQ(played_samples()[0].sample, marker(6, GLZ_SAMPLE_SPRING));
    }
}

TEST_F(Objects, EveryPlayerOnASpringIsLaunched)
{
    GLZ_PLAYER *a = add_player(1, 320, 277);
    GLZ_PLAYER *b = add_player(4, 330, 280);
    a->vy = 2;
    b->vy = 6;
    ASSERT_GE(glz_generate_object(320, 320, 0, GLZ_OBJECT_TYPE_SPRING_UP, 0, 0), 0);
    step_objects();
    EXPECT_EQ(a->vy, -28);
    EXPECT_EQ(b->vy, -28);
    EXPECT_EQ(a->y, 272);
    EXPECT_EQ(b->y, 272);
}

TEST_F(Objects, BarsJetsAndUnknownTypesVanishWhenTouched)
{
    const int types[] = {GLZ_OBJECT_TYPE_SPRING_BAR_V,
                         GLZ_OBJECT_TYPE_SPRING_BAR_H,
                         GLZ_OBJECT_TYPE_JET,
                         GLZ_OBJECT_TYPE_PORTAL,
                         11,
                         27,
                         41,
                         254,
                         1000,
                         -5};
    for (int type : types) {
        SCOPED_TRACE(type);
        make_pool(4);
        ASSERT_EQ(glz_generate_object(100, 100, 0, type, 0, 0), 0);
        ASSERT_EQ(glz_generate_object(400, 100, 0, type, 0, 0), 1);
        GLZ_PLAYER *p = add_player(7, 120, 110);
        step_objects();
        EXPECT_EQ(glz_object[0].flags, 0);
        EXPECT_EQ(glz_object[1].flags, GLZ_OBJECT_FLAG_ACTIVE); // nobody there
        EXPECT_EQ(glz_object[1].tick, 1);
        EXPECT_EQ(glz_object[1].object->x, 400); // the box follows the object
        p->flags = 0;
    }
}

TEST_F(Objects, FreeEntriesDoNothingAndEveryStepCountsATick)
{
    make_pool(3);
    glz_object[0].tick = 5;
    glz_object_logic(&glz_object[0]);
    EXPECT_EQ(glz_object[0].tick, 5);
    glz_object_logic(nullptr);
    // A taken pickup still counts its last step.
    ASSERT_EQ(glz_generate_object(100, 100, 0, GLZ_OBJECT_TYPE_AMMO_NORMAL, 0, 0), 0);
    add_player(0, 100, 100);
    glz_object_logic(&glz_object[0]);
    EXPECT_EQ(glz_object[0].flags, 0);
    EXPECT_EQ(glz_object[0].tick, 1);
}

TEST_F(Objects, PickupTypesAndTheOptionsThatEnableThem)
{
    const int types[] = {2, 3, 4, 5, 6, 37, 38, 39, 7, 8, 9, 10, 28, 36};
    const int options[] = {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
    for (size_t i = 0; i < 14; i++) {
        EXPECT_TRUE(glz_object_is_pickup(types[i])) << types[i];
        EXPECT_EQ(glz_object_pickup_option(types[i]), options[i]) << types[i];
    }
    for (int type : {0, 1, 11, 27, 29, 30, 33, 34, 35, 40, 41, 255, -1}) {
        EXPECT_FALSE(glz_object_is_pickup(type)) << type;
        EXPECT_EQ(glz_object_pickup_option(type), -1) << type;
    }
}

TEST_F(Objects, RenderDrawsTheAnimationOfItsTypeAtItsTickRelativeToTheCamera)
{
    al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
    ALLEGRO_BITMAP *target = al_create_bitmap(64, 64);
    ALLEGRO_BITMAP *red = al_create_bitmap(4, 4);
    ALLEGRO_BITMAP *blue = al_create_bitmap(4, 4);
    ALLEGRO_STATE state;
    al_store_state(&state, ALLEGRO_STATE_TARGET_BITMAP);
    al_set_target_bitmap(red);
    al_clear_to_color(al_map_rgb(255, 0, 0));
    al_set_target_bitmap(blue);
    al_clear_to_color(al_map_rgb(0, 0, 255));
    KVF_ANIMATION *animation = kvf_create_animation();
    kvf_animation_add_bitmap(animation, red);
    kvf_animation_add_bitmap(animation, blue);
    kvf_animation_add_frame(animation, 0, 0, 0, 0, 4, 4, 0, 2, 0); // red for ticks 0-1
    kvf_animation_add_frame(animation, 1, 0, 0, 0, 4, 4, 0, 2, 0); // then blue
    kvf_animation_build_frame_list(animation);
    glz_object_animation[GLZ_OBJECT_TYPE_AMMO_MINE] = animation;
    glz_object_animation[GLZ_OBJECT_TYPE_RESPAWNER] = nullptr;

    auto draw = [&](GLZ_OBJECT *o) {
        al_set_target_bitmap(target);
        al_clear_to_color(al_map_rgb(0, 0, 0));
        float camera[3] = {5, 3, 3};
        glz_object_render(o, camera);
    };
    auto pixel = [&](int x, int y) {
        unsigned char r, g, b;
        al_unmap_rgb(al_get_pixel(target, x, y), &r, &g, &b);
        return (r << 16) | (g << 8) | b;
    };
    ASSERT_EQ(glz_generate_object(20, 10, 0, GLZ_OBJECT_TYPE_AMMO_MINE, 0, 0), 0); // depth 3, as the camera's
    draw(&glz_object[0]);
    EXPECT_EQ(pixel(15, 7), 0xFF0000);
    EXPECT_EQ(pixel(18, 10), 0xFF0000);
    EXPECT_EQ(pixel(19, 7), 0);
    EXPECT_EQ(pixel(14, 7), 0);
    glz_object[0].tick = 2;
    draw(&glz_object[0]);
    EXPECT_EQ(pixel(15, 7), 0x0000FF);

    // Invisible: free entries, types without an animation or outside the table.
    for (int type : {(int)GLZ_OBJECT_TYPE_RESPAWNER, (int)GLZ_OBJECT_TYPE_AMMO_MINE, 256, -1}) {
        SCOPED_TRACE(type);
        glz_object[0].type = type;
        glz_object[0].flags = type == GLZ_OBJECT_TYPE_AMMO_MINE ? 0 : GLZ_OBJECT_FLAG_ACTIVE;
        draw(&glz_object[0]);
        EXPECT_EQ(pixel(15, 7), 0);
    }
    al_restore_state(&state);
    glz_object_animation[GLZ_OBJECT_TYPE_AMMO_MINE] = nullptr;
    kvf_destroy_animation(animation);
    al_destroy_bitmap(target);
}

} // namespace
