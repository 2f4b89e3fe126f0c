// The hosting thread: the library's server with its own network game, ticked
// by a 60 Hz timer of its own; a public server is registered with the master
// server and kept up to date by the poll thread, so that slow HTTP requests
// never delay a tick. The server's callbacks count joins and leaves for the
// next update and relay the game's typing messages.
#include "game/network/server.h"
#include "game/network/link.h"

#include "game/config.h"
#include "game/network/network.h"
#include "game/tables.h"
#include "game/world/message.h"
#include "kvnet/kvnet.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int glz_network_port = GLZ_NETWORK_PORT;
SORVIK_SERVER *glz_server = NULL;
SORVIK_GAME *glz_server_game = NULL;
int glz_server_ticker = 0;
char glz_server_capacity[GLZ_SERVER_CAPACITY_SIZE];
char *glz_server_key = NULL;
std::atomic<int> glz_server_status{GLZ_SERVER_STARTING};
ALLEGRO_THREAD *glz_server_poll_thread = NULL;
ALLEGRO_EVENT_SOURCE glz_server_poll_event_source;
ALLEGRO_THREAD *glz_server_thread = NULL;

// The own client's address, host and port packed (0: none): named by the
// main thread before its connection sends anything, and taken by the hosting
// thread at its next tick, which says so in the second.
static std::atomic<uint64_t> glz_own_client_address{0};
static std::atomic<uint64_t> glz_own_client_taken{0};

void glz_server_trust_own_client(const ENetAddress *local)
{
    uint64_t packed = local && local->port ? ((uint64_t)local->host << 16) | local->port : 0;
    glz_own_client_address.store(packed);
    // The connect must find the server knowing it: the attempt waits for the
    // hosting thread's tick (a server that is not ticking fails the connect).
    double until = al_get_time() + GLZ_SERVER_OPEN_WAIT;
    while (packed && glz_own_client_taken.load() != packed && glz_server_status == GLZ_SERVER_OPEN &&
           al_get_time() < until)
        al_rest(0.001);
}

// Hands a newly named own client's address to the server, on the hosting
// thread.
static void server_take_own_client(void)
{
    uint64_t packed = glz_own_client_address.load();
    if (packed == glz_own_client_taken.load())
        return;
    ENetAddress own;
    own.host = (enet_uint32)(packed >> 16);
    own.port = (enet_uint16)(packed & 0xffff);
    sorvik_set_server_own_client(glz_server, &own);
    glz_own_client_taken.store(packed);
}

// The poll thread's queue, registered with the event source before the poll
// thread starts, so that the first tick's update cannot be missed.
static ALLEGRO_EVENT_QUEUE *glz_server_poll_queue = NULL;
// Raised by the hosting thread when hosting stops: the poll thread's request
// in flight (registration or update) ends at once, whatever the master does.
static std::atomic<int> glz_server_poll_abort{0};

// A green server notice on the message list (its mutex makes this safe from
// the hosting thread).
static void server_notice(const char *text)
{
    if (!glz_messages)
        return;
    float width = kvf_default_view ? kvf_default_view->right - kvf_default_view->left : 960.0f;
    glz_add_message(glz_messages, text, glz_font[GLZ_FONT_FIGED], al_map_rgba_f(0, 1, 0, 1), 300, width, 0);
}

int glz_server_callback(ENetEvent *event)
{
    if (!glz_server_game || !event)
        return 1;
    char text[64];
    int slot = sorvik_get_client_from_peer(glz_server, event->peer);
    if (event->type == ENET_EVENT_TYPE_CONNECT) {
        snprintf(text, sizeof(text), "Client %d connected.", slot);
        server_notice(text);
    } else if (event->type == ENET_EVENT_TYPE_DISCONNECT) {
        snprintf(text, sizeof(text), "Client %d disconnected.", slot);
        server_notice(text);
        // Why: ENet's last view of the peer (a time-out has reset the peer
        // itself by now) and how regularly this thread ticked.
        bool known = slot >= 0 && slot < GLZ_SERVER_CONNECTIONS;
        glz_report_link("disconnect", slot, known ? &glz_server_link[slot] : NULL, &glz_server_ticks);
        if (known)
            glz_server_link[slot].taken = glz_server_link[slot].late = false;
        glz_server_ticker = 0;
    }
    return 1;
}

// Connected clients with players or watching.
static bool is_participant(const SORVIK_CLIENT *c) { return c && c->peer && (c->players > 0 || c->watching != 0); }

