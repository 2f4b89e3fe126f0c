#!/usr/bin/env bash
# Four local players of one client step their characters at a player's
# fastest beside a host with one player, on loopback: each presses its Right
# key five times a second for 10 s, then all four press it once together.
# Passes when every one of the four ends at the character choice (past
# "character requested") on both machines, each on the character its last
# press asked for ("character" lines: the id asked for is the id the server
# confirmed), the host showing the same character and step for each; then
# all five are ready on both machines.
#   drive_four_setup.sh GAME SHOTS PORT
set -u
. "$(dirname "$0")/net_harness.sh"
nh_init "$1" "$2" "$3"
presses=50    # each player's presses while stepping
press_ms=200  # between two of one player's presses
fires=(slash 1 4 7)
rights=(Right d h l)

nh_start host GLZ_PROBE_DRAW_EVERY=60
nh_start c1 GLZ_PROBE_DRAW_EVERY=60
for g in host c1; do nh_to_main_menu "$g"; done
nh_host_lan host hoster
nh_join_lan c1 c1
nh_joined c1

nh_to_player_setup host
nh_player host slash
NH_FROM[c1]=0
nh_wait c1 '^setup 0 6 0$' 30
nh_to_player_setup c1
# The four join and take the first profile: each at the character choice.
slots=()
for k in 0 1 2 3; do
  nh_mark c1
  nh_key c1 "${fires[$k]}"
  nh_wait c1 '^setup [0-9]+ 0 1$'
  slot="$(tail -n +"$((NH_FROM[c1] + 1))" "$(nh_log c1)" | grep -Em1 '^setup [0-9]+ 0 1$' | cut -d' ' -f2)"
  nh_mark c1
  nh_key c1 "${fires[$k]}"
  nh_wait c1 "^setup $slot 4 1$"
  slots+=("$slot")
done
nh_say "four players of c1 in slots ${slots[*]} choose characters"

# step K: player K's presses, one every press_ms (the pacing of a hand;
# each press lasts until a tick of the game saw it down and up).
step() {
  local k="$1" i next
  next="$(date +%s.%N)"
  for ((i = 0; i < presses; i++)); do
    nh_key c1 "${rights[$k]}"
    nh_pace next "$press_ms"
  done
}
for g in host c1; do nh_mark "$g"; done
nh_together "step 0" "step 1" "step 2" "step 3"
sleep "$(awk -v ms="$press_ms" 'BEGIN { printf "%.3f", ms / 1000 }')"
# The last press, all four at once: one tick sees all four keys down.
nh_down c1 "${rights[@]}"
nh_up c1 "${rights[@]}"
nh_say "each stepped $((presses + 1)) times"

# character SLOT CHOICE ASKED CONFIRMED: the newest for a slot.
character() { grep -E "^character $2 " "$(nh_log "$1")" | tail -1; }
# settled SLOT: on c1 at the character choice with the id its last press
# asked for confirmed, and the host at the same step and character.
settled() {
  local s="$1" c h
  c="$(character c1 "$s")"
  h="$(character host "$s")"
  [ "$(grep -E "^setup $s " "$(nh_log c1)" | tail -1)" = "setup $s 4 1" ] || return 1
  [ "$(grep -E "^setup $s " "$(nh_log host)" | tail -1)" = "setup $s 4 0" ] || return 1
  awk -v c="$c" -v h="$h" 'BEGIN { split(c, a, " "); split(h, b, " "); exit !(a[4] == a[5] && a[5] == b[5]) }'
}
t0="$SECONDS"
for s in "${slots[@]}"; do
  until settled "$s"; do
    [ $((SECONDS - t0)) -lt $((30 * NH_SLOW)) ] ||
      nh_fail "slot $s: c1 '$(grep -E "^setup $s " "$(nh_log c1)" | tail -1)' '$(character c1 "$s")'," \
        "host '$(grep -E "^setup $s " "$(nh_log host)" | tail -1)' '$(character host "$s")'"
    nh_alive c1 && nh_alive host || nh_fail "a game ended"
    sleep 0.1
  done
  nh_say "slot $s: $(character c1 "$s") on c1, $(character host "$s") on the host"
done
# Every press stepped: the choices went round as many times on each.
for s in "${slots[@]}"; do
  n="$(tail -n +"$((NH_FROM[c1] + 1))" "$(nh_log c1)" | awk -v s="$s" '$1 == "character" && $2 == s && $3 != last { n++; last = $3 } END { print n + 0 }')"
  [ "$n" -ge "$((presses + 1))" ] || nh_fail "slot $s: $n character choices for $((presses + 1)) presses"
done
nh_shot c1 settled 0.02 1

# Ready on both machines.
for k in 0 1 2 3; do
  nh_mark c1
  nh_key c1 "${fires[$k]}"
  nh_wait c1 "^setup ${slots[$k]} 6 1$"
done
for g in host c1; do
  NH_FROM[$g]=0
  for s in 0 "${slots[@]}"; do nh_wait "$g" "^setup $s 6 [01]$" 30; done
done
nh_shot host ready 0.02 1
echo "drive four setup ok"
