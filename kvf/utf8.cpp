// The text gate: validation and repair of UTF-8 in place.
#include "kvf/utf8.h"

// Length of the sequence at p (at most `room` bytes readable, stopping at a
// zero): *valid tells whether it is one well-formed character. An invalid
// sequence spans its lead byte and the continuation bytes it announced that
// are present, so each becomes one replacement.
static size_t utf8_sequence(const unsigned char *p, size_t room, bool *valid)
{
    unsigned char c = p[0];
    *valid = true;
    if (c < 0x80)
        return 1;
    size_t want;
    unsigned char low = 0x80, high = 0xbf; // allowed range of the second byte
    if (c < 0xc0) {
        *valid = false; // stray continuation byte
        return 1;
    } else if (c < 0xe0) {
        want = 2;
        if (c < 0xc2)
            *valid = false; // overlong two-byte form
    } else if (c < 0xf0) {
        want = 3;
        if (c == 0xe0)
            low = 0xa0; // overlong three-byte form below
        else if (c == 0xed)
            high = 0x9f; // surrogates above
    } else if (c < 0xf8) {
        want = 4;
        if (c == 0xf0)
            low = 0x90; // overlong four-byte form below
        else if (c == 0xf4)
            high = 0x8f; // above U+10FFFF
        else if (c > 0xf4)
            *valid = false; // lead bytes f5 to f7: above U+10FFFF
    } else {
        *valid = false; // f8 to ff never lead
        return 1;
    }
    size_t n = 1;
    while (n < want && n < room && p[n] >= 0x80 && p[n] <= 0xbf) {
        if (n == 1 && (p[1] < low || p[1] > high))
            *valid = false;
        n++;
    }
    if (n < want)
        *valid = false; // cut by the zero, by another lead byte or by the buffer
    return n;
}

bool kvf_utf8_check(const char *text, size_t size)
{
    if (!text || size == 0)
        return false;
    const unsigned char *p = (const unsigned char *)text;
    size_t i = 0;
    while (i < size && p[i]) {
        bool valid;
        size_t n = utf8_sequence(p + i, size - 1 - i, &valid);
        if (!valid || n == 0)
            return false;
        i += n;
    }
    return i < size;
}

bool kvf_utf8_sanitize(char *text, size_t size)
{
    if (!text || size == 0)
        return false;
    unsigned char *p = (unsigned char *)text;
    size_t room = size - 1; // bytes a character may use before the zero
    size_t in = 0, out = 0;
    bool changed = false;
    while (in < room && p[in]) {
        bool valid;
        size_t n = utf8_sequence(p + in, room - in, &valid);
        if (valid) {
            for (size_t k = 0; k < n; k++)
                p[out++] = p[in + k];
        } else {
            p[out++] = (unsigned char)KVF_UTF8_REPLACEMENT;
            changed = true;
        }
        in += n;
    }
    if (in == room && p[in])
        changed = true; // no zero within the buffer: cut here
    if (out != in)
        changed = true;
    p[out] = 0;
    return changed;
}
