// Player setup, level setup and the chat line of a networked game on
// loopback: every step moves only when the server's answer arrives.
#include "setup_net.h"

#include "game/tunables.h"

namespace {

const int F = GLZ_BUTTON_FIRE, J = GLZ_BUTTON_JUMP, R = GLZ_BUTTON_RIGHT;

class SetupNetwork : public SetupNetFixture {
  protected:
    // Joins controller c and walks its player to the ready step, waiting
    // for the server at every step that needs an answer.
    void walk_to_ready(int c, int *slot_out)
    {
        ASSERT_TRUE(press_until(c, F, [c]() {
            int s = glz_client_game->controller[c]->player;
            return s >= 0 && glz_player[s].playing && glz_client_game->player[s]->local;
        }));
        int slot = glz_client_game->controller[c]->player;
        EXPECT_EQ(glz_player[slot].setup_step, GLZ_PLAYER_SETUP_PROFILE);
        press(c, F);
        // Sent, not yet confirmed: nothing moves before the server answers.
        EXPECT_EQ(glz_player[slot].setup_step, GLZ_PLAYER_SETUP_PROFILE_SENT);
        ASSERT_TRUE(pump_until([slot]() { return glz_player[slot].setup_step == GLZ_PLAYER_SETUP_CHARACTER; }));
        press(c, F);
        EXPECT_EQ(glz_player[slot].setup_step, GLZ_PLAYER_SETUP_READY);
        *slot_out = slot;
    }
};

} // namespace

TEST_F(SetupNetwork, AStartIsRefusedWhileOnePlayerIsUnconfirmed)
{
    int slot = -1;
    walk_to_ready(0, &slot);
    ASSERT_EQ(slot, 0);
    EXPECT_TRUE(glz_client->master);
    EXPECT_TRUE(glz_level_setup_players_ready());

    // Another machine's player joins and stays at the profile choice.
    Remote *other = add_remote();
    sorvik_connect_to_game(other->game, 0, -1);
    ASSERT_TRUE(pump_until([]() { return glz_player[1].playing && glz_client_game->player[1]->playing; }));
    EXPECT_FALSE(glz_client_game->player[1]->local);
    EXPECT_EQ(glz_player[1].setup_step, GLZ_PLAYER_SETUP_PROFILE);
    EXPECT_NE(glz_player_preview[1], nullptr); // the empty preview
    EXPECT_FALSE(glz_level_setup_players_ready());

    // Level setup: the level on show is confirmed by the server.
    glz_state = GLZ_STATE_LEVEL_SETUP;
    glz_level_choosing = 0;
    tick();
    ASSERT_TRUE(pump_until([]() { return glz_level_chosen; }));
    EXPECT_EQ(glz_level_hash, levels()->content[0]);
    ASSERT_NE(glz_level_preview, nullptr);

    // Fire asks to start: refused while the other player has not chosen.
    clear_messages();
    press(0, F);
    settle(100);
    ASSERT_EQ(glz_messages->count, 1);
    EXPECT_STREQ(glz_messages->message[0].text, "Players still making selections.");
    {
        std::lock_guard<std::mutex> hold(lock());
        EXPECT_EQ(server_game_ref()->state, SORVIK_GAME_STATE_OFF);
    }
    EXPECT_EQ(glz_client_game->state, SORVIK_GAME_STATE_OFF);

    // Its character confirmed (step 4 reported by its machine): ready.
    other->step[1] = GLZ_PLAYER_SETUP_CHARACTER;
    sorvik_update_player_options(other->game, 1);
    ASSERT_TRUE(pump_until([]() { return glz_player[1].setup_step == GLZ_PLAYER_SETUP_CHARACTER; }));
    EXPECT_TRUE(glz_level_setup_players_ready());

    // Now the start goes through: the server runs the match and the start
    // message reaches this machine's match set-up.
    testing::internal::CaptureStdout();
    press(0, F);
    bool started = pump_until([this]() {
        std::lock_guard<std::mutex> hold(lock());
        return server_game_ref()->state == SORVIK_GAME_STATE_PLAYING;
    });
    pump_until([]() { return glz_client_game->state == SORVIK_GAME_STATE_PLAYING; });
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(started);
    EXPECT_EQ(glz_client_game->state, SORVIK_GAME_STATE_PLAYING);
}

