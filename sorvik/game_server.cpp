// The server's side of the game channel: it decides on every request, changes
// its copy of the game (sorvik_current_server_game) and tells the clients
// concerned. Payloads (w 16-bit, l 32-bit, little-endian; texts counted
// [w n][n bytes] with n counting the zero byte):
//   0 CONNECT [w controller][w slot]      2 DISCONNECT [w controller][w slot]
//   6 PLAYER_OPTIONS [w slot][text][w count][l value] x count
//   8 SPECTATE, 10 LEAVE                  11 CONTENT_LIST [w slot][w row][w n][l id] x n
//   12 SELECT_CONTENT [w slot][w row][l id]  13 GAME_OPTIONS [w count][l value] x count
//   14 START 15 PAUSE 16 RESUME 17 END    18 INPUT (the sender's slots' input)
//   20 SELECT_PLAYER [w slot]             21 CHECK_ID [text]
//   23 GAME_OPTION [w index][l value]     24 INPUT_OVERFLOW
// Every payload is read through the bounded reader and a request that does
// not fit its layout or its bounds is ignored whole.
#include <stdlib.h>
#include <string.h>

#include "sorvik/game.h"
#include "sorvik/game_message.h"
#include "sorvik/server.h"

// Recipient sets, over the client slots in ascending order.
#define GAME_TO_PARTICIPANTS 1 // connected, with players or watching
#define GAME_TO_RECEIVERS    2 // connected, with players or watching since before the match

static int game_is_recipient(const SORVIK_CLIENT *c, int set)
{
    if (!c->peer || !c->hello) {
        return 0;
    }
    if (set == GAME_TO_PARTICIPANTS) {
        return c->players > 0 || c->watching != 0;
    }
    return c->players > 0 || c->watching == 1;
}

// One shared packet to every member of a set except `skip` (-1: nobody).
static void game_broadcast(SORVIK_SERVER *server, int set, int skip, ENetPacket *packet)
{
    if (!packet) {
        return;
    }
    for (int i = 0; i < server->max_clients; i++) {
        if (i != skip && game_is_recipient(server->client[i], set)) {
            sorvik_send_shared_packet(server->client[i]->peer, SORVIK_CHANNEL_GAME, packet);
        }
    }
    sorvik_release_packet(packet);
}

static void game_send_to(SORVIK_SERVER *server, int slot, ENetPacket *packet)
{
    sorvik_send_server_packet(server, slot, SORVIK_CHANNEL_GAME, packet);
}

static ENetPacket *game_add_player_packet(SORVIK_SERVER *server, SORVIK_GAME *g, int slot)
{
    unsigned char buffer[SORVIK_MAX_PAYLOAD];
    SORVIK_SERIAL_DATA *sd = server->serial_data;
    int owner = g->player[slot]->client;
    const char *name = owner >= 0 && owner < server->max_clients ? server->client[owner]->screen_name : "";
    sorvik_serialize(sd, buffer, sizeof(buffer));
    sorvik_putw(sd, slot);
    sorvik_put_text(sd, name);
    return sorvik_create_packet(SORVIK_GAME_MESSAGE_ADD_PLAYER, sd);
}

static ENetPacket *game_player_options_packet(SORVIK_SERVER *server, SORVIK_GAME *g, int slot)
{
    unsigned char buffer[SORVIK_MAX_PAYLOAD];
    SORVIK_SERIAL_DATA *sd = server->serial_data;
    SORVIK_GAME_PLAYER *p = g->player[slot];
    sorvik_serialize(sd, buffer, sizeof(buffer));
    sorvik_put_player_options(sd, slot, p->name, p->options, p->option_value);
    return sorvik_create_packet(SORVIK_GAME_MESSAGE_PLAYER_OPTIONS, sd);
}

