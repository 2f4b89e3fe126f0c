// Player setup: local controllers join the coming match and their players
// choose a profile, a character and declare themselves ready. Every choice
// is a request to the network game; the message callback's answer moves the
// player on, in local play exactly as in network play.
#include "game/interface/setup.h"
#include "game/network/network.h"
#include "game/file/database.h"
#include "game/pending.h"
#include "game/profile.h"
#include "game/controls.h"
#include "game/tables.h"
#include "game/tunables.h"
#include "game/glz.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

GLZ_CHARACTER_PREVIEW *glz_player_preview[GLZ_MAX_PLAYERS] = {};

namespace {

bool leave_requested[GLZ_MAX_PLAYERS] = {}; // this machine asked to free the slot
int unanswered_ticks[GLZ_MAX_PLAYERS] = {}; // ticks the slot's requests have waited for an answer
bool voice_playing[GLZ_MAX_PLAYERS] = {};   // the preview's sample_id holds a play of its voice

void click(int sample) { kvf_play_sample(glz_sample[sample], 1.0f, 0.0f, 1.0f); }

int profile_count(void)
{
    int items = glz_profiles.items;
    return items < 0 ? 0 : items > GLZ_MAX_PROFILES ? GLZ_MAX_PROFILES : items;
}

// The profile name shown for a local player ("New Profile" for the entry
// after the last profile).
const char *profile_name(const GLZ_PLAYER *p)
{
    if (p->profile < 0 || p->profile >= profile_count())
        return GLZ_NEW_PROFILE_TEXT;
    return glz_profiles.item[p->profile].name;
}

const SORVIK_CONTENT_LIST *usable_characters(void)
{
    const SORVIK_CONTENT_LIST *list = glz_client_game ? glz_client_game->content_list[GLZ_CONTENT_CHARACTER] : NULL;
    return list && list->count > 0 && list->count <= SORVIK_MAX_CONTENT ? list : NULL;
}

void send_options(int slot) { sorvik_update_player_options(glz_client_game, slot); }

// Requests the character at `choice` of the usable list (already bounded).
void select_character(int slot, const SORVIK_CONTENT_LIST *list)
{
    GLZ_PLAYER *p = &glz_player[slot];
    p->setup_step = GLZ_PLAYER_SETUP_CHARACTER_REQUESTED;
    send_options(slot);
    sorvik_select_game_content(glz_client_game, slot, GLZ_CONTENT_CHARACTER, list->content[p->character_choice]);
}

// Left (-1), Right (+1) or Up (0: at random) on the character list.
void step_character(int slot, int direction)
{
    const SORVIK_CONTENT_LIST *list = usable_characters();
    if (!list)
        return;
    GLZ_PLAYER *p = &glz_player[slot];
    click(GLZ_SAMPLE_MENU_RIGHT);
    p->character_choice = glz_setup_step_index(p->character_choice, list->count, direction);
    select_character(slot, list);
}

void choose_profile(int controller, int slot)
{
    GLZ_PLAYER *p = &glz_player[slot];
    if (p->profile < 0 || p->profile > profile_count())
        p->profile = profile_count();
    if (p->profile == profile_count()) {
        glz_start_text_entry(GLZ_TEXT_ENTRY_MENU, NULL);
        glz_state = GLZ_STATE_MENU;
        glz_select_menu(GLZ_MENU_NEW_PROFILE);
        glz_menu_joystick_disabled = true;
        return;
    }
    (void)controller;
    snprintf(glz_client_game->player[slot]->name, SORVIK_NAME_SIZE, "%s", glz_profiles.item[p->profile].name);
    click(GLZ_SAMPLE_MENU_ENTER);
    p->setup_step = GLZ_PLAYER_SETUP_PROFILE_SENT;
    send_options(slot);
    if (glz_in_control())
        sorvik_select_game_content(glz_client_game, slot, GLZ_CONTENT_LEVEL, glz_level_hash);
}

// The first of Fire, Jump, Left, Right and Up pressed this tick, for local
// controller `c` driving slot `slot`.
void handle_player(int c, int slot, KVF_CONTROLLER *k)
{
    GLZ_PLAYER *p = &glz_player[slot];
    int step = p->setup_step;
    bool choosing = step >= 2 && step <= 5;
    if (glz_setup_pressed(k, GLZ_BUTTON_FIRE)) {
        if (step == GLZ_PLAYER_SETUP_PROFILE) {
            choose_profile(c, slot);
        } else if (step == GLZ_PLAYER_SETUP_CHARACTER) {
            p->setup_step = GLZ_PLAYER_SETUP_READY;
            send_options(slot);
        } else if (step == GLZ_PLAYER_SETUP_READY && glz_in_control()) {
            glz_menu_proc_overlay_next(NULL, 0, NULL);
            if (glz_current_menu >= 0 && glz_current_menu < GLZ_MAX_MENUS && glz_menu[glz_current_menu])
                glz_menu[glz_current_menu]->selected = 0;
        }
    } else if (glz_setup_pressed(k, GLZ_BUTTON_JUMP)) {
        if (step == GLZ_PLAYER_SETUP_PROFILE) {
            glz_player_setup_request_leave(slot);
            sorvik_disconnect_from_game(glz_client_game, c, slot);
        } else if (choosing) {
            p->setup_step = GLZ_PLAYER_SETUP_PROFILE;
            send_options(slot);
        } else if (step == GLZ_PLAYER_SETUP_READY) {
            glz_stop_player_voice(slot);
            p->setup_step = GLZ_PLAYER_SETUP_CHARACTER;
            send_options(slot);
        }
    } else if (glz_setup_pressed(k, GLZ_BUTTON_LEFT)) {
        if (step == GLZ_PLAYER_SETUP_PROFILE) {
            click(GLZ_SAMPLE_MENU_RIGHT);
            p->profile = p->profile - 1 < 0 ? profile_count() : p->profile - 1;
            if (p->profile > profile_count())
                p->profile = profile_count();
        } else if (choosing) {
            step_character(slot, -1);
        }
    } else if (glz_setup_pressed(k, GLZ_BUTTON_RIGHT)) {
        if (step == GLZ_PLAYER_SETUP_PROFILE) {
            click(GLZ_SAMPLE_MENU_RIGHT);
            p->profile = p->profile + 1 > profile_count() || p->profile < 0 ? 0 : p->profile + 1;
        } else if (choosing) {
            step_character(slot, 1);
        }
    } else if (glz_setup_pressed(k, GLZ_BUTTON_UP)) {
        if (choosing)
            step_character(slot, 0);
    }
}

int overlay_menu(void) { return glz_in_control() ? GLZ_MENU_OVERLAY_PLAYER_SETUP : GLZ_MENU_OVERLAY_CLIENT; }

void draw_tiled_background(void)
{
    ALLEGRO_BITMAP *tile = glz_bitmap[GLZ_BITMAP_MENUBG];
    if (!tile)
        return;
    int w = al_get_bitmap_width(tile), h = al_get_bitmap_height(tile);
    if (w <= 0 || h <= 0)
        return;
    ALLEGRO_COLOR tint = al_map_rgba_f(0.1f, 0.1f, 0.25f, 1.0f);
    for (int i = 0; i <= GLZ_VIRTUAL_WIDTH / w; i++) {
        for (int j = 0; j <= GLZ_VIRTUAL_HEIGHT / h + 1; j++)
            al_draw_tinted_bitmap(tile, tint, i * w + glz_menu_offset, j * h + glz_menu_offset, 0);
    }
}

} // namespace

