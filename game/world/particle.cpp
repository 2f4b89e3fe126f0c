// Splats, jet particles and paintball trails, and the drawing of particles,
// trails and paintballs. The particles draw from the shared generator, so
// they belong to the lock-step simulation; drawing is local.
#include "game/world/world.h"

#include <math.h>

#define GLZ_SPLAT_PARTICLES     24 // particles per burst
#define GLZ_SPLAT_LIFE_MIN      15 // splat life 15 to 29 steps
#define GLZ_SPLAT_LIFE_RANGE    15
#define GLZ_PARTICLE_FALL_LIMIT 14.0f // largest vy
#define GLZ_JET_SPEED           0.5   // jet particle speed
#define GLZ_TRAIL_LIFE          6.0f  // alpha of a trail entry: life / 6
#define GLZ_HIGHLIGHT_MARGIN    4     // highlight reaches this far around the image
#define GLZ_HIGHLIGHT_ALPHA     0.5f
#define GLZ_GHOST_ALPHA         0.5f

static KVF_ANIMATION *glz_jet_animation(void) { return glz_object_animation[GLZ_OBJECT_TYPE_JET]; }

// One bit per slot of glz_particle: the slots the ring steps through.
#define GLZ_PARTICLE_RING_WORDS (GLZ_MAX_PARTICLES / 64)
static uint64_t glz_particle_ring_used[GLZ_PARTICLE_RING_WORDS];

void glz_generate_fly_particle(GLZ_PLAYER *player)
{
    double r = sorvik_drand();
    KVF_ANIMATION *jet = glz_jet_animation();
    float w, h;
    glz_weapon_frame_size(jet, &w, &h);
    if (glz_current_particle < 0 || glz_current_particle >= GLZ_MAX_PARTICLES)
        glz_current_particle = 0;
    GLZ_PARTICLE *particle = &glz_particle[glz_current_particle];
    KVF_COLLISION_OBJECT *box = player->object[0];
    particle->x = player->x + (box ? box->bottom.point[0][0] : 0.0f) - w * 0.5f;
    particle->y = player->y + (box ? box->bottom.point[0][1] : 0.0f) - h * 0.5f;
    particle->fly = 1;
    float angle = (float)(2 * r + 3 * GLZ_WEAPON_PI / 2 - 1);
    particle->vx = (float)(cos((double)angle) * GLZ_JET_SPEED);
    particle->vy = (float)(sin((double)angle) * GLZ_JET_SPEED);
    particle->tick = 0;
    particle->life_total = particle->life = jet ? jet->frame_list_total : 0;
    particle->flags = 0x01;
    glz_particle_ring_used[glz_current_particle / 64] |= (uint64_t)1 << (glz_current_particle % 64);
    glz_current_particle = glz_current_particle + 1 < GLZ_MAX_PARTICLES ? glz_current_particle + 1 : 0;
}

