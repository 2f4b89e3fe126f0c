// kvf/utf8.h: the text gate. Text from peers, master servers, files and the
// keyboard is made valid UTF-8 before it is stored or measured, since the
// platform's text routines cannot step over malformed sequences. Standard C
// only, so the network libraries use it without the rest of the framework.
#pragma once
#include <stddef.h>

// The replacement of one invalid sequence: one byte, so the gate never
// lengthens a text and works in place; the game's glyph sheets hold it.
#define KVF_UTF8_REPLACEMENT '?'

// Makes the zero-terminated `text` valid UTF-8 within its `size` bytes: every
// invalid sequence (a form above U+10FFFF, a lead byte f5 to ff, an overlong
// form, a surrogate, a stray continuation byte, a sequence cut by the zero or
// by the buffer) becomes one KVF_UTF8_REPLACEMENT. A text that meets no zero
// within `size` is cut at size - 1, never inside a character. ASCII and valid
// UTF-8 stay byte for byte. True when anything changed.
bool kvf_utf8_sanitize(char *text, size_t size);
// True when the first `size` bytes of `text` hold a zero and valid UTF-8
// before it (what kvf_utf8_sanitize would leave unchanged).
bool kvf_utf8_check(const char *text, size_t size);
