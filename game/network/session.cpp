// The client side of a networked game: the session's state and its one
// table of moves, the connection record, the keep-alive thread that
// services the connection while the main thread loads a match, the wait for
// the hello's answer, the silence of a running match, and the end of a
// session whatever ended it.
#include "game/network/session.h"
#include "game/network/link.h"
#include "game/network/network.h"
#include "game/network/server.h"

#include "game/glz.h"
#include "game/interface/menu.h"
#include "game/interface/setup.h"
#include "game/probe.h"
#include "game/tables.h"
#include "game/world/game.h"
#include "game/world/message.h"
#include "game/world/sound.h"

SORVIK_CLIENT *glz_client = NULL;
ALLEGRO_THREAD *glz_client_keep_alive_thread = NULL;
double glz_greeting_timeout = 30.0;
double glz_server_silence = GLZ_SERVER_SILENCE;
double glz_answer_wait = GLZ_ANSWER_WAIT;

namespace {

// The session. glz_client is its connection; `ended` is the client an end
// left for the next tick to destroy: kept apart, so that a client made
// meanwhile is never the one destroyed.
struct {
    int state;                // GLZ_SESSION_*
    SORVIK_CLIENT *ended;     // destroyed at the next tick; NULL when none
    int greeting_menu;        // the role's menu the hello's answer opens; -1 when none is awaited
    double greeting_deadline; // al_get_time() by which the answer must have come
    double heard_at;          // al_get_time() of the server's last game message
    double asked_at;          // al_get_time() of the master's request unanswered since; < 0: none
} session = {GLZ_SESSION_NONE, NULL, -1, 0.0, 0.0, -1.0};

// What the last match tick saw of the server's frames.
struct {
    const SORVIK_INPUT_BUFFER *buffer; // the match's buffer
    int frees;                         // glz_game_data_frees of that match
    int written;                       // frames the server had sent
    int read;                          // frames the match had run
    double frame_at;                   // al_get_time() when the last new frame was seen
    double tick_at;                    // al_get_time() of that tick
    bool waiting;                      // the notice is up
} silence = {NULL, 0, 0, 0, 0.0, -1.0, false};

#define STATE_BIT(s) (1u << (s))
#define ANY_STATE    ((1u << GLZ_SESSION_STATES) - 1u)

// The session's moves: an event leads from the states of its row to `to`.
const struct {
    int event;
    unsigned from; // STATE_BITs
    int to;
} moves[GLZ_SESSION_EVENTS] = {
    {GLZ_SESSION_JOIN, STATE_BIT(GLZ_SESSION_NONE) | STATE_BIT(GLZ_SESSION_ENDED), GLZ_SESSION_CONNECTING},
    {GLZ_SESSION_JOIN_FAILED, STATE_BIT(GLZ_SESSION_CONNECTING), GLZ_SESSION_NONE},
    {GLZ_SESSION_CONNECTED,
     STATE_BIT(GLZ_SESSION_NONE) | STATE_BIT(GLZ_SESSION_CONNECTING) | STATE_BIT(GLZ_SESSION_ENDED),
     GLZ_SESSION_GREETING},
    {GLZ_SESSION_GREETED, STATE_BIT(GLZ_SESSION_GREETING), GLZ_SESSION_LOBBY},
    {GLZ_SESSION_LOAD, STATE_BIT(GLZ_SESSION_LOBBY), GLZ_SESSION_LOADING},
    {GLZ_SESSION_LOADED, STATE_BIT(GLZ_SESSION_LOADING), GLZ_SESSION_MATCH},
    {GLZ_SESSION_LOAD_FAILED, STATE_BIT(GLZ_SESSION_LOADING), GLZ_SESSION_LOBBY},
    {GLZ_SESSION_MATCH_OVER, STATE_BIT(GLZ_SESSION_LOADING) | STATE_BIT(GLZ_SESSION_MATCH), GLZ_SESSION_LOBBY},
    {GLZ_SESSION_END, ANY_STATE, GLZ_SESSION_ENDED},
    {GLZ_SESSION_DROPPED, ANY_STATE, GLZ_SESSION_NONE},
    {GLZ_SESSION_REAPED, STATE_BIT(GLZ_SESSION_ENDED), GLZ_SESSION_NONE},
};

void move(int event)
{
    session.state = glz_session_next_state(session.state, event);
    // Only the greeting awaits the answer.
    if (session.state != GLZ_SESSION_GREETING)
        session.greeting_menu = -1;
}

// Destroys `client` at once, forgetting every record of it.
void destroy_client(SORVIK_CLIENT *client)
{
    if (!client)
        return;
    if (client == glz_client)
        glz_client = NULL;
    if (client == session.ended)
        session.ended = NULL;
    sorvik_destroy_client(client);
}

// The ended session's client goes here, before a poll could hand the ended
// session anything more.
void reap_ended_client(void)
{
    if (session.state == GLZ_SESSION_ENDED)
        move(GLZ_SESSION_REAPED);
    destroy_client(session.ended);
}

} // namespace

int glz_session_state(void) { return session.state; }

int glz_session_next_state(int state, int event)
{
    if (state < 0 || state >= GLZ_SESSION_STATES || event < 0 || event >= GLZ_SESSION_EVENTS)
        return state;
    for (const auto &m : moves)
        if (m.event == event && (m.from & STATE_BIT(state)))
            return m.to;
    return state;
}

bool glz_client_disconnected(void) { return session.state == GLZ_SESSION_ENDED; }

// ---- the menus ----

void glz_session_tell(int event) { move(event); }