// ---- shared with level setup and the message callback ----

void glz_setup_resend_unanswered(void)
{
    SORVIK_GAME *g = glz_client_game;
    for (int slot = 0; slot < GLZ_MAX_PLAYERS; slot++) {
        bool waiting = g && g->client && slot < g->players && sorvik_requests_unanswered(g, slot);
        if (!waiting) {
            unanswered_ticks[slot] = 0;
        } else if (++unanswered_ticks[slot] >= GLZ_SETUP_ANSWER_TICKS) {
            unanswered_ticks[slot] = 0;
            sorvik_resend_requests(g, slot);
        }
    }
}

bool glz_setup_pressed(KVF_CONTROLLER *controller, int binding)
{
    return controller && binding >= 0 && binding < controller->bindings && controller->state[binding].pressed;
}

int glz_setup_controller_slot(int c)
{
    if (!glz_client_game || c < 0 || c >= glz_client_game->controllers || !glz_client_game->controller[c])
        return -1;
    int slot = glz_client_game->controller[c]->player;
    return slot >= 0 && slot < GLZ_MAX_PLAYERS && slot < glz_client_game->players ? slot : -1;
}

int glz_setup_step_index(int index, int count, int direction)
{
    if (count <= 0)
        return 0;
    int i = index < 0 ? 0 : index >= count ? count - 1 : index;
    if (direction < 0)
        return i - 1 < 0 ? count - 1 : i - 1;
    if (direction > 0)
        return i + 1 >= count ? 0 : i + 1;
    return rand() % count;
}

