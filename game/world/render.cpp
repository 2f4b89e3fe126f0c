// game/world/render.cpp: drawing the match: one player, the backdrop behind
// the split-screen panes, each pane with its world, head-up display and radar.
#include "game/world/render.h"
#include "game/world/game.h"
#include "game/network/session.h"
#include "game/world/objects.h"
#include "game/world/paintball.h"
#include "game/glz.h"
#include "game/tables.h"
#include "game/pending.h"
#include "game/network/network.h"

#include <math.h>
#include <stdio.h>

static_assert(ALLEGRO_KEY_TILDE == 60 && ALLEGRO_KEY_BACKQUOTE == 104, "scores keys");

// Steps of a fade and of the hit flash.
#define GLZ_FADE_STEPS 30.0f
#define GLZ_RADAR_SIZE 96.0f

static ALLEGRO_COLOR rgba(float r, float g, float b, float a) { return al_map_rgba_f(r, g, b, a); }

// The player of `slot`, or NULL outside the table.
static GLZ_PLAYER *player_at(int slot) { return slot >= 0 && slot < GLZ_MAX_PLAYERS ? &glz_player[slot] : NULL; }

bool glz_render_slot_local(int slot)
{
    const SORVIK_GAME *game = glz_client_game;
    return game && slot >= 0 && slot < game->players && slot < SORVIK_MAX_PLAYERS && game->player[slot] &&
           game->player[slot]->local;
}

bool glz_render_slot_playing(int slot)
{
    const SORVIK_GAME *game = glz_client_game;
    return game && slot >= 0 && slot < game->players && slot < SORVIK_MAX_PLAYERS && game->player[slot] &&
           game->player[slot]->playing;
}

// ---- one player ----

ALLEGRO_COLOR glz_player_render_tint(const GLZ_PLAYER *player)
{
    if (player->fade_timer != 0) {
        float a = (float)player->fade_timer / GLZ_FADE_STEPS;
        return rgba(a, a, a, a);
    }
    if ((player->flags & GLZ_PLAYER_FLAG_CLOAK) && player->hit_timer <= 0)
        return rgba(0.5f, 0.5f, 0.5f, 0.5f);
    float g = 1.0f - (float)player->hit_timer / GLZ_FADE_STEPS;
    g = g < 0.0f ? 0.0f : g > 1.0f ? 1.0f : g;
    return rgba(1.0f, g, g, 1.0f);
}

void glz_player_render(GLZ_PLAYER *player, float *camera)
{
    if (!player || !camera || !(player->flags & GLZ_PLAYER_FLAG_ACTIVE))
        return;
    // Cloaked players show only in their own pane.
    if ((player->flags & GLZ_PLAYER_FLAG_CLOAK) && camera != &player->camera_x)
        return;
    const GLZ_CHARACTER *character = player->character;
    if (!character || player->state < 0 || player->state >= GLZ_CHARACTER_STATES)
        return;
    ALLEGRO_COLOR tint = glz_player_render_tint(player);
    const GLZ_CHARACTER_FRAME *frame = &character->state[player->state].frame[0];
    int pieces = frame->pieces < GLZ_CHARACTER_MAX_PIECES ? frame->pieces : GLZ_CHARACTER_MAX_PIECES;
    for (int i = 0; i < pieces; i++) {
        const GLZ_CHARACTER_PIECE *piece = &frame->piece[i];
        if (piece->animation < 0 || piece->animation >= GLZ_CHARACTER_MAX_ANIMATIONS)
            continue;
        kvf_draw_rotated_animation(character->animation[piece->animation], tint, player->tick, piece->cx, piece->cy,
                                   player->x + piece->x - camera[0], player->y + piece->y - camera[1], -camera[2],
                                   piece->angle, piece->flags);
    }
}

// ---- backdrop ----

