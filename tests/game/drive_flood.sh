#!/usr/bin/env bash
# A third connection floods a running LAN match of two real game processes:
# the host, and a client that reaches it through the relay (glz_udp_relay),
# which loses nothing and holds every datagram 150 ms each way. The flooder
# (glz_raw_client) joins the host directly and acknowledges everything it
# gets, then sends chat lines, 500 a second, until the host drops it; a
# second one sends voice data, 100 packets of 4000 bytes a second, the same
# way. Passes when each flooder is dropped, neither machine's message list
# shows more of a flood than a few lines a second, the client keeps its
# connection and its player, and every tick both simulated has the same
# state hash in each.
#   drive_flood.sh GAME SHOTS PORT RELAY RAW_CLIENT [MIN_STEPS]
set -u
. "$(dirname "$0")/net_harness.sh"
. "$(dirname "$0")/net_report.sh"
nh_init "$1" "$2" "$3"
relay_bin="$4"
raw="$5"
min_steps="${6:-240}"
port="$3"
game_name="Glazwick v0.86"
# The server's chat budget per connection (sorvik/constants.h): a burst of
# lines, then lines a second.
chat_burst=6
chat_rate=2

nr_relay_match "$relay_bin" "$port" 69

# flood NAME ACTION RATE: one flooder's run, while both players run about.
flood() {
  local name="$1" action="$2" rate="$3" hex out secs lines g
  hex="$(printf '%s' "$name" | od -An -tx1 | tr -d ' \n')"
  for g in host c1; do nh_mark "$g"; done
  "$raw" --port "$port" --game "$game_name" name "$hex" "$action" "$rate" >"$NH_DIR/$name.log" 2>&1 &
  local raw_pid=$!
  nh_together "nh_hold_steps host 120 Right" "nh_hold_steps c1 120 Left"
  wait "$raw_pid" || nh_fail "$name: $(tail -3 "$NH_DIR/$name.log")"
  out="$(grep '^dropped after' "$NH_DIR/$name.log")"
  nh_say "$name: $out"
  secs="$(echo "$out" | awk '{ print int($3) + 1 }')"
  nh_wait host '^message Client 2 disconnected\.$' 30
  for g in host c1; do
    lines="$(tail -n +"$((NH_FROM[$g] + 1))" "$(nh_log "$g")" | grep -c "^message $name: ")"
    [ "$lines" -le $((chat_burst + chat_rate * (secs + 1))) ] || nh_fail "$g: $lines lines of $name in ${secs} s"
    nh_say "$g: $lines lines of $name on the message list"
    ! tail -n +"$((NH_FROM[$g] + 1))" "$(nh_log "$g")" | grep -Eq '^message (Connection lost\.|Client 1 disconnected\.)$' ||
      nh_fail "$g: the honest client's connection ended"
  done
}
flood chatflood flood-chat 500
# What the host's player sees of it, while its lines are still up: in the
# 16:9 window, then 4:3 and 21:9.
resize() {
  nh_mark host
  nh_x host xdotool windowsize "${NH_WIN[host]}" "$1" "$2"
  nh_wait host "^display $1 $2\$" 30
}
nh_shot host chat_flood 0.02 1
resize 720 540
nh_shot host chat_flood_4_3 0.02 1
resize 1260 540
nh_shot host chat_flood_21_9 0.02 1
resize 960 540
flood voiceflood flood-voice 100
nh_together "nh_hold_steps host 60 Left" "nh_hold_steps c1 60 Right"

nr_end_relay_match "$min_steps"
echo "drive flood ok"
