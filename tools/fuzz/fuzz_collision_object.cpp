// libFuzzer harness: collision object records read from memory.
#include "tools/fuzz/fuzz_loaders.h"

GLZ_FUZZ_HARNESS("collision_object")
