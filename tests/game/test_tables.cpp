// Asset tables: every slot filled from data/ and nothing else, a missing file
// stops its loader with the slot's own line, the object atlas; the network
// game definition (options in wire order, content rows, player options) and
// the 16.16 conversion.
#include "glz_test.h"
#include "game/tables.h"
#include "game/glz.h"
#include "game/world/message.h"
#include "game/file/database.h"
#include "game/legacy/legacy.h"
#include "game/network/network.h"
#include "game/world/player.h"

#include <gtest/gtest.h>

#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <set>
#include <string>

namespace {

class Tables : public ::testing::Test {
  protected:
    std::string cwd;
    void SetUp() override
    {
        char buffer[4096];
        ASSERT_TRUE(getcwd(buffer, sizeof(buffer)));
        cwd = buffer;
    }
    void TearDown() override { EXPECT_EQ(chdir(cwd.c_str()), 0); }
    // Headless framework with sound; the legacy image type registered as at
    // start-up.
    void start(int flags = KVF_NO_DISPLAY | KVF_USE_SOUND)
    {
        ASSERT_TRUE(kvf_initialize("Glazwick", 960, 540, 60.0, NULL, NULL, flags, NULL));
        glz_register_legacy_character_bitmap_resource_loader();
    }
    // Runs from a copy of data/ (links to the real files) without `missing`.
    void run_without(const std::string &missing)
    {
        static int runs = 0;
        std::string root = glz_test_make_dir("without" + std::to_string(runs++));
        // Real directories, with links to the installed files.
        ASSERT_EQ(system(("cp -rs '" + cwd + "/data' '" + root + "/data'").c_str()), 0);
        ASSERT_EQ(unlink((root + "/" + missing).c_str()), 0) << missing;
        ASSERT_EQ(chdir(root.c_str()), 0);
    }
};

// The loaders' own lines among what else the readers print.
std::string error_lines(const std::string &out)
{
    std::string kept;
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        end = end == std::string::npos ? out.size() : end + 1;
        std::string line = out.substr(start, end - start);
        if (line.compare(0, 6, "Error ") == 0)
            kept += line;
        start = end;
    }
    return kept;
}

// Empties every table, freeing what it holds (animations and images before
// the atlas page their bitmaps may live on).
void release_tables()
{
    for (KVF_ANIMATION *&a : glz_object_animation) {
        kvf_destroy_animation(a);
        a = NULL;
    }
    for (KVF_ANIMATION *&a : glz_animation) {
        kvf_destroy_animation(a);
        a = NULL;
    }
    for (ALLEGRO_BITMAP *&b : glz_bitmap) {
        if (b && !kvf_destroy_resource(b))
            al_destroy_bitmap(b);
        b = NULL;
    }
    for (ALLEGRO_SAMPLE *&s : glz_sample) {
        if (s)
            al_destroy_sample(s);
        s = NULL;
    }
    kvf_destroy_atlas(glz_object_atlas);
    glz_object_atlas = NULL;
}

// Slots named in a file table.
template <size_t N>
std::set<int> slots_of(const GLZ_ASSET_FILE (&table)[N])
{
    std::set<int> slots;
    for (const GLZ_ASSET_FILE &f : table)
        slots.insert(f.slot);
    return slots;
}

TEST_F(Tables, ImagesFillTheirElevenSlotsAndNoOther)
{
    start();
    ASSERT_TRUE(glz_load_images());
    std::set<int> want = slots_of(glz_image_file);
    want.insert(GLZ_BITMAP_KV_LOGO_PIXELS);
    EXPECT_EQ(want.size(), 11u);
    for (int s = 0; s < GLZ_MAX_BITMAPS; s++)
        EXPECT_EQ(glz_bitmap[s] != NULL, want.count(s) == 1) << "slot " << s;
    // The pixel copy is a memory bitmap, and the new-bitmap flags are back.
    EXPECT_TRUE(al_get_bitmap_flags(glz_bitmap[GLZ_BITMAP_KV_LOGO_PIXELS]) & ALLEGRO_MEMORY_BITMAP);
    EXPECT_EQ(al_get_bitmap_width(glz_bitmap[GLZ_BITMAP_KV_LOGO_PIXELS]),
              al_get_bitmap_width(glz_bitmap[GLZ_BITMAP_KV_LOGO]));
    EXPECT_NE(glz_bitmap[GLZ_BITMAP_KV_LOGO_PIXELS], glz_bitmap[GLZ_BITMAP_KV_LOGO]);
    kvf_finish();
}

