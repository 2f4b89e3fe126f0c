// Level setup: the players page through the network game's level list and
// start the match. The level is player slot 0's choice in the level row, so
// it reaches every machine; the preview is plain only once the network game
// has confirmed the level on show.
#include "game/interface/setup.h"
#include "game/network/network.h"
#include "game/pending.h"
#include "game/controls.h"
#include "game/tables.h"
#include "game/glz.h"

int glz_level_choosing = 0;
bool glz_level_chosen = false;
GLZ_LEVEL_PREVIEW *glz_level_preview = NULL;

namespace {

// The id last asked for as slot 0's level, so that the level on show is
// asked for once when the screen is entered without paging.
uint32_t level_requested = 0;

const SORVIK_CONTENT_LIST *level_list(void)
{
    const SORVIK_CONTENT_LIST *list = glz_client_game ? glz_client_game->content_list[GLZ_CONTENT_LEVEL] : NULL;
    return list && list->count > 0 && list->count <= SORVIK_MAX_CONTENT ? list : NULL;
}

// Left (-1), Right (+1) or Up (0: at random).
void page(int direction)
{
    const SORVIK_CONTENT_LIST *list = level_list();
    if (!list)
        return;
    kvf_play_sample(glz_sample[GLZ_SAMPLE_MENU_RIGHT], 1.0f, 0.0f, 1.0f);
    glz_level_choosing = glz_setup_step_index(glz_level_choosing, list->count, direction);
    glz_level_setup_choose();
}

} // namespace

uint32_t glz_level_setup_shown_level(void)
{
    const SORVIK_CONTENT_LIST *list = level_list();
    if (!list || glz_level_choosing < 0 || glz_level_choosing >= list->count)
        return 0;
    return list->content[glz_level_choosing];
}

void glz_level_setup_choose(void)
{
    const SORVIK_CONTENT_LIST *list = level_list();
    if (!list)
        return;
    if (glz_level_choosing < 0 || glz_level_choosing >= list->count)
        glz_level_choosing = 0;
    glz_level_chosen = false;
    level_requested = list->content[glz_level_choosing];
    sorvik_select_game_content(glz_client_game, 0, GLZ_CONTENT_LEVEL, level_requested);
}

bool glz_level_setup_players_ready(void)
{
    if (!glz_client_game)
        return false;
    int playing = 0;
    for (int i = 0; i < GLZ_MAX_PLAYERS && i < glz_client_game->players; i++) {
        if (!glz_client_game->player[i]->playing)
            continue;
        // Ready only once the network game confirmed the character.
        if (glz_player[i].setup_step < GLZ_PLAYER_SETUP_CHARACTER)
            return false;
        playing++;
    }
    return playing > 0;
}

int glz_level_setup_player_count(void)
{
    int n = 0;
    for (int i = 0; glz_client_game && i < GLZ_MAX_PLAYERS && i < glz_client_game->players; i++)
        n += glz_client_game->player[i]->playing ? 1 : 0;
    return n;
}

void glz_level_setup_logic(void)
{
    glz_setup_scroll_background();
    glz_setup_resend_unanswered();
    if (glz_client_game && !glz_entering_text) {
        // The level counts as chosen only while slot 0's confirmed level is
        // the one on show; the one on show is asked for once on entry.
        uint32_t shown = glz_level_setup_shown_level();
        if (glz_level_chosen && glz_client_game->player[0]->selected_content[GLZ_CONTENT_LEVEL] != shown)
            glz_level_chosen = false;
        if (!glz_level_chosen && shown && shown != level_requested && glz_in_control())
            glz_level_setup_choose();

        int state = glz_state, menu = glz_current_menu;
        for (int c = 0; c < GLZ_NETWORK_CONTROLLERS; c++) {
            if (glz_state != state || glz_current_menu != menu)
                break;
            KVF_CONTROLLER *k = glz_controller[c];
            if (!k || glz_setup_controller_slot(c) < 0)
                continue;
            kvf_read_controller(k);
            kvf_update_controller(k);
            if (glz_setup_pressed(k, GLZ_BUTTON_LEFT))
                page(-1);
            else if (glz_setup_pressed(k, GLZ_BUTTON_RIGHT))
                page(1);
            else if (glz_setup_pressed(k, GLZ_BUTTON_UP))
                page(0);
            else if (glz_setup_pressed(k, GLZ_BUTTON_FIRE))
                glz_menu_proc_overlay_next(NULL, 0, NULL);
            else if (glz_setup_pressed(k, GLZ_BUTTON_JUMP))
                glz_menu_proc_overlay_back(NULL, 0, NULL);
        }
    }
    if (glz_state == GLZ_STATE_LEVEL_SETUP && glz_menu[GLZ_MENU_OVERLAY_LEVEL_SETUP])
        kvf_process_gui(glz_menu[GLZ_MENU_OVERLAY_LEVEL_SETUP], NULL);
}

void glz_level_setup_render(void)
{
    glz_setup_render_background("Level Setup");
    GLZ_LEVEL_PREVIEW *preview = glz_level_preview;
    if (preview && preview->bitmap) {
        int players = glz_level_setup_player_count();
        ALLEGRO_COLOR tint = !glz_level_chosen            ? al_map_rgba_f(0.5f, 0.5f, 0.5f, 0.5f)
                             : players > preview->players ? al_map_rgba_f(0.5f, 0.5f, 0.5f, 1.0f)
                                                          : al_map_rgba_f(1, 1, 1, 1);
        int w = al_get_bitmap_width(preview->bitmap), h = al_get_bitmap_height(preview->bitmap);
        glz_render_level_preview(preview, tint, (float)(480 - w / 2), (float)(270 - h / 2), 0);
        ALLEGRO_FONT *small = glz_font[GLZ_FONT_FIGED];
        if (small)
            kvf_draw_allegro_textf(small, al_map_rgba_f(1, 1, 1, 1), 480, (float)(270 + h / 2 + 16),
                                   ALLEGRO_ALIGN_CENTRE, "< %s (%d/%d) >", preview->name, players, preview->players);
    }
    if (glz_menu[GLZ_MENU_OVERLAY_LEVEL_SETUP])
        kvf_render_gui(glz_menu[GLZ_MENU_OVERLAY_LEVEL_SETUP]);
}
