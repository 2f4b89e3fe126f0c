// The network game's message callback fed messages directly, as the
// library hands them over: well-formed ones do their part, crafted ones
// change nothing they should not.
#include "setup_fixture.h"
#include "game/legacy/legacy.h"
#include "game/network/link.h"

#include <limits.h>
#include <stdio.h>

#include <functional>

namespace {

typedef std::vector<unsigned char> Bytes;

int deliver(int type, Bytes payload)
{
    SORVIK_MESSAGE m;
    m.type = type;
    m.data = payload.empty() ? NULL : payload.data();
    m.data_size = (int)payload.size();
    m.event = NULL;
    return glz_game_channel_callback(&m);
}

// Ticks of `logic` until `done` or `seconds` of wall time.
bool logic_ticks_until(void (*logic)(void), const std::function<bool()> &done, double seconds)
{
    double until = al_get_time() + seconds;
    while (al_get_time() < until) {
        logic();
        if (done())
            return true;
        al_rest(0.01);
    }
    return false;
}

Bytes w(int v) { return {(unsigned char)(v & 0xFF), (unsigned char)((v >> 8) & 0xFF)}; }
Bytes l(uint32_t v)
{
    return {(unsigned char)v, (unsigned char)(v >> 8), (unsigned char)(v >> 16), (unsigned char)(v >> 24)};
}
Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (auto &p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

class Callback : public SetupFixture {
  protected:
    void SetUp() override
    {
        SetupFixture::SetUp();
        glz_session_forget();
        glz_server_thread = NULL;
    }
    // A pause menu: a static caption, then two items.
    KVF_GUI *make_menu(int id)
    {
        glz_menu[id] = kvf_create_gui(0, 0);
        kvf_add_gui_text_element(glz_menu[id], NULL, "Paused", &glz_font[GLZ_FONT_FIGED], 0, 0, kvf_color_white,
                                 KVF_GUI_ELEMENT_STATIC);
        kvf_add_gui_text_element(glz_menu[id], glz_menu_proc_overlay_next, "A", &glz_font[GLZ_FONT_FIGED], 0, 0,
                                 kvf_color_white, 0);
        kvf_add_gui_text_element(glz_menu[id], glz_menu_proc_overlay_next, "B", &glz_font[GLZ_FONT_FIGED], 0, 0,
                                 kvf_color_white, 0);
        glz_menu[id]->selected = 2;
        return glz_menu[id];
    }
};

} // namespace

TEST_F(Callback, CraftedPayloadsChangeNothing)
{
    walk_to(0, GLZ_PLAYER_SETUP_CHARACTER);
    walk_to(1, GLZ_PLAYER_SETUP_PROFILE);
    struct {
        const char *name;
        int type;
        Bytes payload;
    } cases[] = {
        {"join of slot 200", 0, cat({w(0), w(200)})},
        {"join of slot -1", 0, cat({w(0), w(0xFFFF)})},
        {"join cut short", 0, w(0)},
        {"add player of slot 200", 3, cat({w(200), w(2), {0, 0}})},
        {"add player empty", 3, {}},
        {"removal of slot 16", 4, w(16)},
        {"removal cut short", 4, {1}},
        {"options of slot 1000", 6, cat({w(1000), w(1), {0}, w(1), l(6)})},
        {"options empty", 6, {}},
        {"selection of slot 200", 12, cat({w(200), w(0), l(1)})},
        {"selection of row 7", 12, cat({w(0), w(7), l(1)})},
        {"selection cut short", 12, cat({w(0), w(0)})},
        {"typing of slot 200", 64, {1, 200}},
        {"typing count 1000 (a byte: 232) with no slots", 64, {232}},
        {"typing count above the slots given", 64, {200, 16, 17, 255}},
        {"typing empty", 64, {}},
        {"typing done of slot 200", 65, {1, 200}},
        {"typing done count 255", 65, {255}},
        {"unknown type", 99, {1, 2, 3}},
    };
    GLZ_PLAYER before[GLZ_MAX_PLAYERS];
    memcpy(before, glz_player, sizeof(before));
    GLZ_CHARACTER_PREVIEW *previews[GLZ_MAX_PLAYERS];
    memcpy(previews, glz_player_preview, sizeof(previews));
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(deliver(c.type, c.payload), 0);
        EXPECT_EQ(memcmp(before, glz_player, sizeof(before)), 0);
        EXPECT_EQ(memcmp(previews, glz_player_preview, sizeof(previews)), 0);
        EXPECT_EQ(glz_state, GLZ_STATE_PLAYER_SETUP);
        EXPECT_EQ(glz_messages->count, 0);
    }
}

