// The network menus: the network id, hosting a public or a LAN game on the
// hosting thread with this program's own client connected to it, joining by
// address or from the master server's list, and leaving again.
#include "game/interface/menu.h"

#include "game/config.h"
#include "game/glz.h"
#include "game/interface/setup.h"
#include "game/network/network.h"
#include "game/network/server.h"
#include "game/probe.h"
#include "game/tables.h"
#include "game/world/message.h"
#include "kvnet/kvnet.h"

#include <stdio.h>
#include <string.h>

#include <atomic>
#include <new>

#define GLZ_SERVER_LIST_STEP      24                           // pixels from one row to the next
#define GLZ_SERVER_LIST_MARGIN    16                           // pixels kept free at the logo and the visible edges
#define GLZ_SERVER_LIST_PAGE_ROWS 64                           // rows of one page at most (a GUI holds 128 elements)
#define GLZ_SERVER_LIST_TEXT      (KVNET_SERVER_NAME_SIZE + 4) // a cleaned name or capacity with "..."
#define GLZ_SERVER_LIST_ROW       (2 * GLZ_SERVER_LIST_TEXT + 16)
#define GLZ_MENU_LOGO_HEIGHT      110 // the menu logo's height when it is not loaded

KVNET_SERVER_LIST *glz_server_list = NULL;

static void text_entry_on(const char *text) { glz_start_text_entry(GLZ_TEXT_ENTRY_MENU, text); }

static void store_network_setting(const char *key, const char *value)
{
    if (glz_config)
        al_set_config_value(glz_config, "Network Settings", key, value);
}

int glz_menu_proc_main_play_network(void *, int, KVF_GUI *)
{
    glz_menu_sound(GLZ_SAMPLE_MENU_ENTER);
    glz_select_menu(GLZ_MENU_NETPLAY);
    return 1;
}

static int play_network(int menu)
{
    glz_menu_sound(GLZ_SAMPLE_MENU_ENTER);
    if (glz_network_id[0]) {
        glz_select_menu(menu);
        return 1;
    }
    glz_select_menu(GLZ_MENU_NETWORK_ID);
    text_entry_on(glz_network_id);
    return 1;
}

// Online play needs a master server; without one the player is told where to set it.
int glz_menu_proc_main_play_online(void *, int, KVF_GUI *)
{
    if (!glz_master_server_ready()) {
        glz_menu_sound(GLZ_SAMPLE_MENU_ENTER);
        return 1;
    }
    return play_network(GLZ_MENU_ONLINE);
}
int glz_menu_proc_main_play_lan(void *, int, KVF_GUI *) { return play_network(GLZ_MENU_LAN); }

int glz_menu_proc_network_id_ok(void *, int, KVF_GUI *)
{
    glz_menu_sound(GLZ_SAMPLE_MENU_ENTER);
    glz_select_menu(GLZ_MENU_ONLINE);
    snprintf(glz_network_id, sizeof(glz_network_id), "%s", glz_entered_text);
    store_network_setting("ID", glz_network_id);
    glz_entering_text = GLZ_TEXT_ENTRY_OFF;
    return 1;
}

int glz_menu_proc_play_online_host(void *, int, KVF_GUI *)
{
    glz_menu_sound(GLZ_SAMPLE_MENU_ENTER);
    text_entry_on(glz_server_name[0] ? glz_server_name : "Unnamed Host");
    glz_select_menu(GLZ_MENU_HOST_NAME);
    glz_menu_joystick_disabled = true;
    return 1;
}

// ---- the hello's answer ----
//
// A connection stands before the server has accepted this program's hello;
// until its answer the network game has no client, and every request (Play's
// player setup among them) would take the local path. So the role's menu
// opens only once the answer came; meanwhile the wait menu says so, and its
// Back gives the connection up.

static void show_wait_menu(const char *text);

// Global callback of the host's own client: its link lost (its server
// dropped it, or closed) ends the session as a joined client's does, and the
// server, which nobody on this machine can reach any more, closes.
static int own_client_callback(ENetEvent *event)
{
    if (!event || event->type != ENET_EVENT_TYPE_DISCONNECT)
        return 1;
    glz_client_callback(event);
    glz_stop_server_thread();
    return 1;
}

