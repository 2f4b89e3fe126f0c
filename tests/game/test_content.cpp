// The generated content set under data/: every table file and font reads,
// each level and character loads with the game's readers and is playable
// (portals in free space on a floor, reachable tiers, every object type in
// the toy box), previews build, music loops, and the tree keeps its budget.
#include "glz_test.h"
#include "game/file/file.h"
#include "game/file/preview.h"
#include "game/legacy/legacy.h"
#include "game/tables.h"
#include "game/world/player.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <math.h>
#include <string.h>
#include <sys/stat.h>

#include <memory>
#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

const char *const level_files[] = {"data/levels/arena.zql", "data/levels/factory.zql", "data/levels/valley.zql",
                                   "data/levels/toybox.zql"};
const char *const character_files[] = {"data/characters/pip.zqc", "data/characters/mona.zqc",
                                       "data/characters/bolt.zqc", "data/characters/fizz.zqc"};

class Content : public ::testing::Test {
  protected:
    void start(int flags = KVF_NO_DISPLAY | KVF_USE_SOUND)
    {
        ASSERT_TRUE(kvf_initialize("Glazwick", 960, 540, 60.0, NULL, NULL, flags, NULL));
        glz_register_legacy_character_bitmap_resource_loader();
    }
};

struct LevelDeleter {
    void operator()(GLZ_LEVEL *l) const { glz_destroy_level(l); }
};
struct CharacterDeleter {
    void operator()(GLZ_CHARACTER *c) const { glz_destroy_character(c); }
};

// Sum of the sizes of every file below a directory.
long long tree_size(const std::string &dir)
{
    long long total = 0;
    DIR *d = opendir(dir.c_str());
    if (!d)
        return 0;
    while (struct dirent *e = readdir(d)) {
        if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, ".."))
            continue;
        std::string path = dir + "/" + e->d_name;
        struct stat st;
        if (stat(path.c_str(), &st) != 0)
            continue;
        total += S_ISDIR(st.st_mode) ? tree_size(path) : (long long)st.st_size;
    }
    closedir(d);
    return total;
}

TEST_F(Content, TreeStaysWithinItsSizeBudget)
{
    long long size = tree_size("data");
    EXPECT_GT(size, 0);
    EXPECT_LT(size, 15LL * 1024 * 1024);
}

TEST_F(Content, EveryTableLoaderFillsFromTheGeneratedFiles)
{
    start();
    EXPECT_TRUE(glz_load_images());
    for (int slot = 0; slot < GLZ_FONT_FILES; slot++)
        EXPECT_TRUE(glz_load_font(glz_font_file[slot].slot)) << glz_font_file[slot].path;
    if (kvf_flags & KVF_USE_SOUND) {
        EXPECT_TRUE(glz_load_sounds());
    }
    ASSERT_TRUE(glz_load_animations());
    for (int i = 0; i < GLZ_OBJECT_ANIMATION_FILES; i++) {
        KVF_ANIMATION *a = glz_object_animation[glz_object_animation_file[i].slot];
        ASSERT_TRUE(a) << glz_object_animation_file[i].path;
        EXPECT_GT(a->frames, 0) << glz_object_animation_file[i].path;
        EXPECT_GT(a->frame_list_total, 0) << glz_object_animation_file[i].path;
    }
    for (int t = 0; t < GLZ_AMMO_TYPES; t++)
        ASSERT_TRUE(glz_animation[t] && glz_animation[t]->frames > 0) << glz_hud_animation_file[t].path;
    // Pickups and power-ups fill the 32 by 32 box objects have; the portal
    // is as large as a standing body; coins fit the 16 by 16 coin box.
    static const int pickups[] = {2, 3, 4, 5, 6, 37, 38, 39, 7, 8, 9, 10, 28, 36};
    for (int type : pickups) {
        KVF_ANIMATION_FRAME *f = kvf_animation_get_frame(glz_object_animation[type], 0);
        EXPECT_EQ(f->width, 32.0f) << type;
        EXPECT_EQ(f->height, 32.0f) << type;
    }
    KVF_ANIMATION_FRAME *portal = kvf_animation_get_frame(glz_object_animation[GLZ_OBJECT_TYPE_PORTAL], 0);
    EXPECT_EQ(portal->width, 48.0f);
    EXPECT_EQ(portal->height, 64.0f);
    KVF_ANIMATION_FRAME *coin = kvf_animation_get_frame(glz_object_animation[GLZ_OBJECT_TYPE_COIN], 0);
    EXPECT_EQ(coin->width, 16.0f);
    EXPECT_EQ(coin->height, 16.0f);
}

