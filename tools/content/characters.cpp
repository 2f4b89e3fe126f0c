// tools/content/characters.cpp: the characters of data/characters/, drawn
// in pieces (a body per action and a paint gun per aim), with muzzle and
// splat pieces, body boxes and their own voices, saved with the game's
// character writer.
#include "content.h"
#include "synth.h"
#include "game/file/file.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#define PI_F 3.14159265f

// Sprite geometry shared by every character (pixels from the player position).
#define CHAR_W      48 // body canvas
#define CHAR_H      64
#define CHAR_BOX_X  10 // standing body box
#define CHAR_BOX_Y  10
#define CHAR_BOX_W  28
#define CHAR_BOX_H  54
#define CHAR_DUCK_Y 30 // top of the ducking box (same bottom)
#define CHAR_GUN    48 // gun canvas, pivot at its centre
#define CHAR_BALL   12 // paintball canvas
#define CHAR_BALL_R 5  // paintball box half side
#define CHAR_SPLAT  10 // splat particle canvas

// Sound slots of a character's own voices.
#define CHAR_SAMPLE_SPAWN  33
#define CHAR_SAMPLE_WIN    34
#define CHAR_SAMPLE_SELECT 35

enum { LOOK_ROUND, LOOK_TALL, LOOK_ROBOT, LOOK_CAT };

typedef struct CHAR_DESIGN {
    const char *file; // below the data root
    const char *name;
    const char *comment;
    int look;             // LOOK_*
    CONTENT_COLOR body;   // main colour
    CONTENT_COLOR belly;  // front panel
    CONTENT_COLOR accent; // hat, ears, antenna
    CONTENT_COLOR paint;  // colour of its paintballs
    const char *voice;    // espeak-ng voice
    int pitch;            // espeak-ng pitch 0 to 99
    const char *say[3];   // spawn, win, selection lines
} CHAR_DESIGN;

static const CHAR_DESIGN char_designs[] = {
    {"characters/pip.zqc",
     "Pip",
     "A round little painter with a big red cap.",
     LOOK_ROUND,
     {0.98f, 0.36f, 0.30f, 1},
     {1.0f, 0.85f, 0.70f, 1},
     {0.85f, 0.12f, 0.15f, 1},
     {1.0f, 0.25f, 0.25f, 1},
     "en-us",
     70,
     {"Let's paint!", "Pip wins!", "Pip!"}},
    {"characters/mona.zqc",
     "Mona",
     "Tall, quick and never without her ponytail.",
     LOOK_TALL,
     {0.25f, 0.55f, 1.0f, 1},
     {0.80f, 0.92f, 1.0f, 1},
     {1.0f, 0.80f, 0.20f, 1},
     {0.20f, 0.60f, 1.0f, 1},
     "en-gb",
     85,
     {"Here I come!", "Mona takes it!", "Mona!"}},
    {"characters/bolt.zqc",
     "Bolt",
     "A boxy robot that runs on paint.",
     LOOK_ROBOT,
     {0.35f, 0.80f, 0.30f, 1},
     {0.75f, 0.95f, 0.70f, 1},
     {1.0f, 0.55f, 0.10f, 1},
     {0.30f, 0.90f, 0.25f, 1},
     "en-us",
     20,
     {"Bolt online.", "Victory computed.", "Bolt!"}},
    {"characters/fizz.zqc",
     "Fizz",
     "A purple cat with a splash of mischief.",
     LOOK_CAT,
     {0.62f, 0.35f, 0.90f, 1},
     {0.95f, 0.80f, 1.0f, 1},
     {1.0f, 0.45f, 0.75f, 1},
     {0.85f, 0.30f, 1.0f, 1},
     "en-us",
     99,
     {"Meow, paint time!", "Fizz wins, purr!", "Fizz!"}},
};

enum { ACT_STAND, ACT_WALK, ACT_JUMP, ACT_FALL, ACT_DUCK, ACT_COUNT };

