// Building blocks for the record tests: byte strings of little-endian
// integers, text floats and 16-byte record headers, and paths in the test's
// temporary directory.
#pragma once
#include "glz_test.h"

#include <stdint.h>
#include <string.h>
#include <string>
#include <vector>

typedef std::vector<unsigned char> Bytes;

inline std::string temp_path(const char *name) { return glz_test_temp_dir() + "/" + name; }

inline void put_i16(Bytes &b, int v)
{
    b.push_back((unsigned char)(v & 0xFF));
    b.push_back((unsigned char)((v >> 8) & 0xFF));
}

inline void put_i32(Bytes &b, int32_t v)
{
    for (int i = 0; i < 4; i++)
        b.push_back((unsigned char)(((uint32_t)v >> (8 * i)) & 0xFF));
}

// A text float as the records store it: a length byte, then the text.
inline void put_text_float(Bytes &b, const char *text)
{
    b.push_back((unsigned char)strlen(text));
    b.insert(b.end(), text, text + strlen(text));
}

// A record header: the first `size` bytes of `magic`, zero padding, the
// version at byte 15.
inline Bytes header(const char *magic, int size, int version)
{
    Bytes b(16, 0);
    memcpy(b.data(), magic, (size_t)size);
    b[15] = (unsigned char)version;
    return b;
}

// The same with the magic's own length (its zero byte becomes padding).
inline Bytes header(const char *magic, int version) { return header(magic, (int)strlen(magic), version); }

inline void append(Bytes &b, const Bytes &more) { b.insert(b.end(), more.begin(), more.end()); }
