#!/usr/bin/env bash
# A strength match at a given UCI_Elo, refereed by xboard (scripts/xboard-match.sh),
# with qchess behind polyglot in UCI mode.
#
#   scripts/elo-match.sh QCHESS_ELO OPPONENT [GAMES [TC [OUTDIR]]]
#
#   QCHESS_ELO  qchess's UCI_Elo with UCI_LimitStrength on, or full for the default options
#   OPPONENT    stockfish:ELO  Debian's stockfish with UCI_LimitStrength at ELO
#               qchess:ELO     qchess itself at ELO (qchess:full for the default options)
#               fairymax, or anything else scripts/xboard-match.sh takes
#   GAMES       default 20; colours alternate, the first qchess starts as White
#   TC          default 0:10+0.1
#   OUTDIR      default elo-match/QCHESS_ELO-OPPONENT
#
# Environment: QCHESS, the engine binary (default build/release/qchess of this tree),
# for both sides of a qchess:ELO match. Prints the games and a last line
#   elo-match: qchess@E vs OPPONENT: N games, +W =D -L, score S %
# scored for the first qchess. The exit status is xboard-match's.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
elo="${1:?usage: elo-match.sh QCHESS_ELO OPPONENT [GAMES [TC [OUTDIR]]]}"
opponent="${2:?usage: elo-match.sh QCHESS_ELO OPPONENT [GAMES [TC [OUTDIR]]]}"
games="${3:-20}"
tc="${4:-0:10+0.1}"
outdir="${5:-elo-match/$elo-${opponent//:/}}"
qchess="${QCHESS:-$here/build/release/qchess}"
qchess="$(cd "$(dirname "$qchess")" && pwd)/$(basename "$qchess")"

die() { echo "elo-match: $*" >&2; exit 2; }

# The polyglot words that set an engine's strength: none at full strength.
limitwords() {
  case "$1" in
    full) ;;
    [0-9]*) [[ "$1" =~ ^[0-9]+$ ]] || die "not an Elo: '$1'"
            echo "UCI_LimitStrength=true UCI_Elo=$1" ;;
    *) die "not an Elo: '$1'" ;;
  esac
}
polyglotfor() {
  local cmd="/usr/games/polyglot -noini -ec $1" o
  for o in $(limitwords "$2"); do cmd+=" -uci $o"; done
  echo "$cmd"
}

case "$opponent" in
  stockfish:*)
    [[ -x /usr/games/stockfish ]] || die "stockfish is not installed"
    [[ "${opponent#*:}" != full ]] || die "stockfish plays at a given Elo here"
    opp="$(polyglotfor /usr/games/stockfish "${opponent#*:}")" ;;
  qchess:*) opp="$(polyglotfor "$qchess" "${opponent#*:}")" ;;
  *) opp="$opponent" ;;
esac

status=0
QCHESS="$qchess" PROTOCOL=uci UCI_OPTIONS="$(limitwords "$elo" | tr ' ' ';')" \
  "$here/scripts/xboard-match.sh" "$games" "$opp" "$tc" "$outdir" || status=$?

# The first qchess is White in odd rounds.
awk -v who="qchess@$elo vs $opponent" '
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
    printf "elo-match: %s: %d games, +%d =%d -%d, score %.1f %%\n", who, n, w, d, l, n ? 100 * (w + d / 2) / n : 0
  }' "$outdir/match.pgn"
exit "$status"
