// tests/support/match_driver.h: whole matches without a window or audio, for
// tests, benchmarks and tools/match/glz_match_runner.
//
// The driver brings the game up headless once per process (framework
// without display or sound, the object animations, 16 controllers, level
// and character databases of the given files, the game's network game) and
// then plays matches on the LOCAL network game: players join with
// sorvik_connect_to_game, choose content with sorvik_select_game_content,
// the match starts with sorvik_start_game and glz_game_init(0), and every
// tick is the real glz_game_logic.
//
// While a match runs the driver owns the network game's message callback
// (it is set aside), so the front end's reactions stay out and the driver
// does what the start and end messages would.
//
// Input, two ways (GLZ_MATCH_SETUP::feed):
// - GLZ_MATCH_FEED_CONTROLLERS: at most 4 players, all local. Each tick the
//   buttons are pressed on keys bound to the local controllers, so input
//   takes the whole local path (controller read, local frame, decode).
// - GLZ_MATCH_FEED_FRAMES: any number of players, of which `local` (0 to 4)
//   are this machine's (they get panes). The machine behaves like a network
//   client: its own frame goes nowhere, and the driver delivers the frames a
//   server would send, one byte per playing player in slot order. Frames can
//   be queued ahead (a machine that fell behind catches up in one tick).
//
// Typical use:
//     GLZ_MATCH_SETUP s = glz_match_default_setup();
//     s.level = "data/levels/valley.zql"; s.players = 16;
//     ASSERT_TRUE(glz_match_start(&s));
//     for (int step = 0; step < 100; step++) {
//         uint8_t bits[16];
//         glz_match_script(&s, step, bits);
//         glz_match_tick(bits);
//         hashes.push_back(glz_state_hash());
//     }
//     glz_match_end();
#pragma once

#include <stdint.h>

#define GLZ_MATCH_MAX_PLAYERS 16
#define GLZ_MATCH_OPTIONS     31 // glz_option slots 0 to 30, the shared match options

enum { GLZ_MATCH_FEED_CONTROLLERS = 0, GLZ_MATCH_FEED_FRAMES = 1 };

typedef struct GLZ_MATCH_SETUP {
    const char *level;                            // level file (a path the databases hold)
    const char *character[GLZ_MATCH_MAX_PLAYERS]; // per player; NULL takes the shipped ones in turn
    int players;                                  // 1 to 16
    int slot[GLZ_MATCH_MAX_PLAYERS];              // player slot of each player (ascending), -1: the next one
    int local;                                    // this machine's players: the first `local` ones
    int feed;                                     // GLZ_MATCH_FEED_*
    int option[GLZ_MATCH_OPTIONS];                // glz_option slots 0 to 30
    int seed;                                     // glz_seed
    uint32_t script_seed;                         // seed of glz_match_script's input stream
} GLZ_MATCH_SETUP;

// Defaults: Death Match without limits, every pickup allowed, 10 normal
// shots; one local player fed through the controllers; seed 1234.
GLZ_MATCH_SETUP glz_match_default_setup(void);
// The defaults with a level, the frame feed and `players` of which the
// first `local` are this machine's.
GLZ_MATCH_SETUP glz_match_frames_setup(const char *level, int players, int local);

// Brings the game up headless (once per process): true when ready. The
// databases hold the shipped levels and characters plus `extra_files` (a
// NULL-terminated list, may be NULL) the first time it is called.
bool glz_match_environment(const char *const *extra_files);
// The same environment with a window instead (crop mode and resizable, as
// the game opens it, 960 by 540) and the images and fonts loaded, for tests
// that draw whole matches. A process uses one kind or the other: the first
// call decides.
bool glz_match_display_environment(const char *const *extra_files);
// For tools outside the test main: a fresh home under /tmp named from
// `prefix` (HOME and the XDG directories point into it), removed at exit.
bool glz_match_private_home(const char *prefix);
// Adds one more level (".zql" or legacy) or character (".zqc", ".chr",
// either case) file to its database and to the network game's content;
// false when it cannot be added (unreadable, full database).
bool glz_match_add_file(const char *path);
// Ends any match, joins the players, chooses the content and starts the
// match: the result of glz_game_init(0) (false also when the environment or
// the content is missing).
bool glz_match_start(const GLZ_MATCH_SETUP *setup);
// One tick with bits[p] the buttons of player p (bit k = button k, Up to
// Strafe): the frame (or the controller keys) and then glz_game_logic.
void glz_match_tick(const uint8_t *bits);
// Frame feed only: queues one frame without ticking; false when the
// network game's buffer has no room left.
bool glz_match_queue_frame(const uint8_t *bits);
// glz_game_logic alone, tick after tick until every queued frame ran (each
// tick runs what its time budget allows) or the match was freed.
void glz_match_run_logic(void);
// Frame feed only: one frame arrives from the server now, through the
// library's handler as on a network client (a ring that cannot keep it
// reports the overflow and takes no frame after it); true when kept.
bool glz_match_receive_frame(const uint8_t *bits);
// Frame feed only: the server's removal of player slot `slot` arrives now,
// after the frames queued so far. It goes through the library's handler, as
// on a network client: held until those frames are read (applied at once
// when none wait), then handed to the game's message callback.
void glz_match_receive_removal(int slot);
// What the end message does (finish the recording, free the match data),
// then the network game is ended and emptied. Safe without a match.
void glz_match_end(void);
// Slot of player p in the running match, -1 outside.
int glz_match_player_slot(int p);

// A seeded input stream that moves like players do: runs held for a while
// in one direction, jumps, shots and the odd weapon wheel; bits[p] for each
// player at `step`. The same seed, step and player give the same bits.
void glz_match_script(const GLZ_MATCH_SETUP *setup, int step, uint8_t *bits);
