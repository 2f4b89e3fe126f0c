// libFuzzer harness: ".zwl" legacy level files read from memory.
#include "tools/fuzz/fuzz_loaders.h"

GLZ_FUZZ_HARNESS("legacy_level")
