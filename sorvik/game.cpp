// The network game record and its operations. Every operation has two paths:
// without a client it applies the change and reports the message a server
// would have sent to the game's callback; with a client it only sends the
// request and the server's answer brings the change (game_client.cpp).
#include "sorvik/game.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "sorvik/game_message.h"
#include "kvf/hash.h"

SORVIK_GAME *sorvik_current_game = NULL;
SORVIK_GAME *sorvik_current_server_game = NULL;

SORVIK_CONTENT_LIST *sorvik_create_content_list()
{
    return (SORVIK_CONTENT_LIST *)calloc(1, sizeof(SORVIK_CONTENT_LIST));
}

// A content list on the wire: [w n][l id] x n, n at most SORVIK_MAX_CONTENT.
void sorvik_put_content_list(SORVIK_SERIAL_DATA *sd, const SORVIK_CONTENT_LIST *list)
{
    sorvik_putw(sd, list->count);
    for (int i = 0; i < list->count; i++) {
        sorvik_putul(sd, list->content[i]);
    }
}

void sorvik_put_player_options(SORVIK_SERIAL_DATA *sd, int slot, const char *name, int count, const int *value)
{
    sorvik_putw(sd, slot);
    sorvik_put_text(sd, name);
    sorvik_putw(sd, count);
    for (int i = 0; i < count; i++) {
        sorvik_putl(sd, value[i]);
    }
}

void sorvik_put_content_selection(SORVIK_SERIAL_DATA *sd, int slot, int row, uint32_t id)
{
    sorvik_putw(sd, slot);
    sorvik_putw(sd, row);
    sorvik_putul(sd, id);
}

int sorvik_get_content_list(SORVIK_SERIAL_DATA *sd, SORVIK_CONTENT_LIST **list)
{
    int16_t n;
    sorvik_getw(sd, &n);
    if (sd->error || n < 0 || n > SORVIK_MAX_CONTENT || sorvik_get_serial_left(sd) < 4 * n) {
        return 0;
    }
    if (!*list && !(*list = sorvik_create_content_list())) {
        return 0;
    }
    for (int i = 0; i < n; i++) {
        sorvik_getul(sd, &(*list)->content[i]);
    }
    (*list)->count = n;
    return 1;
}

// Game option values on the wire: [w count][l value] x count, count at most
// SORVIK_MAX_OPTIONS.
int sorvik_get_option_values(SORVIK_SERIAL_DATA *sd, int32_t values[SORVIK_MAX_OPTIONS])
{
    int16_t count;
    sorvik_getw(sd, &count);
    if (sd->error || count < 0 || count > SORVIK_MAX_OPTIONS) {
        return -1;
    }
    for (int i = 0; i < count; i++) {
        sorvik_getl(sd, &values[i]);
    }
    return sd->error ? -1 : count;
}

int sorvik_find_content(const SORVIK_CONTENT_LIST *list, uint32_t id)
{
    if (list) {
        for (int i = 0; i < list->count; i++) {
            if (list->content[i] == id) {
                return i;
            }
        }
    }
    return -1;
}

uint64_t sorvik_payload_key(const unsigned char *data, int size)
{
    return kvf_fnv1a(KVF_FNV1A_BASIS, data, size > 0 ? (size_t)size : 0);
}

void sorvik_note_request(SORVIK_UNANSWERED *sent, uint64_t key)
{
    if (sent->count >= SORVIK_MAX_UNANSWERED) {
        sent->count = SORVIK_MAX_UNANSWERED - 1;
        memmove(sent->key, sent->key + 1, sizeof(sent->key[0]) * (size_t)sent->count);
    }
    sent->key[sent->count++] = key;
}

int sorvik_answer_request(SORVIK_UNANSWERED *sent, uint64_t key)
{
    if (sent->count <= 0) {
        return -1;
    }
    // The answers come in the order the requests went: the first request
    // with this key is the one answered, and the ones before it were answered
    // already (or refused, which leaves no answer).
    for (int i = 0; i < sent->count; i++) {
        if (sent->key[i] == key) {
            sent->count -= i + 1;
            memmove(sent->key, sent->key + i + 1, sizeof(sent->key[0]) * (size_t)sent->count);
            return sent->count == 0 ? 1 : 0;
        }
    }
    return 0;
}

void sorvik_forget_requests(SORVIK_GAME_PLAYER *p)
{
    p->options_sent.count = 0;
    for (SORVIK_UNANSWERED &row : p->content_sent) {
        row.count = 0;
    }
}

