// libFuzzer harness: ".ani" legacy animation records read from memory.
#include "tools/fuzz/fuzz_legacy_loaders.h"

GLZ_FUZZ_LEGACY_HARNESS("legacy_animation")