static ENetPacket *game_content_list_packet(SORVIK_SERVER *server, const SORVIK_CONTENT_LIST *list, int row)
{
    unsigned char buffer[SORVIK_MAX_PAYLOAD];
    SORVIK_SERIAL_DATA *sd = server->serial_data;
    sorvik_serialize(sd, buffer, sizeof(buffer));
    sorvik_putw(sd, row);
    sorvik_put_content_list(sd, list);
    return sorvik_create_packet(SORVIK_GAME_MESSAGE_CONTENT_LIST, sd);
}

static ENetPacket *game_select_packet(SORVIK_SERVER *server, int slot, int row, uint32_t id)
{
    unsigned char buffer[8];
    SORVIK_SERIAL_DATA *sd = server->serial_data;
    sorvik_serialize(sd, buffer, sizeof(buffer));
    sorvik_put_content_selection(sd, slot, row, id);
    return sorvik_create_packet(SORVIK_GAME_MESSAGE_SELECT_CONTENT, sd);
}

static ENetPacket *game_slot_packet(SORVIK_SERVER *server, int type, int slot)
{
    unsigned char buffer[2];
    SORVIK_SERIAL_DATA *sd = server->serial_data;
    sorvik_serialize(sd, buffer, sizeof(buffer));
    sorvik_putw(sd, slot);
    return sorvik_create_packet(type, sd);
}

static ENetPacket *game_echo(SORVIK_MESSAGE *message)
{
    return sorvik_build_packet(message->type, message->data, message->data_size);
}

static int game_owns(const SORVIK_GAME *g, int slot, int sender)
{
    return sorvik_game_slot_valid(g, slot) && g->player[slot]->playing && g->player[slot]->client == sender;
}

// The master role goes to the owner of the lowest playing slot; with nobody
// playing nobody holds it, and the next first join takes it. Exactly one
// client is master afterwards, or none.
static void game_hand_over_master(SORVIK_SERVER *server, SORVIK_GAME *g)
{
    int owner = -1;
    for (int i = 0; i < g->players && owner < 0; i++) {
        if (g->player[i]->playing && g->player[i]->client >= 0 && g->player[i]->client < server->max_clients &&
            server->client[g->player[i]->client]->peer) {
            owner = g->player[i]->client;
        }
    }
    for (int i = 0; i < server->max_clients; i++) {
        server->client[i]->master = i == owner;
    }
    if (owner >= 0) {
        game_send_to(server, owner, sorvik_build_packet(SORVIK_GAME_MESSAGE_ASSIGN_MASTER, NULL, 0));
    }
}

static void game_make_master(SORVIK_SERVER *server, int slot)
{
    for (int i = 0; i < server->max_clients; i++) {
        server->client[i]->master = i == slot;
    }
    game_send_to(server, slot, sorvik_build_packet(SORVIK_GAME_MESSAGE_ASSIGN_MASTER, NULL, 0));
}

void sorvik_build_master_content_list(int row)
{
    SORVIK_GAME *g = sorvik_current_server_game;
    if (!g || row < 0 || row >= SORVIK_MAX_CONTENT_ROWS || !g->master_content_list[row]) {
        return;
    }
    SORVIK_CONTENT_LIST *master = g->master_content_list[row];
    master->count = 0;
    for (int i = 0; i < g->players; i++) {
        if (!g->player[i]->playing) {
            continue;
        }
        // A playing player without a list makes the master list empty.
        const SORVIK_CONTENT_LIST *own = g->player_content_list[i][row];
        if (!own || own->count == 0) {
            master->count = 0;
            return;
        }
    }
    for (int i = 0; i < g->players; i++) {
        if (!g->player[i]->playing) {
            continue;
        }
        const SORVIK_CONTENT_LIST *own = g->player_content_list[i][row];
        for (int k = 0; k < own->count; k++) {
            uint32_t id = own->content[k];
            int everyone = 1;
            for (int j = 0; j < g->players && everyone; j++) {
                everyone = !g->player[j]->playing || sorvik_find_content(g->player_content_list[j][row], id) >= 0;
            }
            if (everyone && sorvik_find_content(master, id) < 0 && master->count < SORVIK_MAX_CONTENT) {
                master->content[master->count++] = id;
            }
        }
        break; // the lowest playing slot's list gives the order
    }
}

