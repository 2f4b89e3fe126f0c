// libFuzzer harness: "ZQCP" character preview files read from memory; a
// preview that loads is written back out and drawn onto a memory bitmap.
#include "tools/fuzz/fuzz_loaders.h"
#include "game/file/preview.h"

static bool glz_fuzz_character_preview(ALLEGRO_FILE *file, ALLEGRO_FILE *out)
{
    GLZ_CHARACTER_PREVIEW *preview = glz_load_character_preview_f(file, "fuzz.zqp");
    if (!preview)
        return false;
    glz_save_character_preview_f(preview, out);
    static ALLEGRO_BITMAP *target = NULL;
    if (!target)
        target = al_create_bitmap(64, 64);
    if (target) {
        al_set_target_bitmap(target);
        glz_render_character_preview(preview, al_map_rgb_f(1, 1, 1), 32, 32, 0);
        al_set_target_bitmap(NULL);
    }
    glz_destroy_character_preview(preview);
    return true;
}

static const GLZ_FUZZ_LOADER glz_fuzz_character_preview_loader = {"preview_character",
                                                                  glz_fuzz_character_preview};

GLZ_FUZZ_HARNESS_FOR(&glz_fuzz_character_preview_loader)
