// The fixed menus: built once at start-up, each item a text element whose
// caption is a literal or a caption buffer that its opening handler fills.
#include "game/interface/menu.h"
#include "game/glz.h"
#include "game/pending.h"
#include "game/interface/setup.h"
#include "game/interface/options.h"

#include <stdio.h>
#include <string.h>

// Element flags of the catalogue.
#define ITEM  (KVF_GUI_ELEMENT_CENTRE | KVF_GUI_ELEMENT_SHADOW)                          // 6: list item
#define LABEL (KVF_GUI_ELEMENT_CENTRE | KVF_GUI_ELEMENT_SHADOW | KVF_GUI_ELEMENT_STATIC) // 7: heading, value
#define ARROW (KVF_GUI_ELEMENT_SHADOW | KVF_GUI_ELEMENT_HOVER_ONLY)                      // 12: "<" and ">"
#define EDGE  KVF_GUI_ELEMENT_SHADOW                                                     // 4: edge items

#define LIST_X     480 // centre of list items
#define LIST_Y     240 // first list item before centring
#define LIST_STEP  24  // between list items
#define TOP_LIMIT  200 // menus are centred from here
#define BACK_LIMIT 456 // ... down to here when "< Back" sits below
#define FULL_LIMIT 540 // ... or to here without it

static ALLEGRO_COLOR white(void) { return al_map_rgb(255, 255, 255); }

// Headings of value rows.
static ALLEGRO_COLOR green(void) { return al_map_rgb(147, 210, 0); }

static int text_width(const char *text, int font)
{
    ALLEGRO_FONT *f = glz_font[font];
    return f ? kvf_get_allegro_text_width(f, text) : 0;
}

static int line_height(int font)
{
    ALLEGRO_FONT *f = glz_font[font];
    return f ? al_get_font_line_height(f) : 0;
}

static void add(KVF_GUI *menu, GLZ_MENU_PROC proc, const char *text, int x, int y, int flags, ALLEGRO_COLOR color,
                int font = GLZ_FONT_COMIC_16)
{
    kvf_add_gui_text_element(menu, proc, text, &glz_font[font], x, y, color, flags);
}

// "<" and ">" on a value's line, `half` either side of its centre.
static void add_arrows(KVF_GUI *menu, int x, int y, int half, GLZ_MENU_PROC left, GLZ_MENU_PROC right)
{
    add(menu, left, "<", x - half - text_width("<", GLZ_FONT_COMIC_16), y, ARROW, white());
    add(menu, right, ">", x + half, y, ARROW, white());
}

// The arrows' half distance for a row showing one of `captions`.
static int captions_half(const char *reference, const char *const *captions, int count)
{
    int half = glz_menu_arrow_reference(reference);
    for (int i = 0; i < count; i++)
        half = glz_menu_arrow_clear(half, captions[i]);
    return half;
}

// "< Back" one line above the visible bottom, after the menu is centred.
// "< Back" at the visible bottom left, choosing `proc`.
static void add_edge_back(KVF_GUI *menu, GLZ_MENU_PROC proc)
{
    int y = (int)(glz_menu_view_bottom() - (float)line_height(GLZ_FONT_COMIC_16) - (float)menu->oy);
    add(menu, proc, "< Back", (int)glz_menu_view_left(), y, EDGE, white());
}

static void add_back(KVF_GUI *menu) { add_edge_back(menu, glz_menu_proc_overlay_back); }

static KVF_GUI *create_menu(int id)
{
    if (glz_menu[id]) {
        kvf_destroy_gui(glz_menu[id]);
        glz_menu[id] = NULL;
    }
    glz_menu[id] = kvf_create_gui(0, 0);
    return glz_menu[id];
}

typedef struct MENU_ITEM {
    const char *caption;
    GLZ_MENU_PROC proc;
} MENU_ITEM;