TEST_F(SetupNetwork, PagingWaitsForTheServerAndAnyControllerChoosesForSlotZero)
{
    int slot0 = -1, slot1 = -1;
    walk_to_ready(0, &slot0);
    walk_to_ready(2, &slot1);
    EXPECT_EQ(slot1, 1);
    glz_state = GLZ_STATE_LEVEL_SETUP;
    glz_level_choosing = 0;
    tick();
    ASSERT_TRUE(pump_until([]() { return glz_level_chosen; }));
    // Controller 2 drives slot 1; the choice is made as slot 0.
    press(2, R);
    EXPECT_EQ(glz_level_choosing, 1);
    EXPECT_FALSE(glz_level_chosen); // faint until the answer
    ASSERT_TRUE(pump_until([]() { return glz_level_chosen; }));
    EXPECT_EQ(glz_client_game->player[0]->selected_content[GLZ_CONTENT_LEVEL], levels()->content[1]);
    std::lock_guard<std::mutex> hold(lock());
    EXPECT_EQ(server_game_ref()->player[0]->selected_content[GLZ_CONTENT_LEVEL], levels()->content[1]);
}

TEST_F(SetupNetwork, OwnLeaveIsNotAKickAndARemotePlayerLeavingTouchesNoLocalOne)
{
    ASSERT_TRUE(press_until(0, F, []() { return glz_player[0].playing; }));
    Remote *other = add_remote();
    sorvik_connect_to_game(other->game, 1, -1);
    ASSERT_TRUE(pump_until([]() { return glz_player[1].playing; }));

    sorvik_disconnect_from_game(other->game, 1, 1);
    ASSERT_TRUE(pump_until([]() { return !glz_player[1].playing; }));
    EXPECT_TRUE(glz_player[0].playing);
    EXPECT_EQ(glz_messages->count, 0);

    press(0, J); // leaves at the profile step
    ASSERT_TRUE(pump_until([]() { return !glz_player[0].playing; }));
    settle();
    EXPECT_EQ(glz_messages->count, 0);
    EXPECT_EQ(glz_state, GLZ_STATE_PLAYER_SETUP);
    EXPECT_EQ(glz_client_game->controller[0]->player, -1);
}

TEST_F(SetupNetwork, TypingMarkersAndTheChatLineReachEveryMachine)
{
    sorvik_set_client_screen_name(glz_client, "me");
    ASSERT_TRUE(press_until(0, F, []() { return glz_player[0].playing && glz_client_game->player[0]->local; }));
    ASSERT_TRUE(press_until(1, F, []() { return glz_player[1].playing && glz_client_game->player[1]->local; }));

    glz_start_chat();
    EXPECT_EQ(glz_entering_text, GLZ_TEXT_ENTRY_CHAT);
    ASSERT_TRUE(pump_until([]() {
        return (glz_player[0].flags & GLZ_PLAYER_FLAG_TYPING) && (glz_player[1].flags & GLZ_PLAYER_FLAG_TYPING);
    }));
    for (const char *c = "hi there"; *c; c++)
        kvf_add_key(*c);
    kvf_add_key(13);
    glz_enter_text();
    EXPECT_EQ(glz_entering_text, GLZ_TEXT_ENTRY_OFF);
    ASSERT_TRUE(
        pump_until([]() { return !(glz_player[0].flags & GLZ_PLAYER_FLAG_TYPING) && glz_messages->count > 0; }));
    EXPECT_FALSE(glz_player[1].flags & GLZ_PLAYER_FLAG_TYPING);
    EXPECT_STREQ(glz_messages->message[glz_messages->count - 1].text, "me: hi there");

    // A line of spaces only clears the marker; Escape clears it too.
    clear_messages();
    glz_start_chat();
    ASSERT_TRUE(pump_until([]() { return (glz_player[0].flags & GLZ_PLAYER_FLAG_TYPING) != 0; }));
    for (int i = 0; i < 3; i++)
        kvf_add_key(' ');
    kvf_add_key(13);
    glz_enter_text();
    ASSERT_TRUE(pump_until([]() { return !(glz_player[0].flags & GLZ_PLAYER_FLAG_TYPING); }));
    settle();
    EXPECT_EQ(glz_messages->count, 0);
    glz_start_chat();
    ASSERT_TRUE(pump_until([]() { return (glz_player[0].flags & GLZ_PLAYER_FLAG_TYPING) != 0; }));
    glz_cancel_text_entry();
    ASSERT_TRUE(pump_until([]() { return !(glz_player[0].flags & GLZ_PLAYER_FLAG_TYPING); }));
    EXPECT_EQ(relayed(), (std::vector<int>{64, 65, 64, 65, 64, 65}));
}

