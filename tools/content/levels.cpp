// tools/content/levels.cpp: the levels of data/levels/, laid out as text
// maps and built into tilesets, layered tile maps, collision maps and object
// placements, saved with the game's level writer.
//
// Map characters of the play layer:
//   '#' solid block            '=' one-way platform (solid from above only)
//   '/' slope rising right     '\' slope falling right (a solid block below each)
//   '>' '<' conveyor moving right / left (solid)   '~' ice (solid)
//   'B' blinking platform (an animated tile whose frames switch its floor)
//   'P' spawn portal standing on the floor below   '$' coin
//   'a'..'h' ammunition of type 0..7               '1'..'6' power-ups
//   'u' 'v' '[' ']' springs launching up, down, left, right
//   anything else is empty.
// Movement that the layouts respect: a jump rises about 120 pixels (3.75
// tiles) and carries about 4 tiles sideways; the body is 28 by 54 pixels, so
// every walkway keeps 2 empty tiles of head-room and portals stand on floors.
#include "content.h"
#include "game/file/file.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>

// Object types placed by the levels (the game's numbering).
enum {
    OBJ_PORTAL = 0,
    OBJ_AMMO_FIRST = 2, // ammo types 0 to 4 are object types 2 to 6
    OBJ_AMMO_LATE = 37, // ammo types 5 to 7 are object types 37 to 39
    OBJ_SPRING_UP = 30,
    OBJ_SPRING_DOWN = 31,
    OBJ_SPRING_LEFT = 32,
    OBJ_SPRING_RIGHT = 33,
    OBJ_COIN = 40,
    OBJ_ANIMATED_TILE = 255,
};
static const int powerup_type[6] = {7, 8, 9, 10, 28, 36}; // cloak, jump, run, deflect, fly, turbo

// Collision flags.
#define COL_SOLID      0x0F
#define COL_TOP        0x01
#define COL_SLOPE      0x10
#define COL_ICE        0x100
#define COL_CONVEYOR   0x200
#define CONVEYOR_SPEED 2 // pixels per tick

#define PORTAL_W 48 // portal animation as drawn
#define PORTAL_H 64

// Tile indices of every level's tileset.
enum {
    TILE_EMPTY,
    TILE_GRASS,
    TILE_DIRT,
    TILE_PLATFORM,
    TILE_SLOPE_UP,
    TILE_SLOPE_DOWN,
    TILE_CONVEYOR_R,
    TILE_CONVEYOR_L,
    TILE_ICE,
    TILE_BLINK,
    TILE_BLINK_ON,
    TILE_BLINK_OFF,
    TILE_HILL,
    TILE_HILL_TOP,
    TILE_CLOUD,
    TILE_BUSH,
    TILE_VINE,
    TILE_COUNT
};

typedef struct LEVEL_THEME {
    CONTENT_COLOR grass, dirt, rock; // top, fill and platform colours
    CONTENT_COLOR sky_top, sky_bottom;
    CONTENT_COLOR hill; // background parallax colour
} LEVEL_THEME;

typedef struct LEVEL_DESIGN {
    const char *file;
    const char *name;
    const char *comment;
    const char *const *rows;       // play layer text map
    const char *const *back_rows;  // parallax background layer, or NULL
    const char *const *front_rows; // parallax foreground layer, or NULL
    LEVEL_THEME theme;
    bool foreground; // a foreground overlay animation
} LEVEL_DESIGN;

// ---- tile pictures ----

static void tile_block(CONTENT_CANVAS *c, const LEVEL_THEME *t, bool grass)
{
    canvas_init(c, CONTENT_TILE, CONTENT_TILE);
    canvas_clear(c, t->dirt);
    // Pebbles at fixed places (the same in every block, so blocks join up).
    canvas_fill_circle(c, 8, 20, 3, content_shade(t->dirt, 0.8f));
    canvas_fill_circle(c, 24, 10, 2.5f, content_shade(t->dirt, 0.85f));
    canvas_fill_circle(c, 22, 27, 2, content_shade(t->dirt, 1.15f));
    if (grass) {
        canvas_fill_rect(c, 0, 0, 32, 9, t->grass);
        for (int i = 0; i < 8; i++)
            canvas_fill_circle(c, i * 4 + 2.0f, 9, 2.2f, t->grass);
        canvas_fill_rect(c, 0, 0, 32, 2, content_shade(t->grass, 1.35f));
    }
}

