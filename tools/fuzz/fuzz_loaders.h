// Every loader of outside content, the legacy ones (".ani", ".zwc", ".zws",
// ".zwl") included, each run on bytes held in memory: the libFuzzer
// harnesses (tools/fuzz/fuzz_*.cpp) and the corpus replay tests share this
// table. A record that loads is written back out through its saver too, so
// that savers meet every shape of record the loaders accept.
#pragma once

#include "game/file/file.h"
#include "game/file/preview.h"
#include "game/legacy/legacy.h"
#include "game/tables.h"
#include "game/world/replay.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

// The platform's PNG reader leaks a few small blocks (its row buffers and
// the bitmap lock) when libpng gives up on a damaged image; that leak is
// not ours to mend.
extern "C" const char *__lsan_default_suppressions(void)
{
    return "leak:_al_load_png_f\nleak:liballegro_image.so\nleak:al_lock_bitmap_region\n";
}

#define GLZ_FUZZ_MAX_INPUT  (1 << 20) // larger inputs are skipped
#define GLZ_FUZZ_SAVE_SPACE (4 << 20) // memory file the savers write into

// Loads one record from `file`, saves it into `out` when it loaded, frees
// it; true when it loaded.
typedef bool (*GLZ_FUZZ_LOAD_PROC)(ALLEGRO_FILE *file, ALLEGRO_FILE *out);

typedef struct GLZ_FUZZ_LOADER {
    const char *name;        // harness name and corpus directory
    GLZ_FUZZ_LOAD_PROC load; // the loader
} GLZ_FUZZ_LOADER;

// Saves a loaded animation into `out` and frees it; true when it loaded.
static bool glz_fuzz_animation_common(KVF_ANIMATION *animation, ALLEGRO_FILE *out)
{
    if (!animation)
        return false;
    kvf_save_animation_f(animation, out);
    kvf_destroy_animation(animation);
    return true;
}

static bool glz_fuzz_animation(ALLEGRO_FILE *file, ALLEGRO_FILE *out)
{
    return glz_fuzz_animation_common(kvf_load_animation_f(file, "fuzz.kva"), out);
}

static bool glz_fuzz_collision_object(ALLEGRO_FILE *file, ALLEGRO_FILE *out)
{
    KVF_COLLISION_OBJECT *object = kvf_load_collision_object_f(file, 8, 8);
    if (!object)
        return false;
    kvf_save_collision_object_f(object, out);
    kvf_destroy_collision_object(object);
    return true;
}

static bool glz_fuzz_collision_tilemap(ALLEGRO_FILE *file, ALLEGRO_FILE *out)
{
    KVF_COLLISION_TILEMAP *map = kvf_load_collision_tilemap_f(file);
    if (!map)
        return false;
    kvf_save_collision_tilemap_f(map, out);
    kvf_destroy_collision_tilemap(map);
    return true;
}

static bool glz_fuzz_vector_object(ALLEGRO_FILE *file, ALLEGRO_FILE *out)
{
    KVF_VECTOR_OBJECT *object = kvf_load_vector_object_f(file);
    if (!object)
        return false;
    kvf_save_vector_object_f(object, out);
    kvf_destroy_vector_object(object);
    return true;
}

static bool glz_fuzz_vector_font(ALLEGRO_FILE *file, ALLEGRO_FILE *out)
{
    KVF_VECTOR_FONT *font = kvf_load_vector_font_f(file);
    if (!font)
        return false;
    kvf_save_vector_font_f(font, out);
    kvf_destroy_vector_font(font);
    return true;
}

static bool glz_fuzz_wav(ALLEGRO_FILE *file, ALLEGRO_FILE *out)
{
    ALLEGRO_SAMPLE *sample = glz_load_wav_f(file);
    if (!sample)
        return false;
    glz_save_wav_f(sample, out);
    al_destroy_sample(sample);
    return true;
}

// Saves a loaded character into `out` and frees it; true when it loaded.
static bool glz_fuzz_character_common(GLZ_CHARACTER *character, ALLEGRO_FILE *out)
{
    if (!character)
        return false;
    glz_save_character_f(character, out);
    glz_destroy_character(character);
    return true;
}

static bool glz_fuzz_character(ALLEGRO_FILE *file, ALLEGRO_FILE *out)
{
    return glz_fuzz_character_common(glz_load_character_f(file, "fuzz.zqc", false), out);
}

