// kvf/music.h: streamed music.
#pragma once
#include "kvf/base.h"

void kvf_stop_music(void);
void kvf_pause_music(void);
void kvf_resume_music(void);