TEST_F(Callback, TypingMarksExactlyTheListedSlots)
{
    deliver(64, {4, 3, 5, 200, 9});
    for (int i = 0; i < GLZ_MAX_PLAYERS; i++)
        EXPECT_EQ((glz_player[i].flags & GLZ_PLAYER_FLAG_TYPING) != 0, i == 3 || i == 5 || i == 9) << i;
    glz_player[7].flags |= GLZ_PLAYER_FLAG_TYPING | GLZ_PLAYER_FLAG_ACTIVE;
    glz_player[3].flags |= GLZ_PLAYER_FLAG_ACTIVE;
    deliver(65, {2, 3, 5});
    for (int i = 0; i < GLZ_MAX_PLAYERS; i++)
        EXPECT_EQ((glz_player[i].flags & GLZ_PLAYER_FLAG_TYPING) != 0, i == 7 || i == 9) << i;
    EXPECT_TRUE(glz_player[3].flags & GLZ_PLAYER_FLAG_ACTIVE);
    // A list longer than its payload marks what it holds.
    deliver(64, {16, 0, 1});
    EXPECT_TRUE(glz_player[0].flags & GLZ_PLAYER_FLAG_TYPING);
    EXPECT_TRUE(glz_player[1].flags & GLZ_PLAYER_FLAG_TYPING);
    EXPECT_FALSE(glz_player[2].flags & GLZ_PLAYER_FLAG_TYPING);
}

TEST_F(Callback, RefusedHelloShowsBothVersionsWithAnyServerName)
{
    struct {
        const char *name;
        Bytes payload;
        const char *server;
    } cases[] = {
        {"a name", cat({w(5), {'a', 'b', 'c', 'd', 0}}), "abcd"},
        {"a count of 1000 without the bytes", cat({w(1000), {'x', 0}}), ""},
        {"no zero byte: the reader ends the text in its buffer", cat({w(3), {'x', 'y', 'z'}}), "xy"},
        {"empty", {}, ""},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        clear_messages();
        glz_player[4].setup_step = GLZ_PLAYER_SETUP_READY;
        glz_current_menu = GLZ_MENU_CLIENT;
        glz_menu_stack_size = 3;
        deliver(22, c.payload);
        ASSERT_EQ(glz_messages->count, 3);
        EXPECT_STREQ(glz_messages->message[0].text, "Server and client are not compatible.");
        EXPECT_EQ(std::string(glz_messages->message[1].text), std::string("Server version: ") + c.server);
        EXPECT_STREQ(glz_messages->message[2].text, "Client version: Glazwick v0.86");
        EXPECT_TRUE(glz_client_disconnected());
        EXPECT_EQ(glz_current_menu, GLZ_MENU_MAIN);
        EXPECT_EQ(glz_menu_stack_size, 0);
        EXPECT_EQ(glz_player[4].setup_step, 0);
    }
}

TEST_F(Callback, PauseByFireHoldsTheFireOfTheControllersOfLocalPlayers)
{
    press(0, GLZ_BUTTON_FIRE); // slot 0
    press(2, GLZ_BUTTON_FIRE); // slot 1
    KVF_GUI *menu = make_menu(GLZ_MENU_GAME);
    for (int c = 0; c < 4; c++) {
        glz_controller[c]->state[GLZ_BUTTON_FIRE].pressed = true;
        glz_controller[c]->state[GLZ_BUTTON_FIRE].held = false;
    }
    glz_state = GLZ_STATE_GAME;
    glz_joystick_menu_activation = true;
    deliver(15, {});
    EXPECT_EQ(glz_state, GLZ_STATE_GAME_PAUSED);
    EXPECT_EQ(glz_old_state, GLZ_STATE_GAME);
    EXPECT_EQ(glz_current_menu, GLZ_MENU_GAME);
    EXPECT_EQ(menu->selected, 1); // the first item that can be chosen
    EXPECT_FALSE(glz_joystick_menu_activation);
    for (int c = 0; c < 4; c++) {
        bool guarded = c == 0 || c == 2;
        EXPECT_EQ(glz_controller[c]->state[GLZ_BUTTON_FIRE].pressed, !guarded) << c;
        EXPECT_EQ(glz_controller[c]->state[GLZ_BUTTON_FIRE].held, guarded) << c;
    }
    deliver(16, {});
    EXPECT_EQ(glz_state, GLZ_STATE_GAME);

    // Paused from the game-over screen by the mouse: the end menu, nothing
    // preselected.
    KVF_GUI *over = make_menu(GLZ_MENU_GAME_OVER);
    glz_state = GLZ_STATE_GAME_OVER;
    deliver(15, {});
    EXPECT_EQ(glz_current_menu, GLZ_MENU_GAME_OVER);
    EXPECT_EQ(over->selected, -1);
    deliver(16, {});
    EXPECT_EQ(glz_state, GLZ_STATE_GAME_OVER);
}

