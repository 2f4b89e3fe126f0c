// The options menus (controllers and their interactive binding, music and
// sound volumes, display mode and window size, the network id) and the
// statistics menu with its pages per profile and its four awards.
#include "game/interface/menu.h"
#include "game/interface/options.h"

#include "game/config.h"
#include "game/controls.h"
#include "game/glz.h"
#include "game/interface/setup.h"
#include "game/probe.h"
#include "game/profile.h"
#include "game/world/message.h"
#include "game/world/sound.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

#define GLZ_VOLUME_STEP      0.05f
#define GLZ_MULTIPLE_SOURCES "Multiple Control Sources"
#define GLZ_STATS_CENTRE_X   480 // the screen's centre, like every other menu
#define GLZ_STATS_TITLE_Y    240
#define GLZ_STATS_REFERENCE  "A long profile name" // fixes the arrows' distance
#define GLZ_STATS_TOP        200
#define GLZ_STATS_BOTTOM     456

int glz_menu_selected_controller = 0;
char glz_menu_controller_name[KVF_CONTROLLER_NAME_SIZE];
int glz_selected_profile = 0;

// ---- controllers ----

static KVF_CONTROLLER *selected_controller(int controller)
{
    if (controller < 0 || controller >= GLZ_MENU_LOCAL_CONTROLLERS)
        return NULL;
    return glz_controller[controller];
}

const char *glz_get_menu_controller_name(int controller)
{
    KVF_CONTROLLER *c = selected_controller(controller);
    if (!c)
        return "";
    // The framework returns a shared buffer: keep the first name before asking again.
    snprintf(glz_menu_controller_name, sizeof(glz_menu_controller_name), "%s", kvf_get_controller_name(c, 0));
    char first[KVF_CONTROLLER_NAME_SIZE];
    snprintf(first, sizeof(first), "%s", glz_menu_controller_name);
    for (int b = 1; b <= GLZ_BUTTON_STRAFE && b < c->bindings; b++) {
        if (strcasecmp(first, kvf_get_controller_name(c, b)) != 0) {
            snprintf(glz_menu_controller_name, sizeof(glz_menu_controller_name), "%s", GLZ_MULTIPLE_SOURCES);
            return glz_menu_controller_name;
        }
    }
    snprintf(glz_menu_controller_name, sizeof(glz_menu_controller_name), "%s", first);
    return glz_menu_controller_name;
}

void glz_menu_update_controller_text(int controller)
{
    KVF_CONTROLLER *c = selected_controller(controller);
    snprintf(glz_controller_binding_text[0], GLZ_CONTROLLER_BINDING_TEXT_SIZE, "Controller %d", controller + 1);
    snprintf(glz_controller_binding_text[10], GLZ_CONTROLLER_BINDING_TEXT_SIZE, "%s",
             glz_get_menu_controller_name(controller));
    for (int b = 0; b < GLZ_CONTROLLER_BINDINGS; b++)
        snprintf(glz_controller_binding_text[b + 1], GLZ_CONTROLLER_BINDING_TEXT_SIZE, "%s",
                 c ? kvf_get_controller_binding_name(c, b) : "N/A");
}

int glz_menu_proc_main_options(void *, int, KVF_GUI *)
{
    glz_menu_sound(GLZ_SAMPLE_MENU_ENTER);
    glz_select_menu(GLZ_MENU_OPTIONS);
    return 1;
}

int glz_menu_proc_options_controllers(void *, int, KVF_GUI *)
{
    glz_menu_sound(GLZ_SAMPLE_MENU_ENTER);
    glz_select_menu(GLZ_MENU_CONTROLLERS);
    return 1;
}

static int open_controller(int controller)
{
    glz_menu_sound(GLZ_SAMPLE_MENU_ENTER);
    glz_menu_update_controller_text(controller);
    glz_menu_selected_controller = controller;
    glz_select_menu(GLZ_MENU_CONTROLLER);
    return 1;
}

int glz_menu_proc_options_controller_1(void *, int, KVF_GUI *) { return open_controller(0); }
int glz_menu_proc_options_controller_2(void *, int, KVF_GUI *) { return open_controller(1); }
int glz_menu_proc_options_controller_3(void *, int, KVF_GUI *) { return open_controller(2); }
int glz_menu_proc_options_controller_4(void *, int, KVF_GUI *) { return open_controller(3); }

