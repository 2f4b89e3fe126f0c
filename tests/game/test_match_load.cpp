// Match loading against broken content and odd starts: characters and
// levels the match cannot run with fail the load with their message, the
// timer runs again and nothing stays half-loaded; placements on missing
// layers are dropped (a level file with them is kept and plays); spawn
// capacity (four portals, forty portals); the radar image for any bounds;
// a live start takes its players from the network game alone; replay
// playback is an explicit flag.
#include "glz_test.h"
#include "match_driver.h"
#include "game/world/state_hash.h"

#include "game/world/world.h"
#include "game/file/database.h"
#include "game/network/network.h"
#include "game/tables.h"
#include "game/glz.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

class MatchLoad : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(glz_match_environment(NULL)); }
    void TearDown() override
    {
        glz_match_end();
        glz_replay_playback = false;
    }
};

bool nothing_loaded()
{
    if (glz_level || glz_object || glz_object_size != 0)
        return false;
    for (const GLZ_PLAYER &p : glz_player) {
        if (p.character || p.object[0] || p.object[1] || p.object_extra || p.view || p.paintball[0].object)
            return false;
    }
    for (ALLEGRO_BITMAP *b : glz_radar_bitmap) {
        if (b)
            return false;
    }
    return true;
}

// A copy of a shipped character, changed by `change`, saved as a new file
// (and added to the content); its path.
std::string broken_character(const char *name, const std::function<void(GLZ_CHARACTER *)> &change)
{
    GLZ_CHARACTER *c = glz_load_character("data/characters/bolt.zqc", false);
    EXPECT_TRUE(c);
    if (!c)
        return "";
    change(c);
    std::string path = glz_test_temp_dir() + "/" + name + ".zqc";
    EXPECT_TRUE(glz_save_character(c, path.c_str()));
    glz_destroy_character(c);
    EXPECT_TRUE(glz_match_add_file(path.c_str()));
    return path;
}

std::string changed_level(const char *from, const char *name, const std::function<void(GLZ_LEVEL *)> &change)
{
    GLZ_LEVEL *l = glz_load_level(from, false);
    EXPECT_TRUE(l);
    if (!l)
        return "";
    change(l);
    std::string path = glz_test_temp_dir() + "/" + name + ".zql";
    EXPECT_TRUE(glz_save_level(l, path.c_str()));
    glz_destroy_level(l);
    EXPECT_TRUE(glz_match_add_file(path.c_str()));
    return path;
}

void add_placement(GLZ_LEVEL *l, GLZ_LEVEL_OBJECT o)
{
    l->object = (GLZ_LEVEL_OBJECT *)realloc(l->object, sizeof(GLZ_LEVEL_OBJECT) * (size_t)(l->objects + 1));
    l->object[l->objects++] = o;
}

// The start fails with `line` printed, the frame timer runs again and no
// match data is left.
void expect_failed_start(GLZ_MATCH_SETUP *s, const char *line)
{
    al_stop_timer(kvf_timer);
    testing::internal::CaptureStdout();
    bool ok = glz_match_start(s);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(ok);
    if (line) {
        EXPECT_NE(out.find(line), std::string::npos) << out;
    }
    EXPECT_TRUE(al_get_timer_started(kvf_timer));
    EXPECT_TRUE(nothing_loaded());
}

