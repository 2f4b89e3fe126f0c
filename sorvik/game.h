// The network game model: player slots, local controllers, options, content
// lists and selections, game state and the lock-step input of a running match.
#pragma once

#include <stdint.h>

#include "sorvik/client.h"
#include "sorvik/input_buffer.h"
#include "sorvik/message.h"

#define SORVIK_GAME_TYPE_CONTROLLERS 0
#define SORVIK_GAME_TYPE_NO_INPUT    1
#define SORVIK_GAME_TYPE_MOUSE       2

#define SORVIK_GAME_STATE_OFF     0
#define SORVIK_GAME_STATE_PLAYING 1
#define SORVIK_GAME_STATE_PAUSED  2

struct SORVIK_SERVER;

struct SORVIK_CONTROLLER {
    int player;                         // slot it drives, -1 none
    int port;                           // server side: controller number the owner joined with
    uint8_t button[SORVIK_MAX_BUTTONS]; // 0 or 1 each
    float axis[SORVIK_MAX_AXES];        // -1 to 1
    uint8_t bits[2];                    // the buttons packed as bits
};

struct SORVIK_MOUSE {
    int player;      // slot, -1 none
    int port;        // server side: controller number
    int16_t x, y, z; // pointer position
    uint8_t buttons; // button bits
};

struct SORVIK_CONTENT_LIST {
    uint32_t content[SORVIK_MAX_CONTENT]; // content ids (file checksums in the game)
    int count;                            // ids in use
};

// Requests this machine sent about one slot's state that the server has not
// answered yet, oldest first, each by its key (a payload's hash, a content
// id). The server answers each accepted request once, in the order sent.
struct SORVIK_UNANSWERED {
    uint64_t key[SORVIK_MAX_UNANSWERED];
    int count;
};

struct SORVIK_GAME_PLAYER {
    int playing;                                             // the slot is taken
    char name[SORVIK_NAME_SIZE];                             // player name
    uint32_t selected_content[SORVIK_MAX_CONTENT_ROWS];      // chosen id per row, 0 none
    int selected_content_index[SORVIK_MAX_CONTENT_ROWS];     // its position in the local list
    int *option[SORVIK_MAX_OPTIONS];                         // registered player option addresses
    int option_value[SORVIK_MAX_OPTIONS];                    // values as stored by the server
    int options;                                             // number of player options
    int local;                                               // played from this machine
    int client;                                              // server side: owning client slot
    SORVIK_UNANSWERED options_sent;                          // client side: a local slot's options sent
    SORVIK_UNANSWERED content_sent[SORVIK_MAX_CONTENT_ROWS]; // client side: content asked for, per row
};

struct SORVIK_CONTROLLER_ORDER {
    int player;     // slot the controller drove at the start, -1 none
    int controller; // local controller index
};

struct SORVIK_HELD_MESSAGE {
    int type;  // 4 remove player, 15 pause, 16 resume or 17 end
    int slot;  // the removed slot (type 4)
    int frame; // takes effect once this many frames of the match are read
};

