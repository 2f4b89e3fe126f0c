// libFuzzer harness: "ZQLP" level preview files read from memory; a preview
// that loads is written back out.
#include "tools/fuzz/fuzz_loaders.h"
#include "game/file/preview.h"

static bool glz_fuzz_level_preview(ALLEGRO_FILE *file, ALLEGRO_FILE *out)
{
    GLZ_LEVEL_PREVIEW *preview = glz_load_level_preview_f(file);
    if (!preview)
        return false;
    glz_save_level_preview_f(preview, out);
    glz_destroy_level_preview(preview);
    return true;
}

static const GLZ_FUZZ_LOADER glz_fuzz_level_preview_loader = {"preview_level", glz_fuzz_level_preview};

GLZ_FUZZ_HARNESS_FOR(&glz_fuzz_level_preview_loader)
