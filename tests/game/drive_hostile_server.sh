#!/usr/bin/env bash
# The real game joins a server that sends well-formed messages out of place
# (glz_fake_server --mode hostile), by address, by keys:
#   1. a level choice and a flood of 300 starts: every key pressed all
#      through it is seen by a tick within 2 s of the main thread's
#      processor time, the flood costs one match
#      load at most, and the refusal that comes mid-match brings the client
#      back to its menus within a few seconds, the match freed (no step
#      after it, no match started by the start that follows it);
#   2. a resume and a pause with no match on the client menu: neither the
#      game nor the paused screen, keys answered, and the refusal after the
#      pause leaves the main menu on screen;
#   3. seeded random sessions, well-formed messages of every type changed
#      at random in the lobby and around a started match: keys answered
#      throughout, and each session ends back on the main menu.
# With SCENARIO "unfaithful" the server strands, freezes or rewrites its
# client instead (glz_fake_server --mode unfaithful):
#   1. a start in the same burst as the hello's answer, an end 1.5 s later
#      and the connection closed after it: the end finds the client menu
#      with its connection (the client never drops it), and within 10 s of
#      the end the main menu is on screen with "Connection lost.";
#   2. a four-player match gone silent after 180 frames, the connection
#      kept: "Waiting for the server..." comes up (looked at in a 16:9, a
#      4:3 and a 21:9 window), and Escape pressed while it is up leaves the
#      match for the main menu within 10 s, the replay finished, while the
#      server still held on (each bound counted afresh from a tick the game
#      reports held up for over a second);
#   3. a match flooded with 60 frames per server tick for 10 s: every key
#      pressed all through it is seen within 2 s of the main thread's
#      processor time, and frames go on being drawn;
#   4. game options of 0x7fffffff, then Disconnect and Quit: every match
#      option in "glz.ini" lies in the range its menu offers.
# With SCENARIO "pause" the server confirms a pause and then says nothing
# while it keeps the connection (glz_fake_server --mode pause):
#   1. not the master: "The game has been paused." over the frozen match;
#      Escape opens the client's own menu over it and Escape closes it;
#      a server that keeps the connection is paused, not silent: no
#      "Waiting for the server..." however long past the time its silence
#      would have raised it (the answer's wait and the silence, 8 s), and
#      Escape opens the own menu again (looked at in a 16:9, a 4:3 and a
#      21:9 window), whose Disconnect leaves for the main menu, the replay
#      finished;
#   2. made master: its Escape asks for the pause, which is confirmed; its
#      "Resume Game" goes unanswered, the menu says "No answer from the
#      server.", and Escape leaves for the main menu within 10 s of the
#      choice.
# Passes when all of that holds and the game ends with exit code 0 and
# (under the sanitizers) no sanitizer report in its output.
#   drive_hostile_server.sh GAME SHOTS PORT FAKE_SERVER CLOSER [SEED [SCENARIO]]
set -u
. "$(dirname "$0")/net_harness.sh"
nh_init "$1" "$2" "$3"
fake="$4"
NH_CLOSER="$5"
seed="${6:-48}"
scenario="${7:-hostile}"
port="$3"
random_sessions=2

if [ "$scenario" = unfaithful ] || [ "$scenario" = pause ]; then
  "$fake" --port "$port" --mode "$scenario" --level "$NH_SRC/data/levels/factory.zql" >"$NH_DIR/fake.log" 2>&1 &
  # A window the drive can give the shapes a player drags it to.
  mkdir -p "$NH_DIR/game/config/kvsoft/Glazwick"
  printf '[KVF]\nforce_resizable = true\ndisplay_width = 960\ndisplay_height = 540\n' \
    >"$NH_DIR/game/config/kvsoft/Glazwick/settings.ini"