int glz_menu_proc_options_controller_reset(void *, int, KVF_GUI *)
{
    glz_menu_sound(GLZ_SAMPLE_MENU_ENTER);
    glz_autodetect_controllers();
    return 1;
}

// Waits for the next input of the player (the timer is stopped meanwhile)
// and stores it in binding `b` of the controller on show.
static int bind(int b)
{
    glz_menu_sound(GLZ_SAMPLE_MENU_ENTER);
    KVF_CONTROLLER *c = selected_controller(glz_menu_selected_controller);
    glz_stop_timer();
    glz_probe_bind(glz_menu_selected_controller, b, NULL);
    if (c)
        kvf_bind_controller(c, b);
    // The key that ended the binding (Escape cancels) belongs to the binding
    // alone: it must not go on to Back, the chat key or a menu.
    memset(kvf_key, 0, sizeof(kvf_key));
    kvf_clear_keys();
    glz_menu_update_controller_text(glz_menu_selected_controller);
    glz_probe_bind(glz_menu_selected_controller, b, c ? kvf_get_controller_binding_name(c, b) : "");
    glz_start_timer();
    glz_set_controller_config(glz_menu_selected_controller, b);
    glz_menu_joystick_skip = 1;
    return 1;
}

int glz_menu_proc_controller_up(void *, int, KVF_GUI *) { return bind(GLZ_BUTTON_UP); }
int glz_menu_proc_controller_down(void *, int, KVF_GUI *) { return bind(GLZ_BUTTON_DOWN); }
int glz_menu_proc_controller_left(void *, int, KVF_GUI *) { return bind(GLZ_BUTTON_LEFT); }
int glz_menu_proc_controller_right(void *, int, KVF_GUI *) { return bind(GLZ_BUTTON_RIGHT); }
int glz_menu_proc_controller_jump(void *, int, KVF_GUI *) { return bind(GLZ_BUTTON_JUMP); }
int glz_menu_proc_controller_fire(void *, int, KVF_GUI *) { return bind(GLZ_BUTTON_FIRE); }
int glz_menu_proc_controller_select(void *, int, KVF_GUI *) { return bind(GLZ_BUTTON_SELECT); }
int glz_menu_proc_controller_strafe(void *, int, KVF_GUI *) { return bind(GLZ_BUTTON_STRAFE); }
int glz_menu_proc_controller_show_scores(void *, int, KVF_GUI *) { return bind(GLZ_BUTTON_SHOW_SCORES); }

// ---- audio ----

// Held within 0..1 whatever a configuration file held (NaN counts as 0).
static float clamp_volume(float volume)
{
    if (!(volume > 0))
        return 0;
    return volume > 1 ? 1 : volume;
}

void glz_menu_volume_text(char *text, float volume)
{
    snprintf(text, GLZ_MENU_TEXT_SIZE, "%d%%", (int)(clamp_volume(volume) * 100.0f + 0.1f));
}

static void update_audio_text(void)
{
    glz_menu_volume_text(glz_menu_text[0], kvf_get_music_volume());
    glz_menu_volume_text(glz_menu_text[1], kvf_get_sound_volume());
}

int glz_menu_proc_options_audio(void *, int, KVF_GUI *)
{
    glz_menu_sound(GLZ_SAMPLE_MENU_ENTER);
    glz_select_menu(GLZ_MENU_AUDIO);
    update_audio_text();
    return 1;
}

// One step of a volume: lowered while above 0, raised while below 1; a
// volume outside 0..1 is brought back within it. True when it changed.
static bool step_volume(float *volume, int direction)
{
    float v = clamp_volume(*volume);
    if (direction < 0 ? v > 0 : v < 1)
        v = clamp_volume(v + (float)direction * GLZ_VOLUME_STEP);
    bool changed = v != *volume;
    *volume = v;
    return changed;
}

