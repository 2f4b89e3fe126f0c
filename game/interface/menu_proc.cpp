// Menu item handlers: the match settings (custom game, value menus and
// presets), Next and Start, and the main, replay, pause, game-over and
// new-profile actions.
#include "game/interface/menu.h"
#include "game/network/session.h"
#include "game/glz.h"
#include "game/pending.h"
#include "game/interface/setup.h"
#include "game/profile.h"
#include "game/file/database.h"
#include "game/network/network.h"
#include "game/world/game.h"
#include "game/world/replay.h"

#include <stdio.h>
#include <string.h>
#include <time.h>

const char *glz_game_mode_text[GLZ_GAME_MODE_NAMES] = {"Elimination", "Death Match", "Coin Rush"};

#define ITEM  (KVF_GUI_ELEMENT_CENTRE | KVF_GUI_ELEMENT_SHADOW)
#define LABEL (KVF_GUI_ELEMENT_CENTRE | KVF_GUI_ELEMENT_SHADOW | KVF_GUI_ELEMENT_STATIC)
#define ARROW (KVF_GUI_ELEMENT_SHADOW | KVF_GUI_ELEMENT_HOVER_ONLY)
#define EDGE  KVF_GUI_ELEMENT_SHADOW

#define MODE_ARROW_REFERENCE "              " // 14 blanks: distance of the mode and settings arrows

static int *option_slot(int slot) { return slot >= 0 && slot < GLZ_MAX_OPTIONS ? &glz_option[slot] : NULL; }

// ---- option steps ----

void glz_menu_option_left(int slot)
{
    glz_menu_sound(GLZ_SAMPLE_MENU_RIGHT);
    int *v = option_slot(slot);
    if (v && *v > glz_option_lowest(slot))
        (*v)--;
}

void glz_menu_option_right(int slot)
{
    glz_menu_sound(GLZ_SAMPLE_MENU_RIGHT);
    int *v = option_slot(slot);
    if (v && *v < glz_option_highest(slot))
        (*v)++;
}

void glz_menu_option_toggle(int slot)
{
    glz_menu_sound(GLZ_SAMPLE_MENU_RIGHT);
    int *v = option_slot(slot);
    if (v)
        *v = *v == 0 ? 1 : 0;
}

static const char *on_off(int value) { return value ? "On" : "Off"; }

void glz_menu_update_stock(void)
{
    for (int i = 0; i < GLZ_AMMO_TYPES; i++)
        snprintf(glz_menu_text[8 + i], GLZ_MENU_TEXT_SIZE, "%d", glz_option[GLZ_OPTION_STOCK_NORMAL + i]);
}

void glz_menu_update_ammo(void)
{
    for (int i = 0; i < GLZ_AMMO_TYPES; i++)
        snprintf(glz_menu_text[8 + i], GLZ_MENU_TEXT_SIZE, "%s", on_off(glz_option[GLZ_OPTION_AMMO_NORMAL + i]));
}

void glz_menu_update_powerups(void)
{
    for (int i = 0; i <= GLZ_OPTION_POWER_UP_TURBO - GLZ_OPTION_POWER_UP_CLOAK; i++)
        snprintf(glz_menu_text[8 + i], GLZ_MENU_TEXT_SIZE, "%s", on_off(glz_option[GLZ_OPTION_POWER_UP_CLOAK + i]));
}

int glz_menu_proc_stock(void *, int, KVF_GUI *)
{
    glz_menu_sound(GLZ_SAMPLE_MENU_ENTER);
    glz_select_menu(GLZ_MENU_STOCK);
    glz_menu_update_stock();
    return 1;
}

int glz_menu_proc_ammo(void *, int, KVF_GUI *)
{
    glz_menu_sound(GLZ_SAMPLE_MENU_ENTER);
    glz_select_menu(GLZ_MENU_AMMO);
    glz_menu_update_ammo();
    return 1;
}

int glz_menu_proc_powerups(void *, int, KVF_GUI *)
{
    glz_menu_sound(GLZ_SAMPLE_MENU_ENTER);
    glz_select_menu(GLZ_MENU_POWERUPS);
    glz_menu_update_powerups();
    return 1;
}

// The value families of the stock, ammunition and power-ups menus.
#define VALUE_PAIR(name, slot, left_step, right_step, update) \
    int glz_menu_proc_##name##_left(void *, int, KVF_GUI *)   \
    {                                                         \
        left_step(slot);                                      \
        update();                                             \
        return 1;                                             \
    }                                                         \
    int glz_menu_proc_##name##_right(void *, int, KVF_GUI *)  \
    {                                                         \
        right_step(slot);                                     \
        update();                                             \
        return 1;                                             \
    }
