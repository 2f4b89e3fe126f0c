// game/world/game_over.cpp: the game-over screen (the world runs on behind
// the final scores while the winner's pane grows) and the paused screen (the
// frozen picture dimmed, the logo and the menu).
//
// Entries 0 to 15 of glz_controller are also the simulation's input records:
// each match step writes the decoded buttons of slot i into entry i and
// derives its edges from the previous step. Menu navigation reads the local
// devices through entries 0 to 3, so while paused it works on copies of its
// own, and the simulation's records come out of the pause exactly as the last
// step left them: the first step after a resume sees the same edges on every
// machine and in the replay.
#include "game/world/render.h"
#include "game/world/game.h"
#include "game/glz.h"
#include "game/tables.h"
#include "game/controls.h"
#include "game/pending.h"
#include "game/network/network.h"
#include "game/network/session.h"
#include "game/interface/menu.h"

#include <string.h>

#define GLZ_MENU_SLOTS   64 // entries of glz_menu
#define GLZ_MENU_DEVICES 4  // local controllers the menus read

void (*glz_paused_menu_proc)(void) = glz_process_menu;

bool glz_in_control(void) { return !glz_client || glz_client->master; }

// ---- game over ----

// One step of the winner's pane toward the visible area of the default view;
// true while it is still growing.
static bool grow_winner_pane(int slot)
{
    KVF_VIEW *v = glz_player[slot].view;
    const KVF_VIEW *d = kvf_default_view;
    if (!v || !d)
        return false;
    // Each step stops at the visible edge: after a resize the pane may start
    // from anywhere, and it must end on the visible area, not past it.
    float w = d->right - d->left, h = d->bottom - d->top;
    if (v->offset_x > d->left)
        v->offset_x = v->offset_x - 8.0f > d->left ? v->offset_x - 8.0f : d->left;
    if (v->offset_y > d->top)
        v->offset_y = v->offset_y - 4.5f > d->top ? v->offset_y - 4.5f : d->top;
    bool growing = false;
    if (w > v->width) {
        v->width = v->width + 8.0f < w ? v->width + 8.0f : w;
        growing = true;
    }
    if (h > v->height)
        v->height = v->height + 4.5f < h ? v->height + 4.5f : h;
    v->need_update = true;
    kvf_select_view(v);
    glz_camera_keep_inside(slot);
    return growing;
}

void glz_game_over_logic(void)
{
    // The end screen's match may end within the tick (a removal, the end).
    int frees = glz_game_data_frees;
    glz_game_logic();
    if (glz_game_data_frees != frees)
        return;
    bool fire_pauses;
    if (glz_winner >= 0 && glz_winner < GLZ_MAX_PLAYERS) {
        // A remote winner's pane stays as laid out; only Escape leads on.
        fire_pauses = glz_render_slot_local(glz_winner) && !grow_winner_pane(glz_winner);
    } else {
        // Nobody won (everybody left play at once): no pane grows.
        fire_pauses = true;
    }
    if (!fire_pauses || !glz_in_control())
        return;
    for (int slot = 0; slot < GLZ_MAX_PLAYERS && slot < GLZ_MAX_CONTROLLERS; slot++) {
        const KVF_CONTROLLER *c = glz_controller[slot];
        if (!glz_render_slot_playing(slot) || !glz_render_slot_local(slot) || !c)
            continue;
        if (c->state[GLZ_BUTTON_FIRE].pressed) {
            glz_joystick_menu_activation = true;
            sorvik_pause_game(glz_client_game);
            break;
        }
    }
}

void glz_game_over_render(void)
{
    kvf_select_view(kvf_default_view);
    render_viewport_backdrop();
    if (glz_winner >= 0 && glz_winner < GLZ_MAX_PLAYERS)
        glz_game_render_player_view(glz_winner);
    kvf_select_view(kvf_default_view);
    al_hold_bitmap_drawing(true);
    glz_game_render_scoreboard("Final Scores");
    al_hold_bitmap_drawing(false);
    glz_game_render_waiting_notice();
}