TEST_F(Callback, EndLeadsWhereTheEndOptionSays)
{
    struct {
        int option;
        bool client;
        bool hosting;
        int players; // still in the network game when the end arrives
        int state;
        int menu;
    } cases[] = {
        {GLZ_END_GAME_END, false, false, 1, GLZ_STATE_MENU, GLZ_MENU_MAIN},
        {GLZ_END_GAME_END, true, false, 1, GLZ_STATE_MENU, GLZ_MENU_CLIENT},
        {GLZ_END_GAME_END, true, true, 1, GLZ_STATE_MENU, GLZ_MENU_HOST},
        {GLZ_END_GAME_NEW_GAME, false, false, 1, GLZ_STATE_PLAYER_SETUP, GLZ_MENU_MAIN},
        {GLZ_END_GAME_NEW_GAME, true, false, 1, GLZ_STATE_PLAYER_SETUP, GLZ_MENU_CLIENT},
        {GLZ_END_GAME_NEW_GAME, true, true, 1, GLZ_STATE_PLAYER_SETUP, GLZ_MENU_HOST},
        // Not in control: a rematch waits in the end screen for the master's
        // start, while somebody plays who could be master.
        {GLZ_END_GAME_REMATCH, true, false, 1, GLZ_STATE_GAME_PAUSED, GLZ_MENU_GAME_OVER},
        {GLZ_END_GAME_PLAY_AGAIN, true, true, 2, GLZ_STATE_GAME_PAUSED, GLZ_MENU_GAME_OVER},
        // With nobody left to start it, the role's menu.
        {GLZ_END_GAME_REMATCH, true, false, 0, GLZ_STATE_MENU, GLZ_MENU_CLIENT},
        {GLZ_END_GAME_PLAY_AGAIN, true, true, 0, GLZ_STATE_MENU, GLZ_MENU_HOST},
        // An option no menu offers ends as End does, in control or not.
        {4, true, true, 1, GLZ_STATE_MENU, GLZ_MENU_HOST},
        {666, true, false, 1, GLZ_STATE_MENU, GLZ_MENU_CLIENT},
        {-1, false, false, 1, GLZ_STATE_MENU, GLZ_MENU_MAIN},
        {INT_MAX, true, true, 0, GLZ_STATE_MENU, GLZ_MENU_HOST},
    };
    SORVIK_CLIENT fake_client = {};
    fake_client.master = 0; // a host need not be the master client
    for (auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "option " << c.option << " client " << c.client << " hosting " << c.hosting
                                        << " players " << c.players);
        glz_client = c.client ? &fake_client : NULL;
        glz_server_thread = c.hosting ? (ALLEGRO_THREAD *)&fake_client : NULL;
        glz_client_game->player_count = c.players;
        glz_state = GLZ_STATE_GAME_PAUSED;
        glz_current_menu = GLZ_MENU_GAME_OVER;
        glz_menu_stack_size = 4;
        glz_end_game_option = c.option;
        deliver(17, {});
        EXPECT_EQ(glz_state, c.state);
        EXPECT_EQ(glz_current_menu, c.menu);
        bool stays = c.state == GLZ_STATE_GAME_PAUSED;
        EXPECT_EQ(glz_menu_stack_size, stays ? 4 : 0);
        EXPECT_FALSE(glz_match_loaded());
        // Escape leaves a wait that no start may end; elsewhere it is not
        // this machine's to take.
        EXPECT_EQ(glz_stop_waiting_for_start(), stays);
        if (stays) {
            EXPECT_EQ(glz_state, GLZ_STATE_MENU);
        }
    }
    glz_client_game->player_count = 0;
    glz_client = NULL;
    glz_server_thread = NULL;
}

// Waiting for the master's next start: the master's departure, as the
// server tells it, leads on. A new master starts the match that was chosen;
// the last player gone, the role's menu.
TEST_F(Callback, AWaitForTheNextStartEndsWhenTheMasterGoes)
{
    walk_to(0, GLZ_PLAYER_SETUP_READY);
    int slot = slot_of(0);
    ASSERT_GE(slot, 0);
    ASSERT_EQ(glz_client_game->player_count, 1);
    ASSERT_GT(glz_level_database->entries, 0);
    glz_level_hash = glz_level_database->entry[0]->checksum;
    // This machine as a client that is not master (the network game itself
    // stays local, so that a start runs here).
    SORVIK_CLIENT fake_client = {};
    glz_client = &fake_client;
    for (int option : {GLZ_END_GAME_REMATCH, GLZ_END_GAME_PLAY_AGAIN}) {
        SCOPED_TRACE(option);
        fake_client.master = 0;
        glz_state = GLZ_STATE_GAME;
        glz_end_game_option = option;
        glz_seed = 1234;
        deliver(17, {});
        EXPECT_EQ(glz_state, GLZ_STATE_GAME_PAUSED) << "ended straight from play: the end screen";
        // The master left: this machine is master now and starts the match
        // that was chosen.
        fake_client.master = 1;
        deliver(SORVIK_GAME_MESSAGE_ASSIGN_MASTER, {});
        EXPECT_TRUE(glz_match_loaded());
        EXPECT_EQ(glz_state, GLZ_STATE_GAME);
        EXPECT_EQ(glz_seed != 1234, option == GLZ_END_GAME_PLAY_AGAIN);
        glz_end_game_option = GLZ_END_GAME_END;
        sorvik_end_game(glz_client_game);
        ASSERT_FALSE(glz_match_loaded());
        // A later master role (the next first join, say) starts nothing.
        deliver(SORVIK_GAME_MESSAGE_ASSIGN_MASTER, {});
        EXPECT_FALSE(glz_match_loaded());
        EXPECT_EQ(glz_state, GLZ_STATE_MENU);
    }
    // The last player goes (played on another machine): nobody is left to
    // start, so the role's menu.
    fake_client.master = 0;
    glz_state = GLZ_STATE_GAME_PAUSED;
    glz_end_game_option = GLZ_END_GAME_REMATCH;
    deliver(17, {});
    ASSERT_EQ(glz_state, GLZ_STATE_GAME_PAUSED);
    glz_client_game->player[slot]->local = 0;
    glz_client_game->player[slot]->playing = 0;
    glz_client_game->player_count = 0;
    deliver(SORVIK_GAME_MESSAGE_REMOVE_PLAYER, w(slot));
    EXPECT_EQ(glz_state, GLZ_STATE_MENU);
    EXPECT_EQ(glz_current_menu, GLZ_MENU_CLIENT);
    glz_client = NULL;
}