static void game_rebuild_lists_and_tell(SORVIK_SERVER *server, SORVIK_GAME *g)
{
    for (int row = 0; row < SORVIK_MAX_CONTENT_ROWS; row++) {
        if (g->master_content_list[row]) {
            int before = g->master_content_list[row]->count;
            sorvik_build_master_content_list(row);
            if (g->master_content_list[row]->count != before) {
                game_broadcast(server, GAME_TO_PARTICIPANTS, -1,
                               game_content_list_packet(server, g->master_content_list[row], row));
            }
        }
    }
}

// The match ends for everyone: the frame receivers hear the end (all but
// `skip`, a client whose connection is gone, or -1), the game is off, and a
// client that began watching during the match receives the next one.
static void game_end_match(SORVIK_SERVER *server, SORVIK_GAME *g, int skip)
{
    game_broadcast(server, GAME_TO_RECEIVERS, skip, sorvik_build_packet(SORVIK_GAME_MESSAGE_END, NULL, 0));
    g->state = SORVIK_GAME_STATE_OFF;
    for (int i = 0; i < server->max_clients; i++) {
        if (server->client[i]->watching == 2) {
            server->client[i]->watching = 1;
        }
    }
    sorvik_destroy_input_buffer(g->input_buffer);
    g->input_buffer = NULL;
}

// A match that nobody plays any more has nobody to end it: it ends here.
static void game_end_if_nobody_plays(SORVIK_SERVER *server, SORVIK_GAME *g, int skip)
{
    if (g->player_count <= 0 && (g->state == SORVIK_GAME_STATE_PLAYING || g->state == SORVIK_GAME_STATE_PAUSED)) {
        game_end_match(server, g, skip);
    }
}

static void game_remove_slot(SORVIK_SERVER *server, SORVIK_GAME *g, int slot, int skip)
{
    game_broadcast(server, GAME_TO_PARTICIPANTS, skip,
                   game_slot_packet(server, SORVIK_GAME_MESSAGE_REMOVE_PLAYER, slot));
    g->player[slot]->playing = 0;
    g->player_count--;
}