// The chat key held as a player presses it: its "t" never starts the line,
// whether its character comes before or after the tick that opens it.
TEST_F(SetupNetwork, TheChatKeyIsNotTypedIntoTheLine)
{
    sorvik_set_client_screen_name(glz_client, "me");
    ASSERT_TRUE(press_until(0, F, []() { return glz_player[0].playing && glz_client_game->player[0]->local; }));
    glz_state = GLZ_STATE_MENU;
    glz_current_menu = GLZ_MENU_CLIENT;
    // A "t" in the line is a new press of the chat key, after its release.
    struct {
        bool char_first;
        const char *line, *want;
    } cases[] = {{false, "hi", "me: hi"}, {true, "tea", "me: tea"}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.line);
        clear_messages();
        ALLEGRO_EVENT down = {}, typed = {}, up = {};
        down.type = ALLEGRO_EVENT_KEY_DOWN;
        down.keyboard.keycode = ALLEGRO_KEY_T;
        typed = down;
        typed.type = ALLEGRO_EVENT_KEY_CHAR;
        typed.keyboard.unichar = 't';
        up = down;
        up.type = ALLEGRO_EVENT_KEY_UP;
        kvf_event_handler(&down);
        if (c.char_first)
            kvf_event_handler(&typed);
        glz_logic(NULL);
        ASSERT_EQ(glz_entering_text, GLZ_TEXT_ENTRY_CHAT);
        if (!c.char_first)
            kvf_event_handler(&typed);
        typed.keyboard.repeat = true;
        kvf_event_handler(&typed);
        glz_logic(NULL);
        bool released = false;
        for (const char *p = c.line; *p; p++) {
            if (*p != 't') {
                kvf_add_key(*p);
                continue;
            }
            if (!released)
                kvf_event_handler(&up);
            released = true;
            typed.keyboard.repeat = false;
            kvf_event_handler(&down);
            kvf_event_handler(&typed);
            kvf_event_handler(&up);
        }
        if (!released) {
            kvf_event_handler(&typed); // a repeat still held
            kvf_event_handler(&up);
        }
        kvf_add_key(13);
        glz_logic(NULL);
        EXPECT_EQ(glz_entering_text, GLZ_TEXT_ENTRY_OFF);
        ASSERT_TRUE(pump_until([]() { return glz_messages->count > 0; }));
        EXPECT_STREQ(glz_messages->message[glz_messages->count - 1].text, c.want);
    }
}

TEST_F(SetupNetwork, TheChatLineEndsWhenTheConnectionGoes)
{
    glz_start_chat();
    kvf_add_key('a');
    glz_enter_text();
    EXPECT_STREQ(glz_entered_text, "a");
    glz_session_drop();
    kvf_add_key('b');
    glz_enter_text();
    EXPECT_EQ(glz_entering_text, GLZ_TEXT_ENTRY_OFF);
    EXPECT_EQ(glz_entered_text[0], 0);
}

