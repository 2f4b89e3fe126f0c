#!/usr/bin/env bash
# Player setup over a slow link: the host with one player, a client with
# three, the client's datagrams through the relay (glz_udp_relay), which
# loses nothing and holds every datagram DELAY ms each way. The client's
# players join one after the other, step their character 0, 1 and 2 times
# to the right in a row and are made ready once the game shows the
# character chosen; the answers of earlier states then come back after
# newer ones. Passes when every slot is ready on both machines
# and stays so (every setup line for five seconds after), the master then
# starts a match that both play, and every tick both simulated has the same
# state hash in each. With SCENARIO "leave" the client, not the master,
# leaves that match by its own menu (nh_client_leaves) before the master
# ends it.
#   drive_slow_setup.sh GAME SHOTS PORT RELAY DELAY_MS [MIN_STEPS [SCENARIO]]
set -u
. "$(dirname "$0")/net_harness.sh"
. "$(dirname "$0")/net_report.sh"
nh_init "$1" "$2" "$3"
relay_bin="$4"
delay="$5"
min_steps="${6:-240}"
scenario="${7:-}"
port="$3"
relay_port=$((port + 1))

nr_start_relay "$relay_bin" "$relay_port" "$port" --drop 0 --delay "$delay" "$delay" --seed 55

nh_start host GLZ_PROBE_DRAW_EVERY=60
nh_start c1 GLZ_PROBE_DRAW_EVERY=60 GLZ_PROBE_PORT="$relay_port"
for g in host c1; do nh_to_main_menu "$g"; done
nh_host_lan host hoster
nr_join_lossy c1 c1
nh_say "the client joined through the relay (${delay} ms each way)"

# The host's player first: it is the master.
nh_to_player_setup host
nh_player host slash
# The host's ready player seen through the server: the greeting has been
# answered, so the client's joins go to the server.
NH_FROM[c1]=0
nh_wait c1 '^setup 0 6 0$' 30
# A client player joins, takes the first profile, presses Right RIGHTS
# times in a row (faster than the round trip: the answers of the first
# come back after the later presses) and, once the game shows the character
# chosen, Fire: ready.
quick_player() {
  local name="$1" fire="$2" rights="$3" right slot i
  case "$fire" in
    slash) right=Right;; 1) right=d;; 4) right=h;;
  esac
  nh_mark "$name"
  nh_key "$name" "$fire"
  nh_wait "$name" '^setup [0-9]+ 0 1$'
  slot="$(tail -n +"$((NH_FROM[$name] + 1))" "$(nh_log "$name")" | grep -Em1 '^setup [0-9]+ 0 1$' | cut -d' ' -f2)"
  nh_mark "$name"
  nh_key "$name" "$fire"
  nh_wait "$name" "^setup $slot 4 1$"
  if [ "$rights" -gt 0 ]; then
    nh_mark "$name"
    for ((i = 0; i < rights; i++)); do nh_key "$name" "$right"; done
    nh_wait "$name" "^setup $slot 4 1$"
  fi
  nh_mark "$name"
  nh_key "$name" "$fire"
  nh_wait "$name" "^setup $slot 6 1$"
  nh_say "$name: a player in slot $slot is ready"
}
nh_to_player_setup c1
quick_player c1 slash 0
quick_player c1 1 1
quick_player c1 4 2

# Every slot ready on both machines, and still so five seconds on: no
# setup line after that but the ready ones.
for g in host c1; do
  NH_FROM[$g]=0
  for s in 0 1 2 3; do nh_wait "$g" "^setup $s 6 [01]$" 30; done
done
for g in host c1; do nh_mark "$g"; done
nh_say "all four ready on both machines; watching for five seconds"
# The one wait on the clock: the window the players must stay ready in.
# What counts is what both games logged within it, so a loaded machine
# only watches fewer ticks; it cannot fail a sound run.
sleep 5
for g in host c1; do
  changed="$(tail -n +"$((NH_FROM[$g] + 1))" "$(nh_log "$g")" | grep -E '^setup ' | grep -Ev '^setup [0-3] 6 [01]$')"
  [ -z "$changed" ] || nh_fail "$g: a player left the ready step: $(echo "$changed" | head -3)"
  for s in 0 1 2 3; do
    last="$(grep -E "^setup $s " "$(nh_log "$g")" | tail -1)"
    echo "$last" | grep -Eq "^setup $s 6 [01]$" || nh_fail "$g: slot $s ends at '$last'"
  done
done
nh_shot host ready 0.02 1
nh_say "every slot stayed ready on both machines"

nh_to_level_setup host "2 Minute Death Match"
for g in host c1; do nh_mark "$g"; done
nh_key host slash
for g in host c1; do nh_wait "$g" '^state 5$' 60; done
nh_say "the match runs on both"
nh_together "nh_hold_steps host 300 Right" "nh_hold_steps c1 300 d"
ended=(host c1)
if [ "$scenario" = leave ]; then
  nh_client_leaves host c1 1 2 3
  ended=(host)
fi
for g in "${ended[@]}"; do nh_mark "$g"; done
nh_key host Escape
for g in "${ended[@]}"; do nh_wait "$g" '^state 6$' 30; done
for g in "${ended[@]}"; do nh_mark "$g"; done
nh_choose host "End Game"
for g in "${ended[@]}"; do nh_wait "$g" '^state 2$' 30; done
for g in host c1; do
  log="$(nh_log "$g")"
  ! grep -q '^message You have been removed from the game\.$' "$log" || nh_fail "$g: a player was removed"
done
nh_compare_steps "$min_steps" host c1
kill -TERM "$relay_pid"
wait "$relay_pid" 2>/dev/null
grep 'glz_udp_relay:' "$NH_DIR/relay.log" | tail -3
echo "drive slow setup ok (${delay} ms)"