else
  "$fake" --port "$port" --mode hostile --level "$NH_SRC/data/levels/factory.zql" --seed "$seed" \
    --random-sessions "$random_sessions" --packets 400 >"$NH_DIR/fake.log" 2>&1 &
fi
fake_pid=$!
trap 'kill "$fake_pid" 2>/dev/null; nh_cleanup' EXIT
for i in $(seq 1 50); do grep -q '^listening' "$NH_DIR/fake.log" && break; sleep 0.1; done
grep -q '^listening' "$NH_DIR/fake.log" || nh_fail "the fake server did not start: $(cat "$NH_DIR/fake.log")"

nh_start game
log="$(nh_log game)"
fake_says() { grep -q -- "$1" "$NH_DIR/fake.log"; }
lines_since() { tail -n +"$(($1 + 1))" "$log"; }

# main_cpu_ms: the processor time of the game's main thread so far, in ms.
main_cpu_ms() {
  local pid="${NH_PID[game]}" stat
  stat="$(cat "/proc/$pid/task/$pid/stat" 2>/dev/null)" || { echo 0; return; }
  stat="${stat##*) }" # the fields after the command name, from the third
  # shellcheck disable=SC2086
  set -- $stat
  echo $(((${12} + ${13}) * 1000 / $(getconf CLK_TCK)))
}

# answered KEY: KEY pressed and released, each seen by a tick of the game
# (the keys line of the probe). A frozen window is a main thread kept busy
# for the whole wait (the flood's match loads ran on it inside one poll);
# a loaded machine only stretches the wall time of the round trip through
# the X server. So the bound of 2 s is on the main thread's processor time
# over the wait; the slowest wall time is reported beside it.
slowest=0
busiest=0
answered() {
  local t0 c0 ms cpu
  t0="$(date +%s%N)"
  c0="$(main_cpu_ms)"
  NH_CUR=game
  dk_press "$log" "${NH_WIN[game]}" $((30 * NH_SLOW)) "$1"
  ms=$((($(date +%s%N) - t0) / 1000000))
  cpu=$(($(main_cpu_ms) - c0))
  key_times="${key_times:-}$ms/$cpu "
  [ "$ms" -gt "$slowest" ] && slowest="$ms"
  [ "$cpu" -gt "$busiest" ] && busiest="$cpu"
  [ "$cpu" -le $((2000 * NH_SLOW)) ] || nh_fail "a key took $ms ms to be seen, $cpu ms of them busy on the main thread"
}

# keys_until PATTERN SECONDS: keys answered until the fake server's log
# matches PATTERN.
keys_until() {
  local t0="$SECONDS"
  until fake_says "$1"; do
    answered Down
    [ $((SECONDS - t0)) -lt $(($2 * NH_SLOW)) ] || nh_fail "no '$1' from the fake server: $(tail -5 "$NH_DIR/fake.log")"
  done
}

# join: the address join of the LAN menu, until the hello is answered; the
# probe line of the address's confirmation (the session's traffic may come
# in the pass of the answer, before the client menu is drawn) is left in
# $joined.
join() {
  nh_join_lan game hostile
  joined="${NH_FROM[game]}"
  nh_joined game
}

# back_on_menus FROM: the refusal shown and the main menu on screen after
# probe line FROM, within a few seconds of the refusal.
back_on_menus() {
  nh_mark game
  NH_FROM[game]="$1"
  nh_wait game '^message Server and client are not compatible\.$|^message Connection lost\.$' $((10 + 3))
  nh_wait game '^menu 0$' 5
  nh_at game state 2 5
}