static void tile_platform(CONTENT_CANVAS *c, CONTENT_COLOR color, float alpha)
{
    canvas_init(c, CONTENT_TILE, CONTENT_TILE);
    CONTENT_COLOR top = color, under = content_shade(color, 0.65f);
    top.a = under.a = alpha;
    canvas_fill_rect(c, 0, 0, 32, 10, top);
    canvas_fill_rect(c, 0, 10, 32, 14, under);
    canvas_fill_rect(c, 0, 0, 32, 2, content_shade(color, 1.4f));
    for (int i = 0; i < 2; i++)
        canvas_fill_rect(c, 6 + i * 16.0f, 14, 10 + i * 16.0f, 20, under);
}

static void tile_slope(CONTENT_CANVAS *c, const LEVEL_THEME *t, bool up)
{
    canvas_init(c, CONTENT_TILE, CONTENT_TILE);
    // Surface at row offset 31 - i (up) or i (down) in column i.
    float fill[] = {0, 32, 32, 0, 32, 32};
    float grass[] = {0, 32, 32, 0, 32, 9, 0, 41};
    if (!up) {
        fill[0] = 0;
        fill[1] = 0;
        fill[2] = 32;
        fill[3] = 32;
        fill[4] = 0;
        fill[5] = 32;
        float g2[] = {0, 0, 32, 32, 32, 41, 0, 9};
        memcpy(grass, g2, sizeof(grass));
    }
    canvas_fill_polygon(c, fill, 3, t->dirt);
    canvas_fill_circle(c, up ? 24.0f : 8.0f, 26, 2.5f, content_shade(t->dirt, 0.8f));
    CONTENT_CANVAS g;
    canvas_init(&g, 32, 32);
    canvas_fill_polygon(&g, grass, 4, t->grass);
    // Keep the grass inside the block's triangle.
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++) {
            int surface = up ? 31 - x : x;
            if (y >= surface)
                canvas_blend(c, x, y, canvas_get(&g, x, y), 1.0f);
        }
}

static void tile_conveyor(CONTENT_CANVAS *frames, int count, bool right)
{
    for (int f = 0; f < count; f++) {
        CONTENT_CANVAS *c = &frames[f];
        canvas_init(c, CONTENT_TILE, CONTENT_TILE);
        canvas_clear(c, content_rgb(70, 72, 90));
        canvas_fill_rect(c, 0, 0, 32, 4, content_rgb(40, 40, 50));
        canvas_fill_rect(c, 0, 28, 32, 32, content_rgb(40, 40, 50));
        // Chevrons moving with the belt.
        float shift = (right ? 1 : -1) * f * (16.0f / count);
        for (int k = -1; k < 3; k++) {
            float x = k * 16.0f + shift;
            float d = right ? 1.0f : -1.0f;
            float xy[] = {x, 8, x + 5, 8, x + 5 + 5 * d, 16, x + 5, 24, x, 24, x + 5 * d, 16};
            if (!right) {
                float m[] = {x + 5, 8, x, 8, x - 5, 16, x, 24, x + 5, 24, x, 16};
                memcpy(xy, m, sizeof(xy));
            }
            canvas_fill_polygon(c, xy, 6, content_rgb(255, 200, 40));
        }
    }
}

static void tile_ice(CONTENT_CANVAS *c)
{
    canvas_init(c, CONTENT_TILE, CONTENT_TILE);
    canvas_clear(c, content_rgb(170, 225, 255));
    canvas_fill_rect(c, 0, 0, 32, 4, content_rgb(235, 250, 255));
    canvas_line(c, 5, 12, 14, 6, 2, content_rgb(240, 252, 255));
    canvas_line(c, 18, 26, 28, 16, 2, content_rgb(225, 245, 255));
    canvas_fill_rect(c, 0, 30, 32, 32, content_rgb(120, 180, 230));
}

static void tile_hill(CONTENT_CANVAS *c, const LEVEL_THEME *t, bool top)
{
    canvas_init(c, CONTENT_TILE, CONTENT_TILE);
    if (top) {
        canvas_fill_ellipse(c, 16, 32, 18, 20, t->hill);
        canvas_fill_circle(c, 11, 22, 3, content_shade(t->hill, 1.15f));
    } else {
        canvas_clear(c, t->hill);
    }
}

