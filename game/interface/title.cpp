// The title screen: the splat and the title logo fading in from black, the
// credits scrolling up after ten seconds, a demo replay once they have gone,
// and the short animated transition into the menus.
#include "game/interface/title.h"

#include "game/controls.h"
#include "game/file/database.h"
#include "game/glz.h"
#include "game/interface/menu.h"
#include "game/tables.h"
#include "game/world/replay.h"

#include <stdlib.h>
#include <string.h>

#define GLZ_TITLE_FLOAT_TICK  60   // the logo lifts off its shadow from here
#define GLZ_TITLE_FLOAT_MAX   4.0f // how far it lifts
#define GLZ_TITLE_FLOAT_STEP  0.2f
#define GLZ_TITLE_SCROLL_TICK 600   // the credits scroll after this tick
#define GLZ_TITLE_FAST_SCROLL 10.0f // per tick while "=" is held
#define GLZ_TITLE_PAST_TOP    72.0f // the last line this far above the top ends the scroll
#define GLZ_TITLE_FADE_TICKS  30    // fade-in from black, and the fade before a demo
#define GLZ_TITLE_BACKGROUND  al_map_rgba_f(0.75f, 0.75f, 1.0f, 1.0f)

GLZ_CREDITS glz_credits;

float glz_title_y = 0;
float glz_title_float = 0;
float glz_title_fade = 0;
float glz_title_vy = -22;
float glz_title_z = 0;
float glz_title_alpha = 1;
float glz_menu_logo_y = -240;
float glz_menu_vy = 0;
float glz_menu_bg_alpha = 0;

void glz_title_setup(void)
{
    glz_title_y = 0;
    glz_title_float = 0;
    glz_title_fade = 0;
    glz_title_vy = -22;
    glz_title_z = 0;
    glz_title_alpha = 1;
    glz_menu_logo_y = -240;
    glz_menu_vy = 0;
    glz_menu_bg_alpha = 0;
    glz_tick = 0;
}

// ---- credits ----

void glz_title_add_credit(GLZ_CREDITS *credits, const char *text, float y, ALLEGRO_COLOR color)
{
    if (!credits || credits->count < 0 || credits->count >= GLZ_MAX_CREDITS)
        return;
    GLZ_CREDIT *line = &credits->credit[credits->count];
    snprintf(line->text, sizeof(line->text), "%s", text ? text : "");
    line->color = color;
    line->y = y;
    credits->count++;
}

// Each heading with the lines credited under it. The names are this
// project's own work and the software it is built with.
typedef struct GLZ_CREDIT_GROUP {
    const char *heading;
    const char *line[14]; // NULL-terminated
} GLZ_CREDIT_GROUP;

static const GLZ_CREDIT_GROUP glz_credit_group[] = {
    {"Lead Producer", {"The Glazwick Team", NULL}},
    {"Game Design", {"The Glazwick Team", NULL}},
    {"Programming", {"The Glazwick Team", NULL}},
    {"Artwork", {"The Glazwick Team", "DejaVu Fonts", NULL}},
    {"Character Art", {"The Glazwick Team", NULL}},
    {"Character Animation", {"The Glazwick Team", NULL}},
    {"Level Design",
     {"The Glazwick Team", "The Glazwick Team (Paint Pit)", "The Glazwick Team (Slippery Works)",
      "The Glazwick Team (Great Valley and Toy Box)", NULL}},
    {"Music", {"The Glazwick Team", NULL}},
    {"PHP Programming", {"The Glazwick Team", NULL}},
    {"Testing",
     {"GoogleTest", "CTest", "Xvfb", "xdotool", "ImageMagick", "AddressSanitizer", "UndefinedBehaviorSanitizer",
      "libFuzzer", "Valgrind", "ffprobe", "Clang", "GCC", "CMake", NULL}},
    {"Pitch Team",
     {"The Glazwick Team", "The Content Generator", "The Level Maps", "The Sound Synthesiser", "The Music Synthesiser",
      NULL}},
    {"Special Thanks", {"ENet, libcurl", "Vorbis, FLAC, libpng", "espeak-ng", "ffmpeg", NULL}},
};

void glz_title_build_credits(GLZ_CREDITS *credits)
{
    if (!credits)
        return;
    const ALLEGRO_COLOR heading = al_map_rgb(255, 255, 128);
    const ALLEGRO_COLOR name = al_map_rgb_f(1, 1, 1);
    credits->count = 0;
    float y = 540;
    const int groups = (int)(sizeof(glz_credit_group) / sizeof(glz_credit_group[0]));
    for (int g = 0; g < groups; g++) {
        if (g > 0)
            y += 72; // a heading after a name
        glz_title_add_credit(credits, glz_credit_group[g].heading, y, heading);
        for (int i = 0; glz_credit_group[g].line[i]; i++) {
            y += 24;
            glz_title_add_credit(credits, glz_credit_group[g].line[i], y, name);
        }
    }
    y += 24;
    glz_title_add_credit(credits, "Allegro 5 Developers", y, name);
}