TEST_F(Tables, NewBitmapFlagsAreRestoredAfterThePixelCopy)
{
    start();
    al_set_new_bitmap_flags(ALLEGRO_MIN_LINEAR);
    ASSERT_TRUE(glz_load_images());
    EXPECT_EQ(al_get_new_bitmap_flags(), ALLEGRO_MIN_LINEAR);
    kvf_finish();
}

TEST_F(Tables, FontsFillSlotsZeroToFive)
{
    start();
    ASSERT_TRUE(glz_load_font(GLZ_FONT_FIGED));
    ASSERT_TRUE(glz_load_fonts());
    for (int s = 0; s < GLZ_MAX_FONTS; s++)
        EXPECT_EQ(glz_font[s] != NULL, s <= GLZ_FONT_COMIC_14) << "slot " << s;
    EXPECT_FALSE(glz_load_font(6)); // no such slot
    kvf_finish();
}

TEST_F(Tables, SoundsFillTheirSlotsAndLeaveTheVoicesEmpty)
{
    start();
    ASSERT_TRUE(kvf_flags & KVF_USE_SOUND);
    ASSERT_TRUE(glz_load_sounds());
    std::set<int> want = slots_of(glz_sound_file);
    EXPECT_EQ(want.size(), 35u);
    for (int s = 0; s < GLZ_MAX_SAMPLES; s++)
        EXPECT_EQ(glz_sample[s] != NULL, want.count(s) == 1) << "slot " << s;
    for (int s : {GLZ_SAMPLE_CHARACTER_SPAWN, GLZ_SAMPLE_CHARACTER_WIN, GLZ_SAMPLE_CHARACTER_SELECT})
        EXPECT_EQ(glz_sample[s], nullptr) << s;
    // One file, two separate samples.
    EXPECT_NE(glz_sample[GLZ_SAMPLE_TELEIN], glz_sample[GLZ_SAMPLE_ELIMINATED]);
    EXPECT_EQ(al_get_sample_length(glz_sample[GLZ_SAMPLE_TELEIN]),
              al_get_sample_length(glz_sample[GLZ_SAMPLE_ELIMINATED]));
    kvf_finish();
}

TEST_F(Tables, AnimationsFillTheirSlotsAndGoOnTheObjectAtlas)
{
    start();
    ASSERT_TRUE(glz_load_images());
    ASSERT_TRUE(glz_load_animations());
    std::set<int> want = slots_of(glz_object_animation_file);
    EXPECT_EQ(want.size(), 23u);
    for (int s = 0; s < GLZ_MAX_OBJECT_ANIMATIONS; s++)
        EXPECT_EQ(glz_object_animation[s] != NULL, want.count(s) == 1) << "slot " << s;
    for (int s = 0; s < GLZ_MAX_ANIMATIONS; s++)
        EXPECT_EQ(glz_animation[s] != NULL, s < GLZ_AMMO_TYPES) << "icon " << s;
    EXPECT_EQ(glz_object_animation[GLZ_OBJECT_TYPE_RESPAWNER], nullptr);
    EXPECT_EQ(glz_object_animation[GLZ_OBJECT_TYPE_ANIMATED_TILE], nullptr);

    // Every object animation bitmap and the three small images now live on
    // the atlas page; the head-up display icons do not.
    ASSERT_NE(glz_object_atlas, nullptr);
    ALLEGRO_BITMAP *page = glz_object_atlas->page;
    ASSERT_NE(page, nullptr);
    for (int s : want) {
        KVF_ANIMATION *a = glz_object_animation[s];
        ASSERT_GT(a->data->bitmaps, 0) << s;
        for (int b = 0; b < a->data->bitmaps; b++)
            EXPECT_EQ(al_get_parent_bitmap(a->data->bitmap[b]), page) << "slot " << s << " bitmap " << b;
    }
    for (int s : {GLZ_BITMAP_RADAR_BLIP, GLZ_BITMAP_TYPING, GLZ_BITMAP_PAINTBALL_HIGHLIGHT})
        EXPECT_EQ(al_get_parent_bitmap(glz_bitmap[s]), page) << s;
    EXPECT_EQ(al_get_parent_bitmap(glz_bitmap[GLZ_BITMAP_TARGET]), nullptr);
    EXPECT_EQ(al_get_parent_bitmap(glz_animation[0]->data->bitmap[0]), nullptr);
    kvf_finish();
}

