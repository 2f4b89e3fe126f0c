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
# four panes); "warm" (a first run that lowers the music volume and binds
# the first controller's Fire to M, then a warm start on the same home: no
# content rebuilt, the volume and the binding kept); "two"
# (two players, one with a new profile typed in, both with another
# character; "1-Hit Elimination" in the arena played to its end by keys, the
# game-over menu, Rematch, the second match to its end, New Game, and the
# first match's replay chosen in the file dialog by keys, its steps checked
# against the match's); "shapes" (the window stepped to 640 by 480 in the
# video options: the menus, setup screens and a match fill it); "fulldisk"
# (the local match on a first run whose home is a full disk). The probe log (GLZ_PROBE_LOG) tells when a screen,
# a menu or a match step has come, when a tick saw a key down and up
# (tests/game/drive_keys.sh: no press is lost or made twice) and when a
# frame was drawn after it (screenshots show the screen waited for). Every
# wait is bounded and none is a pause for time; a failure names what was
# waited for, the probe log's last lines and a screenshot.
set -u
bin="$1"; shots="$2"; mode="${3:-local}"
# The full-disk home is a small tmpfs mounted in a mount namespace of the
# drive's own, so that it goes when the drive ends whatever happens.
if [ "$mode" = fulldisk ] && [ "${GLZ_DRIVE_NS:-}" != 1 ]; then
  unshare -m --propagation private true 2>/dev/null || { echo "no mount namespace (not root?): skipped"; exit 0; }
  GLZ_DRIVE_NS=1 exec unshare -m --propagation private bash "$0" "$@"
fi
if [ "${GLZ_DRIVE_INNER:-}" != 1 ]; then
  command -v xdotool >/dev/null && command -v import >/dev/null || { echo "xdotool/ImageMagick missing: skipped"; exit 0; }
  command -v xvfb-run >/dev/null || { echo "xvfb-run missing: skipped"; exit 0; }
  # Its own X server: keys sent here must reach this game alone.
  GLZ_DRIVE_INNER=1 exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" bash "$0" "$@"
