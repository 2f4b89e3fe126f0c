#!/usr/bin/env bash
# LAN play between real game processes on loopback, each on its own X
# server, driven by keys only (tests/game/net_harness.sh):
#   match      one hosts from the menus, two join by address; four players
#              choose profiles and characters; the host picks a preset and a
#              level and starts; every process plays under its keys through
#              a pause and resume, one client leaving mid-match (its window
#              closed) and the host's End Game, then a second match of the
#              two left; every process logs equal state hashes at every tick
#              they all simulated
#   close      Close Server: the host on the main menu, each client shows
#              "Connection lost." with its players' setup cleared
#   hostquits  the host's window closed mid-match: the client's match ends
#              at once with its recording, "Connection lost.", and the client
#              then hosts a game itself
#   noserver   a join with no server waits beside the game: the connecting
#              screen keeps drawing and answering keys, nothing holds the
#              program, Back abandons it without a word (a process whose join
#              would wait a minute); left to fail (another process), it
#              shows "Failed to connect to server." exactly once and stays at
#              the address entry; once a server is up, the same address joins
#   slowload   a client whose match load takes 6 s longer keeps its players:
#              nobody removed, its keys still move them, equal hashes
#   leave      a client that is not the master leaves the match by keys: its
#              own menu opened and closed over the running match, then
#              Disconnect over the paused screen while the host sits in its
#              pause menu; the host's match goes on, equal hashes
#   heldxserver  the host's X server stopped 20 s mid-match (only its main
#              thread waits, in its drawing), then the host process stopped
#   heldprocess  19 s (kill -STOP, -CONT), each with a client joined: the
#              server keeps its own machine's client, the host and the
#              client play on with their players, equal hashes
#   heldlong   the host's X server stopped 20 s, longer than its input ring
#              lasts (shortened to 128 frames): the host's player is removed
#              and it says so, on its host menu; it keeps hosting: the client
#              plays on, another joins
#   leaveover  a client with no player of its own watches a 1-Hit
#              Elimination match that a third process's leaving decides;
#              the host sits in its game-over menu, and the watcher leaves
#              the paused Final Scores by its own menu
#   failedload the client's levels are moved aside before the host starts:
#              the client shows "Could not load the match." on player setup,
#              the host's match goes on without the client's player, removed
#              within a few seconds of its steps (not when the client's input
#              ring would have overflowed), and nobody is told of a removal;
#              after the host's End Game the levels are back, the client's
#              player joins and readies again, and the second match has equal
#              state hashes in both at every tick
#   hostfailedload  the same with the host's own levels moved aside: its
#              players leave the match, the client (master now) plays on and
#              ends it, and the host's player joins again for the second
#              match, which the client starts
#   longpause  the host pauses a running match for 14 s: the client never
#              shows the silent-server notice, its Escape opens its own menu
#              at the first press and closes it again, and after Resume Game
#              both play on with equal hashes
# Arguments: BIN SHOTS MODE PORT CLOSER (the window-closing helper); PORT is
# the base of the port the games use.
set -u
bin="$1"; shots="$2"; mode="$3"; port="$4"; NH_CLOSER="${5:-}"
source "$(dirname "$0")/net_harness.sh"
# Another checkout's tests may run at the same time on this machine.
nh_init "$bin" "$shots" "$(nh_pick_port "$port")"
echo "port $NH_PORT"

# Screens: the menus mid blue, the setup screens dark, a level bright, the
# paused screen the frozen frame at half strength.
MENU="0.3 0.45"; SETUP="0 0.2"; LEVEL_SETUP="0.1 0.4"; MATCH="0.2 1"; PAUSED="0.05 0.5"

# No process ever removed a player it did not ask to remove.
no_removals() {
  local n
  for n in "$@"; do
    [ "$(nh_count "$n" '^message You have been removed from the game\.$')" = 0 ] || nh_fail "$n: a player was removed"
  done
}

# The host and its clients on the main menu, then hosting and joined.
host_and_join() {
  local c menus=("nh_to_main_menu host") joins=()
  for c in "$@"; do menus+=("nh_to_main_menu $c"); joins+=("nh_join_lan $c Player_$c"); done
  nh_together "${menus[@]}"
  nh_host_lan host Host
  nh_shot host host_menu $MENU
  nh_together "${joins[@]}"
  for c in "$@"; do nh_joined "$c"; done
  nh_say "$* joined"
}

