// libFuzzer harness: ".zws" legacy sound banks read from memory.
#include "tools/fuzz/fuzz_legacy_loaders.h"

GLZ_FUZZ_LEGACY_HARNESS("legacy_sounds")