TEST_F(Content, GlyphSheetsCoverPrintableAsciiInGrowingSizes)
{
    start();
    // The sheets load as the game loads them; sizes grow 10 < 12 < 14 < 16.
    float previous = 0.0f;
    for (int slot : {GLZ_FONT_COMIC_10, GLZ_FONT_COMIC_12, GLZ_FONT_COMIC_14, GLZ_FONT_COMIC_16}) {
        ASSERT_TRUE(glz_load_font(slot)) << slot;
        float h = (float)al_get_font_line_height(glz_font[slot]);
        EXPECT_GT(h, previous) << slot;
        previous = h;
    }
    for (int slot : {GLZ_FONT_FIGED, GLZ_FONT_COMIC_16, GLZ_FONT_HUD, GLZ_FONT_COMIC_10}) {
        if (!glz_font[slot]) {
            ASSERT_TRUE(glz_load_font(slot));
        }
        ALLEGRO_FONT *font = glz_font[slot];
        int ranges[8] = {0};
        ASSERT_EQ(al_get_font_ranges(font, 4, ranges), 1) << slot;
        EXPECT_EQ(ranges[0], 32);
        EXPECT_EQ(ranges[1], 126);
        // Every printable glyph has ink; the space has width.
        for (int c = 33; c <= 126; c++) {
            int bx, by, bw, bh;
            EXPECT_TRUE(al_get_glyph_dimensions(font, c, &bx, &by, &bw, &bh)) << slot << " " << c;
            EXPECT_GT(bw, 0) << slot << " " << c;
        }
        EXPECT_GT(al_get_text_width(font, " "), 0) << slot;
        EXPECT_GT(al_get_text_width(font, "Glazwick"), al_get_text_width(font, "Gl")) << slot;
    }
}

TEST_F(Content, LegacyPaletteAndFixedSizedImages)
{
    start();
    al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
    struct {
        const char *path;
        int w, h; // 0: any
    } table[] = {
        {"data/graphics/legacy_palette.png", 16, 16}, {"data/graphics/menubg.png", 64, 64},
        {"data/graphics/kv_logo.png", 400, 400},      {"data/graphics/loading.png", 0, 0},
        {"data/graphics/title_logo.png", 0, 0},       {"data/graphics/empty_player.png", 0, 0},
    };
    for (const auto &row : table) {
        ALLEGRO_BITMAP *b = al_load_bitmap(row.path);
        ASSERT_TRUE(b) << row.path;
        if (row.w) {
            EXPECT_EQ(al_get_bitmap_width(b), row.w) << row.path;
            EXPECT_EQ(al_get_bitmap_height(b), row.h) << row.path;
        }
        if (strstr(row.path, "legacy_palette")) {
            unsigned char r, g, bl, a;
            al_unmap_rgba(al_get_pixel(b, 0, 0), &r, &g, &bl, &a);
            EXPECT_EQ(r + g + bl, 0);
            EXPECT_EQ(a, 255);
        }
        if (strstr(row.path, "kv_logo")) {
            // The intro turns the opaque pixels of its 40 by 40 sample grid
            // into blocks and keeps at most 1024 of them.
            int opaque = 0;
            for (int y = 5; y < 400; y += 10)
                for (int x = 5; x < 400; x += 10) {
                    unsigned char r, g, bl, a;
                    al_unmap_rgba(al_get_pixel(b, x, y), &r, &g, &bl, &a);
                    opaque += a == 255;
                }
            EXPECT_GT(opaque, 200);
            EXPECT_LE(opaque, 1024);
        }
        al_destroy_bitmap(b);
    }
}

// The standing box of the spawn rule put on portal (px, py), in world pixels.
struct BOX {
    float x0, y0, x1, y1; // inclusive pixel edges
};

BOX spawn_box(const GLZ_LEVEL_OBJECT &portal, const int box[4], float pw, float ph)
{
    float left = (float)box[0], right = (float)(box[0] + box[2] - 1);
    float bottom = (float)(box[1] + box[3] - 1);
    float x = portal.x + pw / 2 - (right - left) / 2 - left;
    float y = portal.y + ph - bottom - 1;
    BOX b = {x + left, y + box[1], x + right, y + bottom};
    return b;
}

