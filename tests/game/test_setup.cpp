// Player setup and level setup in local play: the step machine walked with
// controller presses, the network game's echoes that move it, and the
// readiness rule.
#include "setup_fixture.h"

namespace {

const int F = GLZ_BUTTON_FIRE, J = GLZ_BUTTON_JUMP, L = GLZ_BUTTON_LEFT, R = GLZ_BUTTON_RIGHT, U = GLZ_BUTTON_UP,
          D = GLZ_BUTTON_DOWN;

class PlayerSetup : public SetupFixture {};

} // namespace

TEST_F(PlayerSetup, EveryStepAndEveryJumpPathOfOneLocalPlayer)
{
    ASSERT_NE(characters(), nullptr);
    ASSERT_GE(characters()->count, 2);
    const int last = characters()->count - 1;
    struct {
        const char *name;
        std::vector<int> presses; // controller 0, one per tick
        bool playing;
        int step;
        int profile;
        int choice; // -1: not checked
        int state;
    } cases[] = {
        {"join", {F}, true, 0, 0, -1, GLZ_STATE_PLAYER_SETUP},
        {"up and down do nothing at the profile step", {F, U, D}, true, 0, 0, -1, GLZ_STATE_PLAYER_SETUP},
        {"left from the first profile is New Profile", {F, L}, true, 0, 2, -1, GLZ_STATE_PLAYER_SETUP},
        {"right from New Profile is the first", {F, L, R}, true, 0, 0, -1, GLZ_STATE_PLAYER_SETUP},
        {"right twice is New Profile", {F, R, R}, true, 0, 2, -1, GLZ_STATE_PLAYER_SETUP},
        {"fire on a profile: echoes to the character choice", {F, F}, true, 4, 0, 0, GLZ_STATE_PLAYER_SETUP},
        {"right on the characters", {F, F, R}, true, 4, 0, 1, GLZ_STATE_PLAYER_SETUP},
        {"left wraps to the last character", {F, F, L}, true, 4, 0, last, GLZ_STATE_PLAYER_SETUP},
        {"right then left", {F, F, R, L}, true, 4, 0, 0, GLZ_STATE_PLAYER_SETUP},
        {"fire on a character: ready", {F, F, F}, true, 6, 0, 0, GLZ_STATE_PLAYER_SETUP},
        {"left and right at ready do nothing", {F, F, F, L, R, U}, true, 6, 0, 0, GLZ_STATE_PLAYER_SETUP},
        {"jump at ready: back to the characters", {F, F, F, J}, true, 4, 0, 0, GLZ_STATE_PLAYER_SETUP},
        {"jump at the characters: back to the profiles", {F, F, J}, true, 0, 0, -1, GLZ_STATE_PLAYER_SETUP},
        {"jump all the way back", {F, F, F, J, J}, true, 0, 0, -1, GLZ_STATE_PLAYER_SETUP},
        {"jump at the profiles: leaves", {F, J}, false, 0, 0, -1, GLZ_STATE_PLAYER_SETUP},
        {"jump back to the profiles, then leave", {F, F, J, J}, false, 0, 0, -1, GLZ_STATE_PLAYER_SETUP},
        {"leave and join again", {F, J, F}, true, 0, 0, -1, GLZ_STATE_PLAYER_SETUP},
        {"New Profile opens the name entry", {F, L, F}, true, 0, 2, -1, GLZ_STATE_MENU},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        sorvik_reset_game(glz_client_game);
        for (int i = 0; i < GLZ_MAX_PLAYERS; i++)
            glz_player[i] = GLZ_PLAYER{};
        glz_state = GLZ_STATE_PLAYER_SETUP;
        glz_entering_text = 0;
        clear_messages();
        for (int i = 0; i < glz_profiles.items; i++)
            glz_profiles.item[i].character = 0;
        for (int b : c.presses)
            press(0, b);
        // The first free slot is 0 every time.
        EXPECT_EQ(glz_client_game->player[0]->playing != 0, c.playing);
        EXPECT_EQ(glz_player[0].playing, c.playing);
        EXPECT_EQ(step_of(0), c.step);
        EXPECT_EQ(glz_player[0].profile, c.profile);
        if (c.choice >= 0) {
            EXPECT_EQ(glz_player[0].character_choice, c.choice);
        }
        EXPECT_EQ(glz_state, c.state);
        // Leaving is never a removal from the game.
        EXPECT_EQ(glz_messages->count, 0);
    }
}