#define STOCK(name, slot) VALUE_PAIR(name, slot, glz_menu_option_left, glz_menu_option_right, glz_menu_update_stock)
#define AMMO(name, slot)  VALUE_PAIR(name, slot, glz_menu_option_toggle, glz_menu_option_toggle, glz_menu_update_ammo)
#define POWER(name, slot) \
    VALUE_PAIR(name, slot, glz_menu_option_toggle, glz_menu_option_toggle, glz_menu_update_powerups)
STOCK(normal_stock, GLZ_OPTION_STOCK_NORMAL)
STOCK(splitter_stock, GLZ_OPTION_STOCK_SPLITTER)
STOCK(mine_stock, GLZ_OPTION_STOCK_MINE)
STOCK(bouncer_stock, GLZ_OPTION_STOCK_BOUNCER)
STOCK(seeker_stock, GLZ_OPTION_STOCK_SEEKER)
STOCK(reflector_stock, GLZ_OPTION_STOCK_REFLECTOR)
STOCK(pmine_stock, GLZ_OPTION_STOCK_PROXIMITY_MINE)
STOCK(ghost_stock, GLZ_OPTION_STOCK_GHOST)
AMMO(normal_ammo, GLZ_OPTION_AMMO_NORMAL)
AMMO(splitter_ammo, GLZ_OPTION_AMMO_SPLITTER)
AMMO(mine_ammo, GLZ_OPTION_AMMO_MINE)
AMMO(bouncer_ammo, GLZ_OPTION_AMMO_BOUNCER)
AMMO(seeker_ammo, GLZ_OPTION_AMMO_SEEKER)
AMMO(reflector_ammo, GLZ_OPTION_AMMO_REFLECTOR)
AMMO(pmine_ammo, GLZ_OPTION_AMMO_PROXIMITY_MINE)
AMMO(ghost_ammo, GLZ_OPTION_AMMO_GHOST)
POWER(cloak_power, GLZ_OPTION_POWER_UP_CLOAK)
POWER(jump_power, GLZ_OPTION_POWER_UP_JUMP)
POWER(run_power, GLZ_OPTION_POWER_UP_RUN)
POWER(deflect_power, GLZ_OPTION_POWER_UP_DEFLECT)
POWER(fly_power, GLZ_OPTION_POWER_UP_FLY)
POWER(turbo_power, GLZ_OPTION_POWER_UP_TURBO)

// ---- custom game and settings menus ----

static ALLEGRO_COLOR white(void) { return al_map_rgb(255, 255, 255); }

static ALLEGRO_COLOR green(void) { return al_map_rgb(147, 210, 0); }

static int text_width(const char *text)
{
    ALLEGRO_FONT *f = glz_font[GLZ_FONT_COMIC_16];
    return f ? kvf_get_allegro_text_width(f, text) : 0;
}

static int line_height(void)
{
    ALLEGRO_FONT *f = glz_font[GLZ_FONT_COMIC_16];
    return f ? al_get_font_line_height(f) : 0;
}

static void add(KVF_GUI *menu, GLZ_MENU_PROC proc, const char *text, int x, int y, int flags, ALLEGRO_COLOR color)
{
    kvf_add_gui_text_element(menu, proc, text, &glz_font[GLZ_FONT_COMIC_16], x, y, color, flags);
}

// "<" and ">" `half` either side of the centre line.
static void add_arrows(KVF_GUI *menu, int y, int half, GLZ_MENU_PROC left, GLZ_MENU_PROC right)
{
    add(menu, left, "<", 480 - half - text_width("<"), y, ARROW, white());
    add(menu, right, ">", 480 + half, y, ARROW, white());
}

// "< Back", and "Next >" when given, one line above the visible bottom.
static void add_edge_items(KVF_GUI *menu, bool next)
{
    int y = (int)(glz_menu_view_bottom() - (float)line_height() - (float)menu->oy);
    add(menu, glz_menu_proc_overlay_back, "< Back", (int)glz_menu_view_left(), y, EDGE, white());
    if (next)
        add(menu, glz_menu_proc_overlay_next, "Next >", (int)(glz_menu_view_right() - (float)text_width("Next >")), y,
            EDGE, white());
    glz_adjust_menu(menu);
}

// The custom game offers modes 0 to 2: Explore's 7 and any mode this game
// does not know (an old "glz.ini", a master's option) show and play as the
// first one.
static int custom_game_mode(void)
{
    int mode = glz_option[GLZ_OPTION_GAME_MODE];
    if (mode < GLZ_GAME_MODE_ELIMINATION || mode > GLZ_GAME_MODE_COIN_RUSH)
        glz_option[GLZ_OPTION_GAME_MODE] = mode = GLZ_GAME_MODE_ELIMINATION;
    return mode;
}

