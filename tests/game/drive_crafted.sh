#!/usr/bin/env bash
# The real game joins a hostile server by address, by keys, again and again:
# the server (glz_fake_server) first accepts the hello and sends a burst of
# crafted messages (typing lists 64 and 65 of slot 200 and 255 entries,
# joins, removals, options and choices of slots outside the game, counts of
# 1000 with few entries, truncated payloads, names and chat lines longer
# than their buffers, unknown types), then a good chat line and a good
# refusal; later sessions refuse the hello with crafted names (message 22)
# and finally with a good one again.
# Passes when the game stays alive on its menu through all of it, shows the
# good messages as sent and every crafted name only within its buffer, ends
# with exit code 0, and (under the sanitizers) its output holds no
# AddressSanitizer, LeakSanitizer or runtime-error report.
#   drive_crafted.sh GAME SHOTS PORT FAKE_SERVER CLOSER
set -u
. "$(dirname "$0")/net_harness.sh"
nh_init "$1" "$2" "$3"
fake="$4"
NH_CLOSER="$5"
port="$3"

"$fake" --port "$port" >"$NH_DIR/fake.log" 2>&1 &
fake_pid=$!
NH_EXTRA_PIDS="$fake_pid"
trap 'kill "$fake_pid" 2>/dev/null; nh_cleanup' EXIT
for i in $(seq 1 50); do grep -q '^listening' "$NH_DIR/fake.log" && break; sleep 0.1; done
grep -q '^listening' "$NH_DIR/fake.log" || nh_fail "the fake server did not start: $(cat "$NH_DIR/fake.log")"

nh_start game
nh_to_main_menu game
log="$(nh_log game)"

# lines_since N: the probe lines after line N.
lines_since() { tail -n +"$(($1 + 1))" "$log"; }

# Session 1: accepted, the burst, a chat line, a refusal naming a good version.
nh_join_lan game crafty
# From the address's confirmation on (the burst may come in the same pass
# as the answer, before the wait menu is ever drawn).
joined="${NH_FROM[game]}"
nh_joined game
nh_wait game '^message fake: crafted packets sent$'
nh_wait game '^message Server version: Glazwick v9\.99$'
nh_wait game '^menu 0$'
grep -q '^session 1: [0-9]* crafted messages sent$' "$NH_DIR/fake.log" || nh_fail "no burst: $(cat "$NH_DIR/fake.log")"
# Between the join and the good chat line the game stayed where it was: no
# other screen, menu or selection (the client menu opening once the hello
# is answered, nothing selected, and the wait menu's own selection), no
# player, no message but the longest chat line within the buffers (cut to
# what a message holds); the join's own end, the keys the drive released and
# the frames drawn are no change.
good="$(grep -n '^message fake: crafted packets sent$' "$log" | tail -1 | cut -d: -f1)"
moved="$(sed -n "$((joined + 1)),$((good - 1))p" "$log" |
  grep -Ev '^message n{127}:( t*)?$|^menu (11|27)$|^selected (11|27) [-<]|^join 1 [0-9]+ connected "127\.0\.0\.1"$|^keys |^drawn$')"
[ -z "$moved" ] || nh_fail "the crafted burst moved the game: $moved"
nh_say "session 1: $(grep -c . "$NH_DIR/fake.log") server lines; the burst changed nothing, the good messages arrived"

# Sessions 2 to 5: refusals with crafted names; each is read within its
# buffer: an empty name where it does not fit, its bytes before the count's
# last where the zero byte is missing. Session 6: a good refusal again.
expect=("" "" "VVVV" "" "Glazwick v9.99")
for s in 2 3 4 5 6; do
  from="$(wc -l <"$log")"
  nh_join_lan game crafty
  nh_wait game '^message Server and client are not compatible\.$'
  nh_wait game '^menu 0$'
  want="message Server version: ${expect[$((s - 2))]}"
  got="$(lines_since "$from" | grep '^message Server version:' | tail -1)"
  [ "$got" = "$want" ] || nh_fail "session $s: '$got', expected '$want'"
  lines_since "$from" | grep -q '^message Client version: Glazwick v0\.86$' || nh_fail "session $s: no client version"
  nh_say "session $s: $(grep "^session $s: hello refused" "$NH_DIR/fake.log" | cut -d' ' -f3-) -> '$got'"
done
nh_shot game after_crafted 0.3 0.45

nh_close game
kill "$fake_pid" 2>/dev/null
run_log="${NH_HOME[game]}/run.log"
if grep -Eq 'AddressSanitizer|LeakSanitizer|runtime error' "$run_log"; then
  grep -E -A12 'AddressSanitizer|LeakSanitizer|runtime error' "$run_log" | head -60
  nh_fail "a sanitizer report in the game's output"
fi
echo "drive crafted ok: 6 sessions, the game alive on its menu throughout"
