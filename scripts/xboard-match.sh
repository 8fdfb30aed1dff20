#!/usr/bin/env bash
# Headless engine match with the real xboard as referee.
#
#   scripts/xboard-match.sh [GAMES [OPPONENT [TC [OUTDIR]]]]
#
#   GAMES     number of games (default 2); colours alternate, qchess starts as White
#   OPPONENT  self, fairymax, hoichess, phalanx, stockfish (behind polyglot, at the strength
#             of OPPONENT_ELO, default 1500), or a whole engine command (default self)
#   TC        MINUTES+INCREMENT, as xboard's -tc and -inc take them (default 1+1)
#   OUTDIR    where the PGN, xboard's debug log and the results go (default ./xboard-match)
#
# Environment: QCHESS, the engine binary (default build/release/qchess of this tree);
# PROTOCOL, xboard (default) or uci: qchess in UCI mode behind polyglot's adapter;
# UCI_OPTIONS, with uci: engine options for polyglot's ini, "Name=value" separated by
# ';' (e.g. "Hash=31;Move Overhead=50"); each must reach the engine (or be the default
# it lists), and none may be refused, as polyglot's log shows;
# XVFB_DISPLAY, the display number to start Xvfb on (default: the first free from 90);
# MATCH_TIMEOUT, the bound in seconds for the whole xboard run (default from TC and GAMES);
# XBOARD_ARGS, more xboard options, e.g. "-searchTime 0:01" for a fixed time a move.
# VARIANT, the variant xboard plays (e.g. fischerandom, from a new random start position
# each game); the run fails unless the log shows qchess told the variant.
# POSITIONS, a file of FEN lines to start the games from, each played twice with the
# colours swapped; xboard sets them up with setboard (castling rights and en passant
# included), and the run fails unless its log shows qchess given setboard.
#
# Exit status 0 only when every game was played out and ended by mate, resignation, a
# draw claim that xboard verified, xboard's own adjudication, or a forfeit of the other
# engine. Anything else (a loss on time, an illegal move, a false claim, a crash, a
# hang, a missing game) fails the run.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
games="${1:-2}"
opponent="${2:-self}"
tc="${3:-1+1}"
outdir="${4:-xboard-match}"
qchess="${QCHESS:-$here/build/release/qchess}"
xboardbin="${XBOARD:-/usr/games/xboard}"

die() { echo "xboard-match: $*" >&2; exit 2; }

[[ "$games" =~ ^[1-9][0-9]*$ ]] || die "GAMES must be a positive number, not '$games'"
[[ "$tc" =~ ^([0-9]+(:[0-9]+)?)\+([0-9]+(\.[0-9]+)?)$ ]] || die "TC must look like 1+1 or 0:30+0.5, not '$tc'"
base="${BASH_REMATCH[1]}"
inc="${BASH_REMATCH[3]}"
[[ -x "$qchess" ]] || die "no engine binary at $qchess (set QCHESS)"
qchess="$(cd "$(dirname "$qchess")" && pwd)/$(basename "$qchess")"
[[ -x "$xboardbin" ]] || die "xboard is not installed ($xboardbin)"
case "${PROTOCOL:-xboard}" in
  xboard) first="$qchess" ;;
  uci)
    [[ -x /usr/games/polyglot ]] || die "polyglot is not installed"
    first="/usr/games/polyglot -noini -ec $qchess" ;;
  *) die "PROTOCOL must be xboard or uci, not '$PROTOCOL'" ;;
esac
command -v Xvfb >/dev/null || die "Xvfb is not installed"

mkdir -p "$outdir"
outdir="$(cd "$outdir" && pwd)"
pgn="$outdir/match.pgn"
debuglog="$outdir/xboard-debug.log"
results="$outdir/results.txt"
rm -f "$pgn" "$debuglog" "$results"

work="$(mktemp -d "${TMPDIR:-/tmp}/xboard-match.XXXXXX")"
xvfbpid=""
xboardpid=""

# Ends a process group: politely first, then for good.
killgroup() {
  local pgid="$1"
  kill -TERM -- "-$pgid" 2>/dev/null || return 0
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    kill -0 -- "-$pgid" 2>/dev/null || return 0
    sleep 0.5
  done
  kill -KILL -- "-$pgid" 2>/dev/null || true
}

cleanup() {
  [[ -n "$xboardpid" ]] && killgroup "$xboardpid"
  if [[ -n "$xvfbpid" ]]; then
    kill "$xvfbpid" 2>/dev/null || true
    wait "$xvfbpid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

case "$opponent" in
  self) opp="$qchess" ;;
  fairymax)
    # fairymax dies on xboard's "computer" command; keep it from seeing it.
    printf '#!/bin/sh\ngrep --line-buffered -v "^computer$" | exec /usr/games/fairymax "$@"\n' \
      >"$work/fairymax"
    chmod +x "$work/fairymax"
    opp="$work/fairymax" ;;
  hoichess) opp="/usr/games/hoichess -x on --norc" ;;
  phalanx) opp="/usr/games/phalanx -l-" ;;
  stockfish)
    [[ -x /usr/games/polyglot && -x /usr/games/stockfish ]] || die "stockfish or polyglot is not installed"
    printf '[PolyGlot]\nEngineCommand = /usr/games/stockfish\n[Engine]\nThreads = 1\nHash = 16\nUCI_LimitStrength = true\nUCI_Elo = %s\n' \
      "${OPPONENT_ELO:-1500}" >"$work/stockfish.ini"
    opp="/usr/games/polyglot $work/stockfish.ini" ;;
  *) opp="$opponent" ;;
