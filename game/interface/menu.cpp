// The menu system: the table of menus, the menu on screen and its history,
// Back, navigation by controllers, mouse and touch, the alignment of the
// items at the screen's edges, and the menu screen.
#include "game/interface/menu.h"
#include "game/glz.h"
#include "game/controls.h"
#include "game/pending.h"
#include "game/interface/setup.h"
#include "game/network/server.h"
#include "game/world/message.h"
#include "game/world/render.h"

#include <string.h>

KVF_GUI *glz_menu[GLZ_MAX_MENUS] = {};
int glz_current_menu = GLZ_MENU_MAIN;
int glz_previous_menu[GLZ_MENU_HISTORY_SIZE] = {};
int glz_menu_stack_size = 0;
char glz_menu_text[GLZ_MENU_TEXT_ROWS][GLZ_MENU_TEXT_SIZE] = {};
char glz_controller_binding_text[GLZ_CONTROLLER_BINDING_TEXT_ROWS][GLZ_CONTROLLER_BINDING_TEXT_SIZE] = {
    "Controller 1", "Up", "Down", "Left", "Right", "Jump", "Fire", "Select", "Strafe", "Show Scores", "",
};
float glz_menu_offset = 0.0f;
bool glz_menu_joystick_disabled = false;
int glz_menu_joystick_skip = 0;
bool glz_joystick_menu_activation = false;

// ---- shared helpers ----

void glz_menu_sound(int sample)
{
    if (sample >= 0 && sample < GLZ_MAX_SAMPLES)
        kvf_play_sample(glz_sample[sample], 1.0f, 0.0f, 1.0f);
}

float glz_menu_view_left(void) { return kvf_default_view ? kvf_default_view->left : 0.0f; }

float glz_menu_view_right(void) { return kvf_default_view ? kvf_default_view->right : (float)GLZ_VIRTUAL_WIDTH; }

float glz_menu_view_bottom(void) { return kvf_default_view ? kvf_default_view->bottom : (float)GLZ_VIRTUAL_HEIGHT; }

void glz_menu_refuse(const char *text)
{
    if (!glz_messages)
        return;
    int width = (int)(glz_menu_view_right() - glz_menu_view_left());
    glz_add_message(glz_messages, text, glz_font[GLZ_FONT_FIGED], al_map_rgba_f(1.0f, 0.0f, 0.0f, 1.0f),
                    GLZ_MENU_MESSAGE_TIME, width, 0.0f);
}

bool glz_menu_in_control(void) { return !glz_client || glz_client->master; }

static KVF_GUI *current_menu(void)
{
    if (glz_current_menu < 0 || glz_current_menu >= GLZ_MAX_MENUS)
        return NULL;
    return glz_menu[glz_current_menu];
}

// ---- history ----

void glz_clear_menu_history(void) { glz_menu_stack_size = 0; }

void glz_select_menu(int id)
{
    if (id < 0 || id >= GLZ_MAX_MENUS)
        return;
    // A full history takes no more entries; the menu still opens.
    if (glz_menu_stack_size >= 0 && glz_menu_stack_size < GLZ_MENU_HISTORY_SIZE)
        glz_previous_menu[glz_menu_stack_size++] = glz_current_menu;
    glz_current_menu = id;
    KVF_GUI *menu = glz_menu[id];
    if (!menu)
        return;
    if (glz_joystick_menu_activation) {
        for (int i = 0; i < menu->elements; i++) {
            if (!(menu->element[i].flags & KVF_GUI_ELEMENT_STATIC) && menu->element[i].proc) {
                menu->selected = i;
                break;
            }
        }
    } else {
        menu->selected = -1;
    }
}

// Pops the newest entry of the history into the current menu; false when
// the history is empty.
static bool pop_menu(void)
{
    if (glz_menu_stack_size <= 0 || glz_menu_stack_size > GLZ_MENU_HISTORY_SIZE)
        return false;
    glz_current_menu = glz_previous_menu[--glz_menu_stack_size];
    return true;
}

void glz_select_previous_menu(void) { pop_menu(); }

void glz_select_role_menu(void)
{
    if (glz_server_thread)
        glz_current_menu = GLZ_MENU_HOST;
    else if (glz_client)
        glz_current_menu = GLZ_MENU_CLIENT;
    else
        glz_current_menu = GLZ_MENU_MAIN;
    glz_clear_menu_history();
}

// ---- Back ----

// Menus that open a name field or block controller navigation; leaving one
// by Back ends both, so that the controllers navigate again.
static bool text_entry_menu(int id)
{
    return id == GLZ_MENU_SERVER_LIST || id == GLZ_MENU_HOST_IP || id == GLZ_MENU_NETWORK ||
           id == GLZ_MENU_NETWORK_ID || id == GLZ_MENU_HOST_NAME || id == GLZ_MENU_NEW_PROFILE;
}