// Connects this program's own client to the server just opened on this
// machine, from a loopback socket whose address the server is told first:
// that connection alone is its own machine's, never dropped as a lost one.
static bool connect_own_client(void)
{
    glz_session_drop();
    SORVIK_CLIENT *client = sorvik_create_client();
    if (!client)
        return false;
    ENetAddress local;
    bool connected = sorvik_begin_own_client_connection(client, glz_network_port, &local);
    if (connected) {
        glz_server_trust_own_client(&local);
        connected = sorvik_finish_client_connection(client);
    }
    if (!connected) {
        glz_server_trust_own_client(NULL);
        sorvik_destroy_client(client);
        return false;
    }
    sorvik_greet_game_server(glz_client_game, client);
    glz_session_connected(client, GLZ_MENU_HOST);
    for (int i = 0; glz_client_game && i < glz_client_game->players && i < GLZ_MAX_PLAYERS; i++)
        glz_player[i].setup_step = GLZ_PLAYER_SETUP_PROFILE;
    sorvik_set_client_screen_name(glz_client, glz_network_id);
    sorvik_watch_game(glz_client_game);
    sorvik_set_client_chat_callback(glz_client, glz_chat_callback);
    sorvik_set_client_global_callback(glz_client, own_client_callback);
    return true;
}

// Hosts a public game (`lan` false) or a LAN game.
static int host(bool lan)
{
    glz_menu_joystick_disabled = false;
    glz_entering_text = GLZ_TEXT_ENTRY_OFF;
    glz_menu_sound(GLZ_SAMPLE_MENU_ENTER);
    glz_stop_timer();
    // A LAN game keeps the saved server name: only a public game names itself.
    if (!lan)
        snprintf(glz_server_name, sizeof(glz_server_name), "%s", glz_entered_text);
    glz_session_drop(); // its server is about to be replaced
    if (!glz_start_server_thread(lan ? GLZ_SERVER_THREAD_LAN : NULL)) {
        glz_menu_refuse("Unable to start the server.");
    } else if (connect_own_client()) {
        show_wait_menu("Opening the server...");
    } else {
        glz_stop_server_thread();
        glz_menu_refuse("Failed to connect to server.");
    }
    store_network_setting("Server Name", glz_server_name);
    glz_start_timer();
    return 1;
}

int glz_menu_proc_host_name_ok(void *, int, KVF_GUI *) { return host(false); }
int glz_menu_proc_play_lan_host(void *, int, KVF_GUI *) { return host(true); }

int glz_menu_proc_play_lan_join(void *, int, KVF_GUI *)
{
    glz_menu_sound(GLZ_SAMPLE_MENU_ENTER);
    glz_select_menu(GLZ_MENU_HOST_IP);
    text_entry_on("");
    glz_menu_joystick_disabled = true;
    return 1;
}

// After a connection to a remote server (named `name`): its callbacks, and
// its menu once it answered the hello.
static void joined(const char *name)
{
    sorvik_set_client_screen_name(glz_client, glz_network_id);
    sorvik_watch_game(glz_client_game);
    sorvik_set_client_chat_callback(glz_client, glz_chat_callback);
    sorvik_set_client_global_callback(glz_client, glz_client_callback);
    glz_entering_text = GLZ_TEXT_ENTRY_OFF;
    char line[GLZ_TEXT_SIZE + 32];
    snprintf(line, sizeof(line), "Connecting to %s...", name);
    show_wait_menu(line);
}

static bool begin_join(const char *address, const char *name, bool refuse);

// A typed address, joined beside the game like a listed server; `refuse`
// says "Failed to connect to server." when no connection comes.
static void join_typed_address(bool refuse)
{
    char address[GLZ_TEXT_SIZE];
    snprintf(address, sizeof(address), "%s", glz_entered_text);
    glz_player_setup_reset();
    if (!begin_join(address, address, refuse) && refuse)
        glz_menu_refuse("Failed to connect to server.");
}

int glz_menu_proc_host_ip_ok(void *, int, KVF_GUI *)
{
    glz_menu_sound(GLZ_SAMPLE_MENU_ENTER);
    glz_entering_text = GLZ_TEXT_ENTRY_OFF;
    glz_menu_joystick_disabled = false;
    join_typed_address(true);
    return 1;
}