void glz_generate_custom_game_menu(void)
{
    int mode = custom_game_mode();
    snprintf(glz_menu_text[0], GLZ_MENU_TEXT_SIZE, "%s", glz_game_mode_text[mode]);
    GLZ_MENU_ITEM_REF selected = glz_menu_selected_item(glz_menu[GLZ_MENU_CUSTOM_GAME]);
    if (glz_menu[GLZ_MENU_CUSTOM_GAME]) {
        kvf_destroy_gui(glz_menu[GLZ_MENU_CUSTOM_GAME]);
        glz_menu[GLZ_MENU_CUSTOM_GAME] = NULL;
    }
    KVF_GUI *menu = kvf_create_gui(0, 0);
    if (!menu)
        return;
    add(menu, NULL, "Game Mode", 480, 0, LABEL, green());
    add(menu, NULL, glz_menu_text[0], 480, 24, LABEL, white());
    int half = glz_menu_arrow_reference(MODE_ARROW_REFERENCE);
    for (int m = GLZ_GAME_MODE_ELIMINATION; m <= GLZ_GAME_MODE_COIN_RUSH; m++)
        half = glz_menu_arrow_clear(half, glz_game_mode_text[m]);
    add_arrows(menu, 24, half, glz_menu_proc_game_type_left, glz_menu_proc_game_type_right);
    add(menu, glz_menu_proc_settings, "Settings", 480, 72, ITEM, white());
    add(menu, glz_menu_proc_stock, "Stock", 480, 96, ITEM, white());
    add(menu, glz_menu_proc_ammo, "Ammo", 480, 120, ITEM, white());
    add(menu, glz_menu_proc_powerups, "Power-Ups", 480, 144, ITEM, white());
    kvf_center_gui(menu, 200, 456);
    add_edge_items(menu, true);
    // A controller user keeps the arrow selected while cycling the modes.
    glz_select_menu_item(menu, selected);
    glz_menu[GLZ_MENU_CUSTOM_GAME] = menu;
}

static const char *enabled(int value) { return value ? "Enabled" : "Disabled"; }

// "Label: N unit", or "Label: None" for 0.
static void limit_text(char *text, const char *label, int value, const char *unit)
{
    char amount[24]; // "%d Minutes" of any int fits
    if (value == 0)
        snprintf(amount, sizeof(amount), "None");
    else
        snprintf(amount, sizeof(amount), "%d%s", value, unit);
    snprintf(text, GLZ_MENU_TEXT_SIZE, "%s: %s", label, amount);
}

static void format_limit(int row, const char *label, int value, const char *unit)
{
    limit_text(glz_menu_text[row], label, value, unit);
}

// The arrows' half distance for the settings row of option `slot`: the row's
// caption for every value the arrows reach, and the one it shows now.
static int count_half(const char *label, int slot, const char *unit)
{
    char text[GLZ_MENU_TEXT_SIZE];
    int half = glz_menu_arrow_reference(MODE_ARROW_REFERENCE);
    int low = glz_option_lowest(slot), high = glz_option_highest(slot);
    for (int value = low; value <= high + 1; value++) {
        int shown = value <= high ? value : glz_option[slot];
        if (unit)
            limit_text(text, label, shown, unit);
        else
            snprintf(text, sizeof(text), "%s: %d", label, shown);
        half = glz_menu_arrow_clear(half, text);
    }
    return half;
}

static int enabled_half(void)
{
    return glz_menu_arrow_clear(glz_menu_arrow_clear(glz_menu_arrow_reference(MODE_ARROW_REFERENCE), "Enabled"),
                                "Disabled");
}