static void game_connect(SORVIK_SERVER *server, SORVIK_GAME *g, int sender, SORVIK_MESSAGE *message)
{
    SORVIK_SERIAL_DATA *sd = server->serial_data;
    SORVIK_CLIENT *c = server->client[sender];
    int16_t controller, slot;
    sorvik_getw(sd, &controller);
    sorvik_getw(sd, &slot);
    if (sd->error) {
        return;
    }
    int refuse = g->state != SORVIK_GAME_STATE_OFF || g->type == SORVIK_GAME_TYPE_NO_INPUT || slot >= g->players ||
                 controller < 0 || controller >= g->controllers || c->players >= g->controllers;
    for (int i = 0; i < g->players && !refuse; i++) {
        SORVIK_GAME_PLAYER *p = g->player[i];
        SORVIK_CONTROLLER *pc = g->player_controller[i];
        if (g->type == SORVIK_GAME_TYPE_CONTROLLERS && p->playing && p->client == sender && pc->port == controller) {
            refuse = 1;
        }
    }
    int s = slot;
    if (!refuse && s < 0) {
        for (int i = 0; i < g->players && s < 0; i++) {
            if (!g->player[i]->playing) {
                s = i;
            }
        }
        refuse = s < 0;
    }
    if (!refuse && g->player[s]->playing) {
        refuse = 1;
    }
    if (refuse) {
        game_send_to(server, sender,
                     sorvik_build_packet(SORVIK_GAME_MESSAGE_CONNECT_FAILED, message->data, message->data_size));
        return;
    }
    SORVIK_GAME_PLAYER *p = g->player[s];
    p->playing = 1;
    if (g->type == SORVIK_GAME_TYPE_CONTROLLERS) {
        memset(g->player_controller[s], 0, sizeof(SORVIK_CONTROLLER));
        g->player_controller[s]->player = s;
        g->player_controller[s]->port = controller;
    } else {
        memset(g->player_mouse[s], 0, sizeof(SORVIK_MOUSE));
        g->player_mouse[s]->player = s;
        g->player_mouse[s]->port = controller;
    }
    memset(p->selected_content, 0, sizeof(p->selected_content));
    memset(p->selected_content_index, 0, sizeof(p->selected_content_index));

    unsigned char buffer[SORVIK_MAX_PAYLOAD];
    sorvik_serialize(sd, buffer, sizeof(buffer));
    sorvik_putw(sd, controller);
    sorvik_putw(sd, s);
    game_send_to(server, sender, sorvik_create_packet(SORVIK_GAME_MESSAGE_CONNECT, sd));
    c->players++;
    if (g->player_count == 0) {
        game_make_master(server, sender);
    }
    g->player_count++;
    p->client = sender;
    game_broadcast(server, GAME_TO_PARTICIPANTS, sender, game_add_player_packet(server, g, s));
    for (int i = 0; i < g->players; i++) {
        if (g->player[i]->playing) {
            game_send_to(server, sender, game_add_player_packet(server, g, i));
        }
    }
    sorvik_serialize(sd, buffer, sizeof(buffer));
    sorvik_putw(sd, g->options);
    for (int i = 0; i < g->options; i++) {
        sorvik_putl(sd, g->option_value[i]);
    }
    game_send_to(server, sender, sorvik_create_packet(SORVIK_GAME_MESSAGE_GAME_OPTIONS, sd));
    for (int i = 0; i < g->players; i++) {
        if (g->player[i]->playing) {
            game_send_to(server, sender, game_player_options_packet(server, g, i));
        }
    }
}

static void game_disconnect(SORVIK_SERVER *server, SORVIK_GAME *g, int sender)
{
    SORVIK_SERIAL_DATA *sd = server->serial_data;
    SORVIK_CLIENT *c = server->client[sender];
    int16_t controller = 0, slot = -1;
    sorvik_getw(sd, &controller);
    if (g->type != SORVIK_GAME_TYPE_NO_INPUT) {
        sorvik_getw(sd, &slot);
    }
    if (sd->error) {
        return;
    }
    unsigned char buffer[2];
    sorvik_serialize(sd, buffer, sizeof(buffer));
    sorvik_putw(sd, controller);
    game_send_to(server, sender, sorvik_create_packet(SORVIK_GAME_MESSAGE_DISCONNECT, sd));
    if (!game_owns(g, slot, sender)) {
        return;
    }
    g->player[slot]->playing = 0;
    g->player_count--;
    int owns_any = 0;
    for (int i = 0; i < g->players; i++) {
        owns_any |= g->player[i]->playing && g->player[i]->client == sender;
    }
    if (c->master && !owns_any) {
        game_hand_over_master(server, g);
    }
    game_broadcast(server, GAME_TO_PARTICIPANTS, -1, game_slot_packet(server, SORVIK_GAME_MESSAGE_REMOVE_PLAYER, slot));
    if (c->players > 0) {
        c->players--;
    }
    game_rebuild_lists_and_tell(server, g);
    game_end_if_nobody_plays(server, g, -1);
}

static void game_player_options(SORVIK_SERVER *server, SORVIK_GAME *g, int sender, SORVIK_MESSAGE *message)
{
    SORVIK_SERIAL_DATA *sd = server->serial_data;
    int16_t slot, count;
    char name[SORVIK_NAME_SIZE];
    int32_t values[SORVIK_MAX_OPTIONS];
    sorvik_getw(sd, &slot);
    sorvik_get_text(sd, name, sizeof(name));
    sorvik_getw(sd, &count);
    if (sd->error || count < 0 || count > SORVIK_MAX_OPTIONS || !game_owns(g, slot, sender)) {
        return;
    }
    for (int i = 0; i < count; i++) {
        sorvik_getl(sd, &values[i]);
    }
    if (sd->error) {
        return;
    }
    SORVIK_GAME_PLAYER *p = g->player[slot];
    memcpy(p->name, name, sizeof(name));
    p->options = count;
    for (int i = 0; i < count; i++) {
        p->option_value[i] = values[i];
    }
    game_broadcast(server, GAME_TO_PARTICIPANTS, -1, game_echo(message));
}