static bool glz_fuzz_tileset(ALLEGRO_FILE *file, ALLEGRO_FILE *out)
{
    KVF_TILESET *tileset = kvf_load_tileset_f(file, "fuzz.kvt");
    if (!tileset)
        return false;
    kvf_save_tileset_f(tileset, out);
    kvf_destroy_tileset(tileset);
    return true;
}

static bool glz_fuzz_tilemap(ALLEGRO_FILE *file, ALLEGRO_FILE *out)
{
    KVF_TILEMAP *map = kvf_load_tilemap_f(file);
    if (!map)
        return false;
    kvf_save_tilemap_f(map, out);
    kvf_destroy_tilemap(map);
    return true;
}

// A level that loads also goes through fortifying, as the match does.
static bool glz_fuzz_level_common(GLZ_LEVEL *level, ALLEGRO_FILE *out)
{
    if (!level)
        return false;
    glz_fortify_level(level);
    glz_save_level_f(level, out);
    glz_destroy_level(level);
    return true;
}

static bool glz_fuzz_level(ALLEGRO_FILE *file, ALLEGRO_FILE *out)
{
    return glz_fuzz_level_common(glz_load_level_f(file, "fuzz.zql", false), out);
}

static bool glz_fuzz_old_level(ALLEGRO_FILE *file, ALLEGRO_FILE *out)
{
    return glz_fuzz_level_common(glz_load_old_level_f(file, "fuzz.zql", false), out);
}

static bool glz_fuzz_legacy_animation(ALLEGRO_FILE *file, ALLEGRO_FILE *out)
{
    return glz_fuzz_animation_common(glz_legacy_load_ani_fp(file, "fuzz.ani", 0), out);
}

static bool glz_fuzz_legacy_character(ALLEGRO_FILE *file, ALLEGRO_FILE *out)
{
    return glz_fuzz_character_common(glz_load_legacy_character_f(file, "fuzz.zwc", false), out);
}

// A sound bank loads into an empty character.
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

static bool glz_fuzz_legacy_level(ALLEGRO_FILE *file, ALLEGRO_FILE *out)
{
    return glz_fuzz_level_common(glz_load_legacy_level_f(file, "fuzz.zwl", false), out);
}

// "ZQCP" character previews: a preview that loads is written back out and
// drawn onto a memory bitmap.
static bool glz_fuzz_preview_character(ALLEGRO_FILE *file, ALLEGRO_FILE *out)
{
    GLZ_CHARACTER_PREVIEW *preview = glz_load_character_preview_f(file, "fuzz.zqp");
    if (!preview)
        return false;
    glz_save_character_preview_f(preview, out);
    static ALLEGRO_BITMAP *target = NULL;
    if (!target)
        target = al_create_bitmap(64, 64);
    if (target) {
        al_set_target_bitmap(target);
        glz_render_character_preview(preview, al_map_rgb_f(1, 1, 1), 32, 32, 0);
        al_set_target_bitmap(NULL);
    }
    glz_destroy_character_preview(preview);
    return true;
}

// "ZQLP" level previews.
static bool glz_fuzz_preview_level(ALLEGRO_FILE *file, ALLEGRO_FILE *out)
{
    GLZ_LEVEL_PREVIEW *preview = glz_load_level_preview_f(file);
    if (!preview)
        return false;
    glz_save_level_preview_f(preview, out);
    glz_destroy_level_preview(preview);
    return true;
}

// ".zqr" replay headers: a header that reads must hold what its reader
// promises (1 to 16 present players, terminated names, options in range).
static bool glz_fuzz_replay(ALLEGRO_FILE *file, ALLEGRO_FILE *)
{
    GLZ_REPLAY_HEADER header;
    if (glz_read_replay_header(file, &header) != GLZ_REPLAY_HEADER_OK)
        return false;
    int present = 0;
    for (int slot = 0; slot < GLZ_REPLAY_PLAYERS; slot++) {
        if (!header.present[slot])
            continue;
        present++;
        if (!memchr(header.name[slot], 0, GLZ_REPLAY_NAME_SIZE))
            abort();
    }
    if (present < 1 || present != header.players || header.length < GLZ_REPLAY_MAGIC_SIZE)
        abort();
    for (int i = 0; i < GLZ_REPLAY_OPTIONS; i++) {
        if (!glz_network_option_in_range(i, header.option[i]))
            abort();
    }
    return true;
}