static int step_music(int direction)
{
    glz_menu_sound(GLZ_SAMPLE_MENU_RIGHT);
    float v = kvf_get_music_volume();
    if (step_volume(&v, direction)) {
        glz_set_music_volume(v);
        update_audio_text();
    }
    return 1;
}

static int step_sound(int direction)
{
    float v = kvf_get_sound_volume();
    if (step_volume(&v, direction)) {
        kvf_set_sound_volume(v);
        update_audio_text();
    }
    glz_menu_sound(GLZ_SAMPLE_MENU_RIGHT); // heard at the new volume
    return 1;
}

int glz_menu_proc_music_down(void *, int, KVF_GUI *) { return step_music(-1); }
int glz_menu_proc_music_up(void *, int, KVF_GUI *) { return step_music(1); }
int glz_menu_proc_sound_down(void *, int, KVF_GUI *) { return step_sound(-1); }
int glz_menu_proc_sound_up(void *, int, KVF_GUI *) { return step_sound(1); }

// ---- video ----

bool glz_check_fullscreen_config(void)
{
    const char *value = kvf_config ? al_get_config_value(kvf_config, "KVF", "force_fullscreen") : NULL;
    return value && strcmp(value, "true") == 0;
}

// Either kind of full screen counts: the exclusive display and the
// full-screen window.
static bool display_is_fullscreen(void)
{
    return kvf_display && (al_get_display_flags(kvf_display) & (ALLEGRO_FULLSCREEN | ALLEGRO_FULLSCREEN_WINDOW));
}

void glz_menu_update_display_size_text(void)
{
    int w = kvf_display ? al_get_display_width(kvf_display) : 0;
    int h = kvf_display ? al_get_display_height(kvf_display) : 0;
    snprintf(glz_menu_text[1], GLZ_MENU_TEXT_SIZE, "%dx%d", w, h);
}

int glz_menu_proc_options_video(void *, int, KVF_GUI *)
{
    glz_menu_sound(GLZ_SAMPLE_MENU_ENTER);
    glz_select_menu(GLZ_MENU_VIDEO);
    snprintf(glz_menu_text[0], GLZ_MENU_TEXT_SIZE, "%s", display_is_fullscreen() ? "Full Screen" : "Window");
    glz_menu_update_display_size_text();
    return 1;
}

static bool monitor_size(int *w, int *h)
{
    ALLEGRO_MONITOR_INFO info;
    if (!al_get_monitor_info(0, &info))
        return false;
    *w = info.x2 - info.x1;
    *h = info.y2 - info.y1;
    return true;
}

int glz_menu_proc_display_toggle(void *, int, KVF_GUI *)
{
    bool fullscreen = !glz_check_fullscreen_config();
    glz_menu_sound(GLZ_SAMPLE_MENU_RIGHT);
    if (kvf_config)
        al_set_config_value(kvf_config, "KVF", "force_fullscreen", fullscreen ? "true" : "false");
    if (kvf_set_gfx_mode(640, 480, fullscreen ? KVF_USE_FULLSCREEN : 0) == KVF_GFX_MODE_REFUSED) {
        glz_menu_refuse("Game must be restarted for change to take effect.");
        int w, h;
        if (kvf_config && monitor_size(&w, &h)) {
            char text[32];
            snprintf(text, sizeof(text), "%d", w);
            al_set_config_value(kvf_config, "KVF", "display_width", text);
            snprintf(text, sizeof(text), "%d", h);
            al_set_config_value(kvf_config, "KVF", "display_height", text);
        }
    }
    glz_adjust_menus();
    snprintf(glz_menu_text[0], GLZ_MENU_TEXT_SIZE, "%s", fullscreen ? "Full Screen" : "Window");
    glz_menu_update_display_size_text();
    return 1;
}

// The window sizes offered, largest first; a size fits when the desktop of
// monitor 0 is strictly larger both ways.
static const int glz_window_size[4][2] = {{1920, 1080}, {1440, 810}, {960, 540}, {640, 480}};

static bool size_fits(int index)
{
    int w, h;
    return monitor_size(&w, &h) && w > glz_window_size[index][0] && h > glz_window_size[index][1];
}

