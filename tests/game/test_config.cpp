// "glz.ini": first run, a save and load round trip of every key in the
// file's order, values bounded to what the menus offer, the on/off rules,
// the cache version, an unreadable file left byte for byte, default
// bindings and joystick autodetection, the master-server address.
#include "glz_test.h"
#include "game/config.h"
#include "game/controls.h"
#include "game/tables.h"
#include "game/world/message.h"
#include "kvnet/kvnet.h"

#include <gtest/gtest.h>

#include <limits.h>
#include <math.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

// Joysticks the fake platform reports.
int fake_joysticks = 0;
int fake_num_joysticks(void) { return fake_joysticks; }
ALLEGRO_JOYSTICK *fake_joystick(int index) { return (ALLEGRO_JOYSTICK *)(uintptr_t)(0x1000 + index); }
const char *fake_name(ALLEGRO_JOYSTICK *) { return "Pad"; }
KVF_INPUT_PLATFORM fake_platform;

class Config : public ::testing::Test {
  protected:
    std::string dir, ini;
    void SetUp() override
    {
        ASSERT_TRUE(kvf_initialize("Glazwick", 960, 540, 60.0, NULL, NULL, KVF_NO_DISPLAY, NULL));
        for (KVF_CONTROLLER *&c : glz_controller)
            c = kvf_create_controller(GLZ_CONTROLLER_BINDINGS);
        fake_platform = kvf_allegro_input_platform;
        fake_platform.get_num_joysticks = fake_num_joysticks;
        fake_platform.get_joystick = fake_joystick;
        fake_platform.get_joystick_name = fake_name;
        fake_joysticks = 0;
        kvf_set_input_platform(&fake_platform);
        dir = glz_test_make_dir("config");
        ini = dir + "/glz.ini";
    }
    void TearDown() override
    {
        kvf_set_input_platform(NULL);
        for (KVF_CONTROLLER *&c : glz_controller) {
            kvf_destroy_controller(c);
            c = NULL;
        }
        if (glz_config)
            al_destroy_config(glz_config);
        glz_config = NULL;
        kvf_finish();
    }
    std::string text() const
    {
        std::vector<unsigned char> b = glz_test_read_file(ini);
        return std::string(b.begin(), b.end());
    }
};

// Every key the saver writes, in the file's order within its section.
const char *const game_keys[] = {
    "Level",
    "Mode",
    "Elimination Hits",
    "Death Match Frags",
    "Life",
    "CTF Flags",
    "Time Limit",
    "Random Items",
    "Ammo Normal",
    "Ammo Splitter",
    "Ammo Mine",
    "Ammo Bouncer",
    "Ammo Seeker",
    "Ammo Reflector",
    "Ammo Proximity Mine",
    "Ammo Ghost",
    "Stock Normal",
    "Stock Splitter",
    "Stock Mine",
    "Stock Bouncer",
    "Stock Seeker",
    "Stock Reflector",
    "Stock Proximity Mine",
    "Stock Ghost",
    "Power-Up Cloak",
    "Power-Up Jump",
    "Power-Up Run",
    "Power-Up Deflect",
    "Power-Up Fly",
    "Power-Up Turbo",
    "Ammo Worth",
};

int key_binding(int controller, int binding)
{
    const KVF_CONTROLLER_BINDING &b = glz_controller[controller]->binding[binding];
    return b.type == KVF_CONTROLLER_BINDING_KEY ? b.button : -1;
}

} // namespace