void glz_setup_render_background(const char *title)
{
    bool held = al_is_bitmap_drawing_held();
    al_hold_bitmap_drawing(true);
    draw_tiled_background();
    ALLEGRO_FONT *font = glz_font[GLZ_FONT_COMIC_16];
    if (font) {
        // From the visible top, like the menu logo: a screen cropped top and
        // bottom (21:9) shows it whole; at 16:9 that is y 0.
        float top = glz_setup_title_y();
        kvf_draw_allegro_text(font, al_map_rgba_f(0, 0, 0, 1), 482, top + 2, ALLEGRO_ALIGN_CENTRE, title);
        kvf_draw_allegro_text(font, al_map_rgba_f(1, 1, 1, 1), 480, top, ALLEGRO_ALIGN_CENTRE, title);
    }
    al_hold_bitmap_drawing(held);
}

float glz_setup_title_y(void)
{
    // Rounded up: the visible top of a cropped screen lies between pixels.
    float top = kvf_default_view ? kvf_default_view->top : 0.0f;
    float whole = glz_visible_top();
    return whole < top ? whole + 1.0f : whole;
}

// Extents of what the player setup draws, in the virtual screen: the title's
// bottom (its shadow included) and the top of the "< Back" / "Next >" row
// (its text lifted twice while selected).
static float title_bottom(void)
{
    ALLEGRO_FONT *font = glz_font[GLZ_FONT_COMIC_16];
    return glz_setup_title_y() + (float)(font ? al_get_font_line_height(font) : 0) + 2.0f;
}

static float edge_row_top(void)
{
    ALLEGRO_FONT *font = glz_font[GLZ_FONT_COMIC_16];
    return (float)(int)(glz_menu_view_bottom() - (float)(font ? al_get_font_line_height(font) : 0)) - 4.0f;
}

static float small_line(void)
{
    ALLEGRO_FONT *font = glz_font[GLZ_FONT_FIGED];
    return (float)(font ? al_get_font_line_height(font) : 0);
}

#define SETUP_GAP 4.0f // between the title or the edge row and a block

void glz_player_setup_layout(GLZ_PLAYER_SETUP_LAYOUT *layout)
{
    // The local panels: top left, bottom right, top right, bottom left, a
    // block from 64 (the profile line) to 176 (the character's name) below
    // the panel's origin. The upper ones move down out of the title, the
    // lower ones up out of the edge row; at 16:9 and 4:3 neither moves.
    float down = title_bottom() + SETUP_GAP - 64.0f;
    down = down > 0.0f ? down : 0.0f;
    float up = 270.0f + 176.0f + small_line() + SETUP_GAP - edge_row_top();
    up = up > 0.0f ? up : 0.0f;
    static const float panel[4][2] = {{0, 0}, {480, 270}, {480, 0}, {0, 270}};
    for (int i = 0; i < 4; i++) {
        layout->panel_x[i] = panel[i][0];
        layout->panel_y[i] = panel[i][1] == 0 ? down : panel[i][1] - up;
    }
    // The networked rows, two columns of eight from 64, 48 apart: below the
    // title, and closer together when eight no longer fit above the edge row.
    layout->row_y = 64.0f + down;
    float room = edge_row_top() - SETUP_GAP - small_line() - layout->row_y;
    layout->row_step = room / 7.0f < 48.0f ? room / 7.0f : 48.0f;
}

