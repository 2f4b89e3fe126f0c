#!/usr/bin/env bash
# Thirty flooders from the same address as everybody else (loopback) flood
# chat lines beside a running LAN match of two real game processes for
# 25 s, each connecting again at once whenever the host drops it
# (glz_raw_client --for). The host's own client and a client that reaches
# the host through the relay (glz_udp_relay, 150 ms each way, nothing lost)
# were there first; the client sends a chat line a second meanwhile. Passes
# when every flooder's connections but the last were dropped, fewer than
# FLOOD_LIMIT of their lines reached the client's message list, every honest
# line reached both machines, neither machine's match stood still for over
# 2 s (a "stepgap" line) unless a process stalled that long, and every tick
# both simulated has the same state hash in each.
#   drive_flood_reconnect.sh GAME SHOTS PORT RELAY RAW_CLIENT [MIN_STEPS]
set -u
. "$(dirname "$0")/net_harness.sh"
. "$(dirname "$0")/net_report.sh"
nh_init "$1" "$2" "$3"
relay_bin="$4"
raw="$5"
min_steps="${6:-600}"
port="$3"
game_name="Glazwick v0.86"
flooders=30
flood_seconds=25
flood_rate=50   # lines a second each: far over a connection's budget
flood_limit=150 # flood lines the client may see in the 25 s (6 a second)
gap_limit_ms=2000

nr_relay_match "$relay_bin" "$port" 73

for g in host c1; do nh_mark "$g"; done
declare -A flood_from
for g in host c1; do flood_from[$g]="${NH_FROM[$g]}"; done
relay_from="$(wc -l <"$NH_DIR/relay.log")"
name_hex="$(printf 'flood' | od -An -tx1 | tr -d ' \n')"
raw_pids=()
for i in $(seq 1 "$flooders"); do
  "$raw" --port "$port" --game "$game_name" --for "$flood_seconds" name "$name_hex" flood-chat "$flood_rate" \
    >"$NH_DIR/flood$i.log" 2>&1 &
  raw_pids+=($!)
done
nh_say "$flooders reconnecting flooders for $flood_seconds s"

# The client's player chats a line a second while the host's runs about.
honest_chat() {
  local i next
  next="$(date +%s.%N)"
  for i in $(seq 1 "$flood_seconds"); do
    nh_chat c1 "h$i"
    nh_pace next 1000 # pacing only: a line a second, as a player types
  done
}
nh_together honest_chat "nh_hold_steps host 1200 Right"
failed=0
for i in $(seq 1 "$flooders"); do
  wait "${raw_pids[$((i - 1))]}" || { failed=1; echo "flooder $i: $(tail -3 "$NH_DIR/flood$i.log")"; }
done
[ "$failed" = 0 ] || nh_fail "a flooder was kept, or could not connect again"
connections="$(cat "$NH_DIR"/flood*.log | awk '$1 == "connections" { c += $2 } END { print c + 0 }')"
nh_say "the flooders made $connections connections"
[ "$connections" -gt $((flooders * 2)) ] || nh_fail "the flooders were not dropped and back: $connections connections"

# Every honest line on both machines, and the flood bounded.
for g in host c1; do
  nh_mark "$g"
  NH_FROM[$g]="${flood_from[$g]}"
  nh_wait "$g" "^message c1: h$flood_seconds\$" 30
  for i in $(seq 1 "$flood_seconds"); do
    [ "$(tail -n +"$((flood_from[$g] + 1))" "$(nh_log "$g")" | grep -c "^message c1: h$i\$")" = 1 ] ||
      nh_fail "$g: the honest line h$i did not arrive once"
  done
  ! tail -n +"$((flood_from[$g] + 1))" "$(nh_log "$g")" | grep -Eq '^message (Connection lost\.|Client 1 disconnected\.)$' ||
    nh_fail "$g: the honest client's connection ended"
done
lines="$(tail -n +"$((flood_from[c1] + 1))" "$(nh_log c1)" | grep -c '^message flood: ')"
nh_say "c1: $lines flood lines on the message list in $flood_seconds s"
[ "$lines" -lt "$flood_limit" ] || nh_fail "c1: $lines flood lines (fewer than $flood_limit expected)"

# No match stood still on the network's account: a step gap over the bound
# comes with a stall of a process (a game's thread or the relay) as long.
worst_stall=0
for g in host c1; do
  s="$(tail -n +"$((flood_from[$g] + 1))" "$(nh_log "$g")" | awk '$1 == "stall" && $3 > m { m = $3 } END { print m + 0 }')"
  [ "$s" -le "$worst_stall" ] || worst_stall="$s"
done
s="$(tail -n +"$((relay_from + 1))" "$NH_DIR/relay.log" | sed -n 's/^glz_udp_relay: stall \([0-9]*\) ms$/\1/p' | sort -n | tail -1)"
[ "${s:-0}" -le "$worst_stall" ] || worst_stall="$s"
for g in host c1; do
  gap="$(tail -n +"$((flood_from[$g] + 1))" "$(nh_log "$g")" | awk '$1 == "stepgap" && $3 > m { m = $3 } END { print m + 0 }')"
  nh_say "$g: longest step gap ${gap} ms (longest stall of a process ${worst_stall} ms)"
  [ "$gap" -le "$gap_limit_ms" ] || [ "$gap" -le $((worst_stall + 500)) ] ||
    nh_fail "$g: its match stood still for $gap ms (over $gap_limit_ms ms, no process stalled as long)"
done
nh_shot c1 after_flood 0.02 1

nr_end_relay_match "$min_steps"
echo "drive flood reconnect ok"
