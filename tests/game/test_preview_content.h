// Generated characters and levels for the preview and database tests and
// the database benchmark: small, written through the game's own savers.
#pragma once

#include "game/file/preview.h"

#include <string>
#include <vector>

#include <stdio.h>
#include <stdlib.h>

namespace preview_content {

inline ALLEGRO_BITMAP *make_bitmap(int w, int h, ALLEGRO_COLOR color)
{
    ALLEGRO_BITMAP *bitmap = al_create_bitmap(w, h);
    if (!bitmap)
        return NULL;
    ALLEGRO_STATE state;
    al_store_state(&state, ALLEGRO_STATE_TARGET_BITMAP);
    al_set_target_bitmap(bitmap);
    al_clear_to_color(color);
    al_restore_state(&state);
    return bitmap;
}

// One bitmap of w x h shown by one frame of that size.
inline KVF_ANIMATION *make_animation(int w, int h, ALLEGRO_COLOR color)
{
    KVF_ANIMATION *animation = kvf_create_animation();
    kvf_animation_add_bitmap(animation, make_bitmap(w, h, color));
    kvf_animation_add_frame(animation, 0, 0, 0, 0, (float)w, (float)h, 0, 1, 0);
    kvf_animation_build_frame_list(animation);
    return animation;
}

inline ALLEGRO_SAMPLE *make_sample(int frames, int seed)
{
    unsigned char *buffer = (unsigned char *)al_malloc((size_t)frames);
    for (int i = 0; i < frames; i++)
        buffer[i] = (unsigned char)(i * 7 + seed);
    return al_create_sample(buffer, (unsigned)frames, 11025, ALLEGRO_AUDIO_DEPTH_UINT8, ALLEGRO_CHANNEL_CONF_1, true);
}

// A character of `animations` animations (8 + i by 10 + i pixels) whose
// walking pose draws the animations listed in `pose` (count `pieces`), with
// the standing box {bx, by, bw, bh} and a voice when `voice`.
inline GLZ_CHARACTER *make_character(const char *name, int animations, const int *pose, int pieces, const int box[4],
                                     bool voice)
{
    GLZ_CHARACTER *c = glz_create_character();
    snprintf(c->name, sizeof(c->name), "%s", name);
    snprintf(c->author, sizeof(c->author), "Author of %s", name);
    snprintf(c->comment, sizeof(c->comment), "Comment on %s", name);
    for (int i = 0; i < animations; i++)
        c->animation[i] = make_animation(8 + i, 10 + i, al_map_rgba(40 * i, 200, 255 - 30 * i, 255));
    c->animations = animations;
    for (int s = 0; s < GLZ_CHARACTER_STATES; s++) {
        c->state[s].paintball.animation = 0;
        c->state[s].particle.animation = 0;
        c->state[s].frame[0].pieces = 1;
        c->state[s].box[2] = 16;
        c->state[s].box[3] = 32;
    }
    GLZ_CHARACTER_FRAME *frame = &c->state[GLZ_CHARACTER_STATE_WALK_R_R].frame[0];
    frame->pieces = pieces;
    for (int i = 0; i < pieces; i++) {
        frame->piece[i].animation = pose[i];
        frame->piece[i].x = 1.5f + (float)i;
        frame->piece[i].y = -2.25f * (float)i;
        frame->piece[i].angle = 0.5f * (float)i;
        frame->piece[i].flags = i & 1;
    }
    for (int k = 0; k < 4; k++)
        c->state[GLZ_CHARACTER_STATE_STAND_R_R].box[k] = box[k];
    if (voice)
        c->sample[GLZ_PREVIEW_SELECT_SAMPLE] = make_sample(40, 3);
    return c;
}

inline bool write_character(const std::string &path, const char *name, bool voice = false)
{
    const int pose[2] = {1, 0};
    const int box[4] = {-8, -30, 17, 31};
    GLZ_CHARACTER *c = make_character(name, 2, pose, 2, box, voice);
    bool ok = glz_save_character(c, path.c_str()) == 1;
    glz_destroy_character(c);
    return ok;
}

// A level of w x h tiles of 32 pixels on one layer, bounds covering it, a
// floor of tile 1 on the bottom row and `portals` spawn portals among other
// placements; `embedded` gives it an embedded preview image of that size.
inline GLZ_LEVEL *make_level(const char *name, int w, int h, int portals, int embedded_w = 0, int embedded_h = 0)
{
    GLZ_LEVEL *level = glz_create_level();
    snprintf(level->name, sizeof(level->name), "%s", name);
    snprintf(level->author, sizeof(level->author), "Maker of %s", name);
    snprintf(level->comment, sizeof(level->comment), "About %s", name);
    if (embedded_w > 0)
        level->preview = make_bitmap(embedded_w, embedded_h, al_map_rgba(10, 20, 30, 255));
    level->tileset = kvf_create_tileset(32, 32);
    kvf_add_tile(level->tileset, make_animation(32, 32, al_map_rgba(0, 0, 0, 0)));
    kvf_add_tile(level->tileset, make_animation(32, 32, al_map_rgba(255, 0, 0, 255)));
    level->tilemap = kvf_create_tilemap(w, h, 1);
    KVF_TILEMAP_LAYER *layer = level->tilemap->layer[0];
    layer->scale = 1.0f;
    layer->speed_x = layer->speed_y = 1.0f;
    for (int x = 0; x < w; x++)
        layer->data[h - 1][x] = 1;
    level->collision[0] = kvf_create_collision_tilemap(w, h, 32, 32); // placements need one
    level->objects = portals + 2;
    level->object = (GLZ_LEVEL_OBJECT *)calloc((size_t)level->objects, sizeof(GLZ_LEVEL_OBJECT));
    for (int i = 0; i < level->objects; i++) {
        level->object[i].x = 32 * i;
        level->object[i].y = 32;
        // Two placements of other kinds, then the portals.
        level->object[i].type = i < 2 ? 2 + i : GLZ_PREVIEW_PORTAL_TYPE;
    }
    level->bound_left = 0;
    level->bound_top = 0;
    level->bound_right = w - 1;
    level->bound_bottom = h - 1;
    return level;
}

inline bool write_level(const std::string &path, const char *name, int w = 20, int h = 15, int portals = 2)
{
    GLZ_LEVEL *level = make_level(name, w, h, portals);
    bool ok = glz_save_level(level, path.c_str()) == 1;
    glz_destroy_level(level);
    return ok;
}

// Counts the files opened through Allegro's file routines (every content
// reader and the checksum use them) whose name ends in one of the given
// endings, by wrapping the standard file interface of this thread.
struct OPEN_COUNTER {
    ALLEGRO_FILE_INTERFACE wrapped;         // the standard interface with a counting open
    const ALLEGRO_FILE_INTERFACE *standard; // what it forwards to
    std::vector<std::string> endings;       // names counted
    std::vector<std::string> opened;        // names opened, in order
};

inline OPEN_COUNTER *&open_counter()
{
    static OPEN_COUNTER *counter = NULL;
    return counter;
}

inline void *counting_fopen(const char *path, const char *mode)
{
    OPEN_COUNTER *counter = open_counter();
    std::string name = path ? path : "";
    for (const std::string &ending : counter->endings) {
        if (name.size() >= ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
            counter->opened.push_back(name);
    }
    return counter->standard->fi_fopen(path, mode);
}

inline void start_counting_opens(OPEN_COUNTER *counter, std::vector<std::string> endings)
{
    counter->standard = al_get_new_file_interface();
    counter->wrapped = *counter->standard;
    counter->wrapped.fi_fopen = counting_fopen;
    counter->endings = endings;
    counter->opened.clear();
    open_counter() = counter;
    al_set_new_file_interface(&counter->wrapped);
}

inline void stop_counting_opens(OPEN_COUNTER *counter)
{
    al_set_new_file_interface(counter->standard);
    open_counter() = NULL;
}

} // namespace preview_content
