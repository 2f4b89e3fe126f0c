// The one line of text entry shared by the menus' name fields and the chat
// line of a networked game.
#include "game/interface/setup.h"
#include "game/network/network.h"
#include "game/pending.h"
#include "game/glz.h"

#include <stdio.h>
#include <string.h>

int glz_entering_text = GLZ_TEXT_ENTRY_OFF;
char glz_entered_text[GLZ_TEXT_SIZE] = "";
int glz_entering_text_pos = 0;

#define GLZ_KEY_BACKSPACE 8
#define GLZ_KEY_TAB       9
#define GLZ_KEY_ENTER     13
#define GLZ_KEY_DELETE    127

namespace {

void stop_entry(void)
{
    glz_entering_text = GLZ_TEXT_ENTRY_OFF;
    glz_entered_text[0] = 0;
    glz_entering_text_pos = 0;
}

bool connected(void) { return glz_client && glz_client->peer; }

// A menu field lives only while its menu is on screen: leaving the menu by
// Back (or any other way) ends the entry.
bool field_menu_shown(void)
{
    if (glz_state != GLZ_STATE_MENU)
        return false;
    switch (glz_current_menu) {
    case GLZ_MENU_HOST_IP:
    case GLZ_MENU_NETWORK:
    case GLZ_MENU_NETWORK_ID:
    case GLZ_MENU_HOST_NAME:
    case GLZ_MENU_NEW_PROFILE:
        return true;
    default:
        return false;
    }
}

// Enter on a menu field confirms it, as its confirm item would ("OK",
// "Connect to Server", "Begin Hosting"): the first choosable item of the
// menu that is not Back. False when the menu has none.
bool confirm_field(void)
{
    KVF_GUI *menu = glz_current_menu >= 0 && glz_current_menu < GLZ_MAX_MENUS ? glz_menu[glz_current_menu] : NULL;
    if (!menu)
        return false;
    for (int i = 0; i < menu->elements && i < KVF_GUI_MAX_ELEMENTS; i++) {
        const KVF_GUI_ELEMENT *e = &menu->element[i];
        if (e->proc && !(e->flags & KVF_GUI_ELEMENT_STATIC) && e->proc != glz_menu_proc_overlay_back) {
            e->proc(NULL, i, menu);
            return true;
        }
    }
    return false;
}

bool only_spaces(const char *text)
{
    for (; *text; text++) {
        if (*text != ' ')
            return false;
    }
    return true;
}

// Enter on the chat line: the typing marker goes, a line with anything but
// spaces is sent, and the screen underneath does not see the key.
void finish_chat(void)
{
    glz_send_game_message(GLZ_GAME_MESSAGE_TYPING_DONE);
    if (!only_spaces(glz_entered_text))
        sorvik_send_client_chat(glz_client, glz_entered_text, 0);
    glz_entering_text = GLZ_TEXT_ENTRY_OFF;
    kvf_key[ALLEGRO_KEY_ENTER] = false;
}

} // namespace

void glz_start_text_entry(int mode, const char *text)
{
    snprintf(glz_entered_text, sizeof(glz_entered_text), "%s", text ? text : "");
    kvf_utf8_sanitize(glz_entered_text, sizeof(glz_entered_text));
    glz_entering_text_pos = (int)strlen(glz_entered_text);
    glz_entering_text = mode;
    // What was typed before belongs to the screen before; the key that
    // started the entry (the chat key, Fire or Enter, still down) types
    // nothing into it, even when its character arrives after this tick.
    kvf_clear_keys();
    kvf_swallow_held_keys();
}

void glz_start_chat(void)
{
    glz_start_text_entry(GLZ_TEXT_ENTRY_CHAT, NULL);
    glz_send_game_message(GLZ_GAME_MESSAGE_TYPING);
}

void glz_cancel_text_entry(void)
{
    if (glz_entering_text == GLZ_TEXT_ENTRY_CHAT && connected())
        glz_send_game_message(GLZ_GAME_MESSAGE_TYPING_DONE);
    stop_entry();
}

void glz_enter_text(void)
{
    if (glz_entering_text == GLZ_TEXT_ENTRY_OFF)
        return;
    if ((glz_entering_text == GLZ_TEXT_ENTRY_CHAT && !connected()) ||
        (glz_entering_text == GLZ_TEXT_ENTRY_MENU && !field_menu_shown())) {
        stop_entry();
        kvf_clear_keys();
        return;
    }
    if (glz_entering_text_pos < 0 || glz_entering_text_pos >= GLZ_TEXT_SIZE)
        glz_entering_text_pos = (int)strnlen(glz_entered_text, GLZ_TEXT_SIZE - 1);
    // Every character typed since the last tick, oldest first. Only
    // printable ASCII joins the line; the editing keys are known by their
    // whole codes, so no wider character can pass for one of them.
    int keys = kvf_key_buffer_keys < 0                     ? 0
               : kvf_key_buffer_keys > KVF_KEY_BUFFER_SIZE ? KVF_KEY_BUFFER_SIZE
                                                           : kvf_key_buffer_keys;
    for (int i = 0; i < keys; i++) {
        int ch = kvf_key_buffer[i];
        if (ch == GLZ_KEY_BACKSPACE || ch == GLZ_KEY_DELETE) {
            // A whole character goes: its continuation bytes and its lead byte.
            while (glz_entering_text_pos > 0 &&
                   ((unsigned char)glz_entered_text[--glz_entering_text_pos] & 0xC0) == 0x80)
                glz_entered_text[glz_entering_text_pos] = 0;
            glz_entered_text[glz_entering_text_pos] = 0;
        } else if (ch == GLZ_KEY_ENTER) {
            if (glz_entering_text == GLZ_TEXT_ENTRY_CHAT) {
                finish_chat();
                break;
            }
            // A field whose menu has a confirm item takes Enter as that
            // item; what was typed after it belongs to no field.
            if (glz_entering_text == GLZ_TEXT_ENTRY_MENU && confirm_field()) {
                kvf_clear_keys();
                return;
            }
        } else if (ch >= 32 && ch <= 126) {
            if (glz_entering_text_pos < GLZ_TEXT_SIZE - 1) {
                glz_entered_text[glz_entering_text_pos++] = (char)ch;
                glz_entered_text[glz_entering_text_pos] = 0;
            }
        }
    }
    if (kvf_utf8_sanitize(glz_entered_text, sizeof(glz_entered_text)))
        glz_entering_text_pos = (int)strlen(glz_entered_text);
    kvf_clear_keys();
}
