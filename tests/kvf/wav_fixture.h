// Shared fixture of the music tests: a small WAV track written by our own
// code, so the real stream paths have something to play.
#pragma once

#include "glz_test.h"

#include <cstdint>
#include <string>
#include <vector>

namespace wav_fixture {

// A 16-bit mono PCM WAV file of `frames` frames at 22050 Hz (a sawtooth).
inline bool write_wav(const std::string &path, int frames)
{
    std::vector<unsigned char> b;
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; i++)
            b.push_back((unsigned char)(v >> (8 * i)));
    };
    auto u16 = [&](unsigned v) {
        b.push_back((unsigned char)v);
        b.push_back((unsigned char)(v >> 8));
    };
    auto tag = [&](const char *t) { b.insert(b.end(), t, t + 4); };
    tag("RIFF");
    u32(36 + (uint32_t)frames * 2);
    tag("WAVE");
    tag("fmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(22050);
    u32(44100);
    u16(2);
    u16(16);
    tag("data");
    u32((uint32_t)frames * 2);
    for (int i = 0; i < frames; i++)
        u16((unsigned)(int16_t)((i % 50) * 200 - 5000));
    return glz_test_write_file(path, b);
}

} // namespace wav_fixture
