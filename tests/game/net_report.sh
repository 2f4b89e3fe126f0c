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
    nh_say "$name: the connection was lost on the way; again"
    nh_choose "$name" "Connect to Server"
  done
  nh_fail "$name: three joins lost"
}