static const GLZ_FUZZ_LOADER glz_fuzz_loader[] = {
    {"animation", glz_fuzz_animation},
    {"collision_object", glz_fuzz_collision_object},
    {"collision_tilemap", glz_fuzz_collision_tilemap},
    {"vector_object", glz_fuzz_vector_object},
    {"vector_font", glz_fuzz_vector_font},
    {"wav", glz_fuzz_wav},
    {"character", glz_fuzz_character},
    {"tileset", glz_fuzz_tileset},
    {"tilemap", glz_fuzz_tilemap},
    {"level", glz_fuzz_level},
    {"old_level", glz_fuzz_old_level},
    {"legacy_animation", glz_fuzz_legacy_animation},
    {"legacy_character", glz_fuzz_legacy_character},
    {"legacy_sounds", glz_fuzz_legacy_sounds},
    {"legacy_level", glz_fuzz_legacy_level},
    {"preview_character", glz_fuzz_preview_character},
    {"preview_level", glz_fuzz_preview_level},
    {"replay", glz_fuzz_replay},
};
#define GLZ_FUZZ_LOADERS ((int)(sizeof(glz_fuzz_loader) / sizeof(glz_fuzz_loader[0])))

static inline const GLZ_FUZZ_LOADER *glz_fuzz_find_loader(const char *name)
{
    for (int i = 0; i < GLZ_FUZZ_LOADERS; i++) {
        if (strcmp(glz_fuzz_loader[i].name, name) == 0)
            return &glz_fuzz_loader[i];
    }
    return NULL;
}

// Allegro with images, audio on a null device when there is no sound card
// setting of our own, memory bitmaps (no display) and the legacy bitmap
// handler, as the game registers it at start-up.
static void glz_fuzz_init(void)
{
    static bool done = false;
    if (done)
        return;
    done = true;
    char path[64] = "";
    if (!getenv("ALSA_CONFIG_PATH")) {
        snprintf(path, sizeof(path), "/tmp/glzfuzz-alsa-%d.conf", (int)getpid());
        FILE *conf = fopen(path, "w");
        if (conf) {
            fputs("pcm.!default { type null }\n", conf);
            fclose(conf);
            setenv("ALSA_CONFIG_PATH", path, 1);
        }
    }
    al_install_system(ALLEGRO_VERSION_INT, NULL);
    al_init_image_addon();
    al_install_audio();
    // The audio system has read its configuration: the file can go.
    if (path[0])
        unlink(path);
    al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
    glz_register_legacy_character_bitmap_resource_loader();
}

// Runs `loader` on a private copy of the bytes; true when it loaded.
static bool glz_fuzz_run(const GLZ_FUZZ_LOADER *loader, const uint8_t *data, size_t size)
{
    static unsigned char *space = NULL;
    if (size == 0 || size > GLZ_FUZZ_MAX_INPUT)
        return false;
    if (!space)
        space = (unsigned char *)malloc(GLZ_FUZZ_SAVE_SPACE);
    unsigned char *copy = (unsigned char *)malloc(size);
    if (!space || !copy) {
        free(copy);
        return false;
    }
    memcpy(copy, data, size);
    ALLEGRO_FILE *file = al_open_memfile(copy, (int64_t)size, "r");
    ALLEGRO_FILE *out = al_open_memfile(space, GLZ_FUZZ_SAVE_SPACE, "w");
    bool loaded = file && out && loader->load(file, out);
    if (out)
        al_fclose(out);
    if (file)
        al_fclose(file);
    free(copy);
    return loaded;
}

// The two libFuzzer entry points of a harness for one loader, `loader_record`
// (a pointer, found once).
#define GLZ_FUZZ_HARNESS_FOR(loader_record)                                 \
    extern "C" int LLVMFuzzerInitialize(int *, char ***)                    \
    {                                                                       \
        glz_fuzz_init();                                                    \
        return 0;                                                           \
    }                                                                       \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) \
    {                                                                       \
        static const GLZ_FUZZ_LOADER *loader = (loader_record);             \
        if (loader)                                                         \
            glz_fuzz_run(loader, data, size);                               \
        return 0;                                                           \
    }

// The harness for the loader of the table named `loader_name`.
#define GLZ_FUZZ_HARNESS(loader_name) GLZ_FUZZ_HARNESS_FOR(glz_fuzz_find_loader(loader_name))