TEST_F(MatchLoad, CharactersTheMatchCannotRunWithAreRefused)
{
    GLZ_CHARACTER *c = glz_load_character("data/characters/bolt.zqc", false);
    ASSERT_TRUE(c);
    ASSERT_TRUE(glz_game_character_usable(c, NULL));
    GLZ_CHARACTER saved = *c;
    const struct {
        const char *name;
        std::function<void(GLZ_CHARACTER *)> change;
    } cases[] = {
        {"no animation", [](GLZ_CHARACTER *x) { x->animations = 0; }},
        {"piece past the animations",
         [](GLZ_CHARACTER *x) {
             x->state[5].frame[0].pieces = 1;
             x->state[5].frame[0].piece[0].animation = x->animations;
         }},
        {"negative piece",
         [](GLZ_CHARACTER *x) {
             x->state[70].frame[0].pieces = 1;
             x->state[70].frame[0].piece[0].animation = -1;
         }},
        {"too many pieces", [](GLZ_CHARACTER *x) { x->state[7].frame[0].pieces = GLZ_CHARACTER_MAX_PIECES + 1; }},
        {"muzzle past the animations", [](GLZ_CHARACTER *x) { x->state[9].paintball.animation = 200; }},
        {"particle past the animations", [](GLZ_CHARACTER *x) { x->state[79].particle.animation = x->animations; }},
        {"radius 0", [](GLZ_CHARACTER *x) { x->paintball_radius = 0; }},
        {"empty standing box", [](GLZ_CHARACTER *x) { x->state[0].box[2] = 0; }},
        {"flat standing box", [](GLZ_CHARACTER *x) { x->state[0].box[3] = 0; }},
        {"empty ducking box", [](GLZ_CHARACTER *x) { x->state[64].box[1] = x->state[0].box[1] + x->state[0].box[3]; }},
    };
    for (const auto &k : cases) {
        *c = saved;
        k.change(c);
        const char *why = NULL;
        EXPECT_FALSE(glz_game_character_usable(c, &why)) << k.name;
        EXPECT_TRUE(why) << k.name;
    }
    *c = saved;
    glz_destroy_character(c);
    GLZ_CHARACTER *empty = glz_create_character(); // what a file of another version loads as
    EXPECT_FALSE(glz_game_character_usable(empty, NULL));
    glz_destroy_character(empty);
    EXPECT_FALSE(glz_game_character_usable(NULL, NULL));
    // Every shipped character is fine.
    for (int i = 0; i < glz_character_database->entries; i++) {
        GLZ_CHARACTER *shipped = glz_load_character(al_path_cstr(glz_character_database->entry[i]->path, '/'), false);
        EXPECT_TRUE(glz_game_character_usable(shipped, NULL)) << i;
        glz_destroy_character(shipped);
    }
}

TEST_F(MatchLoad, ABrokenCharacterFailsTheStartWithItsMessage)
{
    std::string path = broken_character("no_radius", [](GLZ_CHARACTER *c) { c->paintball_radius = 0; });
    GLZ_MATCH_SETUP s = glz_match_frames_setup("data/levels/valley.zql", 3, 1);
    s.character[2] = path.c_str();
    expect_failed_start(&s, "character fail!");
    // A later good start goes ahead.
    s.character[2] = NULL;
    EXPECT_TRUE(glz_match_start(&s));
}

TEST_F(MatchLoad, ALevelWithoutPortalFailsAndBadPlacementsAreDropped)
{
    std::string none = changed_level("data/levels/arena.zql", "no_portal", [](GLZ_LEVEL *l) {
        for (int i = 0; i < l->objects; i++) {
            if (l->object[i].type == GLZ_OBJECT_TYPE_PORTAL)
                l->object[i].type = GLZ_OBJECT_TYPE_AMMO_NORMAL;
        }
    });
    GLZ_MATCH_SETUP s = glz_match_frames_setup(none.c_str(), 1, 1);
    expect_failed_start(&s, "level fail!");

    // A level that reaches the match with placements on missing layers (the
    // file reader keeps those below the layer capacity; a record built
    // another way may have any) keeps only the good ones, in order.
    GLZ_LEVEL *l = glz_load_level("data/levels/valley.zql", false);
    ASSERT_TRUE(l);
    int valid = l->objects, layers = l->tilemap->layers;
    std::vector<GLZ_LEVEL_OBJECT> before(l->object, l->object + l->objects);
    int no_map = -1;
    for (int i = 0; i < layers; i++) {
        if (!l->collision[i])
            no_map = i;
    }
    add_placement(l, {64, 64, layers, GLZ_OBJECT_TYPE_PORTAL, 0});
    add_placement(l, {64, 64, -1, GLZ_OBJECT_TYPE_COIN, 0});
    add_placement(l, {64, 64, 1 << 30, GLZ_OBJECT_TYPE_ANIMATED_TILE, 0});
    if (no_map >= 0)
        add_placement(l, {64, 64, no_map, GLZ_OBJECT_TYPE_PORTAL, 0});
    std::swap(l->object[0], l->object[l->objects - 1]); // a bad one first
    // Kept in order: the originals after the first, then the first.
    std::rotate(before.begin(), before.begin() + 1, before.end());
    EXPECT_TRUE(glz_game_level_usable(l, NULL));
    ASSERT_EQ(l->objects, valid);
    for (int i = 0; i < l->objects; i++) {
        int layer = l->object[i].layer;
        ASSERT_TRUE(layer >= 0 && layer < layers);
        EXPECT_TRUE(l->collision[layer]);
        EXPECT_EQ(l->object[i].x, before[(size_t)i].x);
        EXPECT_EQ(l->object[i].type, before[(size_t)i].type);
    }
    glz_destroy_level(l);
}