int glz_menu_proc_play_online_join_connect(void *, int, KVF_GUI *)
{
    join_typed_address(false);
    return 1;
}

// ---- requests beside the game ----
//
// The server list query and a join (of a listed server or of a typed
// address, whose name is resolved there too) run on a worker thread each,
// while the game goes on drawing a wait menu that says what is under way.
// Leaving that menu (Back) abandons the request: the worker is told to give
// up, and the main thread joins it and frees what it made once it has
// ended, so that a late reply is never used and a worker never writes into
// freed state. Only the main thread frees a task.

enum { GLZ_TASK_LIST = 0, GLZ_TASK_JOIN = 1 };

// How a join ended, as the probe's join line names it.
enum {
    GLZ_JOIN_CONNECTED = 0,
    GLZ_JOIN_NO_ADDRESS, // the address could not be read or was not found
    GLZ_JOIN_NO_SOCKET,  // no socket could be made
    GLZ_JOIN_NO_PEER,    // the library had no connection to start
    GLZ_JOIN_REFUSED,    // the attempt was ended by the other side (or by ENet's own limit)
    GLZ_JOIN_NO_ANSWER,  // no connection within the join's time
    GLZ_JOIN_ABANDONED,  // the wait menu was left first
    GLZ_JOIN_CAUSES
};
static const char *const glz_join_cause[GLZ_JOIN_CAUSES] = {"connected", "no-address", "no-socket", "no-peer",
                                                            "refused",   "no-answer",  "abandoned"};

typedef struct GLZ_NETWORK_TASK {
    int kind; // GLZ_TASK_*
    ALLEGRO_THREAD *thread;
    std::atomic<int> abandoned;       // raised by the main thread: give up, the result is not wanted
    std::atomic<int> done;            // raised by the worker as its last step
    char url[KVNET_URL_SIZE];         // list: the query address
    char address[KVNET_ADDRESS_SIZE]; // join: the host
    int port;                         // join: the port
    char name[KVNET_ADDRESS_SIZE];    // join: what the wait menu calls the server
    int refuse;                       // join: 1 when a failed connection is refused with a notice
    int timeout;                      // join: ms to wait for the connection
    KVNET_SERVER_LIST *list;          // list: the fetched list, NULL when the query failed
    SORVIK_CLIENT *client;            // join: the client, made by the main thread
    int connected;                    // join: 1 when the connection was made
    int took_ms;                      // join: how long the attempt took
    int cause;                        // join: GLZ_JOIN_*, how it ended
    double started;                   // join: al_get_time() when it began
} GLZ_NETWORK_TASK;

#define GLZ_RETIRED_TASKS 8 // abandoned tasks whose workers may still run

int glz_join_timeout_ms = SORVIK_CONNECT_TIMEOUT;

static GLZ_NETWORK_TASK *glz_network_task = NULL;                  // the request the wait menu shows
static GLZ_NETWORK_TASK *glz_retired_task[GLZ_RETIRED_TASKS] = {}; // abandoned, not yet joined

static void *list_task_proc(ALLEGRO_THREAD *, void *arg)
{
    GLZ_NETWORK_TASK *task = (GLZ_NETWORK_TASK *)arg;
    kvnet_set_thread_abort(&task->abandoned);
    task->list = kvnet_get_server_list(task->url, GLZ_GAME_ID, GLZ_VERSION);
    kvnet_set_thread_abort(NULL);
    task->done = 1;
    return NULL;
}

static void *join_task_proc(ALLEGRO_THREAD *, void *arg)
{
    GLZ_NETWORK_TASK *task = (GLZ_NETWORK_TASK *)arg;
    double start = al_get_time();
    int failure = 0;
    task->cause = GLZ_JOIN_NO_ANSWER;
    if (sorvik_begin_client_connection(task->client, task->address, task->port, &failure)) {
        // The library's own wait, in its short steps (the abandon flag is
        // looked at between them), timed by the clock: a loaded machine
        // stretches the steps, never shortens the wait.
        while (!task->abandoned && (al_get_time() - start) * 1000.0 < task->timeout) {
            int r = sorvik_wait_client_connection(task->client, SORVIK_CONNECT_WAIT_STEP);
            if (r != 0) {
                task->connected = r == 1;
                task->cause = r == 1 ? GLZ_JOIN_CONNECTED : GLZ_JOIN_REFUSED;
                break;
            }
        }
    } else {
        task->cause = failure == SORVIK_CONNECT_NO_ADDRESS  ? GLZ_JOIN_NO_ADDRESS
                      : failure == SORVIK_CONNECT_NO_SOCKET ? GLZ_JOIN_NO_SOCKET
                                                            : GLZ_JOIN_NO_PEER;
    }
    task->took_ms = (int)((al_get_time() - start) * 1000.0 + 0.5);
    task->done = 1;
    return NULL;
}

