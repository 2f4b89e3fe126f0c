// libFuzzer harness: ".zql" level files in the older layout read from memory.
#include "tools/fuzz/fuzz_loaders.h"

GLZ_FUZZ_HARNESS("old_level")