TEST_F(PlayerSetup, ConfirmedProfileNamesThePlayerAndRequestsItsCharacter)
{
    ASSERT_GE(characters()->count, 3);
    // Bob last played the third usable character.
    glz_profiles.item[1].character = characters()->content[2];
    press(1, F);
    int slot = slot_of(1);
    ASSERT_EQ(slot, 0);
    press(1, R);
    press(1, F);
    EXPECT_STREQ(glz_client_game->player[slot]->name, "Bob");
    EXPECT_EQ(step_of(slot), GLZ_PLAYER_SETUP_CHARACTER);
    EXPECT_EQ(glz_player[slot].character_choice, 2);
    EXPECT_EQ(glz_client_game->player[slot]->selected_content[GLZ_CONTENT_CHARACTER], characters()->content[2]);
    EXPECT_EQ(glz_character_database->entry[glz_player[slot].character_index]->checksum, characters()->content[2]);
    ASSERT_NE(glz_player_preview[slot], nullptr);
    EXPECT_TRUE(glz_player[slot].character_requested);

    // A new choice is remembered as the profile's character.
    press(1, R);
    EXPECT_EQ(glz_profiles.item[1].character, characters()->content[3 % characters()->count]);
}

TEST_F(PlayerSetup, RememberedCharacterMissingFromTheListRequestsTheFirstUsable)
{
    glz_profiles.item[0].character = 0xDEADBEEF;
    walk_to(0, GLZ_PLAYER_SETUP_CHARACTER);
    EXPECT_EQ(glz_player[0].character_choice, 0);
    EXPECT_EQ(glz_client_game->player[0]->selected_content[GLZ_CONTENT_CHARACTER], characters()->content[0]);
    EXPECT_EQ(glz_profiles.item[0].character, characters()->content[0]);
}

TEST_F(PlayerSetup, AJoiningFireDoesNotAlsoChooseAProfile)
{
    press(0, F);
    EXPECT_EQ(step_of(0), GLZ_PLAYER_SETUP_PROFILE);
    // Held down over several ticks it is still one press.
    for (int t = 0; t < 3; t++) {
        kvf_key[key_of(1, F)] = true;
        glz_player_setup_logic();
    }
    kvf_key[key_of(1, F)] = false;
    EXPECT_EQ(step_of(slot_of(1)), GLZ_PLAYER_SETUP_PROFILE);
}

TEST_F(PlayerSetup, FourControllersTakeSlotsInJoiningOrder)
{
    tick({{2, F}});
    tick({{0, F}, {3, F}});
    tick({{1, F}});
    EXPECT_EQ(slot_of(2), 0);
    EXPECT_EQ(slot_of(0), 1);
    EXPECT_EQ(slot_of(3), 2);
    EXPECT_EQ(slot_of(1), 3);
    EXPECT_EQ(glz_client_game->player_count, 4);
}

TEST_F(PlayerSetup, ReadyNeedsEveryPlayersCharacterConfirmed)
{
    EXPECT_FALSE(glz_level_setup_players_ready()); // nobody plays
    walk_to(0, GLZ_PLAYER_SETUP_READY);
    EXPECT_TRUE(glz_level_setup_players_ready());
    press(1, F);
    EXPECT_FALSE(glz_level_setup_players_ready()); // at the profile step
    // A request not yet echoed does not count.
    glz_player[slot_of(1)].setup_step = GLZ_PLAYER_SETUP_CHARACTER_REQUESTED;
    EXPECT_FALSE(glz_level_setup_players_ready());
    glz_player[slot_of(1)].setup_step = GLZ_PLAYER_SETUP_CHARACTER;
    EXPECT_TRUE(glz_level_setup_players_ready());
    EXPECT_EQ(glz_level_setup_player_count(), 2);
}

TEST_F(PlayerSetup, ShrinkingCharacterListKeepsEveryIndexInBounds)
{
    walk_to(0, GLZ_PLAYER_SETUP_CHARACTER);
    int n = characters()->count;
    for (int i = 0; i < n - 1; i++)
        press(0, R);
    EXPECT_EQ(glz_player[0].character_choice, n - 1);
    // The usable list shrinks to one entry (another player without the rest).
    glz_client_game->content_list[GLZ_CONTENT_CHARACTER]->count = 1;
    for (int b : {R, L, U, R}) {
        press(0, b);
        EXPECT_EQ(glz_player[0].character_choice, 0);
        EXPECT_EQ(glz_client_game->player[0]->selected_content[GLZ_CONTENT_CHARACTER], characters()->content[0]);
    }
    // An empty list: the presses do nothing at all.
    glz_client_game->content_list[GLZ_CONTENT_CHARACTER]->count = 0;
    for (int b : {R, L, U})
        press(0, b);
    EXPECT_EQ(step_of(0), GLZ_PLAYER_SETUP_CHARACTER);
    // A new player with no usable character stays waiting for one.
    press(1, F);
    press(1, F);
    EXPECT_EQ(step_of(slot_of(1)), GLZ_PLAYER_SETUP_CHARACTER_REQUESTED);
    EXPECT_FALSE(glz_level_setup_players_ready());
}

