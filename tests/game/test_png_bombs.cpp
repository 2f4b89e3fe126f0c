// Memory bombs in the PNG streams of content files: a small file whose image
// declares a chunk of nearly 2 GiB, or holds images beyond the file's
// decoded-pixel budget, is refused quickly and without large allocations by
// every loader family. Each load runs in a child process so that its time and
// peak memory are its own.
#include "tests/kvf/bitmap_fixture.h"
#include "game/file/file.h"
#include "game/file/preview.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

class PngBombs : public bitmap_fixture::MemoryBitmapTest {
  protected:
    void SetUp() override
    {
        MemoryBitmapTest::SetUp();
        ASSERT_TRUE(al_init_primitives_addon());
        ASSERT_TRUE(al_init_font_addon());
    }
    void TearDown() override
    {
        al_shutdown_primitives_addon();
        MemoryBitmapTest::TearDown();
    }
};

Bytes read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::string &path, const Bytes &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write((const char *)bytes.data(), (std::streamsize)bytes.size());
}

void put_be32(unsigned char *p, uint32_t v)
{
    p[0] = (unsigned char)(v >> 24);
    p[1] = (unsigned char)(v >> 16);
    p[2] = (unsigned char)(v >> 8);
    p[3] = (unsigned char)v;
}

// The file with the chunk after the first image's header turned into a text
// chunk declaring nearly 2 GiB; the file keeps its size.
Bytes with_huge_chunk(Bytes bytes)
{
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    auto at = std::search(bytes.begin(), bytes.end(), signature, signature + 8);
    EXPECT_NE(at, bytes.end());
    size_t chunk = (size_t)(at - bytes.begin()) + 33; // signature, IHDR chunk
    put_be32(&bytes[chunk], 0x7ffffff0u);
    memcpy(&bytes[chunk + 4], "tEXt", 4);
    return bytes;
}

struct ChildResult {
    bool loaded;
    double seconds;
    long peak_kib;
};

// Runs `load` in a child; its exit code says whether it loaded anything.
ChildResult in_child(const std::function<bool()> &load)
{
    struct rusage before;
    getrusage(RUSAGE_CHILDREN, &before);
    pid_t pid = fork();
    if (pid == 0)
        _exit(load() ? 1 : 0);
    int status = 0;
    waitpid(pid, &status, 0);
    struct rusage after;
    getrusage(RUSAGE_CHILDREN, &after);
    // The child's processor time: a loaded machine's waits are not the loader's.
    auto cpu = [](const struct rusage &r) {
        return (double)(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
    };
    double seconds = cpu(after) - cpu(before);
    EXPECT_TRUE(WIFEXITED(status));
    return {WIFEXITED(status) && WEXITSTATUS(status) == 1, seconds, after.ru_maxrss};
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

TEST_F(PngBombs, EveryLoaderFamilyRefusesAHugeChunkQuickly)
{
    const std::string data = glz_test_source_dir() + "/data/";
    const std::string level_preview = path("level.zqp"), character_preview = path("character.zqp");
    ASSERT_TRUE(glz_create_level_preview_from_level((data + "levels/arena.zql").c_str(), level_preview.c_str()));
    ASSERT_TRUE(
        glz_create_character_preview_from_character((data + "characters/pip.zqc").c_str(), character_preview.c_str()));
    struct Family {
        const char *what;
        std::string original;
        std::function<bool(const char *)> load;
    };
    const Family families[] = {
        {"animation", data + "graphics/coin.kva",
         [](const char *p) {
             KVF_ANIMATION *a = kvf_load_animation(p);
             kvf_destroy_animation(a);
             return a != nullptr;
         }},
        {"character", data + "characters/pip.zqc",
         [](const char *p) {
             GLZ_CHARACTER *c = glz_load_character(p, false);
             glz_destroy_character(c);
             return c != nullptr;
         }},
        {"level", data + "levels/arena.zql",
         [](const char *p) {
             GLZ_LEVEL *l = glz_load_level(p, false);
             glz_destroy_level(l);
             return l != nullptr;
         }},
        {"level preview", level_preview,
         [](const char *p) {
             GLZ_LEVEL_PREVIEW *v = glz_load_level_preview(p);
             glz_destroy_level_preview(v);
             return v != nullptr;
         }},
        {"character preview", character_preview,
         [](const char *p) {
             GLZ_CHARACTER_PREVIEW *v = glz_load_character_preview(p);
             glz_destroy_character_preview(v);
             return v != nullptr;
         }},
    };
    for (const Family &f : families) {
        SCOPED_TRACE(f.what);
        const std::string bomb = path(std::string("bomb_") + std::to_string(&f - families));
        write_file(bomb, with_huge_chunk(read_file(f.original)));
        // The untouched file loads; the changed one is refused.
        EXPECT_TRUE(in_child([&]() { return f.load(f.original.c_str()); }).loaded);
        ChildResult r = in_child([&]() { return f.load(bomb.c_str()); });
        EXPECT_FALSE(r.loaded);
        EXPECT_LT(r.seconds, sanitized ? 5.0 : 0.5);
        if (!sanitized) {
            EXPECT_LT(r.peak_kib, 300L * 1024); // the decoder would have asked for 2 GiB
        }
    }
}

// Eight images of 8192 by 8192, each within the per-image bound, in a file of
// a few hundred bytes: the file's budget refuses it before any is decoded.
TEST_F(PngBombs, AnAnimationBeyondTheDecodedBudgetIsRefused)
{
    KVF_ANIMATION *animation = kvf_create_animation();
    ALLEGRO_BITMAP *tiny = bitmap_fixture::make_gradient_bitmap(2, 2, 7, 1);
    for (int i = 0; i < 8; i++) {
        ASSERT_TRUE(kvf_animation_add_bitmap(animation, al_clone_bitmap(tiny)));
        ASSERT_TRUE(kvf_animation_add_frame(animation, i, 0, 0, 0, 2, 2, 0, 1, 0));
    }
    al_destroy_bitmap(tiny);
    const std::string file = path("eight.kva");
    ASSERT_TRUE(kvf_save_animation(animation, file.c_str()));
    kvf_destroy_animation(animation);
    // Every image now declares 8192 by 8192 (its header checksum repaired).
    Bytes bytes = read_file(file);
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    int images = 0;
    for (auto at = bytes.begin(); (at = std::search(at, bytes.end(), signature, signature + 8)) != bytes.end(); at++) {
        unsigned char *png = &*at;
        put_be32(png + 16, 8192);
        put_be32(png + 20, 8192);
        uint32_t crc = 0xffffffffu;
        for (int i = 12; i < 29; i++) {
            crc ^= png[i];
            for (int k = 0; k < 8; k++)
                crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
        put_be32(png + 29, ~crc);
        images++;
    }
    ASSERT_EQ(images, 8);
    ASSERT_LT(bytes.size(), 4096u);
    write_file(file, bytes);
    ChildResult r = in_child([&]() {
        KVF_ANIMATION *a = kvf_load_animation(file.c_str());
        bool refused = kvf_png_was_refused();
        kvf_destroy_animation(a);
        return a == nullptr && refused;
    });
    EXPECT_TRUE(r.loaded) << "not refused by the budget";
    EXPECT_LT(r.seconds, sanitized ? 5.0 : 0.5);
    if (!sanitized) {
        EXPECT_LT(r.peak_kib, 300L * 1024);
    }
}

} // namespace