# ---- the unfaithful server ----
# fake_line PATTERN SECONDS: until the fake server's log matches PATTERN.
fake_line() {
  local t0="$SECONDS"
  until fake_says "$1"; do
    [ $((SECONDS - t0)) -lt $(($2 * NH_SLOW)) ] || nh_fail "no '$1' from the fake server: $(tail -5 "$NH_DIR/fake.log")"
    sleep 0.1
  done
}
# The player's bounds below are wall time the game reports it ran in: a tick
# held up for over a second by a loaded machine comes with a "stall" line
# (the game starts its silence afresh after one), and such a wait counts from
# the newest stall after its start instead. Anything else the game does late
# is its own doing.
# stalls_since LINE: the stall lines after probe line LINE.
stalls_since() { lines_since "$1" | grep -c '^stall '; }
# until_reported ERE SECONDS FROM: until a probe line after line FROM matches
# ERE, within SECONDS of the call or of the newest stall since, whichever came
# later (not stretched for slow builds: the bound is the player's).
until_reported() {
  local t0="$SECONDS" stalls n
  stalls="$(stalls_since "$3")"
  until lines_since "$3" | grep -Eq -- "$1"; do
    n="$(stalls_since "$3")"
    [ "$n" -eq "$stalls" ] || { stalls="$n"; t0="$SECONDS"; }
    [ $((SECONDS - t0)) -le "$2" ] || nh_fail "no '$1' within $2 s (of the wait's start or the last stall)"
    nh_alive game || nh_fail "the game ended while waiting for '$1'"
    sleep 0.05
  done
}
# ms_since FROM_NS: the milliseconds since FROM_NS (date +%s%N).
ms_since() { echo $((($(date +%s%N) - $1) / 1000000)); }
# The newest notice line of the match joined at probe line $joined: 1 while
# "Waiting for the server..." is up, 0 (or nothing) while it is not.
notice_up() { lines_since "$joined" | grep -E '^waiting [01]$' | tail -1 | grep -q '^waiting 1$'; }
# resize W H: the window takes that size, and the game has taken it.
resize() {
  nh_mark game
  nh_x game xdotool windowsize "${NH_WIN[game]}" "$1" "$2"
  nh_wait game "^display $1 $2\$" 30
}
# A frame drawn after the notice went up (its line counts as a screen line).
drawn_after_waiting() {
  local t0="$SECONDS"
  until awk '/^waiting 1$/ { w = NR } /^drawn$/ { d = NR } END { exit !(w && d > w) }' "$log"; do
    [ $((SECONDS - t0)) -lt $((30 * NH_SLOW)) ] || nh_fail "the notice was never drawn"
    sleep 0.05
  done
}

# three_shapes LABEL LO HI: screenshots in a 16:9, a 4:3 and a 21:9 window,
# then 16:9 again.
three_shapes() {
  nh_shot game "$1_960x540" "$2" "$3"
  resize 720 540
  nh_shot game "$1_720x540" "$2" "$3"
  resize 1260 540
  nh_shot game "$1_1260x540" "$2" "$3"
  resize 960 540
}
# until_logged ERE SECONDS: until_reported from the game's mark.
until_logged() { until_reported "$1" "$2" "${NH_FROM[game]}"; }
# escape_leaves SESSION WHAT [notice]: Escape brings the main menu within
# 10 s of the tick that saw it (or of a stall since), and the client, not the
# server, ends the connection. With "notice", Escape is pressed while
# "Waiting for the server..." is up. A stall takes the notice down until the
# silence lasts again, and Escape in that moment opens the client's own menu
# instead: that menu is closed and Escape pressed again once the notice is
# back. Leaves $escape_ns at the last press.
escape_leaves() {
  local presses=0 at
  while :; do
    presses=$((presses + 1))
    [ "$presses" -le 5 ] || nh_fail "Escape pressed $((presses - 1)) times, never leaving $2"
    if [ "${3:-}" = notice ] && ! notice_up; then
      until_reported '^waiting 1$' $((15 * NH_SLOW)) "$(wc -l <"$log")"
    fi
    at="$(wc -l <"$log")"
    escape_ns="$(date +%s%N)"
    nh_key game Escape
    until_reported '^menu (0|36)$' 10 "$at"
    lines_since "$at" | grep -q '^menu 0$' && break
    nh_say "session $1: Escape met the notice down ($(lines_since "$joined" | grep '^stall ' | tail -1)); again"
    at="$(wc -l <"$log")"
    nh_key game Escape
    until_reported '^menu ' 10 "$at"
  done
  nh_at game state 2 5
  nh_say "session $1: Escape left $2 in $(ms_since "$escape_ns") ms"
  fake_line "^session $1: disconnected by the client\$" 10
}

