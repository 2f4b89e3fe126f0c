// game/world/state_hash.h: one 64-bit number for the shared simulation
// state of the running match, for lock-step, replay and golden tests.
//
// Two machines (or a live match and its replay) that ran the same steps on
// the same inputs must give the same hash after every step; the first step
// whose hashes differ is where they went apart, and glz_state_hash_parts
// says which part differs.
//
// What it covers, field by field (never raw record bytes, so padding and
// pointers never count; floats by their bit pattern):
// - all 16 player slots: playing, index, whether a character is loaded,
//   weapon and ammunition, hits, frags, life, coins, target and the Coin
//   Rush pointer, the weapon wheel, every timer, position, velocity,
//   conveyor speed, direction, layer, box in use, state, tick, flags (less
//   the chat typing bit, which arrives at a different moment on each
//   machine), the positions of the three body boxes, and every paintball
//   (with its box; the box's shape while in flight) and splat particle;
// - the jet particle ring and its next slot;
// - the object pool (size, every entry with its box position, the box
//   shape of active entries);
// - rules and timers: glz_winner, glz_time_left, glz_coins_needed,
//   glz_tick, the spawn portals, this step's radar dots, the match options
//   0 to 30 and the seed;
// - the shared generator state (sorvik_random_seed);
// - the collision cells animated tiles rewrite (the cell under every
//   animated-tile placement of the level).
//
// Left out, because they differ between machines by design: trails (a
// local display option), cameras, views and panes, names, profiles, setup
// steps, the character's database index (databases differ in order), and
// the three statistics counted only in live play with local panes (`shots`,
// `hits_landed`, `times_hit`; the player logic counts them only where it
// also counts the profile, so a replay or a watching machine has other
// values).
//
// Use: after glz_game_init (or glz_game_setup) and after every step,
//     uint64_t h = glz_state_hash();
// and compare sequences. Safe to call with no match loaded (covers the
// globals only). Needs nothing but the game library.
#pragma once

#include <stdint.h>

#define GLZ_STATE_HASH_PLAYERS 16

typedef struct GLZ_STATE_HASH_PARTS {
    uint64_t player[GLZ_STATE_HASH_PLAYERS]; // one per player slot, with its pools
    uint64_t jet;                            // the shared jet particle ring
    uint64_t objects;                        // the object pool
    uint64_t rules;                          // winner, timers, tick, portals, radar dots, options
    uint64_t random;                         // the shared generator
    uint64_t cells;                          // collision cells of animated tiles
} GLZ_STATE_HASH_PARTS;

// FNV-1a (64-bit) of the whole shared state: all parts in the order above.
uint64_t glz_state_hash(void);
// The same, per part; returns the combined hash.
uint64_t glz_state_hash_parts(GLZ_STATE_HASH_PARTS *parts);
// Name of the first part that differs ("player 3", "objects", ...), or NULL.
const char *glz_state_hash_first_difference(const GLZ_STATE_HASH_PARTS *a, const GLZ_STATE_HASH_PARTS *b);