// Joins an ended worker and frees its task with whatever it made.
static void free_task(GLZ_NETWORK_TASK *task)
{
    if (!task)
        return;
    if (task->thread) {
        al_join_thread(task->thread, NULL);
        al_destroy_thread(task->thread);
    }
    kvnet_destroy_server_list(task->list);
    if (task->client)
        sorvik_destroy_client(task->client); // disconnects a connection nobody wants
    delete task;
}

// Frees the abandoned tasks whose workers have ended; with `wait`, all of
// them (the workers give up within moments).
static void reap_tasks(bool wait)
{
    for (int i = 0; i < GLZ_RETIRED_TASKS; i++) {
        if (glz_retired_task[i] && (wait || glz_retired_task[i]->done)) {
            free_task(glz_retired_task[i]);
            glz_retired_task[i] = NULL;
        }
    }
}

static void abandon_task(void)
{
    GLZ_NETWORK_TASK *task = glz_network_task;
    if (!task)
        return;
    glz_network_task = NULL;
    task->abandoned = 1;
    // The join ends here as the menus take it, whatever its worker still does.
    if (task->kind == GLZ_TASK_JOIN) {
        glz_probe_join(false, (int)((al_get_time() - task->started) * 1000.0 + 0.5), glz_join_cause[GLZ_JOIN_ABANDONED],
                       task->address);
        glz_session_tell(GLZ_SESSION_JOIN_FAILED);
    }
    for (int i = 0; i < GLZ_RETIRED_TASKS; i++) {
        if (!glz_retired_task[i]) {
            glz_retired_task[i] = task;
            return;
        }
    }
    free_task(task); // no room to keep it: wait for it here
}

// Starts a task's worker; false (the task freed) when it cannot run.
static bool start_task(GLZ_NETWORK_TASK *task)
{
    abandon_task();
    reap_tasks(false);
    task->thread = al_create_thread(task->kind == GLZ_TASK_LIST ? list_task_proc : join_task_proc, task);
    if (!task->thread) {
        free_task(task);
        return false;
    }
    glz_network_task = task;
    al_start_thread(task->thread);
    return true;
}

static GLZ_NETWORK_TASK *new_task(int kind)
{
    GLZ_NETWORK_TASK *task = new (std::nothrow) GLZ_NETWORK_TASK();
    if (task)
        task->kind = kind;
    return task;
}

void glz_abandon_network_requests(void)
{
    abandon_task();
    reap_tasks(true);
}

// ---- fitting texts to the screen ----

// Length of the valid UTF-8 sequence at s (n bytes left), 0 when the byte
// there does not start one.
static int utf8_sequence(const unsigned char *s, size_t n)
{
    unsigned char c = s[0];
    if (c < 0x80)
        return 1;
    int length;
    unsigned char lo = 0x80, hi = 0xBF; // the second byte's range
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0)
            lo = 0xA0;
        if (c == 0xED)
            hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0)
            lo = 0x90;
        if (c == 0xF4)
            hi = 0x8F;
    } else {
        return 0;
    }
    if ((size_t)length > n || s[1] < lo || s[1] > hi)
        return 0;
    for (int i = 2; i < length; i++)
        if (s[i] < 0x80 || s[i] > 0xBF)
            return 0;
    return length;
}

