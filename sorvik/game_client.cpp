// The client's side of the game channel: every message from the server is
// applied to sorvik_current_game before the client's channel callback (the
// game's message callback once the hello is accepted) sees it. Payloads as
// sent by the server:
//   0 CONNECT [w controller][w slot]   1 CONNECT_FAILED (the request)
//   2 DISCONNECT [w controller]        3 ADD_PLAYER [w slot][text]
//   4 REMOVE_PLAYER [w slot]           6 PLAYER_OPTIONS [w slot][text][w count][l value] x count
//   7 ASSIGN_MASTER, 8 SPECTATE, 10 LEAVE
//   11 CONTENT_LIST [w row][w n][l id] x n   12 SELECT_CONTENT [w slot][w row][l id]
//   13 GAME_OPTIONS [w count][l value] x count
//   14 START 15 PAUSE 16 RESUME 17 END 18 INPUT (one frame) 19 REPEAT_INPUT
//   20 SELECT_PLAYER [w slot]  21 CHECK_ID (echo)  22 CHECK_ID_FAIL [text]
//   23 GAME_OPTION [w index][l value]
// Every payload goes through the bounded reader; a message that does not fit
// its layout or the game's bounds changes nothing.
//
// A local slot's name and options are this machine's own: the server only
// stores and passes on what it was sent, and its 6 for such a slot is an
// answer. Over a slow link the answers of older requests arrive after newer
// changes; taken as they come they would put the slot back to a state its
// player has left, and the game would then send that state on. So a 6 for a
// local slot changes nothing here. The requests are matched, in order,
// against the answers (the server echoes each accepted request once,
// unchanged): while some are unanswered, the game hears only the answer of
// the newest; with none unanswered, what the server holds is what was sent
// last, and the game hears its copies (a further join of this machine
// brings one of every slot). A 12 is stored as it comes, by every machine
// alike (a match starts from the server's selections), and the game hears
// of it by the same rule, per slot and row.
#include <string.h>

#include "sorvik/game.h"
#include "sorvik/game_message.h"

static int game_local_controller_slot(const SORVIK_GAME *g, int slot)
{
    for (int i = 0; i < g->controllers; i++) {
        if (g->type == SORVIK_GAME_TYPE_CONTROLLERS && g->controller[i]->player == slot) {
            return 1;
        }
        if (g->type == SORVIK_GAME_TYPE_MOUSE && g->mouse[i]->player == slot) {
            return 1;
        }
    }
    return 0;
}

// Applies a frame-ordered message to the game.
static void game_apply_ordered(SORVIK_GAME *g, int type, int slot)
{
    switch (type) {
    case SORVIK_GAME_MESSAGE_REMOVE_PLAYER:
        if (g->player[slot]->playing) {
            g->player[slot]->playing = 0;
            g->player_count--;
        }
        sorvik_forget_requests(g->player[slot]);
        break;
    case SORVIK_GAME_MESSAGE_PAUSE:
        // Unread frames stay: every machine consumes each frame of the match.
        g->state = SORVIK_GAME_STATE_PAUSED;
        break;
    case SORVIK_GAME_MESSAGE_RESUME:
        g->state = SORVIK_GAME_STATE_PLAYING;
        break;
    case SORVIK_GAME_MESSAGE_END:
        g->state = SORVIK_GAME_STATE_OFF;
        sorvik_destroy_input_buffer(g->input_buffer);
        g->input_buffer = NULL;
        break;
    }
}