// Walk cycle: each foot pushes back through CHAR_STRIDE pixels while on the
// ground, for half the cycle, so the cycle covers twice that at walking
// speed (GLZ_PLAYER_WALK_SPEED, 4 pixels a tick): 48 pixels in 12 ticks.
#define CHAR_WALK_FRAMES 6
#define CHAR_WALK_TICKS  2  // per frame
#define CHAR_STRIDE      24 // ground covered by one step, in pixels
// Standing loop: rest, breathe in, rest, blink.
#define CHAR_STAND_FRAMES 5
static const int char_stand_ticks[CHAR_STAND_FRAMES] = {50, 24, 40, 5, 30};
#define CHAR_MAX_FRAMES 6

// Animation slots of every character.
#define ANIM_BODY(act)      (act)       // 0 to 4
#define ANIM_GUN(aim)       (5 + (aim)) // 5 to 12: still gun (jump, fall, duck)
#define ANIM_BALL           13
#define ANIM_SPLAT          14
#define ANIM_GUN_WALK(aim)  (15 + (aim)) // 15 to 22: the gun riding the walk cycle
#define ANIM_GUN_STAND(aim) (23 + (aim)) // 23 to 30: the gun riding the breath
#define ANIM_COUNT          31

// One drawn pose: where each foot is (0 front, 1 back) and how the body sits.
typedef struct CHAR_POSE {
    float foot_x[2]; // from the body's centre line, forward positive
    float lift[2];   // foot raised by
    float bob;       // body raised by (shoulder and gun too)
    float stretch;   // head raised above the body's usual top
    bool blink;      // eyes shut
} CHAR_POSE;

static int char_frames(int act)
{
    return act == ACT_WALK ? CHAR_WALK_FRAMES : act == ACT_STAND ? CHAR_STAND_FRAMES : 1;
}

// The pose of frame `frame` of action `act`. Frame 0 of walking and standing
// keeps the shoulder where the simulation's muzzle offset expects it.
static CHAR_POSE char_pose(int act, int frame)
{
    CHAR_POSE p = {{5, -4}, {0, 0}, 0, 0, false};
    switch (act) {
    case ACT_WALK:
        for (int k = 0; k < 2; k++) {
            // Phase 0 to 1; the back foot half a cycle behind.
            float ph = (float)frame / CHAR_WALK_FRAMES + k * 0.5f;
            ph -= floorf(ph);
            float a = CHAR_STRIDE / 2.0f;
            if (ph < 0.5f) { // on the ground, pushing back at walking speed
                p.foot_x[k] = a - ph * 4 * a;
                p.lift[k] = 0;
            } else { // swinging forward
                p.foot_x[k] = -a + (ph - 0.5f) * 4 * a;
                p.lift[k] = 5 * sinf((ph - 0.5f) * 2 * PI_F);
            }
        }
        // Rises as a foot passes under the body.
        p.bob = roundf(1.5f * (1 - cosf(4 * PI_F * frame / CHAR_WALK_FRAMES)) / 2);
        break;
    case ACT_STAND:
        p.bob = frame == 1 ? 1 : 0;
        p.blink = frame == 3;
        break;
    case ACT_JUMP: // knees tucked, reaching up
        p.foot_x[0] = 4;
        p.foot_x[1] = -3;
        p.lift[0] = 7;
        p.lift[1] = 3;
        p.stretch = 2;
        break;
    case ACT_FALL: // legs apart, bracing for the landing
        p.foot_x[0] = 10;
        p.foot_x[1] = -9;
        p.lift[0] = 1;
        p.lift[1] = 2;
        break;
    case ACT_DUCK: // crouched, feet planted wide
        p.foot_x[0] = 9;
        p.foot_x[1] = -8;
        break;
    }
    return p;
}

// Closed eye: a short dark line.
static void char_eye(CONTENT_CANVAS *c, float x, float y, float r, bool shut, CONTENT_COLOR color)
{
    if (shut)
        canvas_line(c, x - r, y, x + r, y, 1.4f, color);
    else
        canvas_fill_circle(c, x, y, r, color);
}

