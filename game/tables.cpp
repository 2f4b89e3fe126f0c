// The game's asset tables and their loaders, the match options and the
// game's definition for the network game library.
#include "game/tables.h"

#include "game/file/database.h"
#include "game/interface/menu.h"
#include "game/legacy/legacy.h"
#include "game/network/network.h"
#include "game/world/player.h"
#include "game/world/weapon.h"

#include <stdio.h>
#include <string.h>

ALLEGRO_BITMAP *glz_bitmap[GLZ_MAX_BITMAPS] = {};
ALLEGRO_SAMPLE *glz_sample[GLZ_MAX_SAMPLES] = {};
ALLEGRO_FONT *glz_font[GLZ_MAX_FONTS] = {};
KVF_ANIMATION *glz_animation[GLZ_MAX_ANIMATIONS] = {};
KVF_ANIMATION *glz_object_animation[GLZ_MAX_OBJECT_ANIMATIONS] = {};
KVF_ATLAS *glz_object_atlas = NULL;
int glz_option[GLZ_MAX_OPTIONS] = {};
int glz_seed = 0;
int glz_end_game_option = GLZ_END_GAME_END;

// ---- file tables, in load order ----

const GLZ_ASSET_FILE glz_image_file[GLZ_IMAGE_FILES] = {
    {GLZ_BITMAP_KV_LOGO, "data/graphics/kv_logo.png"},
    {GLZ_BITMAP_TITLE_SPLAT, "data/graphics/title_splat.png"},
    {GLZ_BITMAP_TITLE_LOGO, "data/graphics/title_logo.png"},
    {GLZ_BITMAP_EMPTY_PLAYER, "data/graphics/empty_player.png"},
    {GLZ_BITMAP_MENUBG, "data/graphics/menubg.png"},
    {GLZ_BITMAP_MENU_LOGO, "data/graphics/menu_logo.png"},
    {GLZ_BITMAP_TARGET, "data/graphics/target.png"},
    {GLZ_BITMAP_RADAR_BLIP, "data/graphics/radar_blip.png"},
    {GLZ_BITMAP_TYPING, "data/graphics/typing.png"},
    {GLZ_BITMAP_PAINTBALL_HIGHLIGHT, "data/graphics/paintball_highlight.png"},
};

const GLZ_ASSET_FILE glz_image_pixels_file = {GLZ_BITMAP_KV_LOGO_PIXELS, "data/graphics/kv_logo.png"};

const GLZ_ASSET_FILE glz_sound_file[GLZ_SOUND_FILES] = {
    {GLZ_SAMPLE_MENU_ENTER, "data/sounds/menu_enter.wav"},
    {GLZ_SAMPLE_MENU_RIGHT, "data/sounds/menu_right.wav"},
    {GLZ_SAMPLE_LOGO, "data/sounds/logo.ogg"},
    {GLZ_SAMPLE_LOGOTICK, "data/sounds/logotick.wav"},
    {GLZ_SAMPLE_SHOOT, "data/sounds/shoot.wav"},
    {GLZ_SAMPLE_SPLAT, "data/sounds/splat.wav"},
    {GLZ_SAMPLE_RELOAD1, "data/sounds/reload1.wav"},
    {GLZ_SAMPLE_RELOAD2, "data/sounds/reload2.wav"},
    {GLZ_SAMPLE_AMMO, "data/sounds/ammo.wav"},
    {GLZ_SAMPLE_CLOAK, "data/sounds/cloak.wav"},
    {GLZ_SAMPLE_GEM, "data/sounds/gem.wav"},
    {GLZ_SAMPLE_JUMP, "data/sounds/jump.wav"},
    {GLZ_SAMPLE_LAND, "data/sounds/land.wav"},
    {GLZ_SAMPLE_HIT, "data/sounds/hit.wav"},
    {GLZ_SAMPLE_BUMP, "data/sounds/bump.wav"},
    {GLZ_SAMPLE_TIME, "data/sounds/time.wav"},
    {GLZ_SAMPLE_TELEIN, "data/sounds/telein.wav"},
    {GLZ_SAMPLE_ELIMINATED, "data/sounds/telein.wav"}, // the same file again, a sample of its own
    {GLZ_SAMPLE_RUN, "data/sounds/run.wav"},
    {GLZ_SAMPLE_DEFLECT, "data/sounds/deflect.wav"},
    {GLZ_SAMPLE_FLAG, "data/sounds/flag.wav"},
    {GLZ_SAMPLE_BANK, "data/sounds/bank.wav"},
    {GLZ_SAMPLE_BASE, "data/sounds/base.wav"},
    {GLZ_SAMPLE_RESPAWN, "data/sounds/respawn.wav"},
    {GLZ_SAMPLE_PJUMP, "data/sounds/pjump.wav"},
    {GLZ_SAMPLE_FLY, "data/sounds/fly.wav"},
    {GLZ_SAMPLE_PFLY, "data/sounds/pfly.wav"},
    {GLZ_SAMPLE_PTURBO, "data/sounds/pturbo.wav"},
    {GLZ_SAMPLE_CRUSH, "data/sounds/crush.wav"},
    {GLZ_SAMPLE_TARGET, "data/sounds/target.wav"},
    {GLZ_SAMPLE_BOUNCE, "data/sounds/bounce.wav"},
    {GLZ_SAMPLE_DEFLECTS, "data/sounds/deflects.wav"},
    {GLZ_SAMPLE_SPRING, "data/sounds/spring.wav"},
    {GLZ_SAMPLE_COIN_LAND, "data/sounds/coin_land.wav"},
    {GLZ_SAMPLE_COIN_PICKUP, "data/sounds/coin_pickup.wav"},
};

