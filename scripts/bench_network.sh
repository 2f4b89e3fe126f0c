#!/usr/bin/env bash
# Benchmark (not part of the test suite): a 16-player networked match on
# loopback, four real game processes with four local players each (the
# keyboard's four controllers), driven by keys. One hosts a LAN game, three
# join it; the host's first player starts a two-minute death match (the
# simulation goes on stepping in the game-over screen after its limit);
# every player runs and jumps on a script for the whole measured time.
# Reports whether every tick all four simulated has one state hash in each
# (no desync), the input-to-consumption delay in ticks per process (goal: at
# most 2), and the CPU load of each process over the measured time.
#
#   scripts/bench_network.sh [--seconds N] [--draw-every N] [--relay] [--game PATH] [--port P]
#
# --seconds: the measured time of the match (default 180). --draw-every:
# GLZ_PROBE_DRAW_EVERY of every process (default 0: nothing drawn, so the
# figure measures the protocol, not the software renderer). --relay: the
# three joining processes reach the host through glz_udp_relay (a tenth of
# the datagrams dropped each way, 50 to 100 ms of delay). Needs Xvfb and
# xdotool like the drive tests; the game from build/ by default.
set -u
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds=180 draw=0 relay=0 game="$root/build/game/glazwick" port=47631
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds="$2"; shift 2;;
    --draw-every) draw="$2"; shift 2;;
    --relay) relay=1; shift;;
    --game) game="$2"; shift 2;;
    --port) port="$2"; shift 2;;
    *) echo "unknown argument $1"; exit 2;;
  esac
done
relay_bin="$(dirname "$game")/../tools/net/glz_udp_relay"
. "$root/tests/game/net_harness.sh"
. "$root/tests/game/net_report.sh"
nh_init "$game" "${TMPDIR:-/tmp}/glz_bench_network_shots" "$port"
games=(host c1 c2 c3)
join_port="$port"
relay_pid=""
if [ "$relay" = 1 ]; then
  join_port=$((port + 1))
  "$relay_bin" --listen "$join_port" --server "$port" --seed 4 >"$NH_DIR/relay.log" 2>&1 &
  relay_pid=$!
  trap 'kill "$relay_pid" 2>/dev/null; nh_cleanup' EXIT
  sleep 0.5
  grep -q listening "$NH_DIR/relay.log" || nh_fail "no relay: $(cat "$NH_DIR/relay.log")"
fi

nh_start host GLZ_PROBE_DRAW_EVERY="$draw"
for g in c1 c2 c3; do nh_start "$g" GLZ_PROBE_DRAW_EVERY="$draw" GLZ_PROBE_PORT="$join_port"; done
for g in "${games[@]}"; do nh_to_main_menu "$g"; done
nh_host_lan host benchhost
for g in c1 c2 c3; do
  nr_join_lossy "$g" "bench$g"
done
nh_to_player_setup host
for g in c1 c2 c3; do nh_to_player_setup "$g"; done
# Four players a process, the host's first (so the host drives the game).
for g in "${games[@]}"; do
  for fire in slash 1 4 7; do nh_player "$g" "$fire"; done
done
for g in "${games[@]}"; do
  NH_FROM[$g]=0
  for s in $(seq 0 15); do nh_wait "$g" "^setup $s 6 [01]$" 60; done
done
nh_say "16 players ready"
nh_to_level_setup host "2 Minute Death Match"
# A level for sixteen: page through the levels until the start is taken.
for g in "${games[@]}"; do nh_mark "$g"; done
started=0
for try in 1 2 3 4 5; do
  nh_key host Left slash
  sleep 2
  if tail -n +"$((NH_FROM[host] + 1))" "$(nh_log host)" | grep -q '^state 5$'; then started=1; break; fi
done
[ "$started" = 1 ] || nh_fail "no level took sixteen players"
for g in "${games[@]}"; do nh_wait "$g" '^state 5$' 60; done
nh_say "the match runs: $seconds s measured"

# CPU ticks (user + system) of a process so far.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }
declare -A cpu0
for g in "${games[@]}"; do cpu0[$g]="$(cpu_ticks "${NH_PID[$g]}")"; done
for g in "${games[@]}"; do echo "$(wc -l <"$(nh_log "$g")")" >"$NH_DIR/$g.from"; done
t0="$(date +%s.%N)"

# Every process's four players on a rhythm of their own: run one way with a
# jump, then the other; the first and third controllers against the second
# and fourth.
script() {
  local g="$1" phase="$2" until=$(($(date +%s) + seconds))
  local -a right=(Right d h l) left=(Left a f j)
  while [ "$(date +%s)" -lt "$until" ]; do
    nh_down "$g" "${right[0]}" "${left[1]}" "${right[2]}" "${left[3]}"
    sleep "0.$((4 + phase))"
    nh_hold "$g" 0.15 period q r u
    nh_up "$g" "${right[0]}" "${left[1]}" "${right[2]}" "${left[3]}"
    nh_down "$g" "${left[0]}" "${right[1]}" "${left[2]}" "${right[3]}"
    sleep "0.$((5 + phase))"
    nh_hold "$g" 0.1 q u
    nh_up "$g" "${left[0]}" "${right[1]}" "${left[2]}" "${right[3]}"
    sleep 0.2
  done
}
pids=()
phase=0
for g in "${games[@]}"; do script "$g" "$phase" & pids+=($!); phase=$((phase + 1)); done
wait "${pids[@]}"
t1="$(date +%s.%N)"
hz="$(getconf CLK_TCK)"
for g in "${games[@]}"; do
  nh_alive "$g" || nh_fail "$g ended during the match"
  cpu1="$(cpu_ticks "${NH_PID[$g]}")"
  awk -v g="$g" -v a="${cpu0[$g]}" -v b="$cpu1" -v t0="$t0" -v t1="$t1" -v hz="$hz" \
    'BEGIN { printf "%s: CPU %.0f%% of one core over %.0f s\n", g, 100 * (b - a) / hz / (t1 - t0), t1 - t0 }'
done

for g in "${games[@]}"; do
  log="$(nh_log "$g")"
  ! grep -q '^message You have been removed from the game\.$' "$log" || nh_fail "$g: a player was removed"
  ! grep -Eq '^setup [0-9]+ -1 ' "$log" || nh_fail "$g: a player left the match"
done
nh_compare_steps "$((seconds * 50))" host c1 c2 c3
echo "measured window only:"
for g in "${games[@]}"; do
  tail -n +"$(($(cat "$NH_DIR/$g.from") + 1))" "$(nh_log "$g")" >"$NH_DIR/$g.window"
  nr_delay_summary "$g" "$NH_DIR/$g.window" || echo "$g: no delay lines"
done
cat "$NH_DIR"/c?.window | grep '^delay ' >"$NH_DIR/clients.window"
nr_delay_summary "all clients" "$NH_DIR/clients.window"
steps="$(grep -c '^step ' "$NH_DIR/host.window")"
awk -v s="$steps" -v t0="$t0" -v t1="$t1" 'BEGIN { printf "host stepped %d ticks in %.0f s: %.1f a second\n", s, t1 - t0, s / (t1 - t0) }'
if [ -n "$relay_pid" ]; then
  kill -TERM "$relay_pid"
  wait "$relay_pid" 2>/dev/null
  grep 'glz_udp_relay:' "$NH_DIR/relay.log" | tail -3
fi
echo "bench network ok"
