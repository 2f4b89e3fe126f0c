// game/world/game.h: the running match: its globals, loading, set-up and
// tear-down, the match tick and the cameras.
#pragma once

#include "game/world/player.h"
#include "game/world/objects.h"

#define GLZ_MAX_PORTALS       32 // spawn points of a match
#define GLZ_MAX_RADAR_OBJECTS 64 // radar dots per step

typedef struct GLZ_PORTAL {
    float x, y, z; // world pixels; z = depth of its layer
    int layer;     // tile-map layer
} GLZ_PORTAL;

typedef struct GLZ_RADAR_OBJECT {
    float x, y; // world pixels
    int player; // player slot, -1 for a coin
} GLZ_RADAR_OBJECT;

extern GLZ_LEVEL *glz_level;                                   // level of the running match
extern GLZ_OBJECT *glz_object;                                 // object pool
extern int glz_object_size;                                    // entries of the pool
extern ALLEGRO_BITMAP *glz_radar_bitmap[GLZ_LEVEL_MAX_LAYERS]; // radar image per layer
extern int glz_radar_offset_x, glz_radar_offset_y;             // level's top-left tile in the radar image
extern GLZ_PORTAL available_portal[GLZ_MAX_PORTALS];
extern int available_portals;
extern int glz_local_player;  // player with the whole screen, -1 none
extern int glz_replay_player; // followed player without a local pane, -1 none
extern int glz_winner;        // -1 while the match runs
extern int glz_coins_needed;  // coins to win a Coin Rush match
extern int glz_time_left;     // ticks before the time limit
extern GLZ_RADAR_OBJECT glz_radar_object[GLZ_MAX_RADAR_OBJECTS];
extern int glz_radar_objects;
// The running match is a replay being played back (set by playback before it
// starts the match, cleared when playback ends). A live start clears it; the
// set-up never guesses the kind of match from an open replay file.
extern bool glz_replay_playback;
// Any local controller holds Show Scores during this tick.
extern bool show_scores;
// Per local controller, a bit per binding (Up to Strafe) that the match
// reads as up until the device lets it go: the button that chose an item of
// the paused screen counts in the match only once released and pressed
// again. Applied as the local input is made, before it is sent, so every
// machine and the replay see the same frames.
extern unsigned glz_released_first[GLZ_NETWORK_CONTROLLERS];

// Capacities the loader enforces on content it is given.
#define GLZ_MAX_RADAR_SIDE 4096 // widest room (in tiles, plus the frame) a radar image is made for

bool glz_game_init(int flags);
bool glz_game_load_data(void);
ALLEGRO_BITMAP *glz_get_radar_image(GLZ_LEVEL *level, int layer);
bool glz_game_setup(int flags);
int glz_game_spawn_player(GLZ_PLAYER *player);
void glz_game_free_data(void);
// Counts the frees of the match data: a step compares it before and after
// the network game's messages to learn that one of them ended the match.
extern int glz_game_data_frees;
// Slot `slot` leaves the running match at the current frame (the network
// game's removal): it is out of play, its paintballs, splat particles and
// trail entries are gone, and every player and seeker paintball that chased
// it takes the target the seeker search gives among those still in play.
void glz_game_remove_player(int slot);
// One simulation step from the decoded input of every playing slot in the
// network game's per-slot controllers: the replay byte of a live match, the
// players with their trails, paintballs and particles, the objects, the
// rules, the clock. Live play and replay playback both step through it.
void glz_game_step(void);
// Seconds of simulation steps one match tick runs at most (whole steps,
// always at least two while that many frames wait): the frames left wait, in
// order, for the next tick.
extern double glz_step_budget;
// The clock the budget is measured on (al_get_time; a test counts steps on
// its own instead).
extern double (*glz_step_clock)(void);
void glz_camera_logic(int slot);
bool glz_camera_clamp_right(int slot);
bool glz_camera_clamp_bottom(int slot);
// Keeps a camera inside the room for its pane without re-centring it: the
// low clamps, and the far ones (after which the low clamp wins once more).
void glz_camera_keep_inside(int slot);
// After the display changed size or shape: every pane of the match over the
// new visible area of the default view (a pane the game-over screen has
// grown keeps its place relative to that area), the cameras kept inside the
// room for it. Local drawing only: nothing simulated reads a pane or camera.
void glz_game_follow_display(void);
// Loading checks, also for tools that vet content: false (with the reason in
// `why` when given) for a character the match cannot run with: no
// animation, an animation index or piece count past its tables, a
// paintball radius below 1, or an empty standing or ducking box.
bool glz_game_character_usable(const GLZ_CHARACTER *character, const char **why);
// Keeps only the placements on a layer that exists and has a collision map
// (in file order); false for a level without a tile map, with room bounds
// that are reversed or too large for a radar image, or left without a portal.
bool glz_game_level_usable(GLZ_LEVEL *level, const char **why);