// A missing file stops its loader at its slot with the slot's own line;
// slots loaded before it stay loaded.
TEST_F(Tables, AMissingFileStopsItsLoaderWithItsLine)
{
    enum { IMAGES, SOUNDS, ANIMATIONS };
    struct Case {
        const char *missing;
        int loader;
        const char *line;
        void **table;            // the table the slot belongs to
        int slot;                // left empty
        std::vector<int> loaded; // still filled
    } cases[] = {
        {"data/graphics/target.png",
         IMAGES,
         "Error loading image 7.\n",
         (void **)glz_bitmap,
         GLZ_BITMAP_TARGET,
         {0, 1, 6, 16, 3, 5}},
        {"data/graphics/kv_logo.png", IMAGES, "Error loading image 0.\n", (void **)glz_bitmap, 0, {}},
        {"data/sounds/logo.ogg", SOUNDS, "Error loading sample 63!\n", (void **)glz_sample, 63, {12, 13}},
        {"data/sounds/coin_pickup.wav",
         SOUNDS,
         "Error loading sample 41!\n",
         (void **)glz_sample,
         41,
         {12, 40, 15, 14}},
        {"data/graphics/spring_up.ani",
         ANIMATIONS,
         "Error loading animation 30!\n",
         (void **)glz_object_animation,
         30,
         {0, 2, 36, 29}},
        {"data/graphics/coin.kva",
         ANIMATIONS,
         "Error loading animation 40!\n",
         (void **)glz_object_animation,
         40,
         {0, 35}},
        {"data/graphics/hud_pmine.kva",
         ANIMATIONS,
         "Error loading HUD animation 6!\n",
         (void **)glz_animation,
         6,
         {0, 5}},
        // Without the palette nothing is read, and nothing is said.
        {"data/graphics/legacy_palette.png", ANIMATIONS, "", (void **)glz_object_animation, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.missing);
        // Every case starts from empty tables in a framework of its own.
        run_without(c.missing);
        start();
        testing::internal::CaptureStdout();
        bool ok = c.loader == IMAGES   ? glz_load_images()
                  : c.loader == SOUNDS ? glz_load_sounds()
                                       : glz_load_animations();
        fflush(stdout);
        std::string out = error_lines(testing::internal::GetCapturedStdout());
        EXPECT_FALSE(ok);
        EXPECT_EQ(out, c.line);
        EXPECT_EQ(c.table[c.slot], nullptr);
        for (int s : c.loaded)
            EXPECT_NE(c.table[s], nullptr) << s;
        EXPECT_EQ(glz_object_atlas, nullptr);
        release_tables();
        kvf_finish();
        ASSERT_EQ(chdir(cwd.c_str()), 0);
    }
}

