#!/usr/bin/env bash
# Runs the built game binary: without a display it must fail with its two
# lines and exit code -1; under X it must open its window, tick, and end with
# exit code 0 when the window is closed, having written "settings.ini".
set -u
bin="$1"; closer="$2"; mode="$3"
home="$(mktemp -d /tmp/glzbin.XXXXXX)"
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data"
export ALSA_CONFIG_PATH="$home/asound.conf"
echo 'pcm.!default { type null }' > "$ALSA_CONFIG_PATH"
printf "[audio]\ndriver = openal\n" > "$home/.allegro5rc"
export ALSOFT_DRIVERS=null
case "$mode" in
  nodisplay)
    out="$(env -u DISPLAY "$bin" 2>/dev/null)"; rc=$?
    expected=$'Failed to create display!\nInitialization failed!'
    if [ "$rc" -ne 255 ]; then echo "exit code $rc, expected 255 (-1)"; exit 1; fi
    if [ "$out" != "$expected" ]; then echo "unexpected output: $out"; exit 1; fi
    echo "failure path ok";;
  window)
    if [ -z "${DISPLAY:-}" ]; then echo "no display: skipped"; exit 0; fi
    # A private X server: on the suite's shared one other tests open windows
    # of the same title, which the closer could find first.
    if command -v Xvfb >/dev/null 2>&1; then
      Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$home/display" >/dev/null 2>&1 &
      xpid=$!
      trap 'kill $xpid 2>/dev/null; wait $xpid 2>/dev/null; rm -rf "$home"' EXIT
      for i in $(seq 1 100); do
        grep -q '[0-9]' "$home/display" 2>/dev/null && break
        kill -0 $xpid 2>/dev/null || { echo "Xvfb did not start"; exit 1; }
        sleep 0.1
      done
      grep -q '[0-9]' "$home/display" || { echo "Xvfb gave no display"; exit 1; }
      export DISPLAY=":$(head -1 "$home/display" | tr -dc 0-9)"
    fi
    log="$home/run.log"
    # Under the leak checker the software GL driver must stay loaded until the
    # check runs, or its small leaks are reported without a module name that
    # the suppressions could match: preload it (a preloaded library is never
    # unloaded).
    preload=""
    for drv in /usr/lib/x86_64-linux-gnu/dri/swrast_dri.so; do
      [ -r "$drv" ] && preload="$drv"
    done
    LD_PRELOAD="$preload" ASAN_OPTIONS="${ASAN_OPTIONS:-}:verify_asan_link_order=0" "$bin" >"$log" 2>&1 &
    pid=$!
    # A close request sent while the program is still starting up can be
    # lost before its event queue listens; ask again until it has gone.
    "$closer" Glazwick || { kill $pid; echo "window not found"; exit 1; }
    for i in $(seq 1 60); do
      kill -0 $pid 2>/dev/null || break
      sleep 0.5
      kill -0 $pid 2>/dev/null && "$closer" Glazwick 2 >/dev/null 2>&1
    done
    if kill -0 $pid 2>/dev/null; then kill -9 $pid; echo "did not exit after close"; tail -40 "$log"; exit 1; fi
    wait $pid; rc=$?
    if [ "$rc" -ne 0 ]; then echo "exit code $rc"; tail -60 "$log"; exit 1; fi
    ini="$XDG_CONFIG_HOME/kvsoft/Glazwick/settings.ini"
    grep -q '^window_pos_x' "$ini" || { echo "settings.ini not written"; exit 1; }
    echo "window run ok";;
esac