// Draws the body facing right in `pose`.
static void char_draw_body(CONTENT_CANVAS *c, const CHAR_DESIGN *d, int act, const CHAR_POSE *pose)
{
    canvas_init(c, CHAR_W, CHAR_H);
    float top = act == ACT_DUCK ? CHAR_DUCK_Y + 2.0f : CHAR_BOX_Y + 2.0f;
    float bottom = CHAR_BOX_Y + CHAR_BOX_H - 1.0f;
    float cx = CHAR_W / 2.0f;
    CONTENT_COLOR feet = content_shade(d->body, 0.55f);
    // Feet: the back one darker, behind.
    canvas_fill_ellipse(c, cx + 1 + pose->foot_x[1], bottom - 3 - pose->lift[1], 6, 3.5f, content_shade(feet, 0.8f));
    canvas_fill_ellipse(c, cx + 1 + pose->foot_x[0], bottom - 3 - pose->lift[0], 6, 3.5f, feet);
    float body_top = top - pose->bob - pose->stretch, body_bottom = bottom - 5 - pose->bob;
    bool shut = pose->blink;
    switch (d->look) {
    case LOOK_TALL: {
        // Ponytail behind, slim body, round head.
        float head = body_top + 9;
        float sway = act == ACT_JUMP ? -2 : act == ACT_FALL ? 2 : 0;
        canvas_fill_ellipse(c, cx - 11, head - 2, 6, 4, d->accent);
        canvas_fill_ellipse(c, cx - 15, head + 4 + sway, 4, 7, d->accent);
        canvas_fill_round_rect(c, cx - 9, head + 6, cx + 9, body_bottom, 7, d->body);
        canvas_fill_round_rect(c, cx - 4, head + 12, cx + 6, body_bottom - 3, 4, d->belly);
        canvas_fill_circle(c, cx + 1, head, 10, d->belly);
        canvas_fill_ellipse(c, cx - 1, head - 6, 10, 5, d->accent);
        char_eye(c, cx + 5, head, 2.2f, shut, content_outline);
        if (!shut)
            canvas_fill_circle(c, cx + 5.6f, head - 0.8f, 0.8f, content_white);
        break;
    }
    case LOOK_ROBOT: {
        float head = body_top + 8;
        canvas_line(c, cx, head - 9, cx, head - 4, 2, content_shade(d->accent, 0.7f));
        canvas_fill_circle(c, cx, head - 10, 3, d->accent);
        canvas_fill_round_rect(c, cx - 11, head - 5, cx + 11, head + 9, 3, d->body);
        canvas_fill_round_rect(c, cx - 2, head - 1, cx + 10, head + 5, 2, content_outline);
        CONTENT_COLOR lamp = content_rgb(120, 255, 240);
        if (shut) {
            canvas_fill_rect(c, cx + 1, head + 2, cx + 4, head + 3, lamp);
            canvas_fill_rect(c, cx + 6, head + 2, cx + 9, head + 3, lamp);
        } else {
            canvas_fill_rect(c, cx + 1, head + 1, cx + 4, head + 3, lamp);
            canvas_fill_rect(c, cx + 6, head + 1, cx + 9, head + 3, lamp);
        }
        canvas_fill_round_rect(c, cx - 12, head + 10, cx + 12, body_bottom, 3, content_shade(d->body, 0.85f));
        canvas_fill_round_rect(c, cx - 6, head + 14, cx + 8, body_bottom - 4, 2, d->belly);
        canvas_fill_circle(c, cx + 1, head + 19, 2, d->accent);
        break;
    }
    case LOOK_CAT: {
        float head = body_top + 10;
        float ear_l[] = {cx - 11, head - 3, cx - 8, head - 14, cx - 2, head - 7};
        float ear_r[] = {cx + 2, head - 7, cx + 9, head - 14, cx + 12, head - 3};
        canvas_fill_polygon(c, ear_l, 3, d->body);
        canvas_fill_polygon(c, ear_r, 3, d->body);
        float tail = act == ACT_WALK ? pose->foot_x[1] * 0.15f : act == ACT_JUMP ? -2 : 0;
        canvas_fill_ellipse(c, cx - 13 + tail, body_bottom - 8, 3, 9, d->body); // tail
        canvas_fill_ellipse(c, cx, body_bottom - 9, 11, 13, d->body);
        canvas_fill_ellipse(c, cx + 2, body_bottom - 8, 6, 8, d->belly);
        canvas_fill_ellipse(c, cx + 1, head, 12, 10, d->body);
        canvas_fill_ellipse(c, cx + 5, head + 3, 6, 4, d->belly);
        char_eye(c, cx + 1, head - 2, 2.2f, shut, content_outline);
        char_eye(c, cx + 8, head - 2, 2.2f, shut, content_outline);
        canvas_fill_circle(c, cx + 6, head + 2, 1.2f, d->accent);
        break;
    }
    default: {
        // Round body with a cap.
        float mid = (body_top + body_bottom) / 2 + 3;
        float r = (body_bottom - body_top) / 2 + 2;
        r = std::min(r, 15.0f);
        canvas_fill_circle(c, cx, mid, r, d->body);
        canvas_fill_ellipse(c, cx + 3, mid + 4, r * 0.55f, r * 0.5f, d->belly);
        canvas_fill_ellipse(c, cx, mid - r + 3, r * 0.85f, 5, d->accent);
        canvas_fill_ellipse(c, cx + r * 0.7f, mid - r + 6, 7, 2.5f, d->accent);
        if (shut) {
            canvas_line(c, cx + 2, mid - 3, cx + 8, mid - 3, 1.4f, content_outline);
            canvas_line(c, cx + 8.5f, mid - 3, cx + 14, mid - 3, 1.4f, content_outline);
        } else {
            canvas_fill_circle(c, cx + 5, mid - 3, 3, content_white);
            canvas_fill_circle(c, cx + 11, mid - 3, 3, content_white);
            canvas_fill_circle(c, cx + 6, mid - 3, 1.5f, content_outline);
            canvas_fill_circle(c, cx + 12, mid - 3, 1.5f, content_outline);
        }
        break;
    }
    }
    canvas_outline(c, 2, content_outline);
}