void glz_session_connected(SORVIK_CLIENT *client, int menu)
{
    glz_client = client;
    move(GLZ_SESSION_CONNECTED);
    session.heard_at = al_get_time();
    session.asked_at = -1.0;
    session.greeting_menu = menu;
    session.greeting_deadline = al_get_time() + glz_greeting_timeout;
}

void glz_session_drop(void)
{
    move(GLZ_SESSION_DROPPED);
    if (glz_client && glz_client_game)
        sorvik_disconnect_from_game_server(glz_client_game, glz_client);
    else if (glz_client)
        sorvik_disconnect_client_from_server(glz_client);
    destroy_client(glz_client);
    destroy_client(session.ended);
}

int glz_session_greeting_menu(void) { return glz_client ? session.greeting_menu : -1; }

bool glz_session_greeting_late(void) { return session.greeting_menu >= 0 && al_get_time() > session.greeting_deadline; }

void glz_follow_greeting(void)
{
    if (session.greeting_menu < 0 || !glz_client || !glz_client_game || glz_client_game->client != glz_client)
        return;
    int menu = session.greeting_menu;
    move(GLZ_SESSION_GREETED);
    glz_select_menu(menu);
    glz_clear_menu_history();
}

// ---- the keep-alive thread ----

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

void glz_join_thread(ALLEGRO_THREAD **thread)
{
    if (!*thread)
        return;
    al_join_thread(*thread, NULL);
    al_destroy_thread(*thread);
    *thread = NULL;
}

void glz_kill_client_keep_alive_thread(void) { glz_join_thread(&glz_client_keep_alive_thread); }

// ---- the match ----

void glz_session_begin_loading(void)
{
    move(GLZ_SESSION_LOAD);
    glz_spawn_client_keep_alive_thread();
}

void glz_session_end_loading(bool ok)
{
    glz_kill_client_keep_alive_thread();
    move(ok ? GLZ_SESSION_LOADED : GLZ_SESSION_LOAD_FAILED);
}

// Only for the match that went silent: one freed since is not waiting.
bool glz_match_waiting_for_server(void) { return silence.waiting && silence.frees == glz_game_data_frees; }

namespace {

void set_waiting(bool waiting)
{
    silence.frees = glz_game_data_frees;
    if (waiting != silence.waiting) {
        silence.waiting = waiting;
        glz_probe_waiting(waiting);
    }
}

} // namespace

void glz_session_heard(void)
{
    if (!glz_client)
        return;
    session.heard_at = al_get_time();
    session.asked_at = -1.0;
}

void glz_session_asked(void)
{
    if (glz_client && session.asked_at < 0.0)
        session.asked_at = al_get_time();
}

bool glz_session_unanswered(void)
{
    return glz_client && session.asked_at >= 0.0 && al_get_time() - session.asked_at >= glz_answer_wait;
}

void glz_session_follow_pause(void)
{
    const SORVIK_GAME *game = glz_client_game;
    // A paused match is silent by design: only a server that no longer
    // acknowledges the connection is waited for, and never the host's own.
    bool paused = glz_client && game && game->client && game->state == SORVIK_GAME_STATE_PAUSED && glz_match_loaded() &&
                  !glz_replay_playback && !glz_server_thread && glz_client_link.late;
    // The master waits on its own request; the others on any word.
    double since = glz_in_control() ? session.asked_at : session.heard_at;
    set_waiting(paused && since >= 0.0 && al_get_time() - since >= glz_answer_wait + glz_server_silence);
    // The running match starts its silence afresh.
    silence.tick_at = -1.0;
}

// A new frame, a frame run (one the ring kept past a gap), a new match, a
// match not running on a remote server's frames, or a tick after the match
// stood (paused, or this machine held) starts the silence afresh. The host's
// own server runs in this process and is never waited for.
void glz_session_follow_frames(const SORVIK_GAME *game)
{
    double now = al_get_time();
    const SORVIK_INPUT_BUFFER *ib = game->input_buffer;
    bool running =
        game->client && ib && game->state == SORVIK_GAME_STATE_PLAYING && !glz_replay_playback && !glz_server_thread;
    bool fresh = !running || ib != silence.buffer || glz_game_data_frees != silence.frees ||
                 ib->frames_written != silence.written || ib->frames_read != silence.read || silence.tick_at < 0.0 ||
                 now - silence.tick_at > GLZ_SILENCE_TICK_GAP;
    silence.tick_at = now;
    if (fresh) {
        silence.buffer = running ? ib : NULL;
        silence.frees = glz_game_data_frees;
        silence.written = running ? ib->frames_written : 0;
        silence.read = running ? ib->frames_read : 0;
        silence.frame_at = now;
    }
    set_waiting(running && now - silence.frame_at >= glz_server_silence);
}

// ---- the end ----

void glz_end_client_session(const char *notice, bool refusal)
{
    // The client goes at the next tick: this may run inside its poll.
    move(GLZ_SESSION_END);
    if (glz_client) {
        session.ended = glz_client;
        glz_report_link("disconnect", -1, &glz_client_link, &glz_client_ticks);
    }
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
        sorvik_drop_game_match(glz_client_game);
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

void glz_client_logic(void)
{
    reap_ended_client();
    glz_client_link_tick(glz_client);
    if (glz_client)
        sorvik_poll_client(glz_client);
    reap_ended_client();
}

void glz_session_exit(void)
{
    if (glz_client)
        sorvik_disconnect_client_from_server(glz_client);
    destroy_client(glz_client);
    destroy_client(session.ended);
    move(GLZ_SESSION_DROPPED);
}

void glz_session_forget(void)
{
    glz_client = NULL;
    session.ended = NULL;
    move(GLZ_SESSION_DROPPED);
}