int sorvik_requests_unanswered(const SORVIK_GAME *game, int slot)
{
    if (!sorvik_game_slot_valid(game, slot)) {
        return 0;
    }
    const SORVIK_GAME_PLAYER *p = game->player[slot];
    int unanswered = p->options_sent.count > 0;
    for (const SORVIK_UNANSWERED &row : p->content_sent) {
        unanswered |= row.count > 0;
    }
    return unanswered;
}

void sorvik_resend_requests(SORVIK_GAME *game, int slot)
{
    if (!sorvik_game_slot_valid(game, slot) || !game->client) {
        return;
    }
    SORVIK_GAME_PLAYER *p = game->player[slot];
    int options = p->options_sent.count > 0;
    uint32_t newest[SORVIK_MAX_CONTENT_ROWS];
    int rows[SORVIK_MAX_CONTENT_ROWS];
    for (int row = 0; row < SORVIK_MAX_CONTENT_ROWS; row++) {
        const SORVIK_UNANSWERED *sent = &p->content_sent[row];
        rows[row] = sent->count > 0 && sent->count <= SORVIK_MAX_UNANSWERED;
        newest[row] = rows[row] ? (uint32_t)sent->key[sent->count - 1] : 0;
    }
    sorvik_forget_requests(p);
    if (options) {
        sorvik_update_player_options(game, slot);
    }
    for (int row = 0; row < SORVIK_MAX_CONTENT_ROWS; row++) {
        if (rows[row]) {
            sorvik_select_game_content(game, slot, row, newest[row]);
        }
    }
}

int sorvik_game_slot_valid(const SORVIK_GAME *game, int slot) { return slot >= 0 && slot < game->players; }

static int game_controller_valid(const SORVIK_GAME *game, int controller)
{
    return controller >= 0 && controller < game->controllers;
}

SORVIK_GAME *sorvik_create_game(const char *name, int type, int players, int controllers,
                                SORVIK_MESSAGE_CALLBACK callback)
{
    if (type < SORVIK_GAME_TYPE_CONTROLLERS || type > SORVIK_GAME_TYPE_MOUSE || players < 0 ||
        players > SORVIK_MAX_PLAYERS || controllers < 0 || controllers > SORVIK_MAX_CONTROLLERS) {
        return NULL;
    }
    SORVIK_GAME *game = (SORVIK_GAME *)calloc(1, sizeof(SORVIK_GAME));
    if (!game) {
        return NULL;
    }
    game->type = type;
    snprintf(game->name, sizeof(game->name), "%s", name ? name : "");
    game->players = players;
    game->controllers = controllers;
    game->callback = callback;
    int ok = 1;
    for (int i = 0; i < players && ok; i++) {
        game->player[i] = (SORVIK_GAME_PLAYER *)calloc(1, sizeof(SORVIK_GAME_PLAYER));
        ok = game->player[i] != NULL;
        if (ok && type == SORVIK_GAME_TYPE_CONTROLLERS) {
            game->player_controller[i] = (SORVIK_CONTROLLER *)calloc(1, sizeof(SORVIK_CONTROLLER));
            ok = game->player_controller[i] != NULL;
            if (ok) {
                game->player_controller[i]->player = -1;
            }
        } else if (ok && type == SORVIK_GAME_TYPE_MOUSE) {
            game->player_mouse[i] = (SORVIK_MOUSE *)calloc(1, sizeof(SORVIK_MOUSE));
            ok = game->player_mouse[i] != NULL;
            if (ok) {
                game->player_mouse[i]->player = -1;
            }
        }
    }
    for (int i = 0; i < controllers && ok; i++) {
        if (type == SORVIK_GAME_TYPE_CONTROLLERS) {
            game->controller[i] = (SORVIK_CONTROLLER *)calloc(1, sizeof(SORVIK_CONTROLLER));
            ok = game->controller[i] != NULL;
            if (ok) {
                game->controller[i]->player = -1;
            }
        } else {
            game->mouse[i] = (SORVIK_MOUSE *)calloc(1, sizeof(SORVIK_MOUSE));
            ok = game->mouse[i] != NULL;
            if (ok) {
                game->mouse[i]->player = -1;
            }
        }
    }
    if (ok) {
        game->serial_data = sorvik_create_serial_data();
        ok = game->serial_data != NULL;
    }
    if (!ok) {
        sorvik_destroy_game(game);
        return NULL;
    }
    for (int i = 0; i < SORVIK_MAX_CONTROLLERS; i++) {
        game->controller_order[i].player = -1;
        game->controller_order[i].controller = i;
    }
    return game;
}

