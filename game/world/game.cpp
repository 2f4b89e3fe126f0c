// The running match: loading the level and characters, setting up panes,
// objects, spawns, mode and music, the spawn rule, and freeing it all.
//
// Everything between the seeding and the first step draws from the shared
// generator in one fixed order (spawns, random pickups, one music draw), so
// that every machine and every replay re-run reaches the same first step.
#include "game/world/world.h"
#include "game/file/database.h"
#include "game/legacy/legacy.h"
#include "game/network/network.h"
#include "game/controls.h"
#include "game/profile.h"
#include "game/glz.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

GLZ_LEVEL *glz_level = NULL;
GLZ_OBJECT *glz_object = NULL;
int glz_object_size = 0;
ALLEGRO_BITMAP *glz_radar_bitmap[GLZ_LEVEL_MAX_LAYERS] = {};
int glz_radar_offset_x = 0;
int glz_radar_offset_y = 0;
GLZ_PORTAL available_portal[GLZ_MAX_PORTALS] = {};
int available_portals = 0;
int glz_local_player = -1;
int glz_replay_player = -1;
int glz_winner = -1;
int glz_coins_needed = 0;
int glz_time_left = 0;
GLZ_RADAR_OBJECT glz_radar_object[GLZ_MAX_RADAR_OBJECTS] = {};
int glz_radar_objects = 0;
bool glz_replay_playback = false;

// Pickup types and the option that allows each, in the order the random
// item list is built.
static const int pickup_option[][2] = {
    {GLZ_OBJECT_TYPE_AMMO_NORMAL, GLZ_OPTION_AMMO_NORMAL},
    {GLZ_OBJECT_TYPE_AMMO_SPLITTER, GLZ_OPTION_AMMO_SPLITTER},
    {GLZ_OBJECT_TYPE_AMMO_MINE, GLZ_OPTION_AMMO_MINE},
    {GLZ_OBJECT_TYPE_AMMO_BOUNCER, GLZ_OPTION_AMMO_BOUNCER},
    {GLZ_OBJECT_TYPE_AMMO_SEEKER, GLZ_OPTION_AMMO_SEEKER},
    {GLZ_OBJECT_TYPE_AMMO_REFLECTOR, GLZ_OPTION_AMMO_REFLECTOR},
    {GLZ_OBJECT_TYPE_AMMO_PROXIMITY_MINE, GLZ_OPTION_AMMO_PROXIMITY_MINE},
    {GLZ_OBJECT_TYPE_AMMO_GHOST, GLZ_OPTION_AMMO_GHOST},
    {GLZ_OBJECT_TYPE_POWER_UP_CLOAK, GLZ_OPTION_POWER_UP_CLOAK},
    {GLZ_OBJECT_TYPE_POWER_UP_JUMP, GLZ_OPTION_POWER_UP_JUMP},
    {GLZ_OBJECT_TYPE_POWER_UP_RUN, GLZ_OPTION_POWER_UP_RUN},
    {GLZ_OBJECT_TYPE_POWER_UP_DEFLECT, GLZ_OPTION_POWER_UP_DEFLECT},
    {GLZ_OBJECT_TYPE_POWER_UP_FLY, GLZ_OPTION_POWER_UP_FLY},
    {GLZ_OBJECT_TYPE_POWER_UP_TURBO, GLZ_OPTION_POWER_UP_TURBO},
};
#define PICKUP_TYPES ((int)(sizeof(pickup_option) / sizeof(pickup_option[0])))

// Position in pickup_option of a pickup type, -1 for any other type.
static int pickup_index(int type)
{
    for (int i = 0; i < PICKUP_TYPES; i++) {
        if (pickup_option[i][0] == type)
            return i;
    }
    return -1;
}

// Size of the first frame of an object type's animation (0 by 0 without one).
static void first_frame_size(int type, int *w, int *h)
{
    *w = *h = 0;
    KVF_ANIMATION *a = glz_object_animation[type];
    if (a && a->frames > 0 && a->frame[0]) {
        *w = (int)a->frame[0]->width;
        *h = (int)a->frame[0]->height;
    }
}

static SORVIK_GAME_PLAYER *network_slot(int slot)
{
    if (!glz_client_game || slot < 0 || slot >= glz_client_game->players)
        return NULL;
    return glz_client_game->player[slot];
}

static bool slot_is_local(int slot)
{
    SORVIK_GAME_PLAYER *s = network_slot(slot);
    return s && s->playing && s->local;
}

// A live start takes who plays, with which controller and character, from
// the network game's slots: nothing a replay or a lost connection left in
// glz_player decides it.
static void take_players_from_network_game(void)
{
    for (int slot = 0; slot < GLZ_MAX_PLAYERS; slot++) {
        GLZ_PLAYER *p = &glz_player[slot];
        SORVIK_GAME_PLAYER *s = network_slot(slot);
        p->playing = s && s->playing;
        p->controller = slot;
        if (!p->playing)
            continue;
        int index = glz_database_find_entry(glz_character_database, s->selected_content[GLZ_CONTENT_CHARACTER]);
        p->character_index = index >= 0 ? index : s->selected_content_index[GLZ_CONTENT_CHARACTER];
    }
}

// ---- content checks ----

static bool set_why(const char **why, const char *text)
{
    if (why)
        *why = text;
    return false;
}