TEST_F(Content, EveryLevelLoadsAndSpawnsEveryCharacterInFreeSpaceOnAFloor)
{
    start();
    ASSERT_TRUE(glz_load_animations());
    KVF_ANIMATION_FRAME *pf = kvf_animation_get_frame(glz_object_animation[GLZ_OBJECT_TYPE_PORTAL], 0);
    std::vector<std::unique_ptr<GLZ_CHARACTER, CharacterDeleter>> characters;
    for (const char *path : character_files) {
        characters.emplace_back(glz_load_character(path, false));
        ASSERT_TRUE(characters.back()) << path;
    }
    for (const char *path : level_files) {
        std::unique_ptr<GLZ_LEVEL, LevelDeleter> level(glz_load_level(path, false));
        ASSERT_TRUE(level) << path;
        ASSERT_TRUE(level->tileset && level->tilemap) << path;
        ASSERT_GT(level->objects, 0) << path;
        // The first placement names the play layer, which has a collision map.
        int layer = level->object[0].layer;
        ASSERT_GE(layer, 0);
        ASSERT_LT(layer, level->tilemap->layers);
        KVF_COLLISION_TILEMAP *map = level->collision[layer];
        ASSERT_TRUE(map) << path;
        EXPECT_EQ(level->bound_right - level->bound_left + 1, map->width) << path;
        EXPECT_EQ(level->bound_bottom - level->bound_top + 1, map->height) << path;
        int portals = 0;
        for (int i = 0; i < level->objects; i++) {
            const GLZ_LEVEL_OBJECT &o = level->object[i];
            EXPECT_EQ(o.layer, layer) << path;
            if (o.type != GLZ_OBJECT_TYPE_PORTAL)
                continue;
            portals++;
            for (auto &ch : characters) {
                BOX b = spawn_box(o, ch->state[0].box, pf->width, pf->height);
                // Nothing solid overlaps the body...
                for (float y = b.y0; y <= b.y1; y += 4)
                    for (float x = b.x0; x <= b.x1; x += 4)
                        ASSERT_EQ(kvf_get_collision_tilemap_flag(map, x, y, 0x0F), 0)
                            << path << " portal " << i << " at " << o.x << "," << o.y;
                // ...and the feet stand on a floor.
                float cx = (b.x0 + b.x1) / 2;
                EXPECT_NE(kvf_get_collision_tilemap_flag(map, cx, b.y1 + 1, 0x01), 0) << path << " portal " << i;
            }
        }
        EXPECT_GE(portals, 2) << path;
    }
}

// Where a body can stand and how it gets from one place to another, on the
// tile grid, with the movement the player logic gives: walking, jumping up
// to three tiles (a jump rises 120 pixels) and two across, stepping off a
// ledge and falling, dropping through a one-way floor, and springs. Body
// cells may hold one-way floors (jumped through from below).
struct REACH {
    const KVF_COLLISION_TILEMAP *map;
    int flags(int c, int r) const
    {
        if (c < 0 || r < 0 || c >= map->width || r >= map->height)
            return 0x0F;
        return map->tile[r][c].flags;
    }
    bool blocked(int c, int r) const { return (flags(c, r) & 0x0E) != 0 || (flags(c, r) & 0x11) == 0x11; }
    bool floor(int c, int r) const { return (flags(c, r) & 0x01) != 0; }
    bool stand(int c, int r) const { return !blocked(c, r) && !blocked(c, r - 1) && floor(c, r + 1); }
    // Lands from (c, r) falling straight down; -1 when nothing below.
    int fall(int c, int r) const
    {
        for (int y = r; y < map->height; y++) {
            if (blocked(c, y) || blocked(c, y - 1))
                return -1;
            if (floor(c, y + 1))
                return y;
        }
        return -1;
    }
};