TEST_F(MatchLoad, ALevelFileWithPlacementsOffTheCollisionLayersIsKeptAndPlays)
{
    int original = 0, layers = 0;
    std::vector<int> off_layers;
    std::string path = changed_level("data/levels/valley.zql", "off_map", [&](GLZ_LEVEL *l) {
        original = l->objects;
        layers = l->tilemap->layers;
        // Beyond the tile map's layers, the last layer of the capacity, and
        // a layer of the map without a collision map where there is one.
        off_layers = {layers, GLZ_LEVEL_MAX_LAYERS - 1};
        for (int i = 0; i < layers; i++) {
            if (!l->collision[i])
                off_layers.push_back(i);
        }
        for (int layer : off_layers)
            add_placement(l, {96, 64, layer, GLZ_OBJECT_TYPE_PORTAL, 0});
        // First, so that fortifying (which takes the first placement's
        // layer) meets one too.
        std::swap(l->object[0], l->object[l->objects - 1]);
    });
    ASSERT_FALSE(path.empty());
    // In the level database with its preview, and offered to the game.
    uint32_t checksum = kvf_checksum_file(path.c_str());
    int entry = glz_database_find_entry(glz_level_database, checksum);
    ASSERT_GE(entry, 0);
    EXPECT_NE(glz_level_database->entry[entry]->preview, nullptr);
    GLZ_LEVEL *read = glz_load_level(path.c_str(), false);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->objects, original + (int)off_layers.size());
    glz_destroy_level(read);

    // The match drops them at load and runs.
    GLZ_MATCH_SETUP s = glz_match_frames_setup(path.c_str(), 2, 1);
    ASSERT_TRUE(glz_match_start(&s));
    EXPECT_EQ(glz_level->objects, original);
    for (int i = 0; i < glz_level->objects; i++)
        EXPECT_TRUE(glz_level->collision[glz_level->object[i].layer]) << i;
    for (int step = 0; step < 120; step++) {
        uint8_t bits[GLZ_MATCH_MAX_PLAYERS];
        glz_match_script(&s, step, bits);
        glz_match_tick(bits);
    }
    EXPECT_EQ(glz_tick, 120);
    for (int slot = 0; slot < 2; slot++) {
        int layer = glz_player[slot].layer;
        ASSERT_TRUE(layer >= 0 && layer < layers) << slot;
        EXPECT_TRUE(glz_level->collision[layer]) << slot;
    }
}

