#include "kvf/kvf.h"
int kvf_set_gfx_mode(int width, int height, int flags)
{
    (void)flags;
    kvf_display = al_create_display(width, height);
    if (!kvf_display) return 0;
    al_register_event_source(kvf_queue, al_get_display_event_source(kvf_display));
    kvf_virtual_display_width = width; kvf_virtual_display_height = height;
    return 1;
}
void handle_view_resize(void) {}
void kvf_handle_display_event(ALLEGRO_EVENT *event) { if (event->type == ALLEGRO_EVENT_DISPLAY_RESIZE) al_acknowledge_resize(event->display.source); }