TEST(TablesOptions, NetworkOptionsInWireOrder)
{
    EXPECT_EQ(GLZ_NETWORK_OPTIONS, 33);
    EXPECT_EQ(glz_network_option(0), &glz_seed);
    EXPECT_EQ(glz_network_option(1), &glz_end_game_option);
    for (int slot = 0; slot <= GLZ_OPTION_AMMO_WORTH; slot++)
        EXPECT_EQ(glz_network_option(slot + 2), &glz_option[slot]) << slot;
    for (int index : {-1, 33, 64, 65})
        EXPECT_EQ(glz_network_option(index), nullptr) << index;
    // The local display setting never travels.
    for (int i = 0; i < GLZ_NETWORK_OPTIONS; i++)
        EXPECT_NE(glz_network_option(i), &glz_option[GLZ_OPTION_TRAILS]);
}

// What each network option's menu offers (the settings menus, the value
// menus and the presets), written out here apart from the game's table.
TEST(TablesOptions, HeldToWhatTheirMenusOffer)
{
    enum { ANY, SPAN, SWITCH, SET };
    struct Range {
        int index;
        int kind;
        int low, high;       // span
        std::set<int> offer; // set; anything else is the first of it
    };
    std::vector<Range> ranges = {
        {0, ANY, 0, 0, {}},
        {1, SET, 0, 0, {0, 1, 2, 3}},
        {2 + GLZ_OPTION_GAME_MODE, SET, 0, 0, {0, 1, 2, 7}},
        {2 + GLZ_OPTION_ELIMINATION_HITS, SPAN, 1, 99, {}},
        {2 + GLZ_OPTION_CTF_FLAGS, SPAN, 0, 99, {}},
        {2 + GLZ_OPTION_TIME_LIMIT, SPAN, 0, 99, {}},
        {2 + GLZ_OPTION_DEATH_MATCH_FRAGS, SPAN, 0, 99, {}},
        {2 + GLZ_OPTION_LIFE, SPAN, 1, 99, {}},
        {2 + GLZ_OPTION_RANDOM_ITEMS, SWITCH, 0, 1, {}},
        {2 + GLZ_OPTION_STOMP, SWITCH, 0, 1, {}},
        {2 + GLZ_OPTION_AMMO_WORTH, SPAN, 0, 99, {}},
    };
    for (int slot = GLZ_OPTION_AMMO_NORMAL; slot <= GLZ_OPTION_POWER_UP_TURBO; slot++)
        ranges.push_back({2 + slot, SWITCH, 0, 1, {}});
    for (int slot = GLZ_OPTION_STOCK_NORMAL; slot <= GLZ_OPTION_STOCK_GHOST; slot++)
        ranges.push_back({2 + slot, SPAN, 0, 99, {}});
    ASSERT_EQ(ranges.size(), (size_t)GLZ_NETWORK_OPTIONS);

    std::vector<int> values = {INT_MIN, -1000000, -1, 0,  1,  2,   3,   4,   6,       7,      8,
                               31,      32,       33, 98, 99, 100, 255, 666, 1000000, INT_MAX};
    for (const Range &r : ranges) {
        for (int v : values) {
            int want = v;
            if (r.kind == SPAN)
                want = v < r.low ? r.low : v > r.high ? r.high : v;
            else if (r.kind == SWITCH)
                want = v != 0;
            else if (r.kind == SET)
                want = r.offer.count(v) ? v : *r.offer.begin();
            EXPECT_EQ(glz_held_network_option(r.index, v), want) << "option " << r.index << " value " << v;
            EXPECT_EQ(glz_network_option_in_range(r.index, v), want == v) << "option " << r.index << " value " << v;
        }
    }
    for (int mode = 3; mode <= 255; mode++) {
        if (mode != GLZ_GAME_MODE_EXPLORE) {
            EXPECT_EQ(glz_held_network_option(2 + GLZ_OPTION_GAME_MODE, mode), GLZ_GAME_MODE_ELIMINATION) << mode;
        }
    }
    // In place, on the globals themselves; the local display setting is not
    // one of them.
    for (int i = 0; i < GLZ_NETWORK_OPTIONS; i++)
        *glz_network_option(i) = 1000000;
    glz_option[GLZ_OPTION_TRAILS] = 5;
    glz_hold_network_options();
    EXPECT_EQ(glz_seed, 1000000);
    EXPECT_EQ(glz_end_game_option, GLZ_END_GAME_END);
    EXPECT_EQ(glz_option[GLZ_OPTION_GAME_MODE], GLZ_GAME_MODE_ELIMINATION);
    EXPECT_EQ(glz_option[GLZ_OPTION_TIME_LIMIT], 99);
    EXPECT_EQ(glz_option[GLZ_OPTION_AMMO_GHOST], 1);
    EXPECT_EQ(glz_option[GLZ_OPTION_TRAILS], 5);
    for (int i = 0; i < GLZ_NETWORK_OPTIONS; i++)
        *glz_network_option(i) = 0;
    glz_option[GLZ_OPTION_TRAILS] = 0;
}