esac
oppbin="${opp%% *}"
command -v "$oppbin" >/dev/null || die "opponent '$oppbin' is not installed"

# shellcheck source=scripts/xvfb.sh
source "$here/scripts/xvfb.sh"
startdisplay

# Enough for every game to use both clocks to the end at 150 moves, and some slack.
basesec="$(awk -v b="$base" 'BEGIN { n = split(b, p, ":"); print (n == 2 ? p[1] * 60 + p[2] : p[1] * 60) }')"
limit="${MATCH_TIMEOUT:-$(awk -v g="$games" -v b="$basesec" -v i="$inc" \
  'BEGIN { printf "%d", g * (2 * (b + 150 * i) + 30) + 60 }')}"

mkdir -p "$work/home" "$work/first" "$work/second"
if [[ "${PROTOCOL:-xboard}" == uci && -n "${UCI_OPTIONS:-}" ]]; then
  # The options go through polyglot's ini, as a user of it sets them.
  {
    echo "[PolyGlot]"
    echo "EngineCommand = $qchess"
    echo "Log = true"
    echo "LogFile = $outdir/polyglot.log"
    echo "[Engine]"
    IFS=';' read -ra opts <<<"$UCI_OPTIONS"
    for o in "${opts[@]}"; do echo "${o%%=*} = ${o#*=}"; done
  } >"$work/polyglot.ini"
  rm -f "$outdir/polyglot.log"
  first="/usr/games/polyglot $work/polyglot.ini"
fi
positions=()
if [[ -n "${POSITIONS:-}" ]]; then
  [[ -f "$POSITIONS" ]] || die "no position file at $POSITIONS"
  positions=(-lpf "$(cd "$(dirname "$POSITIONS")" && pwd)/$(basename "$POSITIONS")" -lpi -2)
fi
echo "xboard-match: $games games${VARIANT:+ of $VARIANT}, qchess (${PROTOCOL:-xboard}) vs $opponent, tc $base+$inc, display $display, bound ${limit}s"

# setsid makes xboard the leader of a group that its engines join, so all go together.
HOME="$work/home" DISPLAY="$display" setsid "$xboardbin" \
  -noGUI -xexit -matchMode true -matchGames "$games" \
  -fcp "$first" -fd "$work/first" -scp "$opp" -sd "$work/second" \
  -tc "$base" -inc "$inc" -mps 0 -autoCallFlag true \
  -testLegality true -testClaims true -checkMates true \
  -popupExitMessage false -popupMoveErrors false -soundProgram /bin/true \
  -saveGameFile "$pgn" -debug -nameOfDebugFile "$debuglog" \
  -saveSettingsOnExit false -settingsFile "$work/home/xboardrc" "${positions[@]}" ${XBOARD_ARGS:-} \
  ${VARIANT:+-variant "$VARIANT"} \
  </dev/null >"$outdir/xboard.out" 2>&1 &
xboardpid=$!

timedout=0
deadline=$((SECONDS + limit))
while kill -0 "$xboardpid" 2>/dev/null; do
  if ((SECONDS >= deadline)); then
    timedout=1
    break
  fi
  sleep 1
done
killgroup "$xboardpid"
wait "$xboardpid" 2>/dev/null || true
xboardpid=""