// Over a slow link the server's answer of an earlier step arrives after the
// player moved on: the step stays the player's, so a Fire meant for the
// character choice is no ready, and no machine ends at a step the player left.
TEST_F(SetupNetwork, ALateAnswerOfAnEarlierStepMovesNoLocalPlayer)
{
    Remote *other = add_remote();
    ASSERT_TRUE(press_until(0, F, []() { return glz_player[0].playing && glz_client_game->player[0]->local; }));
    press(0, F);
    ASSERT_TRUE(pump_until([]() { return glz_player[0].setup_step == GLZ_PLAYER_SETUP_CHARACTER; }));
    auto server_step = [this]() {
        std::lock_guard<std::mutex> hold(lock());
        return server_game_ref()->player[0]->option_value[0];
    };
    // A character to the right: its answer moves the player on and sends
    // step 4, which the server takes; its answer waits unread here.
    press(0, R);
    ASSERT_TRUE(pump_until([]() { return glz_player[0].setup_step == GLZ_PLAYER_SETUP_CHARACTER; }));
    enet_host_flush(glz_client->host);
    for (int t = 0; t < 30000 && server_step() != GLZ_PLAYER_SETUP_CHARACTER; t++)
        usleep(1000);
    ASSERT_EQ(server_step(), GLZ_PLAYER_SETUP_CHARACTER);
    {
        // The server held, its answer sent: another character is asked for,
        // then the answer of step 4 is read, and Fire is pressed.
        std::lock_guard<std::mutex> hold(lock());
        enet_host_flush(server_ref()->host);
        press(0, R);
        EXPECT_EQ(glz_player[0].setup_step, GLZ_PLAYER_SETUP_CHARACTER_REQUESTED);
        sorvik_poll_client(glz_client);
        EXPECT_EQ(glz_player[0].setup_step, GLZ_PLAYER_SETUP_CHARACTER_REQUESTED);
        press(0, F);
        EXPECT_EQ(glz_player[0].setup_step, GLZ_PLAYER_SETUP_CHARACTER_REQUESTED);
    }
    uint32_t asked = characters()->content[glz_player[0].character_choice];
    auto everywhere = [&](int step) {
        return [&, step]() {
            std::lock_guard<std::mutex> hold(lock());
            const SORVIK_GAME_PLAYER *sp = server_game_ref()->player[0];
            return glz_player[0].setup_step == step && sp->option_value[0] == step && other->step[0] == step &&
                   sp->selected_content[0] == asked && other->game->player[0]->selected_content[0] == asked &&
                   glz_client_game->player[0]->selected_content[0] == asked &&
                   glz_client_game->player[0]->options_sent.count == 0;
        };
    };
    ASSERT_TRUE(pump_until(everywhere(GLZ_PLAYER_SETUP_CHARACTER)));
    settle();
    EXPECT_TRUE(everywhere(GLZ_PLAYER_SETUP_CHARACTER)());
    // Ready now, on every machine.
    press(0, F);
    EXPECT_TRUE(pump_until(everywhere(GLZ_PLAYER_SETUP_READY)));
}

// This machine cannot load the match the server started (no such level
// here): it says so, its player leaves the match as the server sees it at
// once (not when its input ring would overflow), and it is back at player
// setup with the match dropped: the frames the server goes on sending and
// the removal of its own player are not kept for a later match, and no
// "removed" notice comes. Once the match is over its controller joins, is
// mapped and walks to ready again.
TEST_F(SetupNetwork, AMatchThatCannotLoadHereTakesThisMachinesPlayersOutAtOnce)
{
    int slot = -1;
    walk_to_ready(0, &slot);
    ASSERT_EQ(slot, 0);
    Remote *other = add_remote();
    sorvik_connect_to_game(other->game, 0, -1);
    ASSERT_TRUE(pump_until([]() { return glz_player[1].playing; }));
    auto server_playing = [this](int s) {
        std::lock_guard<std::mutex> hold(lock());
        return server_game_ref()->player[s]->playing != 0;
    };
    glz_level_hash = 0x5EED5EED; // not in this machine's database: the load fails
    glz_state = GLZ_STATE_LEVEL_SETUP;
    clear_messages();
    testing::internal::CaptureStdout();
    ASSERT_EQ(sorvik_start_game(glz_client_game), 1);
    bool left = pump_until([&]() { return glz_state == GLZ_STATE_PLAYER_SETUP && !server_playing(0); }, 10000);
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(left);
    EXPECT_NE(out.find("could not start game\n"), std::string::npos);
    EXPECT_TRUE(server_playing(1)) << "the other machine plays on";
    ASSERT_TRUE(pump_until([]() { return !glz_player[0].playing; }));
    // The server's frames of that match keep coming; none is kept here.
    ASSERT_TRUE(
        pump_until([other]() { return other->game->input_buffer && other->game->input_buffer->frames_written > 30; }));
    settle();
    EXPECT_EQ(glz_client_game->state, SORVIK_GAME_STATE_OFF);
    EXPECT_EQ(glz_client_game->input_buffer, nullptr);
    EXPECT_EQ(glz_client_game->held_count, 0);
    EXPECT_FALSE(glz_match_loaded());
    EXPECT_EQ(glz_client_game->controller[0]->player, -1);
    EXPECT_FALSE(glz_client->master) << "the master role went with the player";
    EXPECT_TRUE(other->client->master);
    EXPECT_EQ(glz_current_menu, GLZ_MENU_CLIENT);
    EXPECT_EQ(glz_menu_stack_size, 0);
    ASSERT_EQ(glz_messages->count, 1);
    EXPECT_STREQ(glz_messages->message[0].text, "Could not load the match.");

    // The other machine ends the match; this machine's player joins again.
    sorvik_end_game(other->game);
    ASSERT_TRUE(pump_until([this]() {
        std::lock_guard<std::mutex> hold(lock());
        return server_game_ref()->state == SORVIK_GAME_STATE_OFF;
    }));
    walk_to_ready(0, &slot);
    EXPECT_EQ(glz_client_game->controller[0]->player, slot);
    EXPECT_TRUE(glz_client_game->player[slot]->local);
    EXPECT_TRUE(server_playing(slot));
    EXPECT_EQ(glz_messages->count, 1) << "nobody was thrown out";
}