int glz_menu_proc_overlay_back(void *data, int element, KVF_GUI *gui)
{
    (void)data;
    (void)element;
    (void)gui;
    glz_menu_sound(GLZ_SAMPLE_MENU_ENTER);
    switch (glz_state) {
    case GLZ_STATE_PLAYER_SETUP:
        // Back to the menu Play was chosen from.
        if (glz_menu_stack_size > 0) {
            glz_current_menu = glz_previous_menu[0];
            glz_clear_menu_history();
        }
        glz_state = GLZ_STATE_MENU;
        break;
    case GLZ_STATE_LEVEL_SETUP:
        glz_state = GLZ_STATE_MENU;
        break;
    case GLZ_STATE_MENU:
        if (text_entry_menu(glz_current_menu)) {
            glz_entering_text = 0;
            glz_menu_joystick_disabled = false;
        }
        if (glz_current_menu == GLZ_MENU_PLAY || glz_current_menu == GLZ_MENU_EXPLORE ||
            glz_current_menu == GLZ_MENU_NEW_PROFILE) {
            // These are entered from player setup.
            glz_state = GLZ_STATE_PLAYER_SETUP;
            pop_menu();
        } else {
            pop_menu();
        }
        break;
    case GLZ_STATE_GAME:
    case GLZ_STATE_GAME_OVER:
    case GLZ_STATE_GAME_PAUSED:
        // A controller's Back closes the own menu of a machine not in control.
        glz_close_match_menu();
        break;
    default:
        break;
    }
    return 1;
}

// ---- value row arrows ----

int glz_menu_arrow_reference(const char *reference)
{
    ALLEGRO_FONT *f = glz_font[GLZ_FONT_COMIC_16];
    return f ? kvf_get_allegro_text_width(f, reference) / 2 : 0;
}

int glz_menu_arrow_clear(int half, const char *caption)
{
    // The caption with a blank after it, as the reference "Off " spaces the
    // arrows of "Off": the glyphs of our fonts fill their cells, so without
    // it the widest caption would touch both arrows.
    ALLEGRO_FONT *f = glz_font[GLZ_FONT_COMIC_16];
    int need = f ? (kvf_get_allegro_text_width(f, caption) + kvf_get_allegro_text_width(f, " ")) / 2 : 0;
    return need > half ? need : half;
}

// ---- edge alignment ----

void glz_adjust_menu(KVF_GUI *menu)
{
    if (!menu)
        return;
    float left = glz_menu_view_left();
    float right = glz_menu_view_right();
    float bottom = glz_menu_view_bottom();
    for (int i = 0; i < menu->elements && i < KVF_GUI_MAX_ELEMENTS; i++) {
        KVF_GUI_ELEMENT *e = &menu->element[i];
        // Only the choosable, left-aligned text items are edge items; list
        // captions and value texts (a profile or device name may start with
        // "<") keep their place.
        if (e->type != KVF_GUI_ELEMENT_TEXT || !e->text || !e->proc ||
            (e->flags & (KVF_GUI_ELEMENT_STATIC | KVF_GUI_ELEMENT_CENTRE)))
            continue;
        size_t n = strlen(e->text);
        if (n < 2)
            continue;
        bool edge = true;
        // Drawing lifts a text up and left by its shadow distance, twice
        // while selected; the left item starts that far inside the edge so
        // that none of it is cut off.
        int lift = e->shadow_x > 0 ? 2 * e->shadow_x : 0;
        if (e->text[0] == '<')
            e->ox = (int)left + lift;
        else if (e->text[n - 1] == '>')
            e->ox = (int)(right - kvf_gui_current_driver->get_element_width(e));
        else
            edge = false;
        if (edge)
            e->oy = (int)(bottom - kvf_gui_current_driver->get_element_height(e) - (float)menu->oy);
    }
}

void glz_adjust_menus(void)
{
    for (int i = 0; i < GLZ_MAX_MENUS; i++) {
        if (glz_menu[i])
            glz_adjust_menu(glz_menu[i]);
    }
    // The same pointer maps to another virtual point in the new shape: the
    // GUI remembers that point, so it sees no motion and the keyboard's
    // selection stands.
    if (kvf_default_view) {
        kvf_select_input_view(kvf_default_view);
        kvf_gui_mouse_x = kvf_mouse_x;
        kvf_gui_mouse_y = kvf_mouse_y;
    }
}

void glz_menus_follow_display(void)
{
    glz_adjust_menus();
    if (glz_state == GLZ_STATE_MENU && glz_current_menu == GLZ_MENU_VIDEO)
        glz_menu_update_display_size_text();
}

// ---- selection of a rebuilt menu ----

GLZ_MENU_ITEM_REF glz_menu_selected_item(const KVF_GUI *menu)
{
    GLZ_MENU_ITEM_REF item = {NULL, 0};
    if (!menu || menu->selected < 0 || menu->selected >= menu->elements || menu->selected >= KVF_GUI_MAX_ELEMENTS)
        return item;
    item.proc = menu->element[menu->selected].proc;
    for (int i = 0; i < menu->selected; i++) {
        if (menu->element[i].proc == item.proc)
            item.nth++;
    }
    return item;
}