// ---- paused ----

// The menus' own records of the local controllers, and the pause they
// belong to.
static KVF_CONTROLLER_STATE menu_state[GLZ_MENU_DEVICES][KVF_CONTROLLER_MAX_BINDINGS];
static int menu_state_tick = -1;
static const GLZ_LEVEL *menu_state_level = NULL;

static void swap_states(KVF_CONTROLLER_STATE (*keep)[KVF_CONTROLLER_MAX_BINDINGS],
                        KVF_CONTROLLER_STATE (*load)[KVF_CONTROLLER_MAX_BINDINGS])
{
    for (int i = 0; i < GLZ_MENU_DEVICES; i++) {
        if (!glz_controller[i])
            continue;
        if (keep)
            memcpy(keep[i], glz_controller[i]->state, sizeof(keep[i]));
        if (load)
            memcpy(glz_controller[i]->state, load[i], sizeof(load[i]));
    }
}

// At the start of a pause the menus begin from the devices as they are, with
// nothing counting as pressed: a button held when the pause began (the Fire
// that paused) must be let go before it acts on the menu.
static void start_menu_states(void)
{
    for (int i = 0; i < GLZ_MENU_DEVICES; i++) {
        KVF_CONTROLLER *c = glz_controller[i];
        if (!c)
            continue;
        KVF_CONTROLLER_STATE saved[KVF_CONTROLLER_MAX_BINDINGS];
        memcpy(saved, c->state, sizeof(saved));
        kvf_read_controller(c);
        for (int k = 0; k < KVF_CONTROLLER_MAX_BINDINGS; k++) {
            KVF_CONTROLLER_STATE *s = &c->state[k];
            s->was_held = s->held = s->down;
            s->pressed = s->released = false;
        }
        memcpy(menu_state[i], c->state, sizeof(menu_state[i]));
        memcpy(c->state, saved, sizeof(saved));
    }
}

// The records of every playing slot as the last match step left them: its
// decoded buttons, with the edges against the step before. Undoes whatever
// marked them during the pause.
static void settle_simulated_records(void)
{
    const SORVIK_GAME *game = glz_client_game;
    if (!game || glz_tick <= 0)
        return; // no step of this match yet: nothing decoded belongs to it
    for (int slot = 0; slot < GLZ_MAX_PLAYERS && slot < GLZ_MAX_CONTROLLERS; slot++) {
        KVF_CONTROLLER *c = glz_controller[slot];
        if (!c || !glz_render_slot_playing(slot) || slot >= SORVIK_MAX_PLAYERS || !game->player_controller[slot])
            continue;
        const SORVIK_CONTROLLER *input = game->player_controller[slot];
        for (int k = 0; k < GLZ_NETWORK_BUTTONS && k < SORVIK_MAX_BUTTONS; k++) {
            KVF_CONTROLLER_STATE *s = &c->state[k];
            bool down = input->button[k] != 0;
            s->down = s->held = down;
            s->pressed = down && !s->was_held;
            s->released = !down && s->was_held;
        }
    }
}

