// Lock-step input: local controllers encoded into frames, frames decoded into
// the per-slot input records, and the shared random generator.
//
// Frame (controller games): for each playing player in ascending slot order,
// one byte per axis (trunc((value + 1) * 127.5)), then button byte 0 (bit k =
// button k) when there are buttons, then button byte 1 (buttons 8 to 15) when
// there are more than 8. Pointer games: [w x][w y][w z] as far as there are
// axes, then [c buttons] when there are buttons.
#include <stdio.h>
#include <string.h>

#include "sorvik/game.h"
#include "sorvik/game_message.h"

uint32_t sorvik_random_seed = 0;

unsigned char sorvik_encode_axis(float value)
{
    // Out-of-range values (and NaN) are held at the ends of the range.
    long double v = value;
    if (!(v >= -1.0L)) {
        v = -1.0L;
    }
    if (v > 1.0L) {
        v = 1.0L;
    }
    long long b = (long long)((v + 1.0L) * 127.5L);
    return (unsigned char)(b & 0xFF);
}

float sorvik_decode_axis(unsigned char b) { return (float)(b / 127.5 - 1.0); }

int sorvik_read_player_input(SORVIK_GAME *game, SORVIK_SERIAL_DATA *sd, SORVIK_CONTROLLER *c)
{
    char b = 0;
    for (int i = 0; i < game->axes; i++) {
        if (!sorvik_getc(sd, &b)) {
            return 0;
        }
        c->axis[i] = sorvik_decode_axis((unsigned char)b);
    }
    for (int byte = 0; byte < 2 && game->buttons > byte * 8; byte++) {
        if (!sorvik_getc(sd, &b)) {
            return 0;
        }
        c->bits[byte] = (uint8_t)b;
        for (int k = 0; k < 8; k++) {
            c->button[byte * 8 + k] = (uint8_t)(((uint8_t)b >> k) & 1);
        }
    }
    return 1;
}

int sorvik_write_player_input(SORVIK_GAME *game, SORVIK_SERIAL_DATA *sd, SORVIK_CONTROLLER *c, int pack)
{
    for (int i = 0; i < game->axes; i++) {
        sorvik_putc(sd, sorvik_encode_axis(c->axis[i]));
    }
    for (int byte = 0; byte < 2 && game->buttons > byte * 8; byte++) {
        if (pack) {
            uint8_t bits = 0;
            for (int k = 0; k < 8; k++) {
                if (c->button[byte * 8 + k]) {
                    bits |= (uint8_t)(1u << k);
                }
            }
            c->bits[byte] = bits;
        }
        sorvik_putc(sd, c->bits[byte]);
    }
    return !sd->error;
}

static void mouse_write(SORVIK_GAME *game, SORVIK_SERIAL_DATA *sd, const SORVIK_MOUSE *m)
{
    const int16_t *coord[3] = {&m->x, &m->y, &m->z};
    for (int i = 0; i < 3 && i < game->axes; i++) {
        sorvik_putw(sd, *coord[i]);
    }
    if (game->buttons > 0) {
        sorvik_putc(sd, m->buttons);
    }
}

void sorvik_read_mouse_input(SORVIK_GAME *game, SORVIK_SERIAL_DATA *sd, SORVIK_MOUSE *m)
{
    int16_t *coord[3] = {&m->x, &m->y, &m->z};
    for (int i = 0; i < 3 && i < game->axes; i++) {
        sorvik_getw(sd, coord[i]);
    }
    if (game->buttons > 0) {
        char b = 0;
        sorvik_getc(sd, &b);
        m->buttons = (uint8_t)b;
    }
}

int sorvik_encode_game_input(SORVIK_GAME *game, unsigned char *buffer)
{
    SORVIK_SERIAL_DATA *sd = game->serial_data;
    sorvik_serialize(sd, buffer, SORVIK_MAX_FRAME_SIZE);
    if (game->type == SORVIK_GAME_TYPE_CONTROLLERS) {
        for (int i = 0; i < game->controllers; i++) {
            int c = game->controller_order[i].controller;
            if (c >= 0 && c < game->controllers && game->controller[c]->player >= 0) {
                sorvik_write_player_input(game, sd, game->controller[c], 1);
            }
        }
        return 1;
    }
    if (game->type == SORVIK_GAME_TYPE_MOUSE) {
        if (game->controllers > 0) {
            mouse_write(game, sd, game->mouse[0]);
        }
        return 1;
    }
    return 0;
}

void sorvik_decode_game_input() {}

void sorvik_update_game(SORVIK_GAME *game, int send)
{
    unsigned char frame[SORVIK_MAX_FRAME_SIZE];
    memset(frame, 0, sizeof(frame));
    // A ring with a gap that has run its last kept frame runs no more: what
    // the server sent after the gap (this machine's removal, the end) is
    // taken now, at the gap, a tick after that frame's step.
    SORVIK_INPUT_BUFFER *ib = game->input_buffer;
    if (ib && ib->gap && ib->frames <= 0 && game->held_count > 0) {
        sorvik_apply_held_messages(game, -1);
    }
    if (game->client) {
        if (send && sorvik_encode_game_input(game, frame)) {
            sorvik_send_client_packet(game->client, SORVIK_CHANNEL_GAME,
                                      sorvik_create_packet(SORVIK_GAME_MESSAGE_INPUT, game->serial_data));
            // Out now rather than at the next poll: the server's next tick has it.
            if (game->client->host) {
                enet_host_flush(game->client->host);
            }
        }
        return;
    }
    if (!sorvik_encode_game_input(game, frame)) {
        printf("failed to encode\n");
        return;
    }
    if (game->input_buffer) {
        sorvik_write_input_buffer_frame(game->input_buffer, frame);
    }
}

void sorvik_game_logic(SORVIK_GAME *game)
{
    SORVIK_INPUT_BUFFER *ib = game->input_buffer;
    if (!ib || ib->frames <= 0) {
        return;
    }
    // Removals, pause and end take effect at the frame the server sent them
    // at, however many frames this machine still had waiting.
    sorvik_apply_held_messages(game, ib->frames_read);
    ib = game->input_buffer;
    if (!ib || ib->frames <= 0) {
        return;
    }
    unsigned char frame[SORVIK_MAX_FRAME_SIZE];
    sorvik_read_input_buffer_frame(ib, frame);

    SORVIK_SERIAL_DATA *sd = game->serial_data;
    sorvik_serialize(sd, frame, ib->frame_size);
    if (game->type == SORVIK_GAME_TYPE_CONTROLLERS) {
        // The bounded reader stops at the end of the frame, so a slot that
        // plays without bytes in this frame keeps its last input.
        for (int slot = 0; slot < game->players; slot++) {
            if (game->player[slot]->playing && !sorvik_read_player_input(game, sd, game->player_controller[slot])) {
                break;
            }
        }
    } else if (game->type == SORVIK_GAME_TYPE_MOUSE && game->players > 0) {
        sorvik_read_mouse_input(game, sd, game->player_mouse[0]);
    }
}

void sorvik_srand(uint32_t seed) { sorvik_random_seed = seed; }

int sorvik_rand()
{
    sorvik_random_seed = sorvik_random_seed * 214013u + 2531011u;
    return (int)(sorvik_random_seed >> 16);
}

double sorvik_drand()
{
    for (;;) {
        double r1 = sorvik_rand();
        double r2 = sorvik_rand();
        double r3 = sorvik_rand();
        double value = r1 / 281474976710656.0 + r2 / 4294967296.0 + r3 / 65536.0;
        if (value < 1.0) {
            return value;
        }
    }
}
