// libFuzzer harness: ".zwl" legacy level files read from memory.
#include "tools/fuzz/fuzz_legacy_loaders.h"

GLZ_FUZZ_LEGACY_HARNESS("legacy_level")