struct SORVIK_GAME {
    int type;                                                         // SORVIK_GAME_TYPE_*
    int state;                                                        // SORVIK_GAME_STATE_*
    char name[SORVIK_NAME_SIZE];                                      // name and version, compared by the hello
    SORVIK_GAME_PLAYER *player[SORVIK_MAX_PLAYERS];                   // the first `players` exist
    int players;                                                      // number of player slots
    int player_count;                                                 // slots now playing
    SORVIK_CONTROLLER *controller[SORVIK_MAX_CONTROLLERS];            // this machine's controllers (type 0)
    SORVIK_MOUSE *mouse[SORVIK_MAX_CONTROLLERS];                      // this machine's pointers (types 1, 2)
    SORVIK_CONTROLLER *player_controller[SORVIK_MAX_PLAYERS];         // decoded input per slot (type 0)
    SORVIK_MOUSE *player_mouse[SORVIK_MAX_PLAYERS];                   // pointer input per slot (type 2)
    int *option[SORVIK_MAX_OPTIONS];                                  // registered game option addresses
    int option_value[SORVIK_MAX_OPTIONS];                             // values as stored by the server
    int options;                                                      // number of options
    SORVIK_CONTENT_LIST *local_content_list[SORVIK_MAX_CONTENT_ROWS]; // content this machine has
    SORVIK_CONTENT_LIST *content_list[SORVIK_MAX_CONTENT_ROWS];       // content every player may choose
    SORVIK_SERVER *server;                                            // server side: the server it is opened on
    SORVIK_CLIENT *client;                                            // attached client; NULL for a local game
    SORVIK_MESSAGE_CALLBACK callback;                                 // the game's message callback, may be NULL
    SORVIK_CONTENT_LIST *player_content_list[SORVIK_MAX_PLAYERS][SORVIK_MAX_CONTENT_ROWS]; // server: per slot
    SORVIK_CONTENT_LIST *master_content_list[SORVIK_MAX_CONTENT_ROWS]; // server: ids every player has
    int controllers;                                                   // number of local controllers
    int buttons;                                                       // buttons per controller (0 to 16)
    int axes;                                                          // axes per controller (0 to 8)
    int max_buffer_frames;                                             // input buffer length in frames
    SORVIK_INPUT_BUFFER *input_buffer;                                 // frames of the running match; NULL when off
    bool overflow_reported; // client: the ring's gap was reported (once a match)
    int current_player;     // type 2: whose turn it is
    SORVIK_CONTROLLER_ORDER controller_order[SORVIK_MAX_CONTROLLERS]; // local controllers by slot
    SORVIK_SERIAL_DATA *serial_data;                                  // the game's serializer
    SORVIK_HELD_MESSAGE held[SORVIK_MAX_HELD];                        // client: messages waiting for their frame
    int held_count;                                                   // entries of held in use
};

// The client-side game the client's handler works on, and the server's.
extern SORVIK_GAME *sorvik_current_game;
extern SORVIK_GAME *sorvik_current_server_game;

// Set-up.
SORVIK_GAME *sorvik_create_game(const char *name, int type, int players, int controllers,
                                SORVIK_MESSAGE_CALLBACK callback);
void sorvik_setup_game_controllers(SORVIK_GAME *game, int buttons, int axes, int max_buffer_frames);
void sorvik_destroy_game(SORVIK_GAME *game);
void sorvik_reset_game(SORVIK_GAME *game);
void sorvik_select_game(SORVIK_GAME *game);
int sorvik_add_game_option(SORVIK_GAME *game, int *option);
int sorvik_add_player_option(SORVIK_GAME *game, int slot, int *option);
int sorvik_add_game_content(SORVIK_GAME *game, int row, uint32_t id);
void sorvik_reset_game_content(SORVIK_GAME *game, int row);

// Connections.
int sorvik_open_game_server(SORVIK_GAME *game, SORVIK_SERVER *server, int port, int max_clients);
int sorvik_connect_to_game_server(SORVIK_GAME *game, SORVIK_CLIENT *client, const char *host, int port);
// The second half of sorvik_connect_to_game_server, for a client connected
// by other means: greets the server and makes `game` the client's game.
void sorvik_greet_game_server(SORVIK_GAME *game, SORVIK_CLIENT *client);
void sorvik_disconnect_from_game_server(SORVIK_GAME *game, SORVIK_CLIENT *client);
// Client side: the game drops the match it was told of (one it cannot run,
// or a session that ended): off, without its input buffer or the messages
// held for its frames. What the server still sends for that match finds the
// game in the lobby and is not taken; nothing of it reaches a later match.
void sorvik_drop_game_match(SORVIK_GAME *game);

// Players.
void sorvik_connect_to_game(SORVIK_GAME *game, int controller, int slot);
void sorvik_disconnect_from_game(SORVIK_GAME *game, int controller, int slot);
void sorvik_watch_game(SORVIK_GAME *game);
void sorvik_leave_game(SORVIK_GAME *game);

// Options and content.
void sorvik_update_game_option(SORVIK_GAME *game, int *option);
void sorvik_update_game_options(SORVIK_GAME *game);
void sorvik_update_player_options(SORVIK_GAME *game, int slot);
void sorvik_select_game_content(SORVIK_GAME *game, int slot, int row, uint32_t id);

// Game state.
int sorvik_start_game(SORVIK_GAME *game);
void sorvik_pause_game(SORVIK_GAME *game);
void sorvik_resume_game(SORVIK_GAME *game);
void sorvik_end_game(SORVIK_GAME *game);
void sorvik_select_player(SORVIK_GAME *game, int slot);