# end_game NAME: the master ends the match from its menu: Escape, then "End
# Game" on the pause menu (28), or "Quit" (the same end for everybody) on the
# game-over menu (29) where the match was decided first (a loaded machine
# catching up after a stall runs the held keys for longer than meant).
end_game() {
  nh_mark "$1"
  nh_key "$1" Escape
  nh_wait "$1" '^state 6$'
  # The pause menu was open before: its line comes again only as a new
  # selection; the game-over menu's is new.
  nh_wait "$1" '^(menu 29|selected 28 )'
  if tail -n +"$((NH_FROM[$1] + 1))" "$(nh_log "$1")" | grep -q '^menu 29$'; then
    nh_say "$1: the match was decided before its end; Quit from the game-over menu"
    nh_choose "$1" Quit
  else
    nh_choose "$1" "End Game"
  fi
}

# start_match MASTER NAME ...: Start Game, and the first step in every named process.
start_match() {
  local master="$1" n
  shift
  for n in "$@"; do nh_mark "$n"; done
  nh_key "$master" slash
  for n in "$@"; do nh_wait "$n" '^step ' 30; done
  nh_say "the match runs in $*"
}

match() {
  # Only the host draws every frame; the clients are shown on a reduced rate,
  # enough for their screenshots.
  nh_start host
  nh_start c1 GLZ_PROBE_DRAW_EVERY=2
  nh_start c2 GLZ_PROBE_DRAW_EVERY=2
  host_and_join c1 c2
  nh_shot c1 client_menu $MENU
  nh_shot c2 client_menu $MENU
  # One player on the host, two on c1 (controllers 1 and 2), one on c2.
  nh_to_player_setup host
  nh_player host slash
  nh_to_player_setup c1
  nh_player c1 slash 1
  nh_player c1 1 2
  nh_to_player_setup c2
  nh_player c2 slash 3
  # A second player on c2 joins and leaves again with Jump: its own leave,
  # not a removal; the slot is free on every machine.
  nh_mark c2
  nh_key c2 1
  nh_wait c2 '^setup 4 0 1$'
  nh_key c2 q
  nh_wait c2 '^setup 4 -1 '
  nh_wait host '^setup 4 -1 '
  # Every machine sees every player ready.
  local n
  for n in host c1 c2; do
    for s in 0 1 2 3; do grep -q "^setup $s 6 " "$(nh_log "$n")" || nh_wait "$n" "^setup $s 6 "; done
  done
  # A chat line from c1 reaches every machine with its network id.
  nh_key c1 t
  nh_type c1 "hello all"
  nh_shot c1 chat_line $SETUP
  nh_key c1 Return
  for n in host c1 c2; do nh_wait "$n" '^message Player_c1: hello all$'; done
  nh_shot host player_setup $SETUP
  nh_shot c1 player_setup $SETUP
  nh_shot c2 player_setup $SETUP
  nh_to_level_setup host "2 Minute Death Match"
  nh_shot host level_setup $LEVEL_SETUP
  start_match host host c1 c2
  nh_together "nh_hold host 1.2 Right slash" "nh_hold c1 1.2 Left d 1" "nh_hold c2 1.2 Right period slash"
  nh_shot host match $MATCH
  nh_shot c1 match $MATCH
  nh_shot c2 match $MATCH
  # The master pauses: every machine pauses; the master's menu resumes.
  for n in host c1 c2; do nh_mark "$n"; done
  nh_key host Escape
  for n in host c1 c2; do nh_wait "$n" '^state 6$'; done
  nh_shot host paused $PAUSED
  nh_shot c1 paused $PAUSED
  nh_shot c2 paused $PAUSED
  for n in host c1 c2; do nh_mark "$n"; done
  nh_choose host "Resume Game"
  for n in host c1 c2; do nh_wait "$n" '^state 5$'; done
  nh_together "nh_hold host 1 Left period" "nh_hold c1 1 Right a" "nh_hold c2 1 Left"
  # c2 leaves mid-match: its window closed, as by the window's close button.
  nh_mark host; nh_mark c1
  nh_close c2
  nh_wait host '^setup 3 -1 0$'
  nh_wait c1 '^setup 3 -1 0$'
  nh_wait host '^message Client [0-9]+ disconnected\.$'
  nh_together "nh_hold host 1 Right period slash" "nh_hold c1 1 Left d"
  nh_shot host after_leave $MATCH
  # The end: the master's End Game brings everybody back to the menus.
  for n in host c1; do nh_mark "$n"; done
  end_game host
  nh_at host state 2
  nh_at host menu 25
  nh_at c1 state 2
  nh_at c1 menu 27
  # The Fire that chose "End Game" chooses nothing on the host menu.
  sleep 1
  [ "$(nh_now host state)" = 2 ] || nh_fail "the host left its menu after End Game (state $(nh_now host state))"
  nh_shot host host_menu_again $MENU
  nh_shot c1 client_menu_again $MENU
  # A second match of the same players from the host menu: c1 follows from
  # its client menu, and both set it up alike after their different first
  # matches. Nobody fires here: in 1-Hit Elimination a hit can end the match
  # before the master pauses, and where the holds begin depends on the load.
  nh_to_player_setup host
  nh_to_level_setup host "1-Hit Elimination"
  start_match host host c1
  nh_together "nh_hold host 1 Left" "nh_hold c1 1 Right"
  nh_shot c1 second_match $MATCH
  for n in host c1; do nh_mark "$n"; done
  end_game host
  nh_at host menu 25
  nh_at c1 state 2
  nh_compare_steps 150 host c1 c2
  [ "$(nh_steps c1 | grep -c '^2:')" -gt 30 ] || nh_fail "c1 played no second match"
  no_removals host c1 c2
  # Disconnect and Close Server lead to the main menu; Quit ends with 0.
  nh_mark c1
  nh_choose c1 Disconnect
  nh_at c1 menu 0
  nh_quit c1
  nh_mark host
  nh_choose host "Close Server"
  nh_wait host '^message Server closed\.$'
  nh_quit host
}

