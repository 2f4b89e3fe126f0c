#!/usr/bin/env bash
# Text typed as a player types it, into real games by keys: the host's
# network id field opened by Fire on "LAN Play", its chat line opened by T
# held 100 ms, the client's address field opened by Fire on "Join Game",
# and the client's chat line. Every line arrives whole, without the key
# that opened it: each "entry" probe line of a field is a beginning of the
# text typed, the address connects, and each chat line shows on both
# machines as "<id>: <text>".
#   drive_text_entry.sh GAME SHOTS PORT_BASE CLOSER
set -u
. "$(dirname "$0")/net_harness.sh"
nh_init "$1" "$2" "$(nh_pick_port "$3")"
NH_CLOSER="$4"

# lines_now NAME: the probe log's length, for typed_as.
lines_now() { wc -l <"$(nh_log "$1")"; }
# typed_as NAME FROM MODE TEXT: every "entry MODE" line after line FROM of
# NAME's probe log is a beginning of TEXT (the opening key put nothing
# before it), and the last is TEXT itself.
typed_as() {
  local name="$1" from="$2" mode="$3" text="$4" lines bad
  lines="$(tail -n +"$((from + 1))" "$(nh_log "$name")" | grep "^entry $mode " | cut -d' ' -f3-)"
  [ -n "$lines" ] || nh_fail "$name: no 'entry $mode' line for '$text'"
  bad="$(printf '%s\n' "$lines" | awk -v t="$text" '$0 != "" && index(t, $0) != 1 { print; exit }')"
  [ -z "$bad" ] || nh_fail "$name: the entry held '$bad', not a beginning of '$text'"
  [ "$(printf '%s\n' "$lines" | tail -1)" = "$text" ] ||
    nh_fail "$name: the entry ended as '$(printf '%s\n' "$lines" | tail -1)', not '$text'"
}

# chat NAME TEXT: T held 100 ms opens the chat line (nh_chat_open), TEXT
# typed, the line on screen and every state it went through checked,
# Return.
chat() {
  local name="$1" text="$2" from
  from="$(lines_now "$name")"
  nh_chat_open "$name"
  nh_type "$name" "$text"
  nh_wait "$name" "^entry 2 $text\$"
  nh_shot "$name" chat_line 0.1 0.6
  typed_as "$name" "$from" 2 "$text"
  nh_key "$name" Return
}

nh_start host
nh_to_main_menu host
from="$(lines_now host)"
nh_host_lan host Tester
typed_as host "$from" 1 Tester
nh_shot host hosting 0.1 0.6

chat host "Hello from the host"
nh_wait host '^message Tester: Hello from the host$'

nh_start client
nh_to_main_menu client
nh_lan_menu client Guesty
nh_choose client "Join Game"
nh_wait client '^menu 15$'
from="$(lines_now client)"
nh_mark client
nh_type client 127.0.0.1
nh_wait client '^entry 1 127\.0\.0\.1$'
nh_shot client address 0.1 0.6
typed_as client "$from" 1 127.0.0.1
nh_key client Return
nh_wait client '^menu 27$' 60
nh_mark host
chat client "Hi host"
nh_wait client '^message Guesty: Hi host$'
nh_wait host '^message Guesty: Hi host$'
# Nobody's chat line starts with the chat key's "t".
for g in host client; do
  ! grep -q '^message [A-Za-z]*: t' "$(nh_log "$g")" || nh_fail "$g: a chat line began with the chat key's t"
done

nh_close client
nh_close host
nh_say "text entry drive ok"