static void tile_cloud(CONTENT_CANVAS *c)
{
    canvas_init(c, CONTENT_TILE, CONTENT_TILE);
    CONTENT_COLOR w = content_rgba(255, 255, 255, 0.85f);
    canvas_fill_circle(c, 10, 20, 8, w);
    canvas_fill_circle(c, 19, 15, 10, w);
    canvas_fill_circle(c, 26, 21, 6, w);
}

static void tile_bush(CONTENT_CANVAS *c, const LEVEL_THEME *t)
{
    canvas_init(c, CONTENT_TILE, CONTENT_TILE);
    CONTENT_COLOR g = content_shade(t->grass, 0.7f);
    g.a = 0.9f;
    canvas_fill_circle(c, 8, 26, 9, g);
    canvas_fill_circle(c, 20, 22, 11, g);
    canvas_fill_circle(c, 28, 28, 7, g);
    canvas_fill_rect(c, 0, 28, 32, 32, g);
}

static void tile_vine(CONTENT_CANVAS *c, const LEVEL_THEME *t)
{
    canvas_init(c, CONTENT_TILE, CONTENT_TILE);
    CONTENT_COLOR g = content_shade(t->grass, 0.75f);
    canvas_line(c, 16, 0, 14, 32, 3, g);
    canvas_fill_ellipse(c, 10, 10, 5, 3, g);
    canvas_fill_ellipse(c, 20, 22, 5, 3, g);
}

// ---- building ----

typedef struct LEVEL_GRID {
    int w, h;
    std::vector<std::string> row; // h rows of w characters
} LEVEL_GRID;

static void grid_load(LEVEL_GRID *g, const char *const *rows)
{
    g->row.clear();
    g->w = 0;
    for (int i = 0; rows[i]; i++) {
        g->row.push_back(rows[i]);
        g->w = std::max(g->w, (int)strlen(rows[i]));
    }
    g->h = (int)g->row.size();
    for (std::string &r : g->row)
        r.resize((size_t)g->w, ' ');
}

static char grid_at(const LEVEL_GRID *g, int x, int y)
{
    if (x < 0 || y < 0 || x >= g->w || y >= g->h)
        return '#';
    return g->row[(size_t)y][(size_t)x];
}

static bool grid_solid(char c) { return c == '#' || c == '~' || c == '>' || c == '<' || c == '/' || c == '\\'; }

static KVF_ANIMATION *tile_animation(const CONTENT_CANVAS *frames, int count, int ticks)
{
    return content_make_animation(frames, count, ticks, 0, 0);
}