void sorvik_apply_held_messages(SORVIK_GAME *g, int frame)
{
    // One at a time from the front: a callback may poll again and add more.
    while (g->held_count > 0 && (frame < 0 || g->held[0].frame <= frame)) {
        SORVIK_HELD_MESSAGE h = g->held[0];
        g->held_count--;
        memmove(g->held, g->held + 1, sizeof(SORVIK_HELD_MESSAGE) * (size_t)g->held_count);
        game_apply_ordered(g, h.type, h.slot);
        SORVIK_CLIENT *client = g->client;
        if (client && client->channel_callback[SORVIK_CHANNEL_GAME]) {
            unsigned char payload[2] = {0, 0};
            SORVIK_SERIAL_DATA sd;
            sorvik_serialize(&sd, payload, sizeof(payload));
            int size = 0;
            if (h.type == SORVIK_GAME_MESSAGE_REMOVE_PLAYER) {
                sorvik_putw(&sd, h.slot);
                size = 2;
            }
            SORVIK_MESSAGE message = {h.type, payload, size, NULL};
            client->channel_callback[SORVIK_CHANNEL_GAME](&message);
        }
    }
}

// Tells the server once a match that this machine lost part of the stream
// and stops at the gap: the server then takes its players out.
static void game_report_gap(SORVIK_CLIENT *client, SORVIK_GAME *g)
{
    if (!g->overflow_reported && client) {
        g->overflow_reported = true;
        sorvik_send_client_packet(client, SORVIK_CHANNEL_GAME,
                                  sorvik_build_packet(SORVIK_GAME_MESSAGE_INPUT_OVERFLOW, NULL, 0));
    }
}

// Removal, pause, resume and end during a match: while frames sent before
// them wait unread, they are held (the game's callback too) until those
// frames are consumed, so every machine sees them between the same two
// frames. Returns 1 when applied now. A message that finds the held list
// full cannot keep its place in the stream any more than a frame the full
// ring cannot keep: the ring takes no later frame, this machine runs what
// it kept and stops there (as for a lost frame), and the message is not
// applied out of its order.
static int game_ordered(SORVIK_GAME *g, int type, int slot)
{
    SORVIK_INPUT_BUFFER *ib = g->input_buffer;
    if (ib && (ib->frames > 0 || g->held_count > 0)) {
        if (g->held_count >= SORVIK_MAX_HELD) {
            ib->gap = 1;
            game_report_gap(g->client, g);
            return 0;
        }
        SORVIK_HELD_MESSAGE *h = &g->held[g->held_count++];
        h->type = type;
        h->slot = slot;
        h->frame = ib->frames_written;
        return 0;
    }
    sorvik_apply_held_messages(g, -1);
    game_apply_ordered(g, type, slot);
    return 1;
}

// 4 REMOVE_PLAYER.
static int game_remove_player(SORVIK_CLIENT *client, SORVIK_GAME *g, int slot)
{
    SORVIK_GAME_PLAYER *p = g->player[slot];
    // The master role leaves with this machine's last player, as on the server.
    if (p->playing && p->local && client->master) {
        int others = 0;
        for (int i = 0; i < g->players; i++) {
            others |= i != slot && g->player[i]->playing && g->player[i]->local;
        }
        if (!others) {
            client->master = 0;
        }
    }
    return game_ordered(g, SORVIK_GAME_MESSAGE_REMOVE_PLAYER, slot);
}

static void game_send_content_lists(SORVIK_CLIENT *client, SORVIK_GAME *g, int slot)
{
    for (int row = 0; row < SORVIK_MAX_CONTENT_ROWS; row++) {
        const SORVIK_CONTENT_LIST *list = g->local_content_list[row];
        if (!list || list->count == 0) {
            continue;
        }
        unsigned char buffer[SORVIK_MAX_PAYLOAD];
        SORVIK_SERIAL_DATA *sd = g->serial_data;
        sorvik_serialize(sd, buffer, sizeof(buffer));
        sorvik_putw(sd, slot);
        sorvik_putw(sd, row);
        sorvik_put_content_list(sd, list);
        sorvik_send_client_packet(client, SORVIK_CHANNEL_GAME,
                                  sorvik_create_packet(SORVIK_GAME_MESSAGE_CONTENT_LIST, sd));
    }
}

static int game_apply_client_message(SORVIK_CLIENT *client, SORVIK_GAME *g, SORVIK_MESSAGE *message);

