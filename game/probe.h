// Test-only probes, switched on by environment variables and silent when
// none is set. They let tests drive several real game processes side by
// side and compare what each simulated, without touching the match state.
//
//   GLZ_PROBE_LOG=<file>       appends one line per event, each written whole in one
//                              write from whatever thread (control characters in a
//                              text become blanks; lines are cut at 4095 bytes):
//                                state <n>           the program entered screen n
//                                menu <id>           the menu being processed changed
//                                step <tick> <hash>  a live match step ended (hash: 16 hex digits)
//                                replay <tick> <hash> a replay step ended
//                                spawn <slot> <x> <y> a playing player's place after the first
//                                                    step of a match or replay (before its line)
//                                message <text>      a text entered the on-screen message list (whole, before its wrap)
//                                level <name>        level setup shows a confirmed level (again on entry)
//                                selected <id> <caption> the current menu's selected item
//                                                    changed ("-": none)
//                                setup <slot> <step> <local> a player slot's setup step or
//                                                    character changed (-1: the slot stopped playing)
//                                sound <started> <refused> <missing> <slot>
//                                                    (only with GLZ_PROBE_SOUNDS=1) sound
//                                                    effects asked for since the last tick:
//                                                    started, refused for want of a voice,
//                                                    without a sample; the sound slot of the
//                                                    last started (-1: not a slot's)
//                                delay <ticks>       a change of local input was first simulated,
//                                                    <ticks> program ticks after it was read
//                                keys <code> ...     the keys held at a tick changed (Allegro's
//                                                    key codes, "-": none); the screen's logic
//                                                    of that tick saw them so
//                                display <w> <h>     the window's size in pixels changed
//                                entry <mode> <text> the line of a text entry that is on (mode 1
//                                                    a menu field, 2 the chat line) changed
//                                drawn               a frame was drawn and shown after the last
//                                                    state, menu, display, selected, level,
//                                                    setup, entry, message, keys, bound or waiting line
//                                bind <controller> <binding>  the controller menu listens for the
//                                                    input to bind (the program stands still)
//                                bound <controller> <binding> <name>  that wait ended: the
//                                                    binding's name now ("-": none)
//                                disconnect <slot> rtt <ms> var <ms> loss <%> lost <n> sent <n> quiet <ms>
//                                  unacked <n> waiting <ms> gap <ms> age <ms> tries <n> resend <ms>
//                                  transit <bytes> throttle <n> data <bytes> held <n> owed <n>
//                                                    a connection ended: the server's view of client
//                                                    <slot>, or (-1) the client's of its server;
//                                                    ENet's figures (game/network/link.h) and the
//                                                    longest tick gap of this side's thread
//                                late <slot> ...     the same figures when a reliable command of the
//                                                    connection has waited 5 s for its acknowledgement
//                                stall <thread> <ms> a gap of a second or more between the ticks of
//                                                    "client" (main loop, keep-alive) or "server"
//                                join <connected> <ms> <cause> "<address>"  a join's connection
//                                                    attempt ended (1 made, 0 failed) after <ms>, as
//                                                    the menus take it; <cause>: connected,
//                                                    no-address (unreadable or not found),
//                                                    no-socket, no-peer, refused (ended by the
//                                                    other side or ENet's own limit), no-answer
//                                                    (the join's time ran out), abandoned (the wait
//                                                    menu was left); <address> as the join got it
//                                blocked <ms>        a wait that held the program ended after <ms>:
//                                                    a handler with the tick timer stopped, or the
//                                                    hosting thread's stop at exit
//                                waiting <on>        a running match's notice of a silent server went
//                                                    up (1) or down (0)
//   GLZ_PROBE_PORT=<n>         the network port (hosting and joining), 1..65535
//   GLZ_PROBE_DRAW_EVERY=<n>   draw every n-th redraw only; 0 draws nothing
//   GLZ_PROBE_SOUNDS=1         adds the "sound" lines to the log
//   GLZ_PROBE_HOLD_MESSAGES=1  on-screen messages never run out (a screenshot of a
//                              notice does not race its lifetime on a loaded machine)
//   GLZ_PROBE_LOAD_DELAY_MS=<n> each networked match load takes n ms longer
//                              (at most 60000), the keep-alive thread running
//   GLZ_PROBE_JOIN_TIMEOUT_MS=<n> a join waits n ms for its connection (at most
//                              600000) before it fails
//   GLZ_PROBE_RING_FRAMES=<n>  a networked match's input buffer holds n frames
//                              (16 up to GLZ_NETWORK_BUFFER_FRAMES)
#pragma once

#include <stdbool.h>

#include "sorvik/sorvik.h"

void glz_probe_init(void); // reads the environment; before the network is used
void glz_probe_close(void);
void glz_probe_tick(void);                  // once per program tick, before the screen's logic
bool glz_probe_draw(void);                  // false when this redraw is skipped
void glz_probe_input(SORVIK_GAME *game);    // after the local controllers went into the game
void glz_probe_consumed(SORVIK_GAME *game); // after a frame was decoded for a step
void glz_probe_step(void);                  // after a match or replay step
void glz_probe_message(const char *text);
bool glz_probe_messages_held(void); // GLZ_PROBE_HOLD_MESSAGES: no message runs out
// Around a controller binding's wait: NULL before it (the "bind" line comes
// once the framework listens), the binding's new name after it.
void glz_probe_bind(int controller, int binding, const char *name);
void glz_probe_load_delay(void);                         // inside a networked match load
void glz_probe_blocked(double seconds);                  // a wait that held the program took `seconds`
void glz_probe_link(const char *kind, const char *text); // a "disconnect" or "stall" line, from any thread
void glz_probe_join(bool connected, int milliseconds, const char *cause, const char *address);
void glz_probe_waiting(bool waiting); // the silent server's notice went up or down