static bool piece_usable(const GLZ_CHARACTER *c, const GLZ_CHARACTER_PIECE *piece)
{
    return piece->animation >= 0 && piece->animation < c->animations && c->animation[piece->animation];
}

bool glz_game_character_usable(const GLZ_CHARACTER *c, const char **why)
{
    if (!c)
        return set_why(why, "no character");
    if (c->animations < 1 || c->animations > GLZ_CHARACTER_MAX_ANIMATIONS)
        return set_why(why, "no animation");
    for (int s = 0; s < GLZ_CHARACTER_STATES; s++) {
        const GLZ_CHARACTER_STATE *st = &c->state[s];
        for (int f = 0; f < GLZ_CHARACTER_FRAMES; f++) {
            const GLZ_CHARACTER_FRAME *fr = &st->frame[f];
            if (fr->pieces < 0 || fr->pieces > GLZ_CHARACTER_MAX_PIECES)
                return set_why(why, "piece count past its table");
            for (int i = 0; i < fr->pieces; i++) {
                if (!piece_usable(c, &fr->piece[i]))
                    return set_why(why, "piece animation past its table");
            }
        }
        if (!piece_usable(c, &st->paintball) || !piece_usable(c, &st->particle))
            return set_why(why, "muzzle or particle animation past its table");
    }
    if (c->paintball_radius < 1)
        return set_why(why, "paintball radius below 1");
    const int *stand = c->state[GLZ_CHARACTER_STATE_STAND_R_R].box;
    const int *duck = c->state[GLZ_CHARACTER_STATE_DUCK_R_R].box;
    if (stand[2] < 1 || stand[3] < 1)
        return set_why(why, "empty standing box");
    // The ducking box keeps the standing box's bottom under the ducking top.
    if ((long long)stand[3] + stand[1] - duck[1] < 1)
        return set_why(why, "empty ducking box");
    return true;
}

bool glz_game_level_usable(GLZ_LEVEL *level, const char **why)
{
    if (!level || !level->tilemap || level->tilemap->layers < 1)
        return set_why(why, "no tile map");
    long long w = (long long)level->bound_right - level->bound_left;
    long long h = (long long)level->bound_bottom - level->bound_top;
    if (w < 0 || h < 0 || w + 3 > GLZ_MAX_RADAR_SIDE || h + 3 > GLZ_MAX_RADAR_SIDE)
        return set_why(why, "room bounds reversed or too large");
    // Cameras work in pixels: 32 per tile must stay well inside an int.
    const int far = 1 << 20;
    if (level->bound_left < -far || level->bound_top < -far || level->bound_right > far || level->bound_bottom > far)
        return set_why(why, "room bounds too far out");
    int layers = level->tilemap->layers;
    if (layers > GLZ_LEVEL_MAX_LAYERS)
        layers = GLZ_LEVEL_MAX_LAYERS;
    int kept = 0, portals = 0;
    for (int i = 0; level->object && i < level->objects; i++) {
        GLZ_LEVEL_OBJECT o = level->object[i];
        if (o.layer < 0 || o.layer >= layers || !level->tilemap->layer[o.layer] || !level->collision[o.layer])
            continue;
        if (o.type == GLZ_OBJECT_TYPE_PORTAL)
            portals++;
        level->object[kept++] = o;
    }
    level->objects = kept;
    if (portals == 0)
        return set_why(why, "no portal");
    return true;
}

// ---- loading ----

// Boxes of one player: standing, ducking, head-room and the paintball boxes.
static bool make_player_boxes(GLZ_PLAYER *p)
{
    const int *b = p->character->state[GLZ_CHARACTER_STATE_STAND_R_R].box;
    int y64 = p->character->state[GLZ_CHARACTER_STATE_DUCK_R_R].box[1];
    p->object[0] = kvf_create_collision_object(b[0], b[1], b[2], b[3], 32, 32, 0);
    p->object[1] = kvf_create_collision_object(b[0], y64, b[2], b[3] + b[1] - y64, 32, 32, 0);
    // Its own box even when it has the standing box's shape.
    if (b[2] <= 24)
        p->object_extra = kvf_create_collision_object(b[0], b[1], b[2], b[3], 32, 32, 0);
    else
        p->object_extra = kvf_create_collision_object(b[0] + 12, b[1], b[2] - 24, b[3], 32, 32, 0);
    if (!p->object[0] || !p->object[1] || !p->object_extra)
        return false;
    for (int i = 0; i < GLZ_MAX_PAINTBALLS; i++) {
        p->paintball[i].object = kvf_create_collision_object(0, 0, 32, 32, 32, 32, 0);
        if (!p->paintball[i].object)
            return false;
    }
    return true;
}

static bool load_character(GLZ_PLAYER *p)
{
    GLZ_DATABASE *db = glz_character_database;
    if (!db || p->character_index < 0 || p->character_index >= db->entries)
        return false;
    ALLEGRO_PATH *path = db->entry[p->character_index]->path;
    const char *name = al_path_cstr(path, ALLEGRO_NATIVE_PATH_SEP);
    const char *extension = al_get_path_extension(path);
    GLZ_CHARACTER *c =
        strcmp(extension, ".zqc") == 0 ? glz_load_character(name, true) : glz_load_legacy_character(name, true);
    const char *why = NULL;
    if (!glz_game_character_usable(c, &why)) {
        if (c)
            printf("%s: %s\n", name, why);
        glz_destroy_character(c);
        return false;
    }
    // Empty sound slots borrow the game's default sounds until the match ends.
    for (int k = 0; k < GLZ_CHARACTER_MAX_SAMPLES && k < GLZ_MAX_SAMPLES; k++) {
        if (!c->sample[k])
            c->sample[k] = glz_sample[k];
    }
    p->character = c;
    return make_player_boxes(p);
}

