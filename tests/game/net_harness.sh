# Bash functions for driving several real game processes at once, each on
# its own private X server (so keys sent to one display reach that game
# alone), each with a fresh home, silent audio and its own probe log.
# Source this file from a scenario script.
#
#   nh_init BIN SHOTS PORT    checks the tools (without them: "skipped", exit 0),
#                             makes the work directory and installs the cleanup
#                             (every game and X server ends with the script).
#                             Screenshots go under SHOTS; every game of the
#                             script uses PORT (GLZ_PROBE_PORT).
#   nh_pick_port BASE         a free UDP port near BASE (for PORT, before nh_init)
#   nh_start NAME [VAR=VALUE ...]
#                             starts game NAME on a new X server with a fresh
#                             home and the extra environment; returns once it
#                             shows the main menu. Its probe log is $(nh_log NAME).
#                             It runs in NH_RUN[NAME] when set (a tree of its
#                             own), else in NH_SRC.
#   nh_key NAME KEY ...       each key pressed until a tick of the game saw it
#                             down, released until a tick saw it up
#                             (tests/game/drive_keys.sh): no press is lost, and
#                             what the game did with it is logged on return
#   nh_hold NAME SECONDS KEY ...  the keys held together for SECONDS worth of
#                             the game's match steps (60 a second), counted
#                             from the tick that saw them down
#   nh_down NAME KEY ... / nh_up NAME KEY ...   press or release keys, until a
#                             tick saw them so
#   nh_together CMD ...       runs the command strings at once, waits for them
#                             (never a bare `wait`: it would wait for the games)
#   nh_pace VAR MS            moves the deadline in VAR (seconds, as date
#                             +%s.%N prints) on by MS ms and sleeps until it:
#                             a loop paced as a hand types or presses
#   nh_type NAME TEXT         types TEXT into the game's text field
#   nh_type_field NAME TEXT   the same into a field just opened (after the mark),
#                             until the field reads what it held then followed by
#                             TEXT (probe "entry"); fails at once when it reads
#                             anything else
#   nh_field NAME             the text of the newest "entry" line (the field or
#                             chat line being typed)
#   nh_chat_open NAME         T held until the chat line opens (an "entry 2"
#                             line), then released
#   nh_chat NAME TEXT         the chat line opened, TEXT typed until the line
#                             reads it, Return: the line is sent
#   nh_join_report NAME       NAME's newest join line and what its address field
#                             read before it
#   nh_joined NAME            until the client menu opens after the mark; a failed
#                             join fails at once with nh_join_report
#   nh_mark NAME              later waits look only at probe lines after now
#   nh_wait NAME ERE [SECONDS]  until a probe line after the mark matches the
#                             extended regular expression (SECONDS, default 30,
#                             scaled by $NH_SLOW); fails the script on time-out
#   nh_count NAME ERE         probe lines (whole log) matching ERE
#   nh_now NAME KIND          the newest value of a probe line kind (state, menu)
#   nh_at NAME KIND VALUE [SECONDS]  until that value reads VALUE (it may already)
#   nh_shot NAME LABEL LOW HIGH [CHECK]  a screenshot, kept as SHOTS/NN_NAME_LABEL.png,
#                             taken once a frame was drawn after the game's
#                             last screen line (probe "drawn"), polled until it shows more than a few colours, a
#                             mean brightness (0..1) within LOW..HIGH, and a
#                             change from NAME's previous screenshot; with
#                             CHECK (a fifth argument), also until the command
#                             CHECK FILE succeeds
#   nh_to_main_menu NAME      title, then the main menu (nothing when there)
#   nh_selected NAME          the caption of the selected menu item ("-": none)
#   nh_select NAME CAPTION [KEY]  KEY (Down) until CAPTION is selected
#   nh_choose NAME CAPTION [KEY]  the same, then Fire ("slash")
#   nh_host_lan NAME ID       main menu -> Netplay -> LAN Play (network id ID
#                             typed when asked) -> Host Game: the host menu
#   nh_join_lan NAME ID [ADDRESS]  the same path -> Join Game -> ADDRESS
#                             (127.0.0.1) typed (nh_type_field) -> Return
#   nh_lan_menu NAME ID       main menu to the LAN menu only
#   nh_to_player_setup NAME   "Play" of the host or client menu: player setup
#   nh_player NAME FIRE [RIGHTS]  a local player joins with key FIRE on the
#                             controller it belongs to, takes the first profile,
#                             steps RIGHTS characters to the right (with that
#                             controller's Right key) and is ready; waits for the
#                             network game's answers at every step
#   nh_to_level_setup MASTER PRESET  the master's Next from player setup (Fire
#                             of a ready player), Quick Play, the preset: level setup
#   nh_quit NAME              "Quit" on the main menu, and exit code 0
#   nh_close NAME             asks the window to close (as a window manager
#                             would) and expects exit code 0
#   nh_alive NAME             true while the game runs
#   nh_steps NAME             prints "MATCH:TICK HASH" lines of its match steps
#                             (MATCH counts the matches of the run from 1, or of
#                             its probe log after line NH_STEPS_FROM[NAME] when set)
#   nh_compare_steps MIN NAME ...  every tick simulated by all the named games
#                             has the same hash in each, and at least MIN such
#                             ticks exist; reports the first differing tick
#   nh_wait_quiet NAME ERE [SECONDS]  nh_wait that returns false on time-out
#   nh_wait_exit NAME         until the game ends; fails unless exit code 0 and
#                             no sanitizer report in its output
#   nh_say TEXT               TEXT with the seconds since nh_init
#   nh_fail TEXT              prints TEXT, the tails of every log and a
#                             screenshot of every game's screen, exits 1
#
# Settings (environment or shell variables): NH_FAIL_HOOK a command nh_fail
# runs first (a drive's account of what went wrong); NH_CLOSER the window-closing
# helper for nh_close (tests/game/close_window.cpp); NH_SLOW the factor of
# every time-out (by default 4 for a sanitizer build, else 1); NH_KEEP kept
# work directory (homes, probe logs, outputs); NH_SRC the directory the games
# run in (the source tree).
#
# Keys: controller 1 is the arrows, "period" Jump, "slash" Fire; controller 2
# W/S/A/D, q, 1; controller 3 T/G/F/H, r, 4; controller 4 I/K/J/L, u, 7.
# Escape pauses a match; Return on a text field confirms it; "t" opens the
# chat line of a network client.

