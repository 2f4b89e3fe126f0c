// tools/content/main.cpp: glz_content writes the game's whole data/ tree.
// Usage: glz_content [data directory] [contact sheet PNG] [review directory]
// A review directory gets every picture of the contact sheet at full size.
// Everything is drawn and synthesised here from fixed seeds, so a second run
// writes the same bytes; the contact sheet shows every picture for review.
#include "content.h"

#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>

bool content_save_contact_sheet(CONTENT_CONTEXT *ctx, const char *path)
{
    // Shelf packing, 1600 pixels wide, on a mid-grey checker so that both
    // dark and light art shows.
    const int width = 1600, gap = 6, label = 12;
    int x = gap, y = gap, shelf = 0;
    std::vector<int> px(ctx->sheet.size()), py(ctx->sheet.size());
    std::vector<float> scale(ctx->sheet.size(), 1.0f);
    for (size_t i = 0; i < ctx->sheet.size(); i++) {
        const CONTENT_CANVAS *c = &ctx->sheet[i].canvas;
        float s = c->w > width - 2 * gap ? (float)(width - 2 * gap) / c->w : 1.0f;
        if (c->w * s > 800 && c->h > 300)
            s = std::min(s, 800.0f / c->w);
        scale[i] = s;
        int w = (int)(c->w * s), h = (int)(c->h * s) + label;
        if (x + w + gap > width) {
            x = gap;
            y += shelf + gap;
            shelf = 0;
        }
        px[i] = x;
        py[i] = y;
        x += w + gap;
        shelf = std::max(shelf, h);
    }
    CONTENT_CANVAS sheet;
    canvas_init(&sheet, width, y + shelf + gap);
    for (int j = 0; j < sheet.h; j++)
        for (int i = 0; i < sheet.w; i++)
            canvas_set(&sheet, i, j, ((i / 8 + j / 8) & 1) ? content_rgb(120, 120, 128) : content_rgb(140, 140, 148));
    for (size_t i = 0; i < ctx->sheet.size(); i++) {
        const CONTENT_CANVAS *c = &ctx->sheet[i].canvas;
        float s = scale[i];
        int w = (int)(c->w * s), h = (int)(c->h * s);
        for (int j = 0; j < h; j++)
            for (int k = 0; k < w; k++)
                canvas_blend(&sheet, px[i] + k, py[i] + label + j, canvas_get(c, (int)(k / s), (int)(j / s)), 1.0f);
        canvas_text(&sheet, "DejaVuSans.ttf", 9, (float)px[i], (float)py[i], 0, content_white, ctx->sheet[i].label);
    }
    return canvas_save_png(&sheet, path);
}

int main(int argc, char **argv)
{
    setlocale(LC_ALL, "C");
    CONTENT_CONTEXT ctx;
    snprintf(ctx.root, sizeof(ctx.root), "%s", argc > 1 ? argv[1] : "data");
    const char *sheet = argc > 2 ? argv[2] : "build/contact_sheet.png";
    ctx.failures = 0;

    // No sound is played: give the audio add-on a silent output device so
    // that it installs on machines without a sound card.
    char alsa_conf[] = "/tmp/glz_content_alsa_XXXXXX";
    int alsa_fd = mkstemp(alsa_conf);
    if (alsa_fd >= 0) {
        const char conf[] = "pcm.!default { type null }\nctl.!default { type hw card 0 }\n";
        bool written = write(alsa_fd, conf, sizeof(conf) - 1) == (ssize_t)(sizeof(conf) - 1);
        close(alsa_fd);
        if (written)
            setenv("ALSA_CONFIG_PATH", alsa_conf, 1);
    }
    if (!al_install_system(ALLEGRO_VERSION_INT, NULL) || !al_init_image_addon() || !al_init_font_addon() ||
        !al_init_ttf_addon()) {
        puts("Could not initialize Allegro!");
        return 1;
    }
    al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
    // Samples are made through the audio add-on, which must be installed;
    // nothing is played.
    if (!al_install_audio()) {
        puts("Could not install audio!");
        return 1;
    }

    struct STEP {
        const char *name;
        bool (*proc)(CONTENT_CONTEXT *);
    };
    // Start-up needs the marker, graphics, fonts, sounds and music first.
    const STEP steps[] = {
        {"graphics", content_make_graphics}, {"fonts", content_make_fonts},           {"sounds", content_make_sounds},
        {"music", content_make_music},       {"characters", content_make_characters}, {"levels", content_make_levels},
        {"previews", content_make_previews},
    };
    bool ok = true;
    for (const STEP &step : steps) {
        printf("making %s\n", step.name);
        fflush(stdout);
        if (!step.proc(&ctx)) {
            printf("failed: %s\n", step.name);
            ok = false;
        }
    }
    if (sheet[0]) {
        char dir[1024];
        snprintf(dir, sizeof(dir), "%s", sheet);
        char *slash = strrchr(dir, '/');
        if (slash) {
            *slash = '\0';
            al_make_directory(dir);
        }
        if (!content_save_contact_sheet(&ctx, sheet))
            printf("could not write the contact sheet %s\n", sheet);
    }
    if (argc > 3) {
        al_make_directory(argv[3]);
        for (size_t i = 0; i < ctx.sheet.size(); i++) {
            char name[1024], label[64];
            snprintf(label, sizeof(label), "%s", ctx.sheet[i].label);
            for (char *p = label; *p; p++)
                if (*p == '/' || *p == ' ' || *p == '(' || *p == ')')
                    *p = '_';
            snprintf(name, sizeof(name), "%s/%03d_%s.png", argv[3], (int)i, label);
            canvas_save_png(&ctx.sheet[i].canvas, name);
        }
    }
    ctx.sheet.clear();
    al_uninstall_audio();
    al_shutdown_ttf_addon();
    al_shutdown_font_addon();
    al_shutdown_image_addon();
    al_uninstall_system();
    if (alsa_fd >= 0)
        unlink(alsa_conf);
    return ok && ctx.failures == 0 ? 0 : 1;
}