// Where each server message has a meaning: a message that arrives in any
// other phase is dropped before it touches the game, and neither the game
// nor its callback hears of it. The phase is the client's as the server
// ordered it: held messages count as taken, so a pause held behind unread
// frames already makes the match paused here.
//   W waiting for the hello's answer (the game not attached to this client,
//   no answer yet), L lobby (attached, no match), P a match running, Z the
//   match paused; a detached client (refused, or answered while its game is
//   attached to none or another client) takes nothing.
// A match being loaded needs no column: the keep-alive thread only services
// the connection meanwhile, and what arrives waits for the next poll.
// The game's callback adds what only the game knows: pause and resume move
// its screens only around a loaded match.
#define W (1 << SORVIK_CLIENT_PHASE_WAITING)
#define L (1 << SORVIK_CLIENT_PHASE_LOBBY)
#define P (1 << SORVIK_CLIENT_PHASE_PLAYING)
#define Z (1 << SORVIK_CLIENT_PHASE_PAUSED)
static const unsigned char client_message_phases[SORVIK_GAME_MESSAGE_INPUT_OVERFLOW + 1] = {
    L,             //  0 CONNECT: joins are taken with no match only
    L | P | Z,     //  1 CONNECT_FAILED: a join refused
    L | P | Z,     //  2 DISCONNECT: a controller's leave
    L | P | Z,     //  3 ADD_PLAYER (a watcher hears the players mid-match)
    L | P | Z,     //  4 REMOVE_PLAYER
    0,             //  5 (a request only)
    L | P | Z,     //  6 PLAYER_OPTIONS
    L | P | Z,     //  7 ASSIGN_MASTER
    L | P | Z,     //  8 SPECTATE
    0,             //  9 (a request only)
    L | P | Z,     // 10 LEAVE
    L | P | Z,     // 11 CONTENT_LIST
    L | P | Z,     // 12 SELECT_CONTENT
    L | P | Z,     // 13 GAME_OPTIONS
    L,             // 14 START: only with no match
    P,             // 15 PAUSE: only a running match
    Z,             // 16 RESUME: only a paused match
    P | Z,         // 17 END: only a match that exists
    P,             // 18 INPUT: frames of a running match (into its buffer)
    P,             // 19 REPEAT_INPUT
    L | P | Z,     // 20 SELECT_PLAYER
    W,             // 21 CHECK_ID: the hello's answer, once
    W | L | P | Z, // 22 CHECK_ID_FAIL: the refusal; after the answer it ends the session
    L | P | Z,     // 23 GAME_OPTION
    0,             // 24 INPUT_OVERFLOW (a report only)
};
// The program's own types (SORVIK_GAME_MESSAGE_OWN up, relayed by the server): attached only.
static const unsigned char client_own_message_phases = L | P | Z;
#undef W
#undef L
#undef P
#undef Z

int sorvik_client_message_accepted(int phase, int type)
{
    if (phase < 0 || phase >= SORVIK_CLIENT_PHASES || type < 0) {
        return 0;
    }
    int phases = type <= SORVIK_GAME_MESSAGE_INPUT_OVERFLOW ? client_message_phases[type]
                 : type >= SORVIK_GAME_MESSAGE_OWN          ? client_own_message_phases
                                                            : 0;
    return (phases >> phase) & 1;
}

int sorvik_client_phase(const SORVIK_CLIENT *client, const SORVIK_GAME *g)
{
    // Attached by the answer (or by a caller that attaches by hand).
    if (g->client != client) {
        return client->hello == 0 ? SORVIK_CLIENT_PHASE_WAITING : SORVIK_CLIENT_PHASE_DETACHED;
    }
    // The state once the held messages have been applied.
    int state = g->state;
    for (int i = 0; i < g->held_count; i++) {
        switch (g->held[i].type) {
        case SORVIK_GAME_MESSAGE_PAUSE:
            state = SORVIK_GAME_STATE_PAUSED;
            break;
        case SORVIK_GAME_MESSAGE_RESUME:
            state = SORVIK_GAME_STATE_PLAYING;
            break;
        case SORVIK_GAME_MESSAGE_END:
            state = SORVIK_GAME_STATE_OFF;
            break;
        }
    }
    if (state == SORVIK_GAME_STATE_PLAYING) {
        return SORVIK_CLIENT_PHASE_PLAYING;
    }
    return state == SORVIK_GAME_STATE_PAUSED ? SORVIK_CLIENT_PHASE_PAUSED : SORVIK_CLIENT_PHASE_LOBBY;
}

