#!/usr/bin/env bash
# Drives the real game by keys on a private X server, as a player would:
# the title, the main menu, player setup (join, profile, character), the
# single-player menu, level setup, a running match that moves under the
# keys, the pause menu, back to the main menu and Quit with exit code 0.
# Every screen is kept as a screenshot under <build>/screenshots/drive and
# checked as pixels: something is drawn, and each screen differs from the
# one before. A fresh home: the first run writes "glz.ini", "glz.profiles"
# and the match's replay.
# Modes (third argument): "local" (the above, by default); "four" (four
# players on the keyboard's four controllers, Quick Play, a split screen of
# four panes); "warm" (a first run that lowers the music volume, then a
# warm start on the same home: no content rebuilt, the volume kept).
set -u
bin="$1"; shots="$2"; mode="${3:-local}"
if [ "${GLZ_DRIVE_INNER:-}" != 1 ]; then
  command -v xdotool >/dev/null && command -v import >/dev/null || { echo "xdotool/ImageMagick missing: skipped"; exit 0; }
  command -v xvfb-run >/dev/null || { echo "xvfb-run missing: skipped"; exit 0; }
  # Its own X server: keys sent here must reach this game alone.
  GLZ_DRIVE_INNER=1 exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" bash "$0" "$@"
fi
home="$(mktemp -d /tmp/glzdrive.XXXXXX)"
pid=""
cleanup() { [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; rm -rf "$home"; }
trap cleanup EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data"
export ALSA_CONFIG_PATH="$home/asound.conf"
echo 'pcm.!default { type null }' > "$ALSA_CONFIG_PATH"
printf "[audio]\ndriver = openal\n" > "$home/.allegro5rc"
export ALSOFT_DRIVERS=null
mkdir -p "$shots"
fail() { echo "FAIL: $*"; tail -30 "$home/run.log" 2>/dev/null; exit 1; }

preload=""
for drv in /usr/lib/x86_64-linux-gnu/dri/swrast_dri.so; do [ -r "$drv" ] && preload="$drv"; done
# start_game: the game on this home, its window found.
start_game() {
  LD_PRELOAD="$preload" ASAN_OPTIONS="${ASAN_OPTIONS:-}:verify_asan_link_order=0" "$bin" >>"$home/run.log" 2>&1 &
  pid=$!
  win=""
  for i in $(seq 1 120); do
    win="$(xdotool search --onlyvisible --name '^Glazwick$' 2>/dev/null | head -1)"
    [ -n "$win" ] && break
    kill -0 $pid 2>/dev/null || fail "the game ended during start-up"
    sleep 0.25
  done
  [ -n "$win" ] || fail "no window"
  xdotool mousemove 900 1000 # out of the window: the mouse chooses nothing
}
# quit_game [KEYS]: from the main menu, the keys that select Quit (by default
# from the first item selected: Down, Up, then Up wraps to the last), Fire,
# and exit code 0.
quit_game() {
  key ${1:-Down Up Up} slash
  for i in $(seq 1 40); do kill -0 $pid 2>/dev/null || break; sleep 0.25; done
  kill -0 $pid 2>/dev/null && fail "Quit did not end the game"
  wait $pid; rc=$?; pid=""
  [ "$rc" -eq 0 ] || fail "exit code $rc"
}
n=0
prev=""
# shot NAME LOW HIGH: a screenshot of the window, which must show more than
# a few colours, differ from the previous screen, and have a mean brightness
# (0 to 1) between LOW and HIGH: the title is light, the menus mid blue, the
# setup screens dark, a match in a level bright.
shot() {
  n=$((n + 1))
  local f="$shots/$(printf %02d $n)_$1.png" colours mean ok=0
  local X Y WIDTH HEIGHT SCREEN WINDOW
  # The screen may take a while to come (a slow machine, the sanitizers):
  # look again until it shows what is expected.
  for attempt in $(seq 1 60); do
    kill -0 $pid 2>/dev/null || fail "the game ended before '$1'"
    eval "$(xdotool getwindowgeometry --shell "$win")"
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$f" 2>/dev/null || fail "no screenshot of '$1'"
    colours="$(identify -format %k "$f")"
    mean="$(convert "$f" -format '%[fx:mean]' info:)"
    if [ "$colours" -gt 8 ] && awk -v m="$mean" -v lo="$2" -v hi="$3" 'BEGIN { exit !(m >= lo && m <= hi) }' &&
      { [ -z "$prev" ] || [ "$(compare -metric AE "$prev" "$f" null: 2>&1 | cut -d' ' -f1)" != 0 ]; }; then
      ok=1
      break
    fi
    sleep 0.5
  done
  [ "$ok" = 1 ] || fail "'$1': $colours colours, brightness $mean, expected $2 to $3 and a change"
  prev="$f"
  echo "$1: $colours colours, brightness $mean"
}
# A key held for a few ticks, as a finger would: a press and release within
# one tick would never be seen as down by the controllers.
key() {
  for k in "$@"; do
    xdotool keydown --window "$win" "$k"; sleep 0.08
    xdotool keyup --window "$win" "$k"; sleep 0.3
  done
}
hold() { xdotool keydown --window "$win" "$1"; sleep "$2"; xdotool keyup --window "$win" "$1"; }


# quarters FILE: the mean brightness of the four quarters of a screenshot.
quarters() {
  local w h
  w="$(identify -format %w "$1")"; h="$(identify -format %h "$1")"
  for q in "0+0" "$((w / 2))+0" "0+$((h / 2))" "$((w / 2))+$((h / 2))"; do
    convert "$1" -crop "$((w / 2))x$((h / 2))+${q%+*}+${q#*+}" +repage -format '%[fx:mean] ' info:
  done
}

# The title, then the main menu with nothing selected.
to_main_menu() {
  sleep 2
  shot title 0.55 1
  key Return; sleep 2.5
  shot main_menu 0.3 0.45
}

# One player on controller 1 through a match in a level, pause, End Game,
# Quit.
local_match() {
  start_game
  to_main_menu
  # Controller 1 is the arrows with "." to jump and "/" to fire. Enter on the
  # title leaves nothing selected: Down selects the first item, "Play".
  key Down slash; sleep 1
  shot player_setup 0 0.15
  key slash; sleep 0.5
  shot joined 0 0.15
  key slash slash; sleep 0.8
  shot ready 0 0.15
  key slash; sleep 1
  shot one_player_menu 0.3 0.45
  # Opened by a controller's Fire, the menu has its first item, "Explore", selected.
  key slash; sleep 1.5
  shot level_setup 0.15 0.3
  key Right; sleep 0.8
  key Left; sleep 0.8
  key slash; sleep 3
  shot match 0.35 1
  hold Right 1.0
  hold period 0.3
  sleep 0.5
  shot match_moved 0.35 1
  key Escape; sleep 1
  shot paused 0.05 0.5
  # Escape pauses with nothing selected: Down, Down is "End Game".
  key Down Down slash; sleep 2
  shot back_to_menu 0.3 0.45
  # Up from the first item wraps to the last one, "Quit".
  quit_game
  [ -s "$(find "$home" -name glz.ini | head -1)" ] || fail "glz.ini not written"
  [ -s "$(find "$home" -name glz.profiles | head -1)" ] || fail "glz.profiles not written"
  [ -n "$(find "$home" -name '*.zqr' | head -1)" ] || fail "no replay recorded"
}

# Four players, one on each keyboard controller, on a split screen: Quick
# Play's first preset in a level for four.
four_players() {
  start_game
  to_main_menu
  key Down slash; sleep 1
  shot player_setup 0 0.15
  # Fire joins, takes the profile, then the character: each controller in turn.
  for fire in slash 1 4 7; do key "$fire"; sleep 0.4; done
  shot four_joined 0 0.2
  for fire in slash 1 4 7; do key "$fire" "$fire"; sleep 0.4; done
  sleep 0.5
  shot four_ready 0 0.2
  key slash; sleep 1
  shot play_menu 0.3 0.45
  # "Quick Play" is selected, then the presets with "1-Hit Elimination" first.
  key slash; sleep 1
  shot presets 0.3 0.45
  key slash; sleep 1.5
  shot level_setup 0.15 0.35
  key Right; sleep 0.8
  shot level_next 0.15 0.35
  key Left; sleep 0.8
  shot level_back 0.15 0.35
  key slash; sleep 3
  shot match 0.2 1
  # Everybody moves for a while; the four panes follow their own players.
  xdotool keydown --window "$win" Right d h l; sleep 1
  xdotool keyup --window "$win" Right d h l; sleep 0.5
  shot match_moved 0.2 1
  local f="$prev" qs distinct
  qs="$(quarters "$f")"
  echo "quarters: $qs"
  # Each pane draws a level (none is black or blank) and the panes are not
  # one picture.
  for m in $qs; do awk -v m="$m" 'BEGIN { exit !(m > 0.1 && m < 0.98) }' || fail "a pane with brightness $m: $qs"; done
  distinct="$(printf '%s\n' $qs | sort -u | wc -l)"
  [ "$distinct" -ge 2 ] || fail "the four panes are alike: $qs"
  key Escape; sleep 1
  shot paused 0.05 0.5
  key Down Down slash; sleep 2
  shot back_to_menu 0.3 0.45
  quit_game
}

# value_line FILE: the audio menu's music value line as white text on black.
value_line() {
  local out="$home/$(basename "$1" .png)_value.png"
  # Drawn at 380,300 to 580,326 of 960 by 540, scaled with the window.
  convert "$1" -resize 960x540\! -crop 200x26+380+300 +repage -fuzz 15% -fill black +opaque white -fill white -opaque white "$out"
  echo "$out"
}

# The first run on a fresh home, then a warm start on the same home: the
# settings, profiles and caches are written at the first exit, nothing of
# the content is rebuilt at the second start, and a lowered music volume
# survives.
first_and_warm() {
  start_game
  to_main_menu
  # Options is the one above Quit; Audio the second of the options.
  key Down Up Up slash; sleep 1
  shot options 0.3 0.45
  key Down slash; sleep 1
  shot audio 0.3 0.45
  # The first choosable item is the music's "<": Fire lowers it one step.
  key slash; sleep 0.8
  shot music_lowered 0.3 0.45
  # Jump goes back, to the main menu.
  key period; sleep 0.8
  key period; sleep 1
  shot main_menu_again 0.3 0.45
  # Back on the main menu "Options" is still selected: Down is "Quit".
  quit_game Down
  local ini caches before after
  ini="$(find "$home" -name glz.ini | head -1)"
  [ -s "$ini" ] || fail "glz.ini not written"
  [ -s "$(find "$home" -name glz.profiles | head -1)" ] || fail "glz.profiles not written"
  caches="$(find "$home" \( -name levels.ini -o -name characters.ini -o -path '*preview_cache*' \) -type f | sort)"
  [ -n "$(echo "$caches" | grep levels.ini)" ] || fail "no levels.ini cache"
  [ -n "$(echo "$caches" | grep characters.ini)" ] || fail "no characters.ini cache"
  [ -n "$(echo "$caches" | grep preview_cache)" ] || fail "no preview cache"
  grep -q '^Music Volume *= *0\.9' "$ini" || fail "the lowered music volume is not in glz.ini: $(grep -i volume "$ini")"
  # The databases are saved again at every exit: the same content. The
  # previews are rebuilt only for a changed content file: untouched.
  before="$(for c in $caches; do case "$c" in *.ini) md5sum "$c";; *) stat -c '%y %n' "$c";; esac; done)"
  sleep 1.1
  start_game
  to_main_menu
  # The second run shows the lowered volume: the same screen as before.
  key Down Up Up slash; sleep 1
  prev=""
  shot options_again 0.3 0.45
  key Down slash; sleep 1
  shot audio_again 0.3 0.45
  # The music's value line, white text only (the background scrolls): the
  # same as the lowered one of the first run, not the 100% before it.
  local a b c
  a="$(value_line "$shots/04_audio.png")"; b="$(value_line "$shots/05_music_lowered.png")"; c="$(value_line "$prev")"
  [ "$(compare -metric AE "$a" "$b" null: 2>&1 | cut -d' ' -f1)" -gt 50 ] || fail "the music volume did not change on screen"
  [ "$(compare -metric AE "$b" "$c" null: 2>&1 | cut -d' ' -f1)" -lt 50 ] ||
    fail "the second run does not show the lowered music volume"
  key period; sleep 0.8
  key period; sleep 1
  shot main_menu_again 0.3 0.45
  # Back on the main menu "Options" is still selected: Down is "Quit".
  quit_game Down
  grep -q '^Music Volume *= *0\.9' "$ini" || fail "the music volume lost at the second exit"
  after="$(for c in $(find "$home" \( -name levels.ini -o -name characters.ini -o -path '*preview_cache*' \) -type f | sort); do case "$c" in *.ini) md5sum "$c";; *) stat -c '%y %n' "$c";; esac; done)"
  [ "$before" = "$after" ] || fail "the warm start rebuilt: $(diff <(echo "$before") <(echo "$after"))"
  echo "warm start: $(echo "$caches" | wc -l) cache files untouched"
}

case "$mode" in
  local) local_match;;
  four) four_players;;
  warm) first_and_warm;;
  *) fail "unknown mode $mode";;
esac
echo "drive $mode ok: $n screens"