NH_SLOW="${NH_SLOW:-}"
NH_SRC="${NH_SRC:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
source "$(dirname "${BASH_SOURCE[0]}")/drive_keys.sh"
# The key presses of drive_keys.sh reach the game NH_CUR.
NH_CUR=""
dk_xdotool() { nh_x "$NH_CUR" xdotool "$@"; }
dk_alive() { nh_alive "$NH_CUR"; }
dk_fail() { nh_fail "$NH_CUR: $*"; }
# The bound of a wait for a tick to see a key (a game loading a match may
# hold its ticks for a while).
NH_KEY_SECS=120
declare -A NH_PID NH_XPID NH_DISPLAY NH_HOME NH_WIN NH_FROM NH_PREV NH_LOGFILE NH_RUN NH_STEPS_FROM
NH_NAMES=()
NH_SHOT_N=0

nh_init() {
  NH_BIN="$1"; NH_SHOTS="$2"; NH_PORT="$3"
  local t
  for t in Xvfb xdotool import convert identify compare; do
    command -v "$t" >/dev/null || { echo "$t missing: skipped"; exit 0; }
  done
  # The sanitizer build is several times slower: every wait scales.
  if [ -z "$NH_SLOW" ]; then
    NH_SLOW=1
    if readelf -d "$NH_BIN" 2>/dev/null | grep -q 'libasan'; then NH_SLOW=4; fi
  fi
  mkdir -p "$NH_SHOTS"
  # The homes and logs beside the screenshots, in this build's own tree:
  # nothing that tidies the shared temporary directory can take them mid-run.
  NH_DIR="$(mktemp -d "$(cd "$NH_SHOTS/.." && pwd)/.nh_work.XXXXXX")"
  rm -f "$NH_SHOTS"/*.png
  NH_PRELOAD=""
  local drv
  for drv in /usr/lib/x86_64-linux-gnu/dri/swrast_dri.so; do [ -r "$drv" ] && NH_PRELOAD="$drv"; done
  NH_MAIN_PID="$BASHPID"
  trap nh_cleanup EXIT
  trap "exit 1" INT TERM
  NH_T0="$(date +%s.%N)"
}

# nh_pick_port BASE: prints a UDP port nobody on this machine is bound to,
# BASE plus a random multiple of 10 (below 32768, under the kernel's
# ephemeral ports), so that test runs side by side in other checkouts do not
# meet on one port; BASE itself without `ss` to look.
nh_pick_port() {
  local base="$1" p i
  command -v ss >/dev/null || { echo "$base"; return; }
  for i in $(seq 1 50); do
    p=$((base + 10 * (RANDOM % 500)))
    [ "$p" -lt 32768 ] || continue
    [ -z "$(ss -Huan "( sport = :$p )" 2>/dev/null)" ] && { echo "$p"; return; }
  done
  echo "$base"
}

nh_elapsed() { awk -v a="$NH_T0" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }'; }
nh_say() { echo "[$(nh_elapsed)s] $*"; }

nh_cleanup() {
  # Only the script itself: a failing nh_together command ends its own
  # subshell, not the games.
  [ "$BASHPID" = "$NH_MAIN_PID" ] || return 0
  local n pids=()
  for n in "${NH_NAMES[@]}"; do
    [ -n "${NH_PID[$n]:-}" ] && kill -9 "${NH_PID[$n]}" 2>/dev/null && pids+=("${NH_PID[$n]}")
  done
  for n in "${NH_NAMES[@]}"; do
    [ -n "${NH_XPID[$n]:-}" ] && kill "${NH_XPID[$n]}" 2>/dev/null && pids+=("${NH_XPID[$n]}")
  done
  # Only what was killed here: a bare wait would also wait for any other
  # child a drive started and never ended.
  [ "${#pids[@]}" -eq 0 ] || wait "${pids[@]}" 2>/dev/null
  [ -n "${NH_KEEP:-}" ] || rm -rf "$NH_DIR"
}

nh_fail() {
  echo "FAIL [$(nh_elapsed)s]: $*"
  local n
  # A drive's own account of the failure first (NH_FAIL_HOOK: a command).
  [ -z "${NH_FAIL_HOOK:-}" ] || "$NH_FAIL_HOOK"
  for n in "${NH_NAMES[@]}"; do
    grep -q '^join ' "${NH_LOGFILE[$n]}" 2>/dev/null && echo "---- $(nh_join_report "$n")"
  done
  for n in "${NH_NAMES[@]}"; do
    echo "---- $n: probe log (last 25 lines but steps and delays; $(grep -c '^step ' "${NH_LOGFILE[$n]}" 2>/dev/null) steps) ----"
    grep -Ev '^(step|delay) ' "${NH_LOGFILE[$n]}" 2>/dev/null | tail -25
    echo "---- $n: output (last 25) ----"; tail -25 "${NH_HOME[$n]}/run.log" 2>/dev/null
    if nh_alive "$n" && nh_x "$n" import -window root "$NH_SHOTS/failure_$n.png" 2>/dev/null; then
      echo "---- $n: screenshot at the failure: $NH_SHOTS/failure_$n.png"
    fi
  done
  exit 1
}

nh_log() { echo "${NH_LOGFILE[$1]}"; }
nh_alive() { [ -n "${NH_PID[$1]:-}" ] && kill -0 "${NH_PID[$1]}" 2>/dev/null; }
nh_x() { DISPLAY="${NH_DISPLAY[$1]}" "${@:2}"; }

# A private X server; its display number comes back through -displayfd.
nh_start_x() {
  local name="$1" f="$NH_DIR/$1.display" i
  # A name started again (its game has ended) ends its old server first:
  # a server left running would be one the cleanup no longer knows.
  if [ -n "${NH_XPID[$name]:-}" ]; then
    kill "${NH_XPID[$name]}" 2>/dev/null
    wait "${NH_XPID[$name]}" 2>/dev/null
    NH_XPID[$name]=""
  fi
  rm -f "$f"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$f" >"$NH_DIR/$name.xvfb.log" 2>&1 &
  NH_XPID[$name]=$!
  for i in $(seq 1 100); do
    [ -s "$f" ] && grep -q . "$f" && break
    kill -0 "${NH_XPID[$name]}" 2>/dev/null || nh_fail "Xvfb for $name did not start: $(cat "$NH_DIR/$name.xvfb.log")"
    sleep 0.1
  done
  NH_DISPLAY[$name]=":$(head -1 "$f" | tr -dc 0-9)"
  [ "${NH_DISPLAY[$name]}" != ":" ] || nh_fail "no display for $name"
}

nh_start() {
  local name="$1"; shift
  local home="$NH_DIR/$name" i
  mkdir -p "$home"
  NH_NAMES+=("$name")
  NH_HOME[$name]="$home"
  NH_LOGFILE[$name]="$home/probe.log"
  NH_FROM[$name]=0
  NH_PREV[$name]=""
  : >"${NH_LOGFILE[$name]}"
  echo 'pcm.!default { type null }' >"$home/asound.conf"
  printf "[audio]\ndriver = openal\n" >"$home/.allegro5rc"
  nh_start_x "$name"
  (
    cd "${NH_RUN[$name]:-$NH_SRC}" 2>/dev/null || true
    export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data"
    export ALSA_CONFIG_PATH="$home/asound.conf" ALSOFT_DRIVERS=null
    export DISPLAY="${NH_DISPLAY[$name]}" GLZ_PROBE_LOG="${NH_LOGFILE[$name]}" GLZ_PROBE_PORT="$NH_PORT"
    export ASAN_OPTIONS="${ASAN_OPTIONS:-}:verify_asan_link_order=0" LD_PRELOAD="$NH_PRELOAD"
    local v
    for v in "$@"; do export "$v"; done
    exec "$NH_BIN" >"$home/run.log" 2>&1
  ) &
  NH_PID[$name]=$!
  NH_WIN[$name]=""
  # Bounded generously: on a machine loaded by another suite a start-up
  # has taken over 30 s; a game that ends is seen at once.
  local t0="$SECONDS"
  while [ $((SECONDS - t0)) -lt $((120 * NH_SLOW)) ]; do
    NH_WIN[$name]="$(nh_x "$name" xdotool search --onlyvisible --name '^Glazwick$' 2>/dev/null | head -1)"
    [ -n "${NH_WIN[$name]}" ] && break
    nh_alive "$name" || nh_fail "$name ended during start-up"
    sleep 0.25
  done
  [ -n "${NH_WIN[$name]}" ] || nh_fail "$name: no window within $((120 * NH_SLOW)) s"
  # The pointer out of the window: the mouse chooses nothing.
  nh_x "$name" xdotool mousemove 1270 1010
  nh_say "$name started on ${NH_DISPLAY[$name]}"
  # On to the main menu at once: a title left while other games start
  # would play its demo.
  nh_to_main_menu "$name"
}

nh_key() {
  local name="$1" k; shift
  NH_CUR="$name"
  for k in "$@"; do dk_press "${NH_LOGFILE[$name]}" "${NH_WIN[$name]}" "$NH_KEY_SECS" "$k"; done
}

# nh_key_last NAME KEY: KEY pressed until a tick saw it down, then released
# without waiting: for a press that ends the game.
nh_key_last() {
  local from
  NH_CUR="$1"
  from="$(wc -l <"${NH_LOGFILE[$1]}")"
  nh_x "$1" xdotool keydown --window "${NH_WIN[$1]}" "$2" 2>/dev/null
  dk_wait_keys "${NH_LOGFILE[$1]}" "$from" 1 "$NH_KEY_SECS" "$(dk_name "$2")"
  nh_x "$1" xdotool keyup --window "${NH_WIN[$1]}" "$2" 2>/dev/null
}

# nh_together CMD ...: the commands (strings) run at the same time; returns
# when all have ended, failing when one failed.
nh_pace() {
  local -n nh_deadline="$1"
  nh_deadline="$(awk -v t="$nh_deadline" -v ms="$2" 'BEGIN { printf "%.3f", t + ms / 1000 }')"
  sleep "$(awk -v t="$nh_deadline" -v now="$(date +%s.%N)" 'BEGIN { d = t - now; printf "%.3f", (d > 0 ? d : 0) }')"
}

nh_together() {
  local pids=() c p rc=0
  for c in "$@"; do eval "$c" & pids+=($!); done
  for p in "${pids[@]}"; do wait "$p" || rc=1; done
  [ "$rc" = 0 ] || nh_fail "one of: $*"
}

nh_down() { local name="$1"; shift; NH_CUR="$name"; dk_down "${NH_LOGFILE[$name]}" "${NH_WIN[$name]}" "$NH_KEY_SECS" "$@"; }
nh_up() { local name="$1"; shift; NH_CUR="$name"; dk_up "${NH_LOGFILE[$name]}" "${NH_WIN[$name]}" "$NH_KEY_SECS" "$@"; }

# nh_step_count NAME: the match steps NAME has logged.
nh_step_count() { grep -c '^step ' "${NH_LOGFILE[$1]}"; }

# nh_hold_steps NAME N KEY ...: the keys held for N more of NAME's match steps.
nh_hold_steps() {
  local name="$1" n="$2" target t0="$SECONDS"
  shift 2
  [ $# = 0 ] || nh_down "$name" "$@"
  target=$(($(nh_step_count "$name") + n))
  while [ "$(nh_step_count "$name")" -lt "$target" ]; do
    nh_alive "$name" || nh_fail "$name ended during a match"
    [ $((SECONDS - t0)) -lt $((60 * NH_SLOW)) ] ||
      nh_fail "$name: the match does not step ($(nh_step_count "$name") steps, waiting for $target)"
    sleep 0.05
  done
  [ $# = 0 ] || nh_up "$name" "$@"
}

nh_hold() {
  local name="$1" secs="$2"; shift 2
  nh_hold_steps "$name" "$(awk -v s="$secs" 'BEGIN { printf "%d", s * 60 }')" "$@"
}

# The typed characters are queued in order: a key pressed after them (Return)
# comes after them.
nh_type() {
  nh_x "$1" xdotool type --window "${NH_WIN[$1]}" --delay 60 "$2" 2>/dev/null
}

nh_field() { grep '^entry ' "${NH_LOGFILE[$1]}" | tail -1 | cut -d' ' -f3-; }

# Every state the field passes through while TEXT is typed begins what it
# should end as: anything else (a stray character, one lost) is never mended
# by waiting, and confirming it would join or name something else.
nh_type_field() {
  local name="$1" text="$2" want got t0="$SECONDS"
  nh_wait "$name" '^entry [0-9]+ '
  want="$(nh_field "$name")$text"
  nh_type "$name" "$text"
  while got="$(nh_field "$name")"; [ "$got" != "$want" ]; do
    [ "${want:0:${#got}}" = "$got" ] || nh_fail "$name: the field reads '$got' where '$want' was typed"
    [ $((SECONDS - t0)) -lt $((30 * NH_SLOW)) ] || nh_fail "$name: the field reads '$got', not yet '$want'"
    nh_alive "$name" || nh_fail "$name ended while typing"
    sleep 0.05
  done
}

# The chat line opens at the tick that saw T down; the key then stays down
# for as long as a player's press lasts (the sleep is the press, not a wait
# for the game), then is released: the chat key, once taken, shows as
# released in the "keys" lines at once, so its release has nothing to wait
# for.
nh_chat_open() {
  nh_mark "$1"
  nh_down "$1" t
  nh_wait "$1" '^entry 2 '
  sleep 0.1
  nh_x "$1" xdotool keyup --window "${NH_WIN[$1]}" t
}

nh_chat() {
  nh_chat_open "$1"
  nh_type "$1" "$2"
  nh_wait "$1" "^entry 2 $2\$"
  nh_key "$1" Return
}

# What the address field read when the newest join began: the newest
# "entry" line before its "join" line.
nh_join_report() {
  awk -v name="$1" '
    $1 == "entry" { sub(/^entry [0-9]+ /, ""); field = $0; next }
    $1 == "join" { line = $0; read = field }
    END { printf "%s: %s; the address field read \"%s\"\n", name, line ? line : "no join", read }' \
    "${NH_LOGFILE[$1]}"
}

nh_joined() {
  local name="$1" t0="$SECONDS"
  while [ $((SECONDS - t0)) -lt $((30 * NH_SLOW)) ]; do
    tail -n +"$((NH_FROM[$name] + 1))" "${NH_LOGFILE[$name]}" | grep -Eq '^menu 27$' && return 0
    tail -n +"$((NH_FROM[$name] + 1))" "${NH_LOGFILE[$name]}" | grep -Eq '^join 0 ' &&
      nh_fail "$name: the join failed: $(nh_join_report "$name")"
    nh_alive "$name" || nh_fail "$name ended while joining"
    sleep 0.1
  done
  nh_fail "$name: no client menu after probe line ${NH_FROM[$name]} within $((30 * NH_SLOW)) s"
}

nh_mark() { NH_FROM[$1]="$(wc -l <"${NH_LOGFILE[$1]}")"; }

# nh_wait_quiet NAME ERE SECONDS: the same without failing; false on time-out.
nh_wait_quiet() {
  local name="$1" ere="$2" secs="${3:-30}" i
  for ((i = 0; i < secs * NH_SLOW * 10; i++)); do
    tail -n +"$((NH_FROM[$name] + 1))" "${NH_LOGFILE[$name]}" | grep -Eq -- "$ere" && return 0
    sleep 0.1
  done
  return 1
}

nh_wait() {
  local name="$1" ere="$2" secs="${3:-30}" t0="$SECONDS"
  while [ $((SECONDS - t0)) -lt $((secs * NH_SLOW)) ]; do
    tail -n +"$((NH_FROM[$name] + 1))" "${NH_LOGFILE[$name]}" | grep -Eq -- "$ere" && return 0
    nh_alive "$name" || nh_fail "$name ended while waiting for '$ere'"
    sleep 0.1
  done
  nh_fail "$name: no '$ere' after probe line ${NH_FROM[$name]} within $((secs * NH_SLOW)) s"
}

# nh_now NAME KIND: the value of the newest "KIND ..." probe line (state, menu).
nh_now() { grep "^$2 " "${NH_LOGFILE[$1]}" | tail -1 | cut -d' ' -f2-; }

# nh_at NAME KIND VALUE [SECONDS]: until the newest KIND line reads VALUE
# (it may already); fails on time-out.
nh_at() {
  local name="$1" kind="$2" value="$3" secs="${4:-30}" t0="$SECONDS"
  while [ $((SECONDS - t0)) -lt $((secs * NH_SLOW)) ]; do
    [ "$(nh_now "$name" "$kind")" = "$value" ] && return 0
    nh_alive "$name" || nh_fail "$name ended while waiting for $kind $value"
    sleep 0.1
  done
  nh_fail "$name: $kind is $(nh_now "$name" "$kind"), not $value, after $((secs * NH_SLOW)) s"
}

nh_count() { grep -Ec -- "$2" "${NH_LOGFILE[$1]}"; }

nh_shot() {
  local name="$1" label="$2" lo="$3" hi="$4" check="${5:-}" attempt colours mean ok=0 f
  NH_SHOT_N=$((NH_SHOT_N + 1))
  f="$NH_SHOTS/$(printf %02d $NH_SHOT_N)_${name}_$label.png"
  local X Y WIDTH HEIGHT SCREEN WINDOW prev="${NH_PREV[$name]}" t0="$SECONDS"
  nh_drawn "$name" "'$label'"
  for attempt in $(seq 1 $((40 * NH_SLOW))); do
    nh_alive "$name" || nh_fail "$name ended before '$label'"
    eval "$(nh_x "$name" xdotool getwindowgeometry --shell "${NH_WIN[$name]}")"
    nh_x "$name" import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$f" 2>/dev/null ||
      nh_fail "$name: no screenshot '$label'"
    colours="$(identify -format %k "$f")"
    mean="$(convert "$f" -format '%[fx:mean]' info:)"
    if [ "$colours" -gt 8 ] && awk -v m="$mean" -v lo="$lo" -v hi="$hi" 'BEGIN { exit !(m >= lo && m <= hi) }' &&
      { [ -z "$prev" ] || [ "$(compare -metric AE "$prev" "$f" null: 2>&1 | cut -d' ' -f1)" != 0 ]; } &&
      { [ -z "$check" ] || "$check" "$f"; }; then
      ok=1
      break
    fi
    sleep 0.25
  done
  [ "$ok" = 1 ] || nh_fail "$name '$label': $colours colours, brightness $mean, expected $lo to $hi and a change${check:+ and $check}"
  NH_PREV[$name]="$f"
  nh_say "$name $label: $colours colours, brightness $mean"
}

# nh_drawn NAME WHAT: until a frame was drawn after NAME's last screen line.
nh_drawn() {
  local name="$1" t0="$SECONDS"
  until awk '/^(state|menu|display|selected|level|setup|entry|message|keys|bound) / { c = NR } /^drawn$/ { d = NR }
             END { exit !(d > c) }' "${NH_LOGFILE[$name]}"; do
    nh_alive "$name" || nh_fail "$name ended before $2 was drawn"
    [ $((SECONDS - t0)) -lt $((30 * NH_SLOW)) ] ||
      nh_fail "$name: no frame drawn for $2 within $((30 * NH_SLOW)) s ('drawn' after the last screen line)"
    sleep 0.05
  done
}

# The title (once its screen runs: a press during start-up would go to no
# screen), then the main menu. A title left alone long enough (its credits
# scrolled by while other games started) plays a demo, which Escape ends;
# Return is pressed again only when the title, having seen it, did not take
# it because a demo had begun.
nh_to_main_menu() {
  local try
  [ "$(nh_now "$1" state)" = 2 ] && return 0 # there already (nh_start)
  nh_wait "$1" '^state 1$' 30
  for try in 1 2 3; do
    if [ "$(nh_now "$1" state)" = 8 ]; then
      nh_say "$1: a demo runs; Escape"
      nh_key "$1" Escape
      nh_at "$1" state 1
    fi
    nh_mark "$1"
    nh_key "$1" Return
    tail -n +"$((NH_FROM[$1] + 1))" "${NH_LOGFILE[$1]}" | grep -Eq '^state (9|2)$' && break
  done
  nh_at "$1" state 2
  nh_say "$1 on the main menu"
}

# The caption of the selected item of the menu on screen ("-" for none).
nh_selected() { grep '^selected ' "${NH_LOGFILE[$1]}" | tail -1 | cut -d' ' -f3-; }

# nh_select NAME CAPTION [KEY]: KEY (Down) until the item CAPTION is selected.
# Each press is seen (nh_key), so each moves the selection once.
nh_select() {
  local name="$1" caption="$2" key="${3:-Down}" i
  for i in $(seq 1 12); do
    [ "$(nh_selected "$name")" = "$caption" ] && return 0
    nh_key "$name" "$key"
  done
  nh_fail "$name: '$caption' never selected (at '$(nh_selected "$name")')"
}

# nh_choose NAME CAPTION [KEY]: selects the item and activates it with Fire.
nh_choose() {
  nh_select "$@"
  nh_mark "$1"
  nh_key "$1" slash
}

nh_lan_menu() {
  local name="$1" id="$2"
  nh_choose "$name" Netplay
  nh_wait "$name" '^menu 9$'
  nh_choose "$name" "LAN Play"
  nh_wait "$name" '^menu (13|23)$'
  if tail -n +"$((NH_FROM[$name] + 1))" "${NH_LOGFILE[$name]}" | grep -q '^menu 23$'; then
    # No network id yet: typed, confirmed with Return. OK always leads to
    # the online menu; Back twice returns to Netplay.
    nh_type_field "$name" "$id"
    nh_mark "$name"
    nh_key "$name" Return
    nh_wait "$name" '^menu 10$'
    nh_mark "$name"
    nh_key "$name" period
    nh_wait "$name" '^menu 23$'
    nh_mark "$name"
    nh_key "$name" period
    nh_wait "$name" '^menu 9$'
    nh_choose "$name" "LAN Play"
    nh_wait "$name" '^menu 13$'
  fi
}

nh_host_lan() {
  local name="$1"
  nh_lan_menu "$name" "$2"
  nh_choose "$name" "Host Game"
  nh_wait "$name" '^menu 25$' 20
  nh_wait "$name" '^message Server is now open\.$'
  nh_say "$name hosts a LAN game"
}

# Ends with the address confirmed; the caller waits for the outcome (the
# client menu 27, or a refusal).
nh_join_lan() {
  local name="$1" address="${3:-127.0.0.1}"
  nh_lan_menu "$name" "$2"
  nh_choose "$name" "Join Game"
  nh_wait "$name" '^menu 15$'
  nh_type_field "$name" "$address"
  nh_mark "$name"
  nh_key "$name" Return
}

# "Play" of the host or the client menu.
nh_to_player_setup() {
  nh_choose "$1" Play
  nh_wait "$1" '^state 3$'
}

# The master's Next from player setup (Fire of a ready player), a quick-play
# preset, level setup.
nh_to_level_setup() {
  local master="$1" preset="$2"
  nh_mark "$master"
  nh_key "$master" slash
  nh_wait "$master" '^menu 1$'
  nh_choose "$master" "Quick Play"
  nh_wait "$master" '^menu 2$'
  nh_choose "$master" "$preset"
  nh_wait "$master" '^state 4$'
}

# nh_player NAME FIRE [RIGHTS]: the right key of FIRE's controller.
nh_player() {
  local name="$1" fire="$2" rights="${3:-0}" right slot i
  case "$fire" in
    slash) right=Right;; 1) right=d;; 4) right=h;; 7) right=l;;
    *) nh_fail "nh_player: unknown Fire key $fire";;
  esac
  nh_mark "$name"
  nh_key "$name" "$fire"
  nh_wait "$name" '^setup [0-9]+ 0 1$'
  slot="$(tail -n +"$((NH_FROM[$name] + 1))" "${NH_LOGFILE[$name]}" | grep -Em1 '^setup [0-9]+ 0 1$' | cut -d' ' -f2)"
  nh_mark "$name"
  nh_key "$name" "$fire"
  nh_wait "$name" "^setup $slot 4 1$"
  for ((i = 0; i < rights; i++)); do
    nh_mark "$name"
    nh_key "$name" "$right"
    nh_wait "$name" "^setup $slot 4 1$"
  done
  nh_mark "$name"
  nh_key "$name" "$fire"
  nh_wait "$name" "^setup $slot 6 1$"
  NH_SLOT="$slot"
  nh_say "$name: a player in slot $slot is ready"
}

nh_wait_exit() {
  local name="$1" rc t0="$SECONDS"
  while nh_alive "$name" && [ $((SECONDS - t0)) -lt $((30 * NH_SLOW)) ]; do sleep 0.25; done
  nh_alive "$name" && nh_fail "$name did not end within $((30 * NH_SLOW)) s"
  wait "${NH_PID[$name]}"; rc=$?
  NH_PID[$name]=""
  [ "$rc" -eq 0 ] || nh_fail "$name: exit code $rc"
  ! grep -Eq 'ERROR: (Address|Leak)Sanitizer|runtime error:' "${NH_HOME[$name]}/run.log" ||
    nh_fail "$name: the sanitizers reported"
  nh_say "$name ended with exit code 0"
}

nh_quit() {
  nh_at "$1" menu 0
  nh_select "$1" Quit
  nh_key_last "$1" slash
  nh_wait_exit "$1"
}

nh_close() {
  [ -n "${NH_CLOSER:-}" ] || nh_fail "nh_close needs NH_CLOSER"
  nh_x "$1" "$NH_CLOSER" Glazwick 20 >/dev/null 2>&1 || nh_fail "$1: window not found to close"
  nh_wait_exit "$1"
}

# A match's ticks rise step by step; a tick that does not rise starts the next match.
nh_steps() {
  tail -n +"$((${NH_STEPS_FROM[$1]:-0} + 1))" "${NH_LOGFILE[$1]}" |
    awk '$1 == "step" { if (!m || $2 <= last) m++; last = $2; print m ":" $2, $3 }'
}

# A game's steps of one match follow each other tick by tick: none skipped
# or run twice.
nh_check_ticks() {
  local gap
  gap="$(awk -F'[: ]' '$1 == m && $2 != last + 1 { print $1 ":" $2 " after " last; exit }
                       { m = $1; last = $2 }' "$NH_DIR/steps.$1")"
  [ -z "$gap" ] || nh_fail "$1: steps not consecutive at match:tick $gap"
}

nh_compare_steps() {
  local min="$1" first="$2" n common bad
  shift 2
  nh_steps "$first" >"$NH_DIR/steps.$first"
  nh_check_ticks "$first"
  sort -k1,1 "$NH_DIR/steps.$first" >"$NH_DIR/sorted.$first"
  for n in "$@"; do
    nh_steps "$n" >"$NH_DIR/steps.$n"
    nh_check_ticks "$n"
    sort -k1,1 "$NH_DIR/steps.$n" >"$NH_DIR/sorted.$n"
    common="$(join "$NH_DIR/sorted.$first" "$NH_DIR/sorted.$n" | wc -l)"
    bad="$(join "$NH_DIR/sorted.$first" "$NH_DIR/sorted.$n" | awk '$2 != $3' | sort -t: -k1,1n -k2,2n | head -1)"
    [ -z "$bad" ] || nh_fail "$first and $n differ first at match:tick hash hash: $bad"
    [ "$common" -ge "$min" ] || nh_fail "$first and $n share only $common steps (at least $min expected)"
    nh_say "$first and $n: $common common steps, equal hashes"
  done
}

# nh_client_leaves HOST CLIENT SLOT...: CLIENT, not the master, leaves a
# running match by keys. Escape opens its own menu over the match and Escape
# closes it, both games stepping on meanwhile; the host pauses and sits in
# its pause menu; the client opens its menu over the paused screen and
# chooses Disconnect: the main menu and a finished replay. The host sees the
# client's players (SLOTs) leave, and its match goes on after Resume Game.
# The caller compares the state hashes.
nh_client_leaves() {
  local host="$1" client="$2" s n replay
  shift 2
  nh_mark "$client"
  nh_key "$client" Escape
  nh_wait "$client" '^menu 36$'
  nh_wait "$client" '^selected 36 Disconnect$'
  nh_shot "$client" own_menu 0.02 1
  nh_together "nh_hold_steps $host 60 Left" "nh_hold_steps $client 60"
  nh_mark "$client"
  nh_key "$client" Escape
  nh_wait "$client" '^menu '
  [ "$(nh_now "$client" menu)" != 36 ] || nh_fail "$client: Escape did not close its own menu"
  nh_at "$client" state 5
  nh_together "nh_hold_steps $host 30 Right" "nh_hold_steps $client 30 Left"
  # The master pauses and stays in its pause menu.
  for n in "$host" "$client"; do nh_mark "$n"; done
  nh_key "$host" Escape
  for n in "$host" "$client"; do nh_wait "$n" '^state 6$'; done
  nh_mark "$client"
  nh_key "$client" Escape
  nh_wait "$client" '^menu 36$'
  nh_shot "$client" own_menu_paused 0.02 1
  for n in "$host" "$client"; do nh_mark "$n"; done
  nh_choose "$client" Disconnect
  nh_at "$client" state 2
  nh_at "$client" menu 0
  for s in "$@"; do nh_wait "$host" "^setup $s -1 "; done
  nh_wait "$host" '^message Client [0-9]+ disconnected\.$'
  nh_shot "$client" left 0.3 0.45
  replay="$(find "${NH_HOME[$client]}" -name '*.zqr' -printf '%s %p\n' | sort -n | tail -1)"
  [ -n "$replay" ] && [ "${replay%% *}" -gt 0 ] || nh_fail "$client: no finished replay: '$replay'"
  # The host's match goes on without them.
  nh_mark "$host"
  nh_choose "$host" "Resume Game"
  nh_wait "$host" '^state 5$'
  nh_hold_steps "$host" 60 Right
  nh_say "$client left by its own menu; $host plays on"
}