void glz_generate_custom_game_settings_menu(void)
{
    int mode = glz_option[GLZ_OPTION_GAME_MODE];
    snprintf(glz_menu_text[1], GLZ_MENU_TEXT_SIZE, "%s", enabled(glz_option[GLZ_OPTION_STOMP]));
    snprintf(glz_menu_text[5], GLZ_MENU_TEXT_SIZE, "%s", enabled(glz_option[GLZ_OPTION_RANDOM_ITEMS]));
    if (mode == GLZ_GAME_MODE_ELIMINATION) {
        snprintf(glz_menu_text[2], GLZ_MENU_TEXT_SIZE, "Hits: %d", glz_option[GLZ_OPTION_ELIMINATION_HITS]);
    } else if (mode == GLZ_GAME_MODE_DEATH_MATCH) {
        snprintf(glz_menu_text[2], GLZ_MENU_TEXT_SIZE, "Life: %d", glz_option[GLZ_OPTION_LIFE]);
        format_limit(3, "Time Limit", glz_option[GLZ_OPTION_TIME_LIMIT], " Minutes");
        format_limit(4, "Frag Limit", glz_option[GLZ_OPTION_DEATH_MATCH_FRAGS], "");
    } else if (mode == GLZ_GAME_MODE_COIN_RUSH) {
        format_limit(3, "Time Limit", glz_option[GLZ_OPTION_TIME_LIMIT], " Minutes");
    }
    // The arrow just used stays selected, so that Fire steps its value again.
    GLZ_MENU_ITEM_REF selected = glz_menu_selected_item(glz_menu[GLZ_MENU_SETTINGS]);
    if (glz_menu[GLZ_MENU_SETTINGS]) {
        kvf_destroy_gui(glz_menu[GLZ_MENU_SETTINGS]);
        glz_menu[GLZ_MENU_SETTINGS] = NULL;
    }
    KVF_GUI *menu = kvf_create_gui(0, 0);
    if (!menu)
        return;
    menu->hover_bottom = 6;
    add(menu, NULL, "Stomping", 480, 0, LABEL, green());
    add(menu, NULL, glz_menu_text[1], 480, 24, LABEL, white());
    add_arrows(menu, 24, enabled_half(), glz_menu_proc_stomp_toggle, glz_menu_proc_stomp_toggle);
    add(menu, NULL, "Randomize Items", 480, 72, LABEL, green());
    add(menu, NULL, glz_menu_text[5], 480, 96, LABEL, white());
    add_arrows(menu, 96, enabled_half(), glz_menu_proc_random_item_toggle, glz_menu_proc_random_item_toggle);
    if (mode == GLZ_GAME_MODE_ELIMINATION) {
        add(menu, NULL, glz_menu_text[2], 480, 144, LABEL, white());
        add_arrows(menu, 144, count_half("Hits", GLZ_OPTION_ELIMINATION_HITS, NULL), glz_menu_proc_e_hits_left,
                   glz_menu_proc_e_hits_right);
    } else if (mode == GLZ_GAME_MODE_DEATH_MATCH) {
        add(menu, NULL, glz_menu_text[2], 480, 144, LABEL, white());
        add_arrows(menu, 144, count_half("Life", GLZ_OPTION_LIFE, NULL), glz_menu_proc_life_left,
                   glz_menu_proc_life_right);
        add(menu, NULL, glz_menu_text[3], 480, 168, LABEL, white());
        add_arrows(menu, 168, count_half("Time Limit", GLZ_OPTION_TIME_LIMIT, " Minutes"), glz_menu_proc_time_left,
                   glz_menu_proc_time_right);
        add(menu, NULL, glz_menu_text[4], 480, 192, LABEL, white());
        add_arrows(menu, 192, count_half("Frag Limit", GLZ_OPTION_DEATH_MATCH_FRAGS, ""), glz_menu_proc_dm_frags_left,
                   glz_menu_proc_dm_frags_right);
    } else if (mode == GLZ_GAME_MODE_COIN_RUSH) {
        add(menu, NULL, glz_menu_text[3], 480, 144, LABEL, white());
        add_arrows(menu, 144, count_half("Time Limit", GLZ_OPTION_TIME_LIMIT, " Minutes"), glz_menu_proc_time_left,
                   glz_menu_proc_time_right);
    }
    kvf_center_gui(menu, 200, 456);
    add_edge_items(menu, false);
    glz_select_menu_item(menu, selected);
    glz_menu[GLZ_MENU_SETTINGS] = menu;
}

int glz_menu_proc_play_custom(void *, int, KVF_GUI *)
{
    glz_menu_sound(GLZ_SAMPLE_MENU_ENTER);
    glz_generate_custom_game_menu();
    glz_select_menu(GLZ_MENU_CUSTOM_GAME);
    return 1;
}

int glz_menu_proc_game_type_left(void *, int, KVF_GUI *)
{
    glz_menu_sound(GLZ_SAMPLE_MENU_RIGHT);
    int mode = custom_game_mode() - 1;
    glz_option[GLZ_OPTION_GAME_MODE] = mode < GLZ_GAME_MODE_ELIMINATION ? GLZ_GAME_MODE_COIN_RUSH : mode;
    glz_generate_custom_game_menu();
    return 1;
}

