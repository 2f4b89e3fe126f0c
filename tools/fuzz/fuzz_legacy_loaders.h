// The legacy content loaders (".ani", ".zwc", ".zws", ".zwl") stand in the
// shared loader table of fuzz_loaders.h; these names serve the legacy corpus
// test.
#pragma once

#include "tools/fuzz/fuzz_loaders.h"

// The shared set-up (it registers the legacy bitmap handler).
static inline void glz_fuzz_legacy_init(void)
{
    glz_fuzz_init();
}

// A legacy loader by name, from the shared table.
static inline const GLZ_FUZZ_LOADER *glz_fuzz_find_legacy_loader(const char *name)
{
    return glz_fuzz_find_loader(name);
}
