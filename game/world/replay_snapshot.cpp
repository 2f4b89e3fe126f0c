// Snapshots of a replay's match state, kept during playback so that a rewind
// or a step back re-simulates from the nearest one instead of the set-up.
//
// A snapshot is an image of everything the step reads and writes, in one
// fixed layout for the whole playback: the player records with their pools
// and every box, the controllers' button states, the network game's decoded
// input, the jet ring, the object pool with its boxes, the collision cells
// of animated tiles and what the pool saved of them, the rules and timers,
// the shared generator and the replay file's position. Images are stored as
// the 8-byte words that differ from the snapshot before (every
// GLZ_REPLAY_SNAPSHOT_KEY-th one against zeros, so that no chain is longer
// than that): most of the pools rest between two snapshots, so a stored one
// is small.
#include "game/world/replay.h"

#include "game/controls.h"
#include "game/glz.h"
#include "game/network/network.h"
#include "game/world/world.h"

#include <stdlib.h>
#include <string.h>

int glz_replay_snapshot_interval = GLZ_REPLAY_SNAPSHOT_INTERVAL;

typedef struct GLZ_REPLAY_SNAPSHOT {
    uint64_t *words; // runs: a header word (same << 32 | changed), then the changed words XORed
    size_t count;    // words in `words`
} GLZ_REPLAY_SNAPSHOT;

static GLZ_REPLAY_SNAPSHOT glz_snapshot[GLZ_REPLAY_MAX_SNAPSHOTS];
static int glz_snapshots = 0;           // stored, for ticks 0, interval, 2 x interval, ...
static int glz_snapshot_step = 0;       // the interval they were taken at
static size_t glz_snapshot_bytes = 0;   // memory of the stored words
static uint64_t *glz_image = NULL;      // the image being taken
static uint64_t *glz_base_image = NULL; // a decoded snapshot
static uint64_t *glz_scratch = NULL;    // encoding room (worst case two words a word)
static int glz_base_index = -1;         // snapshot glz_base_image holds, -1 none
static size_t glz_image_words = 0;

// ---- the image ----

typedef struct IMAGE_WALK {
    unsigned char *bytes; // NULL: only count
    size_t at;
    bool save; // state into the image, else back
} IMAGE_WALK;

static void piece(IMAGE_WALK *w, void *data, size_t n)
{
    if (w->bytes && w->save)
        memcpy(w->bytes + w->at, data, n);
    else if (w->bytes)
        memcpy(data, w->bytes + w->at, n);
    w->at += n;
}

static void box_piece(IMAGE_WALK *w, KVF_COLLISION_OBJECT *box)
{
    if (box)
        piece(w, box, sizeof(*box));
}

// The record as a whole, then its boxes. What the loader and the viewer own
// (the boxes' addresses, the character, the view and the viewer's zoom)
// stays as it is when the record is put back.
static void player_piece(IMAGE_WALK *w, GLZ_PLAYER *p)
{
    KVF_COLLISION_OBJECT *box[3] = {p->object[0], p->object[1], p->object_extra};
    KVF_COLLISION_OBJECT *ball[GLZ_MAX_PAINTBALLS];
    for (int i = 0; i < GLZ_MAX_PAINTBALLS; i++)
        ball[i] = p->paintball[i].object;
    GLZ_CHARACTER *character = p->character;
    KVF_VIEW *view = p->view;
    float camera_z = p->camera_z;
    piece(w, p, sizeof(*p));
    if (!w->save) {
        p->object[0] = box[0];
        p->object[1] = box[1];
        p->object_extra = box[2];
        for (int i = 0; i < GLZ_MAX_PAINTBALLS; i++)
            p->paintball[i].object = ball[i];
        p->character = character;
        p->view = view;
        p->camera_z = camera_z;
    }
    for (int k = 0; k < 3; k++)
        box_piece(w, box[k]);
    for (int i = 0; i < GLZ_MAX_PAINTBALLS; i++)
        box_piece(w, ball[i]);
}

static void object_piece(IMAGE_WALK *w, GLZ_OBJECT *o)
{
    KVF_COLLISION_OBJECT *box = o->object;
    piece(w, o, sizeof(*o));
    o->object = box;
    box_piece(w, box);
}

