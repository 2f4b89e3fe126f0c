# Key presses that a busy game cannot lose, for the scripts that drive real
# game processes (drive_glazwick.sh, net_harness.sh). The game's probe log
# (GLZ_PROBE_LOG) has a "keys ..." line at every tick whose held keys
# changed: a key is released only once a tick has seen it down, and the
# press ends once a tick has seen it up. Whatever the game does at that
# press (a screen, menu or selection line) is then logged before the line
# of the release, so a press whose reaction is missing was not taken, and
# nothing of it can still come.
# Source this file; the caller defines how to reach its game:
#   dk_xdotool ARGS...      xdotool for the game's display
#   dk_alive                true while the game runs
#   dk_fail TEXT            prints TEXT with the caller's diagnostics and exits 1
#
#   dk_name KEY             the Allegro key code (the probe's) of an xdotool key name
#   dk_press LOG WIN SECONDS KEY  one press of KEY on window WIN
#   dk_down LOG WIN SECONDS KEY ...  the keys pressed and held, once a tick
#                           has seen them all down
#   dk_up LOG WIN SECONDS KEY ...  the keys released, once a tick has seen
#                           none of them down
#   dk_wait_keys LOG FROM HELD SECONDS NAME ...  until a "keys" line after
#                           line FROM shows every NAME held (HELD 1) or none
#                           (0); its number in DK_LINE; fails on time-out
# DK_LINE is the probe line of the last press's release (or of dk_down's
# keys held, dk_up's released).

dk_name() {
  case "$1" in
    [a-z]) echo $(( $(printf %d "'$1") - 96 ));;
    [A-Z]) echo $(( $(printf %d "'$1") - 64 ));;
    [0-9]) echo $(( $1 + 27 ));;
    Escape) echo 59;; minus) echo 61;; equal) echo 62;; BackSpace) echo 63;; Tab) echo 64;;
    Return) echo 67;; period) echo 73;; slash) echo 74;; space) echo 75;; Home) echo 78;;
    Left) echo 82;; Right) echo 83;; Up) echo 84;; Down) echo 85;;
    *) dk_fail "no key code known for '$1' (tests/game/drive_keys.sh)";;
  esac
}

DK_LINE=0
dk_wait_keys() {
  local log="$1" from="$2" held="$3" secs="$4" line t0 what
  shift 4
  t0="$SECONDS"
  while :; do
    line="$(awk -v from="$from" -v names="$*" -v want="$held" '
      BEGIN { n = split(names, k, " ") }
      NR > from && $1 == "keys" {
        delete h; for (i = 2; i <= NF; i++) h[$i] = 1
        ok = 1; for (j = 1; j <= n; j++) if ((k[j] in h) != want) ok = 0
        if (ok) { print NR; exit }
      }' "$log")"
    if [ -n "$line" ]; then DK_LINE="$line"; return 0; fi
    what="$* $([ "$held" = 1 ] && echo down || echo up)"
    dk_alive || dk_fail "the game ended while waiting for a tick to see $what"
    [ $((SECONDS - t0)) -lt "$secs" ] ||
      dk_fail "no tick saw $what within $secs s (no such 'keys' line after probe line $from)"
    sleep 0.05
  done
}

dk_names() { local k; for k in "$@"; do dk_name "$k"; done | tr '\n' ' '; }

# dk_held LOG WIN SECONDS HELD KEY ...: the keys pressed (HELD 1) or
# released (0), until a tick saw them so.
dk_held() {
  local log="$1" win="$2" secs="$3" held="$4" from
  shift 4
  from="$(wc -l <"$log")"
  dk_xdotool "$([ "$held" = 1 ] && echo keydown || echo keyup)" --window "$win" "$@" 2>/dev/null
  dk_wait_keys "$log" "$from" "$held" "$secs" $(dk_names "$@")
}
dk_down() { dk_held "$1" "$2" "$3" 1 "${@:4}"; }
dk_up() { dk_held "$1" "$2" "$3" 0 "${@:4}"; }

dk_press() {
  local log="$1" win="$2" secs="$3" key="$4" name from
  name="$(dk_name "$key")"
  from="$(wc -l <"$log")"
  dk_xdotool keydown --window "$win" "$key" 2>/dev/null
  dk_wait_keys "$log" "$from" 1 "$secs" "$name"
  dk_xdotool keyup --window "$win" "$key" 2>/dev/null
  dk_wait_keys "$log" "$DK_LINE" 0 "$secs" "$name"
}