void render_single_viewport_backdrop(int quadrant, ALLEGRO_COLOR tint)
{
    const KVF_VIEW *v = kvf_default_view;
    if (!v || quadrant < 0 || quadrant > 3)
        return;
    float w = (v->right - v->left) / 2.0f, h = (v->bottom - v->top) / 2.0f;
    static const float x_half[4] = {0, 1, 1, 0}, y_half[4] = {0, 1, 0, 1};
    float x = x_half[quadrant] ? 480.0f : v->left;
    float y = y_half[quadrant] ? 270.0f : v->top;
    kvf_draw_scaled_bitmap(glz_bitmap[GLZ_BITMAP_EMPTY_PLAYER], tint, x, y, 0, w, h, 0);
}

// Blacks out a view's area on the default view.
static void black_out_view(const KVF_VIEW *view)
{
    if (view)
        kvf_draw_scaled_bitmap(glz_bitmap[GLZ_BITMAP_EMPTY_PLAYER], kvf_color_black, view->offset_x, view->offset_y, 0,
                               view->width, view->height, 0);
}

void render_viewport_backdrop(void)
{
    al_clear_to_color(kvf_color_black);
    al_hold_bitmap_drawing(true);
    bool marked[4] = {false, false, false, false};
    bool any_marked = false;
    int last = -1;
    for (int slot = 0; slot < GLZ_MAX_PLAYERS; slot++) {
        const GLZ_PLAYER *p = &glz_player[slot];
        if (!(p->flags & GLZ_PLAYER_FLAG_ACTIVE))
            continue;
        last = slot;
        if (p->view_slot >= 0 && p->view_slot < 4) {
            marked[p->view_slot] = true;
            any_marked = true;
        }
    }
    if (any_marked || last < 0) {
        // A black quarter on the black clear changes no pixel (black tinted
        // stays black under any blender), unless a white one drawn before it
        // overlaps it; skipping it saves a quarter screen of fill.
        bool white_drawn = false;
        for (int q = 0; q < 4; q++) {
            if (marked[q] && !white_drawn)
                continue;
            render_single_viewport_backdrop(q, marked[q] ? kvf_color_black : kvf_color_white);
            white_drawn = white_drawn || !marked[q];
        }
    } else {
        black_out_view(glz_player[last].view);
    }
    if (const GLZ_PLAYER *winner = player_at(glz_winner))
        black_out_view(winner->view);
    al_hold_bitmap_drawing(false);
}

// ---- the match screen ----

void glz_game_render(void)
{
    kvf_select_view(kvf_default_view);
    render_viewport_backdrop();
    for (int slot = 0; slot < GLZ_MAX_PLAYERS; slot++) {
        // The winner's pane stays once the match is decided, though a shot
        // still in flight may have put the winner out of play since: the
        // game-over screen shows it, and so must a replay resting on its last
        // step (the backdrop has blacked that pane out).
        if (!(glz_player[slot].flags & GLZ_PLAYER_FLAG_ACTIVE) && slot != glz_winner)
            continue;
        if ((glz_render_slot_local(slot) && glz_replay_player < 0) || slot == glz_replay_player || slot == glz_winner)
            glz_game_render_player_view(slot);
    }
    if (kvf_key[ALLEGRO_KEY_TILDE] || kvf_key[ALLEGRO_KEY_BACKQUOTE] || show_scores)
        glz_game_render_scoreboard("Current Scores");
    glz_game_render_waiting_notice();
}

#define WAITING_TEXT "Waiting for the server... (Escape to leave)"
#define WAITING_BAND 12.0f // pixels of the dark band above and below the line

void glz_game_render_waiting_notice(void)
{
    ALLEGRO_FONT *font = glz_font[GLZ_FONT_COMIC_16];
    if (!glz_match_waiting_for_server() || !font || !kvf_default_view)
        return;
    kvf_select_view(kvf_default_view);
    const KVF_VIEW *v = kvf_default_view;
    // The visible area's middle, whatever the crop leaves of the screen.
    float x = (v->left + v->right) * 0.5f;
    float h = (float)al_get_font_line_height(font);
    float y = (v->top + v->bottom) * 0.5f - h * 0.5f;
    al_draw_filled_rectangle(v->left, y - WAITING_BAND, v->right, y + h + WAITING_BAND, al_map_rgba_f(0, 0, 0, 0.6f));
    kvf_draw_allegro_text(font, al_map_rgba_f(0, 0, 0, 0.5f), x + 1.0f, y + 1.0f, ALLEGRO_ALIGN_CENTRE, WAITING_TEXT);
    kvf_draw_allegro_text(font, al_map_rgba_f(1, 1, 1, 1), x, y, ALLEGRO_ALIGN_CENTRE, WAITING_TEXT);
}