static int step_resolution(int direction)
{
    glz_menu_sound(GLZ_SAMPLE_MENU_RIGHT);
    if (kvf_flags & KVF_USE_FULLSCREEN) {
        glz_menu_refuse("Resolution cannot be changed in full screen mode.");
        return 1;
    }
    if (glz_check_fullscreen_config()) {
        glz_menu_refuse("Set Display option back to Window or restart.");
        return 1;
    }
    int width = kvf_display ? al_get_display_width(kvf_display) : 0;
    int to = -1;
    if (direction < 0) {
        if (width == 1920)
            to = 1;
        else if (width == 1440)
            to = 2;
        else if (width == 960)
            to = 3;
        else {
            for (int i = 0; i < 3 && to < 0; i++)
                if (size_fits(i))
                    to = i;
        }
    } else {
        if (width == 640)
            to = size_fits(2) ? 2 : 3;
        else if (width == 960)
            to = size_fits(1) ? 1 : 3;
        else if (width == 1440)
            to = size_fits(0) ? 0 : 3;
        else
            to = 3;
    }
    if (to >= 0)
        kvf_set_gfx_mode(glz_window_size[to][0], glz_window_size[to][1], kvf_flags);
    glz_menu_update_display_size_text();
    // Both directions re-align the edge items to the new size.
    glz_adjust_menus();
    return 1;
}

int glz_menu_proc_resolution_left(void *, int, KVF_GUI *) { return step_resolution(-1); }
int glz_menu_proc_resolution_right(void *, int, KVF_GUI *) { return step_resolution(1); }

// ---- network id ----

static void start_text_entry(const char *text) { glz_start_text_entry(GLZ_TEXT_ENTRY_MENU, text); }

int glz_menu_proc_options_network(void *, int, KVF_GUI *)
{
    glz_menu_sound(GLZ_SAMPLE_MENU_ENTER);
    glz_select_menu(GLZ_MENU_NETWORK);
    start_text_entry(glz_network_id);
    glz_menu_joystick_disabled = true;
    return 1;
}

int glz_menu_proc_network_ok(void *, int, KVF_GUI *)
{
    glz_menu_joystick_disabled = false;
    glz_menu_sound(GLZ_SAMPLE_MENU_ENTER);
    if (glz_menu_stack_size > 0)
        glz_current_menu = glz_previous_menu[--glz_menu_stack_size];
    snprintf(glz_network_id, sizeof(glz_network_id), "%s", glz_entered_text);
    if (glz_config)
        al_set_config_value(glz_config, "Network Settings", "ID", glz_network_id);
    glz_entering_text = GLZ_TEXT_ENTRY_OFF;
    return 1;
}

// ---- statistics ----

// Win percentage and accuracy in unsigned arithmetic; false when undefined.
static bool percentage(uint32_t part, uint32_t whole, uint32_t *value)
{
    if (whole == 0)
        return false;
    *value = (uint32_t)((uint64_t)part * 100u / whole);
    return true;
}

static bool win_percentage(const GLZ_PROFILE *p, uint32_t *value)
{
    return percentage(p->wins, p->wins + p->losses, value);
}

// One award: over profiles 1 onward, the strictly greatest value wins (ties
// to the lower index, 0 gives no winner); -1 without a winner.
static int award(int profiles, bool (*value_of)(const GLZ_PROFILE *p, uint32_t *value))
{
    int winner = -1;
    uint32_t best = 0;
    for (int i = 1; i < profiles; i++) {
        uint32_t v;
        if (value_of(&glz_profiles.item[i], &v) && v > best) {
            best = v;
            winner = i;
        }
    }
    return winner;
}

static bool games_played(const GLZ_PROFILE *p, uint32_t *v)
{
    *v = p->games_played;
    return true;
}

static bool accuracy(const GLZ_PROFILE *p, uint32_t *v)
{
    return p->shots > 0 && p->hits > 0 && percentage(p->hits, p->shots, v);
}

static bool times_hit(const GLZ_PROFILE *p, uint32_t *v)
{
    *v = p->times_hit;
    return true;
}

static int profile_count(void)
{
    int n = glz_profiles.items;
    return n < 0 ? 0 : n > GLZ_MAX_PROFILES ? GLZ_MAX_PROFILES : n;
}

