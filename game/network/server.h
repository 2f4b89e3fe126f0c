// game/network/server.h: hosting a game on a thread of its own (the library's
// server and its own copy of the network game ticking at 60 Hz), the
// master-server poll thread of a public server, the relay of the game's
// typing messages; and the network menus.
#pragma once

#include "kvf/kvf.h"
#include "sorvik/sorvik.h"
#include "game/tunables.h"
#include "game/network/session.h"

#include <atomic>

#define GLZ_NETWORK_PORT             5566 // the game's UDP port
#define GLZ_SERVER_CONNECTIONS       32
#define GLZ_SERVER_TICK              (1.0 / 60.0)
#define GLZ_SERVER_UPDATE_TICKS      3600 // master-server update interval, in server ticks
#define GLZ_SERVER_EVENT_UPDATE      1024 // to the poll thread: send an update
#define GLZ_SERVER_EVENT_CLOSE       1025 // to the poll thread: wake up to stop
#define GLZ_SERVER_GAME_FRAMES       128  // input frames the server game keeps
#define GLZ_SERVER_CAPACITY_SIZE     64
#define GLZ_SERVER_OPEN_WAIT         5.0         // seconds the menus wait for the server to open
#define GLZ_SERVER_REMOVE_TIMEOUT_MS 500L        // the removal's own limit: Close Server and Quit wait for it
#define GLZ_SERVER_THREAD_LAN        ((void *)1) // start argument of a LAN server

// How far the hosting thread has come: the menus connect their own client
// only once the thread has opened its server.
enum { GLZ_SERVER_STARTING = 0, GLZ_SERVER_OPEN = 1, GLZ_SERVER_FAILED = -1 };

extern int glz_network_port;         // GLZ_NETWORK_PORT; tests run side by side on ports of their own
extern SORVIK_SERVER *glz_server;    // the hosted server; NULL when not hosting
extern SORVIK_GAME *glz_server_game; // the server's network game
extern int glz_server_ticker;        // server ticks since the last master-server update
// "%d/%d" last reported, the hosting thread's own (the poll thread gets the
// counts inside its update event)
extern char glz_server_capacity[GLZ_SERVER_CAPACITY_SIZE];
extern char *glz_server_key;               // registration key; NULL when not registered
extern std::atomic<int> glz_server_status; // GLZ_SERVER_*
extern ALLEGRO_THREAD *glz_server_poll_thread;
extern ALLEGRO_EVENT_SOURCE glz_server_poll_event_source;

void *glz_server_thread_proc(ALLEGRO_THREAD *thread, void *arg);
void *glz_server_poll_thread_proc(ALLEGRO_THREAD *thread, void *arg);
int glz_server_callback(ENetEvent *event);
int glz_server_game_channel_callback(SORVIK_MESSAGE *message);

// Starts the hosting thread (`arg` NULL: public) and waits until its server
// is open; false, with nothing left running, when it did not open.
bool glz_start_server_thread(void *arg);
// Asks the hosting thread to stop, waits for it and forgets it.
void glz_stop_server_thread(void);
// The address this program's own client connects from (its socket, bound on
// loopback): the hosting thread's server takes that one connection as its
// own machine's (sorvik_set_server_own_client). NULL forgets it.
void glz_server_trust_own_client(const ENetAddress *local);

// ---- network menus ----

struct KVNET_SERVER_LIST;
struct KVNET_SERVER_LIST_ENTRY;
extern struct KVNET_SERVER_LIST *glz_server_list; // last fetched public list, kept between visits
// Builds the server list menu from glz_server_list: the page
// glz_server_list_page of the rows that can be offered (those with an
// address), each cut to the visible width, below the logo, with a page item
// when there are more; false, with a refusal, when no row can be offered.
// The list itself is fetched beside the game by "Join Game".
bool glz_create_server_list_menu(void);
extern int glz_server_list_page;
// The list entry of each element of the server list menu (-1: none).
extern int glz_server_list_row[KVF_GUI_MAX_ELEMENTS];
// Rows one page of the server list shows on the current screen.
int glz_server_list_rows_per_page(void);
// A row's caption "name (capacity)": bytes that are not UTF-8 shown as "?",
// cut between characters to `width` pixels of the list's font.
void glz_server_list_caption(const struct KVNET_SERVER_LIST_ENTRY *entry, float width, char *out, size_t size);
// Once per menu tick: hands over a finished list query or connection
// attempt, opens the role's menu once the server answered the hello, or
// gives either up when its wait menu was left.
void glz_network_menu_logic(void);
// Escape over a match whose server has gone silent: the session ends as
// Disconnect (or, hosting, Close Server) ends it.
void glz_leave_silent_server(void);
// Milliseconds a join waits for its connection (the library's own limit).
extern int glz_join_timeout_ms;
// Abandons the request under way and waits for every worker to end (the
// program's exit).
void glz_abandon_network_requests(void);
int glz_menu_proc_play_online_join_connect(void *data, int element, KVF_GUI *gui);
