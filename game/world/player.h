// game/world/player.h: the player record of every participant of a match,
// with its fixed pools of paintballs, splat particles and trail entries, and
// the shared ring of jet particles.
#pragma once

#include "kvf/kvf.h"
#include "game/file/file.h"

#define GLZ_MAX_PLAYERS         16  // entries of glz_player
#define GLZ_MAX_PAINTBALLS      128 // paintball pool per player
#define GLZ_MAX_PARTICLES       256 // splat particle pool per player, and the jet ring
#define GLZ_MAX_PAINTBALL_TRAIL 128 // trail ring per player
#define GLZ_PLAYER_NAME_SIZE    256 // name buffer
#define GLZ_PLAYER_AMMO_TYPES   8   // one ammunition count per GLZ_AMMO_TYPE_*

// Player flags.
#define GLZ_PLAYER_FLAG_ACTIVE    0x001 // in play
#define GLZ_PLAYER_FLAG_ON_GROUND 0x002 // standing on ground
#define GLZ_PLAYER_FLAG_CLOAK     0x004 // cloak power-up running
#define GLZ_PLAYER_FLAG_JUMP      0x008 // jump power-up running
#define GLZ_PLAYER_FLAG_RUN       0x010 // run power-up running
#define GLZ_PLAYER_FLAG_DEFLECT   0x020 // deflect power-up running
#define GLZ_PLAYER_FLAG_FLY       0x040 // fly power-up running
#define GLZ_PLAYER_FLAG_TURBO     0x080 // turbo power-up running
#define GLZ_PLAYER_FLAG_TYPING    0x100 // typing a chat line

// Paintball flags.
#define GLZ_PAINTBALL_FLAG_ACTIVE     0x01
#define GLZ_PAINTBALL_FLAG_FLOOR      0x04 // stuck on a floor
#define GLZ_PAINTBALL_FLAG_CEILING    0x08 // stuck on a ceiling
#define GLZ_PAINTBALL_FLAG_LEFT_WALL  0x10 // a wall on its left
#define GLZ_PAINTBALL_FLAG_RIGHT_WALL 0x20 // a wall on its right

typedef struct GLZ_PAINTBALL {
    KVF_COLLISION_OBJECT *object; // collision box, re-shaped at every shot
    float x, y, z;                // top-left corner of the image; z = depth of its layer
    float cx, cy;                 // rotation centre inside the image
    float vx, vy;                 // velocity
    float angle;                  // flight angle in radians
    int layer;                    // tile-map layer
    int type;                     // GLZ_AMMO_TYPE_*
    int owner;                    // player who fired it
    int state;                    // character state whose paintball piece draws it
    int owner_grace;              // ticks it cannot hit its owner
    int deflect_cooldown;         // ticks until it can be deflected again
    int target;                   // seeker target player, -1 none
    int reflections;              // wall bounces left (reflector)
    int tick;                     // animation tick
    int flags;                    // GLZ_PAINTBALL_FLAG_*
} GLZ_PAINTBALL;

typedef struct GLZ_PARTICLE {
    float x, y, z;    // position
    float vx, vy, vz; // velocity
    int fly;          // 1: jet particle, drawn with the jet animation
    int owner;        // player it belongs to
    int state;        // character state whose particle piece draws it
    int life_total;   // life at creation
    int life;         // ticks left
    int tick;         // animation tick
    int flags;        // 0x01 active
} GLZ_PARTICLE;

typedef struct GLZ_PAINTBALL_TRAIL {
    float x, y, z; // position
    float cx, cy;  // rotation centre
    float angle;   // drawing rotation
    int owner;     // player whose paintball left it
    int tick;      // the paintball's animation tick when recorded
    int life;      // ticks left
    bool active;   // in use
} GLZ_PAINTBALL_TRAIL;

