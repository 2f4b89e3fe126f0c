// The network menus: the network id, hosting a public or a LAN game on the
// hosting thread with this program's own client connected to it, joining by
// address or from the master server's list, and leaving again.
#include "game/interface/menu.h"

#include "game/config.h"
#include "game/glz.h"
#include "game/interface/setup.h"
#include "game/network/network.h"
#include "game/network/server.h"
#include "game/tables.h"
#include "game/world/message.h"
#include "kvnet/kvnet.h"

#include <stdio.h>
#include <string.h>

#define GLZ_SERVER_LIST_X    480 // rows centred on the screen
#define GLZ_SERVER_LIST_Y    240
#define GLZ_SERVER_LIST_STEP 24
#define GLZ_SERVER_LIST_ROW  (KVNET_SERVER_NAME_SIZE + KVNET_CAPACITY_SIZE + 4)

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

// Ends a connection this program still holds, before it makes a new one.
static void drop_client(void)
{
    if (!glz_client)
        return;
    sorvik_disconnect_from_game_server(glz_client_game, glz_client);
    sorvik_destroy_client(glz_client);
    glz_client = NULL;
}

// Connects this program's own client to the server just opened on this machine.
static bool connect_own_client(void)
{
    drop_client();
    glz_client = sorvik_create_client();
    if (!glz_client)
        return false;
    if (!sorvik_connect_to_game_server(glz_client_game, glz_client, "127.0.0.1", glz_network_port)) {
        sorvik_destroy_client(glz_client);
        glz_client = NULL;
        return false;
    }
    for (int i = 0; glz_client_game && i < glz_client_game->players && i < GLZ_MAX_PLAYERS; i++)
        glz_player[i].setup_step = GLZ_PLAYER_SETUP_PROFILE;
    sorvik_set_client_screen_name(glz_client, glz_network_id);
    sorvik_watch_game(glz_client_game);
    sorvik_set_client_chat_callback(glz_client, glz_chat_callback);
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
    drop_client(); // its server is about to be replaced
    if (!glz_start_server_thread(lan ? GLZ_SERVER_THREAD_LAN : NULL)) {
        glz_menu_refuse("Unable to start the server.");
    } else if (connect_own_client()) {
        glz_select_menu(GLZ_MENU_HOST);
        glz_clear_menu_history();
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

// After a connection to a remote server: its menu, its callbacks.
static void joined(void)
{
    sorvik_set_client_screen_name(glz_client, glz_network_id);
    sorvik_watch_game(glz_client_game);
    glz_select_menu(GLZ_MENU_CLIENT);
    glz_clear_menu_history();
    sorvik_set_client_chat_callback(glz_client, glz_chat_callback);
    sorvik_set_client_global_callback(glz_client, glz_client_callback);
    glz_entering_text = GLZ_TEXT_ENTRY_OFF;
}

static bool join(const char *address, bool reset_setup)
{
    drop_client();
    glz_client = sorvik_create_client();
    if (!glz_client)
        return false;
    if (reset_setup)
        glz_player_setup_reset();
    if (!sorvik_connect_to_game_server(glz_client_game, glz_client, address, glz_network_port)) {
        sorvik_destroy_client(glz_client);
        glz_client = NULL;
        return false;
    }
    joined();
    return true;
}

int glz_menu_proc_host_ip_ok(void *, int, KVF_GUI *)
{
    glz_menu_sound(GLZ_SAMPLE_MENU_ENTER);
    glz_entering_text = GLZ_TEXT_ENTRY_OFF;
    glz_menu_joystick_disabled = false;
    glz_stop_timer();
    char address[GLZ_TEXT_SIZE];
    snprintf(address, sizeof(address), "%s", glz_entered_text);
    if (!join(address, true))
        glz_menu_refuse("Failed to connect to server.");
    glz_start_timer();
    return 1;
}

int glz_menu_proc_play_online_join_connect(void *, int, KVF_GUI *)
{
    glz_stop_timer();
    char address[GLZ_TEXT_SIZE];
    snprintf(address, sizeof(address), "%s", glz_entered_text);
    join(address, true);
    glz_start_timer();
    return 1;
}

bool glz_create_server_list_menu(void)
{
    if (glz_menu[GLZ_MENU_SERVER_LIST]) {
        kvf_destroy_gui(glz_menu[GLZ_MENU_SERVER_LIST]);
        glz_menu[GLZ_MENU_SERVER_LIST] = NULL;
    }
    char url[KVNET_URL_SIZE];
    if (!glz_master_server_url(KVNET_QUERY_PATH, url, sizeof(url))) {
        glz_menu_refuse(GLZ_NO_MASTER_SERVER_TEXT);
        return false;
    }
    bool ok;
    if (glz_server_list) {
        ok = kvnet_update_server_list_2(glz_server_list) == 1;
    } else {
        glz_server_list = kvnet_get_server_list(url, "GLZ", "0.86");
        ok = glz_server_list != NULL;
    }
    if (!ok) {
        glz_menu_refuse("Unable to retrieve server list.");
        return false;
    }
    if (glz_server_list->entries <= 0) {
        glz_menu_refuse("No public servers available.");
        return false;
    }
    KVF_GUI *menu = kvf_create_gui(0, 0);
    if (!menu)
        return false;
    glz_menu[GLZ_MENU_SERVER_LIST] = menu;
    const int flags = KVF_GUI_ELEMENT_OWN_DATA | KVF_GUI_ELEMENT_SHADOW | KVF_GUI_ELEMENT_CENTRE;
    for (int j = 0; j < glz_server_list->entries && j < KVNET_MAX_SERVERS; j++) {
        const KVNET_SERVER_LIST_ENTRY *e = glz_server_list->entry[j];
        if (!e)
            continue;
        char row[GLZ_SERVER_LIST_ROW];
        snprintf(row, sizeof(row), "%s (%s)", e->name, e->capacity);
        kvf_add_gui_text_element(menu, glz_menu_proc_server_list_select, row, &glz_font[GLZ_FONT_COMIC_16],
                                 GLZ_SERVER_LIST_X, GLZ_SERVER_LIST_Y + GLZ_SERVER_LIST_STEP * j,
                                 al_map_rgb(255, 255, 255), flags);
    }
    kvf_center_gui(menu, 0, 480);
    return true;
}

int glz_menu_proc_play_online_join(void *, int, KVF_GUI *)
{
    glz_stop_timer();
    glz_menu_sound(GLZ_SAMPLE_MENU_ENTER);
    // The list is chosen from with the mouse; text entry stays off, so the
    // controllers and keys still reach the menus.
    glz_entered_text[0] = 0;
    glz_entering_text_pos = 0;
    glz_entering_text = GLZ_TEXT_ENTRY_OFF;
    if (glz_create_server_list_menu() && glz_menu[GLZ_MENU_SERVER_LIST])
        glz_select_menu(GLZ_MENU_SERVER_LIST);
    glz_start_timer();
    return 1;
}

int glz_menu_proc_server_list_select(void *, int element, KVF_GUI *)
{
    if (!glz_server_list || element < 0 || element >= glz_server_list->entries || element >= KVNET_MAX_SERVERS ||
        !glz_server_list->entry[element])
        return 1;
    glz_stop_timer();
    glz_menu_sound(GLZ_SAMPLE_MENU_ENTER);
    char address[KVNET_ADDRESS_SIZE];
    snprintf(address, sizeof(address), "%s", glz_server_list->entry[element]->address);
    join(address, false);
    glz_start_timer();
    return 1;
}

// Leaves the networked game; `close` also stops hosting.
static int leave(bool close)
{
    glz_stop_timer();
    glz_menu_sound(GLZ_SAMPLE_MENU_ENTER);
    if (glz_messages)
        glz_clear_messages(glz_messages);
    drop_client();
    if (close)
        glz_stop_server_thread();
    glz_select_menu(GLZ_MENU_MAIN);
    glz_clear_menu_history();
    glz_player_setup_reset();
    glz_start_timer();
    return 1;
}

int glz_menu_proc_main_disconnect(void *, int, KVF_GUI *) { return leave(false); }
int glz_menu_proc_main_close_server(void *, int, KVF_GUI *) { return leave(true); }