static void game_spectate(SORVIK_SERVER *server, SORVIK_GAME *g, int sender)
{
    SORVIK_CLIENT *c = server->client[sender];
    c->watching = g->state == SORVIK_GAME_STATE_OFF ? 1 : 2;
    game_send_to(server, sender, sorvik_build_packet(SORVIK_GAME_MESSAGE_SPECTATE, NULL, 0));
    for (int row = 0; row < SORVIK_MAX_CONTENT_ROWS; row++) {
        if (g->master_content_list[row]) {
            game_send_to(server, sender, game_content_list_packet(server, g->master_content_list[row], row));
        }
    }
    for (int i = 0; i < g->players; i++) {
        if (!g->player[i]->playing) {
            continue;
        }
        game_send_to(server, sender, game_add_player_packet(server, g, i));
        for (int row = 0; row < SORVIK_MAX_CONTENT_ROWS; row++) {
            if (g->master_content_list[row]) {
                game_send_to(server, sender, game_select_packet(server, i, row, g->player[i]->selected_content[row]));
            }
        }
        game_send_to(server, sender, game_player_options_packet(server, g, i));
    }
}

static void game_content_list(SORVIK_SERVER *server, SORVIK_GAME *g, int sender)
{
    SORVIK_SERIAL_DATA *sd = server->serial_data;
    int16_t slot, row;
    sorvik_getw(sd, &slot);
    sorvik_getw(sd, &row);
    if (sd->error || row < 0 || row >= SORVIK_MAX_CONTENT_ROWS || !game_owns(g, slot, sender) ||
        !sorvik_get_content_list(sd, &g->player_content_list[slot][row])) {
        return;
    }
    int before = 0;
    if (!g->master_content_list[row]) {
        if (!(g->master_content_list[row] = sorvik_create_content_list())) {
            return;
        }
    } else {
        before = g->master_content_list[row]->count;
    }
    sorvik_build_master_content_list(row);
    SORVIK_CONTENT_LIST *master = g->master_content_list[row];
    if (master->count == before) {
        return;
    }
    game_broadcast(server, GAME_TO_PARTICIPANTS, -1, game_content_list_packet(server, master, row));
    for (int i = 0; i < g->players; i++) {
        uint32_t id = g->player[i]->selected_content[row];
        if (g->player[i]->playing && id != 0) {
            // Out of the new list: the first id of the list replaces it (0 when empty).
            uint32_t replacement =
                sorvik_find_content(master, id) >= 0 ? id : (master->count > 0 ? master->content[0] : 0);
            game_broadcast(server, GAME_TO_PARTICIPANTS, -1, game_select_packet(server, i, row, replacement));
        }
    }
}

static void game_select_content(SORVIK_SERVER *server, SORVIK_GAME *g, int sender, SORVIK_MESSAGE *message)
{
    SORVIK_SERIAL_DATA *sd = server->serial_data;
    int16_t slot, row;
    uint32_t id;
    sorvik_getw(sd, &slot);
    sorvik_getw(sd, &row);
    sorvik_getul(sd, &id);
    if (sd->error || !sorvik_game_slot_valid(g, slot) || row < 0 || row >= SORVIK_MAX_CONTENT_ROWS ||
        !(game_owns(g, slot, sender) || server->client[sender]->master) ||
        sorvik_find_content(g->master_content_list[row], id) < 0) {
        return;
    }
    g->player[slot]->selected_content[row] = id;
    game_broadcast(server, GAME_TO_PARTICIPANTS, -1, game_echo(message));
}

