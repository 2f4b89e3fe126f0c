// kvf/hash.h: the 64-bit FNV-1a hash the libraries and the game share (state
// hashes, cache keys, payload keys). Standard C only and header-only, so the
// network libraries use it without the rest of the framework.
#pragma once
#include <stddef.h>
#include <stdint.h>

#define KVF_FNV1A_BASIS 14695981039346656037ull // the hash of no bytes
#define KVF_FNV1A_PRIME 1099511628211ull

// Continues the hash `hash` over `size` bytes at `data`; start from
// KVF_FNV1A_BASIS. Bytes hashed in pieces give the hash of the whole.
static inline uint64_t kvf_fnv1a(uint64_t hash, const void *data, size_t size)
{
    const unsigned char *p = (const unsigned char *)data;
    for (size_t i = 0; i < size; i++) {
        hash ^= p[i];
        hash *= KVF_FNV1A_PRIME;
    }
    return hash;
}