bool glz_game_load_data(void)
{
    int entry = glz_database_find_entry(glz_level_database, glz_level_hash);
    if (entry < 0)
        return false;
    ALLEGRO_PATH *path = glz_level_database->entry[entry]->path;
    const char *name = al_path_cstr(path, ALLEGRO_NATIVE_PATH_SEP);
    if (strcasecmp(al_get_path_extension(path), ".zql") == 0)
        glz_level = glz_load_level(name, true);
    else
        glz_level = glz_load_legacy_level(name, true);
    if (!glz_level)
        return false;
    const char *why = NULL;
    if (!glz_game_level_usable(glz_level, &why)) {
        printf("%s: %s\n", name, why);
        puts("level fail!");
        return false;
    }
    glz_fortify_level(glz_level);
    int layers = glz_level->tilemap->layers;
    for (int layer = 0; layer < layers && layer < GLZ_LEVEL_MAX_LAYERS; layer++) {
        if (!glz_level->collision[layer])
            continue;
        glz_radar_bitmap[layer] = glz_get_radar_image(glz_level, layer);
        if (!glz_radar_bitmap[layer])
            return false;
    }
    for (int slot = 0; slot < GLZ_MAX_PLAYERS; slot++) {
        if (!glz_player[slot].playing)
            continue;
        if (!load_character(&glz_player[slot])) {
            puts("character fail!");
            return false;
        }
    }
    glz_object_size = glz_level->objects + 256;
    glz_object = (GLZ_OBJECT *)calloc((size_t)glz_object_size, sizeof(GLZ_OBJECT));
    if (!glz_object) {
        glz_object_size = 0;
        return false;
    }
    for (int i = 0; i < glz_object_size; i++) {
        glz_object[i].object = kvf_create_collision_object(0, 0, 32, 32, 32, 32, 0);
        if (!glz_object[i].object)
            return false;
    }
    return true;
}

ALLEGRO_BITMAP *glz_get_radar_image(GLZ_LEVEL *level, int layer)
{
    if (!level || layer < 0 || layer >= GLZ_LEVEL_MAX_LAYERS || !level->collision[layer])
        return NULL;
    KVF_COLLISION_TILEMAP *map = level->collision[layer];
    glz_radar_offset_x = glz_radar_offset_y = 1;
    long long lw = (long long)level->bound_right - level->bound_left;
    long long lh = (long long)level->bound_bottom - level->bound_top;
    if (lw < 0 || lh < 0 || lw + 3 > GLZ_MAX_RADAR_SIDE || lh + 3 > GLZ_MAX_RADAR_SIDE)
        return NULL;
    int w = (int)lw, h = (int)lh, side;
    if (w > h) {
        side = w + 3;
        glz_radar_offset_y = (w - h) / 2 + 1;
    } else {
        side = h + 3;
        glz_radar_offset_x = (h - w) / 2 + 1;
    }
    ALLEGRO_STATE state;
    al_store_state(&state, ALLEGRO_STATE_NEW_BITMAP_PARAMETERS | ALLEGRO_STATE_TARGET_BITMAP);
    al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
    ALLEGRO_BITMAP *image = al_create_bitmap(side, side);
    if (!image) {
        al_restore_state(&state);
        return NULL;
    }
    al_set_target_bitmap(image);
    al_clear_to_color(al_map_rgba_f(0, 0.5f, 0, 1));
    ALLEGRO_COLOR solid = al_map_rgba_f(0, 1, 0, 1);
    ALLEGRO_COLOR partial = al_map_rgba_f(0, 0.75f, 0, 1);
    int first_row = level->bound_top > 0 ? level->bound_top : 0;
    int first_column = level->bound_left > 0 ? level->bound_left : 0;
    int end_row = (long long)level->bound_bottom + 1 < map->height ? level->bound_bottom + 1 : map->height;
    int end_column = (long long)level->bound_right + 1 < map->width ? level->bound_right + 1 : map->width;
    // Tile (c, r) lies at (c - bound_left, r - bound_top) inside the frame,
    // as the radar dots do, whatever the sign of the bounds.
    long long dx = (long long)glz_radar_offset_x - level->bound_left;
    long long dy = (long long)glz_radar_offset_y - level->bound_top;
    auto put = [&](int c, int r, ALLEGRO_COLOR color) {
        long long x = c + dx, y = r + dy;
        if (x >= 0 && y >= 0 && x < side && y < side)
            al_put_pixel((int)x, (int)y, color);
    };
    al_lock_bitmap(image, ALLEGRO_PIXEL_FORMAT_ANY, ALLEGRO_LOCK_READWRITE);
    for (int r = first_row; r < end_row; r++) {
        for (int c = first_column; c < end_column; c++) {
            int f = map->tile[r][c].flags;
            if ((f & 0x0F) == 0x0F || (f & GLZ_COLLISION_TILE_RADAR_SOLID))
                put(c, r, solid);
            else if (f & 0x0F)
                put(c, r, partial);
        }
    }
    // Animated tiles change the map as they run: shown as part-solid.
    int tw = level->tileset ? level->tileset->width : 0;
    int th = level->tileset ? level->tileset->height : 0;
    for (int i = 0; tw > 0 && th > 0 && level->object && i < level->objects; i++) {
        const GLZ_LEVEL_OBJECT *o = &level->object[i];
        if (o->layer != layer || o->type != GLZ_OBJECT_TYPE_ANIMATED_TILE)
            continue;
        int c = o->x / tw, r = o->y / th;
        if (c < 0 || r < 0 || c >= map->width || r >= map->height)
            continue;
        if (!(map->tile[r][c].flags & GLZ_COLLISION_TILE_RADAR_SOLID))
            put(c, r, partial);
    }
    al_unlock_bitmap(image);
    al_draw_rectangle(glz_radar_offset_x - 1 + 0.5f, glz_radar_offset_y - 1 + 0.5f, glz_radar_offset_x + w + 1 + 0.5f,
                      glz_radar_offset_y + h + 1 + 0.5f, solid, 1);
    al_restore_state(&state);
    ALLEGRO_BITMAP *copy = al_clone_bitmap(image);
    al_destroy_bitmap(image);
    return copy;
}

