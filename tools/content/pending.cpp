#include "content.h"
bool content_make_levels(CONTENT_CONTEXT *) { return true; }
bool content_make_previews(CONTENT_CONTEXT *) { return true; }