// The tileset every level shares, in the level's colours. `pictures` gets
// the first frame of each tile for the contact sheet.
static KVF_TILESET *level_tileset(const LEVEL_THEME *t, CONTENT_CANVAS pictures[TILE_COUNT])
{
    KVF_TILESET *ts = kvf_create_tileset(CONTENT_TILE, CONTENT_TILE);
    if (!ts)
        return NULL;
    CONTENT_CANVAS f[4];
    for (int i = 0; i < TILE_COUNT; i++) {
        int frames = 1, ticks = 1;
        switch (i) {
        case TILE_GRASS:
            tile_block(&f[0], t, true);
            break;
        case TILE_DIRT:
            tile_block(&f[0], t, false);
            break;
        case TILE_PLATFORM:
            tile_platform(&f[0], t->rock, 1.0f);
            break;
        case TILE_SLOPE_UP:
            tile_slope(&f[0], t, true);
            break;
        case TILE_SLOPE_DOWN:
            tile_slope(&f[0], t, false);
            break;
        case TILE_CONVEYOR_R:
            tile_conveyor(f, 4, true);
            frames = 4;
            ticks = 4;
            break;
        case TILE_CONVEYOR_L:
            tile_conveyor(f, 4, false);
            frames = 4;
            ticks = 4;
            break;
        case TILE_ICE:
            tile_ice(&f[0]);
            break;
        case TILE_BLINK:
        case TILE_BLINK_ON:
            tile_platform(&f[0], content_rgb(255, 120, 200), 1.0f);
            break;
        case TILE_BLINK_OFF:
            tile_platform(&f[0], content_rgb(255, 120, 200), 0.25f);
            break;
        case TILE_HILL:
            tile_hill(&f[0], t, false);
            break;
        case TILE_HILL_TOP:
            tile_hill(&f[0], t, true);
            break;
        case TILE_CLOUD:
            tile_cloud(&f[0]);
            break;
        case TILE_BUSH:
            tile_bush(&f[0], t);
            break;
        case TILE_VINE:
            tile_vine(&f[0], t);
            break;
        default:
            canvas_init(&f[0], CONTENT_TILE, CONTENT_TILE);
            break;
        }
        pictures[i] = f[0];
        KVF_ANIMATION *a = tile_animation(f, frames, ticks);
        if (!a || !kvf_add_tile(ts, a)) {
            if (a)
                kvf_destroy_animation(a);
            kvf_destroy_tileset(ts);
            return NULL;
        }
    }
    // The blinking platform shows its solid frame for 2 seconds, then its
    // open frame for 1; user value 15 of each shown tile is its floor.
    KVF_TILE *blink = ts->tile[TILE_BLINK];
    blink->flags = KVF_TILE_ANIMATED | KVF_TILE_USER_DATA;
    blink->frame_list_size = 0;
    for (int i = 0; i < 180; i++)
        blink->frame_list[blink->frame_list_size++] = (int16_t)(i < 120 ? TILE_BLINK_ON : TILE_BLINK_OFF);
    blink->user_data[15] = COL_TOP;
    ts->tile[TILE_BLINK_ON]->flags = KVF_TILE_USER_DATA;
    ts->tile[TILE_BLINK_ON]->user_data[15] = COL_TOP;
    ts->tile[TILE_BLINK_OFF]->flags = KVF_TILE_USER_DATA;
    ts->tile[TILE_BLINK_OFF]->user_data[15] = 0;
    return ts;
}

static int tile_for(const LEVEL_GRID *g, int x, int y)
{
    char c = grid_at(g, x, y);
    switch (c) {
    case '#':
        return grid_solid(grid_at(g, x, y - 1)) ? TILE_DIRT : TILE_GRASS;
    case '=':
        return TILE_PLATFORM;
    case '/':
        return TILE_SLOPE_UP;
    case '\\':
        return TILE_SLOPE_DOWN;
    case '>':
        return TILE_CONVEYOR_R;
    case '<':
        return TILE_CONVEYOR_L;
    case '~':
        return TILE_ICE;
    case 'B':
        return TILE_BLINK;
    default:
        return TILE_EMPTY;
    }
}

static int back_tile_for(const LEVEL_GRID *g, int x, int y)
{
    char c = grid_at(g, x, y);
    switch (c) {
    case 'h':
        return grid_at(g, x, y - 1) == 'h' ? TILE_HILL : TILE_HILL_TOP;
    case 'o':
        return TILE_CLOUD;
    case 'b':
        return TILE_BUSH;
    case 'v':
        return TILE_VINE;
    default:
        return TILE_EMPTY;
    }
}

static bool collision_fill(KVF_COLLISION_TILEMAP *map, const LEVEL_GRID *g)
{
    // The file carries user data and slope profiles only when some tile has them.
    map->flags = 0;
    for (int y = 0; y < g->h; y++)
        for (int x = 0; x < g->w; x++) {
            KVF_COLLISION_TILE *t = &map->tile[y][x];
            char c = grid_at(g, x, y);
            switch (c) {
            case '#':
                t->flags = COL_SOLID;
                break;
            case '~':
                t->flags = COL_SOLID | COL_ICE;
                break;
            case '=':
            case 'B':
                t->flags = COL_TOP;
                break;
            case '>':
            case '<':
                t->flags = COL_SOLID | COL_CONVEYOR;
                t->user_data = (int *)malloc(sizeof(int));
                if (!t->user_data)
                    return false;
                t->user_data[0] = (c == '>' ? 1 : -1) * CONVEYOR_SPEED * 65536;
                t->user_data_count = 1;
                map->flags |= KVF_COLLISION_TILEMAP_USER_DATA;
                break;
            case '/':
            case '\\':
                t->flags = COL_TOP | COL_SLOPE;
                t->slope = (signed char *)malloc(CONTENT_TILE);
                if (!t->slope)
                    return false;
                for (int i = 0; i < CONTENT_TILE; i++)
                    t->slope[i] = (signed char)(c == '/' ? 31 - i : i);
                map->flags |= KVF_COLLISION_TILEMAP_SLOPES;
                break;
            default:
                break;
            }
        }
    return true;
}

