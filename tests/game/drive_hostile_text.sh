#!/usr/bin/env bash
# The real game hosts a LAN game and an honest client joins it; a raw client
# (glz_raw_client) joins again and again and sends malformed UTF-8 as chat
# lines (chat message 02) and as its screen name (message 00): a four-byte
# form above U+10FFFF, lead bytes f5 and ff, an overlong form, a surrogate, a
# lone continuation byte, a sequence cut by the end. After each session the
# host and the honest client must show its lines (mended) followed by a
# good line, and at the end both must still answer keys and draw, with flat
# memory, close with exit code 0 and (sanitizer build) report nothing.
#   drive_hostile_text.sh GAME SHOTS PORT RAW_CLIENT CLOSER
set -u
. "$(dirname "$0")/net_harness.sh"
nh_init "$1" "$2" "$3"
raw="$4"
NH_CLOSER="$5"
port="$3"
game_name="Glazwick v0.86"

# Memory a game may gain over the whole drive (kB): the hang this guards
# against grew by about a gigabyte a second.
limit=$((NH_SLOW > 1 ? 400000 : 150000))
rss() { awk '/^VmRSS:/ { print $2 }' "/proc/${NH_PID[$1]}/status" 2>/dev/null || echo 0; }

nh_start host
nh_to_main_menu host
nh_host_lan host hoster
nh_start honest
nh_to_main_menu honest
nh_join_lan honest honest
nh_joined honest
declare -A base
for g in host honest; do base[$g]="$(rss "$g")"; done

# check_memory: fails when a game has grown past the limit.
check_memory() {
  local g now
  for g in host honest; do
    now="$(rss "$g")"
    [ $((now - base[$g])) -lt "$limit" ] || nh_fail "$g grew from ${base[$g]} kB to $now kB"
  done
}

# wait_both ERE: until both games' probe logs (after their marks) match,
# watching their memory meanwhile.
wait_both() {
  local ere="$1" g i
  for g in host honest; do
    for ((i = 0; i < 30 * NH_SLOW * 10; i++)); do
      tail -n +"$((NH_FROM[$g] + 1))" "${NH_LOGFILE[$g]}" | grep -Eq -- "$ere" && break
      nh_alive "$g" || nh_fail "$g ended while waiting for '$ere'"
      ((i % 10 == 0)) && check_memory
      sleep 0.1
    done
    tail -n +"$((NH_FROM[$g] + 1))" "${NH_LOGFILE[$g]}" | grep -Eq -- "$ere" ||
      nh_fail "$g: no '$ere' within $((30 * NH_SLOW)) s"
  done
}

# The host's chat budget for one address, whatever its connections
# (sorvik/constants.h): lines a second. A new connection starts with what
# the address has left, so the raw client, joining again and again, waits
# out the lines it will send before each join (pacing; what passes is what
# the games show).
address_chat_rate=2

# session N ACTION HEX ...: one raw client's join; the good line "ok N" ends it.
session() {
  local n="$1" a lines=1
  shift
  for a in "$@"; do [ "$a" != chat ] || lines=$((lines + 1)); done
  sleep "$(awk -v l="$lines" -v r="$address_chat_rate" 'BEGIN { printf "%.2f", l / r }')"
  nh_mark host
  nh_mark honest
  "$raw" --port "$port" --game "$game_name" "$@" chat "$(printf 'ok %s' "$n" | od -An -tx1 | tr -d ' \n')" \
    >"$NH_DIR/raw_$n.log" 2>&1 || nh_fail "raw client $n: $(cat "$NH_DIR/raw_$n.log")"
}

hostile=(f4908080 f5808080 ff c080 eda080 80 e282)
raw_name="$(printf raw | od -An -tx1 | tr -d ' \n')"
n=0
for h in "${hostile[@]}"; do
  # As a chat line: shown as one replacement.
  n=$((n + 1))
  session "$n" name "$raw_name" chat "$h" chat "3c${h}3e"
  wait_both "^message raw: ok $n$"
  for g in host honest; do
    tail -n +"$((NH_FROM[$g] + 1))" "${NH_LOGFILE[$g]}" | grep -q '^message raw: <?>$' ||
      nh_fail "$g: the chat line $h was not shown mended"
  done
  # As a screen name, measured before every line of its sender.
  n=$((n + 1))
  session "$n" name "$h" chat "$h" name "$h$h"
  wait_both "^message \?\?: ok $n$"
  for g in host honest; do
    tail -n +"$((NH_FROM[$g] + 1))" "${NH_LOGFILE[$g]}" | grep -q '^message ?: ?$' ||
      nh_fail "$g: the screen name $h was not shown mended"
  done
  check_memory
  nh_say "$h: as a chat line and as a screen name, shown mended on both"
done

# Both still answer keys (the selection moves) and draw (the screen changes).
nh_select host "Close Server"
nh_select host Play Up
nh_select honest Disconnect
nh_shot host after_hostile 0.3 0.9
nh_shot honest after_hostile 0.3 0.9
check_memory
for g in host honest; do nh_say "$g: ${base[$g]} kB at the start, $(rss "$g") kB now"; done

nh_close honest
nh_close host
echo "drive hostile text ok: $n sessions, host and honest client alive and drawing"