// ---- set-up ----

// Visible part of the default view in its virtual units; a headless run has
// no default view and uses the whole virtual screen.
static void default_view_bounds(float *l, float *t, float *r, float *b)
{
    *l = 0;
    *t = 0;
    *r = GLZ_VIRTUAL_WIDTH;
    *b = GLZ_VIRTUAL_HEIGHT;
    if (!kvf_default_view)
        return;
    if (kvf_default_view->need_update) {
        KVF_VIEW *current = kvf_get_current_view();
        kvf_select_view(kvf_default_view);
        if (current && current != kvf_default_view)
            kvf_select_view(current);
    }
    *l = kvf_default_view->left;
    *t = kvf_default_view->top;
    *r = kvf_default_view->right;
    *b = kvf_default_view->bottom;
}

// Everything a match changes in a player slot goes back to its starting
// value in all 16 slots, so that a match never inherits from the one before.
// Kept across matches: who plays and with what (network game fields, the
// loaded character and boxes, the view), the name and the camera depth.
// A box back where a freshly made one stands, so that a set-up run again
// (a rematch, a replay restarted or rewound) starts from the very state of
// the first run.
static void reset_box(KVF_COLLISION_OBJECT *box)
{
    if (!box)
        return;
    box->x = box->y = 0;
    box->old_x = box->old_y = 0;
    box->vx = box->vy = 0;
}

static void clear_player_match_state(GLZ_PLAYER *p, int slot)
{
    reset_box(p->object[0]);
    reset_box(p->object[1]);
    reset_box(p->object_extra);
    p->index = slot;
    p->view_slot = -1;
    p->weapon = 0;
    p->previous_weapon = 0;
    memset(p->ammo, 0, sizeof(p->ammo));
    p->hits = p->frags = p->life = p->coins = 0;
    p->target = -1;
    p->pointer_active = false;
    p->pointer_x = p->pointer_y = 0;
    p->selecting = false;
    p->selection = -1;
    p->fire_timer = p->hit_timer = 0;
    p->jump_lock = false;
    p->fade_timer = p->fading_in = 0;
    p->cloak_timer = p->jump_timer = p->run_timer = p->deflect_timer = p->fly_timer = p->turbo_timer = 0;
    p->weapon_display_timer = p->crush_timer = 0;
    p->x = p->y = p->z = 0;
    p->vx = p->vy = 0;
    p->conveyor_speed = 0;
    p->direction = 0;
    p->layer = 0;
    p->current_object = 0;
    p->state = 0;
    p->tick = 0;
    p->flags = 0;
    p->shots = p->hits_landed = p->times_hit = 0;
    for (int i = 0; i < GLZ_MAX_PAINTBALLS; i++) {
        KVF_COLLISION_OBJECT *box = p->paintball[i].object;
        reset_box(box);
        memset(&p->paintball[i], 0, sizeof(p->paintball[i]));
        p->paintball[i].object = box;
        p->paintball[i].target = -1;
    }
    memset(p->particle, 0, sizeof(p->particle));
    memset(p->trail, 0, sizeof(p->trail));
    p->trail_pos = 0;
}

// How the panes were laid out at the set-up: later layouts (after a resize)
// follow the same plan over the new visible area.
static int pane_locals = 0;                                                  // local players in the live match
static bool pane_playback = false;                                           // a replay: every pane is the full area
static float pane_bounds[4] = {0, 0, GLZ_VIRTUAL_WIDTH, GLZ_VIRTUAL_HEIGHT}; // L, T, R, B of the last layout

// Where the pane of player `p` lies over the visible area (L, T, R, B), in
// the default view's units. Two local players on a normal level share the
// visible height side by side; on a legacy level they get diagonal
// quarters; three or four get quarters in the order top left, bottom right,
// top right, bottom left. A half or quarter reaches from the visible edge
// (truncated) to the centre line, and from there as far again, so that no
// fraction of a pixel is left uncovered at any shape; at whole bounds that is
// half the visible area. Any other player has the full visible area.
static void pane_area(const GLZ_PLAYER *p, const float *bounds, bool legacy, float *area)
{
    float L = bounds[0], T = bounds[1], R = bounds[2], B = bounds[3];
    area[0] = L;
    area[1] = T;
    area[2] = R - L;
    area[3] = B - T;
    if (pane_playback || pane_locals < 2 || p->view_slot < 0 || p->view_slot > 3)
        return;
    static const bool right_half[4] = {false, true, true, false};
    static const bool bottom_half[4] = {false, true, false, true};
    float Lt = (float)(int)L, Tt = (float)(int)T;
    float cx = GLZ_VIRTUAL_WIDTH / 2, cy = GLZ_VIRTUAL_HEIGHT / 2;
    area[0] = right_half[p->view_slot] ? cx : Lt;
    area[2] = cx - Lt;
    if (pane_locals == 2 && !legacy) {
        area[1] = Tt;
        area[3] = 2 * (cy - Tt);
    } else {
        area[1] = bottom_half[p->view_slot] ? cy : Tt;
        area[3] = cy - Tt;
    }
}