// Copies `text` into out (out_size bytes) whole characters at a time: a byte
// that is not valid UTF-8 and a control character each become "?". Returns
// the length written.
static size_t clean_text(const char *text, char *out, size_t out_size)
{
    const unsigned char *s = (const unsigned char *)(text ? text : "");
    size_t n = strlen((const char *)s), i = 0, o = 0;
    while (i < n) {
        int length = utf8_sequence(s + i, n - i);
        bool plain = length > 0 && !(length == 1 && (s[i] < 0x20 || s[i] == 0x7F));
        size_t take = plain ? (size_t)length : 1;
        if (o + (plain ? take : 1) + 1 > out_size)
            break;
        if (plain)
            memcpy(out + o, s + i, take);
        else
            out[o] = '?';
        o += plain ? take : 1;
        i += take;
    }
    if (out_size > 0)
        out[o] = '\0';
    return o;
}

static float text_width(ALLEGRO_FONT *font, const char *text)
{
    return font ? (float)al_get_text_width(font, text) : 8.0f * (float)strlen(text);
}

// Cuts the clean text `text` (in place) to what fits `width` pixels in
// `font`, ending a cut text in "..."; never inside a character.
static void fit_text(ALLEGRO_FONT *font, char *text, size_t size, float width)
{
    if (text_width(font, text) <= width || size < 4)
        return;
    // Character starts of the text; the longest prefix that fits with the
    // ellipsis is found by halving.
    size_t n = strlen(text);
    size_t starts[GLZ_SERVER_LIST_TEXT];
    size_t count = 0;
    for (size_t i = 0; i < n && count < GLZ_SERVER_LIST_TEXT; i++)
        if (((unsigned char)text[i] & 0xC0) != 0x80)
            starts[count++] = i;
    char probe[GLZ_SERVER_LIST_TEXT + 4];
    size_t lo = 0, hi = count; // prefixes of lo characters fit; of hi + 1 and more do not
    while (lo < hi) {
        size_t mid = (lo + hi + 1) / 2;
        size_t bytes = mid < count ? starts[mid] : n;
        memcpy(probe, text, bytes);
        memcpy(probe + bytes, "...", 4);
        if (text_width(font, probe) <= width)
            lo = mid;
        else
            hi = mid - 1;
    }
    size_t bytes = lo < count ? starts[lo] : n;
    if (bytes + 4 > size)
        bytes = 0;
    memcpy(text + bytes, "...", 4);
}

// ---- the server list menu ----

int glz_server_list_page = 0;                  // page of the list shown
int glz_server_list_row[KVF_GUI_MAX_ELEMENTS]; // list entry of each element of the menu, -1 for none

// Entries that can be offered: a row needs an address to connect to.
static bool offered(const KVNET_SERVER_LIST_ENTRY *e) { return e && e->address[0]; }

static ALLEGRO_FONT *list_font(void) { return glz_font[GLZ_FONT_COMIC_16]; }

// The band the rows use: below the logo, above the bottom line that holds
// the page item, within what is visible.
static void list_band(float *top, float *bottom)
{
    float view_top = kvf_default_view ? kvf_default_view->top : 0.0f;
    float logo = glz_bitmap[GLZ_BITMAP_MENU_LOGO] ? (float)al_get_bitmap_height(glz_bitmap[GLZ_BITMAP_MENU_LOGO])
                                                  : (float)GLZ_MENU_LOGO_HEIGHT;
    *top = (logo > view_top ? logo : view_top) + GLZ_SERVER_LIST_MARGIN;
    *bottom = glz_menu_view_bottom() - 2.0f * GLZ_SERVER_LIST_STEP;
}

int glz_server_list_rows_per_page(void)
{
    float top, bottom;
    list_band(&top, &bottom);
    int rows = (int)((bottom - top) / GLZ_SERVER_LIST_STEP);
    if (rows > GLZ_SERVER_LIST_PAGE_ROWS)
        rows = GLZ_SERVER_LIST_PAGE_ROWS;
    return rows < 1 ? 1 : rows;
}