// A menu of list items from `y`, 24 apart, centred down to `limit`, with
// "< Back" when `back` is set.
static void build_list(int id, const MENU_ITEM *items, int count, int y, int limit, bool back)
{
    KVF_GUI *menu = create_menu(id);
    if (!menu)
        return;
    for (int i = 0; i < count; i++) {
        int flags = items[i].proc ? ITEM : LABEL;
        add(menu, items[i].proc, items[i].caption, LIST_X, y + LIST_STEP * i, flags, white());
    }
    kvf_center_gui(menu, TOP_LIMIT, limit);
    if (back)
        add_back(menu);
}

static void build_main(void)
{
    MENU_ITEM items[7];
    int n = 0;
    items[n++] = {"Play", glz_menu_proc_main_play};
    items[n++] = {"Netplay", glz_menu_proc_main_play_network};
    items[n++] = {"Player Stats", glz_menu_proc_main_profiles};
    items[n++] = {"View Replay", glz_menu_proc_main_view_replay};
    if (glz_use_ffmpeg)
        items[n++] = {"Capture Replay", glz_menu_proc_main_capture_replay};
    items[n++] = {"Options", glz_menu_proc_main_options};
    items[n++] = {"Quit", glz_menu_proc_main_quit};
    build_list(GLZ_MENU_MAIN, items, n, LIST_Y, FULL_LIMIT, false);
}

// One entry of the stock, ammunition and power-ups menus.
typedef struct VALUE_ENTRY {
    const char *heading;
    GLZ_MENU_PROC left, right;
} VALUE_ENTRY;

// Two columns of entries (heading, value from caption rows 8 on, arrows),
// filled top to bottom, four rows to a column at most.
static void build_values(int id, const VALUE_ENTRY *entries, int count, int half)
{
    KVF_GUI *menu = create_menu(id);
    if (!menu)
        return;
    int per_column = (count + 1) / 2;
    for (int i = 0; i < count; i++) {
        int x = i < per_column ? 240 : 720;
        int y = LIST_Y + 48 * (i < per_column ? i : i - per_column);
        add(menu, NULL, entries[i].heading, x, y, LABEL, green());
        add(menu, NULL, glz_menu_text[8 + i], x, y + 24, LABEL, white());
        add_arrows(menu, x, y + 24, half, entries[i].left, entries[i].right);
    }
    kvf_center_gui(menu, TOP_LIMIT, BACK_LIMIT);
    add_back(menu);
}

#define PAIR(name) glz_menu_proc_##name##_left, glz_menu_proc_##name##_right

static void build_stock_ammo_powerups(void)
{
    static const VALUE_ENTRY stock[] = {
        {"Standard", PAIR(normal_stock)},      {"Splitter", PAIR(splitter_stock)}, {"Mine", PAIR(mine_stock)},
        {"Bouncer", PAIR(bouncer_stock)},      {"Seeker", PAIR(seeker_stock)},     {"Reflector", PAIR(reflector_stock)},
        {"Proximity Mine", PAIR(pmine_stock)}, {"Ghost", PAIR(ghost_stock)},
    };
    static const VALUE_ENTRY ammo[] = {
        {"Standard", PAIR(normal_ammo)},      {"Splitter", PAIR(splitter_ammo)}, {"Mine", PAIR(mine_ammo)},
        {"Bouncer", PAIR(bouncer_ammo)},      {"Seeker", PAIR(seeker_ammo)},     {"Reflector", PAIR(reflector_ammo)},
        {"Proximity Mine", PAIR(pmine_ammo)}, {"Ghost", PAIR(ghost_ammo)},
    };
    static const VALUE_ENTRY powerups[] = {
        {"Cloak", PAIR(cloak_power)},     {"Jump", PAIR(jump_power)}, {"Run", PAIR(run_power)},
        {"Deflect", PAIR(deflect_power)}, {"Fly", PAIR(fly_power)},   {"Turbo", PAIR(turbo_power)},
    };
    // A stock shows the values of its range; the other two show "On" or "Off".
    int stock_half = glz_menu_arrow_reference("100");
    for (int value = glz_option_lowest(GLZ_OPTION_STOCK_NORMAL); value <= glz_option_highest(GLZ_OPTION_STOCK_NORMAL);
         value++) {
        char caption[12];
        snprintf(caption, sizeof(caption), "%d", value);
        stock_half = glz_menu_arrow_clear(stock_half, caption);
    }
    static const char *const on_off[] = {"On", "Off"};
    build_values(GLZ_MENU_STOCK, stock, 8, stock_half);
    build_values(GLZ_MENU_AMMO, ammo, 8, captions_half("Off ", on_off, 2));
    build_values(GLZ_MENU_POWERUPS, powerups, 6, captions_half("Off ", on_off, 2));
}

