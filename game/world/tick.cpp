// The match tick: local controllers into the network game, then one
// simulation step for every input frame the network game holds; and each
// player's camera with its two clamps.
#include "game/world/world.h"
#include "game/world/render.h"
#include "game/network/network.h"
#include "game/network/link.h"
#include "game/controls.h"
#include "game/glz.h"
#include "game/probe.h"
#include "game/tunables.h"

bool show_scores = false;
unsigned glz_released_first[GLZ_NETWORK_CONTROLLERS] = {};

// Bindings Up to Strafe go to the network game; Show Scores stays local.
#define NETWORK_BINDINGS       8
#define CATCH_UP_SERVICE_STEPS 32 // steps of a catch-up between services of the connection
#define CATCH_UP_LEAST_STEPS   2  // steps a tick runs while frames wait, whatever they cost

double glz_step_budget = GLZ_STEP_BUDGET;
double (*glz_step_clock)(void) = al_get_time;

// A slot takes part in a step when it plays the match with a loaded
// character (one that joined after the start has nothing to simulate); in
// live play its network game slot must still be playing too.
static bool slot_in_step(const SORVIK_GAME *game, int slot)
{
    const GLZ_PLAYER *p = &glz_player[slot];
    if (!p->playing || !p->character || slot >= game->players || !game->player_controller[slot])
        return false;
    return glz_replay_playback || game->player[slot]->playing;
}

void glz_game_step(void)
{
    SORVIK_GAME *game = glz_client_game;
    if (!game)
        return;
    glz_record_replay_step();
    glz_radar_objects = 0;
    if (glz_winner < 0 && glz_time_left > 0)
        glz_time_left--;
    bool trails = glz_option[GLZ_OPTION_TRAILS] != 0;
    glz_particle_ring_take();
    for (int i = 0; i < GLZ_MAX_PLAYERS; i++) {
        if (!slot_in_step(game, i))
            continue;
        GLZ_PLAYER *p = &glz_player[i];
        const SORVIK_CONTROLLER *input = game->player_controller[i];
        KVF_CONTROLLER *c = glz_controller[i];
        if (c) {
            for (int b = 0; b < NETWORK_BINDINGS && b < c->bindings; b++)
                c->state[b].down = input->button[b] != 0;
            kvf_update_controller(c);
        }
        glz_player_logic(p);
        if (trails) {
            for (int t = 0; t < GLZ_MAX_PAINTBALL_TRAIL; t++)
                glz_paintball_trail_logic(&p->trail[t]);
        }
        glz_paintball_pool_logic(p);
        // The shared ring steps once for every playing player. Most slots
        // are idle: their flag is tested here, without a call.
        glz_particle_ring_logic();
        for (int j = 0; j < GLZ_MAX_PARTICLES; j++) {
            if (p->particle[j].flags & 0x01)
                glz_particle_logic(&p->particle[j]);
        }
        // Live play zooms out over a fading player; a replay's viewer zooms
        // with its own keys.
        if (!glz_replay_playback) {
            if (p->fade_timer != 0 && p->fading_in == 0)
                p->camera_z += 4;
            else if (p->camera_z > 0)
                p->camera_z -= 4;
        }
        if (glz_winner < 0)
            glz_camera_logic(i);
    }
    // Entries made during the pass are reached when they lie further on.
    for (int i = 0; glz_object && i < glz_object_size; i++)
        glz_object_logic(&glz_object[i]);
    if (glz_winner < 0) {
        glz_process_rules();
        if (glz_winner >= 0 && glz_winner < GLZ_MAX_PLAYERS && glz_player[glz_winner].character) {
            ALLEGRO_SAMPLE *win = glz_player[glz_winner].character->sample[GLZ_SAMPLE_CHARACTER_WIN];
            if (win && !glz_replay_rewind)
                kvf_play_sample(win, 1, 0, 1);
        }
    }
    glz_tick++;
}

// One frame of the network game and the step it makes; false when a message
// applied at that frame (this machine's player removed, the end) freed the
// match: nothing of the step runs then.
static bool match_step(void)
{
    int frees = glz_game_data_frees;
    sorvik_game_logic(glz_client_game);
    if (glz_game_data_frees != frees)
        return false;
    glz_probe_consumed(glz_client_game);
    glz_game_step();
    glz_probe_step();
    return true;
}

