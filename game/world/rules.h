// game/world/rules.h: the rules of the game modes and the end of a match.
#pragma once

void glz_process_rules(void);
