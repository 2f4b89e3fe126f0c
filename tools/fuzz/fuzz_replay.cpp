// libFuzzer harness: replay file headers read from memory.
#include "tools/fuzz/fuzz_loaders.h"

GLZ_FUZZ_HARNESS("replay")