void glz_setup_scroll_background(void)
{
    glz_menu_offset -= 0.25f;
    if (glz_menu_offset <= -64.0f)
        glz_menu_offset = 0.0f;
}

void glz_player_setup_reset(void)
{
    for (int i = 0; i < GLZ_MAX_PLAYERS; i++)
        glz_player[i].setup_step = GLZ_PLAYER_SETUP_PROFILE;
}

void glz_player_setup_request_leave(int slot)
{
    if (slot >= 0 && slot < GLZ_MAX_PLAYERS)
        leave_requested[slot] = true;
}

bool glz_player_setup_take_leave(int slot)
{
    if (slot < 0 || slot >= GLZ_MAX_PLAYERS || !leave_requested[slot])
        return false;
    leave_requested[slot] = false;
    return true;
}

void glz_player_setup_clear_leave(int slot)
{
    if (slot >= 0 && slot < GLZ_MAX_PLAYERS)
        leave_requested[slot] = false;
}

void glz_set_player_preview(int slot, const char *path)
{
    if (slot < 0 || slot >= GLZ_MAX_PLAYERS)
        return;
    glz_stop_player_voice(slot);
    if (glz_player_preview[slot])
        glz_destroy_character_preview(glz_player_preview[slot]);
    glz_player_preview[slot] = glz_database_load_character_preview(path);
}

void glz_play_player_voice(int slot)
{
    if (slot < 0 || slot >= GLZ_MAX_PLAYERS)
        return;
    GLZ_CHARACTER_PREVIEW *preview = glz_player_preview[slot];
    if (!preview || !preview->sample) {
        click(GLZ_SAMPLE_MENU_ENTER);
        return;
    }
    glz_stop_player_voice(slot);
    if (kvf_play_sample(preview->sample, 1.0f, 0.0f, 1.0f)) {
        preview->sample_id = kvf_sample_id;
        voice_playing[slot] = true;
    }
}

void glz_stop_player_voice(int slot)
{
    if (slot < 0 || slot >= GLZ_MAX_PLAYERS)
        return;
    GLZ_CHARACTER_PREVIEW *preview = glz_player_preview[slot];
    if (voice_playing[slot] && preview && preview->sample)
        kvf_stop_sample(&preview->sample_id);
    voice_playing[slot] = false;
}

void glz_player_setup_logic(void)
{
    glz_setup_scroll_background();
    glz_setup_resend_unanswered();
    if (glz_client_game && !glz_entering_text) {
        // A press that leaves the screen or opens a menu ends the tick's
        // controller handling: a second controller's press would otherwise
        // act on the screen that follows.
        int state = glz_state, menu = glz_current_menu;
        for (int c = 0; c < GLZ_NETWORK_CONTROLLERS; c++) {
            KVF_CONTROLLER *k = glz_controller[c];
            if (!k || glz_setup_controller_slot(c) >= 0)
                continue;
            kvf_read_controller(k);
            kvf_update_controller(k);
            if (glz_setup_pressed(k, GLZ_BUTTON_FIRE))
                sorvik_connect_to_game(glz_client_game, c, -1);
        }
        for (int c = 0; c < GLZ_NETWORK_CONTROLLERS; c++) {
            if (glz_state != state || glz_current_menu != menu || glz_entering_text)
                break;
            KVF_CONTROLLER *k = glz_controller[c];
            if (!k)
                continue;
            int slot = glz_setup_controller_slot(c);
            if (slot < 0) {
                if (glz_setup_pressed(k, GLZ_BUTTON_JUMP))
                    glz_menu_proc_overlay_back(NULL, 0, NULL);
                continue;
            }
            kvf_read_controller(k);
            kvf_update_controller(k);
            handle_player(c, slot, k);
        }
    }
    if (glz_state == GLZ_STATE_PLAYER_SETUP && glz_menu[overlay_menu()])
        kvf_process_gui(glz_menu[overlay_menu()], NULL);
}

