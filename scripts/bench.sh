#!/usr/bin/env bash
# The speed figures, by hand, on a release build:
#   scripts/bench.sh [BUILD_DIR] [--quick]
# perft leaves per second, the search bench's node signature and rate,
# callgrind instructions per node (when valgrind is there), start-up, "new"
# and UCI's uci to uciok in milliseconds, and peak resident memory of a
# depth-6 search.
# Compare two builds by running it on both in the same session: the machine
# is shared, so only ratios taken close together mean anything.
set -euo pipefail
build=${1:-build/release}
quick=${2:-}
perft=$build/tools/qchess-perft
bench=$build/tools/qchess-bench
qchess=$build/qchess
for f in "$perft" "$bench" "$qchess"; do
  [[ -x $f ]] || { echo "bench.sh: $f missing; build the release preset first" >&2; exit 2; }
done

start='rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1'
kiwipete='r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1'
if [[ $quick == --quick ]]; then sd=5; kd=4; bd=5; else sd=6; kd=5; bd=6; fi

echo "== perft (the rate is on standard error)"
"$perft" $sd "$start" 2>&1 | tail -2 | paste -sd' '
"$perft" $kd "$kiwipete" 2>&1 | tail -2 | paste -sd' '

echo "== search bench, depth $bd (best of 3 rates)"
best=0
for _ in 1 2 3; do
  out=$("$bench" $bd)
  rate=$(awk '/^Nodes\/second/ {print $2}' <<<"$out")
  ((rate > best)) && best=$rate
done
grep '^Nodes searched' <<<"$out"
echo "Nodes/second: $best"

if command -v valgrind >/dev/null 2>&1; then
  echo "== instructions per node (callgrind, depth 5)"
  cg=$(mktemp)
  valgrind --tool=callgrind --callgrind-out-file="$cg" "$bench" 5 >"$cg.out" 2>/dev/null
  ir=$(awk '/^(summary|totals):/ {print $2; exit}' "$cg")
  n=$(awk '/^Nodes searched/ {print $3}' "$cg.out")
  echo "instructions $ir, nodes $n, per node $((ir / n))"
  rm -f "$cg" "$cg.out"
fi

ms() {  # ms COMMAND...: mean wall time of 20 runs in milliseconds
  local t0 t1
  t0=$(date +%s%N)
  for _ in $(seq 20); do "$@" >/dev/null; done
  t1=$(date +%s%N)
  awk -v d=$((t1 - t0)) 'BEGIN {printf "%.2f", d / 20 / 1e6}'
}
echo "== whole program"
news=$(mktemp)
{ for _ in $(seq 100); do echo new; done; echo quit; } >"$news"
up=$(ms sh -c "echo quit | $qchess")
hundred=$(ms sh -c "$qchess < $news")
echo "start-up to the first prompt and quit: $up ms"
echo "100 x new: $hundred ms in all, so one \"new\" is about $(awk -v a="$hundred" -v b="$up" 'BEGIN {printf "%.3f", (a - b) / 100}') ms"
rm -f "$news"
# The UCI hand-over: uci to uciok, and to the readyok of an isready sent
# with it (which waits for the mate probe's table), medians of 50 fresh runs.
python3 - "$qchess" <<'PY'
import os, statistics, subprocess, sys, time
def upto(fd, want, buf=b""):
    while want not in buf:
        buf += os.read(fd, 65536)
    return buf
ok, ready = [], []
for _ in range(50):
    p = subprocess.Popen([sys.argv[1]], stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0)
    upto(p.stdout.fileno(), b"enter move >")
    t0 = time.perf_counter()
    os.write(p.stdin.fileno(), b"uci\nisready\n")
    buf = upto(p.stdout.fileno(), b"uciok\n")
    ok.append(time.perf_counter() - t0)
    upto(p.stdout.fileno(), b"readyok\n", buf)
    ready.append(time.perf_counter() - t0)
    os.write(p.stdin.fileno(), b"quit\n")
    p.wait()
print(f"uci to uciok: {statistics.median(ok) * 1000:.2f} ms, to readyok: {statistics.median(ready) * 1000:.2f} ms")
PY
if [[ -x /usr/bin/time ]]; then
  printf 'sd 6\ngo\nquit\n' | /usr/bin/time -v "$qchess" 2>&1 >/dev/null | grep 'Maximum resident'
fi
