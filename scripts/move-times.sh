#!/usr/bin/env bash
# The thinking time of every move of the first engine in an xboard debug log
# (xboard-match.sh keeps it as OUTDIR/xboard-debug.log): from the last line
# xboard sent it to its move, against the clock xboard last gave it.
#
#   scripts/move-times.sh DEBUGLOG   prints moves, the longest, and its share of the clock
set -euo pipefail
[[ -f "${1:-}" ]] || { echo "usage: scripts/move-times.sh DEBUGLOG" >&2; exit 2; }
awk '
  /^[0-9]+ >first : / {
    sent = $1
    if ($4 == "time") clock = $5 * 10
    next
  }
  /^[0-9]+ <first : move / {
    if (sent == "") next
    took = $1 - sent
    n++; total += took
    if (took > worst) { worst = took; worstclock = clock; worstmove = $5 }
    share = clock > 0 ? took / clock : 0
    if (share > worstshare) { worstshare = share; sharetook = took; shareclock = clock }
    sent = ""
  }
  END {
    if (n == 0) { print "no moves"; exit 1 }
    printf "moves %d, mean %.0f ms, longest %d ms (%s, clock %d ms)", n, total / n, worst, worstmove, worstclock
    printf ", largest share of the clock %.1f%% (%d ms of %d ms)\n", 100 * worstshare, sharetook, shareclock
  }
' "$1"
