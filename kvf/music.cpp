// Stand-in for the music module.
#include "kvf/kvf.h"

void kvf_stop_music(void) {}
void kvf_pause_music(void) {}
void kvf_resume_music(void) {}