// In network play the end message arrives ticks after the paused menu's
// choice, with the match's records back in the controllers: the Fire that
// chose, still held, must not count as a press on the screen that follows.
TEST_F(Callback, AFireStillHeldAtTheEndChoosesNothingAfterIt)
{
    struct {
        int option;
        int state;
    } cases[] = {{GLZ_END_GAME_END, GLZ_STATE_MENU}, {GLZ_END_GAME_NEW_GAME, GLZ_STATE_PLAYER_SETUP}};
    SORVIK_CLIENT fake_client = {};
    fake_client.master = 1;
    for (auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "option " << c.option);
        glz_client = &fake_client;
        glz_state = GLZ_STATE_GAME_PAUSED;
        glz_end_game_option = c.option;
        KVF_CONTROLLER *k = glz_controller[0];
        k->state[GLZ_BUTTON_FIRE] = KVF_CONTROLLER_STATE{}; // the match's record: not held
        memset(kvf_key, 0, sizeof(kvf_key));
        kvf_key[key_of(0, GLZ_BUTTON_FIRE)] = true; // the key still down
        deliver(17, {});
        EXPECT_EQ(glz_state, c.state);
        kvf_read_controller(k);
        kvf_update_controller(k);
        EXPECT_TRUE(k->state[GLZ_BUTTON_FIRE].held);
        EXPECT_FALSE(k->state[GLZ_BUTTON_FIRE].pressed);
        // Let go and pressed again, it is a press.
        kvf_key[key_of(0, GLZ_BUTTON_FIRE)] = false;
        kvf_read_controller(k);
        kvf_update_controller(k);
        kvf_key[key_of(0, GLZ_BUTTON_FIRE)] = true;
        kvf_read_controller(k);
        kvf_update_controller(k);
        EXPECT_TRUE(k->state[GLZ_BUTTON_FIRE].pressed);
        memset(kvf_key, 0, sizeof(kvf_key));
    }
    glz_client = NULL;
}

TEST_F(Callback, AFailedStartRestartsTheTimerAndCanBeTriedAgain)
{
    ASSERT_NE(kvf_timer, nullptr);
    walk_to(0, GLZ_PLAYER_SETUP_READY);
    glz_level_hash = 0x5EED5EED; // no such level: loading fails
    al_stop_timer(kvf_timer);
    glz_state = GLZ_STATE_LEVEL_SETUP;
    testing::internal::CaptureStdout();
    EXPECT_EQ(sorvik_start_game(glz_client_game), 1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("could not start game\n"), std::string::npos);
    EXPECT_TRUE(al_get_timer_started(kvf_timer));
    EXPECT_FALSE(glz_match_loaded());
    EXPECT_EQ(glz_client_game->state, SORVIK_GAME_STATE_OFF);
    EXPECT_EQ(glz_state, GLZ_STATE_LEVEL_SETUP);
    // A second start reaches the match set-up again.
    testing::internal::CaptureStdout();
    sorvik_start_game(glz_client_game);
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("could not start game\n"), std::string::npos);
}

TEST_F(Callback, OnlyARemovalNotAskedForThrowsALocalPlayerOut)
{
    press(0, GLZ_BUTTON_FIRE);
    press(1, GLZ_BUTTON_FIRE);
    glz_current_menu = GLZ_MENU_PLAY;
    glz_menu_stack_size = 2;
    deliver(4, w(1)); // the network game took slot 1 out
    EXPECT_FALSE(glz_player[1].playing);
    ASSERT_EQ(glz_messages->count, 1);
    EXPECT_STREQ(glz_messages->message[0].text, "You have been removed from the game.");
    EXPECT_EQ(glz_messages->message[0].time, 900);
    EXPECT_EQ(glz_state, GLZ_STATE_MENU);
    EXPECT_EQ(glz_current_menu, GLZ_MENU_MAIN);
    EXPECT_EQ(glz_menu_stack_size, 0);
    // A remote player's removal only frees its slot.
    glz_state = GLZ_STATE_PLAYER_SETUP;
    clear_messages();
    glz_client_game->player[0]->local = 0;
    deliver(4, w(0));
    EXPECT_FALSE(glz_player[0].playing);
    EXPECT_EQ(glz_messages->count, 0);
    EXPECT_EQ(glz_state, GLZ_STATE_PLAYER_SETUP);
}