TEST_F(MatchLoad, ALevelFileOfAnotherVersionFails)
{
    std::vector<unsigned char> bytes = glz_test_read_file("data/levels/arena.zql");
    ASSERT_GT(bytes.size(), 16u);
    bytes[15] = 1; // loads as an empty record
    std::string path = glz_test_temp_dir() + "/other_version.zql";
    ASSERT_TRUE(glz_test_write_file(path, bytes));
    ASSERT_TRUE(glz_match_add_file(path.c_str()));
    GLZ_MATCH_SETUP s = glz_match_frames_setup(path.c_str(), 1, 1);
    expect_failed_start(&s, "level fail!");
}

TEST_F(MatchLoad, FourPortalsTakeFourPlayersAndAFifthFailsTheStart)
{
    GLZ_MATCH_SETUP s = glz_match_frames_setup("data/levels/arena.zql", 4, 2);
    ASSERT_TRUE(glz_match_start(&s));
    ASSERT_EQ(available_portals, 4);
    for (int slot = 0; slot < 4; slot++)
        EXPECT_EQ(glz_player[slot].flags, GLZ_PLAYER_FLAG_ACTIVE);
    glz_match_end();
    s.players = 5;
    expect_failed_start(&s, NULL);
}

TEST_F(MatchLoad, FortyPortalsOfferTheFirstThirtyTwo)
{
    std::string path = changed_level("data/levels/valley.zql", "forty_portals", [](GLZ_LEVEL *l) {
        int portals = 0;
        GLZ_LEVEL_OBJECT first = {};
        for (int i = 0; i < l->objects; i++) {
            if (l->object[i].type == GLZ_OBJECT_TYPE_PORTAL && portals++ == 0)
                first = l->object[i];
        }
        for (int k = 0; portals < 40; k++, portals++)
            add_placement(l, {first.x + 1 + k, first.y, first.layer, GLZ_OBJECT_TYPE_PORTAL, 0});
    });
    GLZ_MATCH_SETUP s = glz_match_frames_setup(path.c_str(), 2, 0);
    s.option[GLZ_OPTION_GAME_MODE] = GLZ_GAME_MODE_COIN_RUSH;
    ASSERT_TRUE(glz_match_start(&s));
    EXPECT_EQ(available_portals, 32);
    EXPECT_EQ(glz_coins_needed, 32);
    // The offered ones are the first 32 in pool order.
    int seen = 0;
    for (int i = 0; i < glz_level->objects && seen < 32; i++) {
        if (glz_level->object[i].type != GLZ_OBJECT_TYPE_PORTAL)
            continue;
        EXPECT_EQ(available_portal[seen].x, (float)glz_level->object[i].x);
        seen++;
    }
}

// A level of one 10 by 10 layer with its collision map and 32-pixel tiles.
GLZ_LEVEL *radar_level()
{
    GLZ_LEVEL *level = glz_create_level();
    level->tilemap = kvf_create_tilemap(10, 10, 1);
    level->tileset = kvf_create_tileset(32, 32);
    level->collision[0] = kvf_create_collision_tilemap(10, 10, 32, 32);
    EXPECT_TRUE(level->tilemap && level->tileset && level->collision[0]);
    return level;
}

