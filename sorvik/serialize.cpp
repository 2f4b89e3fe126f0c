#include "sorvik/serialize.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include "sorvik/message.h"
#include "kvf/utf8.h"

int sorvik_swap_endianess = 0;

SORVIK_SERIAL_DATA *sorvik_create_serial_data()
{
    SORVIK_SERIAL_DATA *sd = (SORVIK_SERIAL_DATA *)calloc(1, sizeof(SORVIK_SERIAL_DATA));
    if (sd) {
        sd->limit = -1;
    }
    return sd;
}

void sorvik_destroy_serial_data(SORVIK_SERIAL_DATA *sd) { free(sd); }

void sorvik_serialize(SORVIK_SERIAL_DATA *sd, void *buffer, int limit)
{
    sd->buffer = (unsigned char *)buffer;
    sd->cursor = sd->buffer;
    sd->size = 0;
    sd->limit = limit < 0 ? -1 : limit;
    sd->error = 0;
}

void sorvik_serialize_message(SORVIK_SERIAL_DATA *sd, const SORVIK_MESSAGE *message)
{
    int n = message->data && message->data_size > 0 ? message->data_size : 0;
    sorvik_serialize(sd, message->data, n);
}

int sorvik_get_serial_size(SORVIK_SERIAL_DATA *sd) { return sd->size; }

int sorvik_get_serial_left(SORVIK_SERIAL_DATA *sd) { return sd->limit < 0 ? INT_MAX : sd->limit - sd->size; }

// Room for n more bytes; marks the error otherwise.
static int serial_room(SORVIK_SERIAL_DATA *sd, int n)
{
    if (n < 0 || sd->error || (sd->limit >= 0 && n > sd->limit - sd->size) || (n > 0 && !sd->cursor)) {
        sd->error = 1;
        return 0;
    }
    return 1;
}

int sorvik_write(SORVIK_SERIAL_DATA *sd, const void *src, int n)
{
    if (!serial_room(sd, n)) {
        return 0;
    }
    if (n > 0) {
        memcpy(sd->cursor, src, n);
    }
    sd->cursor += n;
    sd->size += n;
    return 1;
}

int sorvik_read(SORVIK_SERIAL_DATA *sd, void *dst, int n)
{
    if (!serial_room(sd, n)) {
        if (n > 0) {
            memset(dst, 0, n);
        }
        return 0;
    }
    if (n > 0) {
        memcpy(dst, sd->cursor, n);
    }
    sd->cursor += n;
    sd->size += n;
    return 1;
}

// Little-endian packing, independent of the host's byte order.
static void serial_pack(unsigned char *out, uint32_t v, int n)
{
    for (int i = 0; i < n; i++) {
        int shift = sorvik_swap_endianess ? (n - 1 - i) * 8 : i * 8;
        out[i] = (unsigned char)(v >> shift);
    }
}

static uint32_t serial_unpack(const unsigned char *in, int n)
{
    uint32_t v = 0;
    for (int i = 0; i < n; i++) {
        int shift = sorvik_swap_endianess ? (n - 1 - i) * 8 : i * 8;
        v |= (uint32_t)in[i] << shift;
    }
    return v;
}

int sorvik_putc(SORVIK_SERIAL_DATA *sd, int value)
{
    unsigned char b = (unsigned char)value;
    return sorvik_write(sd, &b, 1);
}

int sorvik_getc(SORVIK_SERIAL_DATA *sd, char *value) { return sorvik_read(sd, value, 1); }

int sorvik_putuw(SORVIK_SERIAL_DATA *sd, unsigned value)
{
    unsigned char b[2];
    serial_pack(b, value & 0xFFFFu, 2);
    return sorvik_write(sd, b, 2);
}

int sorvik_putw(SORVIK_SERIAL_DATA *sd, int value) { return sorvik_putuw(sd, (unsigned)value); }

int sorvik_getuw(SORVIK_SERIAL_DATA *sd, uint16_t *value)
{
    unsigned char b[2];
    int ok = sorvik_read(sd, b, 2);
    *value = (uint16_t)serial_unpack(b, 2);
    return ok;
}

int sorvik_getw(SORVIK_SERIAL_DATA *sd, int16_t *value)
{
    uint16_t u;
    int ok = sorvik_getuw(sd, &u);
    *value = (int16_t)u;
    return ok;
}

int sorvik_putul(SORVIK_SERIAL_DATA *sd, unsigned long value)
{
    unsigned char b[4];
    serial_pack(b, (uint32_t)(value & 0xFFFFFFFFul), 4);
    return sorvik_write(sd, b, 4);
}

int sorvik_putl(SORVIK_SERIAL_DATA *sd, long value) { return sorvik_putul(sd, (unsigned long)value); }

int sorvik_getul(SORVIK_SERIAL_DATA *sd, uint32_t *value)
{
    unsigned char b[4];
    int ok = sorvik_read(sd, b, 4);
    *value = serial_unpack(b, 4);
    return ok;
}

int sorvik_getl(SORVIK_SERIAL_DATA *sd, int32_t *value)
{
    uint32_t u;
    int ok = sorvik_getul(sd, &u);
    *value = (int32_t)u;
    return ok;
}

int sorvik_put_text(SORVIK_SERIAL_DATA *sd, const char *text)
{
    size_t n = strlen(text) + 1;
    if (n > 0xFFFF) {
        sd->error = 1;
        return 0;
    }
    return sorvik_putuw(sd, (unsigned)n) && sorvik_write(sd, text, (int)n);
}

int sorvik_get_text(SORVIK_SERIAL_DATA *sd, char *dst, int dst_size)
{
    uint16_t n = 0;
    if (dst_size > 0) {
        dst[0] = 0;
    }
    if (!sorvik_getuw(sd, &n)) {
        return 0;
    }
    if (n < 1 || n > dst_size) {
        sd->error = 1;
        return 0;
    }
    if (!sorvik_read(sd, dst, n)) {
        dst[0] = 0;
        return 0;
    }
    dst[n - 1] = 0;
    kvf_utf8_sanitize(dst, (size_t)n); // peers' text is shown: valid UTF-8 only
    return 1;
}

int sorvik_get_rest_text(SORVIK_SERIAL_DATA *sd, char *dst, int dst_size)
{
    if (dst_size > 0) {
        dst[0] = 0;
    }
    int n = sorvik_get_serial_left(sd);
    if (sd->limit < 0 || n < 1 || dst_size < 1) {
        sd->error = 1;
        return 0;
    }
    // The text ends at its zero byte or at the end of the payload.
    const unsigned char *end = (const unsigned char *)memchr(sd->cursor, 0, n);
    int len = end ? (int)(end - sd->cursor) : n;
    if (len + 1 > dst_size) {
        sd->error = 1;
        return 0;
    }
    memcpy(dst, sd->cursor, len);
    dst[len] = 0;
    kvf_utf8_sanitize(dst, (size_t)len + 1); // peers' text is shown: valid UTF-8 only
    sd->cursor += n;
    sd->size += n;
    return 1;
}
