#!/usr/bin/env bash
# qchess in the real xboard's Analysis Mode, on a private Xvfb display: xboard
# sets the position up with setboard, sends analyze and polls with "." as it
# does for its analysis window; after SECONDS it is closed. Passes when xboard's
# debug log shows qchess's thinking lines, ever deeper, stat01 answers, and no
# move played.
#
#   scripts/xboard-analyze.sh [SECONDS [OUTDIR]]
#
#   SECONDS  how long xboard shows the analysis (default 10)
#   OUTDIR   where xboard's debug log, the thinking lines and a screenshot go
#            (default ./xboard-analyze)
#
# Environment: QCHESS, the engine binary (default build/release/qchess of this tree);
# FEN, the position analysed (default: a middle game with castling rights both ways);
# XVFB_DISPLAY, the display number to start Xvfb on (default: the first free from 90).
# The screenshot is taken when ImageMagick's import is there, or xwd with netpbm.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-10}"
outdir="${2:-xboard-analyze}"
qchess="${QCHESS:-$here/build/release/qchess}"
xboardbin="${XBOARD:-/usr/games/xboard}"
fen="${FEN:-r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1}"

die() { echo "xboard-analyze: $*" >&2; exit 2; }
[[ "$seconds" =~ ^[1-9][0-9]*$ ]] || die "SECONDS must be a positive number, not '$seconds'"
[[ -x "$qchess" ]] || die "no engine binary at $qchess (set QCHESS)"
qchess="$(cd "$(dirname "$qchess")" && pwd)/$(basename "$qchess")"
[[ -x "$xboardbin" ]] || die "xboard is not installed ($xboardbin)"
command -v Xvfb >/dev/null || die "Xvfb is not installed"

mkdir -p "$outdir"
outdir="$(cd "$outdir" && pwd)"
debuglog="$outdir/xboard-debug.log"
rm -f "$debuglog" "$outdir/thinking.txt" "$outdir/screen.png"

work="$(mktemp -d "${TMPDIR:-/tmp}/xboard-analyze.XXXXXX")"
xvfbpid=""
xboardpid=""
cleanup() {
  if [[ -n "$xboardpid" ]]; then
    kill -TERM -- "-$xboardpid" 2>/dev/null || true
    sleep 1
    kill -KILL -- "-$xboardpid" 2>/dev/null || true
  fi
  if [[ -n "$xvfbpid" ]]; then
    kill "$xvfbpid" 2>/dev/null || true
    wait "$xvfbpid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# shellcheck source=scripts/xvfb.sh
source "$here/scripts/xvfb.sh"
startdisplay

mkdir -p "$work/home" "$work/engine"
printf '%s\n' "$fen" >"$work/position.fen"
echo "xboard-analyze: qchess in Analysis Mode for ${seconds}s on display $display: $fen"
HOME="$work/home" DISPLAY="$display" setsid "$xboardbin" \
  -fcp "$qchess" -fd "$work/engine" -lpf "$work/position.fen" -initialMode Analysis \
  -popupExitMessage false -popupMoveErrors false -soundProgram /bin/true \
  -debug -nameOfDebugFile "$debuglog" \
  -saveSettingsOnExit false -settingsFile "$work/home/xboardrc" \
  </dev/null >"$outdir/xboard.out" 2>&1 &
xboardpid=$!

# The analysis starts once the engine has answered its feature line.
for _ in $(seq 100); do
  grep -q '>first : analyze' "$debuglog" 2>/dev/null && break
  kill -0 "$xboardpid" 2>/dev/null || break
  sleep 0.1
done
sleep "$seconds"
if command -v import >/dev/null; then
  DISPLAY="$display" import -window root "$outdir/screen.png" 2>/dev/null || true
elif command -v xwd >/dev/null && command -v xwdtopnm >/dev/null && command -v pnmtopng >/dev/null; then
  DISPLAY="$display" xwd -root -silent 2>/dev/null | xwdtopnm 2>/dev/null | pnmtopng >"$outdir/screen.png" 2>/dev/null || true
fi
kill -0 "$xboardpid" 2>/dev/null || die "xboard ended early (see $outdir/xboard.out)"
cleanup
trap - EXIT

# What qchess said after analyze: thinking lines, stat01 answers, and never a move.
status=0
sed -n '/>first : analyze/,$p' "$debuglog" | sed -n 's/^[0-9]* <first : //p' >"$work.said" || true
grep -E '^[0-9]+ -?[0-9]+ [0-9]+ [0-9]+ ' "$work.said" >"$outdir/thinking.txt" || true
lines=$(wc -l <"$outdir/thinking.txt")
depth=$(awk 'BEGIN { d = 0 } $1 > d { d = $1 } END { print d }' "$outdir/thinking.txt")
stats=$(grep -c '^stat01: ' "$work.said" || true)
moves=$(grep -c '^move ' "$work.said" || true)
rm -f "$work.said"
echo "xboard-analyze: $lines thinking lines, depth $depth reached, $stats stat01 answers, $moves moves"
tail -n 5 "$outdir/thinking.txt"
((lines >= 3)) || { echo "xboard-analyze: FAIL: too few thinking lines reached xboard"; status=1; }
((depth >= 4)) || { echo "xboard-analyze: FAIL: the analysis did not go deeper"; status=1; }
((seconds < 5 || stats >= 1)) || { echo "xboard-analyze: FAIL: no stat01 answer reached xboard"; status=1; }
((moves == 0)) || { echo "xboard-analyze: FAIL: the analysis played a move"; status=1; }
if grep -q 'exited unexpectedly' "$outdir/xboard.out" "$debuglog" 2>/dev/null; then
  echo "xboard-analyze: FAIL: the engine exited unexpectedly"
  status=1
fi
echo "debug log: $debuglog"
exit "$status"