TEST_F(MatchLoad, RadarImageMapsTheRoomOnePixelPerTile)
{
    GLZ_LEVEL *level = radar_level();
    ASSERT_TRUE(level->collision[0]);
    level->bound_left = 1;
    level->bound_right = 6;
    level->bound_top = 2;
    level->bound_bottom = 4;
    KVF_COLLISION_TILEMAP *map = level->collision[0];
    map->tile[2][3].flags = 0x0F;                           // solid
    map->tile[3][4].flags = 0x01;                           // one-way: part-solid
    map->tile[4][5].flags = GLZ_COLLISION_TILE_RADAR_SOLID; // drawn solid
    map->tile[0][0].flags = 0x0F;                           // outside the room
    level->object = (GLZ_LEVEL_OBJECT *)calloc(1, sizeof(GLZ_LEVEL_OBJECT));
    level->object[0] = {6 * 32 + 5, 3 * 32 + 7, 0, GLZ_OBJECT_TYPE_ANIMATED_TILE, 0};
    level->objects = 1;
    ALLEGRO_BITMAP *radar = glz_get_radar_image(level, 0);
    ASSERT_TRUE(radar);
    // Wider than tall: side w + 3, the room centred vertically.
    EXPECT_EQ(al_get_bitmap_width(radar), 8);
    EXPECT_EQ(al_get_bitmap_height(radar), 8);
    EXPECT_EQ(glz_radar_offset_x, 1);
    EXPECT_EQ(glz_radar_offset_y, 2);
    auto green = [&](int x, int y) {
        unsigned char r, g, b, a;
        al_unmap_rgba(al_get_pixel(radar, x, y), &r, &g, &b, &a);
        EXPECT_EQ(r, 0);
        EXPECT_EQ(b, 0);
        EXPECT_EQ(a, 255);
        return (int)g;
    };
    // Tile (c, r) lands at (c + 1 - 1, r + 2 - 2).
    EXPECT_EQ(green(3, 2), 255);
    EXPECT_EQ(green(4, 3), 191);
    EXPECT_EQ(green(5, 4), 255);
    EXPECT_EQ(green(6, 3), 191); // the animated tile
    EXPECT_EQ(green(2, 3), 127); // open room
    EXPECT_EQ(green(0, 0), 127); // the tile outside the room is not drawn
    // The frame around the room.
    EXPECT_EQ(green(0, 1), 255);
    EXPECT_EQ(green(7, 1), 255);
    EXPECT_EQ(green(0, 5), 255);
    EXPECT_EQ(green(7, 5), 255);
    EXPECT_EQ(green(3, 7), 127);
    al_destroy_bitmap(radar);
    // Taller than wide: centred horizontally.
    level->bound_bottom = 9;
    radar = glz_get_radar_image(level, 0);
    ASSERT_TRUE(radar);
    EXPECT_EQ(al_get_bitmap_width(radar), 10);
    EXPECT_EQ(glz_radar_offset_x, 2);
    EXPECT_EQ(glz_radar_offset_y, 1);
    al_destroy_bitmap(radar);
    // No collision map, or a room too big for an image: none.
    EXPECT_EQ(glz_get_radar_image(level, 1), nullptr);
    level->bound_right = 1 << 20;
    EXPECT_EQ(glz_get_radar_image(level, 0), nullptr);
    glz_destroy_level(level);
}

// Whatever the sign of the bounds, a solid tile lands inside the frame on
// the pixel where the pane draws the radar dot of a player standing on it.
TEST_F(MatchLoad, RadarTilesDotsAndFrameAgreeForAnyBounds)
{
    GLZ_LEVEL *level = radar_level();
    ASSERT_TRUE(level->collision[0]);
    KVF_COLLISION_TILEMAP *map = level->collision[0];
    struct Case {
        int left, top, right, bottom; // room bounds in tiles
        int c, r;                     // the solid tile
    } cases[] = {
        {-3, -2, 6, 4, 0, 0},                     // both negative: map row 0 lies two rows into the room
        {-3, -2, 6, 4, 6, 4},                     // the same room, its bottom-right tile
        {-2, 0, 5, 9, 1, 3},                      // left negative
        {0, -4, 8, 3, 7, 3},                      // top negative
        {0, -4, 3, 5, 2, 3},                      // top negative, taller than wide
        {1, -1, 4, 8, 4, 0},  {0, 0, 9, 9, 9, 9}, // zero bounds, the last tile of the map
        {2, 3, 7, 5, 2, 3},                       // positive bounds, the room's top-left tile
        {-5, 2, 3, 6, 0, 6},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << "bounds " << k.left << "," << k.top << " to " << k.right << "," << k.bottom
                                        << ", tile " << k.c << "," << k.r);
        level->bound_left = k.left;
        level->bound_top = k.top;
        level->bound_right = k.right;
        level->bound_bottom = k.bottom;
        for (int r = 0; r < map->height; r++)
            for (int c = 0; c < map->width; c++)
                map->tile[r][c].flags = 0;
        map->tile[k.r][k.c].flags = 0x0F;
        ALLEGRO_BITMAP *radar = glz_get_radar_image(level, 0);
        ASSERT_TRUE(radar);
        // The dot of a player at the tile's centre, by the pane's mapping
        // (in image pixels, before the scale to the pane).
        float px = (float)(k.c * 32 + 16), py = (float)(k.r * 32 + 16);
        int dot_x = (int)((px - (float)k.left * 32) / 32 + (float)glz_radar_offset_x);
        int dot_y = (int)((py - (float)k.top * 32) / 32 + (float)glz_radar_offset_y);
        auto green = [&](int x, int y) {
            unsigned char r, g, b, a;
            al_unmap_rgba(al_get_pixel(radar, x, y), &r, &g, &b, &a);
            return (int)g;
        };
        int w = k.right - k.left, h = k.bottom - k.top;
        int x0 = glz_radar_offset_x, y0 = glz_radar_offset_y;
        // The frame runs one pixel outside the room on every side.
        EXPECT_EQ(green(x0 - 1, y0 - 1), 255);
        EXPECT_EQ(green(x0 + w + 1, y0 + h + 1), 255);
        // Inside it the only solid pixel is the tile, where its dot is.
        for (int y = y0; y <= y0 + h; y++) {
            for (int x = x0; x <= x0 + w; x++)
                EXPECT_EQ(green(x, y), x == dot_x && y == dot_y ? 255 : 127) << x << "," << y;
        }
        al_destroy_bitmap(radar);
    }
    glz_destroy_level(level);
}