static void level_add_object(std::vector<GLZ_LEVEL_OBJECT> &objects, int x, int y, int layer, int type)
{
    GLZ_LEVEL_OBJECT o = {x, y, layer, type, 0};
    objects.push_back(o);
}

// Placements of the play layer, portals first so that the first placement
// is on the play layer. Returns the portal count.
static int level_objects(const LEVEL_GRID *g, int layer, std::vector<GLZ_LEVEL_OBJECT> &objects)
{
    int portals = 0;
    for (int y = 0; y < g->h; y++)
        for (int x = 0; x < g->w; x++)
            if (grid_at(g, x, y) == 'P') {
                // Centred on the tile, standing on the floor below.
                level_add_object(objects, x * CONTENT_TILE + CONTENT_TILE / 2 - PORTAL_W / 2,
                                 (y + 1) * CONTENT_TILE - PORTAL_H, layer, OBJ_PORTAL);
                portals++;
            }
    for (int y = 0; y < g->h; y++)
        for (int x = 0; x < g->w; x++) {
            char c = grid_at(g, x, y);
            int px = x * CONTENT_TILE, py = y * CONTENT_TILE;
            if (c >= 'a' && c <= 'h') {
                int k = c - 'a';
                level_add_object(objects, px, py, layer, k < 5 ? OBJ_AMMO_FIRST + k : OBJ_AMMO_LATE + k - 5);
            } else if (c >= '1' && c <= '6') {
                level_add_object(objects, px, py, layer, powerup_type[c - '1']);
            } else if (c == 'u') {
                level_add_object(objects, px, py, layer, OBJ_SPRING_UP);
            } else if (c == 'v') {
                level_add_object(objects, px, py, layer, OBJ_SPRING_DOWN);
            } else if (c == '[') {
                level_add_object(objects, px, py, layer, OBJ_SPRING_LEFT);
            } else if (c == ']') {
                level_add_object(objects, px, py, layer, OBJ_SPRING_RIGHT);
            } else if (c == '$') {
                level_add_object(objects, px + 8, py + 8, layer, OBJ_COIN);
            } else if (c == 'B') {
                level_add_object(objects, px, py, layer, OBJ_ANIMATED_TILE);
            }
        }
    return portals;
}

// A one-frame animation of the canvas, drawn stretched to 960 by 540.
static KVF_ANIMATION *screen_animation(const CONTENT_CANVAS *c)
{
    KVF_ANIMATION *a = kvf_create_animation();
    ALLEGRO_BITMAP *b = a ? canvas_to_bitmap(c) : NULL;
    if (!a || !b || !kvf_animation_add_bitmap(a, b) || !kvf_animation_add_frame(a, 0, 0, 0, 0, 960, 540, 0, 1, 0)) {
        if (b && a && a->data->bitmaps == 0)
            al_destroy_bitmap(b);
        if (a)
            kvf_destroy_animation(a);
        return NULL;
    }
    return a;
}

// A backdrop of 480 by 270 drawn at 960 by 540: sky, sun and far hills.
static KVF_ANIMATION *level_backdrop(const LEVEL_THEME *t, CONTENT_CANVAS *picture)
{
    CONTENT_CANVAS *c = picture;
    canvas_init(c, 480, 270);
    canvas_gradient(c, 0, 0, 480, 270, t->sky_top, t->sky_bottom);
    canvas_fill_circle(c, 390, 60, 28, content_rgba(255, 250, 200, 0.9f));
    canvas_fill_circle(c, 390, 60, 36, content_rgba(255, 250, 200, 0.25f));
    for (int i = 0; i < 6; i++)
        canvas_fill_ellipse(c, 40.0f + i * 90, 270, 90, 60.0f + (i % 3) * 18,
                            content_mix(t->hill, t->sky_bottom, 0.55f));
    return screen_animation(c);
}