std::vector<char> reachable_from(const REACH &m, int c0, int r0, const std::set<std::pair<int, int>> &springs)
{
    int w = m.map->width, h = m.map->height;
    std::vector<char> seen((size_t)w * h, 0);
    std::vector<std::pair<int, int>> todo;
    auto visit = [&](int c, int r) {
        if (c < 0 || r < 0 || c >= w || r >= h || !m.stand(c, r) || seen[(size_t)r * w + c])
            return;
        seen[(size_t)r * w + c] = 1;
        todo.push_back({c, r});
    };
    visit(c0, r0);
    while (!todo.empty()) {
        auto [c, r] = todo.back();
        todo.pop_back();
        for (int d : {-1, 1}) {
            visit(c + d, r);
            if (!m.blocked(c + d, r) && !m.blocked(c + d, r - 1)) {
                int y = m.fall(c + d, r);
                if (y >= 0)
                    visit(c + d, y);
            }
        }
        // Drop through a one-way floor.
        if ((m.flags(c, r + 1) & 0x0F) == 0x01) {
            int y = m.fall(c, r + 2);
            if (y >= 0)
                visit(c, y);
        }
        // Jumps: straight up through the head-room, then across.
        int up = springs.count({c, r}) ? 12 : 3;
        for (int dy = 1; dy <= up; dy++) {
            if (m.blocked(c, r - 1 - dy) && m.blocked(c, r - dy))
                break;
            for (int dx = -2; dx <= 2; dx++)
                visit(c + dx, r - dy);
        }
    }
    return seen;
}

TEST_F(Content, EveryPortalAndPickupIsReachableFromTheFirstPortal)
{
    start();
    for (const char *path : level_files) {
        std::unique_ptr<GLZ_LEVEL, LevelDeleter> level(glz_load_level(path, false));
        ASSERT_TRUE(level) << path;
        REACH m = {level->collision[level->object[0].layer]};
        ASSERT_TRUE(m.map) << path;
        std::set<std::pair<int, int>> springs;
        std::vector<std::pair<int, int>> portals, pickups;
        for (int i = 0; i < level->objects; i++) {
            const GLZ_LEVEL_OBJECT &o = level->object[i];
            if (o.type == GLZ_OBJECT_TYPE_PORTAL)
                portals.push_back({(o.x + 24) / 32, (o.y + 64) / 32 - 1});
            else if (o.type == GLZ_OBJECT_TYPE_SPRING_UP)
                springs.insert({o.x / 32, o.y / 32});
            else if (o.type != GLZ_OBJECT_TYPE_ANIMATED_TILE && o.type < 30)
                pickups.push_back({o.x / 32, o.y / 32});
        }
        ASSERT_FALSE(portals.empty()) << path;
        std::vector<char> seen = reachable_from(m, portals[0].first, portals[0].second, springs);
        int w = m.map->width;
        for (auto [c, r] : portals)
            EXPECT_TRUE(seen[(size_t)r * w + c]) << path << " portal at tile " << c << "," << r;
        // A pickup is reached when a body standing within a jump of it can touch it.
        for (auto [c, r] : pickups) {
            bool near = false;
            for (int y = r; y <= r + 4 && !near; y++)
                for (int x = c - 1; x <= c + 1 && !near; x++)
                    near = x >= 0 && y < m.map->height && x < w && seen[(size_t)y * w + x];
            EXPECT_TRUE(near) << path << " pickup at tile " << c << "," << r;
        }
    }
}

// Object types and tile flags of a level.
struct LEVEL_SUMMARY {
    std::set<int> types;
    int portals = 0;
    int tile_flags = 0; // every collision flag used
    int layers = 0;
    bool parallax = false; // a layer scrolling at another speed
    bool background = false, foreground = false;
};

LEVEL_SUMMARY summarise(const char *path)
{
    LEVEL_SUMMARY s;
    std::unique_ptr<GLZ_LEVEL, LevelDeleter> level(glz_load_level(path, false));
    if (!level)
        return s;
    for (int i = 0; i < level->objects; i++) {
        s.types.insert(level->object[i].type);
        s.portals += level->object[i].type == GLZ_OBJECT_TYPE_PORTAL;
    }
    s.layers = level->tilemap->layers;
    for (int l = 0; l < s.layers; l++) {
        if (level->tilemap->layer[l]->speed_x != 1.0f)
            s.parallax = true;
        if (KVF_COLLISION_TILEMAP *map = level->collision[l])
            for (int y = 0; y < map->height; y++)
                for (int x = 0; x < map->width; x++)
                    s.tile_flags |= map->tile[y][x].flags;
    }
    s.background = level->background != NULL;
    s.foreground = level->foreground != NULL;
    return s;
}