// The caption of a row, "name (capacity)", cut to `width` pixels.
void glz_server_list_caption(const KVNET_SERVER_LIST_ENTRY *e, float width, char *out, size_t size)
{
    ALLEGRO_FONT *font = list_font();
    char name[GLZ_SERVER_LIST_TEXT];
    char capacity[GLZ_SERVER_LIST_TEXT];
    clean_text(e->name[0] ? e->name : "Unnamed Host", name, sizeof(name));
    clean_text(e->capacity, capacity, sizeof(capacity));
    // The capacity keeps at most a third of the row; the name gets the rest.
    fit_text(font, capacity, sizeof(capacity), width / 3.0f);
    char tail[GLZ_SERVER_LIST_TEXT + 4];
    if (capacity[0])
        snprintf(tail, sizeof(tail), " (%s)", capacity);
    else
        tail[0] = '\0';
    fit_text(font, name, sizeof(name), width - text_width(font, tail));
    snprintf(out, size, "%s%s", name, tail);
}

static int page_proc(void *, int, KVF_GUI *)
{
    glz_menu_sound(GLZ_SAMPLE_MENU_RIGHT);
    glz_server_list_page++;
    glz_create_server_list_menu();
    // The page item stays selected, so that the next press turns on.
    KVF_GUI *menu = glz_menu[GLZ_MENU_SERVER_LIST];
    for (int i = 0; menu && i < menu->elements; i++)
        if (menu->element[i].proc == page_proc)
            menu->selected = i;
    return 1;
}

bool glz_create_server_list_menu(void)
{
    if (glz_menu[GLZ_MENU_SERVER_LIST]) {
        kvf_destroy_gui(glz_menu[GLZ_MENU_SERVER_LIST]);
        glz_menu[GLZ_MENU_SERVER_LIST] = NULL;
    }
    for (int i = 0; i < KVF_GUI_MAX_ELEMENTS; i++)
        glz_server_list_row[i] = -1;
    int offer[KVNET_MAX_SERVERS];
    int count = 0;
    for (int j = 0; glz_server_list && j < glz_server_list->entries && j < KVNET_MAX_SERVERS; j++)
        if (offered(glz_server_list->entry[j]))
            offer[count++] = j;
    if (count == 0) {
        glz_menu_refuse("No public servers available.");
        return false;
    }
    KVF_GUI *menu = kvf_create_gui(0, 0);
    if (!menu)
        return false;
    glz_menu[GLZ_MENU_SERVER_LIST] = menu;
    int per_page = glz_server_list_rows_per_page();
    int pages = (count + per_page - 1) / per_page;
    if (glz_server_list_page < 0 || glz_server_list_page >= pages)
        glz_server_list_page = 0;
    int first = glz_server_list_page * per_page;
    int shown = count - first < per_page ? count - first : per_page;
    float top, bottom;
    list_band(&top, &bottom);
    float left = glz_menu_view_left(), right = glz_menu_view_right();
    float width = right - left - 2.0f * GLZ_SERVER_LIST_MARGIN;
    int x = (int)((left + right) * 0.5f);
    // The page's rows centred in the band.
    int y = (int)(top + ((bottom - top) - (float)(shown * GLZ_SERVER_LIST_STEP)) * 0.5f);
    const int flags = KVF_GUI_ELEMENT_OWN_DATA | KVF_GUI_ELEMENT_SHADOW | KVF_GUI_ELEMENT_CENTRE;
    for (int r = 0; r < shown; r++) {
        char row[GLZ_SERVER_LIST_ROW];
        glz_server_list_caption(glz_server_list->entry[offer[first + r]], width, row, sizeof(row));
        glz_server_list_row[menu->elements] = offer[first + r];
        kvf_add_gui_text_element(menu, glz_menu_proc_server_list_select, row, &glz_font[GLZ_FONT_COMIC_16], x,
                                 y + GLZ_SERVER_LIST_STEP * r, al_map_rgb(255, 255, 255), flags);
    }
    if (pages > 1) {
        // At the visible bottom right, like "Next >".
        char more[64];
        snprintf(more, sizeof(more), "More Servers (%d/%d) >", glz_server_list_page + 1, pages);
        kvf_add_gui_text_element(menu, page_proc, more, &glz_font[GLZ_FONT_COMIC_16], 0, 0, al_map_rgb(255, 255, 255),
                                 KVF_GUI_ELEMENT_OWN_DATA | KVF_GUI_ELEMENT_SHADOW);
        glz_adjust_menu(menu);
    }
    return true;
}