int glz_menu_proc_game_type_right(void *, int, KVF_GUI *)
{
    glz_menu_sound(GLZ_SAMPLE_MENU_RIGHT);
    int mode = custom_game_mode() + 1;
    glz_option[GLZ_OPTION_GAME_MODE] = mode > GLZ_GAME_MODE_COIN_RUSH ? GLZ_GAME_MODE_ELIMINATION : mode;
    glz_generate_custom_game_menu();
    return 1;
}

int glz_menu_proc_settings(void *, int, KVF_GUI *)
{
    glz_menu_sound(GLZ_SAMPLE_MENU_ENTER);
    glz_generate_custom_game_settings_menu();
    glz_select_menu(GLZ_MENU_SETTINGS);
    return 1;
}

// Settings values: a click, the step within the option's range, a rebuild.
#define SETTING_PAIR(name, slot) \
    VALUE_PAIR(name, slot, glz_menu_option_left, glz_menu_option_right, glz_generate_custom_game_settings_menu)
SETTING_PAIR(e_hits, GLZ_OPTION_ELIMINATION_HITS)
SETTING_PAIR(life, GLZ_OPTION_LIFE)
SETTING_PAIR(dm_frags, GLZ_OPTION_DEATH_MATCH_FRAGS)
SETTING_PAIR(time, GLZ_OPTION_TIME_LIMIT)

int glz_menu_proc_stomp_toggle(void *, int, KVF_GUI *)
{
    glz_menu_option_toggle(GLZ_OPTION_STOMP);
    glz_generate_custom_game_settings_menu();
    return 1;
}

int glz_menu_proc_random_item_toggle(void *, int, KVF_GUI *)
{
    glz_menu_option_toggle(GLZ_OPTION_RANDOM_ITEMS);
    glz_generate_custom_game_settings_menu();
    return 1;
}

// ---- level preview for level setup ----

static SORVIK_CONTENT_LIST *level_list(void)
{
    if (!glz_client_game)
        return NULL;
    SORVIK_CONTENT_LIST *list = glz_client_game->content_list[GLZ_CONTENT_LEVEL];
    if (!list || list->count <= 0 || list->count > SORVIK_MAX_CONTENT)
        return NULL;
    return list;
}

static int list_index(const SORVIK_CONTENT_LIST *list, uint32_t id)
{
    for (int i = 0; list && i < list->count; i++) {
        if (list->content[i] == id)
            return i;
    }
    return -1;
}

static GLZ_LEVEL_PREVIEW *load_entry_preview(int entry)
{
    if (!glz_level_database || entry < 0 || entry >= glz_level_database->entries)
        return NULL;
    const char *path = glz_level_database->entry[entry]->preview;
    return glz_database_load_level_preview(path);
}

bool glz_menu_get_level_preview(void)
{
    if (glz_level_preview) {
        glz_destroy_level_preview(glz_level_preview);
        glz_level_preview = NULL;
    }
    SORVIK_CONTENT_LIST *list = level_list();
    int entry = glz_database_find_entry(glz_level_database, glz_level_hash);
    int index = list_index(list, glz_level_hash);
    if (entry >= 0 && index >= 0) {
        glz_level_preview = load_entry_preview(entry);
        if (!glz_level_preview) {
            puts("Could not load preview!");
            return true;
        }
        glz_level_choosing = index;
        return true;
    }
    // The remembered level is gone from the list: show, and choose, the
    // first level of the list, the one Start would select.
    glz_level_choosing = 0;
    glz_level_chosen = false;
    if (!list) {
        glz_menu_refuse("No levels available.");
        return false;
    }
    glz_level_hash = list->content[0];
    glz_level_preview = load_entry_preview(glz_database_find_entry(glz_level_database, glz_level_hash));
    if (!glz_level_preview)
        puts("Could not load preview!");
    sorvik_select_game_content(glz_client_game, 0, GLZ_CONTENT_LEVEL, glz_level_hash);
    return true;
}

// ---- quick-play presets ----

#define KEEP -1 // the preset leaves the option as it was

typedef struct GLZ_MENU_PRESET {
    int mode, hits, time_limit, life, frags;
    int ammo;     // slots 4 to 11
    int power[6]; // slots 12 to 17
    int stock;    // slots 18 to 25
    int random_items, stomp, worth;
} GLZ_MENU_PRESET;