// The paint gun at aim k (0 right, then clockwise by 45 degrees), pivot at
// the canvas centre raised by `bob` (the body's rise in that frame), with a
// hand at the pivot.
static void char_draw_gun(CONTENT_CANVAS *c, const CHAR_DESIGN *d, int aim, float bob)
{
    canvas_init(c, CHAR_GUN, CHAR_GUN);
    float a = aim * PI_F / 4;
    float px = CHAR_GUN / 2.0f, py = CHAR_GUN / 2.0f - bob;
    float ux = cosf(a), uy = sinf(a);
    canvas_line(c, px + ux * 3, py + uy * 3, px + ux * 17, py + uy * 17, 7, content_rgb(90, 95, 120));
    canvas_line(c, px + ux * 15, py + uy * 15, px + ux * 20, py + uy * 20, 5, content_rgb(60, 62, 80));
    canvas_fill_circle(c, px + ux * 7 - uy * 3, py + uy * 7 + ux * 3, 4.5f, d->paint); // hopper
    canvas_fill_circle(c, px, py, 4, content_shade(d->belly, 0.95f));                  // hand
    canvas_outline(c, 1, content_outline);
}

static void char_draw_ball(CONTENT_CANVAS *c, const CHAR_DESIGN *d)
{
    canvas_init(c, CHAR_BALL, CHAR_BALL);
    canvas_fill_circle(c, 6, 6, 5, content_shade(d->paint, 0.75f));
    canvas_fill_circle(c, 5.5f, 5.5f, 4, d->paint);
    canvas_fill_circle(c, 4.3f, 4.3f, 1.5f, content_shade(d->paint, 1.6f));
    canvas_outline(c, 1, content_outline);
}

// The splat drop: shrinks over its frames.
static void char_draw_splat(CONTENT_CANVAS *c, const CHAR_DESIGN *d, int frame)
{
    canvas_init(c, CHAR_SPLAT, CHAR_SPLAT);
    float r = 4.5f - frame * 0.9f;
    canvas_fill_circle(c, 5, 5, r, d->paint);
    canvas_fill_circle(c, 4, 4, r * 0.4f, content_shade(d->paint, 1.5f));
}

