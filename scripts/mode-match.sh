#!/usr/bin/env bash
# The xboard mode beside the UCI mode (behind polyglot), against the same opponent at
# the same clock, pondering on, interleaved in one run: pairs of games (one with each
# colour) of the one mode and of the other alternate, at most JOBS pairs at once, each a
# scripts/xboard-match.sh run of its own under xboard.
#
#   scripts/mode-match.sh GAMES OPPONENT TC OUTDIR [JOBS]
#
#   GAMES     games for each mode (even; default 8)
#   OPPONENT  as xboard-match.sh takes it (fairymax runs behind its wrapper, which drops
#             xboard's "computer" line)
#   TC        as xboard-match.sh takes it, e.g. 0:20+0 or 1+1
#   JOBS      pairs of games at once (default 2: four games, each with its two engines)
#
# Environment: QCHESS as for xboard-match.sh. Prints each mode's score for qchess
# (wins, draws, losses, percent), its losses on time and the games that failed; exit
# status 1 when a game failed for another reason than the opponent's forfeit, or qchess
# lost on time in either mode.
set -uo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
games="${1:-8}"
opponent="${2:-fairymax}"
tc="${3:-0:20+0}"
outdir="${4:-mode-match}"
jobs="${5:-2}"
[[ "$games" =~ ^[1-9][0-9]*$ ]] && ((games % 2 == 0)) || { echo "mode-match: GAMES must be even" >&2; exit 2; }
mkdir -p "$outdir"
outdir="$(cd "$outdir" && pwd)"

pairs=$((games / 2))
run() {
  local mode="$1" i="$2" dir="$outdir/$1-$2"
  rm -rf "$dir"
  # A display of its own for each run; xboard-match.sh picks the first free one.
  PROTOCOL="$mode" XBOARD_ARGS="-ponder ${XBOARD_ARGS:-}" \
    bash "$here/scripts/xboard-match.sh" 2 "$opponent" "$tc" "$dir" >"$dir.log" 2>&1
  echo "$mode $i done ($?)"
}

running=0
for ((i = 1; i <= pairs; i++)); do
  for mode in xboard uci; do
    # Alternate which mode goes first, so neither always meets a busier machine.
    if ((i % 2 == 0)); then mode="$([[ $mode == xboard ]] && echo uci || echo xboard)"; fi
    run "$mode" "$i" &
    running=$((running + 1))
    if ((running >= jobs)); then
      wait -n
      running=$((running - 1))
    fi
  done
done
wait

status=0
for mode in xboard uci; do
  awk -F'\t' -v mode="$mode" '
    FNR == 1 { game = 0 }
    $1 ~ /^[0-9]+$/ {
      game++
      # qchess is the first engine: White in the first game of each pair.
      qwhite = ($1 % 2) == 1
      if ($4 == "1/2-1/2") d++
      else if (($4 == "1-0") == qwhite && ($4 == "1-0" || $4 == "0-1")) w++
      else if ($4 == "1-0" || $4 == "0-1") {
        l++
        if (tolower($6) ~ /time|flag/) lost_time++
      }
      if ($7 == "FAIL") { bad++; failed = failed sprintf("\n  %s: %s %s (%s)", FILENAME, $4, $6, $7) }
      n++
    }
    $1 == "-" { bad++; failed = failed sprintf("\n  %s: %s", FILENAME, $6) }
    END {
      printf "%s mode: %d games, +%d =%d -%d, %.1f %%, losses on time %d, failed %d%s\n",
        mode, n, w, d, l, n ? 100 * (w + d / 2) / n : 0, lost_time, bad, failed
      exit (bad > 0 || lost_time > 0) ? 1 : 0
    }' "$outdir/$mode"-*/results.txt || status=1
done
exit "$status"