// ---- head-up display pieces ----

ALLEGRO_COLOR glz_game_get_ammo_color(int slot, int type, float alpha)
{
    const GLZ_PLAYER *p = player_at(slot);
    int ammo = p && type >= 0 && type < GLZ_PLAYER_AMMO_TYPES ? p->ammo[type] : 0;
    if (ammo <= 1)
        return rgba(alpha, 0, 0, alpha);
    if (ammo <= 5)
        return rgba(alpha, alpha, 0, alpha);
    return rgba(0, alpha, 0, alpha);
}

// Centre of a player's standing box, in world pixels; false without a box.
static bool standing_centre(const GLZ_PLAYER *p, float *x, float *y)
{
    const KVF_COLLISION_OBJECT *box = p->object[0];
    if (!box)
        return false;
    *x = p->x + box->top.point[0][0];
    *y = p->y + box->left.point[0][1];
    return true;
}

// The box a player uses now (standing or ducking), or NULL.
static const KVF_COLLISION_OBJECT *box_in_use(const GLZ_PLAYER *p)
{
    int i = p->current_object == 1 ? 1 : 0;
    return p->object[i] ? p->object[i] : p->object[0];
}

void glz_game_render_hud_weapon_type(int slot, int type, ALLEGRO_COLOR tint)
{
    const GLZ_PLAYER *p = player_at(slot);
    float cx, cy;
    if (!p || type < 0 || type >= GLZ_AMMO_TYPES || !standing_centre(p, &cx, &cy))
        return;
    double a = type * (M_PI / 4.0) - M_PI / 2.0;
    float x = cx - 16.0f + (float)(64.0 * cos(a)) - p->camera_x;
    float y = cy - 16.0f + (float)(64.0 * sin(a)) - p->camera_y;
    kvf_draw_animation(glz_animation[type], tint, glz_tick, x, y, -p->camera_z, 0);
}

// The arrow that circles a player at 56 units, pointing at (tx, ty).
static void draw_arrow(const GLZ_PLAYER *p, float cx, float cy, float tx, float ty, ALLEGRO_COLOR tint)
{
    float angle = (float)atan2((double)(ty - cy), (double)(tx - cx));
    kvf_draw_rotated_bitmap(glz_bitmap[GLZ_BITMAP_TARGET], tint, -56.0f, 8.0f, cx - p->camera_x, cy - p->camera_y, 0,
                            angle, 0);
}

static void draw_shadowed_text(ALLEGRO_FONT *font, ALLEGRO_COLOR color, float x, float y, int flags, const char *text)
{
    kvf_draw_allegro_text(font, rgba(0, 0, 0, 0.5f), x + 2.0f, y + 2.0f, flags, text);
    kvf_draw_allegro_text(font, color, x, y, flags, text);
}

// Lines of the left column and the clock of the head-up display by mode;
// returns the number of lines written (at most 3), `clock` empty for none.
int glz_game_hud_lines(int slot, char lines[3][64], char clock[16])
{
    clock[0] = 0;
    const GLZ_PLAYER *p = player_at(slot);
    if (!p)
        return 0;
    int mode = glz_option[GLZ_OPTION_GAME_MODE];
    if (mode != GLZ_GAME_MODE_ELIMINATION && mode != GLZ_GAME_MODE_DEATH_MATCH && mode != GLZ_GAME_MODE_COIN_RUSH)
        return 0;
    int n = 0;
    int weapon = p->weapon >= 0 && p->weapon < GLZ_PLAYER_AMMO_TYPES ? p->weapon : 0;
    snprintf(lines[n++], 64, "Ammo: %02d", p->ammo[weapon]);
    int life_option = mode == GLZ_GAME_MODE_ELIMINATION ? GLZ_OPTION_ELIMINATION_HITS : GLZ_OPTION_LIFE;
    if (glz_option[life_option] > 1)
        snprintf(lines[n++], 64, "Life: %02d", p->life);
    if (mode == GLZ_GAME_MODE_DEATH_MATCH)
        snprintf(lines[n++], 64, "Frags: %02d", p->frags);
    else if (mode == GLZ_GAME_MODE_COIN_RUSH)
        snprintf(lines[n++], 64, "Coins: %d of %d", p->coins, glz_coins_needed);
    if (mode != GLZ_GAME_MODE_ELIMINATION && glz_option[GLZ_OPTION_TIME_LIMIT] > 0) {
        // A started second counts as a whole one.
        int t = glz_time_left + 59;
        snprintf(clock, 16, "%02d:%02d", t / 3600, (t / 60) % 60);
    }
    return n;
}

