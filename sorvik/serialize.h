// Cursor serializer: writes and reads payload fields in wire order.
// 16- and 32-bit integers travel little-endian.
#pragma once

#include <stdint.h>

#include "sorvik/constants.h"

struct SORVIK_MESSAGE;

struct SORVIK_SERIAL_DATA {
    unsigned char *buffer; // start of the caller's buffer
    unsigned char *cursor; // next byte to read or write
    int size;              // bytes read or written since the last sorvik_serialize
    int limit;             // bytes that may be read or written; -1 unbounded
    int error;             // set when a field did not fit within limit
};

// Nonzero swaps every 16- and 32-bit value; sorvik_init clears it.
extern int sorvik_swap_endianess;

SORVIK_SERIAL_DATA *sorvik_create_serial_data();
void sorvik_destroy_serial_data(SORVIK_SERIAL_DATA *sd);

// Points the cursor at buffer. limit bounds every later read and write
// (-1: the caller guarantees the room itself).
void sorvik_serialize(SORVIK_SERIAL_DATA *sd, void *buffer, int limit = -1);
// The one bounded reader of received payloads: cursor at the message's
// payload, limited to its data_size.
void sorvik_serialize_message(SORVIK_SERIAL_DATA *sd, const SORVIK_MESSAGE *message);

// Field access. Each returns 1 on success; 0 when the field does not fit,
// in which case nothing moves, the destination is zeroed and error is set.
int sorvik_write(SORVIK_SERIAL_DATA *sd, const void *src, int n);
int sorvik_read(SORVIK_SERIAL_DATA *sd, void *dst, int n);
int sorvik_putc(SORVIK_SERIAL_DATA *sd, int value);
int sorvik_getc(SORVIK_SERIAL_DATA *sd, char *value);
int sorvik_putw(SORVIK_SERIAL_DATA *sd, int value);
int sorvik_getw(SORVIK_SERIAL_DATA *sd, int16_t *value);
int sorvik_putuw(SORVIK_SERIAL_DATA *sd, unsigned value);
int sorvik_getuw(SORVIK_SERIAL_DATA *sd, uint16_t *value);
int sorvik_putl(SORVIK_SERIAL_DATA *sd, long value);
int sorvik_getl(SORVIK_SERIAL_DATA *sd, int32_t *value);
int sorvik_putul(SORVIK_SERIAL_DATA *sd, unsigned long value);
int sorvik_getul(SORVIK_SERIAL_DATA *sd, uint32_t *value);

// Counted text [w n][n bytes], n counting the zero byte. Reading needs
// 1 <= n <= dst_size; the text is zero-terminated within dst. Texts read
// are made valid UTF-8 (kvf_utf8_sanitize).
int sorvik_put_text(SORVIK_SERIAL_DATA *sd, const char *text);
int sorvik_get_text(SORVIK_SERIAL_DATA *sd, char *dst, int dst_size);
// A bare text filling the rest of the payload; it must fit dst with its zero.
int sorvik_get_rest_text(SORVIK_SERIAL_DATA *sd, char *dst, int dst_size);

int sorvik_get_serial_size(SORVIK_SERIAL_DATA *sd);
// Bytes left before limit (a large number when unbounded).
int sorvik_get_serial_left(SORVIK_SERIAL_DATA *sd);