fi
home="$(mktemp -d /tmp/glzdrive.XXXXXX)"
pid=""
# The player's files: the drive's own directory, or in "fulldisk" mode a
# tmpfs inside it filled to the last byte (the logs stay outside it).
user="$home"
cleanup() {
  [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; cp "$home/probe.log" "$shots/" 2>/dev/null
  [ "$user" != "$home" ] && umount "$user" 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT
if [ "$mode" = fulldisk ]; then
  user="$home/full"
  mkdir -p "$user"
  mount -t tmpfs -o size=1m tmpfs "$user" || { echo "tmpfs cannot be mounted: skipped"; exit 0; }
fi
export HOME="$user" XDG_CONFIG_HOME="$user/config" XDG_DATA_HOME="$user/data"
export ALSA_CONFIG_PATH="$home/asound.conf" GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1
echo 'pcm.!default { type null }' > "$ALSA_CONFIG_PATH"
printf "[audio]\ndriver = openal\n" > "$user/.allegro5rc"
export ALSOFT_DRIVERS=null
mkdir -p "$shots"
rm -f "$shots"/*.png "$shots"/probe.log
# fail TEXT: what went wrong, the probe log's last lines (but match steps),
# the game's output and a screenshot of the screen at that moment.
fail() {
  echo "FAIL: $*"
  echo "---- probe log: last 25 lines but steps and sounds ($(grep -c '^step ' "$plog" 2>/dev/null) steps) ----"
  grep -Ev '^(step|replay|sound|delay) ' "$plog" 2>/dev/null | tail -25
  echo "---- game output (last 30 lines) ----"
  tail -30 "$home/run.log" 2>/dev/null
  if [ -n "${win:-}" ] && import -window root "$shots/failure.png" 2>/dev/null; then
    echo "screenshot at the failure: $shots/failure.png"
  fi
  exit 1
}
# Generous bounds for every wait: a sanitizer build on a machine that runs
# the whole suite at once may be many times slower than alone.
wait_secs=120
source "$(dirname "$0")/drive_keys.sh"
dk_xdotool() { xdotool "$@"; }
dk_alive() { [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; }
dk_fail() { fail "$@"; }

preload=""
for drv in /usr/lib/x86_64-linux-gnu/dri/swrast_dri.so; do [ -r "$drv" ] && preload="$drv"; done
# start_game: the game on this home, its window found.
start_game() {
  LD_PRELOAD="$preload" ASAN_OPTIONS="${ASAN_OPTIONS:-}:verify_asan_link_order=0" "$bin" >>"$home/run.log" 2>&1 &
  pid=$!
  win=""
  local t0="$SECONDS"
  while [ $((SECONDS - t0)) -lt "$wait_secs" ]; do
    win="$(xdotool search --onlyvisible --name '^Glazwick$' 2>/dev/null | head -1)"
    [ -n "$win" ] && break
    kill -0 $pid 2>/dev/null || fail "the game ended during start-up"
    sleep 0.25
  done
  [ -n "$win" ] || fail "no window within $wait_secs s"
  xdotool mousemove 900 1000 # out of the window: the mouse chooses nothing
}
# select_item MENU CAPTION [KEY]: KEY (by default Down) until the item
# CAPTION of menu MENU is selected (the probe log names the selection; each
# press is seen, so each moves the selection once).
select_item() {
  local try
  for try in $(seq 1 12); do
    grep '^selected ' "$plog" | tail -1 | grep -qx "selected $1 $2" && return 0
    key "${3:-Down}"
  done
  fail "'$2' never selected on menu $1 (at '$(grep '^selected ' "$plog" | tail -1)')"
}
# quit_game [KEY]: on the main menu, KEY (by default Down) until "Quit" is
# selected, Fire, and exit code 0.
quit_game() {
  select_item 0 Quit "${1:-Down}"
  # The game may end before a tick sees the key up.
  local t0="$SECONDS"
  key_then_held "${fire_key:-slash}"
  while kill -0 $pid 2>/dev/null && [ $((SECONDS - t0)) -lt "$wait_secs" ]; do sleep 0.25; done
  kill -0 $pid 2>/dev/null && fail "Quit did not end the game within $wait_secs s"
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
  # The game's own window: a frame drawn after everything the probe log
  # has shown so far (the file dialog's window is not the game's).
  [ -n "${shot_win:-}" ] || wait_drawn "'$1'"
  # Looked at again until it shows what is expected (a frame may still be
  # on its way to the X server).
  local t0="$SECONDS"
  while [ $((SECONDS - t0)) -lt 60 ]; do
    kill -0 $pid 2>/dev/null || fail "the game ended before '$1'"
    eval "$(xdotool getwindowgeometry --shell "${shot_win:-$win}")"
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
  [ "$ok" = 1 ] || { loop_report; fail "'$1': $colours colours, brightness $mean, expected $2 to $3 and a change (kept as $f)"; }
  prev="$f"
  echo "[${SECONDS}s] $1: $colours colours, brightness $mean"
}
# loop_report: after a screenshot that never showed what was expected,
# whether the game's loop still runs (a key pressed now is logged by the
# next tick that runs) and whether its window is still mapped, to tell a
# loop that stands still from frames that come out wrong.
loop_report() {
  local from i code seen="no tick saw a key pressed after the last look within 20 s: the game's loop stands still"
  code="$(dk_name Home)"
  from="$(wc -l < "$plog")"
  xdotool keydown --window "$win" Home 2>/dev/null
  for ((i = 0; i < 200; i++)); do
    if tail -n +"$((from + 1))" "$plog" | grep -Eq "^keys( [0-9]+)* $code( |\$)"; then
      seen="a tick saw a key pressed after the last look: the game's loop runs"
      break
    fi
    sleep 0.1
  done
  xdotool keyup --window "$win" Home 2>/dev/null
  echo "$seen; the game's window: $(xwininfo -id "$win" 2>&1 | grep -E 'Map State|Absolute|Width|Height' | tr -s ' \n' ' ')"
}
# key KEY ...: each key pressed, held until a tick saw it down and released
# until a tick saw it up. Whatever the game does with it is in the probe log
# once this returns.
key() {
  local k
  for k in "$@"; do dk_press "$plog" "$win" "$wait_secs" "$k"; done
}
# key_then_held KEY: KEY pressed until a tick saw it down, then released
# without waiting: for a press after which the game holds its ticks (a file
# dialog) or ends.
key_then_held() {
  local from
  from="$(wc -l < "$plog")"
  xdotool keydown --window "$win" "$1" 2>/dev/null
  dk_wait_keys "$plog" "$from" 1 "$wait_secs" "$(dk_name "$1")"
  xdotool keyup --window "$win" "$1" 2>/dev/null
}
# wait_drawn WHAT: until the probe log's last screen line (of state, menu,
# selection, level, setup, message, keys or binding) has a "drawn" after it.
wait_drawn() {
  local t0="$SECONDS"
  until awk '/^(state|menu|display|selected|level|setup|entry|message|keys|bound) / { c = NR } /^drawn$/ { d = NR }
             END { exit !(d > c) }' "$plog"; do
    kill -0 $pid 2>/dev/null || fail "the game ended before $1 was drawn"
    [ $((SECONDS - t0)) -lt "$wait_secs" ] || fail "no frame drawn for $1 within $wait_secs s ('drawn' after the last screen line)"
    sleep 0.05
  done
}


# quarters FILE: the mean brightness of the four quarters of a screenshot.
quarters() {
  local w h
  w="$(identify -format %w "$1")"; h="$(identify -format %h "$1")"
  for q in "0+0" "$((w / 2))+0" "0+$((h / 2))" "$((w / 2))+$((h / 2))"; do
    convert "$1" -crop "$((w / 2))x$((h / 2))+${q%+*}+${q#*+}" +repage -format '%[fx:mean] ' info:
  done
}

# The title, then the main menu with nothing selected (call mark before
# start_game).
to_main_menu() {
  wait_log '^state 1$'
  shot title 0.55 1
  local try
  for try in 1 2 3; do
    # A title left long enough plays a demo (state 8), which Escape ends;
    # only then is Return, seen but not taken, pressed again.
    if [ "$(grep '^state ' "$plog" | tail -1)" = "state 8" ]; then
      key Escape
      wait_log '^state 1$'
    fi
    mark
    key Return
    tail -n +$((seen + 1)) "$plog" | grep -Eq '^state (9|2)$' && break
  done
  wait_log '^state 2$'
  shot main_menu 0.3 0.45
}

# One player on controller 1 through a match in a level, pause, End Game,
# Quit.
local_match() {
  one_player_match
  [ -s "$(find "$home" -name glz.ini | head -1)" ] || fail "glz.ini not written"
  [ -s "$(find "$home" -name glz.profiles | head -1)" ] || fail "glz.profiles not written"
  [ -n "$(find "$home" -name '*.zqr' | head -1)" ] || fail "no replay recorded"
}

# A first run on a full disk: every level and character is there (made for
# this run, said once), a match plays as on any first run, and what cannot
# be saved says so without leaving a cut or empty file.
full_disk_match() {
  dd if=/dev/zero of="$user/fill" bs=4096 2>/dev/null
  echo x 2>/dev/null > "$user/probe" && fail "the home is not full"
  rm -f "$user/probe"
  one_player_match
  local out="$home/run.log" what
  for what in "Could not save the preview cache" "Could not save .*glz\.ini\." "Could not save .*glz\.profiles\." \
    "Could not save the replay"; do
    grep -q "$what" "$out" || fail "the output never said '$what'"
  done
  [ "$(grep -c 'Could not save the preview cache' "$out")" = 1 ] || fail "the preview cache's notice said more than once"
  local empty
  empty="$(find "$user" -type f -empty | grep -Ev '/probe$' | head -5)"
  [ -z "$empty" ] || fail "empty files left on the full disk: $empty"
  echo "full disk: $(grep -c '^Could not' "$out") notices on the output"
}

# The match itself, from the title to Quit.
one_player_match() {
  mark
  start_game
  to_main_menu
  # Controller 1 is the arrows with "." to jump and "/" to fire. Enter on the
  # title leaves nothing selected: Down selects the first item, "Play".
  play_from_main_menu
  shot player_setup 0 0.15
  press_for slash '^setup 0 0 1$'
  shot joined 0 0.15
  key slash slash
  wait_log '^setup 0 6 1$'
  shot ready 0 0.15
  press_for slash '^menu 8$'
  shot one_player_menu 0.3 0.45
  # Opened by a controller's Fire, the menu has its first item, "Explore", selected.
  press_for slash '^state 4$'
  wait_log '^level '
  shot level_setup 0.15 0.3
  press_for Right '^level '
  press_for Left '^level '
  press_for slash '^state 5$'
  hold_steps 30
  shot match 0.35 1
  hold_steps 60 Right
  hold_steps 20 period
  hold_steps 30
  shot match_moved 0.35 1
  press_for Escape '^state 6$'
  shot paused 0.05 0.5
  # Escape pauses with nothing selected: Down, Down is "End Game".
  key Down Down
  press_for slash '^state 2$'
  shot back_to_menu 0.3 0.45
  quit_game
}

# Four players, one on each keyboard controller, on a split screen: Quick
# Play's first preset in a level for four.
four_players() {
  mark
  start_game
  to_main_menu
  play_from_main_menu
  shot player_setup 0 0.15
  # Fire joins, takes the profile, then the character: each controller in turn.
  local fire s
  for fire in slash 1 4 7; do key "$fire"; done
  for s in 0 1 2 3; do grep -q "^setup $s 0 1$" "$plog" || wait_log "^setup $s 0 1$"; done
  shot four_joined 0 0.2
  for fire in slash 1 4 7; do key "$fire" "$fire"; done
  for s in 0 1 2 3; do grep -q "^setup $s 6 1$" "$plog" || wait_log "^setup $s 6 1$"; done
  shot four_ready 0 0.2
  press_for slash '^menu 1$'
  shot play_menu 0.3 0.45
  # "Quick Play" is selected, then the presets with "1-Hit Elimination" first.
  press_for slash '^menu 2$'
  shot presets 0.3 0.45
  press_for slash '^state 4$'
  wait_log '^level '
  shot level_setup 0.15 0.35
  press_for Right '^level '
  shot level_next 0.15 0.35
  press_for Left '^level '
  shot level_back 0.15 0.35
  press_for slash '^state 5$'
  hold_steps 30
  shot match 0.2 1
  # Everybody moves for a while; the four panes follow their own players.
  hold_steps 60 Right d h l
  hold_steps 30
  shot match_moved 0.2 1
  local f="$prev" qs distinct
  qs="$(quarters "$f")"
  echo "quarters: $qs"
  # Each pane draws a level (none is black or blank) and the panes are not
  # one picture.
  for m in $qs; do awk -v m="$m" 'BEGIN { exit !(m > 0.1 && m < 0.98) }' || fail "a pane with brightness $m: $qs"; done
  distinct="$(printf '%s\n' $qs | sort -u | wc -l)"
  [ "$distinct" -ge 2 ] || fail "the four panes are alike: $qs"
  press_for Escape '^state 6$'
  shot paused 0.05 0.5
  key Down Down
  press_for slash '^state 2$'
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

# fire_caption FILE: the number of white pixels on the controller menu's
# line of the Fire binding (600,306 to 840,330 of 960 by 540).
fire_caption() {
  convert "$1" -resize 960x540\! -crop 240x24+600+306 +repage -fuzz 15% -fill black +opaque white \
    -format '%[fx:int(mean*w*h+0.5)]' info:
}

# The first run on a fresh home, then a warm start on the same home: the
# settings, profiles and caches are written at the first exit, nothing of
# the content is rebuilt at the second start, and a lowered music volume
# and a key bound in the controller menu survive.
first_and_warm() {
  mark
  start_game
  to_main_menu
  # Options is the one above Quit; Audio the second of the options.
  key Down Up Up
  press_for slash '^menu 17$'
  shot options 0.3 0.45
  key Down
  press_for slash '^menu 20$'
  shot audio 0.3 0.45
  # The first choosable item is the music's "<": Fire lowers it one step
  # (the press is seen, so the frame drawn after it shows the new value).
  key slash
  shot music_lowered 0.3 0.45
  # Jump goes back to the options, where "Audio" is still selected: Up is
  # "Controllers", then "Controller 1" comes selected.
  press_for period '^menu 17$'
  key Up
  press_for slash '^menu 18$'
  press_for slash '^menu 19$'
  shot controller 0.3 0.45
  # The binding captions from "Up" on: Down five times is "Fire", which
  # then takes the next key pressed: M.
  key Down Down Down Down Down
  bind_key slash m
  shot fire_on_m 0.3 0.45
  # Jump goes back, three times to the main menu.
  press_for period '^menu 18$'
  press_for period '^menu 17$'
  press_for period '^menu 0$'
  shot main_menu_again 0.3 0.45
  # Back on the main menu "Options" is still selected: Down is "Quit", and
  # Fire is M now.
  fire_key=m
  quit_game
  local ini caches before after
  ini="$(find "$home" -name glz.ini | head -1)"
  [ -s "$ini" ] || fail "glz.ini not written"
  [ -s "$(find "$home" -name glz.profiles | head -1)" ] || fail "glz.profiles not written"
  caches="$(find "$home" \( -name levels.ini -o -name characters.ini -o -path '*preview_cache*' \) -type f | sort)"
  [ -n "$(echo "$caches" | grep levels.ini)" ] || fail "no levels.ini cache"
  [ -n "$(echo "$caches" | grep characters.ini)" ] || fail "no characters.ini cache"
  [ -n "$(echo "$caches" | grep preview_cache)" ] || fail "no preview cache"
  grep -q '^Music Volume *= *0\.9' "$ini" || fail "the lowered music volume is not in glz.ini: $(grep -i volume "$ini")"
  # Fire of the first controller on M (Allegro's key code 13), in the
  # framework's binding keys and in the game's own copy.
  sed -n '/^\[Controller 0\]/,/^\[Controller 1\]/p' "$ini" > "$home/controller0"
  grep -q '^Binding 5 Button *= *13$' "$home/controller0" && grep -q '^Fire Button *= *13$' "$home/controller0" ||
    fail "the Fire binding is not in glz.ini: $(grep -E 'Binding 5 |Fire ' "$home/controller0")"
  # The databases are saved again at every exit: the same content. The
  # previews are rebuilt only for a changed content file: untouched (the
  # file times have a resolution of a second or finer: a second apart).
  before="$(for c in $caches; do case "$c" in *.ini) md5sum "$c";; *) stat -c '%y %n' "$c";; esac; done)"
  sleep 1.1
  mark
  start_game
  to_main_menu
  # The second run: "/" is no longer Fire, M is. Every press is seen, so
  # had "/" still chosen, the options would be logged before its release.
  key Down Up Up slash
  ! tail -n +$((seen + 1)) "$plog" | grep -q '^menu 17$' || fail "the old Fire key still chooses"
  press_for m '^menu 17$'
  prev=""
  shot options_again 0.3 0.45
  # The lowered volume: the same screen as before.
  key Down
  press_for m '^menu 20$'
  shot audio_again 0.3 0.45
  # The music's value line, white text only (the background scrolls): the
  # same as the lowered one of the first run, not the 100% before it.
  local a b c
  a="$(value_line "$shots/04_audio.png")"; b="$(value_line "$shots/05_music_lowered.png")"; c="$(value_line "$prev")"
  [ "$(compare -metric AE "$a" "$b" null: 2>&1 | cut -d' ' -f1)" -gt 50 ] || fail "the music volume did not change on screen"
  [ "$(compare -metric AE "$b" "$c" null: 2>&1 | cut -d' ' -f1)" -lt 50 ] ||
    fail "the second run does not show the lowered music volume"
  # The controller's captions show M for Fire as the first run left them.
  press_for period '^menu 17$'
  key Up
  press_for m '^menu 18$'
  press_for m '^menu 19$'
  shot controller_again 0.3 0.45
  # The white pixels of the Fire caption's line (a selected line is drawn
  # a little higher: counted, not compared in place).
  a="$(fire_caption "$shots/06_controller.png")"; b="$(fire_caption "$shots/07_fire_on_m.png")"; c="$(fire_caption "$prev")"
  echo "Fire caption: $a white pixels, then $b, at the second start $c"
  [ $((a - b)) -gt 20 ] || [ $((b - a)) -gt 20 ] || fail "the Fire binding did not change on screen"
  [ $((b - c)) -lt 10 ] && [ $((c - b)) -lt 10 ] ||
    fail "the second run does not show the Fire binding on M"
  press_for period '^menu 18$'
  press_for period '^menu 17$'
  press_for period '^menu 0$'
  shot main_menu_again 0.3 0.45
  # Back on the main menu "Options" is still selected: Down is "Quit".
  quit_game
  grep -q '^Music Volume *= *0\.9' "$ini" || fail "the music volume lost at the second exit"
  grep -q '^Binding 5 Button *= *13$' "$ini" || fail "the Fire binding lost at the second exit"
  after="$(for c in $(find "$home" \( -name levels.ini -o -name characters.ini -o -path '*preview_cache*' \) -type f | sort); do case "$c" in *.ini) md5sum "$c";; *) stat -c '%y %n' "$c";; esac; done)"
  [ "$before" = "$after" ] || fail "the warm start rebuilt: $(diff <(echo "$before") <(echo "$after"))"
  echo "warm start: $(echo "$caches" | wc -l) cache files untouched"
}

# bind_key FIRE KEY: on the controller menu with a binding selected, FIRE
# starts the binding (the game then stands still, its ticks stopped, until
# the framework reads the next input), and once the probe log says the
# binding listens, KEY is bound. Nothing is pressed again: a press that
# came late would start a binding that takes the next key.
bind_key() {
  local from="$(wc -l < "$plog")" fire
  fire="$(dk_name "$1")"
  xdotool keydown --window "$win" "$1" 2>/dev/null
  dk_wait_keys "$plog" "$from" 1 "$wait_secs" "$fire"
  xdotool keyup --window "$win" "$1" 2>/dev/null
  seen="$from"
  wait_log '^bind [0-9]+ [0-9]+$'
  xdotool keydown --window "$win" "$2" 2>/dev/null
  wait_log "^bound [0-9]+ [0-9]+ "
  xdotool keyup --window "$win" "$2" 2>/dev/null
  # Both keys up at a tick again: the next press starts from nothing held.
  dk_wait_keys "$plog" "$seen" 0 "$wait_secs" "$fire" "$(dk_name "$2")"
  echo "bound: $(grep '^bound ' "$plog" | tail -1)"
}

# ---- the probe log: waiting for screens and steps instead of for time ----
plog="$home/probe.log"
export GLZ_PROBE_LOG="$plog" GLZ_PROBE_SOUNDS=1
: > "$plog"
seen=0
# mark: later waits look only at what the log gets from now on.
mark() { seen="$(wc -l < "$plog")"; }
# since_mark REGEX: a line after the mark matches (the mark moves past it).
since_mark() {
  local line
  line="$(tail -n +$((seen + 1)) "$plog" | grep -n -m1 -E "$1")"
  [ -n "$line" ] || return 1
  seen=$((seen + ${line%%:*}))
}
# wait_log REGEX [SECONDS]: a new log line matches (by default within
# $wait_secs); the mark moves past it.
wait_log() {
  local t0="$SECONDS" limit="${2:-$wait_secs}"
  while :; do
    since_mark "$1" && return 0
    kill -0 $pid 2>/dev/null || fail "the game ended waiting for '$1'"
    [ $((SECONDS - t0)) -lt "$limit" ] || fail "no '$1' in the probe log after line $seen within $limit s"
    sleep 0.1
  done
}
# within_steps REGEX N: a new line matches before N more match steps ran
# (the mark moves past it); false otherwise. The log is looked at once more
# after the last step: a machine catching up after a stall runs hundreds of
# steps between two looks, and a line logged before them must not be missed.
within_steps() {
  local target t0="$SECONDS"
  target=$(( $(step_now) + $2 ))
  while [ "$(step_now)" -lt "$target" ]; do
    since_mark "$1" && return 0
    kill -0 $pid 2>/dev/null || fail "the game ended waiting for '$1'"
    [ $((SECONDS - t0)) -lt "$wait_secs" ] || fail "the match does not step: at step $(step_now), waiting for $target"
    sleep 0.05
  done
  since_mark "$1"
}
# play_from_main_menu: Down until "Play" is selected on the main menu, then
# Fire: player setup.
play_from_main_menu() {
  select_item 0 Play
  press_for slash '^state 3$'
}
# press_for KEY REGEX: one press of KEY, then a new log line matches. The
# press is seen by the game (key), so it is never made again: a second press
# could act on the screen the first one opened.
press_for() {
  mark
  key "$1"
  wait_log "$2"
}
# step_now: the last live match step logged.
step_now() { awk '/^state 5$/ { last = -1 } /^step / { last = $2 } END { print last + 0 }' "$plog"; }
# hold_steps N KEYS...: the keys held together for N match steps, from the
# tick that saw them all down.
hold_steps() {
  local n="$1" target t0="$SECONDS"; shift
  [ $# = 0 ] || dk_down "$plog" "$win" "$wait_secs" "$@"
  target=$(( $(step_now) + n ))
  while [ "$(step_now)" -lt "$target" ]; do
    kill -0 $pid 2>/dev/null || fail "the game ended during a match"
    [ $((SECONDS - t0)) -lt "$wait_secs" ] || fail "the match does not step: at step $(step_now), waiting for $target"
    sleep 0.05
  done
  [ $# = 0 ] || dk_up "$plog" "$win" "$wait_secs" "$@"
}

# play_to_the_end: in the arena the player who spawned further left walks
# to the bottom-left corner, the other one to the bottom-right corner (every
# tier falls to the floor, which is open from wall to wall; walking apart,
# they never meet); then the right-hand one fires left along the floor until
# the one hit of "1-Hit Elimination" ends the match. Slot 0 is controller 1
# (arrows, "/" Fire), slot 1 controller 2 (A and D, "1" Fire).
play_to_the_end() {
  local x0 x1 left_key right_key turn fire
  wait_log '^spawn 1 '
  x0="$(grep '^spawn 0 ' "$plog" | tail -1 | cut -d' ' -f3)"
  x1="$(grep '^spawn 1 ' "$plog" | tail -1 | cut -d' ' -f3)"
  if [ "$x0" -lt "$x1" ]; then left_key=Left; right_key=d; turn=a; fire=1
  else left_key=a; right_key=Right; turn=Left; fire=slash; fi
  mark
  hold_steps 420 "$left_key" "$right_key"
  # Decided already (a machine catching up after a stall runs the held keys
  # for longer than meant): a further Fire would open the game-over menu.
  since_mark '^state 7$' && { echo "decided before the first shot"; return 0; }
  shot corners 0.2 1
  # Facing left, one shot at a time: each flies the floor's length before
  # the next one. The game-over line is looked for before each press.
  local shots_fired
  for shots_fired in 1 2 3; do
    since_mark '^state 7$' && return 0
    hold_steps 4 "$turn"
    since_mark '^state 7$' && return 0
    hold_steps 4 "$turn" "$fire"
    within_steps '^state 7$' 300 && return 0
    echo "shot $shots_fired missed"
  done
  fail "three shots along the floor and the match goes on"
}

# same_steps: the replay's steps are the first match's: the same state hash
# at every tick it played, and it played the match up to its decision.
same_steps() {
  awk '
    /^state 5$/ { matches++ }
    /^state 7$/ && matches == 1 && !decided { decided = last }
    /^step / { last = $2; if (matches == 1) live[$2] = $3 }
    /^replay / { played++; if (live[$2] != $3) { wrong++; if (!first) first = $2 } }
    END {
      printf "replay: %d steps played, first match decided at step %d\n", played, decided
      if (wrong) { printf "replay differs from the match from step %d on (%d steps)\n", first, wrong; exit 1 }
      if (played < decided) { print "replay ended before the decision"; exit 1 }
    }' "$plog" || fail "the replay is not the recorded match"
}

# heard: every sound effect asked for was started (none without a sample,
# none refused for want of a voice); the menu choices sounded, and the first
# match sounded its spawns, shots and the elimination.
heard() {
  awk '
    /^state 5$/ { matches++ }
    /^state 7$/ { over++ }
    /^sound / { started += $2; refused += $3; missing += $4; if ($5 == 12) choices++
                if (matches == 1 && !over) in_match += $2 }
    END {
      printf "sounds: %d started, %d refused, %d without a sample; %d menu choices, %d in the first match\n",
        started, refused, missing, choices, in_match
      exit !(refused == 0 && missing == 0 && choices >= 10 && in_match >= 6)
    }' "$plog" || fail "sounds missing"
}

# Two players on the keyboard: one takes a new profile named by typing, both
# change character; the arena with "1-Hit Elimination" played to its end, a
# rematch played to its end, New Game, then the first match's replay.
two_players() {
  mark
  start_game
  to_main_menu
  play_from_main_menu
  shot player_setup 0 0.15
  key slash 1
  grep -q '^setup 0 0 1$' "$plog" || wait_log '^setup 0 0 1$'
  grep -q '^setup 1 0 1$' "$plog" || wait_log '^setup 1 0 1$'
  shot two_joined 0 0.2
  # Player 1: Left from the first profile is "New Profile"; Fire opens the
  # name entry, typed in and confirmed by Enter (the typed characters are
  # queued in order before the Enter).
  key Left
  shot new_profile_choice 0 0.2
  press_for slash '^menu 31$'
  xdotool type --delay 200 --window "$win" Bob 2>/dev/null
  shot name_typed 0.3 0.45
  press_for Return '^state 3$'
  # Both take their profile, page to another character and get ready.
  key slash 1
  shot profiles_taken 0 0.2
  key Right d
  shot characters 0 0.2
  mark
  key slash 1
  grep -q '^setup 0 6 1$' "$plog" || wait_log '^setup 0 6 1$'
  grep -q '^setup 1 6 1$' "$plog" || wait_log '^setup 1 6 1$'
  shot two_ready 0 0.2
  press_for slash '^menu 1$'
  shot play_menu 0.3 0.45
  press_for slash '^menu 2$'
  shot presets 0.3 0.45
  press_for slash '^state 4$'
  wait_log '^level '
  local i
  for i in 1 2 3 4; do
    grep '^level ' "$plog" | tail -1 | grep -q '^level Paint Pit$' && break
    press_for Right '^level '
  done
  shot level_setup 0.1 0.35
  press_for slash '^state 5$'
  shot match 0.2 1
  play_to_the_end
  shot game_over 0.1 1
  # The winner's pane grows to the whole screen in 60 steps; then Fire.
  hold_steps 70
  shot game_over_full 0.1 1
  press_for slash '^state 6$'
  shot game_over_menu 0.05 0.5
  press_for slash '^state 5$'
  shot rematch 0.2 1
  # A rematch is the same match again: the same seed, the same first step.
  local firsts
  firsts="$(awk '/^state 5$/ { m++; f = 1 } /^step / && f { print $3; f = 0 }' "$plog" | sort -u | wc -l)"
  [ "$firsts" = 1 ] || fail "the rematch does not start as the first match did"
  play_to_the_end
  hold_steps 70
  press_for slash '^state 6$'
  key Down Down
  shot new_game_selected 0.05 0.5
  press_for slash '^state 3$'
  shot new_game 0 0.2
  press_for Escape '^state 2$'
  shot main_menu_again 0.3 0.45
  local replays first dialog t0
  replays="$(find "$home" -name '*.zqr' | sort)"
  [ "$(echo "$replays" | wc -l)" = 2 ] || fail "two matches, replays: $replays"
  first="$(echo "$replays" | head -1)"
  # "Play" is still selected: View Replay is three further down. The file
  # dialog holds the game until it closes: no tick sees the Fire released.
  key Down Down Down
  mark
  key_then_held slash
  t0="$SECONDS"
  while [ $((SECONDS - t0)) -lt "$wait_secs" ]; do
    dialog="$(xdotool search --onlyvisible --name '^Load Replay$' 2>/dev/null | head -1)"
    [ -n "$dialog" ] && break
    sleep 0.2
  done
  [ -n "$dialog" ] || fail "no file dialog within $wait_secs s"
  eval "$(xdotool getwindowgeometry --shell "$dialog")"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + 10))
  # The dialog lists the replays folder by name, the oldest first: Tab
  # leaves its location line and selects the first file, Shift+Tab goes
  # back to the list and Return opens the file. (The dialog is the
  # platform's: it has no probe; its keys are queued in order.)
  shot_win="$dialog" shot file_dialog 0.6 1
  xdotool key Tab; sleep 0.3
  xdotool key Home; sleep 0.3
  xdotool key shift+Tab; sleep 0.3
  shot_win="$dialog" shot file_chosen 0.6 1
  xdotool key Return
  wait_log '^state 8$'
  xdotool mousemove 900 1000
  shot replay 0.2 1
  # A replay stays on its last step until Escape.
  local live
  live="$(awk '/^state 5$/ { m++ } /^step / && m == 1 { n++ } END { print n }' "$plog")"
  # (It plays at the match's pace: bounded by its progress, not its length.)
  local played last=-1
  while played="$(grep -c '^replay ' "$plog")"; [ "$played" -lt "$live" ]; do
    kill -0 $pid 2>/dev/null || fail "the game ended during the replay"
    [ "$played" != "$last" ] && { last="$played"; t0="$SECONDS"; }
    [ $((SECONDS - t0)) -lt "$wait_secs" ] ||
      fail "the replay stands still at $played of $live steps for $wait_secs s"
    sleep 0.2
  done
  shot replay_end 0.1 1
  same_steps
  press_for Escape '^state 2$'
  shot after_replay 0.3 0.45
  # Escape left "View Replay" selected: Quit is two further down.
  quit_game
  heard
  grep -aq 'Bob' "$(find "$home" -name glz.profiles | head -1)" || fail "the typed profile was not saved"
}

# edges FILE: the mean brightness of the leftmost and the rightmost ten
# columns and of the top and bottom ten rows.
edges() {
  local w h
  w="$(identify -format %w "$1")"; h="$(identify -format %h "$1")"
  for g in "10x${h}+0+0" "10x${h}+$((w - 10))+0" "${w}x10+0+0" "${w}x10+0+$((h - 10))"; do
    convert "$1" -crop "$g" +repage -format '%[fx:mean] ' info:
  done
}

# Another window shape: the video options step the window from 960 by 540
# down to 640 by 480 (4:3), and the menus, player and level setup and a
# match fill the new window edge to edge (the screens crop the virtual
# screen's sides, they do not letterbox it).
window_shapes() {
  mark
  start_game
  to_main_menu
  key Down Up Up
  press_for slash '^menu 17$'
  # "Video" is the third of the options; its first choosable items are the
  # Display arrows, then the Resolution "<".
  key Down Down
  press_for slash '^menu 21$'
  shot video 0.3 0.45
  key Down Down
  press_for slash '^display 640 480$'
  local t0="$SECONDS"
  while :; do
    eval "$(xdotool getwindowgeometry --shell "$win")"
    [ "$WIDTH" = 640 ] && [ "$HEIGHT" = 480 ] && break
    [ $((SECONDS - t0)) -lt "$wait_secs" ] || fail "the window is ${WIDTH}x${HEIGHT}, not 640x480, within $wait_secs s"
    sleep 0.1
  done
  shot video_640x480 0.3 0.45
  press_for period '^menu 17$'
  press_for period '^menu 0$'
  shot main_menu_640x480 0.3 0.45
  # "Options" is still selected: Play is four up.
  key Up Up Up Up
  press_for slash '^state 3$'
  press_for slash '^setup 0 0 1$'
  key slash slash
  wait_log '^setup 0 6 1$'
  shot ready_640x480 0 0.2
  press_for slash '^menu 8$'
  press_for slash '^state 4$'
  wait_log '^level '
  shot level_setup_640x480 0.1 0.4
  press_for slash '^state 5$'
  hold_steps 30
  shot match_640x480 0.2 1
  local e f
  for f in "$shots"/*_640x480.png; do
    e="$(edges "$f")"
    [ "$(identify -format %wx%h "$f")" = 640x480 ] || fail "$(basename "$f") is not 640x480"
    # The menus' background and the level reach every edge: no black bar.
    for m in $e; do
      awk -v m="$m" 'BEGIN { exit !(m > 0.02) }' || fail "$(basename "$f") has a black edge: $e"
    done
  done
  press_for Escape '^state 6$'
  shot paused_640x480 0.05 0.5
  key Down Down
  press_for slash '^state 2$'
  quit_game
  grep -q '^display_width *= *640$' "$(find "$home" -name settings.ini | head -1)" || fail "the window size is not kept"
}

# ---- "wide": a 21:9 window, then resized mid-match and while paused ----
# The window opens at 1260 by 540 (resizable, from "settings.ini"): the menu
# logo shows whole at the top of the main menu. A one-player match is then
# resized to 1280 by 720 as it runs and to 720 by 540 while paused: the
# pane follows each shape, with no black band at any edge.

# warm_rows FILE Y0 Y1: the share of red-to-yellow pixels (the logo's
# letters; the menu background is blue) in rows Y0 to Y1 of the middle half.
warm_rows() {
  local w
  w="$(identify -format %w "$1")"
  convert "$1" -crop "$((w / 2))x$(($3 - $2))+$((w / 4))+$2" +repage -fx 'r > 0.6 && b < 0.4 ? 1 : 0' \
    -format '%[fx:mean]' info:
}
# resize_window W H: the window takes that size (as a player drags it).
resize_window() {
  local t0="$SECONDS"
  mark
  xdotool windowsize "$win" "$1" "$2"
  while :; do
    eval "$(xdotool getwindowgeometry --shell "$win")"
    [ "$WIDTH" = "$1" ] && [ "$HEIGHT" = "$2" ] && break
    [ $((SECONDS - t0)) -lt "$wait_secs" ] || fail "the window is ${WIDTH}x${HEIGHT}, not ${1}x${2}, within $wait_secs s"
    sleep 0.1
  done
  # The game has taken the new size once its probe log says so.
  wait_log "^display $1 $2\$"
}
# no_black_edge FILE LOW: every edge band brighter than LOW.
no_black_edge() {
  local e m
  e="$(edges "$1")"
  for m in $e; do
    awk -v m="$m" -v lo="$2" 'BEGIN { exit !(m > lo) }' || fail "$(basename "$1") has a black edge: $e"
  done
}
wide_window() {
  local cfg="$home/config/kvsoft/Glazwick"
  mkdir -p "$cfg"
  printf '[KVF]\nforce_resizable = true\ndisplay_width = 1260\ndisplay_height = 540\n' > "$cfg/settings.ini"
  mark
  start_game
  eval "$(xdotool getwindowgeometry --shell "$win")"
  [ "${WIDTH}x${HEIGHT}" = 1260x540 ] || fail "the window opened at ${WIDTH}x${HEIGHT}, not 1260x540"
  to_main_menu
  local f="$prev" logo_h
  # The logo is 110 virtual rows high, 144 rows of this window: both its
  # halves show, and nothing of it below.
  logo_h=$((110 * 1260 / 960))
  for band in "0 $((logo_h / 2))" "$((logo_h / 2)) $logo_h"; do
    awk -v m="$(warm_rows "$f" $band)" 'BEGIN { exit !(m > 0.02) }' || fail "the logo is cut at 21:9 (rows $band)"
  done
  awk -v m="$(warm_rows "$f" $((logo_h + 6)) $((logo_h + 40)))" 'BEGIN { exit !(m < 0.01) }' ||
    fail "the logo does not rest at the visible top"
  play_from_main_menu
  press_for slash '^setup 0 0 1$'
  key slash slash
  wait_log '^setup 0 6 1$'
  press_for slash '^menu 8$'
  press_for slash '^state 4$'
  wait_log '^level '
  press_for slash '^state 5$'
  hold_steps 30
  shot match_1260x540 0.2 1
  no_black_edge "$prev" 0.02
  resize_window 1280 720
  hold_steps 10
  shot match_1280x720 0.2 1
  no_black_edge "$prev" 0.02
  press_for Escape '^state 6$'
  shot paused_1280x720 0.05 0.5
  resize_window 720 540
  shot paused_720x540 0.05 0.5
  no_black_edge "$prev" 0.01
  [ "$(identify -format %wx%h "$prev")" = 720x540 ] || fail "the paused screen is not 720x540"
  key Down Down
  press_for slash '^state 2$'
  quit_game
}

# ---- "selection": the selection kept after a change and after a resize ----
# A resizable window at 960 by 540. Fire on a value's arrow steps it again
# and again (Player Stats' pages, the Video menu's window size, which
# changes the window itself); a resize by hand (4:3, then 21:9) keeps the
# selected item of the menu on screen. Screens at each shape are kept.

# selected_now: the last "selected" line of the probe log.
selected_now() { grep '^selected ' "$plog" | tail -1; }
# keeps_selection WANT WHAT: the menu's selection is still WANT ("selected
# <menu> <caption>") after WHAT, and no line since the mark dropped it. A
# press of Home (bound to nothing) first: the ticks that saw it down and up
# came after the one that processed the menu in its new state.
keeps_selection() {
  key Home
  [ "$(selected_now)" = "$1" ] || fail "after $2 the selection is '$(selected_now)', not '$1'"
  ! tail -n +$((seen + 1)) "$plog" | grep -q '^selected [0-9]* -$' || fail "$2 dropped the selection for a while"
}
selection_kept() {
  local cfg="$home/config/kvsoft/Glazwick"
  mkdir -p "$cfg"
  printf '[KVF]\nforce_resizable = true\n' > "$cfg/settings.ini"
  mark
  start_game
  to_main_menu
  select_item 0 "Player Stats"
  press_for slash '^menu 24$'
  # Opened by Fire: its first item, the page's "<", comes selected.
  select_item 24 ">" Down
  shot stats_960x540 0.3 0.45
  local page
  for page in 1 2 3; do
    mark
    key slash
    keeps_selection "selected 24 >" "paging by Fire ($page)"
  done
  resize_window 1024 768
  keeps_selection "selected 24 >" "a resize to 1024x768"
  shot stats_1024x768 0.3 0.45
  resize_window 1260 540
  keeps_selection "selected 24 >" "a resize to 1260x540"
  shot stats_1260x540 0.3 0.45
  press_for period '^menu 0$'
  select_item 0 Options
  press_for slash '^menu 17$'
  select_item 17 Video
  press_for slash '^menu 21$'
  # The Display arrows first, then the Resolution "<": 1260 by 540 (no size
  # offered) steps to 960 by 540, then to 640 by 480.
  select_item 21 "<" Down
  key Down Down
  [ "$(selected_now)" = "selected 21 <" ] || fail "not on the Resolution '<' ($(selected_now))"
  mark
  key slash
  wait_log '^display 960 540$'
  keeps_selection "selected 21 <" "the window stepped to 960x540"
  mark
  key slash
  wait_log '^display 640 480$'
  keeps_selection "selected 21 <" "the window stepped to 640x480"
  shot video_640x480 0.3 0.45
  resize_window 1024 768
  keeps_selection "selected 21 <" "a resize of the Video menu to 1024x768"
  shot video_1024x768 0.3 0.45
  press_for period '^menu 17$'
  press_for period '^menu 0$'
  quit_game
}

case "$mode" in
  selection) selection_kept;;
  wide) wide_window;;
  shapes) window_shapes;;
  two) two_players;;
  local) local_match;;
  fulldisk) full_disk_match;;
  four) four_players;;
  warm) first_and_warm;;
  *) fail "unknown mode $mode";;
esac
echo "drive $mode ok: $n screens"