TEST_F(Config, FirstRunStartsFromDefaultsAndAutodetectedKeys)
{
    glz_option[GLZ_OPTION_GAME_MODE] = 2;
    glz_option[GLZ_OPTION_CTF_FLAGS] = 7; // not a default: left alone
    glz_regenerate_cache = false;
    EXPECT_FALSE(glz_load_config(ini.c_str()));
    EXPECT_FALSE(glz_config_file_kept);
    EXPECT_TRUE(glz_regenerate_cache);
    ASSERT_TRUE(glz_config);
    EXPECT_EQ(glz_option[GLZ_OPTION_GAME_MODE], 0);
    EXPECT_EQ(glz_option[GLZ_OPTION_CTF_FLAGS], 7);
    EXPECT_EQ(glz_option[GLZ_OPTION_DEATH_MATCH_FRAGS], 20);
    EXPECT_EQ(glz_option[GLZ_OPTION_TIME_LIMIT], 2);
    EXPECT_EQ(glz_option[GLZ_OPTION_STOCK_GHOST], 1);
    EXPECT_EQ(glz_option[GLZ_OPTION_TRAILS], 1);

    glz_autodetect_controllers();
    // No joystick: rows 0 to 3 of the keyboard layouts, no Show Scores key.
    const int want[4][9] = {
        {ALLEGRO_KEY_UP, ALLEGRO_KEY_DOWN, ALLEGRO_KEY_LEFT, ALLEGRO_KEY_RIGHT, ALLEGRO_KEY_FULLSTOP, ALLEGRO_KEY_SLASH,
         ALLEGRO_KEY_QUOTE, ALLEGRO_KEY_SPACE, 0},
        {ALLEGRO_KEY_W, ALLEGRO_KEY_S, ALLEGRO_KEY_A, ALLEGRO_KEY_D, ALLEGRO_KEY_Q, ALLEGRO_KEY_1, ALLEGRO_KEY_3,
         ALLEGRO_KEY_2, 0},
        {ALLEGRO_KEY_T, ALLEGRO_KEY_G, ALLEGRO_KEY_F, ALLEGRO_KEY_H, ALLEGRO_KEY_R, ALLEGRO_KEY_4, ALLEGRO_KEY_6,
         ALLEGRO_KEY_5, 0},
        {ALLEGRO_KEY_I, ALLEGRO_KEY_K, ALLEGRO_KEY_J, ALLEGRO_KEY_L, ALLEGRO_KEY_U, ALLEGRO_KEY_7, ALLEGRO_KEY_9,
         ALLEGRO_KEY_8, 0},
    };
    for (int c = 0; c < 4; c++)
        for (int b = 0; b < 9; b++)
            EXPECT_EQ(key_binding(c, b), want[c][b]) << c << " " << b;

    ASSERT_TRUE(glz_save_config(ini.c_str()));
    std::string t = text();
    // Sections in the order first written; the empty master server shows.
    size_t network = t.find("[Network Settings]"), c0 = t.find("[Controller 0]"), c3 = t.find("[Controller 3]"),
           audio = t.find("[Audio]"), game = t.find("[Game Options]"), system = t.find("[System]");
    ASSERT_NE(network, std::string::npos);
    EXPECT_LT(network, c0);
    EXPECT_LT(c0, c3);
    EXPECT_LT(c3, audio);
    EXPECT_LT(audio, game);
    EXPECT_LT(game, system);
    EXPECT_NE(t.find("Master Server=\n"), std::string::npos);
    EXPECT_NE(t.find("Cache Version=2\n"), std::string::npos);
    // The game's own copy of each binding, from Up Type to Show Scores Flags.
    std::string c2 = t.substr(t.find("[Controller 2]"));
    EXPECT_NE(c2.find("Up Button=" + std::to_string(ALLEGRO_KEY_T) + "\n"), std::string::npos);
    EXPECT_NE(c2.find("Show Scores Flags=0\n"), std::string::npos);
    EXPECT_LT(c2.find("Up Type="), c2.find("Up SubType="));
    EXPECT_LT(c2.find("Strafe Flags="), c2.find("Show Scores Type="));
}