// One view per playing player over the visible area (pane numbers as in
// pane_area); false when a view cannot be made.
static bool make_views(bool playback, bool legacy)
{
    default_view_bounds(&pane_bounds[0], &pane_bounds[1], &pane_bounds[2], &pane_bounds[3]);
    float vw = legacy ? 640.0f : 960.0f, vh = legacy ? 480.0f : 540.0f;
    int flags = legacy ? KVF_FORCE_ASPECT : KVF_FORCE_ASPECT | KVF_FILL_SCREEN;
    int first = -1, locals = 0;
    for (int slot = 0; slot < GLZ_MAX_PLAYERS; slot++) {
        if (!glz_player[slot].playing)
            continue;
        if (first < 0)
            first = slot;
        if (!playback && slot_is_local(slot))
            locals++;
    }
    pane_locals = locals;
    pane_playback = playback;
    if (playback || locals == 0)
        glz_replay_player = first;
    if (playback)
        glz_local_player = first;
    int pane = 0;
    for (int slot = 0; slot < GLZ_MAX_PLAYERS; slot++) {
        GLZ_PLAYER *p = &glz_player[slot];
        if (!p->playing)
            continue;
        bool local = !playback && slot_is_local(slot);
        if (local && locals == 1)
            glz_local_player = slot;
        else if (local && pane < 4)
            p->view_slot = pane++;
        float area[4];
        pane_area(p, pane_bounds, legacy, area);
        if (p->view)
            kvf_destroy_view(p->view);
        p->view = kvf_create_view(area[0], area[1], area[2], area[3], vw / 2, vh / 2, flags);
        if (!p->view)
            return false;
    }
    return true;
}

void glz_game_follow_display(void)
{
    if (!glz_level)
        return;
    float old_bounds[4], bounds[4];
    memcpy(old_bounds, pane_bounds, sizeof(old_bounds));
    default_view_bounds(&bounds[0], &bounds[1], &bounds[2], &bounds[3]);
    memcpy(pane_bounds, bounds, sizeof(pane_bounds));
    bool legacy = (glz_level->flags & GLZ_LEVEL_FLAG_LEGACY) != 0;
    KVF_VIEW *current = kvf_get_current_view();
    for (int slot = 0; slot < GLZ_MAX_PLAYERS; slot++) {
        GLZ_PLAYER *p = &glz_player[slot];
        KVF_VIEW *v = p->view;
        if (!p->playing || !v)
            continue;
        float was[4], area[4];
        pane_area(p, old_bounds, legacy, was);
        pane_area(p, bounds, legacy, area);
        if (v->offset_x != was[0] || v->offset_y != was[1] || v->width != was[2] || v->height != was[3]) {
            // Moved since its layout (the winner's growing pane): it keeps
            // its place relative to the visible area, and stays inside it.
            float ow = old_bounds[2] - old_bounds[0], oh = old_bounds[3] - old_bounds[1];
            float nw = bounds[2] - bounds[0], nh = bounds[3] - bounds[1];
            if (ow > 0 && oh > 0) {
                float x0 = bounds[0] + (v->offset_x - old_bounds[0]) / ow * nw;
                float y0 = bounds[1] + (v->offset_y - old_bounds[1]) / oh * nh;
                float x1 = x0 + v->width / ow * nw, y1 = y0 + v->height / oh * nh;
                x0 = x0 > bounds[0] ? x0 : bounds[0];
                y0 = y0 > bounds[1] ? y0 : bounds[1];
                x1 = x1 < bounds[2] ? x1 : bounds[2];
                y1 = y1 < bounds[3] ? y1 : bounds[3];
                area[0] = x0;
                area[1] = y0;
                area[2] = x1 - x0;
                area[3] = y1 - y0;
            }
        }
        kvf_adjust_view(v, area[0], area[1], area[2], area[3], v->focus_x, v->focus_y, v->flags);
        kvf_select_view(v);
        // The cameras stay inside the room for the new pane: a running
        // match centres them as its step does; once a winner is decided
        // they stand still and are only kept inside.
        if (glz_winner < 0)
            glz_camera_logic(slot);
        else
            glz_camera_keep_inside(slot);
    }
    kvf_select_view(current);
}

