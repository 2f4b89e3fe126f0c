// The options menus and the statistics menu: volume steps and their texts,
// the controller device line, interactive binding through the input seam,
// the window sizes offered, and the statistics pages with their awards.
#include "glz_test.h"
#include "game/config.h"
#include "game/controls.h"
#include "game/interface/menu.h"
#include "game/interface/options.h"
#include "game/profile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string row(int r) { return glz_menu_text[r]; }

TEST(OptionsVolume, TextsAndSteps)
{
    ASSERT_TRUE(al_install_system(ALLEGRO_VERSION_INT, NULL));
    struct Case {
        float volume;
        const char *text;
    };
    const Case cases[] = {
        {1.0f, "100%"}, {0.95f, "95%"}, {0.05f, "5%"}, {-0.000001f, "0%"},
        {0.0f, "0%"},   {1.7f, "100%"}, {-3.0f, "0%"}, {NAN, "0%"},
    };
    char text[GLZ_MENU_TEXT_SIZE];
    for (const Case &c : cases) {
        glz_menu_volume_text(text, c.volume);
        EXPECT_STREQ(text, c.text) << c.volume;
    }
    // Twenty clicks down from full volume reach 0 and stop there; one more
    // changes nothing; a volume beyond 1 from a file steps within 0..1.
    kvf_set_music_volume(1.0f);
    for (int i = 0; i < 20; i++)
        glz_menu_proc_music_down(NULL, 0, NULL);
    EXPECT_EQ(row(0), "0%");
    EXPECT_GE(kvf_get_music_volume(), 0.0f);
    glz_menu_proc_music_down(NULL, 0, NULL);
    EXPECT_EQ(row(0), "0%");
    kvf_set_sound_volume(1.6f);
    glz_menu_proc_sound_up(NULL, 0, NULL);
    EXPECT_LE(kvf_get_sound_volume(), 1.0f);
    glz_menu_proc_sound_down(NULL, 0, NULL);
    EXPECT_EQ(row(1), "95%");
    for (int i = 0; i < 30; i++)
        glz_menu_proc_sound_up(NULL, 0, NULL);
    EXPECT_EQ(row(1), "100%");
    EXPECT_EQ(kvf_get_sound_volume(), 1.0f);
    al_uninstall_system();
}

// ---- controllers ----

ALLEGRO_EVENT scripted;
bool scripted_used = false;

void wait_escape(ALLEGRO_EVENT_QUEUE *, ALLEGRO_EVENT *event)
{
    *event = scripted;
    scripted_used = true;
}

int no_joysticks(void) { return 0; }
const char *key_name(int) { return "Key"; }
ALLEGRO_JOYSTICK *no_joystick(int) { return NULL; }

class OptionsController : public ::testing::Test {
  protected:
    KVF_INPUT_PLATFORM platform;
    void SetUp() override
    {
        ASSERT_TRUE(al_install_system(ALLEGRO_VERSION_INT, NULL));
        platform = kvf_allegro_input_platform;
        platform.get_num_joysticks = no_joysticks;
        platform.get_joystick = no_joystick;
        platform.wait_for_event = wait_escape;
        platform.keycode_to_name = key_name;
        kvf_set_input_platform(&platform);
        for (int i = 0; i < 4; i++) {
            glz_controller[i] = kvf_create_controller(GLZ_CONTROLLER_BINDINGS);
            for (int b = 0; b < GLZ_CONTROLLER_BINDINGS; b++) {
                glz_controller[i]->binding[b].type = KVF_CONTROLLER_BINDING_KEY;
                glz_controller[i]->binding[b].button = ALLEGRO_KEY_A + b;
            }
        }
        glz_config = al_create_config();
    }
    void TearDown() override
    {
        for (int i = 0; i < 4; i++) {
            kvf_destroy_controller(glz_controller[i]);
            glz_controller[i] = NULL;
        }
        al_destroy_config(glz_config);
        glz_config = NULL;
        kvf_set_input_platform(NULL);
        al_uninstall_system();
    }
};