TEST_F(Config, JoysticksComeFirstThenKeyboardRows)
{
    struct {
        int joysticks;
        int first_keyboard; // first controller with a keyboard layout
    } cases[] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 4}, {16, 4}, {20, 4}};
    for (auto &c : cases) {
        for (KVF_CONTROLLER *&k : glz_controller) {
            kvf_destroy_controller(k);
            k = kvf_create_controller(GLZ_CONTROLLER_BINDINGS);
        }
        fake_joysticks = c.joysticks;
        EXPECT_FALSE(glz_load_config(ini.c_str()));
        glz_autodetect_controllers();
        int pads = c.joysticks < GLZ_MAX_CONTROLLERS ? c.joysticks : GLZ_MAX_CONTROLLERS;
        for (int j = 0; j < pads; j++) {
            const KVF_CONTROLLER_BINDING *b = glz_controller[j]->binding;
            for (int k = 0; k < 4; k++) {
                EXPECT_EQ(b[k].type, KVF_CONTROLLER_BINDING_JOYSTICK_AXIS) << c.joysticks << " " << j;
                EXPECT_EQ(b[k].joystick, j);
                EXPECT_EQ(b[k].axis, k < 2 ? 1 : 0);
                EXPECT_EQ(b[k].flags, k % 2 ? KVF_CONTROLLER_AXIS_POSITIVE : KVF_CONTROLLER_AXIS_NEGATIVE);
            }
            for (int k = 4; k < 9; k++) {
                EXPECT_EQ(b[k].type, KVF_CONTROLLER_BINDING_JOYSTICK_BUTTON);
                EXPECT_EQ(b[k].button, k - 4);
                EXPECT_EQ(b[k].joystick, j);
            }
        }
        for (int k = c.first_keyboard; k < 4; k++)
            EXPECT_EQ(key_binding(k, 0), glz_default_keys[k - c.first_keyboard][0]) << c.joysticks << " " << k;
        // The game's own keys follow the bindings.
        if (c.joysticks >= 1) {
            const char *v = al_get_config_value(glz_config, "Controller 0", "Fire Button");
            ASSERT_TRUE(v);
            EXPECT_STREQ(v, "1");
        }
    }
}

TEST_F(Config, EveryKeySurvivesASaveAndLoad)
{
    EXPECT_FALSE(glz_load_config(ini.c_str()));
    glz_autodetect_controllers();
    // Values away from the defaults, each different from its neighbours.
    int values[GLZ_MAX_OPTIONS];
    memcpy(values, glz_option, sizeof(values));
    values[GLZ_OPTION_GAME_MODE] = GLZ_GAME_MODE_EXPLORE;
    values[GLZ_OPTION_ELIMINATION_HITS] = 7;
    values[GLZ_OPTION_CTF_FLAGS] = 3;
    values[GLZ_OPTION_TIME_LIMIT] = 0;
    for (int s = GLZ_OPTION_AMMO_NORMAL; s <= GLZ_OPTION_POWER_UP_TURBO; s++)
        values[s] = s % 2;
    for (int s = GLZ_OPTION_STOCK_NORMAL; s <= GLZ_OPTION_STOCK_GHOST; s++)
        values[s] = s + 40;
    values[GLZ_OPTION_DEATH_MATCH_FRAGS] = 0;
    values[GLZ_OPTION_LIFE] = 99;
    values[GLZ_OPTION_RANDOM_ITEMS] = 1;
    values[GLZ_OPTION_AMMO_WORTH] = 5;
    values[GLZ_OPTION_TRAILS] = 0;
    memcpy(glz_option, values, sizeof(values));
    glz_option[GLZ_OPTION_STOMP] = 1; // not stored
    glz_level_hash = 0xFEDCBA98u;     // above the int range: "%lu" of an unsigned value
    kvf_set_music_volume(0.25f);
    kvf_set_sound_volume(0.75f);
    glz_controller[1]->binding[GLZ_BUTTON_FIRE].button = ALLEGRO_KEY_PAD_0;
    al_set_config_value(glz_config, "Network Settings", "ID", "Ada");
    al_set_config_value(glz_config, "Network Settings", "Server Name", "Ada's room");
    al_set_config_value(glz_config, "Network Settings", "Master Server", "http://master.example");
    al_set_config_value(glz_config, "Music", "Locations", "1");
    al_set_config_value(glz_config, "Music", "Location 0", "/music");
    ASSERT_TRUE(glz_save_config(ini.c_str()));

    std::string t = text();
    EXPECT_NE(t.find("Level=4275878552\n"), std::string::npos);
    EXPECT_NE(t.find("Music Volume=0.25\n"), std::string::npos);
    EXPECT_NE(t.find("Random Items=on\n"), std::string::npos);
    EXPECT_NE(t.find("Ammo Normal=off\n"), std::string::npos);
    EXPECT_NE(t.find("Trails=off\n"), std::string::npos);
    EXPECT_EQ(t.find("Stomp"), std::string::npos);
    std::string game = t.substr(t.find("[Game Options]"));
    for (size_t i = 1; i < sizeof(game_keys) / sizeof(game_keys[0]); i++)
        EXPECT_LT(game.find(std::string(game_keys[i - 1]) + "="), game.find(std::string(game_keys[i]) + "="))
            << game_keys[i];

    // Scramble everything, then read it back.
    for (int &v : glz_option)
        v = -5;
    glz_level_hash = 1;
    kvf_set_music_volume(1.0f);
    kvf_set_sound_volume(1.0f);
    for (KVF_CONTROLLER *c : glz_controller)
        memset(c->binding, 0, sizeof(c->binding));
    glz_regenerate_cache = false;
    ASSERT_TRUE(glz_load_config(ini.c_str()));
    EXPECT_FALSE(glz_regenerate_cache);
    for (int s = 0; s < GLZ_MAX_OPTIONS; s++) {
        if (s == GLZ_OPTION_STOMP || (s > GLZ_OPTION_AMMO_WORTH && s != GLZ_OPTION_TRAILS))
            continue;
        EXPECT_EQ(glz_option[s], values[s]) << "slot " << s;
    }
    EXPECT_EQ(glz_level_hash, 0xFEDCBA98u);
    EXPECT_FLOAT_EQ(kvf_get_music_volume(), 0.25f);
    EXPECT_FLOAT_EQ(kvf_get_sound_volume(), 0.75f);
    EXPECT_STREQ(glz_network_id, "Ada");
    EXPECT_STREQ(glz_server_name, "Ada's room");
    EXPECT_STREQ(glz_master_server, "http://master.example");
    EXPECT_EQ(key_binding(1, GLZ_BUTTON_FIRE), ALLEGRO_KEY_PAD_0);
    EXPECT_EQ(key_binding(3, GLZ_BUTTON_UP), ALLEGRO_KEY_I);
    const char *music = al_get_config_value(glz_config, "Music", "Location 0");
    ASSERT_TRUE(music);
    EXPECT_STREQ(music, "/music");
}