void glz_game_logic(void)
{
    show_scores = false;
    SORVIK_GAME *game = glz_client_game;
    if (!game)
        return;
    // While this machine's own menu is open over the match its players
    // stand: the keys are the menu's.
    bool held = glz_match_menu_open();
    for (int i = 0; i < GLZ_NETWORK_CONTROLLERS && i < game->controllers; i++) {
        KVF_CONTROLLER *c = glz_controller[i];
        if (!c)
            continue;
        kvf_read_controller(c);
        for (int b = 0; b < NETWORK_BINDINGS && b < c->bindings; b++) {
            bool down = c->state[b].down;
            if (glz_released_first[i] & (1u << b)) {
                if (down)
                    down = false;
                else
                    glz_released_first[i] &= ~(1u << b);
            }
            game->controller[i]->button[b] = down && !held ? 1 : 0;
        }
        if (c->bindings > GLZ_BUTTON_SHOW_SCORES && c->state[GLZ_BUTTON_SHOW_SCORES].down)
            show_scores = true;
    }
    sorvik_update_game(game, 1);
    glz_probe_input(game);
    glz_session_follow_frames(game);
    // A machine that fell behind catches up as fast as the budget lets it:
    // whole steps until the tick's share of time is spent, the frames left
    // for the next ticks, so that whatever arrives the screen is drawn and
    // keys are read. Two steps run whenever two frames wait, however long a
    // step takes: a machine whose step fills the budget still runs more
    // steps than frames arrive, so the lag it had after loading goes down
    // instead of lasting the whole match. The clock only decides how many
    // steps run now, never what a step does. A long catch-up keeps answering the server: what
    // arrives meanwhile waits in the client's queue for the next poll, but
    // unanswered the server would time this machine out. A freed match ends
    // the tick: the frames left belong to no match here.
    double start = glz_step_clock();
    int steps = 0, frees = glz_game_data_frees;
    while (game->input_buffer && sorvik_get_input_buffer_frames(game->input_buffer) > 0) {
        if (!match_step())
            return;
        if (++steps % CATCH_UP_SERVICE_STEPS == 0 && game->client) {
            glz_client_link_tick(game->client);
            sorvik_service_client(game->client);
            if (glz_game_data_frees != frees)
                return;
        }
        if (steps >= CATCH_UP_LEAST_STEPS && glz_step_clock() - start >= glz_step_budget)
            break;
    }
}

// ---- cameras ----

static GLZ_PLAYER *camera_player(int slot)
{
    if (slot < 0 || slot >= GLZ_MAX_PLAYERS || !glz_level)
        return NULL;
    GLZ_PLAYER *p = &glz_player[slot];
    if (!p->view || !p->object[0])
        return NULL;
    return p;
}

// Keeps the pane's visible far edge (right or bottom) inside the room's far
// edge `bound` (tiles): the virtual size less half of what the crop cuts off.
static bool clamp_far_edge(float *camera, int size, float near_edge, float far_edge, int bound)
{
    float e = (float)size - ((float)size - (far_edge - near_edge)) / 2;
    float limit = (float)((bound + 1) * 32);
    if (*camera + e > limit) {
        *camera = limit - e;
        return true;
    }
    return false;
}

bool glz_camera_clamp_right(int slot)
{
    GLZ_PLAYER *p = camera_player(slot);
    return p &&
           clamp_far_edge(&p->camera_x, p->view->virtual_width, p->view->left, p->view->right, glz_level->bound_right);
}

bool glz_camera_clamp_bottom(int slot)
{
    GLZ_PLAYER *p = camera_player(slot);
    return p && clamp_far_edge(&p->camera_y, p->view->virtual_height, p->view->top, p->view->bottom,
                               glz_level->bound_bottom);
}

void glz_camera_keep_inside(int slot)
{
    GLZ_PLAYER *p = camera_player(slot);
    if (!p)
        return;
    const KVF_VIEW *v = p->view;
    float min_x = (float)(glz_level->bound_left * 32) - v->left;
    if (p->camera_x < min_x)
        p->camera_x = min_x;
    else if (glz_camera_clamp_right(slot) && p->camera_x < min_x)
        p->camera_x = min_x;
    float min_y = (float)(glz_level->bound_top * 32) - v->top;
    if (p->camera_y < min_y)
        p->camera_y = min_y;
    else if (glz_camera_clamp_bottom(slot) && p->camera_y < min_y)
        p->camera_y = min_y;
}

void glz_camera_logic(int slot)
{
    GLZ_PLAYER *p = camera_player(slot);
    if (!p)
        return;
    KVF_VIEW *v = p->view;
    const KVF_COLLISION_OBJECT *box = p->object[0];
    // A room narrower (shorter) than the pane shows its left (top) edge.
    p->camera_x = p->x + box->top.point[0][0] - (float)(v->virtual_width / 2);
    p->camera_y = p->y + box->left.point[0][1] - (float)(v->virtual_height / 2);
    glz_camera_keep_inside(slot);
}