// Pickups of disabled kinds leave; with random items every pickup becomes a
// kind drawn from the enabled list (one draw per pickup). Then the portals
// leave: they exist only as spawn points.
static void prepare_pickups(void)
{
    int list[PICKUP_TYPES], n = 0;
    bool random = glz_option[GLZ_OPTION_RANDOM_ITEMS] != 0;
    for (int i = 0; i < PICKUP_TYPES; i++) {
        if (glz_option[pickup_option[i][1]])
            list[n++] = pickup_option[i][0];
    }
    for (int i = 0; i < glz_object_size; i++) {
        GLZ_OBJECT *o = &glz_object[i];
        if (!(o->flags & GLZ_OBJECT_FLAG_ACTIVE))
            continue;
        int k = pickup_index(o->type);
        if (k < 0)
            continue;
        if (random) {
            // No kind enabled: nothing can be drawn, the pickups leave (the
            // same on every machine, since the options are shared).
            if (n > 0)
                o->type = list[sorvik_rand() % n];
            else
                o->flags = 0;
        } else if (!glz_option[pickup_option[k][1]]) {
            o->flags = 0;
        }
    }
    for (int i = 0; i < glz_object_size; i++) {
        if ((glz_object[i].flags & GLZ_OBJECT_FLAG_ACTIVE) && glz_object[i].type == GLZ_OBJECT_TYPE_PORTAL)
            glz_object[i].flags = 0;
    }
}

static void place_coins(void)
{
    int pw, ph, cw, ch;
    first_frame_size(GLZ_OBJECT_TYPE_PORTAL, &pw, &ph);
    first_frame_size(GLZ_OBJECT_TYPE_COIN, &cw, &ch);
    for (int i = 0; i < available_portals; i++) {
        const GLZ_PORTAL *portal = &available_portal[i];
        float x = portal->x + (float)(pw / 2) - (float)(cw / 2);
        float y = portal->y + (float)(ph / 2) - (float)(ch / 2);
        int k = glz_generate_object(x, y, portal->layer, GLZ_OBJECT_TYPE_COIN, 1, 0);
        if (k < 0 || k >= glz_object_size) {
            puts("failed to generate coin");
            continue;
        }
        GLZ_OBJECT *coin = &glz_object[k];
        coin->vx = coin->vy = 0;
        kvf_recreate_collision_object(coin->object, 0, 0, 16, 16, 32, 32, 0);
        kvf_move_collision_object_xy(coin->object, coin->x, coin->y);
    }
}

// One draw always, whatever the machine's music collection, so that every
// machine stays in step.
static void choose_music(int flags, int r)
{
    if (flags & GLZ_REPLAY_FLAG_CAPTURE)
        kvf_stop_music();
    bool keep = glz_replay_playback && (glz_replay_flags & (GLZ_REPLAY_FLAG_DEMO | GLZ_REPLAY_FLAG_THEATER));
    GLZ_DATABASE *levels = glz_level_database;
    int entry = glz_database_find_entry(levels, glz_level_hash);
    if (entry < 0)
        entry = 0;
    char *own = NULL;
    if (levels && entry < levels->entries)
        own = glz_find_music(al_path_cstr(levels->entry[entry]->path, ALLEGRO_NATIVE_PATH_SEP));
    if (keep)
        return;
    // A level with a music file of its own plays that file.
    if (own) {
        glz_play_music(own);
        return;
    }
    GLZ_DATABASE *music = glz_music_database;
    if (music && music->entries > 0)
        glz_play_music(al_path_cstr(music->entry[r % music->entries]->path, ALLEGRO_NATIVE_PATH_SEP));
}

static void start_recording(void)
{
    char name[1024], path[1024];
    snprintf(name, sizeof(name), "replays/%s.zqr", glz_get_date_string());
    if (kvf_data_path && kvf_get_filename(kvf_data_path, name, path, sizeof(path)))
        glz_record_replay(path);
}