void glz_player_setup_render(void)
{
    glz_setup_render_background("Player Setup");
    ALLEGRO_FONT *small = glz_font[GLZ_FONT_FIGED];
    ALLEGRO_COLOR white = al_map_rgba_f(1, 1, 1, 1);
    ALLEGRO_COLOR grey = al_map_rgba_f(0.5f, 0.5f, 0.5f, 1.0f);
    ALLEGRO_COLOR faint = al_map_rgba_f(0.5f, 0.5f, 0.5f, 0.5f);
    if (!glz_client_game)
        return;
    if (glz_client_game->client) {
        // One row per player slot, two columns of eight.
        GLZ_PLAYER_SETUP_LAYOUT layout;
        glz_player_setup_layout(&layout);
        for (int i = 0; i < GLZ_MAX_PLAYERS && i < glz_client_game->players; i++) {
            const GLZ_PLAYER *p = &glz_player[i];
            const SORVIK_GAME_PLAYER *s = glz_client_game->player[i];
            GLZ_CHARACTER_PREVIEW *preview = glz_player_preview[i];
            const char *character = preview ? preview->name : "";
            float x = i < 8 ? 0.0f : 480.0f;
            float y = layout.row_y + layout.row_step * (float)(i % 8);
            int step = p->setup_step;
            if (preview && s->playing && step >= 2 && step <= 6 && step != 1)
                glz_render_character_preview(preview,
                                             step == 6   ? white
                                             : step == 3 ? faint
                                                         : grey,
                                             x + 240 - preview->cx, y + 12 - preview->cy, 0);
            if (!small)
                continue;
            if (!s->playing)
                kvf_draw_allegro_textf(small, white, x, y, 0, "%02d - N/A", i + 1);
            else if (step == GLZ_PLAYER_SETUP_PROFILE)
                kvf_draw_allegro_textf(small, white, x, y, 0, "%02d - < %s > - ", i + 1,
                                       s->local ? profile_name(p) : s->name);
            else if (step == GLZ_PLAYER_SETUP_READY)
                kvf_draw_allegro_textf(small, white, x, y, 0, "%02d - %s - %s", i + 1, s->name, character);
            else if (step >= 2 && step <= 5)
                kvf_draw_allegro_textf(small, white, x, y, 0, "%02d - %s - < %s >", i + 1, s->name, character);
        }
    } else {
        // Four panels: top left, bottom right, top right, bottom left.
        GLZ_PLAYER_SETUP_LAYOUT layout;
        glz_player_setup_layout(&layout);
        for (int i = 0; i < 4 && i < glz_client_game->players; i++) {
            const GLZ_PLAYER *p = &glz_player[i];
            const SORVIK_GAME_PLAYER *s = glz_client_game->player[i];
            GLZ_CHARACTER_PREVIEW *preview = glz_player_preview[i];
            float x = layout.panel_x[i], y = layout.panel_y[i];
            int step = p->setup_step;
            if (!s->playing) {
                ALLEGRO_FONT *big = glz_font[GLZ_FONT_COMIC_16];
                if (big && (unsigned)glz_tick % 30 < 15)
                    kvf_draw_allegro_text(big, white, x + 240,
                                          y + 135 - (small ? al_get_font_line_height(small) / 2 : 0),
                                          ALLEGRO_ALIGN_CENTRE, "Press Fire");
                continue;
            }
            if (step == GLZ_PLAYER_SETUP_PROFILE) {
                if (small)
                    kvf_draw_allegro_textf(small, white, x + 240, y + 64, ALLEGRO_ALIGN_CENTRE, "< %s >",
                                           profile_name(p));
                continue;
            }
            if (step != 2 && step != 4 && step != 5 && step != 6)
                continue;
            if (preview)
                glz_render_character_preview(preview, step == 6 ? white : grey, x + 240 - preview->cx,
                                             y + 128 - preview->cy, 0);
            if (!small)
                continue;
            const char *character = preview ? preview->name : "";
            kvf_draw_allegro_textf(small, white, x + 240, y + 64, ALLEGRO_ALIGN_CENTRE, "%s", profile_name(p));
            kvf_draw_allegro_textf(small, white, x + 240, y + 176, ALLEGRO_ALIGN_CENTRE, step == 6 ? "%s" : "< %s >",
                                   character);
        }
    }
    if (glz_menu[overlay_menu()])
        kvf_render_gui(glz_menu[overlay_menu()]);
}
