// kvf/misc.h: the framework's pseudo-random generator on caller-owned state,
// the point distance used by the physics, and a vertex cache for batched
// primitive drawing.
#pragma once
#include "kvf/base.h"

#include <stdint.h>

// Linear congruential generator: state = state * 214013 + 2531011 (mod 2^32).
#define KVF_RAND_MULTIPLIER 214013u
#define KVF_RAND_INCREMENT  2531011u

void kvf_srand(uint32_t *state, uint32_t seed);
int kvf_rand(uint32_t *state);          // 0 to 65535: the new state's upper 16 bits
int kvf_random(uint32_t *state, int n); // 0 to n - 1 (0 when n <= 0; the state still advances)
double kvf_drand(uint32_t *state);      // [0, 1) from three draws
double kvf_drandom(uint32_t *state, double x);

// Distance between two points, computed in double precision, rounded to float.
float kvf_distance(float x1, float y1, float x2, float y2);

// Vertices collected for one primitive drawing call.
typedef struct KVF_PRIMITIVES_CACHE {
    int capacity;             // room, in vertices
    ALLEGRO_VERTEX *vertices; // `capacity` vertices
    int count;                // vertices in use
} KVF_PRIMITIVES_CACHE;

KVF_PRIMITIVES_CACHE *kvf_create_primitives_cache(int capacity);
void kvf_destroy_primitives_cache(KVF_PRIMITIVES_CACHE *cache);
// Appends n vertices when n > 0 and count + n < capacity; always returns 0.
int kvf_cache_primitive(KVF_PRIMITIVES_CACHE *cache, const ALLEGRO_VERTEX *vertices, int n);
// Stores one vertex when there is room; 1 when stored, 0 otherwise.
int kvf_cache_vertex(KVF_PRIMITIVES_CACHE *cache, float x, float y, float z, ALLEGRO_COLOR color, float u, float v);
// Draws the cached vertices as `type` (ALLEGRO_PRIM_TRIANGLE_LIST, ...) and empties the cache.
void kvf_flush_cached_primitives(KVF_PRIMITIVES_CACHE *cache, ALLEGRO_BITMAP *texture, int type);
