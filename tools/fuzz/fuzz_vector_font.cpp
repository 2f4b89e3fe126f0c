// libFuzzer harness: vector font records read from memory.
#include "tools/fuzz/fuzz_loaders.h"

GLZ_FUZZ_HARNESS("vector_font")