static const GLZ_MENU_PRESET presets[] = {
    // 1-Hit Elimination
    {GLZ_GAME_MODE_ELIMINATION, 1, KEEP, KEEP, KEEP, 0, {1, 1, 1, 1, 1, 1}, 1, 0, 0, KEEP},
    // 21 Stomp
    {GLZ_GAME_MODE_DEATH_MATCH, KEEP, 2, 1, 21, 0, {1, 1, 1, 0, 1, 0}, 0, 0, 1, KEEP},
    // 2 Minute Death Match
    {GLZ_GAME_MODE_DEATH_MATCH, KEEP, 2, 1, 20, 1, {1, 1, 1, 1, 1, 1}, 1, 0, 0, 1},
    // Coin Rush
    {GLZ_GAME_MODE_COIN_RUSH, KEEP, 2, 1, KEEP, 1, {1, 1, 1, 1, 1, 1}, 1, 0, 1, KEEP},
    // Battle Royale
    {GLZ_GAME_MODE_ELIMINATION, 1, KEEP, KEEP, KEEP, 1, {1, 1, 1, 1, 1, 1}, 0, 1, 0, KEEP},
    // Explore
    {GLZ_GAME_MODE_EXPLORE, KEEP, KEEP, KEEP, KEEP, 1, {1, 1, 1, 1, 1, 1}, 99, 0, KEEP, KEEP},
};

static void set_option(int slot, int value)
{
    if (value != KEEP)
        glz_option[slot] = value;
}

static int play_preset(int preset)
{
    const GLZ_MENU_PRESET *p = &presets[preset];
    glz_menu_sound(GLZ_SAMPLE_MENU_ENTER);
    set_option(GLZ_OPTION_GAME_MODE, p->mode);
    set_option(GLZ_OPTION_ELIMINATION_HITS, p->hits);
    set_option(GLZ_OPTION_TIME_LIMIT, p->time_limit);
    set_option(GLZ_OPTION_LIFE, p->life);
    set_option(GLZ_OPTION_DEATH_MATCH_FRAGS, p->frags);
    for (int i = 0; i < GLZ_AMMO_TYPES; i++) {
        set_option(GLZ_OPTION_AMMO_NORMAL + i, p->ammo);
        set_option(GLZ_OPTION_STOCK_NORMAL + i, p->stock);
    }
    for (int i = 0; i < 6; i++)
        set_option(GLZ_OPTION_POWER_UP_CLOAK + i, p->power[i]);
    set_option(GLZ_OPTION_RANDOM_ITEMS, p->random_items);
    set_option(GLZ_OPTION_STOMP, p->stomp);
    set_option(GLZ_OPTION_AMMO_WORTH, p->worth);
    // Nothing is pushed: Back in level setup returns to this menu.
    if (glz_menu_get_level_preview())
        glz_state = GLZ_STATE_LEVEL_SETUP;
    return 1;
}

int glz_menu_proc_play_1_hit(void *, int, KVF_GUI *) { return play_preset(0); }

int glz_menu_proc_play_21_stomp(void *, int, KVF_GUI *) { return play_preset(1); }

int glz_menu_proc_play_death_match(void *, int, KVF_GUI *) { return play_preset(2); }

int glz_menu_proc_play_coin_rush(void *, int, KVF_GUI *) { return play_preset(3); }

int glz_menu_proc_play_battle_royale(void *, int, KVF_GUI *) { return play_preset(4); }

int glz_menu_proc_play_explore(void *, int, KVF_GUI *) { return play_preset(5); }

// ---- Next and Start ----

// The level on show can be started: a preview, an index inside the network
// game's level list, and that entry is the level the preview shows.
static bool level_selection_valid(void)
{
    SORVIK_CONTENT_LIST *list = level_list();
    return glz_level_preview && list && glz_level_choosing >= 0 && glz_level_choosing < list->count &&
           list->content[glz_level_choosing] == glz_level_hash;
}

static void start_game(void)
{
    if (!level_selection_valid()) {
        // A selection the list no longer holds is cleared.
        glz_level_chosen = false;
        glz_menu_refuse("Players still making selections.");
        return;
    }
    if (!glz_level_chosen || !glz_level_setup_players_ready()) {
        glz_menu_refuse("Players still making selections.");
        return;
    }
    if (glz_level_preview->players < glz_client_game->player_count) {
        glz_menu_refuse("Too many players for the selected level.");
        return;
    }
    SORVIK_CONTENT_LIST *list = level_list();
    sorvik_select_game_content(glz_client_game, 0, GLZ_CONTENT_LEVEL, list->content[glz_level_choosing]);
    glz_seed = (int)time(NULL);
    sorvik_start_game(glz_client_game);
}