TEST_F(Callback, LevelReportsCountOnlyForSlotZeroAndTheLevelOnShow)
{
    ASSERT_GE(levels()->count, 2);
    uint32_t a = levels()->content[0], b = levels()->content[1];
    glz_level_choosing = 1;
    glz_level_hash = a;
    // Another slot's level choice is no level choice.
    sorvik_select_game_content(glz_client_game, 3, GLZ_CONTENT_LEVEL, b);
    EXPECT_EQ(glz_level_hash, a);
    EXPECT_FALSE(glz_level_chosen);
    EXPECT_EQ(glz_level_preview, nullptr);
    // Slot 0's report of a level not on show: its preview, not chosen.
    sorvik_select_game_content(glz_client_game, 0, GLZ_CONTENT_LEVEL, a);
    EXPECT_EQ(glz_level_hash, a);
    ASSERT_NE(glz_level_preview, nullptr);
    EXPECT_FALSE(glz_level_chosen);
    // The level on show: chosen.
    sorvik_select_game_content(glz_client_game, 0, GLZ_CONTENT_LEVEL, b);
    EXPECT_EQ(glz_level_hash, b);
    EXPECT_TRUE(glz_level_chosen);
    GLZ_LEVEL_PREVIEW *shown = glz_level_preview;
    // A level this machine does not have leaves the preview and the choice.
    deliver(12, cat({w(0), w(1), l(0x12345678)}));
    EXPECT_EQ(glz_level_preview, shown);
    EXPECT_TRUE(glz_level_chosen);
}

TEST_F(Callback, ChatLinesAreYellowStayAndAreCutToOneMessage)
{
    glz_chat_callback("ann", "hello");
    ASSERT_EQ(glz_messages->count, 1);
    const GLZ_MESSAGE &m = glz_messages->message[0];
    EXPECT_STREQ(m.text, "ann: hello");
    EXPECT_EQ(m.time, -1);
    EXPECT_EQ(m.color.r, 1.0f);
    EXPECT_EQ(m.color.g, 1.0f);
    EXPECT_EQ(m.color.b, 0.0f);
    if (glz_font[GLZ_FONT_FIGED]) {
        EXPECT_EQ(m.indent, (float)al_get_text_width(glz_font[GLZ_FONT_FIGED], "ann: "));
    }
    std::string name(400, 'n'), text(600, 't');
    clear_messages();
    glz_chat_callback(name.c_str(), text.c_str());
    ASSERT_EQ(glz_messages->count, 1);
    EXPECT_EQ(strlen(glz_messages->message[0].text) <= 255, true);
    // A peer's malformed name and line arrive mended, the name's indent
    // measured on the mended name.
    clear_messages();
    glz_chat_callback("\xf4\x90\x80\x80", "hi \xff\xc0\x80");
    ASSERT_EQ(glz_messages->count, 1);
    EXPECT_STREQ(glz_messages->message[0].text, "?: hi ??");
    if (glz_font[GLZ_FONT_FIGED]) {
        EXPECT_EQ(glz_messages->message[0].indent, (float)al_get_text_width(glz_font[GLZ_FONT_FIGED], "?: "));
    }
}

namespace {

// A running two-player match on this machine, as a network client has it:
// frames come from the server and removals wait for their frame.
class CallbackMatch : public Callback {
  protected:
    SORVIK_CLIENT *client = NULL;

    void SetUp() override
    {
        Callback::SetUp();
        if (HasFatalFailure())
            return;
        glz_register_legacy_character_bitmap_resource_loader();
        ASSERT_TRUE(glz_load_animations());
        walk_to(0, GLZ_PLAYER_SETUP_READY);
        walk_to(1, GLZ_PLAYER_SETUP_READY);
        glz_level_hash = 0;
        for (int i = 0; i < glz_level_database->entries; i++) {
            std::string path = al_path_cstr(glz_level_database->entry[i]->path, '/');
            if (path.size() >= 10 && path.compare(path.size() - 10, 10, "valley.zql") == 0)
                glz_level_hash = glz_level_database->entry[i]->checksum;
        }
        ASSERT_NE(glz_level_hash, 0u);
        glz_option[GLZ_OPTION_GAME_MODE] = GLZ_GAME_MODE_ELIMINATION;
        glz_option[GLZ_OPTION_ELIMINATION_HITS] = 3;
        glz_option[GLZ_OPTION_STOCK_NORMAL] = 50;
        ASSERT_EQ(sorvik_start_game(glz_client_game), 1);
        ASSERT_TRUE(glz_match_loaded());
        ASSERT_EQ(glz_state, GLZ_STATE_GAME);
        client = sorvik_create_client();
        ASSERT_NE(client, nullptr);
        client->channel_callback[SORVIK_CHANNEL_GAME] = glz_game_channel_callback;
        glz_client_game->client = client;
    }
    void TearDown() override
    {
        glz_client_game->client = NULL;
        if (client)
            sorvik_destroy_client(client);
        glz_leave_match();
        sorvik_end_game(glz_client_game);
        free_animations();
        Callback::TearDown();
    }
    // A frame from the server: both players run right and fire.
    void queue_frame()
    {
        unsigned char frame[2] = {1 << GLZ_BUTTON_RIGHT | 1 << GLZ_BUTTON_FIRE,
                                  1 << GLZ_BUTTON_LEFT | 1 << GLZ_BUTTON_FIRE};
        ASSERT_TRUE(sorvik_write_input_buffer_frame(glz_client_game->input_buffer, frame));
    }
    // The server's removal of `slot`, through the library's handler.
    void receive_removal(int slot)
    {
        Bytes payload = w(slot);
        SORVIK_MESSAGE m = {SORVIK_GAME_MESSAGE_REMOVE_PLAYER, payload.data(), (int)payload.size(), NULL};
        sorvik_select_game(glz_client_game);
        if (sorvik_handle_client_game_message(client, &m))
            glz_game_channel_callback(&m);
    }
};

} // namespace

