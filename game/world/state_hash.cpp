// Hash of the shared simulation state: see state_hash.h for what it covers.
#include "game/world/state_hash.h"

#include "game/world/world.h"
#include "game/tables.h"
#include "game/glz.h"
#include "kvf/hash.h"

#include <stdio.h>
#include <string.h>

namespace {

struct Fnv {
    uint64_t h = KVF_FNV1A_BASIS;
    void bytes(const void *data, size_t n) { h = kvf_fnv1a(h, data, n); }
    void i(int64_t v) { bytes(&v, sizeof(v)); }
    void u(uint64_t v) { bytes(&v, sizeof(v)); }
    void f(float v)
    {
        uint32_t bits;
        memcpy(&bits, &v, sizeof(bits));
        bytes(&bits, sizeof(bits));
    }
    void b(bool v) { i(v ? 1 : 0); }
};

void hash_list(Fnv &h, const KVF_COLLISION_LIST &list)
{
    int n = list.points < 0 ? 0 : list.points > KVF_COLLISION_MAX_POINTS ? KVF_COLLISION_MAX_POINTS : list.points;
    h.i(list.points);
    for (int k = 0; k < n; k++) {
        h.f(list.point[k][0]);
        h.f(list.point[k][1]);
    }
}

// Position of a box; its shape too when `shape` (boxes that are re-made
// during play).
void hash_box(Fnv &h, const KVF_COLLISION_OBJECT *o, bool shape)
{
    h.b(o != NULL);
    if (!o)
        return;
    h.f(o->x);
    h.f(o->y);
    h.f(o->old_x);
    h.f(o->old_y);
    h.f(o->vx);
    h.f(o->vy);
    if (shape) {
        hash_list(h, o->top);
        hash_list(h, o->bottom);
        hash_list(h, o->left);
        hash_list(h, o->right);
    }
}

void hash_particle(Fnv &h, const GLZ_PARTICLE &q)
{
    h.f(q.x);
    h.f(q.y);
    h.f(q.z);
    h.f(q.vx);
    h.f(q.vy);
    h.f(q.vz);
    h.i(q.fly);
    h.i(q.owner);
    h.i(q.state);
    h.i(q.life_total);
    h.i(q.life);
    h.i(q.tick);
    h.i(q.flags);
}

void hash_paintball(Fnv &h, const GLZ_PAINTBALL &b)
{
    h.f(b.x);
    h.f(b.y);
    h.f(b.z);
    h.f(b.cx);
    h.f(b.cy);
    h.f(b.vx);
    h.f(b.vy);
    h.f(b.angle);
    h.i(b.layer);
    h.i(b.type);
    h.i(b.owner);
    h.i(b.state);
    h.i(b.owner_grace);
    h.i(b.deflect_cooldown);
    h.i(b.target);
    h.i(b.reflections);
    h.i(b.tick);
    h.i(b.flags);
    hash_box(h, b.object, (b.flags & GLZ_PAINTBALL_FLAG_ACTIVE) != 0);
}

uint64_t hash_player(const GLZ_PLAYER &p)
{
    Fnv h;
    h.b(p.playing);
    h.i(p.index);
    h.b(p.character != NULL);
    h.i(p.weapon);
    h.i(p.previous_weapon);
    for (int k = 0; k < GLZ_PLAYER_AMMO_TYPES; k++)
        h.i(p.ammo[k]);
    h.i(p.hits);
    h.i(p.frags);
    h.i(p.life);
    h.i(p.coins);
    h.i(p.target);
    h.b(p.pointer_active);
    h.f(p.pointer_x);
    h.f(p.pointer_y);
    h.b(p.selecting);
    h.i(p.selection);
    h.i(p.fire_timer);
    h.i(p.hit_timer);
    h.b(p.jump_lock);
    h.i(p.fade_timer);
    h.i(p.fading_in);
    h.i(p.cloak_timer);
    h.i(p.jump_timer);
    h.i(p.run_timer);
    h.i(p.deflect_timer);
    h.i(p.fly_timer);
    h.i(p.turbo_timer);
    h.i(p.weapon_display_timer);
    h.i(p.crush_timer);
    h.f(p.x);
    h.f(p.y);
    h.f(p.z);
    h.f(p.vx);
    h.f(p.vy);
    h.f(p.conveyor_speed);
    h.f(p.direction);
    h.i(p.layer);
    h.i(p.current_object);
    h.i(p.state);
    h.i(p.tick);
    h.i(p.flags & ~GLZ_PLAYER_FLAG_TYPING);
    hash_box(h, p.object[0], false);
    hash_box(h, p.object[1], false);
    hash_box(h, p.object_extra, false);
    for (int i = 0; i < GLZ_MAX_PAINTBALLS; i++)
        hash_paintball(h, p.paintball[i]);
    for (int i = 0; i < GLZ_MAX_PARTICLES; i++)
        hash_particle(h, p.particle[i]);
    return h.h;
}

uint64_t hash_objects()
{
    Fnv h;
    h.i(glz_object ? glz_object_size : 0);
    for (int i = 0; glz_object && i < glz_object_size; i++) {
        const GLZ_OBJECT &o = glz_object[i];
        h.f(o.x);
        h.f(o.y);
        h.f(o.z);
        h.f(o.vx);
        h.f(o.vy);
        h.i(o.type);
        h.i(o.layer);
        h.i(o.respawn_type);
        h.i(o.tick);
        h.i(o.timer);
        h.i(o.flags);
        hash_box(h, o.object, (o.flags & GLZ_OBJECT_FLAG_ACTIVE) != 0);
    }
    return h.h;
}

uint64_t hash_rules()
{
    Fnv h;
    h.i(glz_winner);
    h.i(glz_time_left);
    h.i(glz_coins_needed);
    h.i(glz_tick);
    h.i(available_portals);
    for (int i = 0; i < available_portals && i < GLZ_MAX_PORTALS; i++) {
        h.f(available_portal[i].x);
        h.f(available_portal[i].y);
        h.f(available_portal[i].z);
        h.i(available_portal[i].layer);
    }
    h.i(glz_radar_objects);
    for (int i = 0; i < glz_radar_objects && i < GLZ_MAX_RADAR_OBJECTS; i++) {
        h.f(glz_radar_object[i].x);
        h.f(glz_radar_object[i].y);
        h.i(glz_radar_object[i].player);
    }
    for (int i = 0; i < GLZ_NETWORK_MATCH_OPTIONS; i++)
        h.i(glz_option[i]);
    h.i(glz_seed);
    return h.h;
}

uint64_t hash_cells()
{
    Fnv h;
    const GLZ_LEVEL *level = glz_level;
    if (!level || !level->object)
        return h.h;
    for (int i = 0; i < level->objects; i++) {
        const GLZ_LEVEL_OBJECT &o = level->object[i];
        if (o.type != GLZ_OBJECT_TYPE_ANIMATED_TILE || o.layer < 0 || o.layer >= GLZ_LEVEL_MAX_LAYERS)
            continue;
        const KVF_COLLISION_TILEMAP *map = level->collision[o.layer];
        if (!map)
            continue;
        int c = o.x / 32, r = o.y / 32;
        h.i(c);
        h.i(r);
        if (c >= 0 && r >= 0 && c < map->width && r < map->height)
            h.i(map->tile[r][c].flags);
    }
    return h.h;
}

} // namespace

