// Random numbers on caller-owned state, point distance and the primitive cache.
#include "kvf/kvf.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

void kvf_srand(uint32_t *state, uint32_t seed) { *state = seed; }

int kvf_rand(uint32_t *state)
{
    *state = *state * KVF_RAND_MULTIPLIER + KVF_RAND_INCREMENT;
    return (int)(*state >> 16);
}

int kvf_random(uint32_t *state, int n)
{
    int r = kvf_rand(state);
    if (n <= 0)
        return 0;
    return r % n;
}

double kvf_drand(uint32_t *state)
{
    double r1 = kvf_rand(state);
    double r2 = kvf_rand(state);
    double r3 = kvf_rand(state);
    // All three parts are exact in a double (48 bits in all).
    return (r3 * 4294967296.0 + r2 * 65536.0 + r1) / 281474976710656.0;
}

double kvf_drandom(uint32_t *state, double x) { return kvf_drand(state) * x; }

float kvf_distance(float x1, float y1, float x2, float y2)
{
    double dx = (double)x2 - (double)x1;
    double dy = (double)y2 - (double)y1;
    return (float)sqrt(dx * dx + dy * dy);
}

KVF_PRIMITIVES_CACHE *kvf_create_primitives_cache(int capacity)
{
    if (capacity < 0)
        return NULL;
    KVF_PRIMITIVES_CACHE *cache = (KVF_PRIMITIVES_CACHE *)calloc(1, sizeof(KVF_PRIMITIVES_CACHE));
    if (!cache)
        return NULL;
    cache->vertices = (ALLEGRO_VERTEX *)calloc(capacity > 0 ? (size_t)capacity : 1, sizeof(ALLEGRO_VERTEX));
    if (!cache->vertices) {
        free(cache);
        return NULL;
    }
    cache->capacity = capacity;
    cache->count = 0;
    return cache;
}

void kvf_destroy_primitives_cache(KVF_PRIMITIVES_CACHE *cache)
{
    if (!cache)
        return;
    free(cache->vertices);
    free(cache);
}

int kvf_cache_primitive(KVF_PRIMITIVES_CACHE *cache, const ALLEGRO_VERTEX *vertices, int n)
{
    if (n > 0 && cache->count + n < cache->capacity) {
        memcpy(&cache->vertices[cache->count], vertices, sizeof(ALLEGRO_VERTEX) * (size_t)n);
        cache->count += n;
    }
    return 0;
}

int kvf_cache_vertex(KVF_PRIMITIVES_CACHE *cache, float x, float y, float z, ALLEGRO_COLOR color, float u, float v)
{
    if (cache->count >= cache->capacity)
        return 0;
    ALLEGRO_VERTEX *vertex = &cache->vertices[cache->count];
    vertex->x = x;
    vertex->y = y;
    vertex->z = z;
    vertex->u = u;
    vertex->v = v;
    vertex->color = color;
    cache->count++;
    return 1;
}

void kvf_flush_cached_primitives(KVF_PRIMITIVES_CACHE *cache, ALLEGRO_BITMAP *texture, int type)
{
    if (cache->count > 0)
        al_draw_prim(cache->vertices, NULL, texture, 0, cache->count, type);
    cache->count = 0;
}
