// The game's network game record, its message callback and the chat
// callback. Local play and network play both arrive here: every change the
// screens ask for comes back as a message, and only the message moves the
// game on.
#include "game/network/network.h"
#include "game/network/server.h"
#include "game/interface/setup.h"
#include "game/file/database.h"
#include "game/pending.h"
#include "game/probe.h"
#include "game/profile.h"
#include "game/controls.h"
#include "game/tables.h"
#include "game/glz.h"
#include "game/world/world.h"
#include "game/world/render.h"

#include <stdio.h>
#include <string.h>
#include <time.h>

SORVIK_GAME *glz_client_game = NULL;
int glz_old_state = GLZ_STATE_GAME; // the state a paused match returns to

// Set by a successful start message, cleared when the match data is freed.
static bool glz_match_data_loaded = false;
// Set while this machine, not in control, waits after a match for the
// master's start of the next one (Rematch, Play Again).
static bool glz_awaiting_start = false;
// Set while the paused screen stands for a pause message (the one a resume
// ends).
static bool glz_screens_paused = false;

bool glz_match_loaded(void) { return glz_match_data_loaded; }

int glz_role_menu(void)
{
    if (glz_server_thread)
        return GLZ_MENU_HOST;
    return glz_client ? GLZ_MENU_CLIENT : GLZ_MENU_MAIN;
}

bool glz_send_game_message(int type)
{
    if (!glz_client || !glz_client->peer)
        return false;
    return sorvik_send_client_packet(glz_client, SORVIK_CHANNEL_GAME, sorvik_create_packet(type, NULL)) != 0;
}

void glz_leave_match(void)
{
    glz_awaiting_start = false;
    glz_screens_paused = false;
    if (glz_replay_file)
        glz_finish_replay_recording();
    if (glz_match_data_loaded) {
        glz_game_free_data();
        glz_match_data_loaded = false;
    }
    glz_session_tell(GLZ_SESSION_MATCH_OVER);
}

