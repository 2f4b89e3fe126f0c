// game/network/session.h: the client side of a networked game as one
// record: the connection to a server and how far the session with it has
// come, the keep-alive thread that services it while a match loads, the
// wait for the server's answer to the hello, the silence of a running
// match, and the one end of a session. The menus, the message callback, the
// main loop and the match tick tell it what happened; only this module
// moves its state.
#pragma once

#include "kvf/kvf.h"
#include "sorvik/sorvik.h"

// How far the session with a server has come.
enum {
    GLZ_SESSION_NONE = 0,   // no connection: local play, or the menus
    GLZ_SESSION_CONNECTING, // a join's worker is connecting (the client is the worker's)
    GLZ_SESSION_GREETING,   // connected, the hello sent: awaiting the server's answer
    GLZ_SESSION_LOBBY,      // the server answered: menus and player setup
    GLZ_SESSION_LOADING,    // a start came: the match loads, the keep-alive thread runs
    GLZ_SESSION_MATCH,      // a match of the server's is loaded
    GLZ_SESSION_ENDED,      // ended: the client it ended goes at the next tick
    GLZ_SESSION_STATES
};

// What the menus, the message callback and the main loop tell the session;
// each moves it by one row of the session's table, from the states that row
// names (anything else leaves it where it is).
enum {
    GLZ_SESSION_JOIN = 0,    // menus: a join's worker started
    GLZ_SESSION_JOIN_FAILED, // menus: the join ended without a connection, or was abandoned
    GLZ_SESSION_CONNECTED,   // menus: a connection stands and the hello went out
    GLZ_SESSION_GREETED,     // message callback: the server answered the hello
    GLZ_SESSION_LOAD,        // message callback: a start came, the match loads
    GLZ_SESSION_LOADED,      // message callback: the match is loaded
    GLZ_SESSION_LOAD_FAILED, // message callback: the match could not load
    GLZ_SESSION_MATCH_OVER,  // the match data went (the end, a removal, the match left)
    GLZ_SESSION_END,         // the session ended (lost, refused, unanswered, left)
    GLZ_SESSION_DROPPED,     // menus: the client was destroyed at once
    GLZ_SESSION_REAPED,      // main loop: the ended client was destroyed
    GLZ_SESSION_EVENTS
};

// The connection to a server, NULL in local play. An ended session keeps it
// until the next tick destroys it.
extern SORVIK_CLIENT *glz_client;
// Services the connection while the main thread loads a match.
extern ALLEGRO_THREAD *glz_client_keep_alive_thread;
// Seconds a server that holds the connection gets to answer the hello
// before the wait menu gives the connection up as failed.
extern double glz_greeting_timeout;
// Seconds without a new frame from the server after which a running
// networked match says so.
extern double glz_server_silence;
// Seconds a request of the master (resume, end, a restart) waits for the
// server's word before its menu says there is no answer; a paused match
// whose server no longer acknowledges and has said nothing for this and
// glz_server_silence more says it is waiting.
extern double glz_answer_wait;

// GLZ_SESSION_*.
int glz_session_state(void);
// The state `event` (GLZ_SESSION_JOIN...) leads to from `state`, or `state`
// itself when the table has no such move.
int glz_session_next_state(int state, int event);
// True while an ended session's client still waits for the next tick.
bool glz_client_disconnected(void);

// ---- told by the menus ----

// The menus' join worker started (GLZ_SESSION_JOIN) or ended without a
// connection (GLZ_SESSION_JOIN_FAILED).
void glz_session_tell(int event);
// A connection stands with `client`, whose hello went out: it becomes
// glz_client, and the answer opens the role's menu `menu`.
void glz_session_connected(SORVIK_CLIENT *client, int menu);
// Ends the connection this program holds, at once (never inside the
// client's poll): before it makes a new one, or as a session ends. An ended
// client still waiting for the next tick goes as well.
void glz_session_drop(void);
// The role's menu the server's answer opens, -1 when no answer is awaited.
int glz_session_greeting_menu(void);
// True once the server has had its glz_greeting_timeout to answer the hello.
bool glz_session_greeting_late(void);
// The server's answer to the hello, taken by the message callback: the
// role's menu the wait menu stood for opens now, before any later message.
void glz_follow_greeting(void);

// ---- told by the message callback and the match ----

// A start came: the keep-alive thread services the connection while the
// match loads.
void glz_session_begin_loading(void);
// The load is done (`ok`: the match runs); the keep-alive thread has ended.
void glz_session_end_loading(bool ok);
// Once per match tick, after the poll: follows the server's frames; a
// running match of a remote server that has neither received nor run a
// frame for glz_server_silence seconds says so.
void glz_session_follow_frames(const SORVIK_GAME *game);
// Once per tick of the paused screen: a paused match of a remote server
// that no longer acknowledges the connection (its link late) and has said
// nothing for glz_answer_wait + glz_server_silence seconds (for the master:
// since its request went unanswered) says so. A server that keeps the
// connection is paused, not silent.
void glz_session_follow_pause(void);
// True while a networked match waits for its remote server: running, no new
// frame received or run for glz_server_silence seconds (the ticks a match
// does not run count as no silence); paused, as glz_session_follow_pause
// says. Never on the host, whose server is its own.
bool glz_match_waiting_for_server(void);
// The server said something on the game channel (any message).
void glz_session_heard(void);
// The master sent a request that the server answers (resume, end, a restart).
void glz_session_asked(void);
// True when the master's last request has had no word from the server for
// glz_answer_wait seconds.
bool glz_session_unanswered(void);

// ---- the thread procedures and callbacks ----

void *glz_client_keep_alive_thread_proc(ALLEGRO_THREAD *thread, void *arg);
// Joins a side thread of the game (joining asks it to stop), destroys it and
// clears the pointer; nothing for a NULL one.
void glz_join_thread(ALLEGRO_THREAD **thread);
void glz_spawn_client_keep_alive_thread(void);
void glz_kill_client_keep_alive_thread(void);
// Global callback of a remote server's client: a lost connection ends the
// session with "Connection lost.".
int glz_client_callback(ENetEvent *event);

// ---- the end ----

// The end of a session with a server, whatever ended it (the connection
// lost, a refusal, a server that never answered, the player leaving): the
// client it ended goes at the next tick (with a word to its server), any
// match is freed with its recording finished, the network game is reset
// and detached, and the main menu is on screen with an empty history. With
// a `notice`, the messages are cleared and it is shown, red for a
// `refusal`, else green.
void glz_end_client_session(const char *notice, bool refusal);
// Each tick, before and after the poll: destroys the client an ended
// session left (exactly that one, whatever was made meanwhile), then polls
// the connection.
void glz_client_logic(void);
// The program's exit: the connection goes at once, and an ended client with it.
void glz_session_exit(void);
// Forgets the session and its clients without destroying them: for a client
// record the library did not make (a test's stand-in).
void glz_session_forget(void);