static void render_hud_texts(int slot, const KVF_VIEW *v)
{
    ALLEGRO_FONT *font = glz_font[GLZ_FONT_COMIC_16];
    if (!font)
        return;
    char lines[3][64], clock[16];
    int n = glz_game_hud_lines(slot, lines, clock);
    float lh = (float)al_get_font_line_height(font);
    ALLEGRO_COLOR white = rgba(1, 1, 1, 1);
    for (int i = 0; i < n; i++)
        draw_shadowed_text(font, white, v->left + 6.0f, v->top + lh * (float)i, ALLEGRO_ALIGN_LEFT, lines[i]);
    if (clock[0])
        draw_shadowed_text(font, white, (float)(v->virtual_width / 2), v->top, ALLEGRO_ALIGN_CENTRE, clock);
}

static void render_radar(int slot, const GLZ_PLAYER *p, const KVF_VIEW *v)
{
    if (p->layer < 0 || p->layer >= GLZ_LEVEL_MAX_LAYERS || !glz_level || !glz_level->tileset)
        return;
    ALLEGRO_BITMAP *map = glz_radar_bitmap[p->layer];
    if (!map)
        return; // players move only in layers that have a radar image
    kvf_draw_scaled_bitmap(map, rgba(0.5f, 0.5f, 0.5f, 0.5f), v->right - 105.0f, v->top + 8.0f, 0, GLZ_RADAR_SIZE,
                           GLZ_RADAR_SIZE, 0);
    int w = al_get_bitmap_width(map);
    float tw = (float)glz_level->tileset->width, th = (float)glz_level->tileset->height;
    if (w <= 0 || tw <= 0 || th <= 0)
        return;
    float s = GLZ_RADAR_SIZE / (float)w;
    int dots = glz_radar_objects < 0                       ? 0
               : glz_radar_objects > GLZ_MAX_RADAR_OBJECTS ? GLZ_MAX_RADAR_OBJECTS
                                                           : glz_radar_objects;
    for (int i = 0; i < dots; i++) {
        const GLZ_RADAR_OBJECT *dot = &glz_radar_object[i];
        ALLEGRO_COLOR tint;
        if (dot->player == slot) {
            tint = rgba(1, 1, 0, 1);
        } else if (dot->player < 0) {
            tint = rgba(0, 1, 1, 1);
        } else {
            const GLZ_PLAYER *other = player_at(dot->player);
            if (!other || (other->flags & GLZ_PLAYER_FLAG_CLOAK))
                continue;
            tint = rgba(1, 0, 0, 1);
        }
        float x = ((dot->x - (float)glz_level->bound_left * tw) / tw + (float)glz_radar_offset_x) * s;
        float y = ((dot->y - (float)glz_level->bound_top * th) / th + (float)glz_radar_offset_y) * s;
        kvf_draw_bitmap(glz_bitmap[GLZ_BITMAP_RADAR_BLIP], tint, v->right - 106.0f + x, v->top + 7.0f + y, 0, 0);
    }
}