// An overlay of 480 by 270 drawn at 960 by 540: leaves hanging from the top.
static KVF_ANIMATION *level_overlay(const LEVEL_THEME *t, CONTENT_CANVAS *picture)
{
    CONTENT_CANVAS *c = picture;
    canvas_init(c, 480, 270);
    CONTENT_COLOR leaf = content_shade(t->grass, 0.55f);
    for (int i = 0; i < 9; i++) {
        float x = 10.0f + i * 57 + (i % 2) * 11;
        float len = 18.0f + (i * 37 % 30);
        canvas_line(c, x, 0, x + 3, len, 2, leaf);
        canvas_fill_ellipse(c, x + 3, len, 6, 4, leaf);
        canvas_fill_ellipse(c, x - 3, len * 0.5f, 5, 3, leaf);
    }
    canvas_fill_rect(c, 0, 0, 480, 5, leaf);
    return screen_animation(c);
}

// The play layer as a small picture for the contact sheet.
static void level_picture(CONTENT_CANVAS *out, const LEVEL_GRID *g, const CONTENT_CANVAS tiles[TILE_COUNT],
                          const LEVEL_THEME *t, const std::vector<GLZ_LEVEL_OBJECT> &objects)
{
    const int s = 8; // pixels per tile in the picture
    canvas_init(out, g->w * s, g->h * s);
    canvas_gradient(out, 0, 0, out->w, out->h, t->sky_top, t->sky_bottom);
    for (int y = 0; y < g->h; y++)
        for (int x = 0; x < g->w; x++) {
            int tile = tile_for(g, x, y);
            if (tile == TILE_EMPTY)
                continue;
            for (int j = 0; j < s; j++)
                for (int i = 0; i < s; i++)
                    canvas_blend(out, x * s + i, y * s + j,
                                 canvas_get(&tiles[tile], i * CONTENT_TILE / s, j * CONTENT_TILE / s), 1.0f);
        }
    for (const GLZ_LEVEL_OBJECT &o : objects) {
        float fx = o.x * (float)s / CONTENT_TILE, fy = o.y * (float)s / CONTENT_TILE;
        if (o.type == OBJ_PORTAL)
            canvas_fill_ellipse(out, fx + 12 * s / 8.0f * 0.5f * 2, fy + 16 * s / 8.0f, 5, 8,
                                content_rgb(170, 110, 255));
        else if (o.type == OBJ_COIN)
            canvas_fill_circle(out, fx + 2, fy + 2, 2, content_rgb(255, 215, 50));
        else if (o.type != OBJ_ANIMATED_TILE)
            canvas_fill_circle(out, fx + 4, fy + 4, 3, content_rgb(255, 255, 255));
    }
}

// Checks the layout: every portal has two free tiles of room and a floor
// under it, every slope a block under it; prints each fault.
static bool level_check(const LEVEL_DESIGN *d, const LEVEL_GRID *g)
{
    bool ok = true;
    for (int y = 0; y < g->h; y++) {
        if ((int)strlen(d->rows[y]) != g->w) {
            printf("%s: row %d is %d wide, not %d\n", d->file, y, (int)strlen(d->rows[y]), g->w);
            ok = false;
        }
        for (int x = 0; x < g->w; x++) {
            char c = grid_at(g, x, y), below = grid_at(g, x, y + 1), above = grid_at(g, x, y - 1);
            bool floor = grid_solid(below) || below == '=' || below == 'B';
            if (c == 'P' && (!floor || below == '/' || below == '\\' || grid_solid(above) || above == '=')) {
                printf("%s: portal at column %d, row %d has no room or no floor\n", d->file, x, y);
                ok = false;
            }
            if ((c == '/' || c == '\\') && (!grid_solid(below) || below == '/' || below == '\\')) {
                printf("%s: slope at column %d, row %d has no block under it\n", d->file, x, y);
                ok = false;
            }
        }
    }
    return ok;
}

