// The game's per-tick logic and per-frame render callbacks, the dispatch
// over the program states, and what every state shares: the network
// client's polling, the sound queue, text entry, Escape, the chat key, the
// message list and the chat line.
#include "game/glz.h"
#include "game/interface/menu.h"
#include "game/interface/setup.h"
#include "game/network/network.h"
#include "game/network/link.h"
#include "game/network/server.h"
#include "game/pending.h"
#include "game/probe.h"
#include "game/tables.h"
#include "game/world/game.h"
#include "game/world/message.h"
#include "game/world/render.h"
#include "game/world/replay.h"
#include "game/world/sound.h"

int glz_state = GLZ_STATE_TITLE;
int glz_tick = 0;

typedef void (*GLZ_STATE_PROC)(void);

// Logic and render of each program state, indexed by GLZ_STATE_*.
static const GLZ_STATE_PROC glz_state_logic[GLZ_STATE_COUNT] = {
    glz_intro_logic, glz_title_logic,       glz_menu_logic,      glz_player_setup_logic, glz_level_setup_logic,
    glz_game_logic,  glz_game_paused_logic, glz_game_over_logic, glz_replay_logic,       glz_t_title_menu_logic,
};
static const GLZ_STATE_PROC glz_state_render[GLZ_STATE_COUNT] = {
    glz_intro_render, glz_title_render,       glz_menu_render,      glz_player_setup_render, glz_level_setup_render,
    glz_game_render,  glz_game_paused_render, glz_game_over_render, glz_replay_render,       glz_t_title_menu_render,
};

void glz_escape_logic(void)
{
    if (!kvf_key[ALLEGRO_KEY_ESCAPE])
        return;
    kvf_key[ALLEGRO_KEY_ESCAPE] = false;
    if (glz_entering_text != GLZ_TEXT_ENTRY_OFF) {
        // Only the typing is cancelled. Leaving the chat line tells the
        // other players, so their typing marker does not stay up.
        glz_cancel_text_entry();
        return;
    }
    // After a match, waiting for a start the master may never send.
    if (glz_stop_waiting_for_start())
        return;
    switch (glz_state) {
    case GLZ_STATE_GAME:
    case GLZ_STATE_GAME_OVER:
    case GLZ_STATE_GAME_PAUSED:
        // A server that went silent answers no request: Escape leaves it.
        if (glz_match_waiting_for_server()) {
            glz_leave_silent_server();
            break;
        }
        // A machine not in control opens or closes a menu of its own.
        if (glz_toggle_match_menu())
            break;
        if (glz_state == GLZ_STATE_GAME_PAUSED) {
            // The master's request went unanswered: Escape leaves.
            if (glz_current_menu == GLZ_MENU_NO_ANSWER)
                glz_leave_silent_server();
            else
                glz_menu_proc_overlay_back(NULL, 0, NULL);
            break;
        }
        // The pause arrives back as a network game message.
        if (glz_client_game)
            sorvik_pause_game(glz_client_game);
        break;
    case GLZ_STATE_REPLAY:
        if (glz_replay_flags & (GLZ_REPLAY_FLAG_DEMO | GLZ_REPLAY_FLAG_THEATER)) {
            glz_replay_done = true;
        } else {
            glz_finish_replay();
            glz_current_menu = GLZ_MENU_MAIN;
            glz_menu_stack_size = 0;
            glz_play_music(GLZ_THEME_MUSIC);
            glz_state = GLZ_STATE_MENU;
        }
        break;
    default:
        glz_menu_proc_overlay_back(NULL, 0, NULL);
        break;
    }
}

void glz_chat_key_logic(void)
{
    // The chat line opens only in a networked game; otherwise T stays for a
    // keyboard controller bound to it.
    if (!kvf_key[ALLEGRO_KEY_T] || glz_entering_text != GLZ_TEXT_ENTRY_OFF || !glz_client)
        return;
    // An empty line, the typed characters emptied, and the typing message
    // through the library's send call.
    glz_start_chat();
    kvf_key[ALLEGRO_KEY_T] = false;
}

static double glz_timer_stopped_at = -1.0; // al_get_time() when a running timer was stopped

void glz_stop_timer(void)
{
    if (!kvf_timer)
        return;
    if (al_get_timer_started(kvf_timer))
        glz_timer_stopped_at = al_get_time();
    al_stop_timer(kvf_timer);
}

void glz_start_timer(void)
{
    if (kvf_timer && !al_get_timer_started(kvf_timer)) {
        al_start_timer(kvf_timer);
        // How long the handler held the program, as the program measured it.
        if (glz_timer_stopped_at >= 0.0)
            glz_probe_blocked(al_get_time() - glz_timer_stopped_at);
        glz_timer_stopped_at = -1.0;
    }
}

void glz_logic(void *data)
{
    (void)data;
    glz_client_logic();
    kvf_poll_sound_queue();
    glz_probe_tick();
    glz_enter_text();

    glz_escape_logic();
    glz_chat_key_logic();

    if (glz_state >= 0 && glz_state < GLZ_STATE_COUNT) {
        glz_state_logic[glz_state]();
        if (glz_state == GLZ_STATE_PLAYER_SETUP)
            glz_tick++;
        glz_match_menu_logic();
    }
    glz_message_logic(glz_messages);
}

void glz_chat_line_render(void)
{
    ALLEGRO_FONT *font = glz_font[GLZ_FONT_FIGED];
    if (!font || !kvf_default_view)
        return;
    kvf_select_view(kvf_default_view);
    // Relative to what is visible, so a cropped screen (4:3, 21:9) still
    // shows it; at 16:9 this is (0, 464).
    float x = kvf_default_view->left;
    float y = kvf_default_view->bottom - GLZ_CHAT_LINE_BOTTOM_MARGIN;
    kvf_draw_allegro_text(font, al_map_rgba_f(0.0f, 0.0f, 0.0f, 0.5f), x + 1.0f, y + 1.0f, 0, glz_entered_text);
    kvf_draw_allegro_text(font, al_map_rgba_f(1.0f, 1.0f, 1.0f, 1.0f), x, y, 0, glz_entered_text);
}

float glz_visible_top(void)
{
    if (!kvf_default_view)
        return 0.0f;
    if (kvf_default_view->need_update) {
        KVF_VIEW *current = kvf_get_current_view();
        kvf_select_view(kvf_default_view);
        if (current && current != kvf_default_view)
            kvf_select_view(current);
    }
    return (float)(int)kvf_default_view->top;
}

void glz_render(void *data)
{
    (void)data;
    if (!glz_probe_draw())
        return;
    if (glz_state >= 0 && glz_state < GLZ_STATE_COUNT) {
        glz_state_render[glz_state]();
        glz_match_menu_render();
    }
    // Messages hug the top-left corner of what is visible, even when the
    // virtual screen is cropped.
    kvf_select_view(kvf_default_view);
    if (kvf_default_view)
        glz_message_render(glz_messages, kvf_default_view->left, kvf_default_view->top);
    if (glz_entering_text == GLZ_TEXT_ENTRY_CHAT)
        glz_chat_line_render();
}

void glz_event_handler(ALLEGRO_EVENT *event, void *data)
{
    (void)data;
    kvf_event_handler(event);
    // The items at the screen's edges and a match's panes follow the new
    // visible area.
    if (event && event->type == ALLEGRO_EVENT_DISPLAY_RESIZE) {
        glz_menus_follow_display();
        glz_game_follow_display();
    }
}