namespace {

// A red refusal or notice of the network game.
void notice(const char *text, int time)
{
    if (glz_messages)
        glz_add_message(glz_messages, text, glz_font[GLZ_FONT_FIGED], al_map_rgba_f(1, 0, 0, 1), time, 640, 0);
}

void show_mouse(void)
{
    if (kvf_display)
        al_show_mouse_cursor(kvf_display);
}

void play_menu_sample(int sample) { kvf_play_sample(glz_sample[sample], 1.0f, 0.0f, 1.0f); }

// A slot taken from a payload, usable as an index of glz_player and of the
// network game's slots.
bool slot_valid(int slot)
{
    return glz_client_game && slot >= 0 && slot < GLZ_MAX_PLAYERS && slot < glz_client_game->players &&
           glz_client_game->player[slot];
}

// Back to the menus: the role's menu with an empty history and the theme.
void leave_to_menus(int menu)
{
    glz_awaiting_start = false;
    show_mouse();
    glz_state = GLZ_STATE_MENU;
    glz_current_menu = menu;
    glz_menu_stack_size = 0;
    glz_play_music(GLZ_THEME_MUSIC);
}

const SORVIK_CONTENT_LIST *character_list(void)
{
    const SORVIK_CONTENT_LIST *list = glz_client_game->content_list[GLZ_CONTENT_CHARACTER];
    return list && list->count > 0 && list->count <= SORVIK_MAX_CONTENT ? list : NULL;
}

// The preview path of character database entry `index`, or NULL.
const char *character_preview_path(int index)
{
    GLZ_DATABASE *db = glz_character_database;
    if (!db || index < 0 || index >= db->entries || !db->entry[index])
        return NULL;
    return db->entry[index]->preview;
}

GLZ_PROFILE *player_profile(int slot)
{
    int profile = glz_player[slot].profile;
    int items = glz_profiles.items;
    if (items < 0 || items > GLZ_MAX_PROFILES || profile < 0 || profile >= items)
        return NULL;
    return &glz_profiles.item[profile];
}

// 0 CONNECT [w controller][w slot]: a player joined.
void on_connect(SORVIK_SERIAL_DATA *sd)
{
    int16_t controller = 0, slot = 0;
    sorvik_getw(sd, &controller);
    sorvik_getw(sd, &slot);
    if (sd->error || !slot_valid(slot))
        return;
    GLZ_PLAYER *p = &glz_player[slot];
    play_menu_sample(GLZ_SAMPLE_MENU_ENTER);
    p->setup_step = GLZ_PLAYER_SETUP_PROFILE;
    glz_player_setup_clear_leave(slot);
    if (glz_client_game->player[slot]->local)
        sorvik_update_player_options(glz_client_game, slot);
    p->controller = slot;
    p->playing = true;
    p->character_requested = false;
    glz_set_player_preview(slot, GLZ_EMPTY_PREVIEW_PATH);
}

// 3 ADD_PLAYER [w slot][w n][name].
void on_add_player(SORVIK_SERIAL_DATA *sd)
{
    int16_t slot = 0;
    if (!sorvik_getw(sd, &slot) || !slot_valid(slot))
        return;
    GLZ_PLAYER *p = &glz_player[slot];
    SORVIK_GAME_PLAYER *s = glz_client_game->player[slot];
    if (s->local) {
        p->controller = slot;
        p->playing = true;
        if (p->setup_step == GLZ_PLAYER_SETUP_PROFILE) {
            snprintf(s->name, sizeof(s->name), "%s", glz_network_id);
            sorvik_update_player_options(glz_client_game, slot);
        }
        return;
    }
    if (p->setup_step <= GLZ_PLAYER_SETUP_PROFILE)
        glz_set_player_preview(slot, GLZ_EMPTY_PREVIEW_PATH);
    p->controller = slot;
    p->playing = true;
}

// 4 REMOVE_PLAYER [w slot]. Only a removal this machine did not ask for
// throws a local player out.
void on_remove_player(SORVIK_SERIAL_DATA *sd)
{
    int16_t slot = 0;
    if (!sorvik_getw(sd, &slot) || !slot_valid(slot))
        return;
    glz_game_remove_player(slot);
    bool asked = glz_player_setup_take_leave(slot);
    if (!glz_client_game->player[slot]->local || asked)
        return;
    notice("You have been removed from the game.", 900);
    glz_leave_match();
    leave_to_menus(glz_role_menu());
}

// 6 PLAYER_OPTIONS [w slot]...: the library has stored the values already.
void on_player_options(SORVIK_SERIAL_DATA *sd)
{
    int16_t slot = 0;
    if (!sorvik_getw(sd, &slot) || !slot_valid(slot))
        return;
    GLZ_PLAYER *p = &glz_player[slot];
    if (glz_client_game->player[slot]->local && p->setup_step == GLZ_PLAYER_SETUP_PROFILE_SENT) {
        // The profile is confirmed: ask for its last character, or for the
        // first usable one when that is not in the usable list.
        p->setup_step = GLZ_PLAYER_SETUP_CHARACTER_REQUESTED;
        sorvik_update_player_options(glz_client_game, slot);
        const SORVIK_CONTENT_LIST *list = character_list();
        GLZ_PROFILE *profile = player_profile(slot);
        uint32_t c = profile ? profile->character : 0;
        int choice = list ? sorvik_find_content(list, c) : -1;
        if (list && choice < 0) {
            choice = 0;
            c = list->content[0];
        }
        if (list)
            sorvik_select_game_content(glz_client_game, slot, GLZ_CONTENT_CHARACTER, c);
        int index = glz_character_database ? glz_database_find_entry(glz_character_database, c) : -1;
        p->character_index = index < 0 ? 0 : index;
        p->character_choice = choice < 0 ? 0 : choice;
        glz_set_player_preview(slot, character_preview_path(p->character_index));
        p->character_requested = true;
    }
    if (p->setup_step == GLZ_PLAYER_SETUP_READY)
        glz_play_player_voice(slot);
}

// 12 SELECT_CONTENT [w slot][w row][l id].
void on_select_content(SORVIK_SERIAL_DATA *sd)
{
    int16_t slot = 0, row = 0;
    uint32_t id = 0;
    sorvik_getw(sd, &slot);
    sorvik_getw(sd, &row);
    sorvik_getul(sd, &id);
    if (sd->error || !slot_valid(slot))
        return;
    SORVIK_GAME_PLAYER *s = glz_client_game->player[slot];
    GLZ_PLAYER *p = &glz_player[slot];
    if (row == GLZ_CONTENT_LEVEL) {
        // The level is the choice of slot 0 alone; it counts as chosen only
        // when it names the level on show.
        if (slot != 0)
            return;
        // The report's own id: what the library stored for slot 0.
        uint32_t level = id;
        glz_level_hash = level;
        int index = glz_level_database ? glz_database_find_entry(glz_level_database, level) : -1;
        if (index < 0 || !glz_level_database->entry[index])
            return;
        if (glz_level_preview)
            glz_destroy_level_preview(glz_level_preview);
        const char *path = glz_level_database->entry[index]->preview;
        glz_level_preview = glz_database_load_level_preview(path);
        glz_level_chosen = glz_level_preview && level == glz_level_setup_shown_level();
        return;
    }
    if (row != GLZ_CONTENT_CHARACTER)
        return;
    uint32_t character = id;
    int index = glz_character_database ? glz_database_find_entry(glz_character_database, character) : -1;
    if (index >= 0) {
        glz_set_player_preview(slot, character_preview_path(index));
        p->character_index = index;
        GLZ_PROFILE *profile = player_profile(slot);
        if (s->local && profile)
            profile->character = glz_character_database->entry[index]->checksum;
    }
    if (p->setup_step == GLZ_PLAYER_SETUP_CHARACTER_REQUESTED) {
        p->setup_step = GLZ_PLAYER_SETUP_CHARACTER;
        sorvik_update_player_options(glz_client_game, slot);
    }
}

void settle_local_controllers(void);

// A server's match this machine could not load: it says so, its players
// leave the match as the server sees it (each asks to leave its slot, so
// the removals that follow are its own), and it is back at player setup in
// the lobby, where they can join again (a machine that only watched stays
// on its screen). The game drops the match: its frames, and what was held
// for them, never reach a later match, and joins map controllers again.
void leave_failed_match(void)
{
    SORVIK_GAME *g = glz_client_game;
    notice("Could not load the match.", 900);
    bool had_players = false;
    for (int c = 0; c < g->controllers && c < GLZ_MAX_CONTROLLERS; c++) {
        int slot = g->controller[c]->player;
        if (!slot_valid(slot) || !g->player[slot]->playing || !g->player[slot]->local)
            continue;
        had_players = true;
        glz_player[slot].setup_step = GLZ_PLAYER_SETUP_PROFILE;
        glz_player_setup_request_leave(slot);
        sorvik_disconnect_from_game(g, c, slot);
    }
    sorvik_drop_game_match(g);
    settle_local_controllers();
    if (!had_players)
        return;
    show_mouse();
    // Player setup's Back leads to the role's menu.
    glz_current_menu = glz_role_menu();
    glz_menu_stack_size = 0;
    glz_state = GLZ_STATE_PLAYER_SETUP;
}

// 14 START: the match is loaded and set up; a start that fails leaves the
// timer running and nothing loaded.
void on_start(void)
{
    glz_awaiting_start = false;
    glz_close_match_menu(); // the new match begins without it
    glz_session_begin_loading();
    bool ok = glz_game_init(0);
    glz_probe_load_delay();
    glz_session_end_loading(ok);
    glz_match_data_loaded = ok;
    if (ok)
        return;
    puts("could not start game");
    glz_game_free_data();
    glz_start_timer();
    // A local game can be started again.
    if (glz_client_game->client)
        leave_failed_match();
    else
        glz_client_game->state = SORVIK_GAME_STATE_OFF;
}

// The first element of a menu that can be chosen, or -1.
int first_choosable(KVF_GUI *menu)
{
    for (int i = 0; i < menu->elements && i < KVF_GUI_MAX_ELEMENTS; i++) {
        if (!(menu->element[i].flags & KVF_GUI_ELEMENT_STATIC) && menu->element[i].proc)
            return i;
    }
    return -1;
}

KVF_GUI *current_menu(void)
{
    if (glz_current_menu < 0 || glz_current_menu >= GLZ_MAX_MENUS)
        return NULL;
    return glz_menu[glz_current_menu];
}

// The paused screen's picture: a copy of the display's back buffer.
void take_screenshot(void)
{
    if (!kvf_display)
        return;
    ALLEGRO_BITMAP *back = al_get_backbuffer(kvf_display);
    ALLEGRO_BITMAP *copy = back ? al_clone_bitmap(back) : NULL;
    if (copy) {
        if (glz_bitmap[GLZ_BITMAP_SCREENSHOT])
            al_destroy_bitmap(glz_bitmap[GLZ_BITMAP_SCREENSHOT]);
        glz_bitmap[GLZ_BITMAP_SCREENSHOT] = copy;
    }
}

// 15 PAUSE.
void on_pause(void)
{
    glz_old_state = glz_state;
    show_mouse();
    glz_state = GLZ_STATE_GAME_PAUSED;
    take_screenshot();
    if (glz_in_control())
        glz_current_menu = glz_old_state == GLZ_STATE_GAME ? GLZ_MENU_GAME : GLZ_MENU_GAME_OVER;
    else
        notice("The game has been paused.", 300);
    KVF_GUI *menu = current_menu();
    if (glz_joystick_menu_activation) {
        // The Fire press that paused must not also choose a menu item: the
        // controllers driving this machine's playing slots hold it.
        glz_joystick_menu_activation = false;
        if (menu) {
            int first = first_choosable(menu);
            if (first >= 0)
                menu->selected = first;
        }
        for (int c = 0; c < glz_client_game->controllers && c < GLZ_MAX_CONTROLLERS; c++) {
            int slot = glz_client_game->controller[c]->player;
            if (!slot_valid(slot) || !glz_client_game->player[slot]->playing || !glz_client_game->player[slot]->local)
                continue;
            KVF_CONTROLLER *k = glz_controller[c];
            if (k) {
                k->state[GLZ_BUTTON_FIRE].held = true;
                k->state[GLZ_BUTTON_FIRE].pressed = false;
            }
        }
    } else if (menu) {
        menu->selected = -1;
    }
}

// The screen after a match begins from the devices as they are, with
// nothing counting as pressed. In network play the end message comes ticks
// after the paused menu's choice, when the controllers hold the match's
// records again: the Fire that chose "End Game", still held, would count as
// a new press there and choose "Play" or a profile as well.
void settle_local_controllers(void)
{
    for (int c = 0; c < GLZ_MAX_CONTROLLERS; c++) {
        KVF_CONTROLLER *k = glz_controller[c];
        if (!k)
            continue;
        kvf_read_controller(k);
        for (int b = 0; b < k->bindings && b < KVF_CONTROLLER_MAX_BINDINGS; b++) {
            KVF_CONTROLLER_STATE *s = &k->state[b];
            s->was_held = s->held = s->down;
            s->pressed = s->released = false;
        }
    }
    // A later match begins from a later choice.
    memset(glz_released_first, 0, sizeof(glz_released_first));
}

// The next match of a Rematch (same seed) or a Play Again (a new one).
void start_next_match(int option)
{
    if (option == GLZ_END_GAME_PLAY_AGAIN)
        glz_seed = (int)time(NULL);
    sorvik_start_game(glz_client_game);
}

// Nobody plays any more, so no master can start the next match: the
// machine waiting for it goes back to its role's menu.
void stop_waiting_without_players(void)
{
    if (glz_awaiting_start && glz_client_game->player_count <= 0) {
        settle_local_controllers();
        leave_to_menus(glz_role_menu());
    }
}

// Not in control after a Rematch or Play Again: the end screen (the paused
// picture, without a menu) until the master's start arrives, or until the
// master is gone (see stop_waiting_without_players and on_assign_master).
void wait_for_start(void)
{
    glz_awaiting_start = true;
    if (glz_state != GLZ_STATE_GAME_PAUSED) {
        // Ended straight from play: the last picture stays, with no match
        // behind it any more.
        show_mouse();
        take_screenshot();
        glz_state = GLZ_STATE_GAME_PAUSED;
    }
    stop_waiting_without_players();
}

// 17 END. An end option no menu offers ends as End does.
void on_end(void)
{
    glz_leave_match();
    int option = glz_held_network_option(GLZ_NETWORK_OPTION_END_GAME, glz_end_game_option);
    if (option == GLZ_END_GAME_END || option == GLZ_END_GAME_NEW_GAME)
        settle_local_controllers();
    if (option == GLZ_END_GAME_END) {
        leave_to_menus(glz_role_menu());
    } else if (option == GLZ_END_GAME_NEW_GAME) {
        // Back to player setup; its Back leads to the role's menu.
        show_mouse();
        glz_current_menu = glz_role_menu();
        glz_menu_stack_size = 0;
        if (glz_client_game->client)
            glz_player_setup_reset();
        glz_state = GLZ_STATE_PLAYER_SETUP;
        glz_play_music(GLZ_THEME_MUSIC);
    } else if (glz_in_control()) {
        start_next_match(option);
    } else {
        wait_for_start();
    }
}

// 7 ASSIGN_MASTER: the master left with its last player. A machine that
// waited for its start is in control now and starts the match it chose.
void on_assign_master(void)
{
    if (!glz_awaiting_start || glz_match_data_loaded || glz_state != GLZ_STATE_GAME_PAUSED)
        return;
    glz_awaiting_start = false;
    start_next_match(glz_held_network_option(GLZ_NETWORK_OPTION_END_GAME, glz_end_game_option));
}

// 22 CHECK_ID_FAIL [w n][server's name]: the server runs another version
// (the library passes it on in any phase of the session).
void on_check_id_fail(SORVIK_SERIAL_DATA *sd)
{
    char name[SORVIK_NAME_SIZE] = "";
    if (!sorvik_get_text(sd, name, sizeof(name)))
        name[0] = 0;
    char line[GLZ_MESSAGE_TEXT_SIZE];
    notice("Server and client are not compatible.", 900);
    snprintf(line, sizeof(line), "Server version: %.200s", name);
    notice(line, 900);
    snprintf(line, sizeof(line), "Client version: %s", GLZ_NETWORK_GAME_NAME);
    notice(line, 900);
    if (glz_client && glz_client->peer)
        enet_peer_disconnect(glz_client->peer, 1);
    // Refused while waiting for the answer, or later (a server that changed
    // its mind, or a hostile one): the session ends as a lost connection
    // ends it, a running match included.
    glz_end_client_session(NULL, true);
}

// 64 and 65 [c n][c slot] x n: the typing marker of every listed slot.
void on_typing(SORVIK_SERIAL_DATA *sd, bool typing)
{
    char count = 0;
    if (!sorvik_getc(sd, &count))
        return;
    int n = (unsigned char)count;
    for (int i = 0; i < n && i < GLZ_MAX_PLAYERS; i++) {
        char c = 0;
        if (!sorvik_getc(sd, &c))
            return;
        int slot = (unsigned char)c;
        if (slot >= GLZ_MAX_PLAYERS)
            continue;
        if (typing)
            glz_player[slot].flags |= GLZ_PLAYER_FLAG_TYPING;
        else
            glz_player[slot].flags &= ~GLZ_PLAYER_FLAG_TYPING;
    }
}

} // namespace