# The number of pure green pixels in the message corner of a screenshot.
green_pixels() {
  convert "$1" -crop 320x40+0+0 +repage -fuzz 20% -fill black +opaque '#00ff00' -fill white -opaque '#00ff00' \
    -format '%[fx:mean*w*h]' info: | cut -d. -f1
}
# A green notice in the corner (the server's and the connection's colour).
green_notice() { [ "$(green_pixels "$1")" -gt 100 ]; }

close() {
  nh_start host
  # Its notice stays, so that the screenshot of it waits on the drawing
  # alone, however long a loaded machine takes to it.
  nh_start c1 GLZ_PROBE_HOLD_MESSAGES=1
  nh_start c2 GLZ_PROBE_DRAW_EVERY=3
  host_and_join c1 c2
  nh_to_player_setup host
  nh_player host slash
  nh_to_player_setup c1
  nh_player c1 slash
  nh_wait c2 '^setup 1 6 0$'
  local n
  # Escape leaves player setup for the host menu.
  nh_mark host
  nh_key host Escape
  nh_wait host '^state 2$'
  for n in host c1 c2; do nh_mark "$n"; done
  nh_choose host "Close Server"
  nh_wait host '^message Server closed\.$'
  nh_at host menu 0
  nh_at host state 2
  # The main menu with the notice (which would last 300 ticks).
  nh_wait c1 '^message Connection lost\.$'
  nh_shot c1 connection_lost $MENU green_notice
  nh_say "c1 shows the green notice ($(green_pixels "${NH_PREV[c1]}") pixels)"
  for n in c1 c2; do
    nh_wait "$n" '^message Connection lost\.$'
    nh_at "$n" menu 0
    nh_at "$n" state 2
    # Every player's setup is cleared: the slots stop playing.
    nh_wait "$n" '^setup 0 -1 '
    nh_wait "$n" '^setup 1 -1 '
  done
  nh_shot host main_menu $MENU
  sleep 1
  for n in c1 c2; do
    [ "$(nh_count "$n" '^message Connection lost\.$')" = 1 ] || nh_fail "$n: 'Connection lost.' not shown once"
  done
  nh_quit host
  nh_quit c1
  nh_close c2
}

