#!/usr/bin/env bash
# A LAN match of three real game processes where both joining clients reach
# the host through the lossy relay (glz_udp_relay: a tenth of the datagrams
# dropped each way, every other one held 50 to 100 ms, so they arrive late
# and out of order): the host serves on PORT, the clients join 127.0.0.1 on
# the relay's port. One player per process, all by keys: the host's starts a
# two-minute death match; everybody runs and jumps on a script of its own;
# the host pauses, resumes and ends the match.
# Passes when every tick all three simulated has the same state hash in each,
# no player was removed, and all three come back to their menus. Prints the
# input-to-consumption delay in ticks of each process (max, mean, 95th
# percentile).
#   drive_relay.sh GAME SHOTS PORT RELAY [MIN_STEPS]
# GLZ_RELAY_DROP (0.1 by default) sets the share of datagrams dropped each
# way, to try the same match on a worse link by hand.
set -u
. "$(dirname "$0")/net_harness.sh"
. "$(dirname "$0")/net_report.sh"
nh_init "$1" "$2" "$3"
relay_bin="$4"
min_steps="${5:-300}"
port="$3"
relay_port=$((port + 1))

nr_start_relay "$relay_bin" "$relay_port" "$port" --seed 32 --drop "${GLZ_RELAY_DROP:-0.1}"

# The clients draw nothing and the host about one frame a second: three
# games (under the sanitizers too) share two cores in CI, and a machine that
# cannot keep up with the server's 60 frames a second only falls further
# behind.
nh_start host GLZ_PROBE_DRAW_EVERY=60
nh_start c1 GLZ_PROBE_DRAW_EVERY=0 GLZ_PROBE_PORT="$relay_port"
nh_start c2 GLZ_PROBE_DRAW_EVERY=0 GLZ_PROBE_PORT="$relay_port"
for g in host c1 c2; do nh_to_main_menu "$g"; done

nh_host_lan host hoster
for g in c1 c2; do
  nr_join_lossy "$g" "$g"
done
nh_say "both clients joined through the relay"

# One player each: the host's first, so it is the master.
nh_to_player_setup host
nh_player host slash
for g in c1 c2; do
  # The host's ready player seen through the server: the server has answered
  # the greeting, so a join goes to it (before that answer, which a lossy
  # link may hold back, the client's player setup would be a local one).
  NH_FROM[$g]=0
  nh_wait "$g" '^setup 0 6 0$' 30
  nh_to_player_setup "$g"
  nh_player "$g" slash
done
# Everybody sees all three ready before the master moves on.
for g in host c1 c2; do
  NH_FROM[$g]=0
  for s in 0 1 2; do nh_wait "$g" "^setup $s 6 [01]$" 30; done
done
# No stomping and nobody fires: nobody leaves the match before it is ended.
nh_to_level_setup host "2 Minute Death Match"
for g in host c1 c2; do nh_mark "$g"; done
nh_key host slash
for g in host c1 c2; do nh_wait "$g" '^state 5$' 60; done
nh_say "the match runs on all three"

# Scripted input: each process runs and jumps on its own rhythm for a while,
# counted in its own match steps (a busy machine steps slower, not less).
script() {
  local g="$1" dir="$2" i
  for i in 1 2 3 4 5 6; do
    nh_hold_steps "$g" 42 "$dir"
    nh_hold_steps "$g" 6 "$dir" period
    [ "$dir" = Right ] && dir=Left || dir=Right
    nh_hold_steps "$g" 18
  done
}
nh_together "script host Right" "script c1 Left" "script c2 Right"
nh_shot host match 0.2 1

# The master pauses (every process follows), resumes, then ends the match.
for g in host c1 c2; do nh_mark "$g"; done
nh_key host Escape
for g in host c1 c2; do nh_wait "$g" '^state 6$' 30; done
for g in host c1 c2; do nh_mark "$g"; done
nh_choose host "Resume Game"
for g in host c1 c2; do nh_wait "$g" '^state 5$' 30; done
script host Left
for g in host c1 c2; do nh_mark "$g"; done
nh_key host Escape
for g in host c1 c2; do nh_wait "$g" '^state 6$' 30; done
for g in host c1 c2; do nh_mark "$g"; done
nh_choose host "End Game"
for g in host c1 c2; do nh_wait "$g" '^state 2$' 30; done
nh_say "the match ended on all three"

for g in host c1 c2; do
  log="$(nh_log "$g")"
  ! grep -q '^message You have been removed from the game\.$' "$log" || nh_fail "$g: a player was removed"
  ! grep -Eq '^setup [0-9]+ -1 ' "$log" || nh_fail "$g: a player left: $(grep -E '^setup [0-9]+ -1 ' "$log" | head -3)"
done
nh_compare_steps "$min_steps" host c1 c2

# The input-to-consumption delay in ticks, per process.
for g in host c1 c2; do
  nr_delay_summary "$g" "$(nh_log "$g")" || nh_fail "$g logged no delay"
done
kill -TERM "$relay_pid"
wait "$relay_pid" 2>/dev/null
grep 'glz_udp_relay:' "$NH_DIR/relay.log" | tail -3
nr_link_cause
echo "drive relay ok"