typedef struct GLZ_PLAYER {
    GLZ_CHARACTER *character;           // the player's character for this match
    KVF_COLLISION_OBJECT *object[2];    // [0] standing box, [1] ducking box
    KVF_COLLISION_OBJECT *object_extra; // narrow head-room box
    float camera_x, camera_y, camera_z; // camera position; z is the zoom depth
    KVF_VIEW *view;                     // split-screen view
    int view_slot;                      // quadrant 0-3, -1 none
    int controller;                     // index into glz_controller
    bool playing;                       // the slot takes part in the match
    int character_index;                // character database index
    int character_choice;               // index in the character content list
    int profile;                        // index into glz_profiles
    char name[GLZ_PLAYER_NAME_SIZE];    // name shown in the match
    int setup_step;                     // player setup step (the network game's player option)
    bool character_requested;           // the local character request was made
    int index;                          // own slot number 0-15
    int weapon;                         // selected GLZ_AMMO_TYPE_*
    int previous_weapon;                // weapon before the last automatic switch
    int ammo[GLZ_PLAYER_AMMO_TYPES];    // shots left per ammunition type
    int hits;                           // hits scored as a shooter
    int frags;                          // players eliminated
    int life;                           // hits left before elimination
    int coins;                          // coins carried
    int target;                         // seeker target player, -1 none
    bool pointer_active;                // the Coin Rush arrow has a target
    float pointer_x, pointer_y;         // world point the arrow shows
    bool selecting;                     // the weapon wheel is open
    int selection;                      // weapon chosen on the wheel, -1 none
    int fire_timer;                     // reload countdown
    int hit_timer;                      // ticks no paintball hit lands after a hit
    bool jump_lock;                     // Jump held since a drop-through
    int fade_timer;                     // death fade-out / spawn fade-in ticks
    int fading_in;                      // 1 while fade_timer counts a fade-in
    int cloak_timer, jump_timer, run_timer, deflect_timer, fly_timer, turbo_timer; // power-up ticks left
    int weapon_display_timer;                           // ticks the weapon icon is highlighted
    int crush_timer;                                    // ticks held ducked after a stomp
    float x, y, z;                                      // top-left of the character frame; z = layer depth
    float vx, vy;                                       // velocity in pixels per tick
    float conveyor_speed;                               // speed of the conveyor under the feet this tick
    float direction;                                    // horizontal input: +1, -1 or 0
    int layer;                                          // tile-map layer (collision map index)
    int current_object;                                 // 0 standing box, 1 ducking box
    int state;                                          // character state
    int tick;                                           // animation tick of the state
    int flags;                                          // GLZ_PLAYER_FLAG_*
    int shots;                                          // paintballs fired this match
    int hits_landed;                                    // paintball contacts with other players
    int times_hit;                                      // hits received this match
    GLZ_PAINTBALL paintball[GLZ_MAX_PAINTBALLS];        // paintball pool
    GLZ_PARTICLE particle[GLZ_MAX_PARTICLES];           // splat particle pool
    GLZ_PAINTBALL_TRAIL trail[GLZ_MAX_PAINTBALL_TRAIL]; // trail ring
    int trail_pos;                                      // next trail slot
} GLZ_PLAYER;

extern GLZ_PLAYER glz_player[GLZ_MAX_PLAYERS];
extern GLZ_PARTICLE glz_particle[GLZ_MAX_PARTICLES]; // jet particle ring
extern int glz_current_particle;                     // next slot of the ring

// ---- player record helpers and player logic ----

// Sets the state; walking states keep their animation running.
void glz_player_change_state(GLZ_PLAYER *player, int state);
// First free slot of the player's own particle pool, or -1 when full.
int glz_create_particle(GLZ_PLAYER *player, float x, float y, float z);

// One simulation step of one player.
void glz_player_logic(GLZ_PLAYER *player);
// Move every box of the player to its x (respectively y).
void glz_player_move_object_x(GLZ_PLAYER *player);
void glz_player_move_object_y(GLZ_PLAYER *player);
// True when the floor under the feet is made only of one-way tiles (or nothing).
bool glz_player_partial_floor(GLZ_PLAYER *player);
// Starts the death fade when life has run out (modes 0 to 2).
void glz_player_rules(GLZ_PLAYER *player);
// State choice while Strafe is held.
void glz_player_strafe_logic(GLZ_PLAYER *player);
// Input step of characters in the legacy format.
void glz_legacy_player_logic(GLZ_PLAYER *player);

