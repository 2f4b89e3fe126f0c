// The legacy content loaders (".ani", ".zwc", ".zws", ".zwl"), each run on
// bytes held in memory, in the same form as the shared loader table: the
// libFuzzer harnesses tools/fuzz/fuzz_legacy_*.cpp and the legacy corpus
// test use them. A record that loads is written back out through the game's
// savers too.
#pragma once

#include "tools/fuzz/fuzz_loaders.h"
#include "game/legacy/legacy.h"

static bool glz_fuzz_legacy_animation(ALLEGRO_FILE *file, ALLEGRO_FILE *out)
{
    KVF_ANIMATION *animation = glz_legacy_load_ani_fp(file, "fuzz.ani", 0);
    if (!animation)
        return false;
    kvf_save_animation_f(animation, out);
    kvf_destroy_animation(animation);
    return true;
}

static bool glz_fuzz_legacy_character(ALLEGRO_FILE *file, ALLEGRO_FILE *out)
{
    GLZ_CHARACTER *character = glz_load_legacy_character_f(file, "fuzz.zwc", false);
    if (!character)
        return false;
    glz_save_character_f(character, out);
    glz_destroy_character(character);
    return true;
}

static bool glz_fuzz_legacy_sounds(ALLEGRO_FILE *file, ALLEGRO_FILE *out)
{
    GLZ_CHARACTER *character = glz_create_character();
    if (!character)
        return false;
    bool loaded = glz_legacy_load_sounds_f(character, file) == 1;
    if (loaded)
        glz_save_character_f(character, out);
    glz_destroy_character(character);
    return loaded;
}

// A level that loads also goes through fortifying, as the match does.
static bool glz_fuzz_legacy_level(ALLEGRO_FILE *file, ALLEGRO_FILE *out)
{
    GLZ_LEVEL *level = glz_load_legacy_level_f(file, "fuzz.zwl", false);
    if (!level)
        return false;
    glz_fortify_level(level);
    glz_save_level_f(level, out);
    glz_destroy_level(level);
    return true;
}

static const GLZ_FUZZ_LOADER glz_fuzz_legacy_loader[] = {
    {"legacy_animation", glz_fuzz_legacy_animation},
    {"legacy_character", glz_fuzz_legacy_character},
    {"legacy_sounds", glz_fuzz_legacy_sounds},
    {"legacy_level", glz_fuzz_legacy_level},
};
#define GLZ_FUZZ_LEGACY_LOADERS ((int)(sizeof(glz_fuzz_legacy_loader) / sizeof(glz_fuzz_legacy_loader[0])))

// A legacy loader by name (the shared table first, should it hold one).
static const GLZ_FUZZ_LOADER *glz_fuzz_find_legacy_loader(const char *name)
{
    const GLZ_FUZZ_LOADER *shared = glz_fuzz_find_loader(name);
    if (shared)
        return shared;
    for (int i = 0; i < GLZ_FUZZ_LEGACY_LOADERS; i++) {
        if (strcmp(glz_fuzz_legacy_loader[i].name, name) == 0)
            return &glz_fuzz_legacy_loader[i];
    }
    return NULL;
}

// The shared set-up plus the legacy bitmap handler.
static void glz_fuzz_legacy_init(void)
{
    glz_fuzz_init();
    glz_register_legacy_character_bitmap_resource_loader();
}

// The two libFuzzer entry points of a harness for one legacy loader.
#define GLZ_FUZZ_LEGACY_HARNESS(loader_name)                                              \
    extern "C" int LLVMFuzzerInitialize(int *, char ***)                                  \
    {                                                                                     \
        glz_fuzz_legacy_init();                                                           \
        return 0;                                                                         \
    }                                                                                     \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)               \
    {                                                                                     \
        static const GLZ_FUZZ_LOADER *loader = glz_fuzz_find_legacy_loader(loader_name);  \
        if (loader)                                                                       \
            glz_fuzz_run(loader, data, size);                                             \
        return 0;                                                                         \
    }