void glz_select_menu_item(KVF_GUI *menu, GLZ_MENU_ITEM_REF item)
{
    if (!menu || !item.proc)
        return;
    int nth = 0;
    for (int i = 0; i < menu->elements && i < KVF_GUI_MAX_ELEMENTS; i++) {
        if (menu->element[i].proc != item.proc)
            continue;
        if (nth++ == item.nth) {
            if (!(menu->element[i].flags & KVF_GUI_ELEMENT_STATIC))
                menu->selected = i;
            return;
        }
    }
}

// ---- navigation ----

static bool binding_pressed(const KVF_CONTROLLER *controller, int binding)
{
    return binding < controller->bindings && controller->state[binding].pressed;
}

void glz_process_menu(void)
{
    int state = glz_state;
    for (int c = 0; c < GLZ_MENU_LOCAL_CONTROLLERS && c < GLZ_MAX_CONTROLLERS; c++) {
        KVF_CONTROLLER *controller = glz_controller[c];
        if (!controller)
            continue;
        kvf_read_controller(controller);
        kvf_update_controller(controller);
        // A handler that left this screen ends navigation for the tick, so
        // that another controller's press does not act on a menu that is no
        // longer the screen's.
        if (glz_menu_joystick_disabled || glz_entering_text || glz_menu_joystick_skip > 0 || glz_state != state)
            continue;
        if (binding_pressed(controller, GLZ_BUTTON_UP) || binding_pressed(controller, GLZ_BUTTON_LEFT)) {
            KVF_GUI *menu = current_menu();
            if (menu)
                kvf_select_previous_gui_element(menu);
        }
        if (binding_pressed(controller, GLZ_BUTTON_DOWN) || binding_pressed(controller, GLZ_BUTTON_RIGHT)) {
            KVF_GUI *menu = current_menu();
            if (menu)
                kvf_select_next_gui_element(menu);
        }
        if (binding_pressed(controller, GLZ_BUTTON_FIRE)) {
            glz_joystick_menu_activation = true;
            kvf_activate_selected_gui_element(current_menu(), NULL);
            glz_joystick_menu_activation = false;
        } else if (binding_pressed(controller, GLZ_BUTTON_JUMP)) {
            glz_menu_proc_overlay_back(NULL, 0, NULL);
        }
    }
    if (glz_menu_joystick_skip > 0)
        glz_menu_joystick_skip--;
    if (glz_state == state)
        kvf_process_gui(current_menu(), NULL);
}

// ---- the menu screen ----

// Menu 35 ("< Back" alone) joins the custom game menu for a client that is
// not the master client.
static bool show_client_overlay(void)
{
    return glz_menu_stack_size > 0 && glz_current_menu == GLZ_MENU_CUSTOM_GAME && glz_client && !glz_client->master;
}

void glz_menu_logic(void)
{
    glz_menu_offset -= GLZ_MENU_BACKGROUND_SPEED;
    if (glz_menu_offset <= -GLZ_MENU_BACKGROUND_WRAP)
        glz_menu_offset = 0.0f;
    glz_tick++;
    glz_process_menu();
    glz_network_menu_logic();
    if (glz_state == GLZ_STATE_MENU && show_client_overlay())
        kvf_process_gui(glz_menu[GLZ_MENU_OVERLAY_CLIENT], NULL);
}

void glz_menu_render(void)
{
    if (!al_get_target_bitmap())
        return;
    kvf_select_view(kvf_default_view);
    al_hold_bitmap_drawing(true);
    ALLEGRO_BITMAP *tile = glz_bitmap[GLZ_BITMAP_MENUBG];
    if (tile) {
        int w = al_get_bitmap_width(tile);
        int h = al_get_bitmap_height(tile);
        if (w > 0 && h > 0) {
            ALLEGRO_COLOR tint = al_map_rgba_f(0.75f, 0.75f, 1.0f, 1.0f);
            for (int i = 0; i <= GLZ_VIRTUAL_HEIGHT / h + 1; i++) {
                for (int j = 0; j <= GLZ_VIRTUAL_WIDTH / w; j++)
                    al_draw_tinted_bitmap(tile, tint, (float)(j * w) + glz_menu_offset,
                                          (float)(i * h) + glz_menu_offset, 0);
            }
        }
    }
    ALLEGRO_BITMAP *logo = glz_bitmap[GLZ_BITMAP_MENU_LOGO];
    if (logo) {
        // At the visible top, so a cropped screen (21:9) shows it whole.
        int x = GLZ_VIRTUAL_WIDTH / 2 - al_get_bitmap_width(logo) / 2;
        float top = glz_visible_top();
        al_draw_tinted_bitmap(logo, al_map_rgba_f(0.0f, 0.0f, 0.0f, 0.5f), (float)(x + 2), top + 2.0f, 0);
        al_draw_bitmap(logo, (float)x, top, 0);
    }
    kvf_render_gui(current_menu());
    if (show_client_overlay())
        kvf_render_gui(glz_menu[GLZ_MENU_OVERLAY_CLIENT]);
    al_hold_bitmap_drawing(false);
}