// Heading, the text entry line and the confirming item.
static void build_text_entry(int id, const char *heading, const char *confirm, GLZ_MENU_PROC proc, bool back)
{
    KVF_GUI *menu = create_menu(id);
    if (!menu)
        return;
    add(menu, NULL, heading, LIST_X, 240, LABEL, green());
    add(menu, NULL, glz_entered_text, LIST_X, 264, LABEL, white());
    add(menu, proc, confirm, LIST_X, 288, ITEM, white());
    kvf_center_gui(menu, TOP_LIMIT, BACK_LIMIT);
    if (back)
        add_back(menu);
}

static void build_controller(void)
{
    KVF_GUI *menu = create_menu(GLZ_MENU_CONTROLLER);
    if (!menu)
        return;
    static const struct {
        const char *heading;
        GLZ_MENU_PROC proc;
        int x, y;
    } bindings[] = {
        {"Up", glz_menu_proc_controller_up, 240, 32},
        {"Down", glz_menu_proc_controller_down, 240, 64},
        {"Left", glz_menu_proc_controller_left, 240, 96},
        {"Right", glz_menu_proc_controller_right, 240, 128},
        {"Jump", glz_menu_proc_controller_jump, 720, 32},
        {"Fire", glz_menu_proc_controller_fire, 720, 64},
        {"Select", glz_menu_proc_controller_select, 720, 96},
        {"Strafe", glz_menu_proc_controller_strafe, 720, 128},
        {"Show Scores", glz_menu_proc_controller_show_scores, 480, 160},
    };
    add(menu, NULL, glz_controller_binding_text[0], LIST_X, 0, LABEL, white());
    add(menu, NULL, glz_controller_binding_text[10], LIST_X, 24, LABEL, white(), GLZ_FONT_COMIC_10);
    int row = 1;
    for (const auto &b : bindings) {
        add(menu, NULL, b.heading, b.x, b.y, LABEL, green(), GLZ_FONT_COMIC_12);
        add(menu, b.proc, glz_controller_binding_text[row++], b.x, b.y + 16, ITEM, white(), GLZ_FONT_COMIC_12);
    }
    kvf_center_gui(menu, TOP_LIMIT, BACK_LIMIT);
    add_back(menu);
}

// Two value rows: heading, caption row, arrows; then the second below.
static void build_two_values(int id, const char *heading0, int half0, GLZ_MENU_PROC left0, GLZ_MENU_PROC right0,
                             const char *heading1, int half1, GLZ_MENU_PROC left1, GLZ_MENU_PROC right1)
{
    KVF_GUI *menu = create_menu(id);
    if (!menu)
        return;
    add(menu, NULL, heading0, LIST_X, 240, LABEL, green());
    add(menu, NULL, glz_menu_text[0], LIST_X, 264, LABEL, white());
    add_arrows(menu, LIST_X, 264, half0, left0, right0);
    add(menu, NULL, heading1, LIST_X, 288, LABEL, green());
    add(menu, NULL, glz_menu_text[1], LIST_X, 312, LABEL, white());
    add_arrows(menu, LIST_X, 312, half1, left1, right1);
    kvf_center_gui(menu, TOP_LIMIT, BACK_LIMIT);
    add_back(menu);
}

// "WxH" with four of the font's widest digit each way: no window size the
// resolution row shows is wider.
static void widest_size_text(char *text, size_t size)
{
    char widest = '0';
    int width = 0;
    for (char digit = '0'; digit <= '9'; digit++) {
        char one[2] = {digit, 0};
        int w = text_width(one, GLZ_FONT_COMIC_16);
        if (w > width) {
            width = w;
            widest = digit;
        }
    }
    snprintf(text, size, "%c%c%c%cx%c%c%c%c", widest, widest, widest, widest, widest, widest, widest, widest);
}

