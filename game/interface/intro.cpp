// The studio-logo intro: the logo's opaque pixels, sampled on a 10-pixel
// grid, fly in from in front of the viewer as coloured blocks and settle into
// the picture; the logo fades in over them with its sound, the screen fades
// to black and the title follows. Nothing in the program enters it.
#include "game/interface/title.h"

#include "game/glz.h"
#include "game/tables.h"
#include "game/world/sound.h"

#include <math.h>
#include <stdlib.h>

#define GLZ_INTRO_GRID        10  // sampling step and block size
#define GLZ_INTRO_SOUND_TICK  180 // the logo sound; the logo starts to fade in
#define GLZ_INTRO_LOGO_TICKS  30  // its fade-in
#define GLZ_INTRO_BLOCKS_TICK 209 // last tick the blocks are drawn
#define GLZ_INTRO_FADE_TICK   270 // the fade to black starts after it
#define GLZ_INTRO_END_TICK    329 // the title follows after it
#define GLZ_INTRO_THEME       "data/music/theme.ogg"

GLZ_INTRO_PIXEL glz_intro_pixel[GLZ_MAX_INTRO_PIXELS];
int glz_intro_pixels = 0;
int glz_intro_pixel_list[GLZ_MAX_INTRO_PIXELS];
int glz_intro_pixel_list_size = 0;

int pixel_sorter(const void *a, const void *b)
{
    const GLZ_INTRO_PIXEL *pa = (const GLZ_INTRO_PIXEL *)a, *pb = (const GLZ_INTRO_PIXEL *)b;
    if (pb->z > pa->z)
        return 1;
    if (pb->z < pa->z)
        return -1;
    return 0;
}

void glz_intro_setup(void)
{
    glz_intro_pixels = 0;
    glz_intro_pixel_list_size = 0;
    ALLEGRO_BITMAP *logo = glz_bitmap[GLZ_BITMAP_KV_LOGO_PIXELS];
    if (logo) {
        int w = al_get_bitmap_width(logo), h = al_get_bitmap_height(logo);
        for (int r = 40; r <= 430; r += GLZ_INTRO_GRID) {
            for (int c = 5; c <= 395; c += GLZ_INTRO_GRID) {
                if (glz_intro_pixels >= GLZ_MAX_INTRO_PIXELS || c >= w || r - 35 >= h)
                    continue;
                ALLEGRO_COLOR color = al_get_pixel(logo, c, r - 35);
                unsigned char red, green, blue, alpha;
                al_unmap_rgba(color, &red, &green, &blue, &alpha);
                if (alpha != 255)
                    continue;
                GLZ_INTRO_PIXEL *p = &glz_intro_pixel[glz_intro_pixels];
                p->x = (float)(c + 115);
                p->y = (float)r;
                p->z = 0;
                p->vz = 0;
                p->color = color;
                glz_intro_pixel_list[glz_intro_pixel_list_size++] = glz_intro_pixels;
                glz_intro_pixels++;
            }
        }
    }
    // Speeds handed out in a random order: blocks picked later are faster,
    // start farther in front and arrive later.
    for (int i = 0; i < glz_intro_pixels; i++) {
        int pick = rand() % glz_intro_pixel_list_size;
        int index = glz_intro_pixel_list[pick];
        for (int k = pick; k < glz_intro_pixel_list_size - 1; k++)
            glz_intro_pixel_list[k] = glz_intro_pixel_list[k + 1];
        glz_intro_pixel_list_size--;
        GLZ_INTRO_PIXEL *p = &glz_intro_pixel[index];
        p->vz = 5.0f + 0.05f * (float)i;
        p->z = -p->vz * (float)(120 + i / 10);
    }
    qsort(glz_intro_pixel, (size_t)glz_intro_pixels, sizeof(GLZ_INTRO_PIXEL), pixel_sorter);
}

void glz_intro_logic(void)
{
    for (int i = 0; i < glz_intro_pixels; i++) {
        GLZ_INTRO_PIXEL *p = &glz_intro_pixel[i];
        if (p->z < 0) {
            p->z += p->vz;
            if (p->z > 0)
                p->z = 0;
        }
    }
    glz_tick++;
    if (glz_tick == GLZ_INTRO_SOUND_TICK)
        kvf_play_sample(glz_sample[GLZ_SAMPLE_LOGO], 1.0f, 0.0f, 1.0f);
    if (glz_tick > GLZ_INTRO_END_TICK) {
        glz_play_music(GLZ_INTRO_THEME);
        glz_state = GLZ_STATE_TITLE;
        glz_tick = 0;
    }
}

void glz_intro_render(void)
{
    kvf_select_view(kvf_default_view);
    al_hold_bitmap_drawing(false);
    al_clear_to_color(al_map_rgb(255, 255, 255));
    if (glz_tick <= GLZ_INTRO_BLOCKS_TICK) {
        for (int i = 0; i < glz_intro_pixels; i++) {
            const GLZ_INTRO_PIXEL *p = &glz_intro_pixel[i];
            float x1 = kvf_project_x(p->x, p->z), y1 = kvf_project_y(p->y, p->z);
            float x2 = kvf_project_x(p->x + GLZ_INTRO_GRID, p->z), y2 = kvf_project_y(p->y + GLZ_INTRO_GRID, p->z);
            if (x1 == KVF_PROJECT_BEHIND || y1 == KVF_PROJECT_BEHIND || x2 == KVF_PROJECT_BEHIND ||
                y2 == KVF_PROJECT_BEHIND)
                continue;
            // Blocks close in front of the viewer would get a negative
            // brightness: it is held within 0..1.
            float t = 1.0f - fabsf(p->z / 640.0f);
            if (t < 0)
                t = 0;
            if (t > 1)
                t = 1;
            float r, g, b, a;
            al_unmap_rgba_f(p->color, &r, &g, &b, &a);
            al_draw_filled_rectangle(x1, y1, x2, y2, al_map_rgba_f(t * r, t * g, t * b, t));
        }
    }
    float f = 0;
    if (glz_tick >= GLZ_INTRO_SOUND_TICK + GLZ_INTRO_LOGO_TICKS)
        f = 1;
    else if (glz_tick >= GLZ_INTRO_SOUND_TICK)
        f = (float)(glz_tick - GLZ_INTRO_SOUND_TICK) / GLZ_INTRO_LOGO_TICKS;
    kvf_draw_bitmap(glz_bitmap[GLZ_BITMAP_KV_LOGO], al_map_rgba_f(f, f, f, f), 120, 40, 0, 0);
    if (glz_tick > GLZ_INTRO_FADE_TICK) {
        float a = (float)(glz_tick - GLZ_INTRO_FADE_TICK) / 60.0f;
        al_draw_filled_rectangle(0, 0, GLZ_VIRTUAL_WIDTH, GLZ_VIRTUAL_HEIGHT, al_map_rgba_f(0, 0, 0, a > 1 ? 1 : a));
    }
}