TEST_F(OptionsController, DeviceLine)
{
    glz_menu_update_controller_text(0);
    EXPECT_STREQ(glz_controller_binding_text[0], "Controller 1");
    std::string keyboard = glz_controller_binding_text[10];
    EXPECT_NE(keyboard, "Multiple Control Sources");
    EXPECT_FALSE(keyboard.empty());
    // Show Scores on another device does not count.
    glz_controller[0]->binding[GLZ_BUTTON_SHOW_SCORES].type = KVF_CONTROLLER_BINDING_MOUSE_BUTTON;
    glz_menu_update_controller_text(0);
    EXPECT_EQ(std::string(glz_controller_binding_text[10]), keyboard);
    // Fire on another device does.
    glz_controller[0]->binding[GLZ_BUTTON_FIRE].type = KVF_CONTROLLER_BINDING_MOUSE_BUTTON;
    glz_menu_update_controller_text(0);
    EXPECT_STREQ(glz_controller_binding_text[10], "Multiple Control Sources");
    glz_menu_update_controller_text(3);
    EXPECT_STREQ(glz_controller_binding_text[0], "Controller 4");
    EXPECT_EQ(std::string(glz_controller_binding_text[10]), keyboard);
}

TEST_F(OptionsController, BindingWritesTheConfigurationAndEscapeStopsThere)
{
    memset(&scripted, 0, sizeof(scripted));
    scripted.type = ALLEGRO_EVENT_KEY_DOWN;
    scripted.keyboard.keycode = ALLEGRO_KEY_Z;
    glz_menu_proc_options_controller_2(NULL, 0, NULL);
    EXPECT_EQ(glz_menu_selected_controller, 1);
    EXPECT_EQ(glz_current_menu, GLZ_MENU_CONTROLLER);
    glz_menu_proc_controller_jump(NULL, 0, NULL);
    EXPECT_TRUE(scripted_used);
    EXPECT_EQ(glz_controller[1]->binding[GLZ_BUTTON_JUMP].button, ALLEGRO_KEY_Z);
    EXPECT_EQ(glz_menu_joystick_skip, 1);
    // Written into the controller's section at once.
    ALLEGRO_CONFIG_ENTRY *it = NULL;
    const char *key = al_get_first_config_entry(glz_config, "Controller 1", &it);
    EXPECT_NE(key, nullptr);
    // Escape cancels: the binding stays, and the key reaches nothing else.
    scripted.keyboard.keycode = ALLEGRO_KEY_ESCAPE;
    kvf_key[ALLEGRO_KEY_ESCAPE] = true;
    glz_menu_proc_controller_fire(NULL, 0, NULL);
    EXPECT_EQ(glz_controller[1]->binding[GLZ_BUTTON_FIRE].button, ALLEGRO_KEY_A + GLZ_BUTTON_FIRE);
    EXPECT_FALSE(kvf_key[ALLEGRO_KEY_ESCAPE]);
    glz_menu_joystick_skip = 0;
}

// ---- statistics ----

class Statistics : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(al_install_system(ALLEGRO_VERSION_INT, NULL));
        memset(&glz_profiles, 0, sizeof(glz_profiles));
    }
    void TearDown() override
    {
        if (glz_menu[GLZ_MENU_PROFILES])
            kvf_destroy_gui(glz_menu[GLZ_MENU_PROFILES]);
        glz_menu[GLZ_MENU_PROFILES] = NULL;
        glz_menu_stack_size = 0;
        al_uninstall_system();
    }
    GLZ_PROFILE &add(const char *name)
    {
        GLZ_PROFILE &p = glz_profiles.item[glz_profiles.items++];
        snprintf(p.name, sizeof(p.name), "%s", name);
        return p;
    }
    std::vector<std::string> page()
    {
        std::vector<std::string> lines;
        for (int r = 0; r < 7; r++)
            lines.push_back(row(r));
        return lines;
    }
};