int glz_menu_proc_overlay_next(void *, int, KVF_GUI *)
{
    glz_menu_sound(GLZ_SAMPLE_MENU_ENTER);
    switch (glz_state) {
    case GLZ_STATE_PLAYER_SETUP:
        if (glz_client || glz_level_setup_players_ready()) {
            glz_state = GLZ_STATE_MENU;
            int players = glz_client_game ? glz_client_game->player_count : 0;
            glz_select_menu(players < 2 ? GLZ_MENU_EXPLORE : GLZ_MENU_PLAY);
        } else {
            glz_menu_refuse("Players still making selections.");
        }
        break;
    case GLZ_STATE_MENU:
        if (glz_menu_get_level_preview())
            glz_state = GLZ_STATE_LEVEL_SETUP;
        break;
    case GLZ_STATE_LEVEL_SETUP:
        if (glz_client_game)
            start_game();
        break;
    default:
        break;
    }
    return 1;
}

// ---- main menu ----

int glz_menu_proc_main_play(void *, int, KVF_GUI *)
{
    glz_menu_sound(GLZ_SAMPLE_MENU_ENTER);
    glz_state = GLZ_STATE_PLAYER_SETUP;
    return 1;
}

int glz_menu_proc_play_quick_play(void *, int, KVF_GUI *)
{
    glz_menu_sound(GLZ_SAMPLE_MENU_ENTER);
    glz_select_menu(GLZ_MENU_QUICK_PLAY);
    return 1;
}

int glz_menu_proc_main_quit(void *, int, KVF_GUI *)
{
    glz_menu_sound(GLZ_SAMPLE_MENU_ENTER);
    kvf_exit();
    return 1;
}

// ---- replays ----

static ALLEGRO_FILECHOOSER *allegro_create_chooser(const char *initial_path, const char *title, const char *patterns,
                                                   int mode)
{
    return al_create_native_file_dialog(initial_path, title, patterns, mode);
}

static bool allegro_show_chooser(ALLEGRO_DISPLAY *display, ALLEGRO_FILECHOOSER *dialog)
{
    return al_show_native_file_dialog(display, dialog);
}

static int allegro_chooser_count(const ALLEGRO_FILECHOOSER *dialog) { return al_get_native_file_dialog_count(dialog); }

static const char *allegro_chooser_path(const ALLEGRO_FILECHOOSER *dialog, int index)
{
    return al_get_native_file_dialog_path(dialog, (size_t)index);
}

const GLZ_REPLAY_CHOOSER glz_allegro_replay_chooser = {
    allegro_create_chooser, allegro_show_chooser,          allegro_chooser_count,
    allegro_chooser_path,   al_destroy_native_file_dialog, glz_play_replay,
};
const GLZ_REPLAY_CHOOSER *glz_replay_chooser = &glz_allegro_replay_chooser;

void glz_set_replay_chooser(const GLZ_REPLAY_CHOOSER *chooser)
{
    glz_replay_chooser = chooser ? chooser : &glz_allegro_replay_chooser;
}

void glz_release_replay_chooser(void)
{
    if (glz_replay_filechooser) {
        glz_replay_chooser->destroy(glz_replay_filechooser);
        glz_replay_filechooser = NULL;
    }
}

bool glz_replay_theater_next(void)
{
    if (!glz_replay_filechooser)
        return false;
    int count = glz_replay_chooser->count(glz_replay_filechooser);
    bool started = false;
    while (!started && glz_replay_file_number >= 0 && glz_replay_file_number < count) {
        const char *path = glz_replay_chooser->path(glz_replay_filechooser, glz_replay_file_number);
        if (path)
            started = glz_replay_chooser->play(path, GLZ_REPLAY_FLAG_THEATER);
        glz_replay_file_number++;
    }
    return started;
}

// What a playback overwrites, kept while View Replay runs.
static struct {
    bool saved;
    int option[GLZ_NETWORK_MATCH_OPTIONS];
    int seed, end_game_option;
    uint32_t level_hash;
    struct {
        bool playing;
        int controller, character_index;
        char name[GLZ_PLAYER_NAME_SIZE];
    } player[GLZ_MAX_PLAYERS];
} saved_settings;

void glz_menu_save_match_settings(void)
{
    memcpy(saved_settings.option, glz_option, sizeof(saved_settings.option));
    saved_settings.seed = glz_seed;
    saved_settings.end_game_option = glz_end_game_option;
    saved_settings.level_hash = glz_level_hash;
    for (int i = 0; i < GLZ_MAX_PLAYERS; i++) {
        saved_settings.player[i].playing = glz_player[i].playing;
        saved_settings.player[i].controller = glz_player[i].controller;
        saved_settings.player[i].character_index = glz_player[i].character_index;
        memcpy(saved_settings.player[i].name, glz_player[i].name, sizeof(saved_settings.player[i].name));
    }
    saved_settings.saved = true;
}