// Lock-step input.
void sorvik_update_game(SORVIK_GAME *game, int send);
int sorvik_encode_game_input(SORVIK_GAME *game, unsigned char *buffer);
void sorvik_decode_game_input();
void sorvik_update_game_server(SORVIK_SERVER *server, SORVIK_GAME *game);
void sorvik_game_logic(SORVIK_GAME *game);

// Shared deterministic random numbers.
extern uint32_t sorvik_random_seed;
void sorvik_srand(uint32_t seed);
int sorvik_rand();
double sorvik_drand();

// Helpers shared by the game's local path and the message handlers.
int sorvik_game_player_width(const SORVIK_GAME *game); // frame bytes per player
int sorvik_game_frame_size(const SORVIK_GAME *game);   // frame bytes for the players now playing
void sorvik_build_controller_order(SORVIK_GAME *game);
// Makes a fresh input buffer for a starting match (and, for a controllers
// game, the order its local controllers are sent in); 0 when it cannot be made.
int sorvik_make_input_buffer(SORVIK_GAME *game);
// Reads one pointer's axes and buttons of a mouse game's frame into `m`.
void sorvik_read_mouse_input(SORVIK_GAME *game, SORVIK_SERIAL_DATA *sd, SORVIK_MOUSE *m);
int sorvik_game_slot_valid(const SORVIK_GAME *game, int slot);
unsigned char sorvik_encode_axis(float value);
float sorvik_decode_axis(unsigned char b);
// Reads one player's input (axes, button bytes) into a controller record.
int sorvik_read_player_input(SORVIK_GAME *game, SORVIK_SERIAL_DATA *sd, SORVIK_CONTROLLER *c);
// Writes one controller record's input; the bits fields are refreshed when pack is set.
int sorvik_write_player_input(SORVIK_GAME *game, SORVIK_SERIAL_DATA *sd, SORVIK_CONTROLLER *c, int pack);
SORVIK_CONTENT_LIST *sorvik_create_content_list();
// Writes a content list's count and ids.
void sorvik_put_content_list(SORVIK_SERIAL_DATA *sd, const SORVIK_CONTENT_LIST *list);
// Reads a count and ids into *list (made when missing); 0, with *list's ids
// and count unchanged, when the count is out of bounds or the ids do not fit.
int sorvik_get_content_list(SORVIK_SERIAL_DATA *sd, SORVIK_CONTENT_LIST **list);
// Reads a count and that many option values; the count, or -1 when it is out
// of bounds or the values are cut short.
int sorvik_get_option_values(SORVIK_SERIAL_DATA *sd, int32_t values[SORVIK_MAX_OPTIONS]);
// The payloads a client's request and the server's answer share, written by
// both sides here, so that the answer echoes the request byte for byte.
// PLAYER_OPTIONS: [w slot][text name][w count][l value] x count.
void sorvik_put_player_options(SORVIK_SERIAL_DATA *sd, int slot, const char *name, int count, const int *value);
// SELECT_CONTENT: [w slot][w row][l id].
void sorvik_put_content_selection(SORVIK_SERIAL_DATA *sd, int slot, int row, uint32_t id);
// Client side: applies the held messages due once `frame` frames are read
// (all of them with -1), each followed by the client's channel callback.
void sorvik_apply_held_messages(SORVIK_GAME *game, int frame);
int sorvik_find_content(const SORVIK_CONTENT_LIST *list, uint32_t id);
// The key of a player options payload among the requests sent (FNV-1a).
uint64_t sorvik_payload_key(const unsigned char *data, int size);
// Notes a request sent; the oldest is forgotten when the record is full.
void sorvik_note_request(SORVIK_UNANSWERED *sent, uint64_t key);
// What a server message about a slot's state answers: -1 nothing is
// unanswered; 1 the newest request (every request up to it is answered);
// 0 an older state: it answers an older request (those up to it are
// answered, newer ones are not) or none, and the newest still stands.
int sorvik_answer_request(SORVIK_UNANSWERED *sent, uint64_t key);
// Forgets every unanswered request of a slot (it left, joined or the game reset).
void sorvik_forget_requests(SORVIK_GAME_PLAYER *p);
// Whether a local slot has requests the server has not answered.
int sorvik_requests_unanswered(const SORVIK_GAME *game, int slot);
// Sends a local slot's newest unanswered requests again (its options as they
// are now, and per content row the newest id asked for) and forgets the
// older ones: for a request the server refused, which gets no answer. An
// older answer that still comes counts as older.
void sorvik_resend_requests(SORVIK_GAME *game, int slot);