void glz_create_splat(GLZ_PAINTBALL *paintball, int side)
{
    if (paintball->owner < 0 || paintball->owner >= GLZ_MAX_PLAYERS || !paintball->object)
        return;
    GLZ_PLAYER *owner = &glz_player[paintball->owner];
    const KVF_COLLISION_OBJECT *box = paintball->object;
    GLZ_CHARACTER_STATE *state = glz_weapon_character_state(owner, owner->state);
    float piece_cx = state ? state->particle.cx : 0.0f, piece_cy = state ? state->particle.cy : 0.0f;
    float X = paintball->x, Y = paintball->y;
    float centre_x = X + box->top.point[0][0], centre_y = Y + box->left.point[0][1];

    // The reference point and the row depend on the side and on the exact
    // sign of the speed along it (no tolerance: a speed of 1e-30 counts).
    float ref_x = centre_x, ref_y = centre_y;
    if (side == 1) {
        if (paintball->vx > 0) {
            ref_x = X + box->right.point[0][0];
            ref_y = Y + box->left.point[0][1];
        } else if (paintball->vx < 0) {
            ref_x = X + box->left.point[0][0];
            ref_y = Y + box->left.point[0][1];
        }
    } else if (side == 2) {
        if (paintball->vy > 0) {
            ref_x = X + box->top.point[0][0];
            ref_y = Y + box->bottom.point[0][1];
        } else if (paintball->vy < 0) {
            ref_x = X + box->top.point[0][0];
            ref_y = Y + box->top.point[0][1];
        }
    }
    float wall_vx = paintball->vx, floor_vy = paintball->vy;

    int next = 0;
    for (int n = 0; n < GLZ_SPLAT_PARTICLES; n++) {
        while (next < GLZ_MAX_PARTICLES && (owner->particle[next].flags & 0x01))
            next++;
        // A full pool skips the particle and its random numbers.
        if (next >= GLZ_MAX_PARTICLES)
            break;
        GLZ_PARTICLE *particle = &owner->particle[next];
        particle->z = 0;
        particle->tick = 0;
        particle->fly = 0;
        particle->flags = 0x01;
        particle->owner = paintball->owner;
        particle->x = ref_x - piece_cx;
        particle->y = ref_y - piece_cy;
        double d1 = sorvik_drand(), d2 = sorvik_drand(), d3 = sorvik_drand();
        if (side == 1) {
            double d4 = sorvik_drand();
            particle->vx = (float)(wall_vx > 0 ? d2 - 4 * d1 : 4 * d1 - d2);
            particle->vy = (float)(8 * d3 - 4);
            particle->vz = (float)(8 * d4 - 4);
        } else if (side == 2) {
            double d4 = sorvik_drand();
            particle->vx = (float)(8 * d1 - 4);
            particle->vy = (float)(floor_vy > 0 ? d3 - 4 * d2 : 4 * d2 - d3);
            particle->vz = (float)(8 * d4 - 4);
        } else {
            particle->vx = (float)(8 * d1 - 4);
            particle->vy = (float)(8 * d2 - 4);
            particle->vz = (float)(8 * d3 - 4);
        }
        particle->life_total = particle->life = sorvik_rand() % GLZ_SPLAT_LIFE_RANGE + GLZ_SPLAT_LIFE_MIN;
    }
}

void glz_particle_logic(GLZ_PARTICLE *particle)
{
    if (!(particle->flags & 0x01))
        return;
    particle->x += particle->vx;
    particle->y += particle->vy;
    particle->z += particle->vz;
    particle->vy += 1;
    if (particle->vy > GLZ_PARTICLE_FALL_LIMIT)
        particle->vy = GLZ_PARTICLE_FALL_LIMIT;
    bool inside = true;
    if (glz_level)
        inside = particle->x >= glz_weapon_room_edge(glz_level->bound_left, -4) &&
                 particle->x <= glz_weapon_room_edge(glz_level->bound_right, 5) &&
                 particle->y >= glz_weapon_room_edge(glz_level->bound_top, -4) &&
                 particle->y <= glz_weapon_room_edge(glz_level->bound_bottom, 5);
    if (inside) {
        particle->life--;
        if (particle->life < 1)
            particle->flags = 0;
        particle->tick++;
    } else {
        particle->flags = 0;
    }
}

void glz_particle_ring_take(void)
{
    for (int w = 0; w < GLZ_PARTICLE_RING_WORDS; w++) {
        uint64_t used = 0;
        for (int b = 0; b < 64; b++)
            used |= (uint64_t)(glz_particle[w * 64 + b].flags & 0x01) << b;
        glz_particle_ring_used[w] = used;
    }
}

void glz_particle_ring_logic(void)
{
    for (int w = 0; w < GLZ_PARTICLE_RING_WORDS; w++) {
        for (uint64_t left = glz_particle_ring_used[w]; left; left &= left - 1) {
            int b = __builtin_ctzll(left);
            GLZ_PARTICLE *particle = &glz_particle[w * 64 + b];
            glz_particle_logic(particle);
            if (!(particle->flags & 0x01))
                glz_particle_ring_used[w] &= ~((uint64_t)1 << b);
        }
    }
}

// (a, a, a, a): premultiplied transparency.
static ALLEGRO_COLOR glz_particle_tint(float a) { return al_map_rgba_f(a, a, a, a); }

static GLZ_CHARACTER *glz_particle_character(int owner)
{
    return owner >= 0 && owner < GLZ_MAX_PLAYERS ? glz_player[owner].character : NULL;
}