// Speaks a line with espeak-ng into a temporary WAV and reads it back with
// the game's WAV reader; NULL when espeak-ng is missing or fails.
static ALLEGRO_SAMPLE *char_speak(const char *voice, int pitch, const char *text)
{
    char wav[] = "/tmp/glz_content_voice_XXXXXX";
    int fd = mkstemp(wav);
    if (fd < 0)
        return NULL;
    close(fd);
    char pitch_text[16];
    snprintf(pitch_text, sizeof(pitch_text), "%d", pitch);
    pid_t pid = fork();
    if (pid == 0) {
        // The text is one argument: nothing in it reaches a shell.
        execlp("espeak-ng", "espeak-ng", "-v", voice, "-s", "165", "-p", pitch_text, "-w", wav, "--", text,
               (char *)NULL);
        _exit(127);
    }
    int status = 0;
    bool ran = pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    ALLEGRO_SAMPLE *sample = NULL;
    if (ran) {
        ALLEGRO_FILE *file = al_fopen(wav, "rb");
        if (file) {
            sample = glz_load_wav_f(file);
            al_fclose(file);
        }
    }
    unlink(wav);
    if (sample && al_get_sample_depth(sample) == ALLEGRO_AUDIO_DEPTH_INT16 &&
        al_get_sample_channels(sample) == ALLEGRO_CHANNEL_CONF_1) {
        // Normalise the voice like the effects.
        int16_t *data = (int16_t *)al_get_sample_data(sample);
        unsigned int n = al_get_sample_length(sample);
        int peak = 1;
        for (unsigned int i = 0; i < n; i++)
            peak = std::max(peak, abs((int)data[i]));
        for (unsigned int i = 0; i < n; i++)
            data[i] = (int16_t)((int)data[i] * 26000 / peak);
    }
    return sample;
}

// A sung stand-in for a voice when espeak-ng is not there: a short motif
// whose pitch follows the character's.
static ALLEGRO_SAMPLE *char_hum(int pitch, int line)
{
    CONTENT_PCM pcm;
    synth_init(&pcm, 0.6f, CONTENT_SAMPLE_RATE);
    static const float motif[3][3] = {{0, 4, 7}, {0, 7, 12}, {7, 0, 7}};
    for (int i = 0; i < 3; i++) {
        float f = synth_note(motif[line][i] + pitch / 10.0f);
        synth_tone(&pcm, i * 0.15f, 0.2f, f, f * 1.02f, SYNTH_TRIANGLE, 0.6f, 0.01f, 0.1f);
    }
    pcm_normalise(&pcm, 0.8f);
    return content_pcm_to_sample(&pcm);
}

// An animation whose frame i lasts ticks[i] ticks.
static KVF_ANIMATION *char_make_animation(const CONTENT_CANVAS *frames, int count, const int *ticks)
{
    KVF_ANIMATION *animation = content_make_animation(frames, 1, ticks[0], 0, 0);
    for (int i = 1; animation && i < count; i++) {
        ALLEGRO_BITMAP *bitmap = canvas_to_bitmap(&frames[i]);
        if (!bitmap || !kvf_animation_add_bitmap(animation, bitmap)) {
            if (bitmap)
                al_destroy_bitmap(bitmap);
            kvf_destroy_animation(animation);
            return NULL;
        }
        if (!kvf_animation_add_frame(animation, i, 0, 0, 0, (float)frames[i].w, (float)frames[i].h, 0, ticks[i], 0)) {
            kvf_destroy_animation(animation);
            return NULL;
        }
    }
    return animation;
}

// The action (ACT_*) and the shoulder of a state.
static void char_state_geometry(int state, int *act, float *sx, float *sy)
{
    *act = state / 16;
    int facing = (state / 8) & 1;
    *sx = facing ? CHAR_W / 2.0f - 4 : CHAR_W / 2.0f + 4;
    *sy = *act == ACT_DUCK ? CHAR_DUCK_Y + 18.0f : CHAR_BOX_Y + 28.0f;
}