TEST_F(Statistics, OnlyTheFirstProfileMeansNoAwardsAndOnePage)
{
    add("Guest").games_played = 9;
    glz_selected_profile = 3;
    glz_menu_proc_main_profiles(NULL, 0, NULL);
    EXPECT_EQ(glz_selected_profile, 0);
    EXPECT_EQ(glz_current_menu, GLZ_MENU_PROFILES);
    EXPECT_EQ(row(0), "Best Player: N/A");
    EXPECT_EQ(row(1), "Most Addicted: N/A");
    EXPECT_EQ(row(2), "Most Accurate: N/A");
    EXPECT_EQ(row(3), "Cannon Fodder: N/A");
    glz_menu_proc_profiles_left(NULL, 0, NULL);
    EXPECT_EQ(glz_selected_profile, 0);
    glz_menu_proc_profiles_right(NULL, 0, NULL);
    EXPECT_EQ(glz_selected_profile, 0);
    // No profiles at all: the same.
    glz_profiles.items = 0;
    glz_menu_proc_profiles_right(NULL, 0, NULL);
    EXPECT_EQ(glz_selected_profile, 0);
    EXPECT_EQ(row(0), "Best Player: N/A");
}

TEST_F(Statistics, PagesAndAwards)
{
    add("Guest").times_hit = 1000; // never takes part
    GLZ_PROFILE &a = add("Ann");
    a.wins = 3;
    a.losses = 1;
    a.games_played = 5;
    a.shots = 10;
    a.hits = 4;
    a.times_hit = 2;
    GLZ_PROFILE &b = add("Bob");
    b.games_played = 5; // a tie: Ann, listed first, is Most Addicted
    b.shots = 7;        // never hit anything: cannot be Most Accurate
    b.times_hit = 9;
    std::string long_name(GLZ_PROFILE_NAME_SIZE, 'x'); // unterminated in its field
    GLZ_PROFILE &c = add("");
    memcpy(c.name, long_name.data(), GLZ_PROFILE_NAME_SIZE);
    c.times_hit = 50;
    glz_menu_proc_main_profiles(NULL, 0, NULL);
    EXPECT_EQ(row(0), "Best Player: Ann");
    EXPECT_EQ(row(1), "Most Addicted: Ann");
    EXPECT_EQ(row(2), "Most Accurate: Ann");
    // The long name is cut to its 64-byte row.
    EXPECT_EQ(row(3).substr(0, 15), "Cannon Fodder: ");
    EXPECT_EQ(row(3).size(), (size_t)GLZ_MENU_TEXT_SIZE - 1);
    EXPECT_EQ(row(6), "");

    glz_menu_proc_profiles_right(NULL, 0, NULL);
    EXPECT_EQ(glz_selected_profile, 1);
    EXPECT_EQ(page(), (std::vector<std::string>{"Games Played: 5", "Wins: 3", "Losses: 1", "Percentage: 75%",
                                                "Shots: 10", "Hits: 4", "Accuracy: 40%"}));
    glz_menu_proc_profiles_right(NULL, 0, NULL);
    EXPECT_EQ(page(), (std::vector<std::string>{"Games Played: 5", "Wins: 0", "Losses: 0", "Percentage: N/A",
                                                "Shots: 7", "Hits: 0", "Accuracy: 0%"}));
    // Paging wraps both ways: ... last profile, Everyone, profile 1 ...
    glz_menu_proc_profiles_right(NULL, 0, NULL);
    glz_menu_proc_profiles_right(NULL, 0, NULL);
    EXPECT_EQ(glz_selected_profile, 0);
    glz_menu_proc_profiles_left(NULL, 0, NULL);
    EXPECT_EQ(glz_selected_profile, 3);
    // The title of a profile page is its name, bounded by its field.
    KVF_GUI *menu = glz_menu[GLZ_MENU_PROFILES];
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(strlen(menu->element[0].text), (size_t)GLZ_PROFILE_NAME_SIZE - 1);
    // Opening the menu again starts on the Everyone page.
    glz_menu_proc_main_profiles(NULL, 0, NULL);
    EXPECT_EQ(glz_selected_profile, 0);
    EXPECT_STREQ(glz_menu[GLZ_MENU_PROFILES]->element[0].text, "Everyone");
}

} // namespace
