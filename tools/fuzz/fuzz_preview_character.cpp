// libFuzzer harness: "ZQCP" character preview files read from memory.
#include "tools/fuzz/fuzz_loaders.h"

GLZ_FUZZ_HARNESS("preview_character")
