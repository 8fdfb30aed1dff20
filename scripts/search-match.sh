#!/usr/bin/env bash
# Full against Classic head to head: qchess with Search=Full against qchess with
# Search=Classic, both in UCI mode behind polyglot, refereed by xboard
# (scripts/xboard-match.sh), from a file of opening positions, each played twice with
# the colours swapped, in JOBS runs at once (two engines each).
#
#   scripts/search-match.sh POSITIONS TC OUTDIR [JOBS [FIRST [SECOND]]]
#
#   POSITIONS  FEN lines (e.g. from scripts/make-openings.py)
#   TC         as xboard-match.sh takes it, e.g. 0:10+0 (polyglot drops fractions)
#   JOBS       runs at once (default 3: six engines)
#   FIRST, SECOND  the Search value of each side (default Full and Classic); SECOND may
#              also be stockfish:ELO (Debian's stockfish at UCI_Elo ELO)
#
# Environment: QCHESS, the engine binary (default build/release/qchess of this tree);
# FIRST_OPTIONS, more polyglot options for the first side ("Name=value;...").
# Prints the first side's score (wins, draws, losses) with the Elo difference and its
# 95 % error bar.
set -uo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
positions="${1:?usage: search-match.sh POSITIONS TC OUTDIR [JOBS [FIRST [SECOND]]]}"
tc="${2:?usage}"
outdir="${3:?usage}"
jobs="${4:-3}"
first="${5:-Full}"
second="${6:-Classic}"
qchess="${QCHESS:-$here/build/release/qchess}"
qchess="$(cd "$(dirname "$qchess")" && pwd)/$(basename "$qchess")"
mkdir -p "$outdir"
outdir="$(cd "$outdir" && pwd)"

case "$second" in
  stockfish:*) opp="/usr/games/polyglot -noini -ec /usr/games/stockfish -uci UCI_LimitStrength=true -uci UCI_Elo=${second#*:}" ;;
  *) opp="/usr/games/polyglot -noini -ec $qchess -uci Search=$second" ;;
esac

# One slice of the positions for each run.
split -n "l/$jobs" -d "$positions" "$outdir/slice."
pids=()
for f in "$outdir"/slice.*; do
  [[ -s "$f" ]] || continue
  n=$(($(wc -l <"$f") * 2))
  dir="$outdir/run-${f##*.}"
  rm -rf "$dir"
  QCHESS="$qchess" PROTOCOL=uci UCI_OPTIONS="Search=$first${FIRST_OPTIONS:+;$FIRST_OPTIONS}" POSITIONS="$f" \
    MATCH_TIMEOUT="${MATCH_TIMEOUT:-20000}" \
    bash "$here/scripts/xboard-match.sh" "$n" "$opp" "$tc" "$dir" >"$dir.log" 2>&1 &
  pids+=($!)
  sleep 2
done
for p in "${pids[@]}"; do wait "$p"; done

# The first side is White in odd rounds.
cat "$outdir"/run-*/match.pgn | awk -v who="$first vs $second" '
  /^\[Round "[0-9]+"\]/ { round = $0; gsub(/[^0-9]/, "", round) }
  /^\[Result / {
    r = $0; sub(/^\[Result "/, "", r); sub(/"\]$/, "", r)
    white = round % 2 == 1
    if (r == "1/2-1/2") d++
    else if (r == "1-0" && white || r == "0-1" && !white) w++
    else if (r == "1-0" || r == "0-1") l++
  }
  END {
    n = w + d + l
    if (n == 0) { print "search-match: no games"; exit 1 }
    s = (w + d / 2) / n
    var = (w * (1 - s) ^ 2 + d * (0.5 - s) ^ 2 + l * (0 - s) ^ 2) / n
    se = sqrt(var / n)
    elo = function_elo(s)
    lo = s - 1.96 * se; hi = s + 1.96 * se
    printf "search-match: %s: %d games, +%d =%d -%d, score %.1f %%, Elo %+.0f (95 %%: %+.0f .. %+.0f)\n", who, n, w, d, l, 100 * s, e(s), e(lo), e(hi)
  }
  function e(p) { if (p <= 0) return -999; if (p >= 1) return 999; return -400 * log(1 / p - 1) / log(10) }
  function function_elo(p) { return e(p) }'