TEST_F(Content, LevelsOfferWhatTheirKindNeeds)
{
    start();
    LEVEL_SUMMARY arena = summarise("data/levels/arena.zql");
    EXPECT_GE(arena.portals, 4);
    LEVEL_SUMMARY factory = summarise("data/levels/factory.zql");
    EXPECT_EQ(factory.tile_flags & 0x10, 0x10) << "slopes";
    EXPECT_EQ(factory.tile_flags & GLZ_COLLISION_TILE_ICE, GLZ_COLLISION_TILE_ICE);
    EXPECT_EQ(factory.tile_flags & GLZ_COLLISION_TILE_CONVEYOR, GLZ_COLLISION_TILE_CONVEYOR);
    LEVEL_SUMMARY valley = summarise("data/levels/valley.zql");
    EXPECT_GE(valley.portals, 16);
    EXPECT_GE(valley.layers, 3);
    EXPECT_TRUE(valley.parallax && valley.background && valley.foreground);
    LEVEL_SUMMARY toybox = summarise("data/levels/toybox.zql");
    static const int every_type[] = {0, 2, 3, 4, 5, 6, 37, 38, 39, 7, 8, 9, 10, 28, 36, 30, 31, 32, 33, 40, 255};
    for (int type : every_type)
        EXPECT_EQ(toybox.types.count(type), 1u) << "object type " << type;
}

TEST_F(Content, ConveyorsCarrySpeedsAndSlopesCarryProfiles)
{
    start();
    std::unique_ptr<GLZ_LEVEL, LevelDeleter> level(glz_load_level("data/levels/factory.zql", false));
    ASSERT_TRUE(level);
    KVF_COLLISION_TILEMAP *map = level->collision[level->object[0].layer];
    ASSERT_TRUE(map);
    int conveyors = 0, slopes = 0;
    for (int y = 0; y < map->height; y++)
        for (int x = 0; x < map->width; x++) {
            const KVF_COLLISION_TILE &t = map->tile[y][x];
            if (t.flags & GLZ_COLLISION_TILE_CONVEYOR) {
                ASSERT_TRUE(t.user_data);
                EXPECT_NEAR(fabsf(glz_fixtof(t.user_data[0])), 2.0f, 1e-6f);
                conveyors++;
            }
            if (t.flags & 0x10) {
                ASSERT_TRUE(t.slope);
                // A ramp: the surface moves one pixel per column, end to end.
                int step = t.slope[1] - t.slope[0];
                EXPECT_EQ(abs(step), 1);
                EXPECT_EQ(abs(t.slope[31] - t.slope[0]), 31);
                // A block under every slope.
                EXPECT_EQ(map->tile[y + 1][x].flags & 0x0F, 0x0F);
                slopes++;
            }
        }
    EXPECT_GT(conveyors, 0);
    EXPECT_GT(slopes, 0);
}

TEST_F(Content, BlinkingFloorsSwitchSolidityThroughTheirFrames)
{
    start();
    std::unique_ptr<GLZ_LEVEL, LevelDeleter> level(glz_load_level("data/levels/toybox.zql", false));
    ASSERT_TRUE(level);
    int checked = 0;
    for (int i = 0; i < level->objects; i++) {
        const GLZ_LEVEL_OBJECT &o = level->object[i];
        if (o.type != GLZ_OBJECT_TYPE_ANIMATED_TILE)
            continue;
        KVF_TILEMAP_LAYER *layer = level->tilemap->layer[o.layer];
        int tile = layer->data[o.y / 32][o.x / 32];
        std::set<int> solidity;
        for (int tick = 0; tick < 400; tick += 10)
            solidity.insert(level->tileset->tile[kvf_get_tile(level->tileset, tile, tick)]->user_data[15] & 0x0F);
        EXPECT_EQ(solidity, (std::set<int>{0, 1})) << "placement " << i;
        checked++;
    }
    EXPECT_GT(checked, 0);
}