// This machine's player removed at a frame inside a catch-up: the step that
// applies the removal frees the match and ends there, so nothing runs over
// the freed match (no further steps, no end of an Elimination match with one
// player left, no profile counted) and the machine is in the menus.
TEST_F(CallbackMatch, ARemovalOfThisMachinesPlayerInsideAStepStopsTheStep)
{
    const int before = 40, after = 30;
    for (int i = 0; i < before; i++)
        queue_frame();
    receive_removal(1);
    EXPECT_TRUE(glz_match_loaded()) << "held until its frame";
    for (int i = 0; i < after; i++)
        queue_frame();
    int wins = glz_profiles.item[0].wins + glz_profiles.item[1].wins;
    int losses = glz_profiles.item[0].losses + glz_profiles.item[1].losses;
    // The catch-up runs over as many ticks as its time budget needs.
    for (int tick = 0; tick < before + after && glz_match_loaded(); tick++)
        glz_game_logic();
    EXPECT_EQ(glz_tick, before);
    EXPECT_FALSE(glz_match_loaded());
    EXPECT_EQ(glz_level, nullptr);
    EXPECT_EQ(glz_state, GLZ_STATE_MENU);
    EXPECT_EQ(glz_current_menu, GLZ_MENU_MAIN);
    EXPECT_EQ(glz_profiles.item[0].wins + glz_profiles.item[1].wins, wins);
    EXPECT_EQ(glz_profiles.item[0].losses + glz_profiles.item[1].losses, losses);
    ASSERT_GE(glz_messages->count, 1);
    EXPECT_STREQ(glz_messages->message[glz_messages->count - 1].text, "You have been removed from the game.");
    // Of the frames after the removal the library read the first, in the
    // call that applied it; no step ran on it, and the rest stay unread.
    EXPECT_EQ(sorvik_get_input_buffer_frames(glz_client_game->input_buffer), after - 1);
}

// A running match whose server sends nothing says so once the silence has
// lasted, and a frame takes the notice away; a pause the server confirmed
// is no silence, nor is the first tick after it. While frames come, Escape
// asks for a pause; over a silent server it ends the session: the main
// menu with an empty history, the match freed and its recording finished.
TEST_F(CallbackMatch, ASilentServersMatchSaysSoAndEscapeLeavesIt)
{
    const double silence = glz_server_silence;
    glz_server_silence = 0.25;
    // Ticks of the match until `done` or `seconds` of wall time.
    auto ticks_until = [](const std::function<bool()> &done, double seconds) {
        return logic_ticks_until(glz_game_logic, done, seconds);
    };
    auto waiting = [] { return glz_match_waiting_for_server(); };
    queue_frame();
    double last_frame = al_get_time();
    glz_game_logic();
    EXPECT_EQ(glz_tick, 1);
    EXPECT_FALSE(waiting());
    ASSERT_TRUE(ticks_until(waiting, 10));
    EXPECT_GE(al_get_time() - last_frame, glz_server_silence);
    queue_frame();
    glz_game_logic();
    EXPECT_FALSE(waiting()) << "a frame ends the silence";
    // Confirmed paused: no notice however long; resumed: the silence starts afresh.
    glz_client_game->state = SORVIK_GAME_STATE_PAUSED;
    EXPECT_FALSE(ticks_until(waiting, 2 * glz_server_silence));
    glz_client_game->state = SORVIK_GAME_STATE_PLAYING;
    glz_game_logic();
    EXPECT_FALSE(waiting());
    // The time the match stood untouched (a paused screen does not tick
    // it, nor does a machine held) is no silence.
    queue_frame();
    glz_game_logic();
    al_rest(1.2);
    glz_game_logic();
    EXPECT_FALSE(waiting());
    // Frames coming: Escape is a pause request and the match stays.
    glz_state = GLZ_STATE_GAME;
    kvf_key[ALLEGRO_KEY_ESCAPE] = true;
    glz_escape_logic();
    EXPECT_EQ(glz_state, GLZ_STATE_GAME);
    EXPECT_TRUE(glz_match_loaded());
    // Silent: Escape leaves.
    ASSERT_TRUE(ticks_until(waiting, 10));
    ASSERT_NE(glz_replay_file, nullptr);
    glz_menu_stack_size = 2;
    kvf_key[ALLEGRO_KEY_ESCAPE] = true;
    glz_escape_logic();
    EXPECT_EQ(glz_state, GLZ_STATE_MENU);
    EXPECT_EQ(glz_current_menu, GLZ_MENU_MAIN);
    EXPECT_EQ(glz_menu_stack_size, 0);
    EXPECT_FALSE(glz_match_loaded());
    EXPECT_EQ(glz_level, nullptr);
    EXPECT_EQ(glz_replay_file, nullptr);
    EXPECT_EQ(glz_client_game->client, nullptr);
    EXPECT_FALSE(waiting()) << "no match, no notice";
    glz_server_silence = silence;
    glz_session_forget();
}