TEST_F(MatchLoad, ALiveStartTakesItsPlayersFromTheNetworkGame)
{
    GLZ_MATCH_SETUP s = glz_match_frames_setup("data/levels/valley.zql", 3, 1);
    ASSERT_TRUE(glz_match_start(&s));
    // A replay or a lost connection left slots that the network game does
    // not have, and dropped one that it has.
    glz_player[7].playing = true;
    glz_player[7].character_index = 99;
    glz_player[1].playing = false;
    glz_player[2].character_index = 12345;
    ASSERT_TRUE(glz_game_init(0)); // leftover data is freed first
    for (int slot = 0; slot < GLZ_MAX_PLAYERS; slot++) {
        EXPECT_EQ(glz_player[slot].playing, slot < 3) << slot;
        EXPECT_EQ(glz_player[slot].character != NULL, slot < 3) << slot;
        EXPECT_EQ(glz_player[slot].controller, slot);
    }
    EXPECT_EQ(glz_player[2].character_index,
              glz_database_find_entry(glz_character_database, glz_client_game->player[2]->selected_content[0]));
    EXPECT_EQ(glz_state, GLZ_STATE_GAME);
    EXPECT_STREQ(glz_player[1].name, "Player 2");
}

TEST_F(MatchLoad, PlaybackIsAnExplicitFlag)
{
    GLZ_MATCH_SETUP s = glz_match_frames_setup("data/levels/valley.zql", 4, 2);
    ASSERT_TRUE(glz_match_start(&s));
    uint64_t live = glz_state_hash();
    // A replay restarts on the loaded data: the followed player gets the
    // whole screen, cameras keep their depth, the state is left alone, and
    // the simulation starts exactly as the live match did.
    glz_replay_playback = true;
    glz_state = GLZ_STATE_REPLAY;
    for (int slot = 0; slot < 4; slot++)
        glz_player[slot].camera_z = 50;
    ASSERT_TRUE(glz_game_setup(0));
    EXPECT_EQ(glz_replay_player, 0);
    EXPECT_EQ(glz_local_player, 0);
    EXPECT_EQ(glz_state, GLZ_STATE_REPLAY);
    for (int slot = 0; slot < 4; slot++) {
        EXPECT_EQ(glz_player[slot].camera_z, 50.0f);
        EXPECT_EQ(glz_player[slot].view->width, 960.0f);
        EXPECT_EQ(glz_player[slot].view_slot, -1);
    }
    EXPECT_EQ(glz_state_hash(), live);
    // A replay file left open does not make a live set-up a playback.
    glz_replay_playback = false;
    std::string path = glz_test_temp_dir() + "/open.zqr";
    ALLEGRO_FILE *mine = al_fopen(path.c_str(), "wb");
    glz_replay_file = mine;
    ASSERT_TRUE(glz_game_setup(0));
    if (glz_replay_file && glz_replay_file != mine)
        glz_finish_replay_recording(); // the set-up's own recording
    al_fclose(mine);
    glz_replay_file = NULL;
    EXPECT_EQ(glz_state, GLZ_STATE_GAME);
    EXPECT_EQ(glz_local_player, -1);
    EXPECT_EQ(glz_player[0].view_slot, 0);
    EXPECT_EQ(glz_player[1].view_slot, 1);
    EXPECT_EQ(glz_player[0].camera_z, 120.0f);
}

} // namespace