int glz_server_game_channel_callback(SORVIK_MESSAGE *message)
{
    if (!message || !glz_server || !glz_server_game)
        return 1;
    if (message->type == SORVIK_GAME_MESSAGE_CONNECT || message->type == SORVIK_GAME_MESSAGE_DISCONNECT) {
        glz_server_ticker = 0; // the next tick updates the master server
        return 1;
    }
    if (message->type != GLZ_GAME_MESSAGE_TYPING && message->type != GLZ_GAME_MESSAGE_TYPING_DONE)
        return 1;
    int sender = message->event ? sorvik_get_client_from_peer(glz_server, message->event->peer) : -1;
    if (sender < 0)
        return 1;
    // [c count][c slot] x count: the sender's playing slots, ascending.
    unsigned char payload[1 + 16];
    int count = 0;
    for (int i = 0; i < glz_server_game->players && count < 16; i++) {
        SORVIK_GAME_PLAYER *p = glz_server_game->player[i];
        if (p && p->playing && p->client == sender)
            payload[1 + count++] = (unsigned char)i;
    }
    payload[0] = (unsigned char)count;
    for (int i = 0; i < glz_server->max_clients; i++) {
        if (!is_participant(glz_server->client[i]))
            continue;
        ENetPacket *packet = sorvik_build_packet(message->type, payload, 1 + count);
        if (packet)
            sorvik_send_server_packet(glz_server, i, SORVIK_CHANNEL_GAME, packet);
    }
    return 1;
}

// ---- master server ----

void *glz_server_poll_thread_proc(ALLEGRO_THREAD *thread, void *arg)
{
    (void)arg;
    kvnet_set_thread_abort(&glz_server_poll_abort);
    char url[KVNET_URL_SIZE];
    // Registration happens here, not on the hosting thread: the server ticks
    // from the start while the request runs.
    char *key = NULL;
    if (glz_master_server_url(KVNET_POLL_PATH, url, sizeof(url))) {
        const char *answer =
            kvnet_register_server(url, glz_network_port, GLZ_GAME_ID, GLZ_VERSION, glz_server_name, NULL, 0);
        if (answer)
            key = strdup(answer);
    }
    glz_server_key = key;
    // A registration cut short by the end of hosting says nothing.
    if (!key && !glz_server_poll_abort)
        server_notice("Server is not public!");
    while (!al_get_thread_should_stop(thread)) {
        ALLEGRO_EVENT event;
        al_wait_for_event(glz_server_poll_queue, &event);
        if (al_get_thread_should_stop(thread))
            break;
        if (event.type == GLZ_SERVER_EVENT_UPDATE && key) {
            // The counts travel in the event itself: nothing the hosting
            // thread writes later is read here.
            char capacity[GLZ_SERVER_CAPACITY_SIZE];
            snprintf(capacity, sizeof(capacity), "%d/%d", (int)event.user.data1, (int)event.user.data2);
            kvnet_update_server(url, glz_network_port, key, capacity);
        }
    }
    // The removal is tried once more with its own short limit: the player
    // waits for it.
    kvnet_set_thread_abort(NULL);
    if (key) {
        kvnet_set_thread_timeout(GLZ_SERVER_REMOVE_TIMEOUT_MS);
        kvnet_unregister_server(url, glz_network_port, key);
        kvnet_set_thread_timeout(0);
    }
    glz_server_key = NULL;
    free(key);
    return NULL;
}

static void emit_poll_event(int type, int player_count = 0, int players = 0)
{
    ALLEGRO_EVENT event;
    memset(&event, 0, sizeof(event));
    event.user.type = (unsigned int)type;
    event.user.data1 = (intptr_t)player_count;
    event.user.data2 = (intptr_t)players;
    al_emit_user_event(&glz_server_poll_event_source, &event, NULL);
}

// Starts the poll thread of a public server; false when it cannot run (the
// server then stays unlisted).
static bool start_poll_thread(void)
{
    al_init_user_event_source(&glz_server_poll_event_source);
    glz_server_poll_abort = 0;
    glz_server_poll_queue = al_create_event_queue();
    if (glz_server_poll_queue)
        glz_server_poll_thread = al_create_thread(glz_server_poll_thread_proc, NULL);
    if (!glz_server_poll_thread) {
        if (glz_server_poll_queue)
            al_destroy_event_queue(glz_server_poll_queue);
        glz_server_poll_queue = NULL;
        al_destroy_user_event_source(&glz_server_poll_event_source);
        server_notice("Server is not public!");
        return false;
    }
    al_register_event_source(glz_server_poll_queue, &glz_server_poll_event_source);
    al_start_thread(glz_server_poll_thread);
    return true;
}

static void stop_poll_thread(void)
{
    if (!glz_server_poll_thread)
        return;
    al_set_thread_should_stop(glz_server_poll_thread);
    glz_server_poll_abort = 1;
    emit_poll_event(GLZ_SERVER_EVENT_CLOSE);
    glz_join_thread(&glz_server_poll_thread);
    al_destroy_event_queue(glz_server_poll_queue);
    glz_server_poll_queue = NULL;
    al_destroy_user_event_source(&glz_server_poll_event_source);
}