const GLZ_ASSET_FILE glz_font_file[GLZ_FONT_FILES] = {
    {GLZ_FONT_FIGED, "data/fonts/figed_font.png"},  {GLZ_FONT_COMIC_16, "data/fonts/comic_16.pcx"},
    {GLZ_FONT_HUD, "data/fonts/hud.pcx"},           {GLZ_FONT_COMIC_10, "data/fonts/comic_10.pcx"},
    {GLZ_FONT_COMIC_12, "data/fonts/comic_12.pcx"}, {GLZ_FONT_COMIC_14, "data/fonts/comic_14.pcx"},
};

const GLZ_ASSET_FILE glz_object_animation_file[GLZ_OBJECT_ANIMATION_FILES] = {
    {GLZ_OBJECT_TYPE_PORTAL, "data/graphics/portal.ani"},
    {GLZ_OBJECT_TYPE_AMMO_NORMAL, "data/graphics/ammo_normal.kva"},
    {GLZ_OBJECT_TYPE_AMMO_SPLITTER, "data/graphics/ammo_splitter.kva"},
    {GLZ_OBJECT_TYPE_AMMO_MINE, "data/graphics/ammo_mine.kva"},
    {GLZ_OBJECT_TYPE_AMMO_BOUNCER, "data/graphics/ammo_bouncer.kva"},
    {GLZ_OBJECT_TYPE_AMMO_SEEKER, "data/graphics/ammo_seeker.kva"},
    {GLZ_OBJECT_TYPE_AMMO_REFLECTOR, "data/graphics/ammo_reflector.kva"},
    {GLZ_OBJECT_TYPE_AMMO_PROXIMITY_MINE, "data/graphics/ammo_pmine.kva"},
    {GLZ_OBJECT_TYPE_AMMO_GHOST, "data/graphics/ammo_ghost.kva"},
    {GLZ_OBJECT_TYPE_POWER_UP_CLOAK, "data/graphics/powerup_cloak.kva"},
    {GLZ_OBJECT_TYPE_POWER_UP_JUMP, "data/graphics/powerup_jump.kva"},
    {GLZ_OBJECT_TYPE_POWER_UP_RUN, "data/graphics/powerup_run.kva"},
    {GLZ_OBJECT_TYPE_POWER_UP_DEFLECT, "data/graphics/powerup_deflect.kva"},
    {GLZ_OBJECT_TYPE_POWER_UP_FLY, "data/graphics/powerup_fly.kva"},
    {GLZ_OBJECT_TYPE_POWER_UP_TURBO, "data/graphics/powerup_turbo.kva"},
    {GLZ_OBJECT_TYPE_JET, "data/graphics/jet.ani"},
    {GLZ_OBJECT_TYPE_SPRING_UP, "data/graphics/spring_up.ani"},
    {GLZ_OBJECT_TYPE_SPRING_DOWN, "data/graphics/spring_down.ani"},
    {GLZ_OBJECT_TYPE_SPRING_LEFT, "data/graphics/spring_left.ani"},
    {GLZ_OBJECT_TYPE_SPRING_RIGHT, "data/graphics/spring_right.ani"},
    {GLZ_OBJECT_TYPE_SPRING_BAR_V, "data/graphics/spring_bar_v.ani"},
    {GLZ_OBJECT_TYPE_SPRING_BAR_H, "data/graphics/spring_bar_h.ani"},
    {GLZ_OBJECT_TYPE_COIN, "data/graphics/coin.kva"},
};