namespace {

TEST_F(MatchLoad, PanesFollowTheVisiblePartOfACroppedScreen)
{
    // A 1280 by 1024 display crops the 960 by 540 screen at the sides.
    kvf_default_view = kvf_create_view(0, 0, 1280, 1024, 480, 270, KVF_FORCE_ASPECT | KVF_FILL_SCREEN);
    ASSERT_TRUE(kvf_default_view);
    kvf_select_view(NULL);
    float L = kvf_default_view->left, R = kvf_default_view->right;
    ASSERT_GT(L, 100.0f);
    ASSERT_EQ(kvf_default_view->top, 0.0f);
    // Halves and quarters run from the visible edge (whole pixels) to the
    // centre line and as far again past it.
    float Lt = (float)(int)L;
    struct Case {
        int local;
        float x[4], y[4], w, h;
    } cases[] = {
        {1, {L}, {0}, R - L, 540},
        {2, {Lt, 480}, {0, 0}, 480 - Lt, 540},
        {4, {Lt, 480, 480, Lt}, {0, 270, 0, 270}, 480 - Lt, 270},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.local);
        GLZ_MATCH_SETUP s = glz_match_frames_setup("data/levels/arena.zql", 4, c.local);
        ASSERT_TRUE(glz_match_start(&s));
        for (int p = 0; p < c.local; p++) {
            const KVF_VIEW *v = glz_player[p].view;
            EXPECT_EQ(v->offset_x, c.x[p]) << p;
            EXPECT_EQ(v->offset_y, c.y[p]) << p;
            EXPECT_EQ(v->width, c.w) << p;
            EXPECT_EQ(v->height, c.h) << p;
        }
        // Players without a pane of their own get the whole visible area.
        for (int p = c.local == 1 ? 1 : c.local; p < 4; p++) {
            EXPECT_EQ(glz_player[p].view->offset_x, L);
            EXPECT_EQ(glz_player[p].view->width, R - L);
        }
        glz_match_end();
    }
    kvf_destroy_view(kvf_default_view);
    kvf_default_view = NULL;
}

TEST_F(MatchLoad, OneMusicDrawWhateverTheMusicCollection)
{
    GLZ_MATCH_SETUP s = glz_match_frames_setup("data/levels/valley.zql", 5, 1);
    ASSERT_TRUE(glz_match_start(&s));
    uint32_t without = sorvik_random_seed;
    glz_match_end();
    glz_music_database = glz_create_database(NULL, 8, 0);
    ASSERT_TRUE(glz_music_database);
    ASSERT_TRUE(glz_database_add_file(glz_music_database, "data/music/theme.ogg", 0));
    ASSERT_TRUE(glz_database_add_file(glz_music_database, "data/music/results.ogg", 0));
    ASSERT_TRUE(glz_match_start(&s));
    EXPECT_EQ(sorvik_random_seed, without);
    glz_match_end();
    glz_destroy_database(glz_music_database);
    glz_music_database = NULL;
}