int glz_game_channel_callback(SORVIK_MESSAGE *message)
{
    if (!message || !glz_client_game)
        return 0;
    glz_session_heard();
    // A serializer of its own: the handlers below send requests through the
    // game's serializer while this payload is still being read.
    SORVIK_SERIAL_DATA sd;
    sorvik_serialize_message(&sd, message);
    switch (message->type) {
    case SORVIK_GAME_MESSAGE_CONNECT:
        on_connect(&sd);
        break;
    case SORVIK_GAME_MESSAGE_ADD_PLAYER:
        on_add_player(&sd);
        break;
    case SORVIK_GAME_MESSAGE_REMOVE_PLAYER:
        on_remove_player(&sd);
        stop_waiting_without_players();
        break;
    case SORVIK_GAME_MESSAGE_ASSIGN_MASTER:
        on_assign_master();
        break;
    case SORVIK_GAME_MESSAGE_PLAYER_OPTIONS:
        on_player_options(&sd);
        break;
    case SORVIK_GAME_MESSAGE_SELECT_CONTENT:
        on_select_content(&sd);
        break;
    case SORVIK_GAME_MESSAGE_START:
        on_start();
        break;
    // The library takes these only around a match of the server's (the
    // table in sorvik/game_client.cpp); the screens pause only from a
    // match's screens (a start whose load failed leaves none), and resume
    // only the pause they took, so that no match screen stands without one.
    case SORVIK_GAME_MESSAGE_PAUSE:
        if (glz_state == GLZ_STATE_GAME || glz_state == GLZ_STATE_GAME_OVER) {
            on_pause();
            glz_screens_paused = true;
        }
        break;
    case SORVIK_GAME_MESSAGE_RESUME:
        if (glz_screens_paused)
            glz_state = glz_old_state;
        glz_screens_paused = false;
        break;
    case SORVIK_GAME_MESSAGE_END:
        on_end();
        break;
    case SORVIK_GAME_MESSAGE_CHECK_ID:
        sorvik_watch_game(glz_client_game);
        // Before anything later in this pass can move the screens.
        glz_follow_greeting();
        break;
    case SORVIK_GAME_MESSAGE_CHECK_ID_FAIL:
        on_check_id_fail(&sd);
        break;
    case GLZ_GAME_MESSAGE_TYPING:
        on_typing(&sd, true);
        break;
    case GLZ_GAME_MESSAGE_TYPING_DONE:
        on_typing(&sd, false);
        break;
    default:
        break;
    }
    return 0;
}