const GLZ_ASSET_FILE glz_hud_animation_file[GLZ_AMMO_TYPES] = {
    {GLZ_AMMO_TYPE_NORMAL, "data/graphics/hud_normal.kva"},
    {GLZ_AMMO_TYPE_SPLITTER, "data/graphics/hud_splitter.kva"},
    {GLZ_AMMO_TYPE_MINE, "data/graphics/hud_mine.kva"},
    {GLZ_AMMO_TYPE_BOUNCER, "data/graphics/hud_bouncer.kva"},
    {GLZ_AMMO_TYPE_SEEKER, "data/graphics/hud_seeker.kva"},
    {GLZ_AMMO_TYPE_REFLECTOR, "data/graphics/hud_reflector.kva"},
    {GLZ_AMMO_TYPE_PROXIMITY_MINE, "data/graphics/hud_pmine.kva"},
    {GLZ_AMMO_TYPE_GHOST, "data/graphics/hud_ghost.kva"},
};

// Images put on the object atlas after the object animations.
static const int glz_atlas_bitmap[] = {GLZ_BITMAP_RADAR_BLIP, GLZ_BITMAP_TYPING, GLZ_BITMAP_PAINTBALL_HIGHLIGHT};

int *glz_network_option(int index)
{
    if (index == 0)
        return &glz_seed;
    if (index == 1)
        return &glz_end_game_option;
    if (index >= 2 && index < GLZ_NETWORK_OPTIONS)
        return &glz_option[index - 2];
    return NULL;
}

// ---- ranges of the network options ----

#define SPAN(min, max)                     \
    {                                      \
        GLZ_OPTION_RANGE_SPAN, min, max, 0 \
    }
#define SWITCH                           \
    {                                    \
        GLZ_OPTION_RANGE_SWITCH, 0, 1, 0 \
    }

const GLZ_OPTION_RANGE glz_network_option_range[GLZ_NETWORK_OPTIONS] = {
    {GLZ_OPTION_RANGE_ANY, 0, 0, 0}, // seed
    // End of match: End, Rematch, Play Again, New Game; anything else ends.
    {GLZ_OPTION_RANGE_CHOICE, 0, 0,
     1u << GLZ_END_GAME_END | 1u << GLZ_END_GAME_REMATCH | 1u << GLZ_END_GAME_PLAY_AGAIN | 1u << GLZ_END_GAME_NEW_GAME},
    // Mode: the custom game's three and the Explore preset; anything else is
    // the first mode, as the custom game menu shows it.
    {GLZ_OPTION_RANGE_CHOICE, 0, 0,
     1u << GLZ_GAME_MODE_ELIMINATION | 1u << GLZ_GAME_MODE_DEATH_MATCH | 1u << GLZ_GAME_MODE_COIN_RUSH |
         1u << GLZ_GAME_MODE_EXPLORE},
    SPAN(1, GLZ_OPTION_MENU_MAX), // elimination hits
    SPAN(0, GLZ_OPTION_MENU_MAX), // CTF flags (the configuration's range)
    SPAN(0, GLZ_OPTION_MENU_MAX), // time limit, minutes
    SWITCH,
    SWITCH,
    SWITCH,
    SWITCH, // ammo pickups
    SWITCH,
    SWITCH,
    SWITCH,
    SWITCH,
    SWITCH,
    SWITCH,
    SWITCH,
    SWITCH, // power-ups
    SWITCH,
    SWITCH,
    SPAN(0, GLZ_WEAPON_MAX_AMMO), // stock of the eight kinds
    SPAN(0, GLZ_WEAPON_MAX_AMMO),
    SPAN(0, GLZ_WEAPON_MAX_AMMO),
    SPAN(0, GLZ_WEAPON_MAX_AMMO),
    SPAN(0, GLZ_WEAPON_MAX_AMMO),
    SPAN(0, GLZ_WEAPON_MAX_AMMO),
    SPAN(0, GLZ_WEAPON_MAX_AMMO),
    SPAN(0, GLZ_WEAPON_MAX_AMMO),
    SPAN(0, GLZ_OPTION_MENU_MAX), // death match frags
    SPAN(1, GLZ_OPTION_MENU_MAX), // life
    SWITCH,                       // random items
    SWITCH,                       // stomp
    SPAN(0, GLZ_WEAPON_MAX_AMMO), // ammo worth
};