// The collision cell under every animated-tile placement of the level.
static void cell_pieces(IMAGE_WALK *w)
{
    const GLZ_LEVEL *level = glz_level;
    for (int i = 0; level && level->object && i < level->objects; i++) {
        const GLZ_LEVEL_OBJECT *o = &level->object[i];
        if (o->type != GLZ_OBJECT_TYPE_ANIMATED_TILE || o->layer < 0 || o->layer >= GLZ_LEVEL_MAX_LAYERS)
            continue;
        KVF_COLLISION_TILEMAP *map = level->collision[o->layer];
        int c = o->x / 32, r = o->y / 32;
        if (map && c >= 0 && r >= 0 && c < map->width && r < map->height)
            piece(w, &map->tile[r][c].flags, sizeof(map->tile[r][c].flags));
    }
}

static void walk_image(IMAGE_WALK *w)
{
    for (int slot = 0; slot < GLZ_MAX_PLAYERS; slot++)
        player_piece(w, &glz_player[slot]);
    for (int i = 0; i < GLZ_MAX_CONTROLLERS; i++) {
        if (glz_controller[i])
            piece(w, glz_controller[i]->state, sizeof(glz_controller[i]->state));
    }
    SORVIK_GAME *game = glz_client_game;
    for (int slot = 0; game && slot < game->players && slot < GLZ_MAX_PLAYERS; slot++) {
        if (game->player_controller[slot])
            piece(w, game->player_controller[slot], sizeof(*game->player_controller[slot]));
    }
    piece(w, glz_particle, sizeof(glz_particle));
    piece(w, &glz_current_particle, sizeof(glz_current_particle));
    for (int i = 0; glz_object && i < glz_object_size; i++)
        object_piece(w, &glz_object[i]);
    cell_pieces(w);
    size_t tiles = glz_object_tiles_bytes();
    if (w->bytes)
        glz_copy_object_tiles(w->bytes + w->at, w->save);
    w->at += tiles;
    piece(w, &glz_tick, sizeof(glz_tick));
    piece(w, &glz_winner, sizeof(glz_winner));
    piece(w, &glz_time_left, sizeof(glz_time_left));
    piece(w, &glz_coins_needed, sizeof(glz_coins_needed));
    piece(w, &glz_match_decided, sizeof(glz_match_decided));
    piece(w, available_portal, sizeof(available_portal));
    piece(w, &available_portals, sizeof(available_portals));
    piece(w, glz_radar_object, sizeof(glz_radar_object));
    piece(w, &glz_radar_objects, sizeof(glz_radar_objects));
    piece(w, &sorvik_random_seed, sizeof(sorvik_random_seed));
    int64_t position = w->save && glz_replay_file ? al_ftell(glz_replay_file) : 0;
    piece(w, &position, sizeof(position));
    if (w->bytes && !w->save && glz_replay_file)
        al_fseek(glz_replay_file, position, ALLEGRO_SEEK_SET);
}

static size_t image_words(void)
{
    IMAGE_WALK w = {NULL, 0, true};
    walk_image(&w);
    return (w.at + 7) / 8;
}

// ---- storing ----

// `image` as runs of the words that differ from `base` (zeros when NULL).
static size_t encode(const uint64_t *image, const uint64_t *base, uint64_t *out)
{
    size_t n = glz_image_words, at = 0, k = 0;
    while (at < n) {
        size_t same = 0;
        while (at + same < n && image[at + same] == (base ? base[at + same] : 0))
            same++;
        at += same;
        size_t header = k++, changed = 0;
        while (at < n && image[at] != (base ? base[at] : 0)) {
            out[k++] = image[at] ^ (base ? base[at] : 0);
            at++;
            changed++;
        }
        out[header] = (uint64_t)same << 32 | changed;
    }
    return k;
}

static void apply(const GLZ_REPLAY_SNAPSHOT *s, uint64_t *image)
{
    size_t at = 0;
    for (size_t k = 0; k < s->count;) {
        uint64_t header = s->words[k++];
        at += (size_t)(header >> 32);
        for (uint64_t c = header & 0xffffffffu; c > 0 && at < glz_image_words && k < s->count; c--)
            image[at++] ^= s->words[k++];
    }
}