unfaithful() {
  # 1: a start with the answer; the end finds the client menu connected.
  join
  fake_line 'session 1: end sent' 30
  local end_ns end_at
  end_ns="$(date +%s%N)"
  end_at="$(wc -l <"$log")"
  lines_since "$joined" | grep -q '^state 5$' || nh_fail "the start with the answer began no match"
  # From the join on: a loaded machine may return from the join after the
  # server's close 3.5 s after the answer (the start loads a match first).
  until_reported '^message Connection lost\.$' 10 "$joined"
  until_reported '^menu 0$' 10 "$joined"
  nh_at game state 2 5
  nh_say "session 1: main menu with 'Connection lost.' $(ms_since "$end_ns") ms after the end, $(stalls_since "$end_at") stalls"
  fake_says '^session 1: disconnected by the server$' ||
    nh_fail "the client let its connection go at the end: $(grep '^session 1:' "$NH_DIR/fake.log" | tail -3)"

  # 2: a silent match; the notice, then Escape leaves it.
  touch "$NH_DIR/session_2.mark"
  join
  fake_line 'session 2: 180 frames sent' 60
  local silent_ns steps
  silent_ns="$(date +%s%N)"
  until_reported '^waiting 1$' $((10 * NH_SLOW)) "$joined"
  nh_say "session 2: 'Waiting for the server...' $(ms_since "$silent_ns") ms into the silence, $(stalls_since "$joined") stalls"
  drawn_after_waiting
  three_shapes waiting 0 1
  steps="$(lines_since "$joined" | grep -c '^step ')"
  [ "$steps" -eq 180 ] || nh_fail "the silent match ran $steps steps, not its 180 frames"
  escape_leaves 2 'the silent match' notice
  fake_says '^session 2: the server closes' && nh_fail "the server, not Escape, ended session 2"
  local replay
  replay="$(find "$NH_DIR/game/data" -name '*.zqr' -newer "$NH_DIR/session_2.mark" -printf '%s %p\n' 2>/dev/null | sort -n | tail -1)"
  [ -n "$replay" ] && [ "${replay%% *}" -ge $((180 * 4)) ] || nh_fail "no finished replay of the silent match: '$replay'"
  nh_say "session 2: replay of ${replay%% *} bytes"

  # 3: the flood; keys answered throughout.
  join
  fake_line 'session 3: the flood begins' 30
  local flood_from pressed=0 drawn
  flood_from="$(wc -l <"$log")"
  key_times=""
  until fake_says 'session 3: flood of'; do
    fake_says '^session 3: disconnected' && nh_fail "the connection ended during the flood: $(grep '^disconnect ' "$log" | tail -1)"
    answered Down
    pressed=$((pressed + 1))
    [ "$pressed" -lt 2000 ] || nh_fail "the flood never ended: $(tail -3 "$NH_DIR/fake.log")"
  done
  drawn="$(lines_since "$flood_from" | grep -c '^drawn$')"
  [ "$drawn" -ge $((pressed / 2)) ] || nh_fail "$drawn frames drawn for $pressed keys through the flood"
  nh_say "session 3: $(grep -o 'flood of [0-9]* frames' "$NH_DIR/fake.log"), $pressed keys, slowest $slowest ms ($busiest ms busy), $drawn frames drawn, $(lines_since "$flood_from" | grep -c '^step ') steps"
  nh_say "session 3: each key's wall and main-thread ms: $key_times"
  # The server closes the connection 2 s after the flood, which may be before
  # the drive has read the flood's end (a key under load takes over a
  # second): the notice is looked for from the flood's start, and the server,
  # not the client, must be the side that ended it.
  NH_FROM[game]="$flood_from"
  nh_wait game '^message Connection lost\.$' 30
  fake_line '^session 3: disconnected by the server$' 10
  nh_at game state 2 10

  # 4: options out of range, Disconnect, Quit.
  join
  fake_line 'session 4: 33 options of 2147483647 sent' 30
  nh_choose game Disconnect
  nh_wait game '^menu 0$'
  nh_quit game
  local ini bad
  ini="$(find "$NH_DIR/game" -name glz.ini | head -1)"
  [ -n "$ini" ] || nh_fail "no glz.ini"
  bad="$(awk -F= '
    /^\[/ { game = $0 == "[Game Options]"; next }
    !game || $1 == "Level" { next }
    $1 == "Mode" { if ($2 !~ /^(0|1|2|7)$/) print; next }
    $2 == "on" || $2 == "off" { next }
    $1 ~ /^(Elimination Hits|Life)$/ { if ($2 !~ /^[0-9]+$/ || $2 < 1 || $2 > 99) print; next }
    { if ($2 !~ /^[0-9]+$/ || $2 > 99) print }' "$ini")"
  [ -z "$bad" ] || nh_fail "glz.ini holds options no menu offers: $bad"
  nh_say "session 4: $(awk '/^\[Game Options\]/ { g = 1; next } /^\[/ { g = 0 } g && /=/' "$ini" | wc -l) options in glz.ini, all within their menus' ranges"
  kill "$fake_pid" 2>/dev/null
  echo "drive unfaithful server ok: 4 sessions, keys answered within $slowest ms through the flood"
  exit 0
}
[ "$scenario" = unfaithful ] && unfaithful

# ---- the server that confirms a pause and then says nothing ----
pause_server() {
  # 1: not the master.
  touch "$NH_DIR/session_1.mark"
  join
  fake_line '^session 1: 180 frames sent, then a pause' 60
  NH_FROM[game]="$joined"
  until_logged '^state 6$' $((10 * NH_SLOW))
  nh_wait game '^message The game has been paused\.$'
  # Its own menu over the paused screen, opened and closed by Escape.
  nh_mark game
  nh_key game Escape
  nh_wait game '^menu 36$' 10
  nh_wait game '^selected 36 Disconnect$' 10
  three_shapes own_menu_paused 0.02 0.6
  nh_mark game
  nh_key game Escape
  nh_wait game '^menu ' 10
  [ "$(nh_now game menu)" != 36 ] || nh_fail "Escape did not close the own menu"
  nh_at game state 6
  # No notice while the server keeps the connection, well past the 8 s its
  # silence would have taken (the game's ticks seen answering keys).
  local paused_at="$SECONDS" at
  at="$(wc -l <"$log")"
  while [ $((SECONDS - paused_at)) -lt 14 ]; do
    answered Down
    sleep 1
  done
  [ "$(lines_since "$at" | grep -c '^waiting 1$')" = 0 ] || nh_fail "a paused server that keeps the connection raised the notice"
  nh_at game state 6
  nh_mark game
  nh_key game Escape
  nh_wait game '^menu 36$' 10
  nh_wait game '^selected 36 Disconnect$' 10
  three_shapes own_menu_long_pause 0.02 0.6
  nh_choose game Disconnect
  nh_at game menu 0 10
  nh_at game state 2 5
  fake_line '^session 1: disconnected by the client$' 10
  nh_say "session 1: $((SECONDS - paused_at)) s paused without the notice; Disconnect of the own menu left it"
  local replay
  replay="$(find "$NH_DIR/game/data" -name '*.zqr' -newer "$NH_DIR/session_1.mark" -printf '%s %p\n' 2>/dev/null | sort -n | tail -1)"
  [ -n "$replay" ] && [ "${replay%% *}" -ge $((180 * 4)) ] || nh_fail "no finished replay of the paused match: '$replay'"

  # 2: made master; its own request goes unanswered.
  join
  fake_line '^session 2: the client made master$' 30
  NH_FROM[game]="$joined"
  until_logged '^step ' $((30 * NH_SLOW))
  nh_mark game
  nh_key game Escape
  fake_line '^session 2: [0-9]* frames sent, the pause asked for confirmed' 30
  nh_wait game '^state 6$' 10
  nh_wait game '^menu 28$' 10
  nh_select game "Resume Game"
  nh_mark game
  local chose_ns
  chose_ns="$(date +%s%N)"
  nh_key game slash
  fake_line '^session 2: request 16 not answered$' 10
  until_logged '^menu 37$' 10
  nh_wait game '^selected 37 Disconnect$' 10
  nh_shot game no_answer 0.02 0.6
  escape_leaves 2 'the unanswered pause'
  nh_say "session 2: the main menu $(ms_since "$chose_ns") ms after the choice"
  nh_quit game
  kill "$fake_pid" 2>/dev/null
  echo "drive pausing server ok: both sessions left by keys"
  exit 0
}
[ "$scenario" = pause ] && pause_server

# ---- 1: the start flood, then a refusal mid-match ----
join
keys_until 'flood of 300 starts sent' 60
loads="$(lines_since "$joined" | grep -c '^blocked ')"
longest="$(lines_since "$joined" | awk '$1 == "blocked" && $2 > m { m = $2 } END { print m + 0 }')"
[ "$loads" -le 1 ] || nh_fail "the flood loaded $loads matches"
nh_say "session 1: flood over, $loads match load ($longest ms), slowest key $slowest ms ($busiest ms busy)"
lines_since "$joined" | grep -q '^state 5$' || nh_fail "the first start began no match"
keys_until 'session 1: late refusal sent' 30
back_on_menus "$joined"
refused="$(wc -l <"$log")"
# The match is gone: no step after the refusal, and the start that followed
# it began nothing.
answered Down
answered Up
after="$(lines_since "$refused" | grep -E '^(step|state [5-7]|blocked) ' | head -3)"
[ -z "$after" ] || nh_fail "the match ran on after the refusal: $after"
nh_say "session 1: back on the main menu after the refusal mid-match"

# ---- 2: resume and pause with no match, then a refusal ----
join
keys_until 'session 2: resume and pause sent' 30
keys_until 'session 2: late refusal sent' 30
back_on_menus "$joined"
moved="$(lines_since "$joined" | grep -E '^state [5-7]$' | head -3)"
[ -z "$moved" ] || nh_fail "a pause or resume with no match moved the game: $moved"
nh_say "session 2: no match screen without a match; back on the main menu"

# ---- 3: seeded random sessions ----
for s in $(seq 3 $((2 + random_sessions))); do
  join
  t0="$SECONDS"
  # Until the session ends (the random traffic may refuse or end it early).
  until lines_since "$joined" | grep -Eq '^message (Server and client are not compatible|Connection lost)\.$'; do
    answered Down
    [ $((SECONDS - t0)) -lt $((120 * NH_SLOW)) ] || nh_fail "session $s did not end: $(tail -3 "$NH_DIR/fake.log")"
  done
  back_on_menus "$joined"
  nh_say "session $s: $(grep "^session $s: [0-9]* random" "$NH_DIR/fake.log" | cut -d' ' -f3- || echo 'ended early'); back on the main menu"
done
nh_say "slowest key over all sessions: $slowest ms ($busiest ms busy at most)"
nh_shot game after_hostile 0.3 0.45

nh_quit game
kill "$fake_pid" 2>/dev/null
echo "drive hostile server ok: $((2 + random_sessions)) sessions, keys answered within $slowest ms"