// A machine that only watches cannot load the match: it says so, drops the
// match and stays on the menu it watched from; the match goes on elsewhere.
TEST_F(SetupNetwork, AWatcherThatCannotLoadTheMatchSaysSoAndStaysOnItsMenu)
{
    Remote *other = add_remote();
    sorvik_connect_to_game(other->game, 0, -1);
    ASSERT_TRUE(pump_until([]() { return glz_player[0].playing; }));
    ASSERT_TRUE(pump_until([other]() { return other->client->master != 0; }));
    glz_level_hash = 0x5EED5EED; // not in this machine's database
    glz_state = GLZ_STATE_MENU;
    glz_current_menu = GLZ_MENU_CLIENT;
    clear_messages();
    testing::internal::CaptureStdout();
    ASSERT_EQ(sorvik_start_game(other->game), 1);
    bool told = pump_until([]() { return glz_messages->count > 0; }, 10000);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(told);
    EXPECT_STREQ(glz_messages->message[0].text, "Could not load the match.");
    settle();
    EXPECT_EQ(glz_state, GLZ_STATE_MENU);
    EXPECT_EQ(glz_current_menu, GLZ_MENU_CLIENT);
    EXPECT_EQ(glz_client_game->state, SORVIK_GAME_STATE_OFF);
    EXPECT_EQ(glz_client_game->input_buffer, nullptr);
    EXPECT_TRUE(glz_player[0].playing) << "the other machine's player plays on";
    std::lock_guard<std::mutex> hold(lock());
    EXPECT_EQ(server_game_ref()->state, SORVIK_GAME_STATE_PLAYING);
}

// A server over this machine's request budget refuses a character step
// without an answer: the player waits at "character requested" until its
// request has gone unanswered for GLZ_SETUP_ANSWER_TICKS ticks, then asks
// again, and ends on the character it asked for on every machine.
TEST_F(SetupNetwork, ARequestRefusedForItsBudgetIsAskedAgain)
{
    Remote *other = add_remote();
    ASSERT_TRUE(press_until(0, F, []() { return glz_player[0].playing && glz_client_game->player[0]->local; }));
    press(0, F);
    ASSERT_TRUE(pump_until([]() {
        return glz_player[0].setup_step == GLZ_PLAYER_SETUP_CHARACTER &&
               !sorvik_requests_unanswered(glz_client_game, 0);
    }));
    SORVIK_BUDGET saved;
    auto requests = [this]() { return &server_ref()->client[0]->budget[SORVIK_BUDGET_REQUEST]; };
    {
        // Deep in debt: the next requests are refused.
        std::lock_guard<std::mutex> hold(lock());
        saved = *requests();
        requests()->tokens = -1000000000;
    }
    press(0, R);
    uint32_t asked = characters()->content[glz_player[0].character_choice];
    settle(500);
    EXPECT_EQ(glz_player[0].setup_step, GLZ_PLAYER_SETUP_CHARACTER_REQUESTED);
    {
        std::lock_guard<std::mutex> hold(lock());
        EXPECT_NE(server_game_ref()->player[0]->selected_content[0], asked) << "the refused choice was taken";
        *requests() = saved;
    }
    // Its ticks go by without an answer; the last of them asks again.
    for (int t = 0; t < GLZ_SETUP_ANSWER_TICKS - 1; t++)
        tick();
    settle(200);
    EXPECT_EQ(glz_player[0].setup_step, GLZ_PLAYER_SETUP_CHARACTER_REQUESTED) << "asked again too soon";
    tick();
    auto everywhere = [&]() {
        std::lock_guard<std::mutex> hold(lock());
        const SORVIK_GAME_PLAYER *sp = server_game_ref()->player[0];
        return glz_player[0].setup_step == GLZ_PLAYER_SETUP_CHARACTER &&
               sp->option_value[0] == GLZ_PLAYER_SETUP_CHARACTER && other->step[0] == GLZ_PLAYER_SETUP_CHARACTER &&
               sp->selected_content[0] == asked && other->game->player[0]->selected_content[0] == asked &&
               glz_client_game->player[0]->selected_content[0] == asked;
    };
    EXPECT_TRUE(pump_until(everywhere));
}