// Runs the current menu on the menus' own records of the local controllers
// (`restart`: begun afresh from the devices as they are); false when a
// choice ended the match, and nothing of it is put back.
static bool run_menu(bool restart)
{
    if (restart)
        start_menu_states();
    menu_state_tick = glz_tick;
    menu_state_level = glz_level;
    int tick = glz_tick, winner = glz_winner;
    KVF_CONTROLLER_STATE simulated[GLZ_MENU_DEVICES][KVF_CONTROLLER_MAX_BINDINGS];
    swap_states(simulated, menu_state);
    if (glz_paused_menu_proc)
        glz_paused_menu_proc();
    swap_states(menu_state, NULL);
    // The Fire that chose an item here (Resume Game, Rematch, ...) is
    // still held when the match goes on: it counts there only once let
    // go and pressed again.
    for (int i = 0; i < GLZ_MENU_DEVICES && i < GLZ_NETWORK_CONTROLLERS; i++) {
        if (glz_controller[i] && menu_state[i][GLZ_BUTTON_FIRE].pressed)
            glz_released_first[i] |= 1u << GLZ_BUTTON_FIRE;
    }
    // A menu choice may have ended the match (and even started the next
    // one, whose set-up cleared the records): then nothing is put back.
    bool same_match =
        glz_state == GLZ_STATE_GAME_PAUSED ||
        ((glz_state == GLZ_STATE_GAME || glz_state == GLZ_STATE_GAME_OVER) && glz_tick == tick && glz_winner == winner);
    if (!same_match)
        return false;
    swap_states(NULL, simulated);
    return true;
}

// ---- the menu of a machine not in control ----
//
// A network client that is not the master cannot pause or end the match;
// Escape opens a menu of its own over the match instead (menu 36), which
// leaves the network game or closes again. The match goes on underneath,
// with this machine's input held up meanwhile.

static int match_menu_return = GLZ_MENU_MAIN; // the current menu before it opened
static bool match_menu_fresh = false;         // its records begin afresh at its next run

static bool on_match_screen(void)
{
    return glz_state == GLZ_STATE_GAME || glz_state == GLZ_STATE_GAME_OVER || glz_state == GLZ_STATE_GAME_PAUSED;
}

bool glz_match_menu_open(void) { return on_match_screen() && glz_current_menu == GLZ_MENU_LEAVE; }

void glz_close_match_menu(void)
{
    if (glz_current_menu != GLZ_MENU_LEAVE)
        return;
    glz_current_menu = match_menu_return;
}

bool glz_toggle_match_menu(void)
{
    if (!glz_client || glz_in_control() || !on_match_screen())
        return false;
    glz_menu_sound(GLZ_SAMPLE_MENU_ENTER);
    if (glz_current_menu == GLZ_MENU_LEAVE) {
        glz_close_match_menu();
        return true;
    }
    match_menu_return = glz_current_menu;
    glz_current_menu = GLZ_MENU_LEAVE;
    match_menu_fresh = true;
    KVF_GUI *menu = glz_menu[GLZ_MENU_LEAVE];
    if (menu)
        menu->selected = 0; // "Disconnect"
    return true;
}

int glz_menu_proc_match_menu_back(void *, int, KVF_GUI *)
{
    glz_menu_sound(GLZ_SAMPLE_MENU_ENTER);
    glz_close_match_menu();
    return 1;
}

void glz_match_menu_logic(void)
{
    if ((glz_state != GLZ_STATE_GAME && glz_state != GLZ_STATE_GAME_OVER) || glz_current_menu != GLZ_MENU_LEAVE)
        return;
    // Made master meanwhile: the master's own Escape from now on.
    if (glz_in_control()) {
        glz_close_match_menu();
        return;
    }
    bool restart = match_menu_fresh;
    match_menu_fresh = false;
    run_menu(restart);
}

void glz_match_menu_render(void)
{
    KVF_GUI *menu = glz_menu[GLZ_MENU_LEAVE];
    if ((glz_state != GLZ_STATE_GAME && glz_state != GLZ_STATE_GAME_OVER) || glz_current_menu != GLZ_MENU_LEAVE ||
        !menu || !kvf_default_view)
        return;
    kvf_select_view(kvf_default_view);
    const KVF_VIEW *v = kvf_default_view;
    al_draw_filled_rectangle(v->left, v->top, v->right, v->bottom, al_map_rgba_f(0, 0, 0, 0.5f));
    al_hold_bitmap_drawing(true);
    kvf_render_gui(menu);
    al_hold_bitmap_drawing(false);
}

