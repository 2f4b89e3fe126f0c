#!/usr/bin/env bash
# The real game against a fake master that answers registrations and holds
# every other request (tests/game/net_harness.sh drives it by keys):
#   - a public game hosted from the menus; with its first update held, Close
#     Server brings back the main menu within a second (as the game reports
#     the time it was held);
#   - hosted again, the window closed: the game stops its server as fast and
#     exits 0;
#   - the list query held: the wait menu keeps drawing, Back leaves it;
#   - Quit on the main menu: exit 0 with no sanitizer report.
# Arguments: BIN SHOTS FAKE_MASTER CLOSER PORT.
set -u
bin="$1"; shots="$2"; fake_bin="$3"; NH_CLOSER="$4"; port="$5"
source "$(dirname "$0")/../game/net_harness.sh"
nh_init "$bin" "$shots" "$(nh_pick_port "$port")"

fake_log="$NH_DIR/master.log"
# It lives as long as the test may run (a loaded machine makes the drive
# slow); the drive ends it.
"$fake_bin" add_only "$NH_DIR/master.port" 1800 >"$fake_log" 2>&1 &
fake_pid=$!
trap 'kill "$fake_pid" 2>/dev/null; nh_cleanup' EXIT
for i in $(seq 1 100); do [ -s "$NH_DIR/master.port" ] && break; sleep 0.05; done
master_port="$(head -1 "$NH_DIR/master.port")"
[ -n "$master_port" ] || nh_fail "the fake master did not start"

# Each game's settings name the fake master and a network id: a first run
# writes the default settings, which are then edited.
settings() {
  local ini
  nh_start "$1"
  nh_to_main_menu "$1"
  nh_quit "$1"
  ini="$(find "$NH_DIR/$1" -name glz.ini | head -1)"
  [ -s "$ini" ] || nh_fail "$1: no glz.ini written"
  sed -i -e "s|^Master Server *=.*|Master Server = http://127.0.0.1:$master_port|" -e "s|^ID *=.*|ID = $1|" "$ini"
  grep -q "^Master Server = http://127.0.0.1:$master_port" "$ini" || nh_fail "$1: no master server setting in $ini"
}
# Requests the fake master has seen that match ERE.
requests() { grep -Ec -- "$1" "$fake_log"; }
wait_request() {
  local i
  for ((i = 0; i < 200 * NH_SLOW; i++)); do [ "$(requests "$1")" -ge "$2" ] && return 0; sleep 0.1; done
  nh_fail "the master never saw $2 of '$1': $(cat "$fake_log")"
}
seconds_since() { awk -v a="$1" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }'; }
# The bound on what the game reports it was held for ("blocked MS"). The game
# promises well within a second (the removal has 500 ms of its own); the
# rest is a loaded machine's margin. A request that ignored its abort or its
# limit would hold the game for the master's whole hold (300 s) or the
# request's own limit (10 s), far beyond it.
held_limit_ms=$((2000 * NH_SLOW))
# held NAME WHAT: the first "blocked" time since the mark, checked.
held() {
  local ms
  ms="$(tail -n +"$((NH_FROM[$1] + 1))" "$(nh_log "$1")" | grep -m1 '^blocked ' | cut -d' ' -f2)"
  [ -n "$ms" ] || nh_fail "$1: no 'blocked' line for $2"
  [ "$ms" -lt "$held_limit_ms" ] || nh_fail "$1: $2 held the game $ms ms (bound $held_limit_ms ms)"
  echo "$ms"
}
# After "Play Online": the online menu, the network id typed first when
# the game asks for one (menu 23; Return confirms it).
online_menu() {
  nh_wait "$1" '^menu (10|23)$'
  if tail -n +"$((NH_FROM[$1] + 1))" "${NH_LOGFILE[$1]}" | grep -q '^menu 23$'; then
    nh_type "$1" "$1"
    nh_mark "$1"
    nh_key "$1" Return
    nh_wait "$1" '^menu 10$'
  fi
}
# Main menu -> Netplay -> Play Online -> Host Game -> the name confirmed.
host_public() {
  local name="$1" updates
  updates="$(requests 'pollServer=1')"
  nh_choose "$name" Netplay
  nh_wait "$name" '^menu 9$'
  nh_choose "$name" "Play Online"
  online_menu "$name"
  nh_choose "$name" "Host Game"
  nh_wait "$name" '^menu 26$'
  nh_mark "$name"
  nh_key "$name" Return
  nh_wait "$name" '^menu 25$'
  nh_wait "$name" '^message Server is now open\.$'
  # Registered, and the first update is held by the master.
  wait_request 'pollServer=1' "$((updates + 1))"
  nh_say "$name hosts a public game; its update is held"
}