bool glz_game_setup(int flags)
{
    if (!glz_level || !glz_object)
        return false;
    bool playback = glz_replay_playback;
    bool legacy = (glz_level->flags & GLZ_LEVEL_FLAG_LEGACY) != 0;
    // Every option within what its menu offers, whatever a master or a file
    // sent: each machine holds the same received values the same way, and
    // the recording holds the values the match runs with.
    glz_hold_network_options();
    sorvik_srand((uint32_t)glz_seed);
    glz_replay_player = -2;
    glz_local_player = -1;
    glz_coins_needed = 0;
    for (int slot = 0; slot < GLZ_MAX_PLAYERS; slot++)
        clear_player_match_state(&glz_player[slot], slot);
    memset(glz_particle, 0, sizeof(glz_particle));
    glz_current_particle = 0;
    glz_radar_objects = 0;
    if (!playback) {
        for (int slot = 0; slot < GLZ_MAX_PLAYERS; slot++) {
            GLZ_PLAYER *p = &glz_player[slot];
            SORVIK_GAME_PLAYER *s = network_slot(slot);
            if (!p->playing || !s)
                continue;
            snprintf(p->name, sizeof(p->name), "%s", s->name);
            if (s->local && p->profile >= 0 && p->profile < glz_profiles.items)
                glz_profiles.item[p->profile].games_played++;
        }
    }
    if (!make_views(playback, legacy))
        return false;
    for (int slot = 0; slot < GLZ_MAX_PLAYERS; slot++) {
        GLZ_PLAYER *p = &glz_player[slot];
        if (!p->playing || !p->view)
            continue;
        kvf_set_view_virtual_dimensions(p->view, legacy ? 640 : 960, legacy ? 480 : 540);
        kvf_select_view(p->view);
    }
    kvf_select_view(NULL);
    if (!playback) {
        for (int slot = 0; slot < GLZ_MAX_PLAYERS; slot++)
            glz_player[slot].camera_z = 120;
    }

    for (int i = 0; i < glz_object_size; i++) {
        KVF_COLLISION_OBJECT *box = glz_object[i].object;
        memset(&glz_object[i], 0, sizeof(glz_object[i]));
        glz_object[i].object = kvf_recreate_collision_object(box, 0, 0, 32, 32, 32, 32, 0);
        reset_box(box);
    }
    for (int i = 0; i < glz_level->objects; i++) {
        const GLZ_LEVEL_OBJECT *o = &glz_level->object[i];
        glz_generate_object((float)o->x, (float)o->y, o->layer, o->type, o->flags, 0);
    }
    available_portals = 0;
    for (int i = 0; i < glz_object_size && available_portals < GLZ_MAX_PORTALS; i++) {
        const GLZ_OBJECT *o = &glz_object[i];
        if ((o->flags & GLZ_OBJECT_FLAG_ACTIVE) && o->type == GLZ_OBJECT_TYPE_PORTAL)
            available_portal[available_portals++] = {o->x, o->y, o->z, o->layer};
    }

    for (int slot = 0; slot < GLZ_MAX_PLAYERS; slot++) {
        GLZ_PLAYER *p = &glz_player[slot];
        if (!p->playing)
            continue;
        if (!glz_game_spawn_player(p))
            return false;
        if (glz_controller[slot])
            kvf_clear_controller_state(glz_controller[slot]);
        p->index = slot;
        glz_camera_logic(slot);
        p->coins = 0;
    }

    int mode = glz_option[GLZ_OPTION_GAME_MODE];
    if (mode == GLZ_GAME_MODE_COIN_RUSH)
        glz_coins_needed = available_portals;
    prepare_pickups();
    // Set in every mode: the step counts it down in all of them.
    glz_time_left = 0;
    if (mode == GLZ_GAME_MODE_DEATH_MATCH || mode == GLZ_GAME_MODE_COIN_RUSH)
        glz_time_left = glz_option[GLZ_OPTION_TIME_LIMIT] * 3600;
    if (mode == GLZ_GAME_MODE_COIN_RUSH)
        place_coins();

    glz_winner = -1;
    int r = sorvik_rand();
    choose_music(flags, r);

    if (glz_replay_player == -2)
        glz_replay_player = -1;
    if (!playback) {
        start_recording();
        if (kvf_display)
            al_hide_mouse_cursor(kvf_display);
        glz_state = GLZ_STATE_GAME;
    }
    glz_tick = 0;
    if (!(flags & GLZ_REPLAY_FLAG_CAPTURE))
        glz_start_timer();
    return true;
}

// ---- spawning ----

int glz_game_spawn_player(GLZ_PLAYER *player)
{
    if (!player || !player->object[0] || available_portals <= 0)
        return 0;
    GLZ_PORTAL list[GLZ_MAX_PORTALS];
    int n = available_portals > GLZ_MAX_PORTALS ? GLZ_MAX_PORTALS : available_portals;
    memcpy(list, available_portal, sizeof(GLZ_PORTAL) * (size_t)n);
    int W, H;
    first_frame_size(GLZ_OBJECT_TYPE_PORTAL, &W, &H);
    KVF_COLLISION_OBJECT *box = player->object[0];
    for (;;) {
        int k = sorvik_rand() % n;
        float left = box->left.point[0][0];
        float right = box->right.point[0][0];
        float bottom = box->bottom.point[0][1];
        player->x = list[k].x + (float)(W / 2) - (right - left) / 2 - left;
        player->y = list[k].y + (float)H - bottom - 1;
        player->z = list[k].z;
        player->layer = list[k].layer;
        // Twice on each axis, so that the previous position is the new one.
        glz_player_move_object_x(player);
        glz_player_move_object_x(player);
        glz_player_move_object_y(player);
        glz_player_move_object_y(player);
        bool taken = false;
        for (int i = 0; i < GLZ_MAX_PLAYERS && !taken; i++) {
            const GLZ_PLAYER *other = &glz_player[i];
            if (other != player && (other->flags & GLZ_PLAYER_FLAG_ACTIVE) && other->object[0] &&
                kvf_check_object_collision(other->object[0], box))
                taken = true;
        }
        if (!taken)
            break;
        memmove(&list[k], &list[k + 1], sizeof(GLZ_PORTAL) * (size_t)(n - k - 1));
        if (--n <= 0)
            return 0;
    }
    player->hit_timer = player->tick = player->current_object = player->fire_timer = 0;
    player->vx = player->vy = 0;
    player->cloak_timer = player->jump_timer = player->run_timer = 0;
    player->deflect_timer = player->fly_timer = player->turbo_timer = 0;
    player->weapon_display_timer = player->crush_timer = 0;
    player->flags = GLZ_PLAYER_FLAG_ACTIVE;
    player->fade_timer = 1;
    player->fading_in = 1;
    player->jump_lock = false;
    player->weapon = 0;
    bool found = false;
    for (int k = 0; k < GLZ_PLAYER_AMMO_TYPES; k++) {
        player->ammo[k] = glz_option[GLZ_OPTION_STOCK_NORMAL + k];
        if (!found && player->ammo[k] != 0) {
            player->weapon = k;
            found = true;
        }
    }
    player->previous_weapon = 0;
    player->state = 0;
    for (int i = 0; i < GLZ_MAX_PAINTBALLS; i++)
        player->paintball[i].flags = 0;
    for (int i = 0; i < GLZ_MAX_PARTICLES; i++)
        player->particle[i].flags = 0;
    player->target = -1;
    int mode = glz_option[GLZ_OPTION_GAME_MODE];
    if (mode == GLZ_GAME_MODE_ELIMINATION)
        player->life = glz_option[GLZ_OPTION_ELIMINATION_HITS];
    else if (mode == GLZ_GAME_MODE_DEATH_MATCH || mode == GLZ_GAME_MODE_COIN_RUSH)
        player->life = glz_option[GLZ_OPTION_LIFE];
    if (!glz_replay_rewind && player->character) {
        kvf_queue_sample(player->character->sample[GLZ_SAMPLE_CHARACTER_SPAWN]);
        kvf_play_sample(player->character->sample[GLZ_SAMPLE_TELEIN], 1, 0, 1);
    }
    return 1;
}