int sorvik_handle_client_game_message(SORVIK_CLIENT *client, SORVIK_MESSAGE *message)
{
    SORVIK_GAME *g = sorvik_current_game;
    if (!g) {
        return 1;
    }
    if (!sorvik_client_message_accepted(sorvik_client_phase(client, g), message->type)) {
        return 0;
    }
    int delivered = game_apply_client_message(client, g, message);
    switch (message->type) {
    case SORVIK_GAME_MESSAGE_START:
    case SORVIK_GAME_MESSAGE_PAUSE:
    case SORVIK_GAME_MESSAGE_RESUME:
    case SORVIK_GAME_MESSAGE_END:
    case SORVIK_GAME_MESSAGE_CHECK_ID_FAIL:
        return delivered ? 2 : 0;
    default:
        return delivered;
    }
}

// ---- the effect of an accepted message on the game (see the file's head) ----
// One handler per message type, each reading its payload from `sd`; what a
// handler returns is what the callbacks hear (0: nothing now, 1: deliver).

typedef int (*CLIENT_MESSAGE_HANDLER)(SORVIK_CLIENT *client, SORVIK_GAME *g, SORVIK_MESSAGE *message,
                                      SORVIK_SERIAL_DATA *sd);

static int client_on_connect(SORVIK_CLIENT *client, SORVIK_GAME *g, SORVIK_MESSAGE *, SORVIK_SERIAL_DATA *sd)
{
    int16_t a = 0, b = 0;
    sorvik_getw(sd, &a);
    sorvik_getw(sd, &b);
    if (sd->error || a < 0 || a >= g->controllers || !sorvik_game_slot_valid(g, b) ||
        g->state != SORVIK_GAME_STATE_OFF) {
        return 1;
    }
    if (g->type == SORVIK_GAME_TYPE_CONTROLLERS) {
        g->controller[a]->player = b;
    } else {
        g->mouse[a]->player = b;
    }
    game_send_content_lists(client, g, b);
    return 1;
}

static int client_on_disconnect(SORVIK_CLIENT *client, SORVIK_GAME *g, SORVIK_MESSAGE *, SORVIK_SERIAL_DATA *sd)
{
    int16_t a = 0;
    if (!sorvik_getw(sd, &a) || a < 0 || a >= g->controllers) {
        return 1;
    }
    if (g->type == SORVIK_GAME_TYPE_CONTROLLERS) {
        g->controller[a]->player = -1;
    } else {
        g->mouse[a]->player = -1;
    }
    int others = 0;
    for (int i = 0; i < g->controllers; i++) {
        others |= g->type == SORVIK_GAME_TYPE_CONTROLLERS ? g->controller[i]->player >= 0 : g->mouse[i]->player >= 0;
    }
    if (client->master && (!others || g->type == SORVIK_GAME_TYPE_NO_INPUT)) {
        client->master = 0;
    }
    return 1;
}