// A database of `checksums.size()` entries; entries whose preview flag is
// false have no preview path, as if their preview could not be made.
GLZ_DATABASE *make_database(const std::vector<uint32_t> &checksums, const std::vector<bool> &preview)
{
    GLZ_DATABASE *db = glz_create_database(NULL, (int)checksums.size(), GLZ_DATABASE_FLAG_NO_CHECKSUM);
    for (size_t i = 0; db && i < checksums.size(); i++) {
        std::string path = "content/" + std::to_string(i) + ".zql";
        GLZ_DATABASE_ENTRY *entry = glz_database_add_file(db, path.c_str(), GLZ_DATABASE_FLAG_NO_CHECKSUM);
        if (!entry)
            return db;
        entry->checksum = checksums[i];
        entry->preview = preview[i] ? strdup(("preview/" + std::to_string(i) + ".zqp").c_str()) : NULL;
    }
    return db;
}

std::vector<uint32_t> content_row(SORVIK_GAME *game, int row)
{
    std::vector<uint32_t> ids;
    if (game->content_list[row])
        ids.assign(game->content_list[row]->content, game->content_list[row]->content + game->content_list[row]->count);
    return ids;
}

class NetworkDefinition : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(al_install_system(ALLEGRO_VERSION_INT, NULL)); }
    void TearDown() override
    {
        sorvik_destroy_game(glz_client_game);
        glz_client_game = NULL;
        glz_destroy_database(glz_level_database);
        glz_destroy_database(glz_character_database);
        glz_level_database = glz_character_database = NULL;
        sorvik_exit();
        al_uninstall_system();
    }
};

TEST_F(NetworkDefinition, GameOptionsAndPlayerOptionsInTheirOrder)
{
    glz_level_database = make_database({11, 22}, {true, true});
    glz_character_database = make_database({33}, {true});
    ASSERT_TRUE(glz_setup_sorvik());
    SORVIK_GAME *game = glz_client_game;
    ASSERT_NE(game, nullptr);
    EXPECT_STREQ(game->name, "Glazwick v0.86");
    EXPECT_EQ(game->type, SORVIK_GAME_TYPE_CONTROLLERS);
    EXPECT_EQ(game->players, 16);
    EXPECT_EQ(game->controllers, 4);
    EXPECT_EQ(game->buttons, 8);
    EXPECT_EQ(game->axes, 0);
    // Long enough for the frames a client gathers while a slow match load
    // (several seconds) runs, so that none overflows.
    EXPECT_EQ(game->max_buffer_frames, GLZ_NETWORK_BUFFER_FRAMES);
    EXPECT_GE(game->max_buffer_frames, 6 * 60);
    EXPECT_EQ(game->callback, &glz_game_channel_callback);

    // Wire order: seed, end option, then match options 0 to 30.
    ASSERT_EQ(game->options, 33);
    EXPECT_EQ(game->option[0], &glz_seed);
    EXPECT_EQ(game->option[1], &glz_end_game_option);
    for (int slot = 0; slot <= GLZ_OPTION_AMMO_WORTH; slot++)
        EXPECT_EQ(game->option[slot + 2], &glz_option[slot]) << slot;

    // One player option per slot: that player's setup step.
    for (int p = 0; p < 16; p++) {
        ASSERT_NE(game->player[p], nullptr);
        ASSERT_EQ(game->player[p]->options, 1) << p;
        EXPECT_EQ(game->player[p]->option[0], &glz_player[p].setup_step) << p;
    }
}

