// The legacy loaders of the fuzz harnesses on seeds made by our own writers:
// each seed loads, and copies cut short anywhere or with single bytes
// changed are handled safely (run under the sanitizers in the sanitizer
// build). Files in tools/fuzz/corpus/legacy_<loader>/ are replayed too; with
// GLZ_WRITE_CORPUS set in the environment the seeds are written there.
#include "glz_test.h"
#include "test_legacy_fixture.h"
#include "tools/fuzz/fuzz_loaders.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace legacy_fixture;

typedef std::vector<unsigned char> Bytes;

Bytes seed_animation()
{
    std::string path = glz_test_temp_dir() + "/seed.ani";
    std::vector<uint8_t> pixels(6 * 5 * 3);
    for (size_t i = 0; i < pixels.size(); i++)
        pixels[i] = (uint8_t)(i * 11);
    std::vector<uint8_t> palette(GLZ_LEGACY_PALETTE_BYTES, 7);
    EXPECT_TRUE(glz_legacy_save_animation(path.c_str(), 6, 5, 3, 2, pixels.data(), palette.data()));
    return glz_test_read_file(path);
}

Bytes seed_character()
{
    std::string path = glz_test_temp_dir() + "/seed.zwc";
    LegacyCharacterFixture fixture;
    for (int i = 0; i < 6 + GLZ_LEGACY_BODY_ENTRIES; i++)
        fixture.sizes[i][0] = fixture.sizes[i][1] = 2; // small, so that cuts reach every field
    EXPECT_TRUE(fixture.write(path));
    return glz_test_read_file(path);
}

Bytes seed_sounds()
{
    std::string path = glz_test_temp_dir() + "/seed.zws";
    write_bank(path, {0, 33, 63});
    return glz_test_read_file(path);
}

Bytes seed_level()
{
    std::string path = glz_test_temp_dir() + "/seed.zwl";
    LegacyLevelFixture f = small_level();
    const int chain[][3] = {{5, 6, 2}, {6, 5, 3}, {8, 9, 1}, {9, 8, 1}};
    for (const auto &c : chain) {
        f.set_tile(c[0]);
        f.tile[c[0]].value[LEGACY_NEXT_VALUE] = c[1];
        f.tile[c[0]].value[LEGACY_DELAY_VALUE] = c[2];
    }
    f.tile[8].value[0] = 1; // 8 and 9 differ in solidity: an animated-tile object
    f.layers[1].set(0, 1, 8);
    f.layers[1].set(4, 1, 5);
    EXPECT_TRUE(f.write(path));
    return glz_test_read_file(path);
}

// A bank cut inside its last sound's 16-bit data loads, the rest of that
// sound silent: cuts from just past the last "data" chunk header on load.
size_t padded_from_last_data(const Bytes &seed)
{
    for (size_t at = seed.size() >= 8 ? seed.size() - 8 : 0; at > 0; at--) {
        if (memcmp(&seed[at], "data", 4) == 0)
            return at + 8;
    }
    return seed.size();
}

struct Seed {
    const char *loader;
    Bytes (*make)();
    size_t (*padded_from)(const Bytes &); // NULL: every cut is noticed
} seeds[] = {
    {"legacy_animation", seed_animation, NULL},
    {"legacy_character", seed_character, NULL},
    {"legacy_sounds", seed_sounds, padded_from_last_data},
    {"legacy_level", seed_level, NULL},
};

std::string corpus_dir(const std::string &loader) { return glz_test_source_dir() + "/tools/fuzz/corpus/" + loader; }

class LegacyFuzzTest : public ::testing::TestWithParam<Seed> {
  protected:
    void SetUp() override { glz_fuzz_init(); }
    void TearDown() override { EXPECT_EQ(kvf_resources, 0) << "tracked bitmaps left behind"; }
};

TEST_P(LegacyFuzzTest, SeedLoadsAndDamagedCopiesAreSafe)
{
    const GLZ_FUZZ_LOADER *loader = glz_fuzz_find_loader(GetParam().loader);
    ASSERT_NE(loader, nullptr);
    Bytes seed = GetParam().make();
    ASSERT_FALSE(seed.empty());
    EXPECT_TRUE(glz_fuzz_run(loader, seed.data(), seed.size()));
    if (getenv("GLZ_WRITE_CORPUS")) {
        std::string dir = corpus_dir(GetParam().loader);
        mkdir((glz_test_source_dir() + "/tools/fuzz/corpus").c_str(), 0755);
        mkdir(dir.c_str(), 0755);
        EXPECT_TRUE(glz_test_write_file(dir + "/seed_0", seed));
    }
    // Spaced cuts (every one is noticed, but those inside the last sound's
    // data, which is padded with silence) and spaced changes.
    size_t padded_from = GetParam().padded_from ? GetParam().padded_from(seed) : seed.size();
    size_t cut_step = std::max<size_t>(1, seed.size() / 149);
    for (size_t size = 1; size < seed.size(); size += cut_step)
        EXPECT_EQ(glz_fuzz_run(loader, seed.data(), size), size >= padded_from) << "cut at " << size;
    size_t change_step = std::max<size_t>(1, seed.size() / 41);
    for (size_t at = 0; at < seed.size(); at += change_step) {
        for (unsigned char mask : {0x01, 0xFF}) {
            Bytes flipped = seed;
            flipped[at] ^= mask;
            glz_fuzz_run(loader, flipped.data(), flipped.size());
        }
    }
}

TEST_P(LegacyFuzzTest, CorpusFilesAreSafe)
{
    const GLZ_FUZZ_LOADER *loader = glz_fuzz_find_loader(GetParam().loader);
    ASSERT_NE(loader, nullptr);
    DIR *dir = opendir(corpus_dir(GetParam().loader).c_str());
    if (!dir)
        GTEST_SKIP() << "no corpus for " << GetParam().loader;
    std::vector<std::string> names;
    while (struct dirent *entry = readdir(dir)) {
        if (entry->d_name[0] != '.')
            names.push_back(entry->d_name);
    }
    closedir(dir);
    for (const std::string &name : names) {
        Bytes bytes = glz_test_read_file(corpus_dir(GetParam().loader) + "/" + name);
        bool loaded = glz_fuzz_run(loader, bytes.data(), bytes.size());
        if (name.compare(0, 5, "seed_") == 0) {
            EXPECT_TRUE(loaded) << name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Loaders, LegacyFuzzTest, ::testing::ValuesIn(seeds),
                         [](const ::testing::TestParamInfo<Seed> &info) { return std::string(info.param.loader); });

} // namespace