TEST_F(Content, CharactersHaveEveryStateDrawnWithBoxesAndVoices)
{
    start();
    std::set<std::string> names;
    for (const char *path : character_files) {
        std::unique_ptr<GLZ_CHARACTER, CharacterDeleter> ch(glz_load_character(path, false));
        ASSERT_TRUE(ch) << path;
        names.insert(ch->name);
        EXPECT_GT(ch->paintball_radius, 0) << path;
        for (int s = 0; s < GLZ_CHARACTER_STATES; s++) {
            const GLZ_CHARACTER_STATE &st = ch->state[s];
            ASSERT_GT(st.frame[0].pieces, 0) << path << " state " << s;
            for (int p = 0; p < st.frame[0].pieces; p++) {
                int a = st.frame[0].piece[p].animation;
                ASSERT_TRUE(a >= 0 && a < ch->animations && ch->animation[a]) << path << " state " << s;
                EXPECT_GT(ch->animation[a]->frames, 0) << path << " state " << s;
            }
            for (int a : {st.paintball.animation, st.particle.animation})
                ASSERT_TRUE(a >= 0 && a < ch->animations && ch->animation[a] && ch->animation[a]->frames > 0)
                    << path << " state " << s;
            // The paintball box fits its picture.
            KVF_ANIMATION_FRAME *ball = kvf_animation_get_frame(ch->animation[st.paintball.animation], 0);
            EXPECT_LE(2 * ch->paintball_radius, ball->width) << path;
            // Ducking is lower: same bottom, lower top. A body is narrower
            // than a tile and between one and two tiles tall, the room the
            // levels leave.
            const int *box = st.box, *stand = ch->state[s % 16].box;
            EXPECT_EQ(box[1] + box[3], stand[1] + stand[3]) << path << " state " << s;
            if (s >= 64) {
                EXPECT_GT(box[1], stand[1]) << path << " state " << s;
            } else {
                EXPECT_EQ(box[1], stand[1]) << path << " state " << s;
            }
            EXPECT_LT(box[2], 32) << path;
            EXPECT_GT(stand[3], 32) << path;
            EXPECT_LT(stand[3], 64) << path;
        }
        // Facing left mirrors the body of facing right.
        EXPECT_NE(ch->state[GLZ_CHARACTER_STATE_STAND_L_L].frame[0].piece[0].flags & ALLEGRO_FLIP_HORIZONTAL, 0);
        EXPECT_EQ(ch->state[GLZ_CHARACTER_STATE_STAND_R_R].frame[0].piece[0].flags & ALLEGRO_FLIP_HORIZONTAL, 0);
        if (kvf_flags & KVF_USE_SOUND) {
            for (int slot : {GLZ_SAMPLE_CHARACTER_SPAWN, GLZ_SAMPLE_CHARACTER_WIN, GLZ_SAMPLE_CHARACTER_SELECT})
                EXPECT_TRUE(ch->sample[slot] && al_get_sample_length(ch->sample[slot]) > 1000) << path << " " << slot;
            // Only the voices: every other sound comes from the defaults.
            for (int slot = 0; slot < GLZ_CHARACTER_MAX_SAMPLES; slot++)
                if (slot < 33 || slot > 35) {
                    EXPECT_FALSE(ch->sample[slot]) << path << " " << slot;
                }
        }
    }
    EXPECT_EQ(names.size(), 4u);
}

// First tick of each frame of an animation's cycle.
std::vector<int> frame_starts(const KVF_ANIMATION *a)
{
    std::vector<int> starts;
    int t = 0;
    for (int f = 0; f < a->frames; f++) {
        starts.push_back(t);
        t += a->frame[f]->ticks;
    }
    return starts;
}

// Direction (radians, y down) of the opaque pixel farthest from the centre.
double farthest_opaque_angle(ALLEGRO_BITMAP *b)
{
    int w = al_get_bitmap_width(b), h = al_get_bitmap_height(b);
    double best = -1, angle = 0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            unsigned char r, g, bl, alpha;
            al_unmap_rgba(al_get_pixel(b, x, y), &r, &g, &bl, &alpha);
            double dx = x + 0.5 - w / 2.0, dy = y + 0.5 - h / 2.0;
            if (alpha > 128 && dx * dx + dy * dy > best) {
                best = dx * dx + dy * dy;
                angle = atan2(dy, dx);
            }
        }
    return angle;
}

bool same_pixels(ALLEGRO_BITMAP *a, ALLEGRO_BITMAP *b)
{
    int w = al_get_bitmap_width(a), h = al_get_bitmap_height(a);
    if (w != al_get_bitmap_width(b) || h != al_get_bitmap_height(b))
        return false;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            ALLEGRO_COLOR p = al_get_pixel(a, x, y), q = al_get_pixel(b, x, y);
            if (memcmp(&p, &q, sizeof(p)) != 0)
                return false;
        }
    return true;
}

