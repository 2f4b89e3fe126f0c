# Helpers of the networked drives over the harness (sourced after it).
#
#   nr_join_lossy NAME ID       joins 127.0.0.1 as nh_join_lan does, over a
#                               lossy path: a connection attempt lost whole
#                               (the handshake's datagrams dropped more often
#                               than its five seconds allow) is tried again,
#                               up to three times, as a player would
#   nr_delay_summary NAME LOG   one line: the input-to-consumption delay in
#                               ticks over every "delay" line of LOG (count,
#                               max, mean, 95th and 99th percentile); false
#                               when LOG has none
#   nr_link_cause               after a failure: every lost connection
#                               ("disconnect" lines), connection near its
#                               time-out ("late") and long tick gap
#                               ("stall" lines) of the games since their
#                               match began, and which of the two it was:
#                               the process (a thread of one game stood
#                               still for NR_STALL_MS or more) or the network
#                               (ENet saw loss and silence while every game
#                               ticked); with NR_RELAY_LOG, the stalls
#                               the relay logged count as a process's;
#                               for NH_FAIL_HOOK
#   nr_start_relay BIN LISTEN SERVER ARGS...
#                               starts the relay (glz_udp_relay) from LISTEN
#                               to SERVER with ARGS, its log in
#                               $NH_DIR/relay.log and its pid in relay_pid,
#                               stopped at exit; returns once it listens,
#                               for as long as it runs (a loaded machine may
#                               take a while to start it); a failure then
#                               says whether a lost connection was the
#                               network's or a stalled process's
#   nr_relay_match BIN PORT SEED
#                               a LAN match of two games: host hosts on
#                               PORT, c1 joins through the relay (BIN, from
#                               PORT + 1, nothing lost, 150 ms each way,
#                               SEED), a player each, ready, a 2 Minute
#                               Death Match started; returns once both run it
#   nr_end_relay_match MIN_STEPS
#                               the host ends that match from its pause menu;
#                               nobody was removed, at least MIN_STEPS ticks
#                               with equal state hashes, the relay stopped
NR_STALL_MS="${NR_STALL_MS:-3000}"

nr_link_cause() {
  local n log kind rest q found=0 stall worst=0 worst_who="" quiet=0 quiet_line=""
  for n in "${NH_NAMES[@]}"; do
    log="$(nh_log "$n")"
    [ -r "$log" ] || continue
    # From the match's start: a join's connection wait holds the main loop
    # on purpose, a match load is covered by the keep-alive thread.
    while read -r kind rest; do
      case "$kind" in
        disconnect)
          found=1
          echo "link: $n: disconnect $rest"
          stall="$(awk '{ for (i = 1; i < NF; i++) if ($i == "gap") print $(i + 1) }' <<<"$rest")"
          if [ "${stall:--}" != - ] && [ "$stall" -gt "$worst" ]; then worst="$stall"; worst_who="$n (the tick gap of its disconnect)"; fi
          q="$(awk '{ for (i = 1; i < NF; i++) if ($i == "quiet") print $(i + 1) }' <<<"$rest")"
          if [ "${q:--}" != - ] && [ "$q" -ge "$quiet" ]; then quiet="$q"; quiet_line="$n: $rest"; fi
          ;;
        stall)
          echo "link: $n: stall $rest"
          stall="${rest##* }"
          if [ "$stall" -gt "$worst" ]; then worst="$stall"; worst_who="$n (its ${rest%% *} thread)"; fi
          ;;
        late) echo "link: $n: late $rest";;
      esac
    done < <(awk 'started && /^(disconnect|stall|late) / { print } /^state 5$/ { started = 1 }' "$log")
  done
  # The relay is a process too: its stall holds every datagram of the match.
  if [ -n "${NR_RELAY_LOG:-}" ] && [ -r "$NR_RELAY_LOG" ]; then
    while read -r stall; do
      echo "link: relay: stall $stall ms"
      if [ "$stall" -gt "$worst" ]; then worst="$stall"; worst_who="the relay"; fi
    done < <(sed -n 's/^glz_udp_relay: stall \([0-9]*\) ms$/\1/p' "$NR_RELAY_LOG")
  fi
  if [ "$found" = 0 ]; then
    echo "link: no connection was lost (longest tick gap since the match began: ${worst} ms${worst_who:+, $worst_who})"
  elif [ "$worst" -ge "$NR_STALL_MS" ]; then
    echo "link: a connection was lost; cause: the process: $worst_who stood still for $worst ms"
  else
    echo "link: a connection was lost; cause: the network: every game ticked (longest gap $worst ms), ENet saw: $quiet_line"
  fi
}