# The host's window closed mid-match: the client's match ends at once (its
# recording finished, not only at its exit), "Connection lost." on the main
# menu, and the client can host a game of its own on the same port.
hostquits() {
  nh_start host GLZ_PROBE_DRAW_EVERY=2
  nh_start c1
  host_and_join c1
  # c1's player comes first: c1 is the master client, not the host.
  nh_to_player_setup c1
  nh_player c1 slash 2
  nh_to_player_setup host
  nh_player host slash
  nh_wait c1 '^setup 1 6 0$'
  nh_to_level_setup c1 "2 Minute Death Match"
  start_match c1 host c1
  nh_together "nh_hold host 1 Right slash" "nh_hold c1 1 Left period slash"
  nh_shot c1 match $MATCH
  nh_mark c1
  nh_close host
  nh_wait c1 '^message Connection lost\.$'
  nh_at c1 state 2
  nh_at c1 menu 0
  nh_shot c1 connection_lost $MENU
  local replay size
  replay="$(find "${NH_HOME[c1]}" -name '*.zqr' | head -1)"
  [ -n "$replay" ] || nh_fail "c1 recorded no replay"
  size="$(stat -c %s "$replay")"
  [ "$size" -gt 0 ] || nh_fail "c1's replay is empty"
  nh_compare_steps 60 host c1
  # The same machine hosts next; its own players join as before.
  nh_lan_menu c1 unused
  nh_choose c1 "Host Game"
  nh_wait c1 '^menu 25$'
  nh_wait c1 '^message Server is now open\.$'
  nh_to_player_setup c1
  nh_player c1 slash
  nh_mark c1
  nh_key c1 Escape
  nh_at c1 state 2
  nh_choose c1 "Close Server"
  nh_wait c1 '^message Server closed\.$'
  [ "$(nh_count c1 '^message Connection lost\.$')" = 1 ] || nh_fail "'Connection lost.' not shown once"
  nh_quit c1
  # Finished at the loss: the exit added nothing.
  [ "$(stat -c %s "$replay")" = "$size" ] || nh_fail "the replay grew at exit: $size, then $(stat -c %s "$replay")"
  no_removals c1
}