TEST_F(Config, ValuesAreBoundedToWhatTheMenusOffer)
{
    struct {
        const char *key;
        const char *value;
        int slot;
        int want;
    } cases[] = {
        {"Mode", "3", GLZ_OPTION_GAME_MODE, 0},
        {"Mode", "-1", GLZ_OPTION_GAME_MODE, 0},
        {"Mode", "7", GLZ_OPTION_GAME_MODE, 7},
        {"Mode", "2", GLZ_OPTION_GAME_MODE, 2},
        {"Mode", "junk", GLZ_OPTION_GAME_MODE, 0},
        {"Elimination Hits", "0", GLZ_OPTION_ELIMINATION_HITS, 1},
        {"Elimination Hits", "100", GLZ_OPTION_ELIMINATION_HITS, 99},
        {"Elimination Hits", "99999999999999999999", GLZ_OPTION_ELIMINATION_HITS, 99},
        {"Elimination Hits", "12abc", GLZ_OPTION_ELIMINATION_HITS, 12},
        {"Death Match Frags", "-4", GLZ_OPTION_DEATH_MATCH_FRAGS, 0},
        {"Death Match Frags", "", GLZ_OPTION_DEATH_MATCH_FRAGS, 0},
        {"Life", "-99999999999999999999", GLZ_OPTION_LIFE, 1},
        {"CTF Flags", "1000", GLZ_OPTION_CTF_FLAGS, 99},
        {"Time Limit", "-1", GLZ_OPTION_TIME_LIMIT, 0},
        {"Time Limit", "150", GLZ_OPTION_TIME_LIMIT, 99},
        {"Stock Normal", "-3", GLZ_OPTION_STOCK_NORMAL, 0},
        {"Stock Ghost", "2147483648", GLZ_OPTION_STOCK_GHOST, 99},
        {"Ammo Worth", "0", GLZ_OPTION_AMMO_WORTH, 0},
        {"Ammo Worth", "100", GLZ_OPTION_AMMO_WORTH, 99},
        {"Random Items", "ON", GLZ_OPTION_RANDOM_ITEMS, 0},
        {"Random Items", "on", GLZ_OPTION_RANDOM_ITEMS, 1},
        {"Ammo Ghost", "yes", GLZ_OPTION_AMMO_GHOST, 0},
        {"Power-Up Fly", "On", GLZ_OPTION_POWER_UP_FLY, 0},
    };
    for (auto &c : cases) {
        ASSERT_TRUE(glz_test_write_text(ini, std::string("[Game Options]\n") + c.key + "=" + c.value + "\n"));
        ASSERT_TRUE(glz_load_config(ini.c_str()));
        EXPECT_EQ(glz_option[c.slot], c.want) << c.key << "=" << c.value;
    }

    struct {
        const char *value;
        uint32_t want;
    } levels[] = {{"4294967295", 0xFFFFFFFFu},
                  {"4294967296", 0},
                  {"-1", 0},
                  {"18446744073709551615", 0},
                  {"junk", 0},
                  {" 123", 123},
                  {"0", 0}};
    for (auto &c : levels) {
        glz_level_hash = 55;
        ASSERT_TRUE(glz_test_write_text(ini, std::string("[Game Options]\nLevel=") + c.value + "\n"));
        ASSERT_TRUE(glz_load_config(ini.c_str()));
        EXPECT_EQ(glz_level_hash, c.want) << c.value;
    }

    struct {
        const char *value;
        float want;
    } volumes[] = {{"0.5", 0.5f},  {"2", 1.0f},   {"-1", 0.0f},  {"nan", 0.0f},
                   {"-nan", 0.0f}, {"inf", 1.0f}, {"abc", 0.0f}, {"1e-3", 0.001f}};
    for (auto &c : volumes) {
        ASSERT_TRUE(glz_test_write_text(ini, std::string("[Audio]\nMusic Volume=") + c.value +
                                                 "\nSound Volume=" + c.value + "\n"));
        ASSERT_TRUE(glz_load_config(ini.c_str()));
        EXPECT_FLOAT_EQ(kvf_get_music_volume(), c.want) << c.value;
        EXPECT_FLOAT_EQ(kvf_get_sound_volume(), c.want) << c.value;
    }

    struct {
        const char *text;
        bool trails;
    } trails[] = {{"on", true}, {"ON", true}, {"oN", true}, {"off", false}, {"1", false}, {"", false}};
    for (auto &c : trails) {
        ASSERT_TRUE(glz_test_write_text(ini, std::string("[Graphics Options]\nTrails=") + c.text + "\n"));
        ASSERT_TRUE(glz_load_config(ini.c_str()));
        EXPECT_EQ(glz_option[GLZ_OPTION_TRAILS], c.trails ? 1 : 0) << c.text;
    }
}