void sorvik_setup_game_controllers(SORVIK_GAME *game, int buttons, int axes, int max_buffer_frames)
{
    game->buttons = std::clamp(buttons, 0, SORVIK_MAX_BUTTONS);
    game->axes = std::clamp(axes, 0, SORVIK_MAX_AXES);
    game->max_buffer_frames = max_buffer_frames;
}

void sorvik_destroy_game(SORVIK_GAME *game)
{
    if (!game) {
        return;
    }
    if (sorvik_current_game == game) {
        sorvik_current_game = NULL;
    }
    if (sorvik_current_server_game == game) {
        sorvik_current_server_game = NULL;
    }
    for (int i = 0; i < SORVIK_MAX_PLAYERS; i++) {
        free(game->player[i]);
        free(game->player_controller[i]);
        free(game->player_mouse[i]);
        for (int r = 0; r < SORVIK_MAX_CONTENT_ROWS; r++) {
            free(game->player_content_list[i][r]);
        }
    }
    for (int i = 0; i < SORVIK_MAX_CONTROLLERS; i++) {
        free(game->controller[i]);
        free(game->mouse[i]);
    }
    for (int r = 0; r < SORVIK_MAX_CONTENT_ROWS; r++) {
        free(game->local_content_list[r]);
        free(game->content_list[r]);
        free(game->master_content_list[r]);
    }
    sorvik_destroy_input_buffer(game->input_buffer);
    sorvik_destroy_serial_data(game->serial_data);
    free(game);
}

void sorvik_reset_game(SORVIK_GAME *game)
{
    for (int i = 0; i < game->players; i++) {
        SORVIK_GAME_PLAYER *p = game->player[i];
        p->playing = 0;
        p->name[0] = 0;
        memset(p->selected_content, 0, sizeof(p->selected_content));
        memset(p->selected_content_index, 0, sizeof(p->selected_content_index));
        sorvik_forget_requests(p);
    }
    for (int i = 0; i < game->controllers; i++) {
        if (game->controller[i]) {
            game->controller[i]->player = -1;
        }
        if (game->mouse[i]) {
            game->mouse[i]->player = -1;
        }
    }
    game->player_count = 0;
}

void sorvik_select_game(SORVIK_GAME *game) { sorvik_current_game = game; }

int sorvik_add_game_option(SORVIK_GAME *game, int *option)
{
    if (game->options >= SORVIK_MAX_OPTIONS) {
        return 0;
    }
    game->option[game->options++] = option;
    return 1;
}

int sorvik_add_player_option(SORVIK_GAME *game, int slot, int *option)
{
    if (!sorvik_game_slot_valid(game, slot) || game->player[slot]->options >= SORVIK_MAX_OPTIONS) {
        return 0;
    }
    SORVIK_GAME_PLAYER *p = game->player[slot];
    p->option[p->options++] = option;
    return 1;
}

int sorvik_add_game_content(SORVIK_GAME *game, int row, uint32_t id)
{
    if (row < 0 || row >= SORVIK_MAX_CONTENT_ROWS) {
        return 0;
    }
    SORVIK_CONTENT_LIST **lists[2] = {&game->local_content_list[row], &game->content_list[row]};
    for (SORVIK_CONTENT_LIST **list : lists) {
        if (!*list && !(*list = sorvik_create_content_list())) {
            return 0;
        }
    }
    if (game->local_content_list[row]->count >= SORVIK_MAX_CONTENT ||
        game->content_list[row]->count >= SORVIK_MAX_CONTENT) {
        return 0;
    }
    for (SORVIK_CONTENT_LIST **list : lists) {
        (*list)->content[(*list)->count++] = id;
    }
    return 1;
}

void sorvik_reset_game_content(SORVIK_GAME *game, int row)
{
    if (row < 0 || row >= SORVIK_MAX_CONTENT_ROWS) {
        return;
    }
    if (game->local_content_list[row]) {
        game->local_content_list[row]->count = 0;
    }
    if (game->content_list[row]) {
        game->content_list[row]->count = 0;
    }
}