# connecting_drew NAME KEYS: since NAME's mark, the connecting wait (menu
# 11) was shown, frames were drawn on it and at least KEYS key changes were
# answered there, and no handler held the program for a good part of the
# join's wait while it was shown (or on the menu that asked for the join,
# whose probe line may come before the wait's): a join waited out inside
# one handler would hold it for all of the time the join line reports. Both
# are the program's own measures; a loaded machine stretches the two alike.
connecting_drew() {
  local name="$1" least="$2" seen drawn keys held waited
  read -r seen drawn keys held waited < <(tail -n +"$((NH_FROM[$name] + 1))" "$(nh_log "$name")" | awk '
    /^menu 11$/ && !seen { seen = 1; on = 1; held = before; next }
    !seen && /^menu / { before = 0 }
    !seen && /^blocked / && $2 > before { before = $2 }
    seen && $1 == "join" && waited == "" { waited = $3 }
    on && (/^menu / || /^message /) { on = 0 }
    on && /^blocked / && $2 > held { held = $2 }
    on && /^drawn$/ { drawn++ }
    on && /^keys / { keys++ }
    END { printf "%d %d %d %d %d\n", seen, drawn, keys, held, waited }')
  [ "$seen" = 1 ] || nh_fail "$name: no connecting wait shown"
  [ "$waited" -gt 0 ] || nh_fail "$name: no join reported after the connecting wait"
  [ $((held * 2)) -lt "$waited" ] ||
    nh_fail "$name: the program was held $held ms of the join's $waited ms while connecting"
  [ "$drawn" -ge 1 ] && [ "$keys" -ge "$least" ] ||
    nh_fail "$name: $drawn frames drawn and $keys key changes answered while connecting"
  nh_say "$name connecting: $drawn frames drawn, $keys key changes answered, held $held ms of the join's $waited ms"
}

noserver() {
  # The connection is tried beside the game: the wait menu is drawn and
  # answers keys, and Back leaves it; the abandoned join says nothing. A
  # join that would wait a minute leaves the time this takes on a loaded
  # machine.
  nh_start c0 GLZ_PROBE_JOIN_TIMEOUT_MS=60000
  nh_to_main_menu c0
  nh_join_lan c0 Patient
  nh_wait c0 '^menu 11$'
  nh_shot c0 connecting $MENU
  nh_key c0 Down Up
  nh_key c0 Escape
  nh_at c0 menu 15
  nh_wait c0 '^join 0 [0-9]+ abandoned "127\.0\.0\.1"$'
  connecting_drew c0 4
  [ "$(nh_count c0 '^message Failed to connect to server\.$')" = 0 ] || nh_fail "Back was refused"
  nh_key c0 Escape
  nh_at c0 menu 13
  nh_key c0 Escape
  nh_at c0 menu 9
  nh_key c0 Escape
  nh_at c0 menu 0
  nh_quit c0
  # Left to fail, with the library's own limit.
  nh_start c1
  nh_to_main_menu c1
  nh_join_lan c1 Lonely
  nh_wait c1 '^menu 11$'
  nh_wait c1 '^message Failed to connect to server\.$' 30
  # The attempt ran its whole time, by the clock, whatever the socket said.
  local took
  took="$(awk '$1 == "join" { t = $3 } END { print t }' "$(nh_log c1)")"
  nh_say "$(nh_join_report c1)"
  [ "${took:-0}" -ge 5000 ] || nh_fail "c1: the join gave up after ${took:-?} ms"
  [ "$(nh_count c1 '^join 0 [0-9]+ no-answer "127\.0\.0\.1"$')" = 1 ] || nh_fail "c1: not one join left unanswered"
  connecting_drew c1 0
  # The menu stays at the address entry, and the refusal does not repeat.
  sleep 2
  [ "$(nh_count c1 '^message Failed to connect to server\.$')" = 1 ] || nh_fail "the refusal was not shown once"
  [ "$(nh_now c1 menu)" = 15 ] || nh_fail "left the address entry"
  nh_shot c1 refused $MENU
  # Once a server is up, "Connect to Server" again joins with the address
  # still typed.
  nh_start host GLZ_PROBE_DRAW_EVERY=3
  nh_to_main_menu host
  nh_host_lan host Host
  nh_choose c1 "Connect to Server"
  nh_wait c1 '^menu 27$'
  nh_wait host '^message Client 1 connected\.$'
  nh_shot c1 joined $MENU
  [ "$(nh_count c1 '^message Failed to connect to server\.$')" = 1 ] || nh_fail "refused again"
  # Disconnect, Quit.
  nh_choose c1 Disconnect
  nh_at c1 menu 0
  nh_quit c1
  nh_choose host "Close Server"
  nh_quit host
}

# player_each: c1 joins the host; a player each (the host's is the
# master's), c1's ready as the host sees it; the host at level setup with
# "2 Minute Death Match".
player_each() {
  host_and_join c1
  nh_to_player_setup host
  nh_player host slash
  nh_to_player_setup c1
  nh_player c1 slash 1
  nh_wait host '^setup 1 6 0$'
  nh_to_level_setup host "2 Minute Death Match"
}

slowload() {
  nh_start host
  nh_start c1 GLZ_PROBE_LOAD_DELAY_MS=6000 GLZ_PROBE_DRAW_EVERY=2
  player_each
  local t0 took n
  t0="$(date +%s.%N)"
  start_match host host c1
  took="$(awk -v a="$t0" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')"
  nh_say "the loader's first step came $took s after Start (the host at step $(nh_count host '^step '))"
  awk -v t="$took" 'BEGIN { exit !(t >= 6) }' || nh_fail "the load was not stretched: $took s"
  # The loader's keys move its player: its changes of input are simulated.
  # Held until then: a loaded machine may still be catching up, and a press
  # shorter than its tick would never be read.
  nh_mark c1
  nh_down host Left
  nh_down c1 Right period
  nh_wait c1 '^delay [0-9]+$' 60
  nh_up c1 Right period
  nh_up host Left
  nh_together "nh_hold host 1 Right" "nh_hold c1 1 Left slash"
  nh_shot c1 match $MATCH
  for n in host c1; do grep -q '^setup 1 -1' "$(nh_log "$n")" && nh_fail "$n: the loader's player left"; done
  no_removals host c1
  nh_compare_steps 200 host c1
  end_game host
  nh_wait host '^menu 25$'
}

leave() {
  nh_start host
  nh_start c1 GLZ_PROBE_DRAW_EVERY=2
  host_and_join c1
  nh_to_player_setup host
  nh_player host slash
  nh_to_player_setup c1
  nh_player c1 slash 1
  nh_player c1 1 2
  local n s
  for n in host c1; do
    for s in 0 1 2; do grep -q "^setup $s 6 " "$(nh_log "$n")" || nh_wait "$n" "^setup $s 6 "; done
  done
  nh_to_level_setup host "2 Minute Death Match"
  start_match host host c1
  nh_together "nh_hold host 1 Right slash" "nh_hold c1 1 Left period 1"
  nh_client_leaves host c1 1 2
  nh_compare_steps 150 host c1
  no_removals host c1
  nh_quit c1
  end_game host
  nh_wait host '^menu 25$'
  nh_choose host "Close Server"
  nh_quit host
}

leaveover() {
  nh_start host
  nh_start c1 GLZ_PROBE_DRAW_EVERY=2
  nh_start c2 GLZ_PROBE_DRAW_EVERY=3
  host_and_join c1 c2
  nh_to_player_setup host
  nh_player host slash
  nh_to_player_setup c2
  nh_player c2 slash
  local n
  for n in host c1 c2; do
    grep -q "^setup 1 6 " "$(nh_log "$n")" || nh_wait "$n" "^setup 1 6 "
  done
  nh_to_level_setup host "1-Hit Elimination"
  start_match host host c1 c2
  nh_together "nh_hold host 0.5 Right" "nh_hold c2 0.5 Left"
  # c2's player goes with its window: one player is left, and the match is decided.
  for n in host c1; do nh_mark "$n"; done
  nh_close c2
  for n in host c1; do nh_wait "$n" '^state 7$'; done
  # The host opens its game-over menu and stays there.
  for n in host c1; do nh_mark "$n"; done
  nh_key host Escape
  for n in host c1; do nh_wait "$n" '^state 6$'; done
  nh_wait host '^menu 29$'
  nh_mark c1
  nh_key c1 Escape
  nh_wait c1 '^menu 36$'
  nh_shot c1 own_menu_final_scores 0.02 1
  for n in host c1; do nh_mark "$n"; done
  nh_choose c1 Disconnect
  nh_at c1 state 2
  nh_at c1 menu 0
  nh_wait host '^message Client [0-9]+ disconnected\.$'
  nh_at host state 6
  nh_at host menu 29
  nh_compare_steps 20 host c1
  nh_quit c1
  nh_choose host Quit
  nh_wait host '^menu 25$'
  nh_choose host "Close Server"
  nh_quit host
}

# own_tree NAME: a tree of NAME's own, links to the source tree's files,
# whose levels directory can be moved aside without touching any other game.
own_tree() {
  local tree="$NH_DIR/$1_tree" f
  mkdir -p "$tree/data/levels"
  for f in "$NH_SRC"/*; do [ "$(basename "$f")" = data ] || ln -s "$f" "$tree/"; done
  for f in "$NH_SRC"/data/*; do [ "$(basename "$f")" = levels ] || ln -s "$f" "$tree/data/"; done
  for f in "$NH_SRC"/data/levels/*; do ln -s "$f" "$tree/data/levels/"; done
  NH_RUN[$1]="$tree"
}

# failed_load FAILER: the host's player is the master's; FAILER's (host or
# c1) levels go just before the start.
failed_load() {
  local failer="$1" other fslot master n removed_at role_menu
  if [ "$failer" = host ]; then other=c1; fslot=0; role_menu=25; else other=host; fslot=1; role_menu=27; fi
  own_tree "$failer"
  # The failer's notice stays, so that its screenshot waits on the drawing alone.
  if [ "$failer" = host ]; then nh_start host GLZ_PROBE_HOLD_MESSAGES=1; else nh_start host; fi
  if [ "$failer" = c1 ]; then nh_start c1 GLZ_PROBE_HOLD_MESSAGES=1; else nh_start c1; fi
  player_each
  mv "${NH_RUN[$failer]}/data/levels" "${NH_RUN[$failer]}/data/levels.aside"
  for n in host c1; do nh_mark "$n"; done
  nh_key host slash
  nh_wait "$other" '^step ' 30
  nh_wait "$failer" '^message Could not load the match\.$' 30
  nh_at "$failer" state 3
  # The other machine's match goes on without the failer's player, removed
  # within its first few seconds (the ring that would overflow holds 1024
  # frames), and nobody is told of a removal.
  nh_wait "$other" "^setup $fslot -1 0\$" 30
  removed_at="$(tail -n +"$((NH_FROM[$other] + 1))" "$(nh_log "$other")" |
    awk -v s="$fslot" '/^step / { n++ } $1 == "setup" && $2 == s && $3 == -1 { print n + 0; exit }')"
  nh_say "$other: $failer's player removed after $removed_at of its steps"
  [ "$removed_at" -lt 600 ] || nh_fail "$failer's player was removed only after $removed_at steps of $other"
  nh_wait "$failer" "^setup $fslot -1 " 10
  nh_shot "$failer" could_not_load $SETUP
  nh_hold "$other" 1 Right slash
  nh_at "$other" state 5
  # The master now (the host's player left with the host's load) ends the
  # match; the failer, out of it, stays in setup.
  master=host
  [ "$failer" = host ] && master=c1
  for n in host c1; do nh_mark "$n"; done
  end_game "$master"
  nh_at "$other" state 2
  nh_at "$failer" state 3
  mv "${NH_RUN[$failer]}/data/levels.aside" "${NH_RUN[$failer]}/data/levels"
  # The failer's player joins and readies again; the other's is still there.
  nh_mark "$other"
  nh_player "$failer" slash 2
  local slot="$NH_SLOT"
  nh_wait "$other" "^setup $slot 6 0\$"
  nh_to_player_setup "$other"
  NH_STEPS_FROM[$other]="$(wc -l <"$(nh_log "$other")")"
  nh_to_level_setup "$master" "2 Minute Death Match"
  start_match "$master" host c1
  nh_together "nh_hold host 3 Left period slash" "nh_hold c1 3 Right slash"
  for n in host c1; do nh_mark "$n"; done
  end_game "$master"
  nh_at host menu 25
  nh_at c1 state 2
  nh_at c1 menu 27
  nh_compare_steps 150 host c1
  [ "$(nh_steps "$other" | grep -c '^1:')" -gt 0 ] && [ "$(nh_steps "$other" | grep -c '^2:')" = 0 ] ||
    nh_fail "$other's second match is not the one compared"
  no_removals host c1
  [ "$(nh_now "$failer" menu)" = "$role_menu" ] || nh_fail "$failer: not on its role's menu after the match"
  nh_choose c1 Disconnect
  nh_at c1 menu 0
  nh_quit c1
  nh_choose host "Close Server"
  nh_quit host
  # The failer's output, whole once it has ended.
  grep -q '^could not start game$' "${NH_HOME[$failer]}/run.log" || nh_fail "$failer reported no failed start"
}

longpause() {
  nh_start host
  nh_start c1 GLZ_PROBE_DRAW_EVERY=2
  player_each
  start_match host host c1
  nh_together "nh_hold host 1 Right slash" "nh_hold c1 1 Left period"
  local n paused_at t
  for n in host c1; do nh_mark "$n"; done
  nh_key host Escape
  for n in host c1; do nh_wait "$n" '^state 6$'; done
  paused_at="$SECONDS"
  # 14 s of pause on the host's clock (its silence would have raised the
  # notice from 8 s), the client's ticks seen answering a key now and then.
  while [ $((SECONDS - paused_at)) -lt 14 ]; do
    nh_key c1 Down
    sleep 1
  done
  for n in host c1; do
    [ "$(tail -n +"$((NH_FROM[$n] + 1))" "$(nh_log "$n")" | grep -c '^waiting 1$')" = 0 ] ||
      nh_fail "$n showed the silent-server notice in a pause"
  done
  nh_at c1 state 6
  nh_at host state 6
  nh_shot c1 long_pause $PAUSED
  # The client's first Escape opens its own menu; Escape closes it.
  nh_mark c1
  nh_key c1 Escape
  nh_wait c1 '^menu 36$' 10
  nh_wait c1 '^selected 36 Disconnect$' 10
  nh_shot c1 own_menu_long_pause 0.02 1
  nh_mark c1
  nh_key c1 Escape
  nh_wait c1 '^menu ' 10
  [ "$(nh_now c1 menu)" != 36 ] || nh_fail "c1: Escape did not close its own menu"
  nh_at c1 state 6
  t=$((SECONDS - paused_at))
  nh_say "paused $t s: no notice on either machine, c1's own menu at its first Escape"
  for n in host c1; do nh_mark "$n"; done
  nh_choose host "Resume Game"
  for n in host c1; do nh_wait "$n" '^state 5$'; done
  nh_together "nh_hold host 1 Left" "nh_hold c1 1 Right slash"
  end_game host
  nh_at host menu 25
  nh_compare_steps 150 host c1
  no_removals host c1
  nh_at c1 menu 27
  nh_choose c1 Disconnect
  nh_at c1 menu 0
  nh_quit c1
  nh_choose host "Close Server"
  nh_quit host
}

# held KIND SECONDS OUTCOME [VAR=VALUE ...]: the host (started with the
# environment given; its player the master's) and a client with a player
# each play; then the host is held SECONDS: KIND xserver stops
# its X server, so that its main thread alone waits (in its next frame's
# drawing) while its server goes on; process stops the whole host process,
# its server's timer included. The server never drops its own machine's
# client. OUTCOME plays: the host catches up (its input ring holds every
# frame sent while it was held) and both play on with their players, nobody
# removed. OUTCOME removed: the frames held outrun the ring, the host's player
# is removed as any machine's at its gap and the host says so, back on its
# host menu; it keeps hosting: the client plays on and a new client joins.
# Either way the hashes agree at every tick both simulated.
held() {
  local kind="$1" secs="$2" outcome="$3" pid n ms
  shift 3
  nh_start host "$@"
  nh_start c1 GLZ_PROBE_DRAW_EVERY=2
  player_each
  start_match host host c1
  nh_together "nh_hold host 1 Right" "nh_hold c1 1 Left"
  case "$kind" in
    xserver) pid="${NH_XPID[host]}";;
    process) pid="${NH_PID[host]}";;
  esac
  for n in host c1; do nh_mark "$n"; done
  kill -STOP "$pid"
  nh_say "the host's $kind stopped for $secs s"
  sleep "$secs"
  kill -CONT "$pid"
  # The hold is what the host's own ticks report: its main loop stood (and,
  # stopped whole, its server's thread) for most of it.
  nh_wait host '^stall client [0-9]+$' 30
  ms="$(tail -n +"$((NH_FROM[host] + 1))" "$(nh_log host)" | grep -E '^stall client ' | cut -d' ' -f3 | sort -n | tail -1)"
  [ "$ms" -ge $((secs * 800)) ] || nh_fail "the host's main loop stood only $ms ms"
  if [ "$kind" = process ]; then
    nh_wait host '^stall server [0-9]+$' 30
    nh_say "the host's server stood $(grep -E '^stall server ' "$(nh_log host)" | tail -1 | cut -d' ' -f3) ms"
  fi
  nh_say "the host's main loop stood $ms ms"
  if [ "$outcome" = plays ]; then
    # Both play on, each under its keys.
    nh_together "nh_hold host 2 Left period" "nh_hold c1 2 Right"
    nh_shot host after_hold $MATCH
    for n in host c1; do
      ! grep -Eq '^setup [01] -1 ' "$(nh_log "$n")" || nh_fail "$n: a player left: $(grep -E '^setup [01] -1 ' "$(nh_log "$n")" | head -2)"
    done
    no_removals host c1
  else
    # The host's player removed at its gap, the host told so on its host
    # menu; the client's match goes on without it.
    nh_wait host '^message You have been removed from the game\.$' 60
    nh_at host menu 25
    nh_shot host removed $MENU
    nh_wait c1 '^setup 0 -1 ' 60
    nh_hold_steps c1 120 Right
    ! grep -Eq '^setup 1 -1 ' "$(nh_log c1)" || nh_fail "c1: its player left"
    # The server still takes new clients.
    nh_start c2 GLZ_PROBE_DRAW_EVERY=3
    nh_join_lan c2 Player_c2
    nh_joined c2
    nh_hold_steps c1 60 Left
  fi
  [ "$(nh_count host '^message Client [0-9]+ disconnected\.$')" = 0 ] ||
    nh_fail "the server dropped a client: $(grep -E '^(message Client|disconnect) ' "$(nh_log host)" | head -3)"
  for n in host c1; do
    [ "$(nh_count "$n" '^message Connection lost\.$')" = 0 ] || nh_fail "$n lost its connection"
  done
  if [ "$(nh_now host state)" = 5 ]; then
    for n in host c1; do nh_mark "$n"; done
    end_game host
    nh_at host menu 25
    nh_at c1 state 2
  fi
  nh_compare_steps 200 host c1
  nh_mark host
  nh_choose host "Close Server"
  nh_wait host '^message Server closed\.$'
  nh_quit host
}

case "$mode" in
  failedload) failed_load c1;;
  hostfailedload) failed_load host;;
  longpause) longpause;;
  match) match;;
  heldxserver) held xserver 20 plays;;
  heldprocess) held process 19 plays;;
  heldlong) held xserver 20 removed GLZ_PROBE_RING_FRAMES=128;;
  close) close;;
  noserver) noserver;;
  hostquits) hostquits;;
  slowload) slowload;;
  leave) leave;;
  leaveover) leaveover;;
  *) nh_fail "unknown mode $mode";;
esac
nh_say "lan $mode ok"