// Options that no menu offers (a master's options, values set from
// anywhere) are saved as the option ranges hold them: each key of the file
// holds what its menu offers, and reads back as the match would play it.
TEST_F(Config, OptionsOutOfRangeAreSavedWithinTheirMenusRanges)
{
    const struct {
        const char *key;
        int slot;
    } numbers[] = {
        {"Mode", GLZ_OPTION_GAME_MODE},
        {"Elimination Hits", GLZ_OPTION_ELIMINATION_HITS},
        {"Death Match Frags", GLZ_OPTION_DEATH_MATCH_FRAGS},
        {"Life", GLZ_OPTION_LIFE},
        {"CTF Flags", GLZ_OPTION_CTF_FLAGS},
        {"Time Limit", GLZ_OPTION_TIME_LIMIT},
        {"Stock Normal", GLZ_OPTION_STOCK_NORMAL},
        {"Stock Ghost", GLZ_OPTION_STOCK_GHOST},
        {"Ammo Worth", GLZ_OPTION_AMMO_WORTH},
    };
    const int extremes[] = {INT_MAX, INT_MIN, -1, 0, 100, 7};
    for (int extreme : extremes) {
        SCOPED_TRACE(extreme);
        for (int &v : glz_option)
            v = extreme;
        ASSERT_TRUE(glz_save_config(ini.c_str()));
        ALLEGRO_CONFIG *saved = al_load_config_file(ini.c_str());
        ASSERT_NE(saved, nullptr);
        for (const auto &n : numbers) {
            const char *value = al_get_config_value(saved, "Game Options", n.key);
            ASSERT_NE(value, nullptr) << n.key;
            int held = glz_held_network_option(GLZ_NETWORK_OPTION_MATCH + n.slot, extreme);
            EXPECT_EQ(std::string(value), std::to_string(held)) << n.key;
            EXPECT_TRUE(glz_network_option_in_range(GLZ_NETWORK_OPTION_MATCH + n.slot, atoi(value))) << n.key;
        }
        for (const char *key : {"Random Items", "Ammo Ghost", "Power-Up Fly"}) {
            const char *value = al_get_config_value(saved, "Game Options", key);
            ASSERT_NE(value, nullptr) << key;
            EXPECT_STREQ(value, extreme ? "on" : "off") << key;
        }
        al_destroy_config(saved);
        // Read back: what a match would play with.
        for (int &v : glz_option)
            v = 12345;
        ASSERT_TRUE(glz_load_config(ini.c_str()));
        for (int slot = 0; slot <= GLZ_OPTION_AMMO_WORTH; slot++) {
            if (slot == GLZ_OPTION_STOMP)
                continue;
            EXPECT_EQ(glz_option[slot], glz_held_network_option(GLZ_NETWORK_OPTION_MATCH + slot, extreme))
                << "slot " << slot;
        }
    }
}