TEST_F(NetworkDefinition, ContentRowsKeepDatabaseOrderAndSkipEntriesWithoutPreview)
{
    struct {
        std::vector<uint32_t> levels;
        std::vector<bool> level_previews;
        std::vector<uint32_t> characters;
        std::vector<bool> character_previews;
        std::vector<uint32_t> want_levels, want_characters;
    } cases[] = {
        {{5, 4, 3, 2, 1}, {true, false, true, false, true}, {9, 8}, {true, true}, {5, 3, 1}, {9, 8}},
        {{0xFFFFFFFFu, 7}, {true, true}, {7, 7, 6}, {false, true, true}, {0xFFFFFFFFu, 7}, {7, 6}},
        {{}, {}, {}, {}, {}, {}}, // empty databases give empty lists, not a failure
    };
    for (auto &c : cases) {
        glz_level_database = make_database(c.levels, c.level_previews);
        glz_character_database = make_database(c.characters, c.character_previews);
        ASSERT_TRUE(glz_setup_sorvik());
        EXPECT_EQ(content_row(glz_client_game, GLZ_CONTENT_LEVEL), c.want_levels);
        EXPECT_EQ(content_row(glz_client_game, GLZ_CONTENT_CHARACTER), c.want_characters);
        TearDown();
        SetUp();
    }
}

TEST_F(NetworkDefinition, ContentBeyondTheListCapacityIsLeftOut)
{
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < SORVIK_MAX_CONTENT + 3; i++)
        ids.push_back(1000 + i);
    glz_level_database = make_database(ids, std::vector<bool>(ids.size(), true));
    glz_character_database = make_database({1}, {true});
    ASSERT_TRUE(glz_setup_sorvik());
    std::vector<uint32_t> got = content_row(glz_client_game, GLZ_CONTENT_LEVEL);
    ASSERT_EQ(got.size(), (size_t)SORVIK_MAX_CONTENT);
    // What is listed is the head of the database: list index = database index.
    for (size_t i = 0; i < got.size(); i++)
        ASSERT_EQ(got[i], ids[i]) << i;
    EXPECT_EQ(content_row(glz_client_game, GLZ_CONTENT_CHARACTER), std::vector<uint32_t>{1});
    // The full list says so, once; the other says nothing.
    EXPECT_EQ(glz_levels_unlisted, 3);
    EXPECT_EQ(glz_characters_unlisted, 0);
    GLZ_MESSAGE_LIST *saved = glz_messages;
    glz_messages = glz_create_message_list();
    glz_report_unlisted_content();
    ASSERT_EQ(glz_messages->count, 1);
    EXPECT_STREQ(glz_messages->message[0].text, "Only the first 1024 levels are listed.");
    glz_destroy_message_list(glz_messages);
    glz_messages = saved;
}

TEST_F(NetworkDefinition, FailsWithoutTheDatabases)
{
    glz_character_database = make_database({1}, {true});
    EXPECT_FALSE(glz_setup_sorvik());
    sorvik_destroy_game(glz_client_game);
    glz_client_game = NULL;
    glz_level_database = make_database({1}, {true});
    glz_destroy_database(glz_character_database);
    glz_character_database = NULL;
    EXPECT_FALSE(glz_setup_sorvik());
}

// The whole start-up with the installed data/: every asset slot, the network
// game's content rows from the databases, and the message list.
class Startup : public Tables {
  protected:
    bool run()
    {
        char program[] = "glazwick";
        char *argv[] = {program, NULL};
        return glz_initialize(1, argv);
    }
    void TearDown() override
    {
        kvf_finish();
        Tables::TearDown();
    }
};