static bool char_make(CONTENT_CONTEXT *ctx, const CHAR_DESIGN *d)
{
    GLZ_CHARACTER *ch = glz_create_character();
    if (!ch)
        return false;
    snprintf(ch->name, sizeof(ch->name), "%s", d->name);
    snprintf(ch->author, sizeof(ch->author), "%s", "Glazwick team");
    snprintf(ch->comment, sizeof(ch->comment), "%s", d->comment);
    bool ok = true;
    CONTENT_CANVAS sheet; // contact-sheet strip of every drawn part
    canvas_init(&sheet, (CHAR_W + 2) * (CHAR_STAND_FRAMES + CHAR_WALK_FRAMES + 3), CHAR_H * 2 + 4);
    int sheet_x = 0;
    CONTENT_CANVAS first_body[ACT_COUNT], guns[8];
    // Bodies, and the gun of each aim riding each frame of the walk and the
    // breath, timed alike so that hand and shoulder stay together.
    static const int walk_ticks[CHAR_WALK_FRAMES] = {CHAR_WALK_TICKS, CHAR_WALK_TICKS, CHAR_WALK_TICKS,
                                                     CHAR_WALK_TICKS, CHAR_WALK_TICKS, CHAR_WALK_TICKS};
    static const int still_ticks[1] = {1};
    for (int act = 0; act < ACT_COUNT; act++) {
        int frames = char_frames(act);
        const int *ticks = act == ACT_WALK ? walk_ticks : act == ACT_STAND ? char_stand_ticks : still_ticks;
        CONTENT_CANVAS f[CHAR_MAX_FRAMES];
        float bob[CHAR_MAX_FRAMES];
        for (int i = 0; i < frames; i++) {
            CHAR_POSE pose = char_pose(act, i);
            bob[i] = pose.bob;
            char_draw_body(&f[i], d, act, &pose);
            if (i == 0)
                first_body[act] = f[i];
            canvas_draw(&sheet, &f[i], sheet_x, 0);
            sheet_x += CHAR_W + 2;
        }
        ch->animation[ANIM_BODY(act)] = char_make_animation(f, frames, ticks);
        if (act != ACT_WALK && act != ACT_STAND)
            continue;
        for (int aim = 0; aim < 8; aim++) {
            CONTENT_CANVAS g[CHAR_MAX_FRAMES];
            for (int i = 0; i < frames; i++)
                char_draw_gun(&g[i], d, aim, bob[i]);
            ch->animation[act == ACT_WALK ? ANIM_GUN_WALK(aim) : ANIM_GUN_STAND(aim)] =
                char_make_animation(g, frames, ticks);
        }
    }
    sheet_x = 0;
    for (int aim = 0; aim < 8; aim++) {
        CONTENT_CANVAS g;
        char_draw_gun(&g, d, aim, 0);
        guns[aim] = g;
        canvas_draw(&sheet, &g, sheet_x, CHAR_H + 4);
        sheet_x += CHAR_GUN + 2;
        ch->animation[ANIM_GUN(aim)] = content_make_animation(&g, 1, 1, 0, 0);
    }
    {
        CONTENT_CANVAS b;
        char_draw_ball(&b, d);
        canvas_draw(&sheet, &b, sheet_x, CHAR_H + 4);
        ch->animation[ANIM_BALL] = content_make_animation(&b, 1, 1, 0, 0);
        CONTENT_CANVAS s[4];
        for (int i = 0; i < 4; i++) {
            char_draw_splat(&s[i], d, i);
            canvas_draw(&sheet, &s[i], sheet_x + 16 + i * 12, CHAR_H + 4);
        }
        ch->animation[ANIM_SPLAT] = content_make_animation(s, 4, 6, 0, 0);
    }
    ch->animations = ANIM_COUNT;
    for (int i = 0; i < ANIM_COUNT; i++)
        ok &= ch->animation[i] != NULL;
    char label[128];
    snprintf(label, sizeof(label), "%s pieces", d->file);
    content_note(ctx, &sheet, label);

    // States: body, then the gun in front; facing left mirrors the body.
    for (int state = 0; state < GLZ_CHARACTER_STATES; state++) {
        GLZ_CHARACTER_STATE *st = &ch->state[state];
        int act, aim = state % 8, facing = (state / 8) & 1;
        float sx, sy;
        char_state_geometry(state, &act, &sx, &sy);
        GLZ_CHARACTER_FRAME *fr = &st->frame[0];
        // The gun is always drawn in front of the body, even when aimed
        // backwards while strafing, so that every aim can be read.
        GLZ_CHARACTER_PIECE *body = &fr->piece[0], *gun = &fr->piece[1];
        fr->pieces = 2;
        body->animation = ANIM_BODY(act);
        body->flags = facing ? ALLEGRO_FLIP_HORIZONTAL : 0;
        gun->animation = act == ACT_WALK ? ANIM_GUN_WALK(aim) : act == ACT_STAND ? ANIM_GUN_STAND(aim) : ANIM_GUN(aim);
        gun->x = sx - CHAR_GUN / 2.0f;
        gun->y = sy - CHAR_GUN / 2.0f;
        // Muzzle: the ball's top-left so that its centre sits at the barrel's end.
        float a = aim * PI_F / 4;
        st->paintball.animation = ANIM_BALL;
        st->paintball.x = roundf(sx + cosf(a) * 22 - CHAR_BALL / 2.0f);
        st->paintball.y = roundf(sy + sinf(a) * 22 - CHAR_BALL / 2.0f);
        st->paintball.angle = a;
        st->particle.animation = ANIM_SPLAT;
        st->particle.x = 0;
        st->particle.y = 0;
        int box_y = act == ACT_DUCK ? CHAR_DUCK_Y : CHAR_BOX_Y;
        st->box[0] = CHAR_BOX_X;
        st->box[1] = box_y;
        st->box[2] = CHAR_BOX_W;
        st->box[3] = CHAR_BOX_Y + CHAR_BOX_H - box_y;
    }
    ch->paintball_radius = CHAR_BALL_R;

    // Every state as drawn, for the contact sheet: 16 per row, one row per action.
    CONTENT_CANVAS states;
    canvas_init(&states, 16 * CHAR_W, ACT_COUNT * CHAR_H);
    for (int state = 0; state < GLZ_CHARACTER_STATES; state++) {
        const GLZ_CHARACTER_FRAME *fr = &ch->state[state].frame[0];
        int ox = (state % 16) * CHAR_W, oy = (state / 16) * CHAR_H;
        CONTENT_CANVAS cell;
        canvas_init(&cell, CHAR_W, CHAR_H);
        for (int k = 0; k < fr->pieces; k++) {
            const GLZ_CHARACTER_PIECE *piece = &fr->piece[k];
            if (piece->animation < ANIM_GUN(0)) {
                const CONTENT_CANVAS *body = &first_body[piece->animation];
                bool flip = piece->flags & ALLEGRO_FLIP_HORIZONTAL;
                for (int y = 0; y < body->h; y++)
                    for (int x = 0; x < body->w; x++) {
                        CONTENT_COLOR p = canvas_get(body, flip ? body->w - 1 - x : x, y);
                        if (p.a > 0)
                            canvas_blend(&cell, x, y, p, 1.0f);
                    }
            } else {
                // Every gun animation's frame 0 is the still gun of its aim.
                int aim = piece->animation >= ANIM_GUN_WALK(0) ? (piece->animation - ANIM_GUN_WALK(0)) % 8
                                                               : piece->animation - ANIM_GUN(0);
                canvas_draw(&cell, &guns[aim & 7], (int)piece->x, (int)piece->y);
            }
        }
        canvas_draw(&states, &cell, ox, oy);
    }
    {
        // The standing pose, for the levels' mock screens.
        CONTENT_CANVAS pose;
        canvas_init(&pose, CHAR_W, CHAR_H);
        canvas_draw(&pose, &first_body[0], 0, 0);
        canvas_draw(&pose, &guns[0], (int)ch->state[0].frame[0].piece[1].x, (int)ch->state[0].frame[0].piece[1].y);
        ctx->pose.push_back(pose);
    }
    snprintf(label, sizeof(label), "%s states", d->file);
    content_note(ctx, &states, label);

    for (int line = 0; line < 3; line++) {
        ALLEGRO_SAMPLE *voice = char_speak(d->voice, d->pitch, d->say[line]);
        if (!voice)
            voice = char_hum(d->pitch, line);
        ch->sample[CHAR_SAMPLE_SPAWN + line] = voice;
        ok &= voice != NULL;
    }

    char path[1024];
    content_path(ctx, d->file, path, sizeof(path));
    if (!ok || !glz_save_character(ch, path)) {
        content_fail(ctx, d->file);
        ok = false;
    }
    glz_destroy_character(ch);
    return ok;
}

bool content_make_characters(CONTENT_CONTEXT *ctx)
{
    bool ok = true;
    for (const CHAR_DESIGN &d : char_designs)
        ok &= char_make(ctx, &d);
    return ok;
}