// Sends a request to the server of an attached game; sd NULL: no payload.
static void game_send(SORVIK_GAME *game, int type, SORVIK_SERIAL_DATA *sd)
{
    sorvik_send_client_packet(game->client, SORVIK_CHANNEL_GAME, sorvik_create_packet(type, sd));
}

// Hands the game's callback a message built locally (no transport event).
static void game_report(SORVIK_GAME *game, int type, unsigned char *data, int size)
{
    if (!game->callback) {
        return;
    }
    SORVIK_MESSAGE message;
    message.type = type;
    message.data = data;
    message.data_size = size;
    message.event = NULL;
    game->callback(&message);
}

static void game_report_empty(SORVIK_GAME *game, int type)
{
    unsigned char none[1] = {0};
    game_report(game, type, none, 0);
}

static int game_is_master(const SORVIK_GAME *game) { return game->client && game->client->master; }

void sorvik_connect_to_game(SORVIK_GAME *game, int controller, int slot)
{
    SORVIK_SERIAL_DATA *sd = game->serial_data;
    unsigned char buffer[SORVIK_MAX_PAYLOAD];
    if (game->client) {
        sorvik_serialize(sd, buffer, sizeof(buffer));
        sorvik_putw(sd, controller);
        sorvik_putw(sd, slot);
        game_send(game, SORVIK_GAME_MESSAGE_CONNECT, sd);
        return;
    }
    if (!game_controller_valid(game, controller) || slot >= game->players) {
        return;
    }
    if (slot < 0) {
        for (int i = 0; i < game->players && slot < 0; i++) {
            if (!game->player[i]->playing) {
                slot = i;
            }
        }
        if (slot < 0) {
            return;
        }
    }
    SORVIK_GAME_PLAYER *p = game->player[slot];
    if (p->playing) {
        return;
    }
    p->playing = 1;
    p->local = 1;
    game->player_count++;
    if (game->type == SORVIK_GAME_TYPE_CONTROLLERS) {
        game->player_controller[slot]->player = slot;
        game->controller[controller]->player = slot;
    } else if (game->type == SORVIK_GAME_TYPE_MOUSE) {
        game->player_mouse[slot]->player = slot;
        game->mouse[controller]->player = slot;
    }
    memset(p->selected_content, 0, sizeof(p->selected_content));
    memset(p->selected_content_index, 0, sizeof(p->selected_content_index));

    sorvik_serialize(sd, buffer, sizeof(buffer));
    sorvik_putw(sd, controller);
    sorvik_putw(sd, slot);
    game_report(game, SORVIK_GAME_MESSAGE_CONNECT, buffer, sorvik_get_serial_size(sd));

    // An empty counted name: [w slot][w 2][0 0].
    unsigned char add[6] = {0};
    sorvik_serialize(sd, add, sizeof(add));
    sorvik_putw(sd, slot);
    sorvik_putw(sd, 2);
    game_report(game, SORVIK_GAME_MESSAGE_ADD_PLAYER, add, sizeof(add));
}

void sorvik_disconnect_from_game(SORVIK_GAME *game, int controller, int slot)
{
    SORVIK_SERIAL_DATA *sd = game->serial_data;
    unsigned char buffer[SORVIK_MAX_PAYLOAD];
    if (game->client) {
        sorvik_serialize(sd, buffer, sizeof(buffer));
        sorvik_putw(sd, controller);
        if (game->type != SORVIK_GAME_TYPE_NO_INPUT) {
            if (slot < 0 && game_controller_valid(game, controller)) {
                slot = game->type == SORVIK_GAME_TYPE_CONTROLLERS ? game->controller[controller]->player
                                                                  : game->mouse[controller]->player;
            }
            sorvik_putw(sd, slot);
        }
        game_send(game, SORVIK_GAME_MESSAGE_DISCONNECT, sd);
        return;
    }
    if (!game_controller_valid(game, controller) || !sorvik_game_slot_valid(game, slot) ||
        !game->player[slot]->playing) {
        return;
    }
    game->player[slot]->playing = 0;
    if (game->type == SORVIK_GAME_TYPE_CONTROLLERS) {
        game->controller[controller]->player = -1;
    } else if (game->type == SORVIK_GAME_TYPE_MOUSE) {
        game->mouse[controller]->player = -1;
    }
    game->player_count--;

    sorvik_serialize(sd, buffer, sizeof(buffer));
    sorvik_putw(sd, controller);
    sorvik_putw(sd, slot);
    game_report(game, SORVIK_GAME_MESSAGE_DISCONNECT, buffer, sorvik_get_serial_size(sd));
    sorvik_serialize(sd, buffer, sizeof(buffer));
    sorvik_putw(sd, slot);
    game_report(game, SORVIK_GAME_MESSAGE_REMOVE_PLAYER, buffer, sorvik_get_serial_size(sd));
}