#undef SPAN
#undef SWITCH

int glz_held_network_option(int index, int value)
{
    if (index < 0 || index >= GLZ_NETWORK_OPTIONS)
        return value;
    const GLZ_OPTION_RANGE *r = &glz_network_option_range[index];
    switch (r->kind) {
    case GLZ_OPTION_RANGE_SPAN:
        return value < r->min ? r->min : value > r->max ? r->max : value;
    case GLZ_OPTION_RANGE_SWITCH:
        return value != 0;
    case GLZ_OPTION_RANGE_CHOICE:
        if (value >= 0 && value < 32 && (r->choices >> value & 1u))
            return value;
        for (int v = 0; v < 32; v++) {
            if (r->choices >> v & 1u)
                return v;
        }
        return value;
    default:
        return value;
    }
}

bool glz_network_option_in_range(int index, int value) { return glz_held_network_option(index, value) == value; }

// The span of glz_option slot `slot`; NULL when the slot holds no span.
static const GLZ_OPTION_RANGE *option_span(int slot)
{
    if (slot < 0 || slot >= GLZ_NETWORK_MATCH_OPTIONS)
        return NULL;
    const GLZ_OPTION_RANGE *r = &glz_network_option_range[GLZ_NETWORK_OPTION_MATCH + slot];
    return r->kind == GLZ_OPTION_RANGE_SPAN ? r : NULL;
}

int glz_option_lowest(int slot)
{
    const GLZ_OPTION_RANGE *r = option_span(slot);
    return r ? r->min : 0;
}

int glz_option_highest(int slot)
{
    const GLZ_OPTION_RANGE *r = option_span(slot);
    return r ? r->max : GLZ_OPTION_MENU_MAX;
}

void glz_hold_network_options(void)
{
    for (int i = 0; i < GLZ_NETWORK_OPTIONS; i++) {
        int *option = glz_network_option(i);
        if (option)
            *option = glz_held_network_option(i, *option);
    }
}

// ---- loaders ----

bool glz_load_images(void)
{
    for (const GLZ_ASSET_FILE &f : glz_image_file) {
        if (!kvf_load_resource(&glz_bitmap[f.slot], KVF_RESOURCE_TYPE_BITMAP, f.path, 0, 0, 0)) {
            printf("Error loading image %d.\n", f.slot);
            return false;
        }
    }
    // The intro reads this copy of the logo pixel by pixel: a memory bitmap,
    // outside the resource manager.
    int flags = al_get_new_bitmap_flags();
    al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
    glz_bitmap[glz_image_pixels_file.slot] = al_load_bitmap(glz_image_pixels_file.path);
    al_set_new_bitmap_flags(flags);
    if (!glz_bitmap[glz_image_pixels_file.slot]) {
        printf("Error loading image %d.\n", glz_image_pixels_file.slot);
        return false;
    }
    return true;
}

bool glz_load_font(int slot)
{
    for (const GLZ_ASSET_FILE &f : glz_font_file) {
        if (f.slot == slot) {
            // Slot 0 goes through the platform's bitmap font loader, the
            // others are colour-keyed glyph sheets.
            int option = slot == GLZ_FONT_FIGED ? 0 : 1;
            return kvf_load_resource(&glz_font[slot], KVF_RESOURCE_TYPE_BITMAP_FONT, f.path, option, 0, 0) != NULL;
        }
    }
    return false;
}

bool glz_load_fonts(void)
{
    for (const GLZ_ASSET_FILE &f : glz_font_file) {
        if (f.slot != GLZ_FONT_FIGED && !glz_load_font(f.slot))
            return false;
    }
    return true;
}

bool glz_load_sounds(void)
{
    for (const GLZ_ASSET_FILE &f : glz_sound_file) {
        glz_sample[f.slot] = al_load_sample(f.path);
        if (!glz_sample[f.slot]) {
            printf("Error loading sample %d!\n", f.slot);
            return false;
        }
    }
    return true;
}

// True when `path` ends with `extension`.
static bool glz_has_extension(const char *path, const char *extension)
{
    size_t n = strlen(path), e = strlen(extension);
    return n >= e && strcmp(path + n - e, extension) == 0;
}

