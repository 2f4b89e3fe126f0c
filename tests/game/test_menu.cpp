// The menu system: the history through whole rounds of play, Back in every
// state, navigation with a keyboard controller, a joystick behind the input
// platform seam and the mouse, the text-entry and binding blocks, and the
// moving background.
#include "test_menu_fixture.h"

#include <vector>

using namespace menu_test;

namespace {

// A network client that is the master client: in control, and Next leaves
// player setup without waiting for the players' readiness.
SORVIK_CLIENT master_client;

class Menus : public MenuTest {
  protected:
    void SetUp() override
    {
        MenuTest::SetUp();
        memset(&master_client, 0, sizeof(master_client));
        master_client.master = 1;
    }
    void join_players(int n)
    {
        for (int c = 0; c < n; c++)
            sorvik_connect_to_game(game, c, -1);
        ASSERT_EQ(game->player_count, n);
    }
    std::vector<int> history() { return std::vector<int>(glz_previous_menu, glz_previous_menu + glz_menu_stack_size); }
    int deepest = 0;
    void note_depth() { deepest = std::max(deepest, glz_menu_stack_size); }
};

TEST_F(Menus, TenRoundsOfPlayPresetMatchAndNewGameKeepTheHistoryShallow)
{
    glz_client = &master_client;
    join_players(2);
    sorvik_add_game_content(game, GLZ_CONTENT_LEVEL, 1234);
    glz_select_role_menu();
    ASSERT_EQ(glz_current_menu, GLZ_MENU_CLIENT);
    choose("Play");
    ASSERT_EQ(glz_state, GLZ_STATE_PLAYER_SETUP);
    for (int round = 0; round < 10; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        glz_menu_proc_overlay_next(NULL, 0, NULL); // "Next >" over player setup
        ASSERT_EQ(glz_state, GLZ_STATE_MENU);
        ASSERT_EQ(glz_current_menu, GLZ_MENU_PLAY);
        note_depth();
        choose("Quick Play");
        note_depth();
        choose("1-Hit Elimination");
        ASSERT_EQ(glz_state, GLZ_STATE_LEVEL_SETUP);
        EXPECT_EQ(glz_current_menu, GLZ_MENU_QUICK_PLAY);
        glz_menu_proc_overlay_next(NULL, 0, NULL); // "Start Game >"
        if (game->state == SORVIK_GAME_STATE_OFF)
            sorvik_start_game(game); // what Start does once every player is ready
        ASSERT_EQ(glz_state, GLZ_STATE_GAME);
        glz_state = GLZ_STATE_GAME_OVER; // the rules decide a winner
        sorvik_pause_game(game);         // a local player's Fire
        ASSERT_EQ(glz_current_menu, GLZ_MENU_GAME_OVER);
        choose("New Game");
        ASSERT_EQ(glz_state, GLZ_STATE_PLAYER_SETUP);
        note_depth();
    }
    EXPECT_LE(deepest, 5);
    EXPECT_EQ(glz_menu_stack_size, 0);
    // Back from player setup still leads to this machine's own menu.
    glz_menu_proc_overlay_back(NULL, 0, NULL);
    EXPECT_EQ(glz_state, GLZ_STATE_MENU);
    EXPECT_EQ(glz_current_menu, GLZ_MENU_CLIENT);
}

TEST_F(Menus, PlayNextBackTwentyTimesReturnsToTheMenuPlayWasChosenFrom)
{
    glz_client = &master_client;
    join_players(2);
    std::vector<int> after_first;
    for (int i = 0; i < 20; i++) {
        if (i == 0) {
            choose("Play");
        }
        glz_menu_proc_overlay_next(NULL, 0, NULL);
        ASSERT_EQ(glz_current_menu, GLZ_MENU_PLAY);
        choose("< Back");
        ASSERT_EQ(glz_state, GLZ_STATE_PLAYER_SETUP);
        if (i == 0)
            after_first = history();
        EXPECT_LE(glz_menu_stack_size, (int)after_first.size());
    }
    glz_menu_proc_overlay_back(NULL, 0, NULL);
    EXPECT_EQ(glz_state, GLZ_STATE_MENU);
    EXPECT_EQ(glz_current_menu, GLZ_MENU_MAIN);
    EXPECT_EQ(glz_menu_stack_size, 0);
}

TEST_F(Menus, OneJoinedPlayerGoesToExploreAndUnreadyPlayersAreRefused)
{
    glz_client = &master_client;
    join_players(1);
    glz_state = GLZ_STATE_PLAYER_SETUP;
    glz_menu_proc_overlay_next(NULL, 0, NULL);
    EXPECT_EQ(glz_current_menu, GLZ_MENU_EXPLORE);
    EXPECT_EQ(glz_state, GLZ_STATE_MENU);
    // In local play nobody is ready yet: the screen stays.
    glz_client = NULL;
    glz_state = GLZ_STATE_PLAYER_SETUP;
    glz_current_menu = GLZ_MENU_MAIN;
    glz_menu_stack_size = 0;
    glz_menu_proc_overlay_next(NULL, 0, NULL);
    EXPECT_EQ(glz_state, GLZ_STATE_PLAYER_SETUP);
    EXPECT_EQ(glz_menu_stack_size, 0);
}

TEST_F(Menus, BackInEveryState)
{
    struct Case {
        int state, menu;
        std::vector<int> history;
        int text_entry;
        int want_state, want_menu;
        std::vector<int> want_history;
    } cases[] = {
        // Player setup: to the oldest entry, history emptied.
        {GLZ_STATE_PLAYER_SETUP, GLZ_MENU_PLAY, {0, 1}, 0, GLZ_STATE_MENU, GLZ_MENU_MAIN, {}},
        {GLZ_STATE_PLAYER_SETUP, GLZ_MENU_HOST, {}, 0, GLZ_STATE_MENU, GLZ_MENU_HOST, {}},
        // Level setup: the menu it was entered from.
        {GLZ_STATE_LEVEL_SETUP, GLZ_MENU_QUICK_PLAY, {0, 1}, 0, GLZ_STATE_MENU, GLZ_MENU_QUICK_PLAY, {0, 1}},
        // Menus entered from player setup go back to it.
        {GLZ_STATE_MENU, GLZ_MENU_PLAY, {0}, 0, GLZ_STATE_PLAYER_SETUP, GLZ_MENU_MAIN, {}},
        {GLZ_STATE_MENU, GLZ_MENU_EXPLORE, {25}, 0, GLZ_STATE_PLAYER_SETUP, GLZ_MENU_HOST, {}},
        {GLZ_STATE_MENU, GLZ_MENU_NEW_PROFILE, {1}, 1, GLZ_STATE_PLAYER_SETUP, GLZ_MENU_PLAY, {}},
        // Any other menu pops one entry.
        {GLZ_STATE_MENU, GLZ_MENU_CONTROLLER, {0, 17, 18}, 0, GLZ_STATE_MENU, GLZ_MENU_CONTROLLERS, {0, 17}},
        {GLZ_STATE_MENU, GLZ_MENU_SETTINGS, {1, 3}, 0, GLZ_STATE_MENU, GLZ_MENU_CUSTOM_GAME, {1}},
        {GLZ_STATE_MENU, GLZ_MENU_HOST_IP, {0, 9, 13}, 1, GLZ_STATE_MENU, GLZ_MENU_LAN, {0, 9}},
        {GLZ_STATE_MENU, GLZ_MENU_SERVER_LIST, {0, 9, 10}, 1, GLZ_STATE_MENU, GLZ_MENU_ONLINE, {0, 9}},
        // The main menu has nowhere to go.
        {GLZ_STATE_MENU, GLZ_MENU_MAIN, {}, 0, GLZ_STATE_MENU, GLZ_MENU_MAIN, {}},
        // Other states: only the sound.
        {GLZ_STATE_TITLE, GLZ_MENU_MAIN, {0}, 0, GLZ_STATE_TITLE, GLZ_MENU_MAIN, {0}},
        {GLZ_STATE_T_TITLE_MENU, GLZ_MENU_MAIN, {}, 0, GLZ_STATE_T_TITLE_MENU, GLZ_MENU_MAIN, {}},
        {GLZ_STATE_GAME, GLZ_MENU_PLAY, {0}, 0, GLZ_STATE_GAME, GLZ_MENU_PLAY, {0}},
        {GLZ_STATE_GAME_PAUSED, GLZ_MENU_GAME, {0, 1}, 0, GLZ_STATE_GAME_PAUSED, GLZ_MENU_GAME, {0, 1}},
        {GLZ_STATE_GAME_OVER, GLZ_MENU_GAME, {}, 0, GLZ_STATE_GAME_OVER, GLZ_MENU_GAME, {}},
        {GLZ_STATE_REPLAY, GLZ_MENU_MAIN, {}, 0, GLZ_STATE_REPLAY, GLZ_MENU_MAIN, {}},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE("case " + std::to_string(n++));
        glz_state = c.state;
        glz_current_menu = c.menu;
        glz_menu_stack_size = (int)c.history.size();
        for (size_t i = 0; i < c.history.size(); i++)
            glz_previous_menu[i] = c.history[i];
        glz_entering_text = c.text_entry;
        glz_menu_joystick_disabled = c.text_entry != 0;
        EXPECT_EQ(glz_menu_proc_overlay_back(NULL, 0, NULL), 1);
        EXPECT_EQ(glz_state, c.want_state);
        EXPECT_EQ(glz_current_menu, c.want_menu);
        EXPECT_EQ(history(), c.want_history);
        // Leaving a name field by Back ends the typing and the block.
        EXPECT_EQ(glz_entering_text, 0);
        EXPECT_FALSE(glz_menu_joystick_disabled);
    }
}

TEST_F(Menus, HistoryTakesNoMoreThanSixteenEntries)
{
    for (int i = 0; i < 20; i++)
        glz_select_menu(i % 2 ? GLZ_MENU_OPTIONS : GLZ_MENU_CONTROLLERS);
    EXPECT_EQ(glz_menu_stack_size, GLZ_MENU_HISTORY_SIZE);
    EXPECT_EQ(glz_current_menu, GLZ_MENU_OPTIONS); // the menu still opens
    glz_select_menu(-1);
    glz_select_menu(GLZ_MAX_MENUS);
    EXPECT_EQ(glz_current_menu, GLZ_MENU_OPTIONS);
    for (int i = 0; i < 20; i++)
        glz_select_previous_menu();
    EXPECT_EQ(glz_menu_stack_size, 0);
    EXPECT_EQ(glz_current_menu, GLZ_MENU_MAIN);
}

TEST_F(Menus, KeyboardControllerNavigatesWrapsAndChooses)
{
    struct Step {
        std::initializer_list<int> keys;
        int menu;
        const char *selected;
    } steps[] = {
        {{ALLEGRO_KEY_DOWN}, GLZ_MENU_MAIN, "Play"},
        {{ALLEGRO_KEY_DOWN}, GLZ_MENU_MAIN, "Play"}, // held: no repeat
        {{}, GLZ_MENU_MAIN, "Play"},
        {{ALLEGRO_KEY_RIGHT}, GLZ_MENU_MAIN, "Netplay"},
        {{}, GLZ_MENU_MAIN, "Netplay"},
        {{ALLEGRO_KEY_UP}, GLZ_MENU_MAIN, "Play"},
        {{}, GLZ_MENU_MAIN, "Play"},
        {{ALLEGRO_KEY_LEFT}, GLZ_MENU_MAIN, "Quit"}, // wraps
        {{}, GLZ_MENU_MAIN, "Quit"},
        {{ALLEGRO_KEY_DOWN}, GLZ_MENU_MAIN, "Play"},
        {{}, GLZ_MENU_MAIN, "Play"},
        {{ALLEGRO_KEY_DOWN}, GLZ_MENU_MAIN, "Netplay"},
        {{}, GLZ_MENU_MAIN, "Netplay"},
        // Fire opens the Netplay menu with its first item chosen.
        {{ALLEGRO_KEY_X}, GLZ_MENU_NETPLAY, "Play Online"},
        {{}, GLZ_MENU_NETPLAY, "Play Online"},
        {{ALLEGRO_KEY_UP}, GLZ_MENU_NETPLAY, "< Back"},
        {{}, GLZ_MENU_NETPLAY, "< Back"},
        // Jump goes back.
        {{ALLEGRO_KEY_Z}, GLZ_MENU_MAIN, "Netplay"},
    };
    int n = 0;
    for (const Step &s : steps) {
        SCOPED_TRACE("step " + std::to_string(n++));
        key_tick(s.keys);
        EXPECT_EQ(glz_current_menu, s.menu);
        EXPECT_STREQ(selected_caption(), s.selected);
    }
    EXPECT_FALSE(glz_joystick_menu_activation);
}

TEST_F(Menus, FireOnBackItemGoesBackOnce)
{
    glz_select_menu(GLZ_MENU_OPTIONS);
    current()->selected = find(GLZ_MENU_OPTIONS, "< Back");
    key_tick({ALLEGRO_KEY_X});
    EXPECT_EQ(glz_current_menu, GLZ_MENU_MAIN);
    EXPECT_EQ(glz_menu_stack_size, 0);
}

// A joystick behind the input platform seam: its state reaches the
// framework through joystick events, as on a real machine.
struct FakePad {
    ALLEGRO_JOYSTICK_STATE state;
} pad;
ALLEGRO_JOYSTICK *pad_handle() { return (ALLEGRO_JOYSTICK *)&pad; }
int pad_count(void) { return 1; }
ALLEGRO_JOYSTICK *pad_get(int i) { return i == 0 ? pad_handle() : NULL; }
const char *pad_name(ALLEGRO_JOYSTICK *) { return "Fake Pad"; }
const char *pad_part_name(ALLEGRO_JOYSTICK *, int) { return "Part"; }
const char *pad_axis_name(ALLEGRO_JOYSTICK *, int, int) { return "Axis"; }
void pad_state(ALLEGRO_JOYSTICK *j, ALLEGRO_JOYSTICK_STATE *s) { *s = ((FakePad *)j)->state; }
ALLEGRO_EVENT_SOURCE *pad_source(void) { return NULL; }
const char *pad_key_name(int) { return "KEY"; }
void pad_wait(ALLEGRO_EVENT_QUEUE *, ALLEGRO_EVENT *event)
{
    memset(event, 0, sizeof(*event));
    event->type = ALLEGRO_EVENT_KEY_DOWN;
    event->keyboard.keycode = ALLEGRO_KEY_ESCAPE;
}
const KVF_INPUT_PLATFORM pad_platform = {pad_count,     pad_get,   pad_name,   pad_part_name, pad_axis_name,
                                         pad_part_name, pad_state, pad_source, pad_key_name,  pad_wait};

class JoystickMenus : public Menus {
  protected:
    void SetUp() override
    {
        Menus::SetUp();
        memset(&pad, 0, sizeof(pad));
        kvf_set_input_platform(&pad_platform);
        kvf_joystick[0] = pad_handle();
        // Controller 2 (index 1): stick 0 axis 1 for Up and Down, button 0
        // Fire, button 1 Jump.
        KVF_CONTROLLER *c = glz_controller[1];
        c->binding[GLZ_BUTTON_UP] = {KVF_CONTROLLER_BINDING_JOYSTICK_AXIS, 0, 0, 0, 0, 1, -1, 0, 1,
                                     KVF_CONTROLLER_AXIS_NEGATIVE};
        c->binding[GLZ_BUTTON_DOWN] = {KVF_CONTROLLER_BINDING_JOYSTICK_AXIS, 0, 0, 0, 0, 1, -1, 0, 1,
                                       KVF_CONTROLLER_AXIS_POSITIVE};
        c->binding[GLZ_BUTTON_FIRE] = {KVF_CONTROLLER_BINDING_JOYSTICK_BUTTON, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        c->binding[GLZ_BUTTON_JUMP] = {KVF_CONTROLLER_BINDING_JOYSTICK_BUTTON, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    }
    void TearDown() override
    {
        kvf_set_input_platform(NULL);
        kvf_joystick[0] = NULL;
        memset(kvf_joystick_state, 0, sizeof(kvf_joystick_state));
        Menus::TearDown();
    }
    // Moves the fake pad and delivers the event, then runs one menu tick.
    void pad_tick(float axis, bool fire, bool jump)
    {
        pad.state.stick[0].axis[1] = axis;
        pad.state.button[0] = fire ? 32767 : 0;
        pad.state.button[1] = jump ? 32767 : 0;
        ALLEGRO_EVENT event;
        memset(&event, 0, sizeof(event));
        event.type = ALLEGRO_EVENT_JOYSTICK_AXIS;
        event.joystick.id = pad_handle();
        kvf_event_handler(&event);
        glz_process_menu();
    }
};

TEST_F(JoystickMenus, StickMovesTheSelectionAndButtonsChooseAndGoBack)
{
    pad_tick(0.9f, false, false);
    EXPECT_STREQ(selected_caption(), "Play");
    pad_tick(0.9f, false, false); // still pushed: no repeat
    EXPECT_STREQ(selected_caption(), "Play");
    pad_tick(0.0f, false, false);
    pad_tick(0.9f, false, false);
    EXPECT_STREQ(selected_caption(), "Netplay");
    pad_tick(0.0f, false, false);
    pad_tick(-0.9f, false, false);
    EXPECT_STREQ(selected_caption(), "Play");
    pad_tick(0.0f, false, false);
    pad_tick(0.9f, false, false);
    pad_tick(0.0f, true, false); // Fire on "Netplay"
    EXPECT_EQ(glz_current_menu, GLZ_MENU_NETPLAY);
    EXPECT_STREQ(selected_caption(), "Play Online");
    pad_tick(0.0f, false, false);
    pad_tick(0.0f, false, true); // Jump
    EXPECT_EQ(glz_current_menu, GLZ_MENU_MAIN);
}

TEST_F(JoystickMenus, TextEntryAndTheJoystickBlockStopControllersButNotTheMouse)
{
    glz_select_menu(GLZ_MENU_NETWORK_ID);
    glz_entering_text = 1;
    pad_tick(0.9f, false, false);
    key_tick({ALLEGRO_KEY_DOWN});
    EXPECT_STREQ(selected_caption(), "(none)");
    pad_tick(0.0f, false, false);
    pad_tick(0.0f, true, true);
    key_tick({ALLEGRO_KEY_Z});
    EXPECT_EQ(glz_current_menu, GLZ_MENU_NETWORK_ID);
    glz_entering_text = 0;
    glz_menu_joystick_disabled = true;
    key_tick({});
    key_tick({ALLEGRO_KEY_Z});
    EXPECT_EQ(glz_current_menu, GLZ_MENU_NETWORK_ID);
    // The mouse still chooses "< Back".
    KVF_GUI *m = current();
    const KVF_GUI_ELEMENT &back = m->element[find(GLZ_MENU_NETWORK_ID, "< Back")];
    kvf_mouse_x = (float)(m->ox + back.ox + 5);
    kvf_mouse_y = (float)(m->oy + back.oy + 5);
    kvf_mouse_button[0] = true;
    key_tick({});
    EXPECT_EQ(glz_current_menu, GLZ_MENU_MAIN);
    EXPECT_FALSE(glz_menu_joystick_disabled); // Back ended the block
}

TEST_F(Menus, BindingSkipBlocksControllersForOneTick)
{
    glz_menu_joystick_skip = 1; // a binding started with the mouse
    key_tick({ALLEGRO_KEY_DOWN});
    EXPECT_STREQ(selected_caption(), "(none)");
    EXPECT_EQ(glz_menu_joystick_skip, 0);
    key_tick({});
    key_tick({ALLEGRO_KEY_DOWN});
    EXPECT_STREQ(selected_caption(), "Play");
}

TEST_F(Menus, MouseHoversChoosesOnceAndOpensWithNothingSelected)
{
    KVF_GUI *m = current();
    int netplay = find(GLZ_MENU_MAIN, "Netplay");
    float x = (float)(m->ox + m->element[netplay].ox);
    float y = (float)(m->oy + m->element[netplay].oy + 4);
    kvf_mouse_x = x;
    kvf_mouse_y = y;
    key_tick({});
    EXPECT_STREQ(selected_caption(), "Netplay");
    kvf_mouse_button[0] = true;
    key_tick({});
    EXPECT_EQ(glz_current_menu, GLZ_MENU_NETPLAY);
    EXPECT_STREQ(selected_caption(), "(none)"); // opened by the mouse
    // Holding the button does not choose again.
    for (int i = 0; i < 5; i++)
        key_tick({});
    EXPECT_EQ(glz_current_menu, GLZ_MENU_NETPLAY);
    EXPECT_EQ(glz_menu_stack_size, 1);
}

TEST_F(Menus, ControllerOpensWithFirstChoosableItem)
{
    glz_joystick_menu_activation = true;
    glz_select_menu(GLZ_MENU_CONTROLLER);
    EXPECT_EQ(current()->selected, 3); // title, device name and headings cannot be chosen
    glz_select_menu(GLZ_MENU_PAUSED);
    EXPECT_EQ(current()->selected, -1); // nothing to choose: left as it was
    glz_joystick_menu_activation = false;
    glz_select_menu(GLZ_MENU_CONTROLLER);
    EXPECT_EQ(current()->selected, -1);
    // Up from the first binding wraps to "< Back".
    glz_joystick_menu_activation = true;
    glz_select_menu(GLZ_MENU_CONTROLLER);
    glz_joystick_menu_activation = false;
    key_tick({ALLEGRO_KEY_UP});
    EXPECT_STREQ(selected_caption(), "< Back");
}

TEST_F(Menus, BackgroundDriftsAndJumpsBackEvery256Ticks)
{
    glz_menu_offset = 0;
    glz_tick = 0;
    for (int i = 1; i <= 512; i++) {
        glz_menu_logic();
        ASSERT_GT(glz_menu_offset, -64.0f);
        ASSERT_LE(glz_menu_offset, 0.0f);
        if (i % 256 == 0) {
            EXPECT_EQ(glz_menu_offset, 0.0f) << i;
        }
    }
    EXPECT_EQ(glz_tick, 512);
}

TEST_F(Menus, MenuScreenRunsWithoutMenusOrControllers)
{
    for (int i = 0; i < GLZ_MAX_MENUS; i++) {
        kvf_destroy_gui(glz_menu[i]);
        glz_menu[i] = NULL;
    }
    for (int c = 0; c < 4; c++) {
        kvf_destroy_controller(glz_controller[c]);
        glz_controller[c] = NULL;
    }
    glz_current_menu = 99;
    glz_menu_logic();
    glz_menu_render(); // no display: draws nothing
    glz_select_menu(GLZ_MENU_OPTIONS);
    EXPECT_EQ(glz_current_menu, GLZ_MENU_OPTIONS);
}

} // namespace