void glz_menu_restore_match_settings(void)
{
    if (!saved_settings.saved)
        return;
    memcpy(glz_option, saved_settings.option, sizeof(saved_settings.option));
    glz_seed = saved_settings.seed;
    glz_end_game_option = saved_settings.end_game_option;
    glz_level_hash = saved_settings.level_hash;
    for (int i = 0; i < GLZ_MAX_PLAYERS; i++) {
        glz_player[i].playing = saved_settings.player[i].playing;
        glz_player[i].controller = saved_settings.player[i].controller;
        glz_player[i].character_index = saved_settings.player[i].character_index;
        memcpy(glz_player[i].name, saved_settings.player[i].name, sizeof(glz_player[i].name));
    }
    saved_settings.saved = false;
}

// A negative element index (Capture Replay) asks for a capture.
int glz_menu_proc_main_view_replay(void *, int element, KVF_GUI *)
{
    glz_menu_sound(GLZ_SAMPLE_MENU_ENTER);
    char folder[1024] = "";
    if (kvf_data_path)
        kvf_get_filename(kvf_data_path, "replays/", folder, (int)sizeof(folder));
    // A previous theater selection still held goes first.
    glz_release_replay_chooser();
    glz_replay_filechooser = glz_replay_chooser->create(
        folder, "Load Replay", "*.zqr", ALLEGRO_FILECHOOSER_FILE_MUST_EXIST | ALLEGRO_FILECHOOSER_MULTIPLE);
    if (!glz_replay_filechooser)
        return 1;
    glz_stop_timer();
    glz_replay_chooser->show(kvf_display, glz_replay_filechooser);
    int count = glz_replay_chooser->count(glz_replay_filechooser);
    glz_menu_save_match_settings();
    bool started = false;
    if (count == 1) {
        const char *path = glz_replay_chooser->path(glz_replay_filechooser, 0);
        if (path)
            started = glz_replay_chooser->play(path, element < 0 ? GLZ_REPLAY_FLAG_CAPTURE : 0);
        glz_release_replay_chooser();
    } else if (count > 1) {
        // Theater: the dialog stays for the replay player to go on with.
        glz_replay_file_number = 0;
        started = glz_replay_theater_next();
        if (!started) {
            glz_menu_refuse("Could not enter theater mode, no valid replays.");
            glz_release_replay_chooser();
        }
    } else {
        glz_release_replay_chooser();
    }
    // A file that failed part way leaves nothing of itself behind.
    if (!started)
        glz_menu_restore_match_settings();
    glz_start_timer();
    return 1;
}

int glz_menu_proc_main_capture_replay(void *data, int, KVF_GUI *gui)
{
    return glz_menu_proc_main_view_replay(data, -1, gui);
}

// ---- pause and game-over menus ----

int glz_menu_proc_game_resume(void *, int, KVF_GUI *)
{
    glz_menu_sound(GLZ_SAMPLE_MENU_ENTER);
    if (glz_client_game)
        sorvik_resume_game(glz_client_game);
    glz_session_asked();
    return 1;
}

// Sends what the end of the match leads to, then ends it; the end message
// acts on the option on every machine.
static int end_game(int option)
{
    glz_menu_sound(GLZ_SAMPLE_MENU_ENTER);
    glz_end_game_option = option;
    if (!glz_client_game)
        return 1;
    sorvik_update_game_option(glz_client_game, &glz_end_game_option);
    sorvik_end_game(glz_client_game);
    glz_session_asked();
    return 1;
}

int glz_menu_proc_game_end(void *, int, KVF_GUI *) { return end_game(GLZ_END_GAME_END); }

int glz_menu_proc_game_rematch(void *, int, KVF_GUI *) { return end_game(GLZ_END_GAME_REMATCH); }

int glz_menu_proc_game_play_again(void *, int, KVF_GUI *) { return end_game(GLZ_END_GAME_PLAY_AGAIN); }

// The end message takes every machine back to player setup with the history
// emptied and this machine's own menu behind it.
int glz_menu_proc_game_new_game(void *, int, KVF_GUI *) { return end_game(GLZ_END_GAME_NEW_GAME); }

int glz_menu_proc_game_quit(void *data, int element, KVF_GUI *gui)
{
    return glz_menu_proc_game_end(data, element, gui);
}

// ---- new profile ----

int glz_menu_proc_new_profile_ok(void *, int, KVF_GUI *)
{
    glz_entering_text = 0;
    glz_menu_joystick_disabled = false;
    glz_menu_sound(GLZ_SAMPLE_MENU_ENTER);
    glz_add_profile(&glz_profiles, glz_entered_text);
    glz_state = GLZ_STATE_PLAYER_SETUP;
    glz_select_previous_menu();
    return 1;
}
