// Coins (falling, bouncing, friction, ice, conveyors, walls, collection and
// radar dots) and animated tiles that switch the solidity of their cell.
#include "test_world_fixture.h"

namespace {

class Coins : public WorldTest {
  protected:
    static const int FLOOR_ROW = 10; // floor top at y 320; a resting coin has y 304

    void SetUp() override
    {
        WorldTest::SetUp();
        make_pool(80);
        set_row(FLOOR_ROW, 0, COLUMNS - 1, KVF_COLLISION_TILE_SOLID_TOP);
        glz_sample[GLZ_SAMPLE_COIN_LAND] = marker(0, GLZ_SAMPLE_COIN_LAND);
    }
};

TEST_F(Coins, ADroppedCoinBouncesWithGainsThatGrowWithItsSpeedThenRests)
{
    GLZ_OBJECT *coin = add_coin(100, 200, 0, 0);
    std::vector<float> gains;
    bool silent_landing = false;
    for (int s = 0; s < 200 && !(coin->flags & GLZ_OBJECT_FLAG_GROUNDED); s++) {
        float vy = coin->vy;
        size_t sounds = played_samples().size();
        step_objects();
        if (played_samples().size() > sounds) {
            ASSERT_EQ(played_samples().size(), sounds + 1);
            const PlayedSample &p = played_samples().back();
            EXPECT_EQ(p.sample, glz_sample[GLZ_SAMPLE_COIN_LAND]); // the default sound
            EXPECT_EQ(p.gain, (vy - 2.0f) / 13.0f);
            EXPECT_GT(vy, 2.0f);
            EXPECT_EQ(coin->y, 304);
            EXPECT_EQ(coin->vy, -vy * 0.5f + 1.0f); // half speed back up, then gravity
            gains.push_back(p.gain);
        } else if (coin->flags & GLZ_OBJECT_FLAG_GROUNDED) {
            EXPECT_LE(vy, 2.0f);
            silent_landing = true;
        }
    }
    // From y 200 it falls 15 steps and lands at the speed limit.
    ASSERT_GE(gains.size(), 2u);
    EXPECT_EQ(gains[0], 12.0f / 13.0f);
    for (size_t i = 1; i < gains.size(); i++)
        EXPECT_LT(gains[i], gains[i - 1]);
    EXPECT_TRUE(silent_landing);
    EXPECT_EQ(coin->y, 304);
    EXPECT_EQ(coin->vy, 0);
    EXPECT_EQ(coin->x, 100);
    // At rest it stays.
    for (int s = 0; s < 5; s++)
        step_objects();
    EXPECT_EQ(coin->y, 304);
    EXPECT_EQ(coin->vy, 0);
}

TEST_F(Coins, FrictionIceAndConveyorsOnTheFloorUnderARestingCoin)
{
    struct Case {
        const char *name;
        int floor;        // flags of the whole floor row
        float speed;      // conveyor speed in the cells' user datum 0
        float vx;         // starting speed
        float step_x[6];  // x after each step, from 100
        float step_vx[6]; // vx after each step
    } cases[] = {
        {"plain", 0x01, 0, 3, {103, 105.5f, 107.5f, 109, 110, 110.5f}, {2.5f, 2, 1.5f, 1, 0.5f, 0}},
        {"plain left", 0x01, 0, -1.5f, {98.5f, 97.5f, 97, 97, 97, 97}, {-1, -0.5f, 0, 0, 0, 0}},
        {"ice", 0x101, 0, 3, {103, 106, 109, 112, 115, 118}, {3, 3, 3, 3, 3, 3}},
        {"conveyor", 0x201, 2, 0, {102, 104, 106, 108, 110, 112}, {0, 0, 0, 0, 0, 0}},
        {"conveyor back", 0x201, -1.5f, 0, {98.5f, 97, 95.5f, 94, 92.5f, 91}, {0, 0, 0, 0, 0, 0}},
        {"conveyor on ice", 0x301, 2, 1, {103, 106, 109, 112, 115, 118}, {1, 1, 1, 1, 1, 1}},
        {"conveyor with friction", 0x201, 2, 1, {103, 105.5f, 107.5f, 109.5f, 111.5f, 113.5f}, {0.5f, 0, 0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        make_pool(4);
        set_row(FLOOR_ROW, 0, COLUMNS - 1, c.floor);
        for (int col = 0; col < COLUMNS; col++)
            set_data(col, FLOOR_ROW, (int)(c.speed * 65536));
        played_samples().clear();
        GLZ_OBJECT *coin = add_coin(100, 304, c.vx, 0);
        coin->flags |= GLZ_OBJECT_FLAG_GROUNDED;
        for (int s = 0; s < 6; s++) {
            step_objects();
            EXPECT_EQ(coin->x, c.step_x[s]) << "step " << s;
            EXPECT_EQ(coin->vx, c.step_vx[s]) << "step " << s;
            EXPECT_EQ(coin->y, 304) << "step " << s;
            EXPECT_TRUE(coin->flags & GLZ_OBJECT_FLAG_GROUNDED);
        }
        EXPECT_TRUE(played_samples().empty());
    }
}

TEST_F(Coins, IceUnderTheCentreKeepsItSliding)
{
    // After its move a coin at 120.5 has bottom points at 128.5 (the centre,
    // column 4), 120.5 (column 3) and 135.5 (column 4). Ice under the centre
    // means no friction; otherwise a plain floor under any other point brakes.
    struct Case {
        std::vector<int> ice_columns;
        float vx;
    } cases[] = {
        {{4}, 0.5f},
        {{3, 4}, 0.5f},
        {{3}, 0.0f}, // the centre is on plain floor, and so is point 2
        {{}, 0.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ice_columns.size());
        make_pool(4);
        set_row(FLOOR_ROW, 0, COLUMNS - 1, 0x01);
        for (int col : c.ice_columns)
            cell(col, FLOOR_ROW).flags = 0x101;
        GLZ_OBJECT *coin = add_coin(120, 304, 0.5f, 0);
        coin->flags |= GLZ_OBJECT_FLAG_GROUNDED;
        step_objects();
        EXPECT_EQ(coin->x, 120.5f);
        EXPECT_EQ(coin->vx, c.vx);
        EXPECT_EQ(coin->y, 304);
    }
}

TEST_F(Coins, AWallTurnsACoinBack)
{
    for (int r = 0; r < ROWS; r++)
        cell(10, r).flags = 0x0F;
    GLZ_OBJECT *coin = add_coin(290, 100, 4, 0);
    float xs[] = {294, 298, 302, 304, 300, 296};
    float vxs[] = {4, 4, 4, -4, -4, -4};
    for (int s = 0; s < 6; s++) {
        step_objects();
        EXPECT_EQ(coin->x, xs[s]) << s;
        EXPECT_EQ(coin->vx, vxs[s]) << s;
    }
    // A ceiling stops it rising.
    set_row(1, 0, COLUMNS - 1, 0x0F);
    make_pool(4);
    coin = add_coin(100, 70, 0, -10); // top 70 -> 60: into row 1 (32..63)
    step_objects();
    EXPECT_EQ(coin->y, 64);
    EXPECT_EQ(coin->vy, 1); // stopped, then gravity
}

TEST_F(Coins, OnlyAPlayerWithLifeLeftCollectsACoin)
{
    GLZ_PLAYER *dead = add_player(0, 90, 280);
    GLZ_PLAYER *away = add_player(1, 400, 280);
    GLZ_PLAYER *out = add_player(2, 90, 280);
    give_character(dead);
    give_character(out);
    dead->life = 0;
    out->flags = 0;
    out->life = 3;
    away->life = 3;
    GLZ_OBJECT *coin = add_coin(100, 304, 0, 0);
    coin->flags |= GLZ_OBJECT_FLAG_GROUNDED;
    for (int s = 0; s < 3; s++)
        step_objects();
    EXPECT_TRUE(coin->flags & GLZ_OBJECT_FLAG_ACTIVE);
    EXPECT_EQ(dead->coins, 0);
    EXPECT_EQ(out->coins, 0);

    GLZ_PLAYER *alive = add_player(5, 95, 270);
    give_character(alive);
    alive->life = 1;
    alive->coins = 2;
    played_samples().clear();
    step_objects();
    EXPECT_EQ(coin->flags, 0);
    EXPECT_EQ(alive->coins, 3);
    ASSERT_EQ(played_samples().size(), 1u);
    EXPECT_EQ(played_samples()[0].sample, marker(6, GLZ_SAMPLE_COIN_PICKUP));
}

TEST_F(Coins, RadarDotsStopAtTheirCapacity)
{
    for (int i = 0; i < 70; i++)
        add_coin((float)(i * 10), 20, 0, 0);
    glz_radar_objects = 0;
    step_objects();
    EXPECT_EQ(glz_radar_objects, GLZ_MAX_RADAR_OBJECTS);
    EXPECT_EQ(glz_radar_object[0].x, 8);
    EXPECT_EQ(glz_radar_object[0].y, 28);
    EXPECT_EQ(glz_radar_object[0].player, -1);
    EXPECT_EQ(glz_radar_object[63].x, 638);

    // Player dots already there leave room for fewer coins.
    glz_radar_objects = 62;
    glz_radar_object[62].player = 7;
    step_objects();
    EXPECT_EQ(glz_radar_objects, GLZ_MAX_RADAR_OBJECTS);
    EXPECT_EQ(glz_radar_object[62].player, -1);
    EXPECT_EQ(glz_radar_object[62].x, 8);
}

TEST_F(Coins, ACoinInALayerWithoutACollisionMapFallsFreely)
{
    GLZ_OBJECT *coin = add_coin(100, 300, 1, 0);
    coin->layer = 3;
    for (int s = 0; s < 4; s++)
        step_objects();
    EXPECT_EQ(coin->x, 104);
    EXPECT_EQ(coin->y, 306); // 0 + 1 + 2 + 3
    EXPECT_EQ(coin->vy, 4);
}

// ---- animated tiles ----

class AnimatedTiles : public WorldTest {
  protected:
    int solid = 0, open = 0, blinking = 0, lost = 0;

    int add_tile(int datum15)
    {
        kvf_add_tile(level->tileset, kvf_create_animation());
        int t = level->tileset->tiles - 1;
        level->tileset->tile[t]->user_data[15] = datum15;
        return t;
    }

    void SetUp() override
    {
        WorldTest::SetUp();
        add_tile(0);            // the empty tile
        solid = add_tile(0x31); // only the four low bits count
        open = add_tile(0);
        blinking = add_tile(0);
        KVF_TILE *b = level->tileset->tile[blinking];
        b->flags = KVF_TILE_ANIMATED;
        b->frame_list[0] = (int16_t)solid;
        b->frame_list[1] = (int16_t)open;
        b->frame_list_size = 2;
        lost = add_tile(0);
        KVF_TILE *l = level->tileset->tile[lost];
        l->flags = KVF_TILE_ANIMATED;
        l->frame_list[0] = 999; // beyond the tileset
        l->frame_list[1] = -4;
        l->frame_list_size = 2;
        level->tilemap->layer[0]->data[3][2] = (int16_t)blinking;
        cell(2, 3).flags = 0x30F; // solid with ice and conveyor
        cell(2, 3).slope = nullptr;
    }
};

TEST_F(AnimatedTiles, TheCellFollowsTheSolidityOfTheShownFrame)
{
    ASSERT_EQ(glz_generate_object(2 * 32 + 5, 3 * 32 + 31, 0, GLZ_OBJECT_TYPE_ANIMATED_TILE, 0, 0), 0);
    int expected[] = {0x01, 0x00, 0x01, 0x00};
    for (int s = 0; s < 4; s++) {
        step_objects(); // at glz_tick s
        EXPECT_EQ(cell(2, 3).flags, expected[s]) << s;
        EXPECT_EQ(cell(1, 3).flags, 0) << s;
        EXPECT_EQ(cell(2, 2).flags, 0) << s;
    }
    EXPECT_EQ(glz_object[0].tick, 4);
    EXPECT_EQ(glz_object[0].flags, GLZ_OBJECT_FLAG_ACTIVE);
}

TEST_F(AnimatedTiles, ANewSetUpRestoresTheCellsAsLoaded)
{
    // Two tiles on one cell (the second never owns it), one elsewhere.
    level->tilemap->layer[0]->data[5][7] = (int16_t)blinking;
    cell(7, 5).flags = 0x10;
    auto set_up = [&] {
        for (int i = 0; i < glz_object_size; i++)
            glz_object[i].flags = 0;
        glz_generate_object(2 * 32, 3 * 32, 0, GLZ_OBJECT_TYPE_ANIMATED_TILE, 0, 0);
        glz_generate_object(2 * 32 + 9, 3 * 32 + 9, 0, GLZ_OBJECT_TYPE_ANIMATED_TILE, 0, 0);
        glz_generate_object(7 * 32, 5 * 32, 0, GLZ_OBJECT_TYPE_ANIMATED_TILE, 0, 0);
        glz_tick = 0;
    };
    for (int run = 0; run < 3; run++) {
        SCOPED_TRACE(run);
        set_up();
        EXPECT_EQ(cell(2, 3).flags, 0x30F);
        EXPECT_EQ(cell(7, 5).flags, 0x10);
        for (int s = 0; s < 3 + run; s++)
            step_objects();
        EXPECT_NE(cell(2, 3).flags, 0x30F);
    }
    // The tear-down's explicit restore does the same.
    glz_restore_object_tiles();
    EXPECT_EQ(cell(2, 3).flags, 0x30F);
    EXPECT_EQ(cell(7, 5).flags, 0x10);

    // A cell changed by something else since is left alone.
    set_up();
    step_objects();
    cell(2, 3).flags = 0x04;
    glz_restore_object_tiles();
    EXPECT_EQ(cell(2, 3).flags, 0x04);
    EXPECT_EQ(cell(7, 5).flags, 0x10);

    // Forgotten cells are not restored (a new match loads its own level).
    set_up();
    step_objects();
    glz_forget_object_tiles();
    set_up();
    EXPECT_EQ(cell(2, 3).flags, 0x01);
}

TEST_F(AnimatedTiles, FramesOutsideTheTilesetAndPlacesOutsideTheMapsChangeNothingBeyondThem)
{
    // A frame beyond the tileset shows nothing: an open cell.
    level->tilemap->layer[0]->data[3][2] = (int16_t)lost;
    ASSERT_EQ(glz_generate_object(2 * 32, 3 * 32, 0, GLZ_OBJECT_TYPE_ANIMATED_TILE, 0, 0), 0);
    step_objects();
    EXPECT_EQ(cell(2, 3).flags, 0);
    step_objects(); // frame -4
    EXPECT_EQ(cell(2, 3).flags, 0);
    level->tilemap->layer[0]->data[3][2] = 30000; // a tile index beyond the tileset
    cell(2, 3).flags = 0x0F;
    step_objects();
    EXPECT_EQ(cell(2, 3).flags, 0);

    // A collision map smaller than the tile map, and the other way round.
    kvf_destroy_collision_tilemap(level->collision[0]);
    level->collision[0] = kvf_create_collision_tilemap(4, 4, 32, 32);
    level->tilemap->layer[0]->data[10][10] = (int16_t)blinking;
    make_pool(8);
    for (float pos : {10 * 32.0f, -40.0f, -0.5f, 1e9f, 5e4f * 32})
        glz_generate_object(pos, pos, 0, GLZ_OBJECT_TYPE_ANIMATED_TILE, 0, 0);
    glz_generate_object(64, 96, 2, GLZ_OBJECT_TYPE_ANIMATED_TILE, 0, 0); // no such layer
    glz_generate_object(64, 96, -1, GLZ_OBJECT_TYPE_ANIMATED_TILE, 0, 0);
    for (int s = 0; s < 3; s++)
        step_objects();
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            EXPECT_EQ(level->collision[0]->tile[r][c].flags, 0) << c << "," << r;

    KVF_TILEMAP_LAYER *small = kvf_create_tilemap_layer(2, 2);
    kvf_destroy_tilemap_layer(level->tilemap->layer[0]);
    level->tilemap->layer[0] = small;
    level->collision[0]->tile[3][3].flags = 0x0F;
    make_pool(4);
    glz_generate_object(3 * 32, 3 * 32, 0, GLZ_OBJECT_TYPE_ANIMATED_TILE, 0, 0);
    step_objects();
    EXPECT_EQ(level->collision[0]->tile[3][3].flags, 0x0F);

    // A layer without a collision map.
    kvf_destroy_collision_tilemap(level->collision[0]);
    level->collision[0] = nullptr;
    step_objects();
}

} // namespace