namespace {

void press_escape()
{
    kvf_key[ALLEGRO_KEY_ESCAPE] = true;
    glz_escape_logic();
}

// Paused-screen ticks until `done` or `seconds` of wall time.
bool paused_ticks_until(const std::function<bool()> &done, double seconds)
{
    return logic_ticks_until(glz_game_paused_logic, done, seconds);
}

// Every binding record of the simulated slots 0 and 1.
std::vector<unsigned char> simulated_records()
{
    std::vector<unsigned char> bytes;
    for (int i = 0; i < 2; i++) {
        if (!glz_controller[i])
            continue;
        const unsigned char *p = (const unsigned char *)glz_controller[i]->state;
        bytes.insert(bytes.end(), p, p + sizeof(glz_controller[i]->state));
    }
    return bytes;
}

} // namespace

// A client that is not the master opens a menu of its own with Escape over
// the running match and over the paused screen; the match steps on under it
// and its navigation leaves the simulated records as the steps left them.
// Made master while it is open, the master's pause menu comes at the next
// tick; a request of the master that the server leaves unanswered turns
// that menu into "No answer from the server.", and Escape leaves.
TEST_F(CallbackMatch, AMachineNotInControlHasAMenuOfItsOwnOverTheMatch)
{
    glz_menu_initialize();
    glz_client = client;
    client->master = 0;
    glz_current_menu = GLZ_MENU_CLIENT;
    queue_frame();
    glz_game_logic();
    press_escape();
    EXPECT_EQ(glz_state, GLZ_STATE_GAME);
    EXPECT_EQ(glz_current_menu, GLZ_MENU_LEAVE);
    EXPECT_EQ(glz_client_game->state, SORVIK_GAME_STATE_PLAYING) << "no pause asked for";
    int tick = glz_tick;
    for (int i = 0; i < 3; i++) {
        queue_frame();
        glz_game_logic();
        std::vector<unsigned char> stepped = simulated_records();
        glz_match_menu_logic();
        EXPECT_EQ(simulated_records(), stepped) << "tick " << i;
    }
    EXPECT_EQ(glz_tick, tick + 3);
    press_escape();
    EXPECT_EQ(glz_current_menu, GLZ_MENU_CLIENT);
    EXPECT_FALSE(glz_match_menu_open());
    // A controller's Back (Jump) closes it as well.
    press_escape();
    ASSERT_EQ(glz_current_menu, GLZ_MENU_LEAVE);
    glz_menu_proc_overlay_back(NULL, 0, NULL);
    EXPECT_EQ(glz_current_menu, GLZ_MENU_CLIENT);
    EXPECT_EQ(glz_state, GLZ_STATE_GAME);
    // The game-over screen alike: no pause asked for, the menu its own.
    glz_state = GLZ_STATE_GAME_OVER;
    press_escape();
    EXPECT_EQ(glz_current_menu, GLZ_MENU_LEAVE);
    EXPECT_EQ(glz_client_game->state, SORVIK_GAME_STATE_PLAYING);
    press_escape();
    EXPECT_EQ(glz_current_menu, GLZ_MENU_CLIENT);
    glz_state = GLZ_STATE_GAME;

    // Paused by the master: the paused screen without a menu, then its own.
    glz_client_game->state = SORVIK_GAME_STATE_PAUSED;
    deliver(SORVIK_GAME_MESSAGE_PAUSE, {});
    ASSERT_EQ(glz_state, GLZ_STATE_GAME_PAUSED);
    glz_game_paused_logic();
    EXPECT_EQ(glz_current_menu, GLZ_MENU_CLIENT);
    press_escape();
    EXPECT_EQ(glz_current_menu, GLZ_MENU_LEAVE);
    glz_game_paused_logic();
    EXPECT_EQ(glz_current_menu, GLZ_MENU_LEAVE);
    client->master = 1;
    glz_game_paused_logic();
    EXPECT_EQ(glz_current_menu, GLZ_MENU_GAME);

    // The master's Resume Game, never answered.
    const double wait = glz_answer_wait;
    glz_answer_wait = 0.05;
    glz_session_asked();
    EXPECT_FALSE(glz_session_unanswered());
    ASSERT_TRUE(paused_ticks_until([] { return glz_current_menu == GLZ_MENU_NO_ANSWER; }, 10));
    ASSERT_NE(glz_menu[GLZ_MENU_NO_ANSWER], nullptr);
    GLZ_MENU_ITEM_REF selected = glz_menu_selected_item(glz_menu[GLZ_MENU_NO_ANSWER]);
    EXPECT_EQ(selected.proc, glz_menu_proc_match_disconnect);
    ASSERT_NE(glz_replay_file, nullptr);
    press_escape();
    EXPECT_EQ(glz_state, GLZ_STATE_MENU);
    EXPECT_EQ(glz_current_menu, GLZ_MENU_MAIN);
    EXPECT_FALSE(glz_match_loaded());
    EXPECT_EQ(glz_replay_file, nullptr);
    EXPECT_EQ(glz_client, nullptr) << "Disconnect destroys the client";
    client = NULL;
    glz_answer_wait = wait;
    glz_session_forget();
}