// ---- title screen ----

// Top-left corner of the centred splat.
static void glz_title_splat_corner(float *sx, float *sy)
{
    ALLEGRO_BITMAP *splat = glz_bitmap[GLZ_BITMAP_TITLE_SPLAT];
    int w = splat ? al_get_bitmap_width(splat) : 0, h = splat ? al_get_bitmap_height(splat) : 0;
    *sx = (float)(480 - w / 2);
    *sy = (float)(270 - h / 2);
}

// Reads and updates local controllers 0 to 3; true when one pressed Fire.
static bool glz_title_controller_fire(void)
{
    bool fire = false;
    for (int i = 0; i < GLZ_NETWORK_CONTROLLERS; i++) {
        KVF_CONTROLLER *controller = glz_controller[i];
        if (!controller)
            continue;
        kvf_read_controller(controller);
        kvf_update_controller(controller);
        if (controller->bindings > GLZ_BUTTON_FIRE && controller->state[GLZ_BUTTON_FIRE].pressed)
            fire = true;
    }
    return fire;
}

// Plays a random demo; false when there is none to try.
static bool glz_title_play_demo(void)
{
    GLZ_DATABASE *demos = glz_demo_database;
    if (!demos || demos->entries <= 0)
        return false;
    GLZ_DATABASE_ENTRY *entry = demos->entry[rand() % demos->entries];
    if (entry && entry->path)
        glz_play_replay(al_path_cstr(entry->path, '/'), GLZ_REPLAY_FLAG_DEMO);
    return true;
}

void glz_title_logic(void)
{
    glz_tick++;
    bool fire = glz_title_controller_fire();
    if (kvf_key[ALLEGRO_KEY_ENTER] || fire) {
        kvf_play_sample(glz_sample[GLZ_SAMPLE_MENU_ENTER], 1.0f, 0.0f, 1.0f);
        glz_state = GLZ_STATE_T_TITLE_MENU;
        if (fire && glz_current_menu >= 0 && glz_current_menu < GLZ_MAX_MENUS && glz_menu[glz_current_menu])
            glz_menu[glz_current_menu]->selected = 0;
        kvf_key[ALLEGRO_KEY_ENTER] = false;
    } else if (kvf_mouse_button[0]) {
        kvf_play_sample(glz_sample[GLZ_SAMPLE_MENU_ENTER], 1.0f, 0.0f, 1.0f);
        glz_state = GLZ_STATE_T_TITLE_MENU;
        kvf_key[ALLEGRO_KEY_ENTER] = false;
    }

    if (glz_tick > GLZ_TITLE_FLOAT_TICK - 1) {
        glz_title_float += GLZ_TITLE_FLOAT_STEP;
        if (glz_title_float > GLZ_TITLE_FLOAT_MAX)
            glz_title_float = GLZ_TITLE_FLOAT_MAX;
    }
    if (glz_tick > GLZ_TITLE_SCROLL_TICK) {
        glz_title_y -= kvf_key[ALLEGRO_KEY_EQUALS] ? GLZ_TITLE_FAST_SCROLL : 1.0f;
        float last = glz_credits.count > 0 ? glz_credits.credit[glz_credits.count - 1].y : 0.0f;
        if (glz_title_y + last + GLZ_TITLE_PAST_TOP < 0) {
            glz_title_fade += 1.0f / GLZ_TITLE_FADE_TICKS;
            // Only a title still on show starts a demo; the fade test is
            // "at least 1" so that float steps cannot skip it.
            if (glz_title_fade >= 1.0f && glz_state == GLZ_STATE_TITLE) {
                if (!glz_title_play_demo() || glz_state != GLZ_STATE_REPLAY)
                    glz_title_setup(); // no demo, or it could not be played: start over
            }
        }
    }
}