// The profile's name, forced to end within its field.
static void profile_name(int index, char *out, size_t size)
{
    char name[GLZ_PROFILE_NAME_SIZE];
    memcpy(name, glz_profiles.item[index].name, sizeof(name));
    name[sizeof(name) - 1] = 0;
    snprintf(out, size, "%s", name);
}

static void award_line(int row, const char *label, int winner, int profiles)
{
    char name[GLZ_PROFILE_NAME_SIZE];
    if (profiles < 2 || winner < 0) {
        snprintf(glz_menu_text[row], GLZ_MENU_TEXT_SIZE, "%s: N/A", label);
        return;
    }
    profile_name(winner, name, sizeof(name));
    // Rows are 64 bytes: a long name is cut there.
    int room = GLZ_MENU_TEXT_SIZE - (int)strlen(label) - 3;
    snprintf(glz_menu_text[row], GLZ_MENU_TEXT_SIZE, "%s: %.*s", label, room > 0 ? room : 0, name);
}

static void percent_line(int row, const char *label, bool defined, uint32_t value)
{
    if (defined)
        snprintf(glz_menu_text[row], GLZ_MENU_TEXT_SIZE, "%s: %lu%%", label, (unsigned long)value);
    else
        snprintf(glz_menu_text[row], GLZ_MENU_TEXT_SIZE, "%s: N/A", label);
}

static void fill_statistics_text(void)
{
    int profiles = profile_count();
    if (glz_selected_profile <= 0 || glz_selected_profile >= profiles) {
        glz_selected_profile = 0;
        award_line(0, "Best Player", award(profiles, win_percentage), profiles);
        award_line(1, "Most Addicted", award(profiles, games_played), profiles);
        award_line(2, "Most Accurate", award(profiles, accuracy), profiles);
        award_line(3, "Cannon Fodder", award(profiles, times_hit), profiles);
        glz_menu_text[6][0] = 0;
        return;
    }
    const GLZ_PROFILE *p = &glz_profiles.item[glz_selected_profile];
    uint32_t v = 0;
    snprintf(glz_menu_text[0], GLZ_MENU_TEXT_SIZE, "Games Played: %lu", (unsigned long)p->games_played);
    snprintf(glz_menu_text[1], GLZ_MENU_TEXT_SIZE, "Wins: %lu", (unsigned long)p->wins);
    snprintf(glz_menu_text[2], GLZ_MENU_TEXT_SIZE, "Losses: %lu", (unsigned long)p->losses);
    bool defined = win_percentage(p, &v);
    percent_line(3, "Percentage", defined, v);
    snprintf(glz_menu_text[4], GLZ_MENU_TEXT_SIZE, "Shots: %lu", (unsigned long)p->shots);
    snprintf(glz_menu_text[5], GLZ_MENU_TEXT_SIZE, "Hits: %lu", (unsigned long)p->hits);
    defined = percentage(p->hits, p->shots, &v);
    percent_line(6, "Accuracy", defined, v);
}

// The page title (a profile's name) lives in its own buffer.
static char glz_statistics_title[GLZ_PROFILE_NAME_SIZE];

