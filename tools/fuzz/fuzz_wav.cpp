// libFuzzer harness: embedded WAV sound streams read from memory.
#include "tools/fuzz/fuzz_loaders.h"

GLZ_FUZZ_HARNESS("wav")