uint64_t glz_state_hash_parts(GLZ_STATE_HASH_PARTS *parts)
{
    GLZ_STATE_HASH_PARTS local;
    GLZ_STATE_HASH_PARTS *p = parts ? parts : &local;
    for (int i = 0; i < GLZ_STATE_HASH_PLAYERS; i++)
        p->player[i] = hash_player(glz_player[i]);
    Fnv jet;
    for (int i = 0; i < GLZ_MAX_PARTICLES; i++)
        hash_particle(jet, glz_particle[i]);
    jet.i(glz_current_particle);
    p->jet = jet.h;
    p->objects = hash_objects();
    p->rules = hash_rules();
    Fnv random;
    random.u(sorvik_random_seed);
    p->random = random.h;
    p->cells = hash_cells();
    Fnv all;
    all.bytes(p->player, sizeof(p->player));
    all.u(p->jet);
    all.u(p->objects);
    all.u(p->rules);
    all.u(p->random);
    all.u(p->cells);
    return all.h;
}

uint64_t glz_state_hash(void) { return glz_state_hash_parts(NULL); }

const char *glz_state_hash_first_difference(const GLZ_STATE_HASH_PARTS *a, const GLZ_STATE_HASH_PARTS *b)
{
    static char name[32];
    for (int i = 0; i < GLZ_STATE_HASH_PLAYERS; i++) {
        if (a->player[i] != b->player[i]) {
            snprintf(name, sizeof(name), "player %d", i);
            return name;
        }
    }
    if (a->jet != b->jet)
        return "jet";
    if (a->objects != b->objects)
        return "objects";
    if (a->rules != b->rules)
        return "rules";
    if (a->random != b->random)
        return "random";
    if (a->cells != b->cells)
        return "cells";
    return NULL;
}