void glz_title_render(void)
{
    kvf_select_view(kvf_default_view);
    al_clear_to_color(GLZ_TITLE_BACKGROUND);
    float sx, sy;
    glz_title_splat_corner(&sx, &sy);
    ALLEGRO_BITMAP *logo = glz_bitmap[GLZ_BITMAP_TITLE_LOGO];
    if (glz_bitmap[GLZ_BITMAP_TITLE_SPLAT])
        al_draw_bitmap(glz_bitmap[GLZ_BITMAP_TITLE_SPLAT], sx, sy, 0);
    if (logo) {
        al_draw_tinted_bitmap(logo, al_map_rgba_f(0, 0, 0, 0.5f), sx + 4, sy + glz_title_y + 4, 0);
        al_draw_bitmap(logo, sx + 4 - glz_title_float, sy + glz_title_y + 4 - glz_title_float, 0);
    }
    ALLEGRO_FONT *font = glz_font[GLZ_FONT_COMIC_16];
    if (font) {
        for (int i = 0; i < glz_credits.count; i++) {
            const GLZ_CREDIT *line = &glz_credits.credit[i];
            float y = line->y + glz_title_y;
            if (y < -48 || y > GLZ_VIRTUAL_HEIGHT + 48)
                continue; // off the screen
            kvf_draw_allegro_text(font, al_map_rgba_f(0, 0, 0, 0.5f), 482, y + 2, ALLEGRO_ALIGN_CENTRE, line->text);
            kvf_draw_allegro_text(font, line->color, 480, y, ALLEGRO_ALIGN_CENTRE, line->text);
        }
    }
    float fade = 0;
    if (glz_tick <= GLZ_TITLE_FADE_TICKS - 1)
        fade = 1.0f - (float)glz_tick / GLZ_TITLE_FADE_TICKS;
    else if (glz_title_fade > 0)
        fade = glz_title_fade > 1.0f ? 1.0f : glz_title_fade;
    if (fade > 0)
        al_draw_filled_rectangle(0, 0, GLZ_VIRTUAL_WIDTH, GLZ_VIRTUAL_HEIGHT, al_map_rgba_f(0, 0, 0, fade));
}

// ---- title-to-menu transition ----

void glz_t_title_menu_logic(void)
{
    glz_tick++;
    float vy = glz_title_vy;
    glz_title_y += glz_title_vy;
    if (vy >= 0) {
        float y = glz_menu_logo_y + glz_menu_vy;
        if (y > 0) {
            glz_state = GLZ_STATE_MENU;
            glz_menu_logo_y = 0;
            // A button or touch held through the transition must not activate
            // the menu item that lands under it: only a new press counts.
            kvf_mouse_button[0] = false;
            kvf_clear_touch_data();
        } else {
            glz_menu_logo_y = y;
        }
        glz_menu_vy += 0.3f;
        glz_menu_bg_alpha += 1.0f / 30;
        if (glz_menu_bg_alpha > 1.0f)
            glz_menu_bg_alpha = 1.0f;
    }
    glz_title_vy += 0.5f;
    if (glz_title_vy > 0)
        glz_title_vy = 0;
    if (glz_title_vy < 0)
        glz_title_z += 3;
    glz_title_alpha -= 1.0f / 30;
    if (glz_title_alpha < 0)
        glz_title_alpha = 0;
    glz_menu_offset -= 0.25f;
    if (glz_menu_offset <= -64)
        glz_menu_offset = 0;
}

void glz_t_title_menu_render(void)
{
    kvf_select_view(kvf_default_view);
    al_clear_to_color(GLZ_TITLE_BACKGROUND);
    ALLEGRO_BITMAP *tile = glz_bitmap[GLZ_BITMAP_MENUBG];
    if (tile) {
        int w = al_get_bitmap_width(tile), h = al_get_bitmap_height(tile);
        float a = glz_menu_bg_alpha;
        ALLEGRO_COLOR tint = al_map_rgba_f(0.75f * a, 0.75f * a, a, a);
        al_hold_bitmap_drawing(true);
        for (int j = 0; h > 0 && j <= GLZ_VIRTUAL_HEIGHT / h + 1; j++) {
            for (int i = 0; w > 0 && i <= GLZ_VIRTUAL_WIDTH / w; i++)
                al_draw_tinted_bitmap(tile, tint, (float)(i * w) + glz_menu_offset, (float)(j * h) + glz_menu_offset,
                                      0);
        }
        al_hold_bitmap_drawing(false);
    }
    float sx, sy;
    glz_title_splat_corner(&sx, &sy);
    float b = glz_title_alpha;
    if (glz_bitmap[GLZ_BITMAP_TITLE_SPLAT])
        al_draw_tinted_bitmap(glz_bitmap[GLZ_BITMAP_TITLE_SPLAT], al_map_rgba_f(b, b, b, b), sx, sy, 0);
    ALLEGRO_BITMAP *logo = glz_bitmap[GLZ_BITMAP_TITLE_LOGO];
    if (logo) {
        kvf_draw_bitmap(logo, al_map_rgba_f(0, 0, 0, 0.5f), sx + 4, sy + glz_title_y + 4, glz_title_z, 0);
        kvf_draw_bitmap(logo, al_map_rgba_f(1, 1, 1, 1), sx + 4 - glz_title_float,
                        sy + glz_title_y + 4 - glz_title_float, glz_title_z, 0);
    }
    ALLEGRO_BITMAP *menu_logo = glz_bitmap[GLZ_BITMAP_MENU_LOGO];
    if (menu_logo) {
        // It falls to the visible top, where the menu screen shows it.
        int w = al_get_bitmap_width(menu_logo);
        float y = glz_visible_top() + glz_menu_logo_y;
        al_draw_tinted_bitmap(menu_logo, al_map_rgba_f(0, 0, 0, 0.5f), (float)(480 - w / 2 + 2), y + 2, 0);
        al_draw_bitmap(menu_logo, (float)(480 - w / 2), y, 0);
    }
}