// ---- movement constants ----
// Single precision, like the state they change: every machine adds exactly
// these float values.
#define GLZ_PLAYER_WALK_SPEED       4.0f   // top speed on foot
#define GLZ_PLAYER_RUN_SPEED        5.0f   // top speed with the run power-up
#define GLZ_PLAYER_ACCELERATION     1.0f   // horizontal speed gained per step
#define GLZ_PLAYER_FRICTION         0.5f   // horizontal speed lost per step
#define GLZ_PLAYER_JUMP_SPEED       -15.0f // vy of a jump
#define GLZ_PLAYER_GRAVITY          1.0f   // vy gained per step in the air
#define GLZ_PLAYER_GRAVITY_RELEASED 2.0f   // ... while rising with Jump released
#define GLZ_PLAYER_GRAVITY_JUMP     0.8f   // ... with the jump power-up
#define GLZ_PLAYER_FALL_LIMIT       14.0f  // largest vy
#define GLZ_PLAYER_FLY_THRUST       1.0f   // vy lost per step of thrust
#define GLZ_PLAYER_FLY_LIMIT        -10.0f // smallest vy while flying
#define GLZ_PLAYER_FADE_TICKS       30     // death fade-out and spawn fade-in
#define GLZ_PLAYER_FLY_SOUND_PERIOD 6      // thrust sound every 6 ticks
#define GLZ_PLAYER_HEAD_ROOM_MARGIN 12     // taken off each side for the head-room box

// Character state classes (action = state / 16).
#define GLZ_CHARACTER_ACTION_STAND 0
#define GLZ_CHARACTER_ACTION_WALK  1
#define GLZ_CHARACTER_ACTION_JUMP  2
#define GLZ_CHARACTER_ACTION_FALL  3
#define GLZ_CHARACTER_ACTION_DUCK  4
#define GLZ_CHARACTER_AIM_R        0
#define GLZ_CHARACTER_AIM_DR       1
#define GLZ_CHARACTER_AIM_D        2
#define GLZ_CHARACTER_AIM_DL       3
#define GLZ_CHARACTER_AIM_L        4
#define GLZ_CHARACTER_AIM_UL       5
#define GLZ_CHARACTER_AIM_U        6
#define GLZ_CHARACTER_AIM_UR       7

// Action of a state 0-79, -1 for anything else.
static inline int glz_state_action(int state) { return state >= 0 && state < GLZ_CHARACTER_STATES ? state / 16 : -1; }
static inline bool glz_state_is_walking(int state) { return glz_state_action(state) == GLZ_CHARACTER_ACTION_WALK; }
static inline bool glz_state_is_ducking(int state) { return glz_state_action(state) == GLZ_CHARACTER_ACTION_DUCK; }
// STAND or DUCK: a held direction does not accelerate.
static inline bool glz_state_is_still(int state)
{
    int action = glz_state_action(state);
    return action == GLZ_CHARACTER_ACTION_STAND || action == GLZ_CHARACTER_ACTION_DUCK;
}

// Aim angle of every state: (state mod 8) x pi/4; y grows downward.
extern float glz_angle_table[GLZ_CHARACTER_STATES];

// Makes the three boxes of the player from its character: the standing box
// (box of state 0), the ducking box (same left side, width and bottom, top
// of the box of state 64) and the head-room box (the standing box narrowed
// by 12 pixels a side, or a copy of it when 24 pixels wide or less; always a
// box of its own). False when memory runs out (nothing is left made).
bool glz_player_create_objects(GLZ_PLAYER *player);
// Destroys the three boxes and clears the pointers.
void glz_player_destroy_objects(GLZ_PLAYER *player);
// Collision map of the player's layer, NULL when there is none.
KVF_COLLISION_TILEMAP *glz_player_collision_map(const GLZ_PLAYER *player);

// ---- pieces of the step shared by the player logic and the legacy logic ----

// The player's buttons of this step (Up to Strafe), read from its controller;
// all up when it has none.
typedef struct GLZ_PLAYER_INPUT {
    bool held[8];    // down this step
    bool pressed[8]; // down this step and not the step before
} GLZ_PLAYER_INPUT;
void glz_player_read_input(const GLZ_PLAYER *player, GLZ_PLAYER_INPUT *input);
// Top speed: walking, or running with the power-up.
float glz_player_speed(const GLZ_PLAYER *player);
// Gravity, or fly thrust with the fly power-up.
void glz_player_vertical_speed(GLZ_PLAYER *player, const GLZ_PLAYER_INPUT *input);
// Accelerates toward the held direction (Right first) unless `blocked`.
void glz_player_horizontal_speed(GLZ_PLAYER *player, const GLZ_PLAYER_INPUT *input, float speed, bool blocked);
// Slows vx by the friction; a walking state that stops becomes standing.
void glz_player_friction(GLZ_PLAYER *player);
// Drops through a one-way floor into `fall_state`.
void glz_player_drop_through(GLZ_PLAYER *player, int fall_state);
// Plays a sound slot of the player's character at the standing box's bottom centre.
void glz_player_play_sample_at_feet(GLZ_PLAYER *player, int slot);