void sorvik_watch_game(SORVIK_GAME *game)
{
    if (game->client) {
        game_send(game, SORVIK_GAME_MESSAGE_SPECTATE, NULL);
    }
}

void sorvik_leave_game(SORVIK_GAME *game)
{
    if (game->client) {
        game_send(game, SORVIK_GAME_MESSAGE_LEAVE, NULL);
    }
}

void sorvik_update_game_option(SORVIK_GAME *game, int *option)
{
    if (!game_is_master(game)) {
        return;
    }
    for (int i = 0; i < game->options; i++) {
        if (game->option[i] == option) {
            unsigned char buffer[8];
            SORVIK_SERIAL_DATA *sd = game->serial_data;
            sorvik_serialize(sd, buffer, sizeof(buffer));
            sorvik_putw(sd, i);
            sorvik_putl(sd, *option);
            game_send(game, SORVIK_GAME_MESSAGE_GAME_OPTION, sd);
            return;
        }
    }
}

void sorvik_update_game_options(SORVIK_GAME *game)
{
    if (!game_is_master(game)) {
        return;
    }
    unsigned char buffer[SORVIK_MAX_PAYLOAD];
    SORVIK_SERIAL_DATA *sd = game->serial_data;
    sorvik_serialize(sd, buffer, sizeof(buffer));
    sorvik_putw(sd, game->options);
    for (int i = 0; i < game->options; i++) {
        sorvik_putl(sd, game->option[i] ? *game->option[i] : 0);
    }
    game_send(game, SORVIK_GAME_MESSAGE_GAME_OPTIONS, sd);
}

void sorvik_update_player_options(SORVIK_GAME *game, int slot)
{
    if (!sorvik_game_slot_valid(game, slot)) {
        return;
    }
    SORVIK_GAME_PLAYER *p = game->player[slot];
    int value[SORVIK_MAX_OPTIONS];
    for (int i = 0; i < p->options; i++) {
        value[i] = p->option[i] ? *p->option[i] : 0;
    }
    unsigned char buffer[SORVIK_MAX_PAYLOAD];
    SORVIK_SERIAL_DATA *sd = game->serial_data;
    sorvik_serialize(sd, buffer, sizeof(buffer));
    sorvik_put_player_options(sd, slot, p->name, p->options, value);
    if (sd->error) {
        return;
    }
    if (game->client && p->local) {
        // Its echo, byte for byte the same, tells when the server has it.
        sorvik_note_request(&p->options_sent, sorvik_payload_key(buffer, sorvik_get_serial_size(sd)));
        game_send(game, SORVIK_GAME_MESSAGE_PLAYER_OPTIONS, sd);
    } else {
        game_report(game, SORVIK_GAME_MESSAGE_PLAYER_OPTIONS, buffer, sorvik_get_serial_size(sd));
    }
}

void sorvik_select_game_content(SORVIK_GAME *game, int slot, int row, uint32_t id)
{
    unsigned char buffer[8];
    SORVIK_SERIAL_DATA *sd = game->serial_data;
    sorvik_serialize(sd, buffer, sizeof(buffer));
    sorvik_put_content_selection(sd, slot, row, id);
    int valid = sorvik_game_slot_valid(game, slot) && row >= 0 && row < SORVIK_MAX_CONTENT_ROWS;
    if (game->client) {
        if (valid) {
            sorvik_note_request(&game->player[slot]->content_sent[row], id);
        }
        game_send(game, SORVIK_GAME_MESSAGE_SELECT_CONTENT, sd);
        return;
    }
    if (!valid) {
        return;
    }
    SORVIK_GAME_PLAYER *p = game->player[slot];
    p->selected_content[row] = id;
    int index = sorvik_find_content(game->local_content_list[row], id);
    if (index >= 0) {
        p->selected_content_index[row] = index;
    }
    game_report(game, SORVIK_GAME_MESSAGE_SELECT_CONTENT, buffer, sizeof(buffer));
}

int sorvik_game_player_width(const SORVIK_GAME *game)
{
    return game->axes + (game->buttons > 0 ? 1 : 0) + (game->buttons > 8 ? 1 : 0);
}