TEST_F(Config, TextsAreCutToTheirBuffersAtACharacterBoundary)
{
    std::string long_id(300, 'a');
    // 254 ASCII bytes then a two-byte character: it cannot end byte 255.
    std::string utf = std::string(254, 'b') + "\xc3\xa9" + "cc";
    ASSERT_TRUE(glz_test_write_text(ini, "[Network Settings]\nID=" + long_id + "\nServer Name=" + utf + "\n"));
    ASSERT_TRUE(glz_load_config(ini.c_str()));
    EXPECT_EQ(strlen(glz_network_id), 255u);
    EXPECT_EQ(std::string(glz_server_name), std::string(254, 'b'));
    EXPECT_STREQ(glz_master_server, "");
    // Malformed bytes in the file are mended: these texts are shown and sent.
    ASSERT_TRUE(glz_test_write_text(ini, "[Network Settings]\nID=me\xf4\x90\x80\x80\nServer Name=\xff room\n"));
    ASSERT_TRUE(glz_load_config(ini.c_str()));
    EXPECT_STREQ(glz_network_id, "me?");
    EXPECT_STREQ(glz_server_name, "? room");
}

TEST_F(Config, CacheVersionOtherThanTwoRebuildsThePreviews)
{
    struct {
        const char *file;
        bool regenerate;
    } cases[] = {
        {"[System]\nCache Version=2\n", false},
        {"[System]\nCache Version=1\n", true},
        {"[System]\nCache Version=junk\n", true},
        {"[Audio]\nMusic Volume=1\n", true},
    };
    for (auto &c : cases) {
        glz_regenerate_cache = false;
        ASSERT_TRUE(glz_test_write_text(ini, c.file));
        ASSERT_TRUE(glz_load_config(ini.c_str()));
        EXPECT_EQ(glz_regenerate_cache, c.regenerate) << c.file;
    }
    // The file written next holds version 2.
    ASSERT_TRUE(glz_save_config(ini.c_str()));
    EXPECT_NE(text().find("Cache Version=2\n"), std::string::npos);
}