void glz_particle_render(GLZ_PARTICLE *particle, float *camera)
{
    if (!(particle->flags & 0x01))
        return;
    // Float division: an integer one would make every particle vanish after its first step.
    float a = particle->life_total > 0 ? (float)particle->life / (float)particle->life_total : 0.0f;
    ALLEGRO_COLOR tint = glz_particle_tint(a);
    if (particle->fly) {
        KVF_ANIMATION *jet = glz_jet_animation();
        if (!jet)
            return;
        float w, h;
        glz_weapon_frame_size(jet, &w, &h);
        kvf_draw_rotated_animation(jet, tint, particle->tick, w / 2, h / 2, particle->x + w / 2 - camera[0],
                                   particle->y + h / 2 - camera[1], -camera[2], 0.0f, 0);
        return;
    }
    GLZ_CHARACTER *character = glz_particle_character(particle->owner);
    if (!character || particle->state < 0 || particle->state >= GLZ_CHARACTER_STATES)
        return;
    const GLZ_CHARACTER_PIECE *piece = &character->state[particle->state].particle;
    KVF_ANIMATION *animation = glz_weapon_character_animation(character, piece->animation);
    if (!animation)
        return;
    kvf_draw_rotated_animation(animation, tint, particle->tick, piece->cx, piece->cy,
                               particle->x + piece->cx - camera[0], particle->y + piece->cy - camera[1], -camera[2],
                               piece->angle, 0);
}

void glz_paintball_trail_logic(GLZ_PAINTBALL_TRAIL *trail)
{
    if (trail->active && trail->life > 0) {
        trail->life--;
        if (trail->life == 0)
            trail->active = false;
    }
}

void glz_paintball_trail_render(GLZ_PAINTBALL_TRAIL *trail, float *camera)
{
    if (!trail->active || trail->owner < 0 || trail->owner >= GLZ_MAX_PLAYERS)
        return;
    GLZ_PLAYER *owner = &glz_player[trail->owner];
    GLZ_CHARACTER_STATE *state = glz_weapon_character_state(owner, owner->state);
    KVF_ANIMATION *animation =
        state ? glz_weapon_character_animation(owner->character, state->paintball.animation) : NULL;
    if (!animation)
        return;
    float a = (float)trail->life / GLZ_TRAIL_LIFE;
    kvf_draw_rotated_animation(animation, glz_particle_tint(a), trail->tick, trail->cx, trail->cy,
                               trail->x - camera[0] + trail->cx, trail->y - camera[1] + trail->cy, trail->z - camera[2],
                               trail->angle, 0);
}

void glz_paintball_render_highlight(GLZ_PAINTBALL *paintball, float *camera)
{
    if (!(paintball->flags & GLZ_PAINTBALL_FLAG_ACTIVE))
        return;
    ALLEGRO_BITMAP *highlight = glz_bitmap[GLZ_BITMAP_PAINTBALL_HIGHLIGHT];
    if (highlight)
        kvf_draw_scaled_bitmap(
            highlight, glz_particle_tint(GLZ_HIGHLIGHT_ALPHA), paintball->x - camera[0] - GLZ_HIGHLIGHT_MARGIN,
            paintball->y - camera[1] - GLZ_HIGHLIGHT_MARGIN, paintball->z - camera[2],
            2 * paintball->cx + 2 * GLZ_HIGHLIGHT_MARGIN, 2 * paintball->cy + 2 * GLZ_HIGHLIGHT_MARGIN, 0);
}

void glz_paintball_render_ball(GLZ_PAINTBALL *paintball, float *camera)
{
    if (!(paintball->flags & GLZ_PAINTBALL_FLAG_ACTIVE))
        return;
    if (paintball->owner < 0 || paintball->owner >= GLZ_MAX_PLAYERS)
        return;
    GLZ_PLAYER *owner = &glz_player[paintball->owner];
    GLZ_CHARACTER_STATE *state = glz_weapon_character_state(owner, paintball->state);
    KVF_ANIMATION *animation =
        state ? glz_weapon_character_animation(owner->character, state->paintball.animation) : NULL;
    if (!animation)
        return;
    float a = paintball->type == GLZ_AMMO_TYPE_GHOST ? GLZ_GHOST_ALPHA : 1.0f;
    kvf_draw_rotated_animation(animation, glz_particle_tint(a), paintball->tick, paintball->cx, paintball->cy,
                               paintball->x - camera[0] + paintball->cx, paintball->y - camera[1] + paintball->cy,
                               paintball->z - camera[2], paintball->angle, 0);
}

void glz_paintball_render(GLZ_PAINTBALL *paintball, float *camera)
{
    glz_paintball_render_highlight(paintball, camera);
    glz_paintball_render_ball(paintball, camera);
}