static void render_weapon_ring(int slot, const GLZ_PLAYER *p)
{
    ALLEGRO_COLOR green = rgba(0, 1, 0, 1);
    if (p->selecting) {
        for (int k = 0; k < GLZ_AMMO_TYPES; k++) {
            ALLEGRO_COLOR tint = p->ammo[k] != 0 ? kvf_color_white : rgba(0.25f, 0.25f, 0.25f, 0.5f);
            glz_game_render_hud_weapon_type(slot, k, k == p->selection ? green : tint);
        }
    } else if (p->weapon_display_timer != 0) {
        glz_game_render_hud_weapon_type(slot, p->weapon, (p->weapon_display_timer & 4) ? kvf_color_white : green);
    }
}

// Markers over every player typing a chat line, in play or not; a slot
// without loaded boxes (not in the match) has nothing to hang one on.
static void render_typing_markers(const GLZ_PLAYER *p)
{
    ALLEGRO_BITMAP *marker = glz_bitmap[GLZ_BITMAP_TYPING];
    if (!marker)
        return;
    int bw = al_get_bitmap_width(marker), bh = al_get_bitmap_height(marker);
    for (int s = 0; s < GLZ_MAX_PLAYERS; s++) {
        const GLZ_PLAYER *o = &glz_player[s];
        if (!(o->flags & GLZ_PLAYER_FLAG_TYPING) || !o->object[0])
            continue;
        const KVF_COLLISION_OBJECT *box = o->object[0];
        float x = o->x + box->top.point[0][0] - (float)(bw / 2) - p->camera_x;
        float y = o->y + box->top.point[0][1] - (float)bh - p->camera_y;
        kvf_draw_bitmap(marker, kvf_color_white, x, y, 0, 0);
    }
}

static void render_target_outline(const GLZ_PLAYER *p, const GLZ_PLAYER *target)
{
    const KVF_COLLISION_OBJECT *box = box_in_use(target);
    if (!box)
        return;
    float z = -p->camera_z;
    float x0 = kvf_project_x(target->x + box->left.point[0][0] - 8.0f - p->camera_x, z);
    float y0 = kvf_project_y(target->y + box->top.point[0][1] - 8.0f - p->camera_y, z);
    float x1 = kvf_project_x(target->x + box->right.point[0][0] + 8.0f - p->camera_x, z);
    float y1 = kvf_project_y(target->y + box->bottom.point[0][1] + 8.0f - p->camera_y, z);
    al_draw_rectangle(x0, y0, x1, y1, rgba(0.5f, 0, 0, 0.5f), 2.0f);
}

// Names over the other players (every player in a replay), kept below the
// pane's visible top: a cropped window (21:9) cuts the top of the pane, and a
// player near the top of the room would lose the label above it. A player
// wholly above the visible area shows no label.
static void render_names(int slot, const GLZ_PLAYER *p, const KVF_VIEW *v)
{
    ALLEGRO_FONT *font = glz_font[GLZ_FONT_FIGED];
    if (!font)
        return;
    float lh = (float)al_get_font_line_height(font);
    float z = -p->camera_z;
    for (int s = 0; s < GLZ_MAX_PLAYERS; s++) {
        const GLZ_PLAYER *o = &glz_player[s];
        if (!(o->flags & GLZ_PLAYER_FLAG_ACTIVE) || !o->object[0])
            continue;
        bool shown = (s != slot && !(o->flags & GLZ_PLAYER_FLAG_CLOAK)) || glz_replay_player >= 0;
        if (!shown)
            continue;
        const KVF_COLLISION_OBJECT *box = o->object[0];
        float x = kvf_project_x(o->x + box->top.point[0][0] - p->camera_x, z);
        float y = kvf_project_y(o->y + box->top.point[0][1] - lh - p->camera_y, z);
        if (y < v->top) {
            float bottom = kvf_project_y(o->y + box->bottom.point[0][1] - p->camera_y, z);
            if (bottom <= v->top)
                continue;
            y = v->top;
        }
        char name[GLZ_PLAYER_NAME_SIZE];
        snprintf(name, sizeof(name), "%.*s", GLZ_PLAYER_NAME_SIZE - 1, o->name);
        draw_shadowed_text(font, rgba(0, 1, 0, 1), x, y, ALLEGRO_ALIGN_CENTRE, name);
    }
}