// A paused match is silent by design: while the server acknowledges the
// connection no machine waits for it however long the pause, and a
// non-master's Escape opens its own menu, first press included. Only a
// server that stopped acknowledging (the link late) is waited for, by a
// machine that asked nothing, once it has been silent for the answer's wait
// and the silence; the host never waits for its own. Escape then leaves.
TEST_F(CallbackMatch, APausedMatchWaitsOnlyForAServerThatStoppedAcknowledging)
{
    const double wait = glz_answer_wait, silence = glz_server_silence;
    glz_answer_wait = 0.05;
    glz_server_silence = 0.1;
    const double quiet = 4 * (glz_answer_wait + glz_server_silence);
    glz_menu_initialize();
    glz_client = client;
    glz_client_link.late = false;
    client->master = 1;
    queue_frame();
    glz_game_logic();
    glz_client_game->state = SORVIK_GAME_STATE_PAUSED;
    deliver(SORVIK_GAME_MESSAGE_PAUSE, {});
    ASSERT_EQ(glz_state, GLZ_STATE_GAME_PAUSED);
    auto waiting = [] { return glz_match_waiting_for_server(); };
    EXPECT_FALSE(paused_ticks_until(waiting, quiet)) << "the master asked nothing";
    client->master = 0;
    glz_current_menu = GLZ_MENU_CLIENT;
    EXPECT_FALSE(paused_ticks_until(waiting, quiet)) << "the server keeps the connection";
    press_escape();
    EXPECT_EQ(glz_current_menu, GLZ_MENU_LEAVE) << "the first Escape opens the own menu";
    EXPECT_TRUE(glz_match_loaded());
    press_escape();
    EXPECT_EQ(glz_current_menu, GLZ_MENU_CLIENT);
    // No answer from the connection: never for the host's own server.
    glz_client_link.late = true;
    int thread_stand_in = 0;
    glz_server_thread = (ALLEGRO_THREAD *)&thread_stand_in;
    EXPECT_FALSE(paused_ticks_until(waiting, quiet)) << "the host's own server";
    glz_server_thread = NULL;
    double late_at = al_get_time();
    ASSERT_TRUE(paused_ticks_until(waiting, 10));
    EXPECT_LE(al_get_time() - late_at, 5.0);
    press_escape();
    EXPECT_EQ(glz_state, GLZ_STATE_MENU);
    EXPECT_EQ(glz_current_menu, GLZ_MENU_MAIN);
    EXPECT_FALSE(glz_match_loaded());
    EXPECT_FALSE(waiting());
    EXPECT_EQ(glz_client, nullptr) << "leaving destroys the client";
    client = NULL;
    glz_client_link.late = false;
    glz_answer_wait = wait;
    glz_server_silence = silence;
    glz_session_forget();
}

// A running match waits for its server only once frames stop both coming
// and running: a machine at its ring's gap still runs the frames it kept
// and shows nothing until they are run; the host never waits for its own
// server.
TEST_F(CallbackMatch, NoWaitWhileKeptFramesRunNorForTheHostsOwnServer)
{
    const double silence = glz_server_silence;
    glz_server_silence = 0.2;
    auto waiting = [] { return glz_match_waiting_for_server(); };
    SORVIK_INPUT_BUFFER *ib = glz_client_game->input_buffer;
    ASSERT_NE(ib, nullptr);
    const int kept = 16;
    for (int i = 0; i < kept; i++)
        queue_frame();
    ib->gap = 1; // nothing later is kept
    // One kept frame run every 50 ms: four times the silence without a new frame.
    unsigned char frame[SORVIK_MAX_FRAME_SIZE];
    for (int i = 0; i < kept; i++) {
        sorvik_read_input_buffer_frame(ib, frame);
        glz_session_follow_frames(glz_client_game);
        EXPECT_FALSE(waiting()) << "kept frame " << i;
        al_rest(0.05);
    }
    auto follow_until = [&](double seconds) {
        double until = al_get_time() + seconds;
        while (al_get_time() < until) {
            glz_session_follow_frames(glz_client_game);
            if (waiting())
                return true;
            al_rest(0.01);
        }
        return false;
    };
    ASSERT_TRUE(follow_until(10)) << "the kept frames are run: the silence counts";
    // The host: its own server's frames stopping is no silence.
    int thread_stand_in = 0;
    glz_server_thread = (ALLEGRO_THREAD *)&thread_stand_in;
    glz_session_follow_frames(glz_client_game);
    EXPECT_FALSE(waiting());
    EXPECT_FALSE(follow_until(4 * glz_server_silence));
    glz_server_thread = NULL;
    glz_server_silence = silence;
}