TEST_F(PlayerSetup, AFailedPreviewIsNeverDrawnOrPlayed)
{
    walk_to(0, GLZ_PLAYER_SETUP_CHARACTER);
    glz_set_player_preview(0, "/no/such/preview.zqp");
    ASSERT_EQ(glz_player_preview[0], nullptr);
    press(0, F); // ready: the voice of a missing preview
    EXPECT_EQ(step_of(0), GLZ_PLAYER_SETUP_READY);
    press(0, J); // stops a voice that does not exist
    EXPECT_EQ(step_of(0), GLZ_PLAYER_SETUP_CHARACTER);
}

TEST_F(PlayerSetup, ResetSendsEveryPlayerBackToTheProfiles)
{
    walk_to(0, GLZ_PLAYER_SETUP_READY);
    walk_to(1, GLZ_PLAYER_SETUP_CHARACTER);
    glz_player_setup_reset();
    for (int i = 0; i < GLZ_MAX_PLAYERS; i++)
        EXPECT_EQ(glz_player[i].setup_step, 0) << i;
}

TEST_F(PlayerSetup, TextEntryKeepsControllersOffTheScreen)
{
    glz_entering_text = GLZ_TEXT_ENTRY_CHAT;
    press(0, F);
    EXPECT_EQ(slot_of(0), -1);
    glz_entering_text = 0;
    press(0, F);
    EXPECT_EQ(slot_of(0), 0);
}

TEST_F(PlayerSetup, APressThatLeavesTheScreenEndsTheTicksControllerHandling)
{
    walk_to(0, GLZ_PLAYER_SETUP_PROFILE);
    walk_to(1, GLZ_PLAYER_SETUP_CHARACTER);
    press(0, L); // New Profile
    // Both press Fire in one tick: the first opens the name entry, the
    // second must not act on the screen that took over.
    tick({{0, F}, {1, F}});
    EXPECT_EQ(glz_state, GLZ_STATE_MENU);
    EXPECT_EQ(glz_current_menu, GLZ_MENU_NEW_PROFILE);
    EXPECT_EQ(glz_entering_text, GLZ_TEXT_ENTRY_MENU);
    EXPECT_EQ(step_of(slot_of(1)), GLZ_PLAYER_SETUP_CHARACTER);
}

TEST_F(PlayerSetup, BackFromTheNameEntryGivesTheControllersBack)
{
    walk_to(0, GLZ_PLAYER_SETUP_PROFILE);
    press(0, L);
    press(0, F);
    ASSERT_EQ(glz_entering_text, GLZ_TEXT_ENTRY_MENU);
    ASSERT_EQ(glz_menu_stack_size, 1);
    // Back from the name entry: player setup again, the menu popped.
    glz_state = GLZ_STATE_PLAYER_SETUP;
    glz_current_menu = glz_previous_menu[--glz_menu_stack_size];
    glz_enter_text();
    EXPECT_EQ(glz_entering_text, GLZ_TEXT_ENTRY_OFF);
    press(0, R);
    EXPECT_EQ(glz_player[0].profile, 0);
    press(0, F);
    EXPECT_EQ(step_of(0), GLZ_PLAYER_SETUP_CHARACTER);
}

namespace {
class LevelSetup : public SetupFixture {
  protected:
    void enter()
    {
        glz_state = GLZ_STATE_LEVEL_SETUP;
        tick();
    }
};
} // namespace

TEST_F(LevelSetup, PagingWrapsBothWaysAndEveryChoiceIsConfirmedForSlotZero)
{
    walk_to(1, GLZ_PLAYER_SETUP_READY);
    int n = levels()->count;
    ASSERT_GE(n, 2);
    glz_level_choosing = 0;
    enter();
    EXPECT_TRUE(glz_level_chosen);
    press(1, L);
    EXPECT_EQ(glz_level_choosing, n - 1);
    EXPECT_TRUE(glz_level_chosen); // a local game confirms at once
    EXPECT_EQ(glz_client_game->player[0]->selected_content[GLZ_CONTENT_LEVEL], levels()->content[n - 1]);
    EXPECT_EQ(glz_level_hash, levels()->content[n - 1]);
    press(1, R);
    EXPECT_EQ(glz_level_choosing, 0);
    for (int i = 0; i < 20; i++) {
        press(1, GLZ_BUTTON_UP);
        EXPECT_GE(glz_level_choosing, 0);
        EXPECT_LT(glz_level_choosing, n);
        EXPECT_EQ(glz_level_hash, levels()->content[glz_level_choosing]);
    }
    ASSERT_NE(glz_level_preview, nullptr);
}