static void game_options(SORVIK_SERVER *server, SORVIK_GAME *g, SORVIK_MESSAGE *message)
{
    SORVIK_SERIAL_DATA *sd = server->serial_data;
    int32_t values[SORVIK_MAX_OPTIONS];
    int count = sorvik_get_option_values(sd, values);
    if (count < 0) {
        return;
    }
    g->options = count;
    for (int i = 0; i < count; i++) {
        g->option_value[i] = values[i];
    }
    game_broadcast(server, GAME_TO_PARTICIPANTS, -1, game_echo(message));
}

static void game_input(SORVIK_SERVER *server, SORVIK_GAME *g, int sender, SORVIK_MESSAGE *message)
{
    SORVIK_SERIAL_DATA *sd = server->serial_data;
    if (g->type == SORVIK_GAME_TYPE_CONTROLLERS) {
        // Decoded into copies first, so that a short payload changes nothing.
        SORVIK_CONTROLLER latest[SORVIK_MAX_PLAYERS];
        for (int i = 0; i < g->players; i++) {
            if (game_owns(g, i, sender)) {
                latest[i] = *g->player_controller[i];
                sorvik_read_player_input(g, sd, &latest[i]);
            }
        }
        if (sd->error) {
            return;
        }
        for (int i = 0; i < g->players; i++) {
            if (game_owns(g, i, sender)) {
                *g->player_controller[i] = latest[i];
            }
        }
    } else if (g->type == SORVIK_GAME_TYPE_MOUSE && g->input_buffer && game_owns(g, g->current_player, sender) &&
               message->data_size >= g->input_buffer->frame_size) {
        sorvik_write_input_buffer_frame(g->input_buffer, message->data);
    }
}

static void game_hello(SORVIK_SERVER *server, SORVIK_GAME *g, int sender, SORVIK_MESSAGE *message)
{
    // One answer per connection: a hello again is out of place, and a client
    // sending hellos it never acknowledges would have the server hold answers
    // without end.
    if (server->client[sender]->hello_answered) {
        return;
    }
    server->client[sender]->hello_answered = 1;
    SORVIK_SERIAL_DATA *sd = server->serial_data;
    uint16_t n = 0;
    sorvik_getuw(sd, &n);
    // The whole name with its zero byte: a prefix, a longer text, a hello
    // shorter than it says are all mismatches.
    size_t length = strnlen(g->name, SORVIK_NAME_SIZE - 1) + 1;
    int match =
        !sd->error && (size_t)n == length && sorvik_get_serial_left(sd) >= n && memcmp(sd->cursor, g->name, n) == 0;
    if (match) {
        server->client[sender]->hello = 1;
        game_send_to(server, sender, game_echo(message));
        return;
    }
    unsigned char buffer[SORVIK_MAX_PAYLOAD];
    sorvik_serialize(sd, buffer, sizeof(buffer));
    sorvik_put_text(sd, g->name);
    game_send_to(server, sender, sorvik_create_packet(SORVIK_GAME_MESSAGE_CHECK_ID_FAIL, sd));
}

static void game_overflow(SORVIK_SERVER *server, SORVIK_GAME *g, int sender)
{
    int removed = 0;
    for (int i = 0; i < g->players; i++) {
        if (game_owns(g, i, sender)) {
            game_remove_slot(server, g, i, -1);
            removed = 1;
        }
    }
    // The removed client keeps no players, and no master role without them.
    server->client[sender]->players = 0;
    if (removed && server->client[sender]->master) {
        game_hand_over_master(server, g);
    }
    // With nobody left in it nobody could end the match or let anyone join.
    game_end_if_nobody_plays(server, g, -1);
}