static int client_on_add_player(SORVIK_CLIENT *, SORVIK_GAME *g, SORVIK_MESSAGE *, SORVIK_SERIAL_DATA *sd)
{
    int16_t a = 0;
    char name[SORVIK_NAME_SIZE];
    sorvik_getw(sd, &a);
    sorvik_get_text(sd, name, sizeof(name));
    if (sd->error || !sorvik_game_slot_valid(g, a)) {
        return 1;
    }
    SORVIK_GAME_PLAYER *p = g->player[a];
    // A local player's name is its own: a further join of this machine
    // hears every slot with its owner's screen name.
    if (!p->playing || !p->local) {
        memcpy(p->name, name, sizeof(name));
    }
    if (!p->playing) {
        sorvik_forget_requests(p);
        p->playing = 1;
        g->player_count++;
        if (g->type == SORVIK_GAME_TYPE_CONTROLLERS) {
            memset(g->player_controller[a], 0, sizeof(SORVIK_CONTROLLER));
            g->player_controller[a]->player = a;
        } else if (g->type == SORVIK_GAME_TYPE_MOUSE) {
            memset(g->player_mouse[a], 0, sizeof(SORVIK_MOUSE));
            g->player_mouse[a]->player = a;
        }
        p->local = game_local_controller_slot(g, a);
    }
    return 1;
}

static int client_on_remove_player(SORVIK_CLIENT *client, SORVIK_GAME *g, SORVIK_MESSAGE *, SORVIK_SERIAL_DATA *sd)
{
    int16_t a = 0;
    if (!sorvik_getw(sd, &a) || !sorvik_game_slot_valid(g, a)) {
        return 1;
    }
    return game_remove_player(client, g, a);
}

static int client_on_player_options(SORVIK_CLIENT *, SORVIK_GAME *g, SORVIK_MESSAGE *message, SORVIK_SERIAL_DATA *sd)
{
    int16_t a = 0, b = 0;
    char name[SORVIK_NAME_SIZE];
    int32_t values[SORVIK_MAX_OPTIONS];
    sorvik_getw(sd, &a);
    sorvik_get_text(sd, name, sizeof(name));
    sorvik_getw(sd, &b);
    if (sd->error || !sorvik_game_slot_valid(g, a) || b < 0 || b > SORVIK_MAX_OPTIONS) {
        return 1;
    }
    for (int i = 0; i < b; i++) {
        sorvik_getl(sd, &values[i]);
    }
    if (sd->error) {
        return 1;
    }
    SORVIK_GAME_PLAYER *p = g->player[a];
    if (p->playing && p->local) {
        return sorvik_answer_request(&p->options_sent, sorvik_payload_key(message->data, message->data_size)) != 0;
    }
    memcpy(p->name, name, sizeof(name));
    for (int i = 0; i < b && i < p->options; i++) {
        if (p->option[i]) {
            *p->option[i] = values[i];
        }
    }
    return 1;
}

static int client_on_assign_master(SORVIK_CLIENT *client, SORVIK_GAME *, SORVIK_MESSAGE *, SORVIK_SERIAL_DATA *)
{
    client->master = 1;
    return 1;
}

static int client_on_spectate(SORVIK_CLIENT *client, SORVIK_GAME *, SORVIK_MESSAGE *, SORVIK_SERIAL_DATA *)
{
    client->watching = 1;
    return 1;
}

static int client_on_leave(SORVIK_CLIENT *client, SORVIK_GAME *, SORVIK_MESSAGE *, SORVIK_SERIAL_DATA *)
{
    client->watching = 0;
    return 1;
}

static int client_on_content_list(SORVIK_CLIENT *, SORVIK_GAME *g, SORVIK_MESSAGE *, SORVIK_SERIAL_DATA *sd)
{
    int16_t a = 0;
    sorvik_getw(sd, &a);
    if (!sd->error && a >= 0 && a < SORVIK_MAX_CONTENT_ROWS) {
        sorvik_get_content_list(sd, &g->content_list[a]);
    }
    return 1;
}

static int client_on_select_content(SORVIK_CLIENT *, SORVIK_GAME *g, SORVIK_MESSAGE *, SORVIK_SERIAL_DATA *sd)
{
    int16_t a = 0, b = 0;
    uint32_t id;
    sorvik_getw(sd, &a);
    sorvik_getw(sd, &b);
    sorvik_getul(sd, &id);
    if (sd->error || !sorvik_game_slot_valid(g, a) || b < 0 || b >= SORVIK_MAX_CONTENT_ROWS) {
        return 1;
    }
    g->player[a]->selected_content[b] = id;
    int index = sorvik_find_content(g->local_content_list[b], id);
    if (index >= 0) {
        g->player[a]->selected_content_index[b] = index;
    }
    return sorvik_answer_request(&g->player[a]->content_sent[b], id) != 0;
}