// A 960 by 540 mock screen at full scale around the first portal: backdrop,
// tiles, objects and the characters standing at the first portals, to judge
// the art as a player sees it.
static void level_mock_screen(CONTENT_CONTEXT *ctx, CONTENT_CANVAS *out, const LEVEL_GRID *g,
                              const CONTENT_CANVAS tiles[TILE_COUNT], const CONTENT_CANVAS *backdrop,
                              const std::vector<GLZ_LEVEL_OBJECT> &objects)
{
    canvas_init(out, 960, 540);
    for (int y = 0; y < 540; y++)
        for (int x = 0; x < 960; x++)
            canvas_set(out, x, y, canvas_get(backdrop, x / 2, y / 2));
    int cam_x = 0, cam_y = 0;
    if (!objects.empty()) {
        cam_x = std::max(0, std::min(objects[0].x + 24 - 480, g->w * CONTENT_TILE - 960));
        cam_y = std::max(0, std::min(objects[0].y + 32 - 270, g->h * CONTENT_TILE - 540));
    }
    for (int r = cam_y / CONTENT_TILE; r <= (cam_y + 540) / CONTENT_TILE && r < g->h; r++)
        for (int c = cam_x / CONTENT_TILE; c <= (cam_x + 960) / CONTENT_TILE && c < g->w; c++) {
            int t = tile_for(g, c, r);
            if (t != TILE_EMPTY)
                canvas_draw(out, &tiles[t == TILE_BLINK ? TILE_BLINK_ON : t], c * CONTENT_TILE - cam_x,
                            r * CONTENT_TILE - cam_y);
        }
    size_t posed = 0;
    for (const GLZ_LEVEL_OBJECT &o : objects) {
        if (o.type < 0 || o.type > 255 || ctx->object_picture[o.type].w == 0)
            continue;
        canvas_draw(out, &ctx->object_picture[o.type], o.x - cam_x, o.y - cam_y);
        if (o.type == OBJ_PORTAL && posed < ctx->pose.size()) {
            // Where the spawn rule puts a body: bottom on the portal's bottom row.
            canvas_draw(out, &ctx->pose[posed], o.x - cam_x, o.y + PORTAL_H - 64 - cam_y);
            posed++;
        }
    }
}

static bool level_make(CONTENT_CONTEXT *ctx, const LEVEL_DESIGN *d)
{
    LEVEL_GRID play, back, front;
    grid_load(&play, d->rows);
    if (!level_check(d, &play))
        return false;
    int layers = 1, play_layer = 0;
    if (d->back_rows) {
        grid_load(&back, d->back_rows);
        layers++;
        play_layer = 1;
    }
    if (d->front_rows) {
        grid_load(&front, d->front_rows);
        layers++;
    }
    GLZ_LEVEL *level = glz_create_level();
    if (!level)
        return false;
    bool ok = true;
    snprintf(level->name, sizeof(level->name), "%s", d->name);
    snprintf(level->author, sizeof(level->author), "%s", "Glazwick team");
    snprintf(level->comment, sizeof(level->comment), "%s", d->comment);
    CONTENT_CANVAS tiles[TILE_COUNT];
    level->tileset = level_tileset(&d->theme, tiles);
    level->tilemap = kvf_create_tilemap(play.w, play.h, layers);
    ok &= level->tileset && level->tilemap;
    if (ok) {
        int li = 0;
        if (d->back_rows) {
            // Far hills and clouds scrolling at half speed.
            KVF_TILEMAP_LAYER *L = level->tilemap->layer[li++];
            kvf_destroy_tilemap_layer(L);
            L = kvf_create_tilemap_layer(back.w, back.h);
            level->tilemap->layer[0] = L;
            ok &= L != NULL;
            if (L) {
                L->speed_x = L->speed_y = 0.5f;
                for (int y = 0; y < back.h; y++)
                    for (int x = 0; x < back.w; x++)
                        L->data[y][x] = (int16_t)back_tile_for(&back, x, y);
            }
        }
        KVF_TILEMAP_LAYER *P = level->tilemap->layer[li++];
        for (int y = 0; y < play.h; y++)
            for (int x = 0; x < play.w; x++)
                P->data[y][x] = (int16_t)tile_for(&play, x, y);
        level->collision[play_layer] = kvf_create_collision_tilemap(play.w, play.h, CONTENT_TILE, CONTENT_TILE);
        ok &= level->collision[play_layer] && collision_fill(level->collision[play_layer], &play);
        if (d->front_rows) {
            // Bushes and vines in front of the players, a little faster.
            KVF_TILEMAP_LAYER *L = level->tilemap->layer[li];
            kvf_destroy_tilemap_layer(L);
            L = kvf_create_tilemap_layer(front.w, front.h);
            level->tilemap->layer[li] = L;
            ok &= L != NULL;
            if (L) {
                L->speed_x = L->speed_y = 1.15f;
                for (int y = 0; y < front.h; y++)
                    for (int x = 0; x < front.w; x++)
                        L->data[y][x] = (int16_t)back_tile_for(&front, x, y);
            }
        }
    }
    std::vector<GLZ_LEVEL_OBJECT> objects;
    level_objects(&play, play_layer, objects);
    level->objects = (int)objects.size();
    level->object = (GLZ_LEVEL_OBJECT *)malloc(sizeof(GLZ_LEVEL_OBJECT) * std::max<size_t>(objects.size(), 1));
    ok &= level->object != NULL;
    if (level->object && !objects.empty())
        memcpy(level->object, objects.data(), sizeof(GLZ_LEVEL_OBJECT) * objects.size());
    CONTENT_CANVAS backdrop, overlay;
    level->background = level_backdrop(&d->theme, &backdrop);
    ok &= level->background != NULL;
    if (d->foreground) {
        level->foreground = level_overlay(&d->theme, &overlay);
        ok &= level->foreground != NULL;
    }
    level->bound_left = 0;
    level->bound_top = 0;
    level->bound_right = play.w - 1;
    level->bound_bottom = play.h - 1;
    level->flags = 0;

    CONTENT_CANVAS picture;
    level_picture(&picture, &play, tiles, &d->theme, objects);
    char label[128];
    snprintf(label, sizeof(label), "%s (%d by %d tiles)", d->file, play.w, play.h);
    content_note(ctx, &picture, label);
    snprintf(label, sizeof(label), "%s backdrop", d->file);
    content_note(ctx, &backdrop, label);
    CONTENT_CANVAS mock;
    level_mock_screen(ctx, &mock, &play, tiles, &backdrop, objects);
    snprintf(label, sizeof(label), "%s as seen in play", d->file);
    content_note(ctx, &mock, label);

    char path[1024];
    content_path(ctx, d->file, path, sizeof(path));
    if (!ok || !glz_save_level(level, path)) {
        content_fail(ctx, d->file);
        ok = false;
    }
    glz_destroy_level(level);
    return ok;
}

