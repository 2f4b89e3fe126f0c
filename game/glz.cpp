// The game's per-tick logic and per-frame render callbacks and the dispatch
// over the program states.
#include "game/glz.h"
#include "game/world/message.h"

int glz_state = GLZ_STATE_TITLE;
int glz_tick = 0;

typedef void (*GLZ_STATE_PROC)(void);

// Logic and render of each program state, indexed by GLZ_STATE_*.
static const GLZ_STATE_PROC glz_state_logic[GLZ_STATE_COUNT] = {
    glz_intro_logic,        glz_title_logic,     glz_menu_logic,      glz_player_setup_logic,
    glz_level_setup_logic,  glz_game_logic,      glz_game_paused_logic, glz_game_over_logic,
    glz_replay_logic,       glz_t_title_menu_logic,
};
static const GLZ_STATE_PROC glz_state_render[GLZ_STATE_COUNT] = {
    glz_intro_render,       glz_title_render,    glz_menu_render,     glz_player_setup_render,
    glz_level_setup_render, glz_game_render,     glz_game_paused_render, glz_game_over_render,
    glz_replay_render,      glz_t_title_menu_render,
};

void glz_logic(void *data)
{
    (void)data;
    kvf_poll_sound_queue();

    // Escape: the screens that handle it come with the menus; until then it
    // is only consumed so that it does not stay latched.
    if (kvf_key[ALLEGRO_KEY_ESCAPE])
        kvf_key[ALLEGRO_KEY_ESCAPE] = false;

    if (glz_state >= 0 && glz_state < GLZ_STATE_COUNT) {
        glz_state_logic[glz_state]();
        if (glz_state == GLZ_STATE_PLAYER_SETUP)
            glz_tick++;
    }
    glz_message_logic(glz_messages);
}

void glz_render(void *data)
{
    (void)data;
    if (glz_state >= 0 && glz_state < GLZ_STATE_COUNT)
        glz_state_render[glz_state]();
    // Messages hug the top-left corner of what is visible, even when the
    // virtual screen is cropped.
    kvf_select_view(kvf_default_view);
    if (kvf_default_view)
        glz_message_render(glz_messages, kvf_default_view->left, kvf_default_view->top);
}

void glz_event_handler(ALLEGRO_EVENT *event, void *data)
{
    (void)data;
    kvf_event_handler(event);
}