nr_delay_summary() {
  grep '^delay ' "$2" | cut -d' ' -f2 | sort -n | awk -v g="$1" '
    { d[NR] = $1; s += $1 }
    END {
      if (NR == 0) exit 1
      printf "%s: input-to-consumption delay over %d changes: max %d, mean %.2f, 95th percentile %d, 99th %d ticks\n",
        g, NR, d[NR], s / NR, d[int(0.95 * (NR - 1)) + 1], d[int(0.99 * (NR - 1)) + 1]
    }'
}

nr_join_lossy() {
  local name="$1" try
  nh_join_lan "$name" "$2"
  for try in 1 2 3; do
    nh_wait_quiet "$name" '^menu 27$|^message Failed to connect to server\.$' 30 || nh_fail "$name: no answer to the join"
    tail -n +"$((NH_FROM[$name] + 1))" "$(nh_log "$name")" | grep -q '^menu 27$' && return 0
    nh_say "$name: the connection was lost on the way ($(nh_join_report "$name")); again"
    nh_choose "$name" "Connect to Server"
  done
  nh_fail "$name: three joins lost"
}

nr_start_relay() {
  local bin="$1" listen="$2" server="$3" t0
  shift 3
  "$bin" --listen "$listen" --server "$server" "$@" >"$NH_DIR/relay.log" 2>&1 &
  relay_pid=$!
  trap 'kill "$relay_pid" 2>/dev/null; nh_cleanup' EXIT
  t0="$SECONDS"
  until grep -q 'listening' "$NH_DIR/relay.log"; do
    kill -0 "$relay_pid" 2>/dev/null || nh_fail "the relay ended: $(cat "$NH_DIR/relay.log")"
    [ $((SECONDS - t0)) -lt $((30 * NH_SLOW)) ] || nh_fail "the relay did not start: $(cat "$NH_DIR/relay.log")"
    sleep 0.1
  done
  NH_FAIL_HOOK=nr_link_cause
  NR_RELAY_LOG="$NH_DIR/relay.log"
}

nr_relay_match() {
  local bin="$1" port="$2" seed="$3" relay_port=$(($2 + 1)) g s
  nr_start_relay "$bin" "$relay_port" "$port" --drop 0 --delay 150 150 --seed "$seed"
  nh_start host GLZ_PROBE_DRAW_EVERY=60
  nh_start c1 GLZ_PROBE_DRAW_EVERY=60 GLZ_PROBE_PORT="$relay_port"
  for g in host c1; do nh_to_main_menu "$g"; done
  nh_host_lan host hoster
  nr_join_lossy c1 c1
  nh_say "the client joined through the relay (150 ms each way)"
  nh_to_player_setup host
  nh_player host slash
  NH_FROM[c1]=0
  nh_wait c1 '^setup 0 6 0$' 30
  nh_to_player_setup c1
  nh_player c1 slash
  for g in host c1; do
    NH_FROM[$g]=0
    for s in 0 1; do nh_wait "$g" "^setup $s 6 [01]$" 30; done
  done
  nh_to_level_setup host "2 Minute Death Match"
  for g in host c1; do nh_mark "$g"; done
  nh_key host slash
  for g in host c1; do nh_wait "$g" '^state 5$' 60; done
  nh_say "the match runs on both"
}

nr_end_relay_match() {
  local g
  for g in host c1; do nh_mark "$g"; done
  nh_key host Escape
  for g in host c1; do nh_wait "$g" '^state 6$' 30; done
  for g in host c1; do nh_mark "$g"; done
  nh_choose host "End Game"
  for g in host c1; do nh_wait "$g" '^state 2$' 30; done
  for g in host c1; do
    ! grep -q '^message You have been removed from the game\.$' "$(nh_log "$g")" || nh_fail "$g: a player was removed"
  done
  nh_compare_steps "$1" host c1
  kill -TERM "$relay_pid"
  wait "$relay_pid" 2>/dev/null
  grep 'glz_udp_relay:' "$NH_DIR/relay.log" | tail -3
}