// Overlay menus over the setup screens: edge items only, not centred.
static void build_overlay(int id, const char *forward)
{
    KVF_GUI *menu = create_menu(id);
    if (!menu)
        return;
    int y = (int)(glz_menu_view_bottom() - (float)line_height(GLZ_FONT_COMIC_16));
    add(menu, glz_menu_proc_overlay_back, "< Back", (int)glz_menu_view_left(), y, EDGE, white());
    if (forward) {
        int x = (int)(glz_menu_view_right() - (float)text_width(forward, GLZ_FONT_COMIC_16));
        add(menu, glz_menu_proc_overlay_next, forward, x, y, EDGE, white());
    }
}

void glz_menu_initialize(void)
{
    kvf_set_gui_driver(NULL);

    build_main();
    static const MENU_ITEM play[] = {{"Quick Play", glz_menu_proc_play_quick_play},
                                     {"Custom", glz_menu_proc_play_custom}};
    build_list(GLZ_MENU_PLAY, play, 2, LIST_Y, BACK_LIMIT, true);
    static const MENU_ITEM quick[] = {
        {"1-Hit Elimination", glz_menu_proc_play_1_hit},          {"21 Stomp", glz_menu_proc_play_21_stomp},
        {"2 Minute Death Match", glz_menu_proc_play_death_match}, {"Coin Rush", glz_menu_proc_play_coin_rush},
        {"Battle Royale", glz_menu_proc_play_battle_royale},
    };
    build_list(GLZ_MENU_QUICK_PLAY, quick, 5, LIST_Y, BACK_LIMIT, true);
    static const MENU_ITEM explore[] = {{"Explore", glz_menu_proc_play_explore}};
    build_list(GLZ_MENU_EXPLORE, explore, 1, LIST_Y, BACK_LIMIT, true);
    build_stock_ammo_powerups();
    static const MENU_ITEM netplay[] = {{"Play Online", glz_menu_proc_main_play_online},
                                        {"LAN Play", glz_menu_proc_main_play_lan}};
    build_list(GLZ_MENU_NETPLAY, netplay, 2, 264, BACK_LIMIT, true);
    static const MENU_ITEM online[] = {{"Host Game", glz_menu_proc_play_online_host},
                                       {"Join Game", glz_menu_proc_play_online_join}};
    build_list(GLZ_MENU_ONLINE, online, 2, LIST_Y, BACK_LIMIT, true);
    build_text_entry(GLZ_MENU_NETWORK_ID, "Enter Network ID", "OK", glz_menu_proc_network_id_ok, true);
    build_text_entry(GLZ_MENU_HOST_NAME, "Enter Server Name", "Begin Hosting", glz_menu_proc_host_name_ok, true);
    static const MENU_ITEM lan[] = {{"Host Game", glz_menu_proc_play_lan_host},
                                    {"Join Game", glz_menu_proc_play_lan_join}};
    build_list(GLZ_MENU_LAN, lan, 2, LIST_Y, BACK_LIMIT, true);
    build_text_entry(GLZ_MENU_HOST_IP, "Enter IP Address", "Connect to Server", glz_menu_proc_host_ip_ok, true);
    static const MENU_ITEM options[] = {
        {"Controllers", glz_menu_proc_options_controllers},
        {"Audio", glz_menu_proc_options_audio},
        {"Video", glz_menu_proc_options_video},
        {"Network", glz_menu_proc_options_network},
    };
    build_list(GLZ_MENU_OPTIONS, options, 4, LIST_Y, BACK_LIMIT, true);
    static const MENU_ITEM controllers[] = {
        {"Controller 1", glz_menu_proc_options_controller_1},   {"Controller 2", glz_menu_proc_options_controller_2},
        {"Controller 3", glz_menu_proc_options_controller_3},   {"Controller 4", glz_menu_proc_options_controller_4},
        {"Autodetect", glz_menu_proc_options_controller_reset},
    };
    build_list(GLZ_MENU_CONTROLLERS, controllers, 5, LIST_Y, BACK_LIMIT, true);
    build_controller();
    int volume_half = glz_menu_arrow_reference("100%%");
    for (int step = 0; step <= 100; step++) {
        char caption[GLZ_MENU_TEXT_SIZE];
        glz_menu_volume_text(caption, (float)step / 100.0f);
        volume_half = glz_menu_arrow_clear(volume_half, caption);
    }
    build_two_values(GLZ_MENU_AUDIO, "Music Volume", volume_half, glz_menu_proc_music_down, glz_menu_proc_music_up,
                     "Sound Volume", volume_half, glz_menu_proc_sound_down, glz_menu_proc_sound_up);
    static const char *const display[] = {"Full Screen", "Window"};
    // The resolution row shows the window's size, whatever it is resized to:
    // up to four digits each way.
    char widest_size[16];
    widest_size_text(widest_size, sizeof(widest_size));
    const char *const sizes[] = {"1920x1080", "1440x810", "960x540", "640x480", widest_size};
    build_two_values(GLZ_MENU_VIDEO, "Display", captions_half(" Full Screen ", display, 2),
                     glz_menu_proc_display_toggle, glz_menu_proc_display_toggle, "Resolution",
                     captions_half(" 1024x768 ", sizes, 5), glz_menu_proc_resolution_left,
                     glz_menu_proc_resolution_right);
    build_text_entry(GLZ_MENU_NETWORK, "Enter Network ID", "OK", glz_menu_proc_network_ok, true);
    static const MENU_ITEM host[] = {{"Play", glz_menu_proc_main_play},
                                     {"Close Server", glz_menu_proc_main_close_server}};
    build_list(GLZ_MENU_HOST, host, 2, LIST_Y, FULL_LIMIT, false);
    static const MENU_ITEM client[] = {{"Play", glz_menu_proc_main_play},
                                       {"Disconnect", glz_menu_proc_main_disconnect}};
    build_list(GLZ_MENU_CLIENT, client, 2, LIST_Y, FULL_LIMIT, false);
    static const MENU_ITEM game[] = {{"Resume Game", glz_menu_proc_game_resume}, {"End Game", glz_menu_proc_game_end}};
    build_list(GLZ_MENU_GAME, game, 2, LIST_Y, FULL_LIMIT, false);
    static const MENU_ITEM game_over[] = {
        {"Rematch", glz_menu_proc_game_rematch},
        {"Play Again", glz_menu_proc_game_play_again},
        {"New Game", glz_menu_proc_game_new_game},
        {"Quit", glz_menu_proc_game_quit},
    };
    build_list(GLZ_MENU_GAME_OVER, game_over, 4, LIST_Y, FULL_LIMIT, false);
    static const MENU_ITEM paused[] = {{"Paused", NULL}};
    build_list(GLZ_MENU_PAUSED, paused, 1, LIST_Y, FULL_LIMIT, false);
    static const MENU_ITEM leave[] = {{"Disconnect", glz_menu_proc_match_disconnect}};
    build_list(GLZ_MENU_LEAVE, leave, 1, LIST_Y, BACK_LIMIT, false);
    if (glz_menu[GLZ_MENU_LEAVE])
        add_edge_back(glz_menu[GLZ_MENU_LEAVE], glz_menu_proc_match_menu_back);
    static const MENU_ITEM no_answer[] = {{"No answer from the server.", NULL},
                                          {"Disconnect", glz_menu_proc_match_disconnect}};
    build_list(GLZ_MENU_NO_ANSWER, no_answer, 2, LIST_Y, FULL_LIMIT, false);
    build_text_entry(GLZ_MENU_NEW_PROFILE, "Enter Your Name", "OK", glz_menu_proc_new_profile_ok, false);
    build_overlay(GLZ_MENU_OVERLAY_BACK, NULL);
    build_overlay(GLZ_MENU_OVERLAY_PLAYER_SETUP, "Next >");
    build_overlay(GLZ_MENU_OVERLAY_CLIENT, NULL);
    build_overlay(GLZ_MENU_OVERLAY_LEVEL_SETUP, "Start Game >");

    glz_adjust_menus();
}