// ---- the hosting thread ----

static void close_server(void)
{
    if (glz_server) {
        sorvik_close_server(glz_server);
        sorvik_destroy_server(glz_server);
    }
    if (glz_server_game)
        sorvik_destroy_game(glz_server_game);
    glz_server = NULL;
    glz_server_game = NULL;
}

void *glz_server_thread_proc(ALLEGRO_THREAD *thread, void *arg)
{
    bool lan = arg != NULL;
    glz_server = sorvik_create_server();
    if (glz_server) {
        sorvik_set_server_global_callback(glz_server, glz_server_callback);
        sorvik_set_server_channel_callback(glz_server, SORVIK_CHANNEL_GAME, glz_server_game_channel_callback);
        glz_server_game = sorvik_create_game(GLZ_NETWORK_GAME_NAME, 0, 16, 4, NULL);
    }
    if (glz_server_game)
        sorvik_setup_game_controllers(glz_server_game, GLZ_NETWORK_BUTTONS, 0, GLZ_SERVER_GAME_FRAMES);
    if (!glz_server_game ||
        !sorvik_open_game_server(glz_server_game, glz_server, glz_network_port, GLZ_SERVER_CONNECTIONS)) {
        close_server();
        glz_server_status = GLZ_SERVER_FAILED;
        return NULL;
    }
    ALLEGRO_TIMER *timer = al_create_timer(GLZ_SERVER_TICK);
    ALLEGRO_EVENT_QUEUE *queue = al_create_event_queue();
    if (!timer || !queue) {
        if (timer)
            al_destroy_timer(timer);
        if (queue)
            al_destroy_event_queue(queue);
        close_server();
        glz_server_status = GLZ_SERVER_FAILED;
        return NULL;
    }
    bool listed = !lan && start_poll_thread();
    server_notice("Server is now open.");
    al_register_event_source(queue, al_get_timer_event_source(timer));
    glz_server_ticker = 0;
    glz_tick_gap_reset(&glz_server_ticks);
    for (int i = 0; i < GLZ_SERVER_CONNECTIONS; i++)
        glz_server_link[i].taken = false;
    al_start_timer(timer);
    glz_server_status = GLZ_SERVER_OPEN;
    while (!al_get_thread_should_stop(thread)) {
        ALLEGRO_EVENT event;
        // A timed wait, so that a request to stop is seen even if a tick is late.
        if (!al_wait_for_event_timed(queue, &event, 0.1f))
            continue;
        if (al_get_thread_should_stop(thread))
            break;
        if (event.type != ALLEGRO_EVENT_TIMER)
            continue;
        // A thread held up finds every tick it missed queued: beyond a short
        // catch-up they are skipped, and the match goes on from where it stood.
        if (al_get_timer_count(timer) - event.timer.count > GLZ_SERVER_CATCH_UP_TICKS)
            continue;
        glz_tick_gap_tick(&glz_server_ticks, "server");
        server_take_own_client();
        glz_take_server_links(glz_server);
        sorvik_poll_server(glz_server);
        sorvik_update_game_server(glz_server, glz_server_game);
        if (listed && glz_server_ticker % GLZ_SERVER_UPDATE_TICKS == 0) {
            // The hosting thread's own record of what it last reported.
            snprintf(glz_server_capacity, sizeof(glz_server_capacity), "%d/%d", glz_server_game->player_count,
                     glz_server_game->players);
            emit_poll_event(GLZ_SERVER_EVENT_UPDATE, glz_server_game->player_count, glz_server_game->players);
        }
        glz_server_ticker++;
    }
    if (listed)
        stop_poll_thread(); // it removes the entry from the master server
    al_destroy_event_queue(queue);
    al_destroy_timer(timer);
    close_server();
    server_notice("Server closed.");
    return NULL;
}

bool glz_start_server_thread(void *arg)
{
    glz_stop_server_thread();                          // never two servers, never an orphaned thread
    glz_own_client_address = glz_own_client_taken = 0; // the new server's own client is yet to connect
    glz_server_status = GLZ_SERVER_STARTING;
    glz_server_thread = al_create_thread(glz_server_thread_proc, arg);
    if (!glz_server_thread)
        return false;
    al_start_thread(glz_server_thread);
    // Hosting is confirmed by the thread itself, not by whatever answers on the port.
    double until = al_get_time() + GLZ_SERVER_OPEN_WAIT;
    while (glz_server_status == GLZ_SERVER_STARTING && al_get_time() < until)
        al_rest(0.005);
    if (glz_server_status != GLZ_SERVER_OPEN) {
        glz_stop_server_thread();
        return false;
    }
    return true;
}

void glz_stop_server_thread(void) { glz_join_thread(&glz_server_thread); }