void sorvik_handle_server_game_message(SORVIK_SERVER *server, SORVIK_MESSAGE *message)
{
    SORVIK_GAME *g = sorvik_current_server_game;
    int sender = sorvik_get_client_from_peer(server, message->event ? message->event->peer : NULL);
    if (!g || sender < 0) {
        return;
    }
    SORVIK_CLIENT *c = server->client[sender];
    sorvik_serialize_message(server->serial_data, message);
    // Nothing but the hello counts before the hello passed.
    if (!c->hello && message->type != SORVIK_GAME_MESSAGE_CHECK_ID) {
        return;
    }
    int master = c->master;
    switch (message->type) {
    case SORVIK_GAME_MESSAGE_CONNECT:
        game_connect(server, g, sender, message);
        break;
    case SORVIK_GAME_MESSAGE_DISCONNECT:
        game_disconnect(server, g, sender);
        break;
    case SORVIK_GAME_MESSAGE_PLAYER_OPTIONS:
        game_player_options(server, g, sender, message);
        break;
    case SORVIK_GAME_MESSAGE_SPECTATE:
        game_spectate(server, g, sender);
        break;
    case SORVIK_GAME_MESSAGE_LEAVE:
        c->watching = 0;
        break;
    case SORVIK_GAME_MESSAGE_CONTENT_LIST:
        game_content_list(server, g, sender);
        break;
    case SORVIK_GAME_MESSAGE_SELECT_CONTENT:
        game_select_content(server, g, sender, message);
        break;
    case SORVIK_GAME_MESSAGE_GAME_OPTIONS:
        if (master) {
            game_options(server, g, message);
        }
        break;
    case SORVIK_GAME_MESSAGE_START:
        if (master && g->state == SORVIK_GAME_STATE_OFF && sorvik_make_input_buffer(g)) {
            g->state = SORVIK_GAME_STATE_PLAYING;
            game_broadcast(server, GAME_TO_PARTICIPANTS, -1, sorvik_build_packet(SORVIK_GAME_MESSAGE_START, NULL, 0));
        }
        break;
    case SORVIK_GAME_MESSAGE_PAUSE:
        if (master && g->state == SORVIK_GAME_STATE_PLAYING) {
            g->state = SORVIK_GAME_STATE_PAUSED;
            game_broadcast(server, GAME_TO_RECEIVERS, -1, sorvik_build_packet(SORVIK_GAME_MESSAGE_PAUSE, NULL, 0));
        }
        break;
    case SORVIK_GAME_MESSAGE_RESUME:
        if (master && g->state == SORVIK_GAME_STATE_PAUSED) {
            g->state = SORVIK_GAME_STATE_PLAYING;
            game_broadcast(server, GAME_TO_RECEIVERS, -1, sorvik_build_packet(SORVIK_GAME_MESSAGE_RESUME, NULL, 0));
        }
        break;
    case SORVIK_GAME_MESSAGE_END:
        if (!master) {
            break;
        }
        if (g->state == SORVIK_GAME_STATE_PLAYING || g->state == SORVIK_GAME_STATE_PAUSED) {
            game_end_match(server, g, -1);
        }
        sorvik_destroy_input_buffer(g->input_buffer);
        g->input_buffer = NULL;
        break;
    case SORVIK_GAME_MESSAGE_INPUT:
        game_input(server, g, sender, message);
        break;
    case SORVIK_GAME_MESSAGE_SELECT_PLAYER: {
        int16_t slot;
        if (!master || !sorvik_getw(server->serial_data, &slot) || !sorvik_game_slot_valid(g, slot)) {
            break;
        }
        g->current_player = slot;
        if (g->type == SORVIK_GAME_TYPE_MOUSE && g->input_buffer) {
            g->player_mouse[slot]->buttons = 0;
            unsigned char frame[SORVIK_MAX_FRAME_SIZE] = {0};
            if (g->controllers > 0 && sorvik_encode_game_input(g, frame)) {
                sorvik_write_input_buffer_frame(g->input_buffer, frame);
            }
        }
        if (g->player[slot]->playing) {
            game_broadcast(server, GAME_TO_RECEIVERS, -1, game_echo(message));
        }
        break;
    }
    case SORVIK_GAME_MESSAGE_CHECK_ID:
        game_hello(server, g, sender, message);
        break;
    case SORVIK_GAME_MESSAGE_GAME_OPTION: {
        int16_t index;
        int32_t value;
        sorvik_getw(server->serial_data, &index);
        sorvik_getl(server->serial_data, &value);
        if (master && !server->serial_data->error && index >= 0 && index < SORVIK_MAX_OPTIONS) {
            g->option_value[index] = value;
            game_broadcast(server, GAME_TO_PARTICIPANTS, -1, game_echo(message));
        }
        break;
    }
    case SORVIK_GAME_MESSAGE_INPUT_OVERFLOW:
        game_overflow(server, g, sender);
        break;
    default:
        break;
    }
}