void glz_game_paused_logic(void)
{
    glz_session_follow_pause();
    bool control = glz_in_control();
    // Made master while its own menu was open: the master's screens.
    if (control && glz_current_menu == GLZ_MENU_LEAVE)
        glz_current_menu = glz_old_state == GLZ_STATE_GAME_OVER ? GLZ_MENU_GAME_OVER : GLZ_MENU_GAME;
    // The master's request went unanswered: its menu says so and offers the way out.
    if (control && glz_session_unanswered() &&
        (glz_current_menu == GLZ_MENU_GAME || glz_current_menu == GLZ_MENU_GAME_OVER)) {
        glz_current_menu = GLZ_MENU_NO_ANSWER;
        KVF_GUI *menu = glz_menu[GLZ_MENU_NO_ANSWER];
        if (menu)
            menu->selected = 1; // "Disconnect"
    }
    if (control || glz_current_menu == GLZ_MENU_LEAVE) {
        bool restart = menu_state_tick != glz_tick || menu_state_level != glz_level || match_menu_fresh;
        match_menu_fresh = false;
        if (!run_menu(restart))
            return;
    }
    settle_simulated_records();
}

// The frozen frame again, drawn for the display as it is now: after a
// resize the copy made when the pause began no longer fits the window, while
// the panes have followed the new shape (nothing ran since, so the match
// looks as it did).
static void redraw_frozen_frame(void)
{
    ALLEGRO_BITMAP *target = al_get_target_bitmap();
    ALLEGRO_BITMAP *shot = glz_bitmap[GLZ_BITMAP_SCREENSHOT];
    if (!shot || !target ||
        (al_get_bitmap_width(shot) == al_get_bitmap_width(target) &&
         al_get_bitmap_height(shot) == al_get_bitmap_height(target)))
        return;
    if (glz_old_state == GLZ_STATE_GAME_OVER)
        glz_game_over_render();
    else
        glz_game_render();
    al_hold_bitmap_drawing(false);
    ALLEGRO_BITMAP *copy = al_clone_bitmap(target);
    if (copy) {
        al_destroy_bitmap(shot);
        glz_bitmap[GLZ_BITMAP_SCREENSHOT] = copy;
    }
    kvf_select_view(kvf_default_view);
}

void glz_game_paused_render(void)
{
    kvf_select_view(kvf_default_view);
    redraw_frozen_frame();
    ALLEGRO_BITMAP *shot = glz_bitmap[GLZ_BITMAP_SCREENSHOT];
    if (shot) {
        // The copy of the display's back buffer, pixel for pixel.
        ALLEGRO_TRANSFORM saved;
        al_copy_transform(&saved, al_get_current_transform());
        ALLEGRO_TRANSFORM identity;
        al_identity_transform(&identity);
        al_use_transform(&identity);
        al_draw_bitmap(shot, 0, 0, 0);
        al_use_transform(&saved);
    }
    al_draw_filled_rectangle(0, 0, 960, 540, al_map_rgba_f(0, 0, 0, 0.5f));
    al_hold_bitmap_drawing(true);
    ALLEGRO_BITMAP *logo = glz_bitmap[GLZ_BITMAP_MENU_LOGO];
    if (logo) {
        // At the visible top, so a cropped screen (21:9) shows it whole.
        int half = al_get_bitmap_width(logo) / 2;
        float top = glz_visible_top();
        al_draw_tinted_bitmap(logo, al_map_rgba_f(0, 0, 0, 0.5f), (float)(482 - half), top + 2, 0);
        al_draw_bitmap(logo, (float)(480 - half), top, 0);
    }
    bool navigates = glz_in_control() || glz_current_menu == GLZ_MENU_LEAVE;
    if (navigates && glz_current_menu >= 0 && glz_current_menu < GLZ_MENU_SLOTS && glz_menu[glz_current_menu])
        kvf_render_gui(glz_menu[glz_current_menu]);
    al_hold_bitmap_drawing(false);
    glz_game_render_waiting_notice();
}