TEST_F(LevelSetup, AFirstRunShowsAndChoosesTheFirstLevelOnEntry)
{
    walk_to(0, GLZ_PLAYER_SETUP_READY);
    glz_level_hash = 0xABCDEF01; // not in the level list
    glz_level_chosen = false;
    glz_level_choosing = 0;
    enter();
    EXPECT_TRUE(glz_level_chosen);
    EXPECT_EQ(glz_level_hash, levels()->content[0]);
    EXPECT_EQ(glz_client_game->player[0]->selected_content[GLZ_CONTENT_LEVEL], levels()->content[0]);
}

TEST_F(LevelSetup, AShrinkingOrEmptyLevelListKeepsTheIndexInBounds)
{
    walk_to(0, GLZ_PLAYER_SETUP_READY);
    glz_level_choosing = levels()->count - 1;
    enter();
    glz_client_game->content_list[GLZ_CONTENT_LEVEL]->count = 1;
    enter(); // the level on show is gone: nothing is chosen beyond the list
    EXPECT_EQ(glz_level_setup_shown_level(), 0u);
    EXPECT_FALSE(glz_level_chosen);
    press(0, R);
    EXPECT_EQ(glz_level_choosing, 0);
    EXPECT_TRUE(glz_level_chosen);
    press(0, L);
    EXPECT_EQ(glz_level_choosing, 0);
    glz_client_game->content_list[GLZ_CONTENT_LEVEL]->count = 0;
    for (int b : {L, R, U})
        press(0, b);
    EXPECT_EQ(glz_level_choosing, 0);
    EXPECT_EQ(glz_level_setup_shown_level(), 0u);
}

TEST_F(PlayerSetup, FireAtReadyMovesOnAndJumpWithoutAPlayerGoesBack)
{
    // Jump on a controller without a player: Back to the menu Play came from.
    glz_current_menu = GLZ_MENU_HOST;
    glz_previous_menu[0] = GLZ_MENU_MAIN;
    glz_menu_stack_size = 1;
    press(3, J);
    EXPECT_EQ(glz_state, GLZ_STATE_MENU);
    EXPECT_EQ(glz_current_menu, GLZ_MENU_MAIN);

    // One ready player: Next leads to Explore, with the first item selected.
    glz_state = GLZ_STATE_PLAYER_SETUP;
    glz_menu_initialize();
    walk_to(0, GLZ_PLAYER_SETUP_READY);
    press(0, F);
    EXPECT_EQ(glz_state, GLZ_STATE_MENU);
    EXPECT_EQ(glz_current_menu, GLZ_MENU_EXPLORE);
    EXPECT_EQ(glz_menu[GLZ_MENU_EXPLORE]->selected, 0);

    // A player still choosing a profile: Next is refused, the screen stays.
    glz_state = GLZ_STATE_PLAYER_SETUP;
    walk_to(1, GLZ_PLAYER_SETUP_PROFILE);
    clear_messages();
    press(0, F);
    EXPECT_EQ(glz_state, GLZ_STATE_PLAYER_SETUP);
    ASSERT_EQ(glz_messages->count, 1);
    EXPECT_STREQ(glz_messages->message[0].text, "Players still making selections.");
}

TEST_F(PlayerSetup, TwoControllersPressingInOneTickCannotSkipAScreen)
{
    glz_menu_initialize();
    walk_to(0, GLZ_PLAYER_SETUP_READY);
    walk_to(1, GLZ_PLAYER_SETUP_READY);
    glz_current_menu = GLZ_MENU_MAIN;
    glz_menu_stack_size = 0;
    tick({{0, F}, {1, F}});
    // One Next: the Play menu, pushed once; not on to any later screen.
    EXPECT_EQ(glz_state, GLZ_STATE_MENU);
    EXPECT_EQ(glz_current_menu, GLZ_MENU_PLAY);
    EXPECT_EQ(glz_menu_stack_size, 1);

    // In level setup Jump by one controller and Left by the next: Back, and
    // the level is not paged behind it.
    glz_state = GLZ_STATE_LEVEL_SETUP;
    glz_current_menu = GLZ_MENU_QUICK_PLAY;
    glz_level_choosing = 0;
    tick();
    ASSERT_TRUE(glz_level_chosen);
    tick({{0, J}, {1, L}});
    EXPECT_EQ(glz_state, GLZ_STATE_MENU);
    EXPECT_EQ(glz_current_menu, GLZ_MENU_QUICK_PLAY);
    EXPECT_EQ(glz_level_choosing, 0);
}