TEST_F(Startup, FillsEveryTableFromData)
{
    if (!glz_test_have_display())
        GTEST_SKIP() << "no display";
    ASSERT_TRUE(run());
    EXPECT_NE(glz_bitmap[GLZ_BITMAP_LOADING], nullptr);
    for (const GLZ_ASSET_FILE &f : glz_image_file)
        EXPECT_NE(glz_bitmap[f.slot], nullptr) << f.path;
    for (const GLZ_ASSET_FILE &f : glz_font_file)
        EXPECT_NE(glz_font[f.slot], nullptr) << f.path;
    if (kvf_flags & KVF_USE_SOUND) {
        for (const GLZ_ASSET_FILE &f : glz_sound_file)
            EXPECT_NE(glz_sample[f.slot], nullptr) << f.path;
    }
    for (const GLZ_ASSET_FILE &f : glz_object_animation_file)
        EXPECT_NE(glz_object_animation[f.slot], nullptr) << f.path;
    for (const GLZ_ASSET_FILE &f : glz_hud_animation_file)
        EXPECT_NE(glz_animation[f.slot], nullptr) << f.path;
    EXPECT_NE(glz_object_atlas, nullptr);
    EXPECT_NE(glz_messages, nullptr);

    // The content rows list the databases' checksums in database order.
    ASSERT_NE(glz_client_game, nullptr);
    for (auto row : {std::make_pair(GLZ_CONTENT_LEVEL, glz_level_database),
                     std::make_pair(GLZ_CONTENT_CHARACTER, glz_character_database)}) {
        ASSERT_NE(row.second, nullptr);
        EXPECT_GT(row.second->entries, 0);
        std::vector<uint32_t> want;
        for (int i = 0; i < row.second->entries; i++) {
            if (row.second->entry[i]->preview)
                want.push_back(row.second->entry[i]->checksum);
        }
        EXPECT_EQ(content_row(glz_client_game, row.first), want) << "row " << row.first;
    }
    EXPECT_EQ(glz_state, GLZ_STATE_TITLE);
}

TEST_F(Startup, WithoutSoundNoSampleIsLoadedAndStartUpSucceeds)
{
    if (!glz_test_have_display())
        GTEST_SKIP() << "no display";
    glz_test_disable_audio();
    ASSERT_TRUE(run());
    EXPECT_FALSE(kvf_flags & KVF_USE_SOUND);
    for (int s = 0; s < GLZ_MAX_SAMPLES; s++)
        EXPECT_EQ(glz_sample[s], nullptr) << s;
    EXPECT_NE(glz_client_game, nullptr);
}

TEST_F(Startup, AMissingAssetStopsStartUp)
{
    if (!glz_test_have_display())
        GTEST_SKIP() << "no display";
    // Fonts have no line of their own; the loading font stops it first of all.
    run_without("data/fonts/comic_12.pcx");
    EXPECT_FALSE(run());
    EXPECT_NE(glz_font[GLZ_FONT_COMIC_10], nullptr);
    EXPECT_EQ(glz_font[GLZ_FONT_COMIC_12], nullptr);
    EXPECT_EQ(glz_object_animation[GLZ_OBJECT_TYPE_PORTAL], nullptr); // never reached
    EXPECT_EQ(glz_client_game, nullptr);
}

TEST(TablesFixed, SixteenSixteenToFloat)
{
    struct {
        int32_t value;
        float want;
    } cases[] = {
        {98304, 1.5f},          {-65536, -1.0f},       {0, 0.0f}, {1, 1.0f / 65536.0f}, {-32768, -0.5f},
        {INT32_MIN, -32768.0f}, {INT32_MAX, 32768.0f}, // the nearest float of 32767.99998
    };
    for (auto &c : cases)
        EXPECT_EQ(glz_fixtof(c.value), c.want) << c.value;
}

} // namespace