// The wait menu: one line saying what is under way, and "< Back", which
// abandons it.
static void show_wait_menu(const char *text)
{
    if (glz_menu[GLZ_MENU_NETWORK_WAIT])
        kvf_destroy_gui(glz_menu[GLZ_MENU_NETWORK_WAIT]);
    KVF_GUI *menu = kvf_create_gui(0, 0);
    glz_menu[GLZ_MENU_NETWORK_WAIT] = menu;
    if (menu) {
        float width = glz_menu_view_right() - glz_menu_view_left() - 2.0f * GLZ_SERVER_LIST_MARGIN;
        char line[GLZ_SERVER_LIST_ROW];
        clean_text(text, line, sizeof(line));
        fit_text(list_font(), line, sizeof(line), width);
        int x = (int)((glz_menu_view_left() + glz_menu_view_right()) * 0.5f);
        kvf_add_gui_text_element(
            menu, NULL, line, &glz_font[GLZ_FONT_COMIC_16], x, GLZ_VIRTUAL_HEIGHT / 2, al_map_rgb(255, 255, 255),
            KVF_GUI_ELEMENT_OWN_DATA | KVF_GUI_ELEMENT_SHADOW | KVF_GUI_ELEMENT_CENTRE | KVF_GUI_ELEMENT_STATIC);
        kvf_add_gui_text_element(menu, glz_menu_proc_overlay_back, "< Back", &glz_font[GLZ_FONT_COMIC_16], 0, 0,
                                 al_map_rgb(255, 255, 255), KVF_GUI_ELEMENT_SHADOW);
        glz_adjust_menu(menu);
    }
    // A wait that follows another (a listed server's connection, then its
    // hello) keeps one history entry.
    if (glz_current_menu != GLZ_MENU_NETWORK_WAIT)
        glz_select_menu(GLZ_MENU_NETWORK_WAIT);
}

// Leaves the wait menu for the one it was opened from.
static void leave_wait_menu(void)
{
    if (glz_current_menu == GLZ_MENU_NETWORK_WAIT)
        glz_select_previous_menu();
}

int glz_menu_proc_play_online_join(void *, int, KVF_GUI *)
{
    glz_menu_sound(GLZ_SAMPLE_MENU_ENTER);
    // The list is chosen from with the mouse; text entry stays off, so the
    // controllers and keys still reach the menus.
    glz_entered_text[0] = 0;
    glz_entering_text_pos = 0;
    glz_entering_text = GLZ_TEXT_ENTRY_OFF;
    GLZ_NETWORK_TASK *task = new_task(GLZ_TASK_LIST);
    if (!task)
        return 1;
    if (!glz_master_server_url(KVNET_QUERY_PATH, task->url, sizeof(task->url))) {
        delete task;
        glz_menu_refuse(GLZ_NO_MASTER_SERVER_TEXT);
        return 1;
    }
    if (start_task(task))
        show_wait_menu("Fetching the server list...");
    else
        glz_menu_refuse("Unable to retrieve server list.");
    return 1;
}

int glz_menu_proc_server_list_select(void *, int element, KVF_GUI *)
{
    if (element < 0 || element >= KVF_GUI_MAX_ELEMENTS)
        return 1;
    int entry = glz_server_list_row[element];
    if (!glz_server_list || entry < 0 || entry >= glz_server_list->entries || entry >= KVNET_MAX_SERVERS ||
        !offered(glz_server_list->entry[entry]))
        return 1;
    glz_menu_sound(GLZ_SAMPLE_MENU_ENTER);
    const KVNET_SERVER_LIST_ENTRY *e = glz_server_list->entry[entry];
    // The entry's own port is not used; a failure leaves the list without a word.
    begin_join(e->address, e->name[0] ? e->name : e->address, false);
    return 1;
}

// Starts connecting to `address` on a worker, the wait menu saying
// "Connecting to NAME..."; false when the join cannot even begin.
static bool begin_join(const char *address, const char *name, bool refuse)
{
    GLZ_NETWORK_TASK *task = new_task(GLZ_TASK_JOIN);
    if (!task)
        return false;
    glz_session_drop();
    task->client = sorvik_create_client();
    if (!task->client) {
        delete task;
        return false;
    }
    snprintf(task->address, sizeof(task->address), "%s", address);
    snprintf(task->name, sizeof(task->name), "%s", name);
    task->port = glz_network_port;
    task->refuse = refuse;
    task->timeout = glz_join_timeout_ms;
    task->started = al_get_time();
    char line[GLZ_SERVER_LIST_ROW];
    snprintf(line, sizeof(line), "Connecting to %s...", task->name);
    if (!start_task(task))
        return false;
    glz_session_tell(GLZ_SESSION_JOIN);
    show_wait_menu(line);
    return true;
}