// Walking states run a cycle of at least six equal frames that covers, at
// walking speed, about a body's height of ground; standing breathes or
// blinks; jumping, falling and ducking have poses of their own; the gun
// runs in step with the body and points along the aim in every frame.
TEST_F(Content, CharactersWalkBreatheAndAimInEveryFrame)
{
    start();
    for (const char *path : character_files) {
        std::unique_ptr<GLZ_CHARACTER, CharacterDeleter> ch(glz_load_character(path, false));
        ASSERT_TRUE(ch) << path;
        for (int s = 0; s < GLZ_CHARACTER_STATES; s++) {
            const GLZ_CHARACTER_FRAME &fr = ch->state[s].frame[0];
            ASSERT_GE(fr.pieces, 2) << path << " state " << s;
            KVF_ANIMATION *body = ch->animation[fr.piece[0].animation];
            KVF_ANIMATION *gun = ch->animation[fr.piece[1].animation];
            ASSERT_TRUE(body && gun) << path << " state " << s;
            int action = glz_state_action(s);
            if (action == GLZ_CHARACTER_ACTION_WALK) {
                ASSERT_GE(body->frames, 6) << path << " state " << s;
                for (int f = 1; f < body->frames; f++)
                    EXPECT_EQ(body->frame[f]->ticks, body->frame[0]->ticks) << path << " state " << s;
                float covered = body->frame_list_total * GLZ_PLAYER_WALK_SPEED;
                int height = ch->state[s].box[3];
                EXPECT_GE(covered, height * 0.5f) << path << " state " << s;
                EXPECT_LE(covered, height * 2.0f) << path << " state " << s;
            } else if (action == GLZ_CHARACTER_ACTION_STAND) {
                EXPECT_GE(body->frames, 2) << path << " state " << s;
            } else {
                // Its own pose: not the standing picture.
                KVF_ANIMATION *stand = ch->animation[ch->state[s % 16].frame[0].piece[0].animation];
                EXPECT_FALSE(same_pixels(kvf_animation_get_bitmap(body, 0), kvf_animation_get_bitmap(stand, 0)))
                    << path << " state " << s;
            }
            // Hand and shoulder move together: the same frames for the same ticks.
            ASSERT_EQ(gun->frames, body->frames) << path << " state " << s;
            EXPECT_EQ(frame_starts(gun), frame_starts(body)) << path << " state " << s;
            double aim = (s % 8) * M_PI / 4;
            for (int t : frame_starts(gun)) {
                double d = farthest_opaque_angle(kvf_animation_get_bitmap(gun, t)) - aim;
                d = fabs(atan2(sin(d), cos(d)));
                EXPECT_LT(d, M_PI / 8) << path << " state " << s << " tick " << t;
            }
        }
        // The poses differ from each other too.
        KVF_ANIMATION *jump = ch->animation[ch->state[GLZ_CHARACTER_STATE(2, 0, 0)].frame[0].piece[0].animation];
        KVF_ANIMATION *fall = ch->animation[ch->state[GLZ_CHARACTER_STATE(3, 0, 0)].frame[0].piece[0].animation];
        EXPECT_FALSE(same_pixels(kvf_animation_get_bitmap(jump, 0), kvf_animation_get_bitmap(fall, 0))) << path;
    }
}

TEST_F(Content, PreviewsBuildFromEveryCharacterAndTheEmptyPreviewLoads)
{
    start();
    for (const char *path : character_files) {
        GLZ_CHARACTER_PREVIEW *p = glz_make_character_preview(path);
        ASSERT_TRUE(p) << path;
        EXPECT_GT(p->pieces, 0) << path;
        EXPECT_GT(p->cx, 0.0f) << path;
        if (kvf_flags & KVF_USE_SOUND) {
            EXPECT_TRUE(p->sample) << path;
        }
        glz_destroy_character_preview(p);
    }
    GLZ_CHARACTER_PREVIEW *empty = glz_load_character_preview("data/graphics/empty.preview");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->pieces, 1);
    EXPECT_EQ(empty->animations, 1);
    EXPECT_FALSE(empty->sample);
    glz_destroy_character_preview(empty);
}

