// libFuzzer harness: ".ani" legacy animation records read from memory.
#include "tools/fuzz/fuzz_loaders.h"

GLZ_FUZZ_HARNESS("legacy_animation")