// ---- the layouts ----

#include "level_maps.h"

static const LEVEL_DESIGN level_designs[] = {
    {"levels/arena.zql",
     "Paint Pit",
     "A small arena for two to four painters.",
     arena_rows,
     NULL,
     NULL,
     {{0.40f, 0.85f, 0.30f, 1},
      {0.62f, 0.42f, 0.26f, 1},
      {0.95f, 0.65f, 0.25f, 1},
      {0.35f, 0.62f, 0.98f, 1},
      {0.80f, 0.93f, 1.0f, 1},
      {0.45f, 0.70f, 0.55f, 1}},
     false},
    {"levels/factory.zql",
     "Slippery Works",
     "Slopes, ledges, belts and ice in a busy works.",
     factory_rows,
     NULL,
     NULL,
     {{0.55f, 0.80f, 0.95f, 1},
      {0.45f, 0.45f, 0.58f, 1},
      {1.0f, 0.55f, 0.20f, 1},
      {0.95f, 0.55f, 0.45f, 1},
      {1.0f, 0.85f, 0.65f, 1},
      {0.70f, 0.45f, 0.50f, 1}},
     false},
    {"levels/valley.zql",
     "Great Valley",
     "A wide valley for sixteen painters, with far hills and near bushes.",
     valley_rows,
     valley_back_rows,
     valley_front_rows,
     {{0.35f, 0.80f, 0.25f, 1},
      {0.55f, 0.38f, 0.22f, 1},
      {0.85f, 0.55f, 0.30f, 1},
      {0.25f, 0.55f, 0.95f, 1},
      {0.75f, 0.90f, 1.0f, 1},
      {0.35f, 0.60f, 0.50f, 1}},
     true},
    {"levels/toybox.zql",
     "Toy Box",
     "Every pickup, spring, coin and blinking floor in one place.",
     toybox_rows,
     NULL,
     NULL,
     {{1.0f, 0.55f, 0.75f, 1},
      {0.55f, 0.40f, 0.70f, 1},
      {0.30f, 0.80f, 0.90f, 1},
      {0.55f, 0.35f, 0.85f, 1},
      {0.95f, 0.75f, 0.95f, 1},
      {0.60f, 0.45f, 0.80f, 1}},
     false},
};

bool content_make_levels(CONTENT_CONTEXT *ctx)
{
    bool ok = true;
    for (const LEVEL_DESIGN &d : level_designs)
        ok &= level_make(ctx, &d);
    return ok;
}