settings host
nh_start host
nh_to_main_menu host
host_public host
nh_shot host host_menu 0.3 0.45
nh_select host "Close Server"
nh_mark host
t0="$(date +%s.%N)"
nh_down host slash
nh_wait host '^blocked [0-9]+$'
took="$(seconds_since "$t0")"
nh_up host slash
nh_at host menu 0
nh_wait host '^message Server closed\.$'
ms="$(held host "Close Server")"
nh_say "Close Server held the game $ms ms with the update held ($took s from the key press)"
# The removal was tried, held too, and given up.
wait_request 'removeServer=1' 1

# The list query held: the wait menu moves on screen, Back leaves it.
nh_choose host Netplay
nh_wait host '^menu 9$'
nh_choose host "Play Online"
online_menu host
queries=0
nh_choose host "Join Game"
nh_wait host '^menu 11$'
wait_request 'query.php' $((queries += 1))
nh_shot host fetching 0.3 0.45
nh_shot host still_fetching 0.3 0.45 # a change from the last one: still drawing
# Back on the wait menu. The query has a limit of its own (10 s): on a
# loaded machine the pictures may outlast it, or it may end between the look
# at the menu and the key, and the key then leaves the online menu (menu 9).
# Either way the query is made again and Back tried at once.
back_left=0
for attempt in 1 2 3 4; do
  if [ "$(nh_now host menu)" = 11 ]; then
    nh_mark host
    nh_key host Escape
    nh_wait host '^menu (9|10)$'
    if [ "$(nh_now host menu)" = 10 ]; then
      ! tail -n +"$((NH_FROM[host] + 1))" "$(nh_log host)" | grep -q '^message Unable to retrieve server list' ||
        nh_fail "Back on the wait menu did not end the held query: its refusal came after the key"
      back_left=1
      break
    fi
    nh_say "the held query ended by its own limit just before Back (attempt $attempt); again"
    nh_choose host "Play Online"
    online_menu host
  else
    nh_say "the held query ended by its own limit before Back (attempt $attempt); again"
    nh_wait host '^message Unable to retrieve server list\.$'
    nh_at host menu 10
  fi
  nh_mark host
  nh_choose host "Join Game"
  nh_wait host '^menu 11$'
  wait_request 'query.php' $((queries += 1))
done
[ "$back_left" = 1 ] || nh_fail "the held query ended by its own limit before Back in every attempt"
nh_say "Back left the held list query"

# Hosting again, the window closed: the game ends at once.
nh_key host period
nh_wait host '^menu 9$'
nh_key host period
nh_wait host '^menu 0$'
host_public host
nh_mark host
t0="$(date +%s.%N)"
nh_close host
took="$(seconds_since "$t0")"
ms="$(held host "stopping the server at exit")"
nh_say "closing the window while hosting: the server's stop held the game $ms ms ($took s to the exit)"

# Quit after Close Server, with the master still holding.
settings quitter
nh_start quitter
nh_to_main_menu quitter
host_public quitter
nh_choose quitter "Close Server"
nh_wait quitter '^message Server closed\.$'
nh_quit quitter
kill "$fake_pid" 2>/dev/null
nh_say "held master ok"