bool glz_stop_waiting_for_start(void)
{
    bool match_screen =
        glz_state == GLZ_STATE_GAME || glz_state == GLZ_STATE_GAME_PAUSED || glz_state == GLZ_STATE_GAME_OVER;
    if (!glz_awaiting_start || glz_match_data_loaded || !match_screen)
        return false;
    settle_local_controllers();
    leave_to_menus(glz_role_menu());
    return true;
}

void glz_chat_callback(const char *name, const char *text)
{
    char prefix[GLZ_MESSAGE_TEXT_SIZE];
    snprintf(prefix, sizeof(prefix), "%s: ", name ? name : "");
    kvf_utf8_sanitize(prefix, sizeof(prefix)); // a peer's name, measured below
    ALLEGRO_FONT *font = glz_font[GLZ_FONT_FIGED];
    float indent = font ? (float)kvf_get_allegro_text_width(font, prefix) : 0.0f;
    // Cut to what one message holds.
    char line[GLZ_MESSAGE_TEXT_SIZE];
    snprintf(line, sizeof(line), "%s%s", prefix, text ? text : "");
    kvf_utf8_sanitize(line, sizeof(line));
    if (glz_messages)
        glz_add_message(glz_messages, line, font, al_map_rgba_f(1, 1, 0, 1), -1, 640, indent);
}
