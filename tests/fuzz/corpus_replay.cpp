// Replays the fuzz corpus (tools/fuzz/corpus/<loader>/) through every loader
// in the normal and the sanitizer builds: each file must be handled safely,
// files named "seed_*" (written by our own savers) must load, and cut or
// bit-flipped copies of the seeds must be handled safely too. The seeds are
// made here as well: with GLZ_WRITE_CORPUS set in the environment the test
// writes them into the source tree.
#include "glz_test.h"
#include "tools/fuzz/fuzz_loaders.h"

#include "game/file/database.h"
#include "game/network/network.h"
#include "game/tables.h"
#include "game/world/world.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <algorithm>
#include <string>
#include <vector>

namespace {

typedef std::vector<unsigned char> Bytes;

std::string corpus_dir(const std::string &loader) { return glz_test_source_dir() + "/tools/fuzz/corpus/" + loader; }

std::vector<std::string> corpus_files(const std::string &loader)
{
    std::vector<std::string> names;
    DIR *dir = opendir(corpus_dir(loader).c_str());
    if (!dir)
        return names;
    while (struct dirent *entry = readdir(dir)) {
        if (entry->d_name[0] != '.')
            names.push_back(entry->d_name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

bool run(const GLZ_FUZZ_LOADER *loader, const Bytes &bytes) { return glz_fuzz_run(loader, bytes.data(), bytes.size()); }

class FuzzCorpus : public ::testing::TestWithParam<const char *> {
  protected:
    void SetUp() override { glz_fuzz_init(); }
};

TEST_P(FuzzCorpus, EveryFileIsSafeAndSeedsLoad)
{
    const GLZ_FUZZ_LOADER *loader = glz_fuzz_find_loader(GetParam());
    ASSERT_NE(loader, nullptr);
    std::vector<std::string> names = corpus_files(GetParam());
    int seeds = 0;
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        Bytes bytes = glz_test_read_file(corpus_dir(GetParam()) + "/" + name);
        bool loaded = run(loader, bytes);
        if (name.compare(0, 5, "seed_") != 0)
            continue;
        seeds++;
        EXPECT_TRUE(loaded);
        // Cut short anywhere, and single bytes changed: handled safely.
        size_t step = std::max<size_t>(1, bytes.size() / 97);
        for (size_t size = 1; size < bytes.size(); size += step)
            run(loader, Bytes(bytes.begin(), bytes.begin() + (long)size));
        for (size_t at = 0; at < bytes.size(); at += step) {
            for (unsigned char mask : {0x01, 0x80, 0xFF}) {
                Bytes flipped = bytes;
                flipped[at] ^= mask;
                run(loader, flipped);
            }
        }
    }
    EXPECT_GT(seeds, 0) << "no seed files in " << corpus_dir(GetParam());
}

std::vector<const char *> loader_names()
{
    std::vector<const char *> names;
    for (int i = 0; i < GLZ_FUZZ_LOADERS; i++)
        names.push_back(glz_fuzz_loader[i].name);
    return names;
}

INSTANTIATE_TEST_SUITE_P(Loaders, FuzzCorpus, ::testing::ValuesIn(loader_names()),
                         [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

// ---- seeds ----

KVF_ANIMATION *seed_animation(int w, int h, int frames)
{
    KVF_ANIMATION *animation = kvf_create_animation();
    ALLEGRO_BITMAP *bitmap = al_create_bitmap(w, h);
    ALLEGRO_STATE state;
    al_store_state(&state, ALLEGRO_STATE_TARGET_BITMAP);
    al_set_target_bitmap(bitmap);
    al_clear_to_color(al_map_rgba(200, 40, 90, 255));
    al_put_pixel(0, 0, al_map_rgba(0, 0, 255, 128));
    al_restore_state(&state);
    kvf_animation_add_bitmap(animation, bitmap);
    for (int i = 0; i < frames; i++)
        kvf_animation_add_frame(animation, 0, (float)i, -1.5f, 0, (float)w, (float)h, 0.25f, 3, i & 1);
    return animation;
}

ALLEGRO_SAMPLE *seed_sample(int frames, ALLEGRO_AUDIO_DEPTH depth, ALLEGRO_CHANNEL_CONF conf)
{
    size_t size = (size_t)frames * al_get_channel_count(conf) * al_get_audio_depth_size(depth);
    unsigned char *buffer = (unsigned char *)al_malloc(size);
    for (size_t i = 0; i < size; i++)
        buffer[i] = (unsigned char)(i * 29 + 3);
    return al_create_sample(buffer, frames, 22050, depth, conf, true);
}

GLZ_CHARACTER *seed_character()
{
    GLZ_CHARACTER *c = glz_create_character();
    snprintf(c->name, sizeof(c->name), "Seed");
    snprintf(c->author, sizeof(c->author), "Corpus");
    c->animation[0] = seed_animation(6, 4, 2);
    c->animation[1] = seed_animation(3, 3, 1);
    c->animations = 2;
    for (int s = 0; s < GLZ_CHARACTER_STATES; s++) {
        c->state[s].frame[0].pieces = s % 3;
        for (int i = 0; i < c->state[s].frame[0].pieces; i++)
            c->state[s].frame[0].piece[i].animation = i;
        c->state[s].paintball.animation = 1;
        c->state[s].particle.animation = s & 1;
        c->state[s].box[2] = 24;
        c->state[s].box[3] = 40;
    }
    c->paintball_radius = 3;
    c->sample[2] = seed_sample(6, ALLEGRO_AUDIO_DEPTH_UINT8, ALLEGRO_CHANNEL_CONF_1);
    c->sample[40] = seed_sample(3, ALLEGRO_AUDIO_DEPTH_INT16, ALLEGRO_CHANNEL_CONF_2);
    return c;
}

KVF_COLLISION_TILEMAP *seed_collision_tilemap()
{
    KVF_COLLISION_TILEMAP *map = kvf_create_collision_tilemap(5, 4, 8, 8);
    for (int x = 0; x < 5; x++)
        map->tile[3][x].flags = KVF_COLLISION_TILE_SOLID_TOP;
    map->tile[1][2].flags = KVF_COLLISION_TILE_SOLID_TOP | KVF_COLLISION_TILE_SLOPE;
    map->tile[1][2].slope = (signed char *)calloc(8, 1);
    for (int i = 0; i < 8; i++)
        map->tile[1][2].slope[i] = (signed char)i;
    map->tile[2][4].flags = 0x200;
    map->tile[2][4].user_data = (int *)calloc(2, sizeof(int));
    map->tile[2][4].user_data[0] = 65536;
    map->tile[2][4].user_data_count = 2;
    map->flags = KVF_COLLISION_TILEMAP_USER_DATA | KVF_COLLISION_TILEMAP_SLOPES;
    return map;
}

// Each seed: loader name, file name, writer.
typedef bool (*SEED_WRITE)(ALLEGRO_FILE *file);

bool write_animation(ALLEGRO_FILE *f)
{
    KVF_ANIMATION *a = seed_animation(5, 3, 3);
    kvf_animation_add_bitmap(a, al_clone_bitmap(a->data->bitmap[0]));
    bool ok = kvf_save_animation_f(a, f);
    kvf_destroy_animation(a);
    return ok;
}

bool write_collision_object(ALLEGRO_FILE *f)
{
    KVF_COLLISION_OBJECT *o = kvf_create_collision_object(2, 3, 20, 30, 8, 8, 5);
    bool ok = kvf_save_collision_object_f(o, f);
    kvf_destroy_collision_object(o);
    return ok;
}

bool write_collision_tilemap(ALLEGRO_FILE *f)
{
    KVF_COLLISION_TILEMAP *m = seed_collision_tilemap();
    bool ok = kvf_save_collision_tilemap_f(m, f);
    kvf_destroy_collision_tilemap(m);
    return ok;
}

KVF_VECTOR_OBJECT *seed_vector_object(float scale)
{
    KVF_VECTOR_OBJECT *o = kvf_create_vector_object();
    kvf_add_vector_segment(o, 0, 0, 0, 10 * scale, 0, 0, al_map_rgba_f(1, 0, 0, 1), 1.5f);
    kvf_add_vector_segment(o, 10 * scale, 0, 0, 10 * scale, 12 * scale, 2, al_map_rgba_f(0, 1, 0, 0.5f), 2);
    kvf_add_vector_segment(o, 0, 12 * scale, -1, 0, 0, 0, al_map_rgba_f(0, 0, 1, 1), 1);
    return o;
}

bool write_vector_object(ALLEGRO_FILE *f)
{
    KVF_VECTOR_OBJECT *o = seed_vector_object(1);
    bool ok = kvf_save_vector_object_f(o, f);
    kvf_destroy_vector_object(o);
    return ok;
}

bool write_vector_font(ALLEGRO_FILE *f)
{
    KVF_VECTOR_FONT *font = kvf_create_vector_font();
    kvf_add_vector_character(font, 'A', seed_vector_object(1), 12);
    kvf_add_vector_character(font, 'z', seed_vector_object(0.5f), 7);
    font->height = 14;
    bool ok = kvf_save_vector_font_f(font, f);
    kvf_destroy_vector_font(font);
    return ok;
}

bool write_wav_8_mono(ALLEGRO_FILE *f)
{
    ALLEGRO_SAMPLE *s = seed_sample(7, ALLEGRO_AUDIO_DEPTH_UINT8, ALLEGRO_CHANNEL_CONF_1);
    bool ok = glz_save_wav_f(s, f);
    al_destroy_sample(s);
    return ok;
}

bool write_wav_16_stereo(ALLEGRO_FILE *f)
{
    ALLEGRO_SAMPLE *s = seed_sample(5, ALLEGRO_AUDIO_DEPTH_INT16, ALLEGRO_CHANNEL_CONF_2);
    bool ok = glz_save_wav_f(s, f);
    al_destroy_sample(s);
    return ok;
}

bool write_character(ALLEGRO_FILE *f)
{
    GLZ_CHARACTER *c = seed_character();
    bool ok = glz_save_character_f(c, f);
    glz_destroy_character(c);
    return ok;
}

KVF_TILESET *seed_tileset()
{
    KVF_TILESET *tileset = kvf_create_tileset(8, 8);
    kvf_add_tile(tileset, seed_animation(8, 8, 1));
    kvf_add_tile(tileset, seed_animation(8, 8, 2));
    kvf_add_tile(tileset, seed_animation(8, 8, 1));
    tileset->tile[1]->flags = KVF_TILE_USER_DATA;
    tileset->tile[1]->user_data[0] = 9;
    tileset->tile[2]->flags = KVF_TILE_ANIMATED;
    tileset->tile[2]->frame_list[0] = 1;
    tileset->tile[2]->frame_list[1] = 2;
    tileset->tile[2]->frame_list_size = 2;
    return tileset;
}

KVF_TILEMAP *seed_tilemap(int layers)
{
    KVF_TILEMAP *map = kvf_create_tilemap(5, 4, layers);
    for (int l = 0; l < layers; l++) {
        map->layer[l]->data[3][l] = 1;
        map->layer[l]->data[0][4] = 2;
        map->layer[l]->z = (float)(l * 8);
        map->layer[l]->speed_x = 0.5f;
    }
    return map;
}

GLZ_LEVEL *seed_level()
{
    GLZ_LEVEL *level = glz_create_level();
    snprintf(level->name, sizeof(level->name), "Seed Level");
    level->preview = al_create_bitmap(4, 4);
    level->tileset = seed_tileset();
    level->tilemap = seed_tilemap(2);
    level->collision[0] = seed_collision_tilemap();
    level->collision[1] = seed_collision_tilemap();
    level->background = seed_animation(4, 4, 1);
    level->objects = 2;
    level->object = (GLZ_LEVEL_OBJECT *)calloc(2, sizeof(GLZ_LEVEL_OBJECT));
    level->object[0] = {16, 16, 0, 0, 0};
    level->object[1] = {24, 8, 1, 3, 1};
    level->texts = 1;
    snprintf(level->text[0].text, sizeof(level->text[0].text), "hello");
    level->extra_animation[0] = seed_animation(2, 2, 1);
    level->extra_animations = 1;
    level->records = 2;
    level->record[1][3] = 4;
    level->bound_right = 5;
    level->bound_bottom = 4;
    return level;
}

bool write_tileset(ALLEGRO_FILE *f)
{
    KVF_TILESET *t = seed_tileset();
    bool ok = kvf_save_tileset_f(t, f);
    kvf_destroy_tileset(t);
    return ok;
}

bool write_tilemap(ALLEGRO_FILE *f)
{
    KVF_TILEMAP *m = seed_tilemap(3);
    bool ok = kvf_save_tilemap_f(m, f);
    kvf_destroy_tilemap(m);
    return ok;
}

bool write_level(ALLEGRO_FILE *f)
{
    GLZ_LEVEL *level = seed_level();
    bool ok = glz_save_level_f(level, f);
    glz_destroy_level(level);
    return ok;
}

// The older layout has no saver of its own: written field by field from the
// framework's savers.
bool write_old_level(ALLEGRO_FILE *f)
{
    GLZ_LEVEL *level = seed_level();
    bool ok = kvf_write_header(f, "GLZLEVEL", 0) && kvf_write_bytes(f, level->name, 512) && kvf_write_u8(f, 0) &&
              kvf_save_tileset_f(level->tileset, f) && kvf_save_tilemap_f(level->tilemap, f) &&
              kvf_save_collision_tilemap_f(level->collision[0], f) && kvf_write_u8(f, 1) &&
              kvf_save_animation_f(level->background, f) && kvf_write_u8(f, 0) && kvf_write_i32(f, 1);
    for (int32_t v : {16, 16, 2, 0})
        ok = ok && kvf_write_i32(f, v);
    ok = ok && kvf_write_i32(f, 0) && kvf_write_i32(f, 1);
    for (int32_t v : {1, 2, 3, 4, 5})
        ok = ok && kvf_write_i32(f, v);
    ok = ok && kvf_write_u8(f, 1);
    for (int32_t v : {0, 0, 5, 4, 0})
        ok = ok && kvf_write_i32(f, v);
    glz_destroy_level(level);
    return ok;
}

// Previews are made from seed content through the preview builders.
template <typename CONTENT, typename PREVIEW>
bool write_preview(CONTENT *content, int (*save_content)(CONTENT *, const char *), void (*destroy_content)(CONTENT *),
                   PREVIEW *(*make)(const char *), int (*save)(PREVIEW *, ALLEGRO_FILE *), void (*destroy)(PREVIEW *),
                   ALLEGRO_FILE *f)
{
    std::string path = glz_test_temp_dir() + "/preview_source";
    bool ok = save_content(content, path.c_str());
    destroy_content(content);
    PREVIEW *preview = ok ? make(path.c_str()) : NULL;
    ok = preview && save(preview, f);
    if (preview)
        destroy(preview);
    return ok;
}

bool write_preview_character(ALLEGRO_FILE *f)
{
    return write_preview(seed_character(), glz_save_character, glz_destroy_character, glz_make_character_preview,
                         glz_save_character_preview_f, glz_destroy_character_preview, f);
}

bool write_preview_level(ALLEGRO_FILE *f)
{
    return write_preview(seed_level(), glz_save_level, glz_destroy_level, glz_make_level_preview,
                         glz_save_level_preview_f, glz_destroy_level_preview, f);
}

// Replays through the recorder itself, on the game's registered options:
// `players` slots from `first` on, step bytes after the header.
bool write_replay_players(ALLEGRO_FILE *f, int first, int players, int mode)
{
    if (!glz_level_database)
        glz_level_database = glz_create_database(NULL, 16, 0);
    if (!glz_character_database)
        glz_character_database = glz_create_database(NULL, 16, 0);
    if (!glz_client_game && !glz_setup_sorvik())
        return false;
    glz_seed = 4321;
    glz_option[GLZ_OPTION_GAME_MODE] = mode;
    for (int s = 0; s < GLZ_MAX_PLAYERS; s++) {
        glz_player[s].playing = s >= first && s < first + players;
        snprintf(glz_player[s].name, sizeof(glz_player[s].name), "%s %d", s & 1 ? "Seed" : "Corpus player", s);
    }
    glz_level_hash = 0x5eed1234u;
    // As the match set-up does before it records.
    glz_hold_network_options();
    std::string path = glz_test_temp_dir() + "/seed_recording.zqr";
    unlink(path.c_str());
    bool ok = glz_record_replay(path.c_str());
    glz_finish_replay_recording();
    for (int s = 0; s < GLZ_MAX_PLAYERS; s++)
        glz_player[s].playing = 0;
    Bytes bytes = glz_test_read_file(path);
    for (int step = 0; step < 3 * players; step++)
        bytes.push_back((unsigned char)(step * 37));
    return ok && al_fwrite(f, bytes.data(), bytes.size()) == bytes.size();
}

bool write_replay_two(ALLEGRO_FILE *f) { return write_replay_players(f, 0, 2, GLZ_GAME_MODE_DEATH_MATCH); }

bool write_replay_sixteen(ALLEGRO_FILE *f) { return write_replay_players(f, 0, 16, GLZ_GAME_MODE_EXPLORE); }

bool write_replay_one_late_slot(ALLEGRO_FILE *f) { return write_replay_players(f, 11, 1, GLZ_GAME_MODE_COIN_RUSH); }

struct Seed {
    const char *loader;
    const char *file;
    SEED_WRITE write;
};

const Seed seeds[] = {
    {"animation", "seed_two_bitmaps.kva", write_animation},
    {"collision_object", "seed_box", write_collision_object},
    {"collision_tilemap", "seed_slopes_and_data", write_collision_tilemap},
    {"vector_object", "seed_three_segments", write_vector_object},
    {"vector_font", "seed_two_characters", write_vector_font},
    {"wav", "seed_8bit_mono.wav", write_wav_8_mono},
    {"wav", "seed_16bit_stereo.wav", write_wav_16_stereo},
    {"character", "seed_small.zqc", write_character},
    {"tileset", "seed_three_tiles", write_tileset},
    {"tilemap", "seed_three_layers", write_tilemap},
    {"level", "seed_two_layers.zql", write_level},
    {"old_level", "seed_old_layout.zql", write_old_level},
    {"preview_character", "seed_walking_pose.zqp", write_preview_character},
    {"preview_level", "seed_two_layers.zqp", write_preview_level},
    {"replay", "seed_two_players.zqr", write_replay_two},
    {"replay", "seed_sixteen_players.zqr", write_replay_sixteen},
    {"replay", "seed_one_player_slot_11.zqr", write_replay_one_late_slot},
};

void put_be32(unsigned char *p, uint32_t v)
{
    p[0] = (unsigned char)(v >> 24);
    p[1] = (unsigned char)(v >> 16);
    p[2] = (unsigned char)(v >> 8);
    p[3] = (unsigned char)v;
}

const unsigned char png_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// The chunk after the first image's header declares nearly 2 GiB of text.
void plant_huge_chunk(Bytes &bytes)
{
    auto at = std::search(bytes.begin(), bytes.end(), png_signature, png_signature + 8);
    ASSERT_NE(at, bytes.end());
    size_t chunk = (size_t)(at - bytes.begin()) + 33;
    put_be32(&bytes[chunk], 0x7ffffff0u);
    memcpy(&bytes[chunk + 4], "tEXt", 4);
}

// Every image declares 8192 by 8192, its header checksum made right again.
void plant_huge_images(Bytes &bytes)
{
    for (auto at = bytes.begin(); (at = std::search(at, bytes.end(), png_signature, png_signature + 8)) != bytes.end();
         at++) {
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
    }
}

// Memory bombs made from seeds; every loader must refuse them.
struct Bomb {
    const char *loader;
    const char *file;
    SEED_WRITE write;
    void (*plant)(Bytes &bytes);
};

bool write_eight_bitmaps(ALLEGRO_FILE *f)
{
    KVF_ANIMATION *a = seed_animation(2, 2, 1);
    for (int i = 1; i < 8; i++)
        kvf_animation_add_bitmap(a, al_clone_bitmap(a->data->bitmap[0]));
    bool ok = kvf_save_animation_f(a, f);
    kvf_destroy_animation(a);
    return ok;
}

const Bomb bombs[] = {
    {"animation", "bomb_huge_chunk.kva", write_animation, plant_huge_chunk},
    {"animation", "bomb_eight_8192_images.kva", write_eight_bitmaps, plant_huge_images},
    {"character", "bomb_huge_chunk.zqc", write_character, plant_huge_chunk},
    {"level", "bomb_huge_chunk.zql", write_level, plant_huge_chunk},
    {"preview_character", "bomb_huge_chunk.zqp", write_preview_character, plant_huge_chunk},
    {"preview_level", "bomb_huge_chunk.zqp", write_preview_level, plant_huge_chunk},
};

TEST(FuzzCorpusSeeds, OurSaversMakeSeedsTheLoadersRead)
{
    glz_fuzz_init();
    const char *into_tree = getenv("GLZ_WRITE_CORPUS");
    for (const Seed &seed : seeds) {
        SCOPED_TRACE(seed.file);
        const GLZ_FUZZ_LOADER *loader = glz_fuzz_find_loader(seed.loader);
        ASSERT_NE(loader, nullptr);
        std::string dir = into_tree ? corpus_dir(seed.loader) : glz_test_make_dir(seed.loader);
        std::string path = dir + "/" + seed.file;
        ALLEGRO_FILE *f = al_fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr) << path;
        EXPECT_TRUE(seed.write(f));
        al_fclose(f);
        EXPECT_TRUE(run(loader, glz_test_read_file(path)));
    }
}

TEST(FuzzCorpusSeeds, MemoryBombsMadeFromSeedsAreRefused)
{
    glz_fuzz_init();
    const char *into_tree = getenv("GLZ_WRITE_CORPUS");
    for (const Bomb &bomb : bombs) {
        SCOPED_TRACE(bomb.file);
        const GLZ_FUZZ_LOADER *loader = glz_fuzz_find_loader(bomb.loader);
        ASSERT_NE(loader, nullptr);
        std::string dir = into_tree ? corpus_dir(bomb.loader) : glz_test_make_dir(bomb.loader);
        std::string path = dir + "/" + bomb.file;
        ALLEGRO_FILE *f = al_fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr) << path;
        EXPECT_TRUE(bomb.write(f));
        al_fclose(f);
        Bytes bytes = glz_test_read_file(path);
        ASSERT_TRUE(run(loader, bytes)) << "the unchanged seed must load";
        bomb.plant(bytes);
        f = al_fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        al_fwrite(f, bytes.data(), bytes.size());
        al_fclose(f);
        EXPECT_FALSE(run(loader, bytes));
        EXPECT_TRUE(kvf_png_was_refused());
    }
}

} // namespace