bool glz_load_animations(void)
{
    if (!glz_legacy_load_palette(GLZ_LEGACY_PALETTE_PATH))
        return false;
    for (const GLZ_ASSET_FILE &f : glz_object_animation_file) {
        glz_object_animation[f.slot] =
            glz_has_extension(f.path, ".ani") ? glz_legacy_load_animation(f.path) : kvf_load_animation(f.path);
        if (!glz_object_animation[f.slot]) {
            printf("Error loading animation %d!\n", f.slot);
            return false;
        }
    }
    for (const GLZ_ASSET_FILE &f : glz_hud_animation_file) {
        glz_animation[f.slot] = kvf_load_animation(f.path);
        if (!glz_animation[f.slot]) {
            printf("Error loading HUD animation %d!\n", f.slot);
            return false;
        }
    }
    glz_object_atlas = kvf_create_atlas(GLZ_OBJECT_ATLAS_SIZE, GLZ_OBJECT_ATLAS_SIZE);
    if (!glz_object_atlas)
        return true; // the animations stay standalone bitmaps
    for (KVF_ANIMATION *animation : glz_object_animation) {
        if (animation)
            kvf_add_animation_to_atlas(glz_object_atlas, animation, KVF_ATLAS_BORDER_EMPTY);
    }
    for (int slot : glz_atlas_bitmap)
        kvf_add_bitmap_to_atlas(glz_object_atlas, &glz_bitmap[slot], KVF_ATLAS_BORDER_EMPTY);
    return true;
}

// ---- the network game definition ----

int glz_levels_unlisted = 0;
int glz_characters_unlisted = 0;

int glz_listable_entries(const GLZ_DATABASE *database)
{
    int listable = 0;
    for (int i = 0; database && i < database->entries; i++)
        listable += database->entry[i] && database->entry[i]->preview;
    return listable;
}

int glz_add_database_content(SORVIK_GAME *game, int row, GLZ_DATABASE *database)
{
    if (!game || !database)
        return 0;
    int added = 0;
    for (int i = 0; i < database->entries; i++) {
        GLZ_DATABASE_ENTRY *entry = database->entry[i];
        if (!entry || !entry->preview)
            continue;
        // A full list refuses every later id too, so what is listed keeps
        // database order; entries past the list's capacity cannot be chosen.
        if (!sorvik_add_game_content(game, row, entry->checksum))
            break;
        added++;
    }
    return added;
}

// One notice, on screen and on the output, for a list that left some out.
static void glz_report_unlisted(int unlisted, const char *kind)
{
    if (unlisted <= 0)
        return;
    char text[128];
    snprintf(text, sizeof(text), "Only the first %d %s are listed.", SORVIK_MAX_CONTENT, kind);
    puts(text);
    glz_menu_refuse(text);
}

void glz_report_unlisted_content(void)
{
    glz_report_unlisted(glz_levels_unlisted, "levels");
    glz_report_unlisted(glz_characters_unlisted, "characters");
}

int glz_network_buffer_frames = GLZ_NETWORK_BUFFER_FRAMES;

bool glz_setup_sorvik(void)
{
    if (!sorvik_init())
        return false;
    glz_client_game = sorvik_create_game(GLZ_NETWORK_GAME_NAME, SORVIK_GAME_TYPE_CONTROLLERS, GLZ_NETWORK_PLAYERS,
                                         GLZ_NETWORK_CONTROLLERS, glz_game_channel_callback);
    if (!glz_client_game)
        return false;
    sorvik_setup_game_controllers(glz_client_game, GLZ_NETWORK_BUTTONS, GLZ_NETWORK_AXES, glz_network_buffer_frames);
    for (int i = 0; i < GLZ_NETWORK_OPTIONS; i++) {
        if (!sorvik_add_game_option(glz_client_game, glz_network_option(i)))
            return false;
    }
    if (!glz_level_database || !glz_character_database)
        return false;
    glz_levels_unlisted = glz_listable_entries(glz_level_database) -
                          glz_add_database_content(glz_client_game, GLZ_CONTENT_LEVEL, glz_level_database);
    glz_characters_unlisted = glz_listable_entries(glz_character_database) -
                              glz_add_database_content(glz_client_game, GLZ_CONTENT_CHARACTER, glz_character_database);
    for (int p = 0; p < GLZ_NETWORK_PLAYERS; p++) {
        if (!sorvik_add_player_option(glz_client_game, p, &glz_player[p].setup_step))
            return false;
    }
    return true;
}

float glz_fixtof(int32_t value) { return (float)value / 65536.0f; }