int sorvik_server_internal_game_callback(ENetEvent *event)
{
    SORVIK_GAME *g = sorvik_current_server_game;
    if (!g || !g->server || event->type != ENET_EVENT_TYPE_DISCONNECT) {
        return 1;
    }
    SORVIK_SERVER *server = g->server;
    int slot = sorvik_get_client_from_peer(server, event->peer);
    if (slot < 0) {
        return 1;
    }
    SORVIK_CLIENT *c = server->client[slot];
    // Every playing slot the client owns leaves with it.
    for (int i = 0; i < g->players; i++) {
        if (game_owns(g, i, slot)) {
            game_remove_slot(server, g, i, slot);
        }
    }
    if (c->master) {
        c->master = 0;
        if (g->player_count > 0) {
            game_hand_over_master(server, g);
        }
    }
    game_end_if_nobody_plays(server, g, slot);
    c->players = 0;
    c->master = 0;
    c->watching = 0;
    c->hello = 0;
    return 1;
}

int sorvik_open_game_server(SORVIK_GAME *game, SORVIK_SERVER *server, int port, int max_clients)
{
    sorvik_current_server_game = game;
    if (!sorvik_open_server(server, port, max_clients)) {
        return 0;
    }
    server->internal_callback = sorvik_server_internal_game_callback;
    game->server = server;
    return 1;
}

void sorvik_update_game_server(SORVIK_SERVER *server, SORVIK_GAME *game)
{
    if (game->state != SORVIK_GAME_STATE_PLAYING || !game->input_buffer) {
        return;
    }
    SORVIK_INPUT_BUFFER *ib = game->input_buffer;
    SORVIK_SERIAL_DATA *sd = server->serial_data;
    if (game->type == SORVIK_GAME_TYPE_CONTROLLERS) {
        unsigned char frame[SORVIK_MAX_FRAME_SIZE];
        memset(frame, 0, (size_t)ib->frame_size);
        sorvik_serialize(sd, frame, ib->frame_size);
        for (int i = 0; i < game->players; i++) {
            if (game->player[i]->playing) {
                sorvik_write_player_input(game, sd, game->player_controller[i], 0);
            }
        }
        game_broadcast(server, GAME_TO_RECEIVERS, -1,
                       sorvik_build_packet(SORVIK_GAME_MESSAGE_INPUT, frame, ib->frame_size));
    } else if (game->type == SORVIK_GAME_TYPE_MOUSE) {
        if (ib->frames > 0) {
            unsigned char frame[SORVIK_MAX_FRAME_SIZE];
            sorvik_read_input_buffer_frame(ib, frame);
            game_broadcast(server, GAME_TO_RECEIVERS, -1,
                           sorvik_build_packet(SORVIK_GAME_MESSAGE_INPUT, frame, ib->frame_size));
            sorvik_serialize(sd, frame, ib->frame_size);
            sorvik_read_mouse_input(game, sd, game->player_mouse[0]);
        } else {
            game_broadcast(server, GAME_TO_RECEIVERS, -1,
                           sorvik_build_packet(SORVIK_GAME_MESSAGE_REPEAT_INPUT, NULL, 0));
        }
    }
    // The frame leaves this tick, not at the next poll.
    if (server->host) {
        enet_host_flush(server->host);
    }
}