TEST_F(MatchLoad, EveryLocalPlayerCountsAGamePlayedInItsProfile)
{
    glz_profiles.items = 2;
    glz_profiles.item[0].games_played = 7;
    glz_profiles.item[1].games_played = 0;
    GLZ_MATCH_SETUP s = glz_match_frames_setup("data/levels/valley.zql", 4, 2);
    ASSERT_TRUE(glz_match_start(&s));
    for (int slot = 0; slot < 4; slot++)
        glz_player[slot].profile = slot < 3 ? 0 : 1; // slot 2 is not local
    ASSERT_TRUE(glz_game_init(0));
    EXPECT_EQ(glz_profiles.item[0].games_played, 9u);
    EXPECT_EQ(glz_profiles.item[1].games_played, 0u);
    // A profile index past the list counts nothing and breaks nothing.
    glz_player[0].profile = 200;
    ASSERT_TRUE(glz_game_init(0));
    EXPECT_EQ(glz_profiles.item[0].games_played, 10u);
    glz_profiles.items = 0;
}

// Every spawn queues its character's voice, played one after another; a
// match ended before they have all played must not leave the queue naming
// samples that went with the characters.
TEST_F(MatchLoad, TheEndOfAMatchEmptiesTheQueueOfItsSpawnVoices)
{
    // The characters' sounds load only with the audio system (silent here).
    if (!al_install_audio())
        GTEST_SKIP() << "no audio system";
    kvf_flags |= KVF_USE_SOUND;
    GLZ_MATCH_SETUP s = glz_match_frames_setup("data/levels/valley.zql", 3, 1);
    ASSERT_TRUE(glz_match_start(&s));
    ASSERT_NE(glz_player[0].character, nullptr);
    ASSERT_NE(glz_player[0].character->sample[GLZ_SAMPLE_CHARACTER_SPAWN], nullptr);
    EXPECT_EQ(kvf_queued_samples, 3);
    EXPECT_EQ(kvf_sample_queue[0], glz_player[0].character->sample[GLZ_SAMPLE_CHARACTER_SPAWN]);
    glz_game_free_data();
    EXPECT_EQ(kvf_queued_samples, 0);
    for (int i = 0; i < KVF_SAMPLE_QUEUE_SIZE; i++)
        EXPECT_EQ(kvf_sample_queue[i], nullptr) << i;
    kvf_poll_sound_queue(); // nothing left to start
    EXPECT_EQ(kvf_queue_sample_instance, nullptr);
    kvf_flags &= ~KVF_USE_SOUND;
    al_uninstall_audio();
}

TEST_F(MatchLoad, ExtensionsPickTheReader)
{
    // A level's extension in capitals still takes the current reader; a
    // character's takes the legacy reader, which refuses a current file.
    std::string level = glz_test_temp_dir() + "/ARENA.ZQL";
    std::string character = glz_test_temp_dir() + "/BOLT.ZQC";
    ASSERT_TRUE(glz_test_write_file(level, glz_test_read_file("data/levels/arena.zql")));
    std::vector<unsigned char> bolt = glz_test_read_file("data/characters/bolt.zqc");
    bolt[20] ^= 1; // a checksum of its own
    ASSERT_TRUE(glz_test_write_file(character, bolt));
    std::vector<unsigned char> arena = glz_test_read_file(level);
    arena.push_back(0); // likewise
    ASSERT_TRUE(glz_test_write_file(level, arena));
    ASSERT_TRUE(glz_match_add_file(level.c_str()));
    ASSERT_TRUE(glz_match_add_file(character.c_str()));
    GLZ_MATCH_SETUP s = glz_match_frames_setup(level.c_str(), 2, 1);
    EXPECT_TRUE(glz_match_start(&s));
    glz_match_end();
    s.character[1] = character.c_str();
    expect_failed_start(&s, "character fail!");
}

} // namespace
