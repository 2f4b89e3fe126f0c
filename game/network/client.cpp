// The network client's side threads and callbacks: the keep-alive thread
// that services the connection while the main thread loads a match, and the
// reaction to a lost connection.
#include "game/network/server.h"
#include "game/network/link.h"

#include "game/glz.h"
#include "game/interface/menu.h"
#include "game/interface/setup.h"
#include "game/network/network.h"
#include "game/tables.h"
#include "game/world/message.h"
#include "game/world/sound.h"

SORVIK_CLIENT *glz_client = NULL;
int glz_client_disconnected = 0;
ALLEGRO_THREAD *glz_client_keep_alive_thread = NULL;

// Only services the connection: what arrives meanwhile waits in the client's
// queue and is handled by the main thread's next poll, after the loading,
// so nothing frees, pauses, rewrites options or resets the game while the
// match is being set up.
void *glz_client_keep_alive_thread_proc(ALLEGRO_THREAD *thread, void *arg)
{
    SORVIK_CLIENT *client = (SORVIK_CLIENT *)arg;
    while (!al_get_thread_should_stop(thread)) {
        al_rest(GLZ_SERVER_KEEP_ALIVE_REST);
        glz_client_link_tick(client); // the main loop's ticks stand still meanwhile
        sorvik_service_client(client);
    }
    return NULL;
}

void glz_spawn_client_keep_alive_thread(void)
{
    if (!glz_client || glz_client_keep_alive_thread)
        return;
    glz_client_keep_alive_thread = al_create_thread(glz_client_keep_alive_thread_proc, glz_client);
    if (glz_client_keep_alive_thread)
        al_start_thread(glz_client_keep_alive_thread);
}

void glz_kill_client_keep_alive_thread(void)
{
    if (!glz_client_keep_alive_thread)
        return;
    al_join_thread(glz_client_keep_alive_thread, NULL);
    al_destroy_thread(glz_client_keep_alive_thread);
    glz_client_keep_alive_thread = NULL;
}

void glz_end_client_session(const char *notice, bool refusal)
{
    // The client goes at the next tick: this may run inside its poll.
    glz_client_disconnected = 1;
    if (glz_client)
        glz_report_link("disconnect", -1, &glz_client_link, &glz_client_ticks);
    glz_client_link.taken = glz_client_link.late = false;
    // A match in progress ends here as the end message would end it: the
    // recording is finished, the match freed and its music stopped.
    bool in_match = glz_match_loaded();
    glz_leave_match();
    if (in_match) {
        glz_stop_music();
        glz_play_music(GLZ_THEME_MUSIC);
    }
    glz_select_menu(GLZ_MENU_MAIN);
    if (glz_client_game) {
        // Detached, with no match and nothing held for one.
        glz_client_game->client = NULL;
        glz_client_game->state = SORVIK_GAME_STATE_OFF;
        glz_client_game->held_count = 0;
        sorvik_destroy_input_buffer(glz_client_game->input_buffer);
        glz_client_game->input_buffer = NULL;
    }
    glz_clear_menu_history();
    if (kvf_display)
        al_show_mouse_cursor(kvf_display);
    glz_state = GLZ_STATE_MENU;
    if (glz_client_game)
        sorvik_reset_game(glz_client_game);
    glz_player_setup_reset();
    if (notice && glz_messages) {
        glz_clear_messages(glz_messages);
        float width = kvf_default_view ? kvf_default_view->right - kvf_default_view->left : 960.0f;
        ALLEGRO_COLOR colour = refusal ? al_map_rgba_f(1, 0, 0, 1) : al_map_rgba_f(0, 1, 0, 1);
        glz_add_message(glz_messages, notice, glz_font[GLZ_FONT_FIGED], colour, 300, width, 0);
    }
}

int glz_client_callback(ENetEvent *event)
{
    if (!event || event->type != ENET_EVENT_TYPE_DISCONNECT)
        return 1;
    glz_end_client_session("Connection lost.", false);
    return 1;
}