TEST_F(Config, ControllersMissingFromTheFileGetTheirDefaultsAndTheFileThenHoldsThem)
{
    // A whole file whose four controllers all have keys of their own.
    for (int c = 0; c < 4; c++) {
        for (int b = 0; b < GLZ_CONTROLLER_BINDINGS; b++) {
            glz_controller[c]->binding[b].type = KVF_CONTROLLER_BINDING_KEY;
            glz_controller[c]->binding[b].button = ALLEGRO_KEY_A + c * GLZ_CONTROLLER_BINDINGS + b;
        }
    }
    ASSERT_TRUE(glz_save_config(ini.c_str()));
    const std::string whole = text();
    auto own_key = [](int c) { return ALLEGRO_KEY_A + c * GLZ_CONTROLLER_BINDINGS + GLZ_BUTTON_UP; };
    size_t second = whole.find("[Controller 1]");
    size_t third = whole.find("[Controller 2]"), fourth = whole.find("[Controller 3]");
    ASSERT_NE(second, std::string::npos);
    ASSERT_LT(third, fourth);
    size_t third_end = whole.find("\n[", third + 1);
    std::string without_third =
        whole.substr(0, third) + (third_end == std::string::npos ? "" : whole.substr(third_end + 1));

    struct {
        const char *name;
        std::string file;
        int joysticks;
        bool whole[4]; // controllers whose own keys are read
    } cases[] = {
        {"whole", whole, 0, {true, true, true, true}},
        {"empty", "", 0, {false, false, false, false}},
        {"cut inside controller 1", whole.substr(0, second + (third - second) / 2), 0, {true, false, false, false}},
        {"section of controller 2 missing", without_third, 0, {true, true, false, true}},
        {"empty, one joystick", "", 1, {false, false, false, false}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        fake_joysticks = c.joysticks;
        for (KVF_CONTROLLER *controller : glz_controller)
            memset(controller->binding, 0, sizeof(controller->binding));
        ASSERT_TRUE(glz_test_write_text(ini, c.file));
        ASSERT_TRUE(glz_load_config(ini.c_str()));
        bool complete = c.whole[0] && c.whole[1] && c.whole[2] && c.whole[3];
        EXPECT_EQ(glz_config_incomplete, !complete);
        // Keyboard layouts follow the joysticks, as on a first run.
        for (int k = 0; k < 4; k++) {
            const KVF_CONTROLLER_BINDING &up = glz_controller[k]->binding[GLZ_BUTTON_UP];
            if (c.whole[k]) {
                EXPECT_EQ(key_binding(k, GLZ_BUTTON_UP), own_key(k)) << k;
            } else if (k < c.joysticks) {
                EXPECT_EQ(up.type, KVF_CONTROLLER_BINDING_JOYSTICK_AXIS) << k;
                EXPECT_EQ(up.joystick, k);
            } else {
                for (int b = 0; b < GLZ_CONTROLLER_BINDINGS; b++)
                    EXPECT_EQ(key_binding(k, b), glz_default_keys[k - c.joysticks][b]) << k << " " << b;
            }
        }
        // The file saved holds every binding: the next start reads it whole.
        ASSERT_TRUE(glz_save_config(ini.c_str()));
        KVF_CONTROLLER_BINDING before[4];
        for (int k = 0; k < 4; k++)
            before[k] = glz_controller[k]->binding[GLZ_BUTTON_JUMP];
        for (KVF_CONTROLLER *controller : glz_controller)
            memset(controller->binding, 0, sizeof(controller->binding));
        ASSERT_TRUE(glz_load_config(ini.c_str()));
        EXPECT_FALSE(glz_config_incomplete);
        for (int k = 0; k < 4; k++) {
            EXPECT_EQ(glz_controller[k]->binding[GLZ_BUTTON_JUMP].type, before[k].type) << k;
            EXPECT_EQ(glz_controller[k]->binding[GLZ_BUTTON_JUMP].button, before[k].button) << k;
        }
    }
}

TEST_F(Config, UnreadableFileIsKeptByteForByte)
{
    struct {
        const char *name;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"binary", {'[', 'A', 'u', 'd', 'i', 'o', ']', '\n', 0, 1, 2, 0xFF, '\n'}},
        {"too long", std::vector<unsigned char>(GLZ_CONFIG_MAX_FILE_SIZE + 1, 'x')},
    };
    for (auto &c : cases) {
        ASSERT_TRUE(glz_test_write_file(ini, c.bytes));
        glz_option[GLZ_OPTION_LIFE] = 50;
        EXPECT_FALSE(glz_load_config(ini.c_str())) << c.name;
        EXPECT_TRUE(glz_config_file_kept);
        EXPECT_EQ(glz_option[GLZ_OPTION_LIFE], 1); // defaults in force
        glz_autodetect_controllers();
        EXPECT_EQ(key_binding(0, GLZ_BUTTON_UP), ALLEGRO_KEY_UP);
        EXPECT_FALSE(glz_save_config(ini.c_str()));
        EXPECT_EQ(glz_test_read_file(ini), c.bytes) << c.name;
        // Another file is written as usual.
        EXPECT_TRUE(glz_save_config((dir + "/other.ini").c_str()));
    }
    // A directory in the file's place cannot be read either, and stays.
    std::string d = dir + "/dir.ini";
    ASSERT_EQ(mkdir(d.c_str(), 0755), 0);
    EXPECT_FALSE(glz_load_config(d.c_str()));
    EXPECT_TRUE(glz_config_file_kept);
    EXPECT_FALSE(glz_save_config(d.c_str()));
    struct stat st;
    ASSERT_EQ(stat(d.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // A readable file clears the protection.
    ASSERT_TRUE(glz_test_write_text(ini, "[Audio]\n"));
    EXPECT_TRUE(glz_load_config(ini.c_str()));
    EXPECT_FALSE(glz_config_file_kept);
    EXPECT_TRUE(glz_save_config(ini.c_str()));
}

TEST_F(Config, MasterServerAddressComesOnlyFromTheSetting)
{
    char url[KVNET_URL_SIZE];
    struct {
        const char *host;
        const char *want; // NULL: no address
    } cases[] = {
        {"", NULL},
        {"  ", NULL},
        {"http://master.example", "http://master.example/kvnet2/master/query.php"},
        {"http://master.example/", "http://master.example/kvnet2/master/query.php"},
        {"master.example:8080", "master.example:8080/kvnet2/master/query.php"},
    };
    for (auto &c : cases) {
        ASSERT_TRUE(glz_test_write_text(ini, std::string("[Network Settings]\nMaster Server=") + c.host + "\n"));
        ASSERT_TRUE(glz_load_config(ini.c_str()));
        const char *got = glz_master_server_url(KVNET_QUERY_PATH, url, sizeof(url));
        if (!c.want)
            EXPECT_EQ(got, nullptr) << c.host;
        else
            EXPECT_STREQ(got, c.want) << c.host;
    }
    // Choosing online play without a master server says so, in red.
    glz_messages = glz_create_message_list();
    ASSERT_TRUE(glz_load_font(GLZ_FONT_FIGED));
    glz_master_server[0] = 0;
    EXPECT_FALSE(glz_master_server_ready());
    ASSERT_EQ(glz_messages->count, 1);
    std::string shown;
    for (int i = 0; i < glz_messages->message[0].lines; i++)
        shown += std::string(glz_messages->message[0].line[i]) + " ";
    EXPECT_NE(shown.find("Master Server"), std::string::npos) << shown;
    EXPECT_FLOAT_EQ(glz_messages->message[0].color.r, 1.0f);
    snprintf(glz_master_server, sizeof(glz_master_server), "master.example");
    EXPECT_TRUE(glz_master_server_ready());
    EXPECT_EQ(glz_messages->count, 1);
    glz_destroy_message_list(glz_messages);
    glz_messages = NULL;
    // Too long for the caller's buffer: no address rather than a cut one.
    char small[16];
    EXPECT_EQ(glz_master_server_url(KVNET_POLL_PATH, small, sizeof(small)), nullptr);
    // A file without the key gets an empty one to fill in.
    ASSERT_TRUE(glz_test_write_text(ini, "[Audio]\n"));
    ASSERT_TRUE(glz_load_config(ini.c_str()));
    ASSERT_TRUE(glz_save_config(ini.c_str()));
    EXPECT_NE(text().find("[Network Settings]\nMaster Server=\n"), std::string::npos);
}

TEST_F(Config, LevelAndCharacterSettingsFiles)
{
    std::string level = dir + "/level.ini";
    EXPECT_FALSE(glz_load_level_config(level.c_str()));
    ASSERT_TRUE(glz_level_config);
    al_set_config_value(glz_level_config, "a", "b", "c");
    EXPECT_TRUE(glz_save_level_config(level.c_str()));
    EXPECT_TRUE(glz_load_level_config(level.c_str()));
    EXPECT_STREQ(al_get_config_value(glz_level_config, "a", "b"), "c");
    std::string character = dir + "/character.ini";
    EXPECT_FALSE(glz_load_character_config(character.c_str()));
    EXPECT_TRUE(glz_save_character_config(character.c_str()));
    EXPECT_TRUE(glz_load_character_config(character.c_str()));
    al_destroy_config(glz_level_config);
    al_destroy_config(glz_character_config);
    glz_level_config = glz_character_config = NULL;
}