TEST_F(Content, LevelPreviewsRenderWithTheirPlayerCounts)
{
    if (!glz_test_have_display())
        GTEST_SKIP() << "no display";
    start(KVF_USE_SOUND);
    struct {
        const char *path;
        int players; // at least
    } table[] = {{"data/levels/arena.zql", 4},
                 {"data/levels/factory.zql", 6},
                 {"data/levels/valley.zql", 16},
                 {"data/levels/toybox.zql", 4}};
    for (const auto &row : table) {
        GLZ_LEVEL_PREVIEW *p = glz_make_level_preview(row.path);
        ASSERT_TRUE(p) << row.path;
        EXPECT_GE(p->players, row.players) << row.path;
        ASSERT_TRUE(p->bitmap);
        EXPECT_LE(al_get_bitmap_width(p->bitmap), 600);
        EXPECT_GT(strlen(p->name), 0u);
        glz_destroy_level_preview(p);
    }
}

TEST_F(Content, MusicLoopsOverTheWholeTrack)
{
    start();
    if (!(kvf_flags & KVF_USE_SOUND))
        GTEST_SKIP() << "no sound";
    const char *tracks[] = {"data/music/theme.ogg", "data/music/results.ogg", "data/music/bgm/paint_party.ogg",
                            "data/music/bgm/splat_groove.ogg", "data/music/bgm/ice_drift.ogg"};
    for (const char *track : tracks) {
        std::string ini = track;
        ini.replace(ini.size() - 4, 4, ".ini");
        ALLEGRO_CONFIG *cfg = al_load_config_file(ini.c_str());
        ASSERT_TRUE(cfg) << ini;
        const char *start_text = al_get_config_value(cfg, "loop", "start");
        const char *end_text = al_get_config_value(cfg, "loop", "end");
        ASSERT_TRUE(start_text && end_text) << ini;
        double loop_start = kvf_strtod_c(start_text, NULL), loop_end = kvf_strtod_c(end_text, NULL);
        al_destroy_config(cfg);
        ALLEGRO_SAMPLE *sample = al_load_sample(track);
        ASSERT_TRUE(sample) << track;
        double length = (double)al_get_sample_length(sample) / al_get_sample_frequency(sample);
        al_destroy_sample(sample);
        EXPECT_EQ(loop_start, 0.0) << track;
        EXPECT_NEAR(loop_end, length, 0.05) << track;
        EXPECT_GE(length, 15.0) << track;
        EXPECT_LE(length, 40.0) << track;
    }
}

TEST_F(Content, SoundEffectsAreShortDistinctAndNormalised)
{
    start();
    if (!(kvf_flags & KVF_USE_SOUND))
        GTEST_SKIP() << "no sound";
    std::set<std::vector<int16_t>> seen;
    std::set<std::string> files;
    for (int i = 0; i < GLZ_SOUND_FILES; i++) {
        const char *path = glz_sound_file[i].path;
        if (!files.insert(path).second || strstr(path, ".wav") == NULL)
            continue; // the jingle is Ogg; telein.wav serves two slots
        ALLEGRO_FILE *f = al_fopen(path, "rb");
        ASSERT_TRUE(f) << path;
        ALLEGRO_SAMPLE *sample = glz_load_wav_f(f);
        al_fclose(f);
        ASSERT_TRUE(sample) << path;
        ASSERT_EQ(al_get_sample_depth(sample), ALLEGRO_AUDIO_DEPTH_INT16) << path;
        ASSERT_EQ(al_get_sample_channels(sample), ALLEGRO_CHANNEL_CONF_1) << path;
        unsigned int n = al_get_sample_length(sample);
        const int16_t *data = (const int16_t *)al_get_sample_data(sample);
        double seconds = (double)n / al_get_sample_frequency(sample);
        EXPECT_GT(seconds, 0.02) << path;
        EXPECT_LT(seconds, 1.0) << path;
        int peak = 0;
        for (unsigned int k = 0; k < n; k++)
            peak = std::max(peak, abs((int)data[k]));
        EXPECT_NEAR(peak / 32767.0, 0.8, 0.01) << path;
        EXPECT_TRUE(seen.insert(std::vector<int16_t>(data, data + n)).second) << path << " repeats another sound";
        al_destroy_sample(sample);
    }
    EXPECT_GE(seen.size(), 33u);
}

} // namespace
