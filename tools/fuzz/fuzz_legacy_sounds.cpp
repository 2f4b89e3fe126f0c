// libFuzzer harness: ".zws" legacy sound banks read from memory.
#include "tools/fuzz/fuzz_loaders.h"

GLZ_FUZZ_HARNESS("legacy_sounds")