# One line per game: number, white, black, result, plies, how it ended, verdict.
[[ -f "$pgn" ]] || : >"$pgn"
[[ "$opponent" == self ]] && selfplay=1 || selfplay=0
awk -v want="$games" -v selfplay="$selfplay" '
  function finish() {
    if (!ingame) return
    n++
    text = moves
    reason = "no termination comment"
    if (match(text, /\{[^}]*\}[ \t]*(1-0|0-1|1\/2-1\/2|\*)[ \t]*$/)) {
      reason = substr(text, RSTART + 1, RLENGTH)
      sub(/\}.*/, "", reason)
    }
    gsub(/\{[^}]*\}/, " ", text)
    plies = 0
    k = split(text, tok, /[ \t]+/)
    for (i = 1; i <= k; i++)
      if (tok[i] != "" && tok[i] !~ /^[0-9]+\.+$/ && tok[i] !~ /^(1-0|0-1|1\/2-1\/2|\*)$/) plies++
    # xboard tests every claim (a false one loses), so a drawn result that no clock,
    # agreement or exit produced is a claim it accepted, in the words of the claimer.
    clean = reason ~ /(mates|resigns|^Checkmate|^Stalemate)$/ ||
            reason ~ /^[Xx][Bb]oard adjudication: / ||
            (result == "1/2-1/2" && reason !~ /[Ff]lag|[Aa]greed|[Ee]xit|[Ff]alse|[Tt]ime|[Ee]rror|[Ii]llegal|[Cc]rash|[Aa]bort/)
    if (result == "*") clean = 0
    # qchess is White in odd rounds. A game it won because the other engine
    # forfeited (time, an illegal move, a false claim) says nothing against it.
    verdict = clean ? "ok" : "FAIL"
    qwhite = ((round != "" ? round : n) % 2) == 1
    if (!clean && !selfplay && (result == "1-0" && qwhite || result == "0-1" && !qwhite)) {
      clean = 1
      verdict = "ok: the opponent forfeits"
    }
    if (!clean) bad++
    printf "%d\t%s\t%s\t%s\t%d\t%s\t%s\n", n, white, black, result, plies, reason, verdict
    ingame = 0; moves = ""
  }
  /^\[Event / { finish(); ingame = 1; white = black = result = "?"; round = ""; next }
  /^\[Round "[0-9]+"\]/ { round = $0; gsub(/[^0-9]/, "", round); next }
  /^\[White / { white = $0; sub(/^\[White "/, "", white); sub(/"\]$/, "", white); next }
  /^\[Black / { black = $0; sub(/^\[Black "/, "", black); sub(/"\]$/, "", black); next }
  /^\[Result / { result = $0; sub(/^\[Result "/, "", result); sub(/"\]$/, "", result); next }
  /^\[/ { next }
  { moves = moves " " $0 }
  END {
    finish()
    if (n < want) { printf "-\t-\t-\t-\t-\t%d of %d games missing\tFAIL\n", want - n, want; bad++ }
    exit bad ? 1 : 0
  }
' "$pgn" >"$results" && status=0 || status=1
# A game without a single move never reaches the PGN; xboard's log still tells why it ended.
if grep -q "games missing" "$results"; then
  sed -n 's/^GameEnds([0-9]*, \(.*\), [0-9]*)$/\1/p' "$debuglog" 2>/dev/null | grep -v '^(null)$' |
    sort -u | sed 's/^/-\t-\t-\t-\t-\txboard ended a game: /; s/$/\tFAIL/' >>"$results" || true
fi
if ((timedout)); then
  printf -- "-\t-\t-\t-\t-\txboard still running after %ss: killed\tFAIL\n" "$limit" >>"$results"
  status=1
fi
if [[ -n "${POSITIONS:-}" && "${PROTOCOL:-xboard}" == xboard ]] && ! grep -q '>first : setboard ' "$debuglog" 2>/dev/null; then
  printf -- "-\t-\t-\t-\t-\tqchess was never sent setboard\tFAIL\n" >>"$results"
  status=1
fi
if [[ -n "${VARIANT:-}" ]] && ! grep -q ">first : variant $VARIANT" "$debuglog" 2>/dev/null; then
  printf -- "-\t-\t-\t-\t-\tqchess was never told the variant %s\tFAIL\n" "$VARIANT" >>"$results"
  status=1
fi
if grep -q "exited unexpectedly" "$outdir/xboard.out" "$debuglog" 2>/dev/null; then
  printf -- "-\t-\t-\t-\t-\tan engine exited unexpectedly\tFAIL\n" >>"$results"
  status=1
fi

if [[ "${PROTOCOL:-xboard}" == uci && -n "${UCI_OPTIONS:-}" ]]; then
  IFS=';' read -ra opts <<<"$UCI_OPTIONS"
  for o in "${opts[@]}"; do
    want="setoption name ${o%%=*} value ${o#*=}"
    # polyglot sends only what differs from the default the engine listed.
    listed="option name ${o%%=*} type [a-z]* default ${o#*=}( |$)"
    if ! grep -qF "$want" "$outdir/polyglot.log" 2>/dev/null &&
      ! grep -qE "$listed" "$outdir/polyglot.log" 2>/dev/null; then
      printf -- "-\t-\t-\t-\t-\tpolyglot never sent: %s\tFAIL\n" "$want" >>"$results"
      status=1
    elif grep -qE "info string (error|unknown option|option .* stays)" "$outdir/polyglot.log"; then
      printf -- "-\t-\t-\t-\t-\tthe engine refused an option (see polyglot.log)\tFAIL\n" >>"$results"
      status=1
      break
    fi
  done
fi

printf 'game\twhite\tblack\tresult\tplies\tended by\tverdict\n'
cat "$results"
awk -F'\t' '$1 != "-" {
    if ($4 == "1/2-1/2") { d++; next }
    w = ($4 == "1-0") ? $2 : ($4 == "0-1") ? $3 : ""
    if (w == "") next
    wins[w]++
  }
  END {
    line = "score:"
    for (p in wins) line = line " " p " " wins[p] ","
    printf "%s draws %d\n", line, d
  }' "$results"
echo "pgn: $pgn"
exit "$status"