void glz_generate_profiles_menu(void)
{
    // Paging keeps its arrow selected, so that Fire pages on.
    GLZ_MENU_ITEM_REF selected = glz_menu_selected_item(glz_menu[GLZ_MENU_PROFILES]);
    if (glz_menu[GLZ_MENU_PROFILES]) {
        kvf_destroy_gui(glz_menu[GLZ_MENU_PROFILES]);
        glz_menu[GLZ_MENU_PROFILES] = NULL;
    }
    fill_statistics_text();
    KVF_GUI *menu = kvf_create_gui(0, 0);
    if (!menu)
        return;
    glz_menu[GLZ_MENU_PROFILES] = menu;
    if (glz_selected_profile == 0)
        snprintf(glz_statistics_title, sizeof(glz_statistics_title), "Everyone");
    else
        profile_name(glz_selected_profile, glz_statistics_title, sizeof(glz_statistics_title));
    const ALLEGRO_COLOR white = al_map_rgb(255, 255, 255);
    const int label = KVF_GUI_ELEMENT_STATIC | KVF_GUI_ELEMENT_CENTRE | KVF_GUI_ELEMENT_SHADOW;
    const int arrow = KVF_GUI_ELEMENT_SHADOW | KVF_GUI_ELEMENT_HOVER_ONLY;
    ALLEGRO_FONT *big = glz_font[GLZ_FONT_COMIC_16];
    int left = big ? kvf_get_allegro_text_width(big, "<") : 0;
    const int x = GLZ_STATS_CENTRE_X;
    // The arrows clear every page's title, so they stay put while paging,
    // but never leave the screen for a name wider than it.
    int half = glz_menu_arrow_clear(glz_menu_arrow_reference(GLZ_STATS_REFERENCE), "Everyone");
    for (int i = 1; i < profile_count(); i++) {
        char name[GLZ_PROFILE_NAME_SIZE];
        profile_name(i, name, sizeof(name));
        half = glz_menu_arrow_clear(half, name);
    }
    int widest = x - left < 960 - left - x ? x - left : 960 - left - x;
    if (half > widest)
        half = widest;
    kvf_add_gui_text_element(menu, NULL, glz_statistics_title, &glz_font[GLZ_FONT_COMIC_16], x, GLZ_STATS_TITLE_Y,
                             white, label);
    kvf_add_gui_text_element(menu, glz_menu_proc_profiles_left, "<", &glz_font[GLZ_FONT_COMIC_16], x - half - left,
                             GLZ_STATS_TITLE_Y, white, arrow);
    kvf_add_gui_text_element(menu, glz_menu_proc_profiles_right, ">", &glz_font[GLZ_FONT_COMIC_16], x + half,
                             GLZ_STATS_TITLE_Y, white, arrow);
    static const int profile_rows_y[7] = {288, 302, 316, 330, 358, 372, 386};
    static const int everyone_rows_y[5] = {288, 302, 316, 330, 386};
    static const int everyone_rows[5] = {0, 1, 2, 3, 6};
    int lines = glz_selected_profile == 0 ? 5 : 7;
    for (int i = 0; i < lines; i++) {
        int row = glz_selected_profile == 0 ? everyone_rows[i] : i;
        int y = glz_selected_profile == 0 ? everyone_rows_y[i] : profile_rows_y[i];
        kvf_add_gui_text_element(menu, NULL, glz_menu_text[row], &glz_font[GLZ_FONT_COMIC_10], x, y, white, label);
    }
    kvf_center_gui(menu, GLZ_STATS_TOP, GLZ_STATS_BOTTOM);
    ALLEGRO_FONT *back = glz_font[GLZ_FONT_COMIC_16];
    int back_y = (int)(glz_menu_view_bottom() - (float)(back ? al_get_font_line_height(back) : 0) - (float)menu->oy);
    kvf_add_gui_text_element(menu, glz_menu_proc_overlay_back, "< Back", &glz_font[GLZ_FONT_COMIC_16],
                             (int)glz_menu_view_left(), back_y, white, KVF_GUI_ELEMENT_SHADOW);
    glz_adjust_menu(menu);
    glz_select_menu_item(menu, selected);
}

int glz_menu_proc_main_profiles(void *, int, KVF_GUI *)
{
    glz_menu_sound(GLZ_SAMPLE_MENU_ENTER);
    glz_selected_profile = 0;
    glz_generate_profiles_menu();
    glz_select_menu(GLZ_MENU_PROFILES);
    return 1;
}

static int page(int direction)
{
    glz_menu_sound(GLZ_SAMPLE_MENU_RIGHT);
    int profiles = profile_count();
    glz_selected_profile += direction;
    if (glz_selected_profile < 0)
        glz_selected_profile = profiles - 1;
    if (glz_selected_profile >= profiles)
        glz_selected_profile = 0;
    if (glz_selected_profile < 0)
        glz_selected_profile = 0;
    glz_generate_profiles_menu();
    return 1;
}

int glz_menu_proc_profiles_left(void *, int, KVF_GUI *) { return page(-1); }
int glz_menu_proc_profiles_right(void *, int, KVF_GUI *) { return page(1); }
