#include "content.h"
bool content_make_previews(CONTENT_CONTEXT *) { return true; }