// Snapshot `index` into glz_base_image: its key, then each one after it.
static bool decode(int index)
{
    if (glz_base_index == index)
        return true;
    if (index < 0 || index >= glz_snapshots)
        return false;
    int key = index - index % GLZ_REPLAY_SNAPSHOT_KEY;
    int from = key;
    if (glz_base_index >= key && glz_base_index < index)
        from = glz_base_index + 1; // already part of the way
    else
        memset(glz_base_image, 0, glz_image_words * 8);
    for (int i = from; i <= index; i++)
        apply(&glz_snapshot[i], glz_base_image);
    glz_base_index = index;
    return true;
}

static bool make_room(void)
{
    if (glz_image)
        return true;
    glz_image_words = image_words();
    glz_image = (uint64_t *)calloc(glz_image_words, 8);
    glz_base_image = (uint64_t *)calloc(glz_image_words, 8);
    glz_scratch = (uint64_t *)malloc(glz_image_words * 16 + 16);
    if (glz_image && glz_base_image && glz_scratch)
        return true;
    glz_replay_snapshots_clear();
    return false;
}

void glz_replay_snapshots_clear(void)
{
    for (int i = 0; i < glz_snapshots; i++)
        free(glz_snapshot[i].words);
    memset(glz_snapshot, 0, sizeof(glz_snapshot));
    glz_snapshots = 0;
    glz_snapshot_bytes = 0;
    free(glz_image);
    free(glz_base_image);
    free(glz_scratch);
    glz_image = glz_base_image = glz_scratch = NULL;
    glz_base_index = -1;
    glz_image_words = 0;
}

void glz_replay_snapshot_take(void)
{
    // Demos and captures take no keys: nothing rewinds them.
    if (!glz_replay_playback || (glz_replay_flags & (GLZ_REPLAY_FLAG_DEMO | GLZ_REPLAY_FLAG_CAPTURE)))
        return;
    if (glz_snapshots == 0)
        glz_snapshot_step = glz_replay_snapshot_interval > 0 ? glz_replay_snapshot_interval : 1;
    if (glz_snapshots >= GLZ_REPLAY_MAX_SNAPSHOTS || glz_snapshot_bytes >= GLZ_REPLAY_SNAPSHOT_BUDGET ||
        (int64_t)glz_tick != (int64_t)glz_snapshots * glz_snapshot_step || !make_room())
        return;
    IMAGE_WALK w = {(unsigned char *)glz_image, 0, true};
    walk_image(&w);
    int index = glz_snapshots;
    bool key = index % GLZ_REPLAY_SNAPSHOT_KEY == 0;
    if (!key && !decode(index - 1))
        return;
    size_t count = encode(glz_image, key ? NULL : glz_base_image, glz_scratch);
    uint64_t *words = (uint64_t *)malloc(count * 8 + 8);
    if (!words)
        return;
    memcpy(words, glz_scratch, count * 8);
    glz_snapshot[index].words = words;
    glz_snapshot[index].count = count;
    glz_snapshot_bytes += count * 8;
    glz_snapshots++;
    // The image just taken is the base of the next one.
    uint64_t *t = glz_base_image;
    glz_base_image = glz_image;
    glz_image = t;
    glz_base_index = index;
}

int glz_replay_snapshot_restore(int target)
{
    if (!glz_replay_playback || glz_snapshots == 0 || target < 0 || !glz_image)
        return -1;
    int index = target / glz_snapshot_step;
    if (index >= glz_snapshots)
        index = glz_snapshots - 1;
    if (!decode(index))
        return -1;
    IMAGE_WALK w = {(unsigned char *)glz_base_image, 0, false};
    walk_image(&w);
    return glz_tick;
}

size_t glz_replay_snapshot_memory(void)
{
    size_t buffers = glz_image ? glz_image_words * 8 * 4 + 16 : 0; // image, base image, scratch
    return glz_snapshot_bytes + buffers;
}

int glz_replay_snapshot_count(void) { return glz_snapshots; }
