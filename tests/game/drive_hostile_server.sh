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
# Passes when all of that holds and the game ends with exit code 0 and
# (under the sanitizers) no sanitizer report in its output.
#   drive_hostile_server.sh GAME SHOTS PORT FAKE_SERVER CLOSER [SEED]
set -u
. "$(dirname "$0")/net_harness.sh"
nh_init "$1" "$2" "$3"
fake="$4"
NH_CLOSER="$5"
seed="${6:-48}"
port="$3"
random_sessions=2

"$fake" --port "$port" --mode hostile --level "$NH_SRC/data/levels/factory.zql" --seed "$seed" \
  --random-sessions "$random_sessions" --packets 400 >"$NH_DIR/fake.log" 2>&1 &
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
# line of the wait for the answer (the session's traffic may come in the
# tick of the answer, before the client menu is drawn) is left in $joined.
join() {
  nh_join_lan game hostile
  nh_joined game
  joined="$(grep -n '^menu 11$' "$log" | tail -1 | cut -d: -f1)"
  [ -n "$joined" ] || nh_fail "no wait for the hello's answer"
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