// Draws the world from the player's camera: the layers up to its own, the
// objects, particles, paintballs and players, then the layers in front.
static void render_world(const GLZ_PLAYER *p, float *cam)
{
    const GLZ_LEVEL *level = glz_level;
    if (level && level->background)
        kvf_draw_animation(level->background, kvf_color_white, glz_tick, 0, 0, 0, 0);
    int layers = level && level->tilemap && level->tileset ? level->tilemap->layers : 0;
    layers = layers < 0 ? 0 : layers > KVF_TILEMAP_MAX_LAYERS ? KVF_TILEMAP_MAX_LAYERS : layers;
    // A layer outside the map is never an index: all layers then lie behind.
    int own = p->layer < 0 ? -1 : p->layer < layers ? p->layer : layers - 1;
    for (int l = 0; l <= own; l++)
        kvf_render_tilemap(level->tilemap, level->tileset, l, glz_tick, cam[0], cam[1], cam[2], kvf_color_white);
    if (glz_object)
        for (int i = 0; i < glz_object_size; i++)
            glz_object_render(&glz_object[i], cam);
    for (int j = 0; j < GLZ_MAX_PARTICLES; j++)
        glz_particle_render(&glz_particle[j], cam);
    bool trails = glz_option[GLZ_OPTION_TRAILS] != 0;
    for (int s = 0; s < GLZ_MAX_PLAYERS; s++) {
        GLZ_PLAYER *o = &glz_player[s];
        if (trails)
            for (int j = 0; j < GLZ_MAX_PAINTBALL_TRAIL; j++)
                glz_paintball_trail_render(&o->trail[j], cam);
        // Highlights first, then balls: one texture page each.
        for (int j = 0; j < GLZ_MAX_PAINTBALLS; j++)
            glz_paintball_render_highlight(&o->paintball[j], cam);
        for (int j = 0; j < GLZ_MAX_PAINTBALLS; j++)
            glz_paintball_render_ball(&o->paintball[j], cam);
    }
    for (int s = 0; s < GLZ_MAX_PLAYERS; s++)
        glz_player_render(&glz_player[s], cam);
    for (int s = 0; s < GLZ_MAX_PLAYERS; s++)
        for (int j = 0; j < GLZ_MAX_PARTICLES; j++)
            glz_particle_render(&glz_player[s].particle[j], cam);
    for (int l = own + 1; l < layers; l++)
        kvf_render_tilemap(level->tilemap, level->tileset, l, glz_tick, cam[0], cam[1], cam[2], kvf_color_white);
    if (level && level->foreground)
        kvf_draw_animation(level->foreground, kvf_color_white, glz_tick, 0, 0, 0, 0);
}

void glz_game_render_player_view(int slot)
{
    GLZ_PLAYER *p = player_at(slot);
    if (!p || !p->view)
        return;
    KVF_VIEW *v = p->view;
    float *cam = &p->camera_x;
    kvf_select_view(v);
    al_hold_bitmap_drawing(true);
    render_world(p, cam);

    float cx = 0, cy = 0;
    bool centred = standing_centre(p, &cx, &cy);
    const GLZ_PLAYER *target = player_at(p->target);
    const KVF_COLLISION_OBJECT *target_box = target ? box_in_use(target) : NULL;
    if (centred && target_box) {
        float tx = target->x + target_box->top.point[0][0], ty = target->y + target_box->left.point[0][1];
        draw_arrow(p, cx, cy, tx, ty, rgba(1, 0, 0, 1));
    }
    if (centred && glz_option[GLZ_OPTION_GAME_MODE] == GLZ_GAME_MODE_COIN_RUSH && p->pointer_active)
        draw_arrow(p, cx, cy, p->pointer_x, p->pointer_y, rgba(1, 1, 0, 1));
    render_weapon_ring(slot, p);
    render_typing_markers(p);
    al_hold_bitmap_drawing(false);
    if (target_box)
        render_target_outline(p, target);

    al_hold_bitmap_drawing(true);
    render_names(slot, p, v);
    render_hud_texts(slot, v);
    render_radar(slot, p, v);
    al_hold_bitmap_drawing(false);
}
