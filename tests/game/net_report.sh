# Figures of networked drives, from the games' probe logs (sourced).
#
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