// What a finished request brings, on the main thread.
static void finish_task(GLZ_NETWORK_TASK *task)
{
    if (task->kind == GLZ_TASK_LIST) {
        if (!task->list) {
            leave_wait_menu();
            glz_menu_refuse("Unable to retrieve server list.");
            return;
        }
        // The fresh list replaces the one kept from the last visit.
        kvnet_destroy_server_list(glz_server_list);
        glz_server_list = task->list;
        task->list = NULL;
        glz_server_list_page = 0;
        if (glz_create_server_list_menu() && glz_menu[GLZ_MENU_SERVER_LIST]) {
            // In the wait menu's place: Back leads where it would have.
            glz_current_menu = GLZ_MENU_SERVER_LIST;
            glz_menu[GLZ_MENU_SERVER_LIST]->selected = -1;
        } else {
            leave_wait_menu();
        }
        return;
    }
    int cause = task->cause >= 0 && task->cause < GLZ_JOIN_CAUSES ? task->cause : GLZ_JOIN_NO_ANSWER;
    glz_probe_join(task->connected, task->took_ms, glz_join_cause[cause], task->address);
    if (!task->connected) {
        glz_session_tell(GLZ_SESSION_JOIN_FAILED);
        leave_wait_menu(); // back to the list or the address entry
        if (task->refuse)
            glz_menu_refuse("Failed to connect to server.");
        return;
    }
    glz_session_connected(task->client, GLZ_MENU_CLIENT);
    task->client = NULL;
    sorvik_greet_game_server(glz_client_game, glz_client);
    joined(task->name);
}

// While the wait menu awaits the hello's answer (the message callback
// follows the answer, and ends the session on a refusal or a lost
// connection): a server that never answers, and a wait menu left (Back),
// end the session as a failed connection.
static void greeting_logic(void)
{
    // Followed already by the message callback of the network game; a game
    // without that callback is followed here.
    glz_follow_greeting();
    int menu = glz_session_greeting_menu();
    if (menu < 0)
        return;
    bool hosting = menu == GLZ_MENU_HOST;
    bool gone = glz_current_menu != GLZ_MENU_NETWORK_WAIT;
    bool late = glz_session_greeting_late();
    if (!gone && !late)
        return;
    glz_session_drop();
    if (hosting)
        glz_stop_server_thread();
    glz_end_client_session("Failed to connect to server.", true);
}

void glz_network_menu_logic(void)
{
    greeting_logic();
    reap_tasks(false);
    GLZ_NETWORK_TASK *task = glz_network_task;
    if (!task)
        return;
    // Back, or anything else that left the wait menu, abandons the request.
    if (glz_current_menu != GLZ_MENU_NETWORK_WAIT) {
        abandon_task();
        return;
    }
    if (!task->done)
        return;
    glz_network_task = NULL;
    finish_task(task); // what the worker wrote before `done` is all there
    free_task(task);
}

// Leaves the networked game; `close` also stops hosting. A match still
// loaded (left from a silent server) ends with the session.
static int leave(bool close)
{
    glz_stop_timer();
    glz_menu_sound(GLZ_SAMPLE_MENU_ENTER);
    if (glz_messages)
        glz_clear_messages(glz_messages);
    glz_session_drop();
    if (close)
        glz_stop_server_thread();
    glz_end_client_session(NULL, false);
    glz_start_timer();
    return 1;
}

int glz_menu_proc_main_disconnect(void *, int, KVF_GUI *) { return leave(false); }
int glz_menu_proc_main_close_server(void *, int, KVF_GUI *) { return leave(true); }

void glz_leave_silent_server(void) { leave(glz_server_thread != NULL); }

int glz_menu_proc_match_disconnect(void *, int, KVF_GUI *) { return leave(glz_server_thread != NULL); }