// ---- removal ----

void glz_game_remove_player(int slot)
{
    if (slot < 0 || slot >= GLZ_MAX_PLAYERS)
        return;
    GLZ_PLAYER *gone = &glz_player[slot];
    gone->playing = false;
    gone->flags = 0;
    gone->target = -1;
    for (int i = 0; i < GLZ_MAX_PAINTBALLS; i++)
        gone->paintball[i].flags = 0;
    for (int i = 0; i < GLZ_MAX_PARTICLES; i++)
        gone->particle[i].flags = 0;
    for (int i = 0; i < GLZ_MAX_PAINTBALL_TRAIL; i++)
        gone->trail[i].active = false;
    // With the slot out of play, the search never gives it again.
    for (int i = 0; i < GLZ_MAX_PLAYERS; i++) {
        GLZ_PLAYER *p = &glz_player[i];
        if (i == slot)
            continue;
        int choice = glz_player_seeker_choice(p);
        if (p->target == slot)
            p->target = choice;
        for (int b = 0; b < GLZ_MAX_PAINTBALLS; b++) {
            GLZ_PAINTBALL *ball = &p->paintball[b];
            if ((ball->flags & GLZ_PAINTBALL_FLAG_ACTIVE) && ball->type == GLZ_AMMO_TYPE_SEEKER && ball->target == slot)
                ball->target = choice;
        }
    }
}

// ---- start and end ----

int glz_game_data_frees = 0;

void glz_game_free_data(void)
{
    glz_game_data_frees++;
    // The queued spawn voices are the characters' samples, freed below.
    kvf_clear_sample_queue();
    if (glz_object) {
        for (int i = 0; i < glz_object_size; i++)
            kvf_destroy_collision_object(glz_object[i].object);
        free(glz_object);
    }
    glz_object = NULL;
    glz_object_size = 0;
    // Every slot, playing or not: a player removed during the match still
    // holds what its start loaded.
    for (int slot = 0; slot < GLZ_MAX_PLAYERS; slot++) {
        GLZ_PLAYER *p = &glz_player[slot];
        kvf_destroy_collision_object(p->object_extra);
        kvf_destroy_collision_object(p->object[1]);
        kvf_destroy_collision_object(p->object[0]);
        p->object_extra = p->object[1] = p->object[0] = NULL;
        if (p->character) {
            for (int k = 0; k < GLZ_CHARACTER_MAX_SAMPLES && k < GLZ_MAX_SAMPLES; k++) {
                if (p->character->sample[k] && p->character->sample[k] == glz_sample[k])
                    p->character->sample[k] = NULL;
            }
            glz_destroy_character(p->character);
            p->character = NULL;
        }
        for (int i = 0; i < GLZ_MAX_PAINTBALLS; i++) {
            kvf_destroy_collision_object(p->paintball[i].object);
            p->paintball[i].object = NULL;
        }
        if (p->view)
            kvf_destroy_view(p->view);
        p->view = NULL;
        p->view_slot = -1;
    }
    for (int layer = 0; layer < GLZ_LEVEL_MAX_LAYERS; layer++) {
        if (glz_radar_bitmap[layer])
            al_destroy_bitmap(glz_radar_bitmap[layer]);
        glz_radar_bitmap[layer] = NULL;
    }
    // The cells animated tiles changed belong to this level: a level loaded
    // later at the same addresses must not be restored from them.
    glz_forget_object_tiles();
    if (glz_level)
        glz_destroy_level(glz_level);
    glz_level = NULL;
    available_portals = 0;
}

bool glz_game_init(int flags)
{
    bool capture = (flags & GLZ_REPLAY_FLAG_CAPTURE) != 0;
    if (!capture)
        glz_stop_timer();
    if (!glz_replay_playback) {
        // A recording left open by a match that never ended is finished first.
        if (glz_replay_file)
            glz_finish_replay_recording();
        take_players_from_network_game();
    }
    glz_game_free_data();
    ALLEGRO_TRANSFORM identity;
    al_identity_transform(&identity);
    if (al_get_target_bitmap())
        al_use_transform(&identity);
    const char *text = "Loading game";
    if (glz_replay_playback)
        text = (glz_replay_flags & GLZ_REPLAY_FLAG_DEMO) ? "Loading demo" : "Loading replay";
    glz_show_load_screen(text);
    bool ok = glz_game_load_data();
    if (!ok)
        puts("data fail!");
    else
        ok = glz_game_setup(flags);
    if (!ok) {
        // Nothing half-loaded stays for a later end to free, and the program
        // goes on ticking.
        glz_game_free_data();
        if (!capture)
            glz_start_timer();
    }
    return ok;
}
