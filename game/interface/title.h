// game/interface/title.h: the title screen with its scrolling credits and
// attract mode, the transition into the menus, and the studio-logo intro.
#pragma once

#include "kvf/kvf.h"

#define GLZ_MAX_CREDITS      256  // lines of the credits list
#define GLZ_CREDIT_TEXT_SIZE 128  // one line, zero-terminated
#define GLZ_MAX_INTRO_PIXELS 1024 // blocks of the intro

typedef struct GLZ_CREDIT {
    char text[GLZ_CREDIT_TEXT_SIZE]; // zero-terminated, at most 127 characters
    ALLEGRO_COLOR color;             // the line's colour
    float y;                         // top before scrolling, virtual-screen pixels
} GLZ_CREDIT;

typedef struct GLZ_CREDITS {
    GLZ_CREDIT credit[GLZ_MAX_CREDITS];
    int count; // lines in use
} GLZ_CREDITS;

extern GLZ_CREDITS glz_credits;

// Title screen and transition state, with their start values.
extern float glz_title_y;       // 0: scroll of the logo and the credits
extern float glz_title_float;   // 0: lift of the logo off its shadow, 0 to 4
extern float glz_title_fade;    // 0: black fade before a demo
extern float glz_title_vy;      // -22: speed of the logo in the transition
extern float glz_title_z;       // 0: depth of the logo in the transition
extern float glz_title_alpha;   // 1: opacity of the splat in the transition
extern float glz_menu_logo_y;   // -240: top of the falling menu logo
extern float glz_menu_vy;       // 0: its falling speed
extern float glz_menu_bg_alpha; // 0: opacity of the menu background

void glz_title_setup(void);
void glz_title_build_credits(GLZ_CREDITS *credits);
void glz_title_add_credit(GLZ_CREDITS *credits, const char *text, float y, ALLEGRO_COLOR color);

// One block of the intro.
typedef struct GLZ_INTRO_PIXEL {
    float x, y;          // top-left corner, virtual-screen pixels
    float z;             // depth, negative in front of the screen plane
    float vz;            // depth speed per tick
    ALLEGRO_COLOR color; // the sampled pixel's colour
} GLZ_INTRO_PIXEL;

extern GLZ_INTRO_PIXEL glz_intro_pixel[GLZ_MAX_INTRO_PIXELS];
extern int glz_intro_pixels;

void glz_intro_setup(void);
int pixel_sorter(const void *a, const void *b);