int sorvik_game_frame_size(const SORVIK_GAME *game)
{
    if (game->type == SORVIK_GAME_TYPE_MOUSE) {
        return 2 * game->axes + (game->buttons > 0 ? 1 : 0);
    }
    return sorvik_game_player_width(game) * game->player_count;
}

void sorvik_build_controller_order(SORVIK_GAME *game)
{
    int n = game->controllers;
    for (int i = 0; i < n; i++) {
        game->controller_order[i].player = game->controller[i] ? game->controller[i]->player : -1;
        game->controller_order[i].controller = i;
    }
    // Assigned controllers by slot, the unassigned ones after them.
    std::stable_sort(game->controller_order, game->controller_order + n,
                     [](const SORVIK_CONTROLLER_ORDER &a, const SORVIK_CONTROLLER_ORDER &b) {
                         if ((a.player < 0) != (b.player < 0)) {
                             return a.player >= 0;
                         }
                         return a.player >= 0 && a.player < b.player;
                     });
}

int sorvik_make_input_buffer(SORVIK_GAME *game)
{
    if (game->type == SORVIK_GAME_TYPE_NO_INPUT) {
        return 1;
    }
    SORVIK_INPUT_BUFFER *ib = sorvik_create_input_buffer(sorvik_game_frame_size(game), game->max_buffer_frames);
    if (!ib) {
        return 0;
    }
    sorvik_destroy_input_buffer(game->input_buffer);
    game->input_buffer = ib;
    game->overflow_reported = false;
    if (game->type == SORVIK_GAME_TYPE_CONTROLLERS) {
        sorvik_build_controller_order(game);
    }
    return 1;
}

int sorvik_start_game(SORVIK_GAME *game)
{
    if (game->client) {
        if (game->client->master && game->state == SORVIK_GAME_STATE_OFF) {
            sorvik_update_game_options(game);
            for (int i = 0; i < game->players; i++) {
                if (game->player[i]->playing) {
                    sorvik_update_player_options(game, i);
                }
            }
            game_send(game, SORVIK_GAME_MESSAGE_START, NULL);
        }
        return 1;
    }
    if (game->state != SORVIK_GAME_STATE_OFF) {
        return 1;
    }
    if (!sorvik_make_input_buffer(game)) {
        return 0;
    }
    game->state = SORVIK_GAME_STATE_PLAYING;
    game_report_empty(game, SORVIK_GAME_MESSAGE_START);
    return 1;
}

// Pause, resume and end share one shape: a required state, a new state, a message.
static void game_change_state(SORVIK_GAME *game, int allowed_mask, int new_state, int type)
{
    if (!((1 << game->state) & allowed_mask)) {
        return;
    }
    if (game->client) {
        if (game->client->master) {
            game_send(game, type, NULL);
        }
        return;
    }
    game->state = new_state;
    game_report_empty(game, type);
}

void sorvik_pause_game(SORVIK_GAME *game)
{
    game_change_state(game, 1 << SORVIK_GAME_STATE_PLAYING, SORVIK_GAME_STATE_PAUSED, SORVIK_GAME_MESSAGE_PAUSE);
}

void sorvik_resume_game(SORVIK_GAME *game)
{
    game_change_state(game, 1 << SORVIK_GAME_STATE_PAUSED, SORVIK_GAME_STATE_PLAYING, SORVIK_GAME_MESSAGE_RESUME);
}

void sorvik_end_game(SORVIK_GAME *game)
{
    game_change_state(game, (1 << SORVIK_GAME_STATE_PLAYING) | (1 << SORVIK_GAME_STATE_PAUSED), SORVIK_GAME_STATE_OFF,
                      SORVIK_GAME_MESSAGE_END);
}

void sorvik_select_player(SORVIK_GAME *game, int slot)
{
    if (game->client) {
        if (game->client->master && game->state == SORVIK_GAME_STATE_PLAYING) {
            unsigned char buffer[2];
            SORVIK_SERIAL_DATA *sd = game->serial_data;
            sorvik_serialize(sd, buffer, sizeof(buffer));
            sorvik_putw(sd, slot);
            game_send(game, SORVIK_GAME_MESSAGE_SELECT_PLAYER, sd);
        }
        return;
    }
    game_report_empty(game, SORVIK_GAME_MESSAGE_SELECT_PLAYER);
    game->current_player = slot;
}