static int client_on_game_options(SORVIK_CLIENT *, SORVIK_GAME *g, SORVIK_MESSAGE *, SORVIK_SERIAL_DATA *sd)
{
    int32_t values[SORVIK_MAX_OPTIONS];
    int count = sorvik_get_option_values(sd, values);
    for (int i = 0; i < count && i < g->options; i++) {
        if (g->option[i]) {
            *g->option[i] = values[i];
        }
    }
    return 1;
}

static int client_on_start(SORVIK_CLIENT *, SORVIK_GAME *g, SORVIK_MESSAGE *, SORVIK_SERIAL_DATA *)
{
    sorvik_apply_held_messages(g, -1);
    g->state = SORVIK_GAME_STATE_PLAYING;
    sorvik_make_input_buffer(g);
    return 1;
}

// PAUSE, RESUME and END: each at the frame the server ordered it.
static int client_on_ordered(SORVIK_CLIENT *, SORVIK_GAME *g, SORVIK_MESSAGE *message, SORVIK_SERIAL_DATA *)
{
    return game_ordered(g, message->type, 0);
}

static int client_on_input(SORVIK_CLIENT *client, SORVIK_GAME *g, SORVIK_MESSAGE *message, SORVIK_SERIAL_DATA *)
{
    SORVIK_INPUT_BUFFER *ib = g->input_buffer;
    if (!ib || message->data_size < ib->frame_size) {
        return 1;
    }
    // Every machine runs every frame of the match, in order. A frame the
    // full ring cannot keep is a gap: no later frame is taken, so this
    // machine runs the frames before it and stops there, and the server,
    // told once, takes this machine's players out (every other machine
    // at the one frame the removal follows). A later frame run in the
    // lost one's place would put this machine out of step.
    if (!sorvik_keep_input_buffer_frame(ib, message->data)) {
        game_report_gap(client, g);
    }
    return 1;
}

static int client_on_repeat_input(SORVIK_CLIENT *, SORVIK_GAME *g, SORVIK_MESSAGE *, SORVIK_SERIAL_DATA *)
{
    if (g->type == SORVIK_GAME_TYPE_MOUSE && g->input_buffer) {
        sorvik_duplicate_input_buffer_frame(g->input_buffer);
    }
    return 1;
}

static int client_on_select_player(SORVIK_CLIENT *, SORVIK_GAME *g, SORVIK_MESSAGE *, SORVIK_SERIAL_DATA *sd)
{
    int16_t a = 0;
    if (sorvik_getw(sd, &a) && sorvik_game_slot_valid(g, a)) {
        g->current_player = a;
    }
    return 1;
}

static int client_on_check_id(SORVIK_CLIENT *client, SORVIK_GAME *g, SORVIK_MESSAGE *, SORVIK_SERIAL_DATA *)
{
    client->hello = 1;
    g->client = client;
    if (g->callback) {
        client->channel_callback[SORVIK_CHANNEL_GAME] = g->callback;
    }
    return 1;
}

static int client_on_check_id_fail(SORVIK_CLIENT *client, SORVIK_GAME *g, SORVIK_MESSAGE *, SORVIK_SERIAL_DATA *)
{
    client->hello = -1;
    if (g->callback) {
        client->channel_callback[SORVIK_CHANNEL_GAME] = g->callback;
    }
    g->client = NULL;
    return 1;
}

static int client_on_game_option(SORVIK_CLIENT *, SORVIK_GAME *g, SORVIK_MESSAGE *, SORVIK_SERIAL_DATA *sd)
{
    int16_t a = 0;
    int32_t value;
    sorvik_getw(sd, &a);
    sorvik_getl(sd, &value);
    if (!sd->error && a >= 0 && a < g->options && g->option[a]) {
        *g->option[a] = value;
    }
    return 1;
}

