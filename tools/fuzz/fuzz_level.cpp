// libFuzzer harness: ".zql" level files read from memory.
#include "tools/fuzz/fuzz_loaders.h"

GLZ_FUZZ_HARNESS("level")