// The handler of each type the phase table lets in; NULL: the message
// changes nothing here and is delivered as it is (CONNECT_FAILED, and the
// program's own types).
static const CLIENT_MESSAGE_HANDLER client_message_handler[SORVIK_GAME_MESSAGE_INPUT_OVERFLOW + 1] = {
    client_on_connect,        //  0 CONNECT
    NULL,                     //  1 CONNECT_FAILED
    client_on_disconnect,     //  2 DISCONNECT
    client_on_add_player,     //  3 ADD_PLAYER
    client_on_remove_player,  //  4 REMOVE_PLAYER
    NULL,                     //  5 (a request only)
    client_on_player_options, //  6 PLAYER_OPTIONS
    client_on_assign_master,  //  7 ASSIGN_MASTER
    client_on_spectate,       //  8 SPECTATE
    NULL,                     //  9 (a request only)
    client_on_leave,          // 10 LEAVE
    client_on_content_list,   // 11 CONTENT_LIST
    client_on_select_content, // 12 SELECT_CONTENT
    client_on_game_options,   // 13 GAME_OPTIONS
    client_on_start,          // 14 START
    client_on_ordered,        // 15 PAUSE
    client_on_ordered,        // 16 RESUME
    client_on_ordered,        // 17 END
    client_on_input,          // 18 INPUT
    client_on_repeat_input,   // 19 REPEAT_INPUT
    client_on_select_player,  // 20 SELECT_PLAYER
    client_on_check_id,       // 21 CHECK_ID
    client_on_check_id_fail,  // 22 CHECK_ID_FAIL
    client_on_game_option,    // 23 GAME_OPTION
    NULL,                     // 24 INPUT_OVERFLOW (a report only)
};

static int game_apply_client_message(SORVIK_CLIENT *client, SORVIK_GAME *g, SORVIK_MESSAGE *message)
{
    SORVIK_SERIAL_DATA *sd = g->serial_data;
    sorvik_serialize_message(sd, message);
    int type = message->type;
    CLIENT_MESSAGE_HANDLER handle =
        type >= 0 && type <= SORVIK_GAME_MESSAGE_INPUT_OVERFLOW ? client_message_handler[type] : NULL;
    return handle ? handle(client, g, message, sd) : 1;
}

int sorvik_connect_to_game_server(SORVIK_GAME *game, SORVIK_CLIENT *client, const char *host, int port)
{
    if (!sorvik_connect_client_to_server(client, host, port)) {
        return 0;
    }
    sorvik_greet_game_server(game, client);
    return 1;
}

void sorvik_greet_game_server(SORVIK_GAME *game, SORVIK_CLIENT *client)
{
    unsigned char buffer[SORVIK_MAX_PAYLOAD];
    SORVIK_SERIAL_DATA *sd = game->serial_data;
    sorvik_serialize(sd, buffer, sizeof(buffer));
    sorvik_put_text(sd, game->name);
    sorvik_send_client_packet(client, SORVIK_CHANNEL_GAME, sorvik_create_packet(SORVIK_GAME_MESSAGE_CHECK_ID, sd));
    client->hello = 0;
    sorvik_reset_game(game);
    sorvik_current_game = game;
}

void sorvik_disconnect_from_game_server(SORVIK_GAME *game, SORVIK_CLIENT *client)
{
    sorvik_disconnect_client_from_server(client);
    game->client = NULL;
    sorvik_reset_game(game);
    // A match left halfway leaves the game able to start again.
    sorvik_drop_game_match(game);
}

void sorvik_drop_game_match(SORVIK_GAME *game)
{
    game->state = SORVIK_GAME_STATE_OFF;
    game->held_count = 0;
    sorvik_destroy_input_buffer(game->input_buffer);
    game->input_buffer = NULL;
}
