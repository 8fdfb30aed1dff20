#!/usr/bin/env python3
"""Time to the exact mate distance, qchess beside Debian's stockfish.

  scripts/mate-bench.py [--qchess PATH] [--stockfish PATH] [--suite FILE]
                        [--movetime MS] [--cpu N] [--shortest N] [--longest N]
                        [--repeat K] [--engines qchess,stockfish]

For every position of the suite (scripts/mates.epd) up to --longest moves,
each engine runs in a fresh process pinned to one CPU (taskset), stockfish
with Threads 1 and Hash 16, and gets `go movetime MS` (30000 by default). The
time counted is from the go to the first info line of the main line with
`score mate N`, N the suite's distance (negative for the side mated); a
search that ends without one counts as never. With --repeat K each engine
runs every position K times and its median time there counts. Prints each position's times,
then per mate length the positions, both medians and their ratio. A
benchmark: the machine's load moves its figures, so compare runs made side
by side.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from importlib import import_module

readsuite = import_module("mate-compare").readsuite

GROUPS = [("1-3", 1, 3), ("4", 4, 4), ("5", 5, 5), ("6", 6, 6), ("7", 7, 7)]


def timetomate(command, options, fen, want, movetime):
    """Seconds from go to the first `score mate want` of the main line, or None."""
    p = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, text=True, bufsize=1)

    def send(text):
        p.stdin.write(text + "\n")
        p.stdin.flush()

    def until(word):
        for line in p.stdout:
            if line.startswith(word):
                return line
        raise RuntimeError(f"{command[-1]} ended before {word}")

    send("uci")
    until("uciok")
    for name, value in options:
        send(f"setoption name {name} value {value}")
    send("isready")
    until("readyok")
    send("position fen " + fen)
    start = time.monotonic()
    send(f"go movetime {movetime}")
    found = None
    for line in p.stdout:
        w = line.split()
        if w[:1] == ["bestmove"]:
            break
        if found is not None or w[:1] != ["info"] or "score" not in w:
            continue
        if "multipv" in w and w[w.index("multipv") + 1] != "1":
            continue
        i = w.index("score")
        if w[i + 1 : i + 3] == ["mate", str(want)]:
            found = time.monotonic() - start
            send("stop")
    try:
        send("quit")
        p.wait(timeout=5)
    except Exception:
        p.kill()
    return found


def median(values):
    """Median with never as infinite; None when the median itself is never."""
    v = sorted(float("inf") if x is None else x for x in values)
    m = statistics.median(v)
    return None if m == float("inf") else m


def shown(seconds, values=None):
    if seconds is None:
        never = sum(1 for x in values if x is None) if values else 0
        return f"never ({never} of {len(values)})" if values else "never"
    return f"{seconds * 1000:.0f} ms"


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--qchess", default=os.path.join(here, "..", "build", "release", "qchess"))
    ap.add_argument("--stockfish", default="/usr/games/stockfish")
    ap.add_argument("--suite", default=os.path.join(here, "mates.epd"))
    ap.add_argument("--movetime", type=int, default=30000)
    ap.add_argument("--cpu", type=int, default=2, help="the CPU both engines are pinned to")
    ap.add_argument("--shortest", type=int, default=1, help="shortest mate length looked at")
    ap.add_argument("--longest", type=int, default=7, help="longest mate length looked at")
    ap.add_argument("--repeat", type=int, default=1, help="runs per position and engine")
    ap.add_argument("--engines", default="qchess,stockfish")
    args = ap.parse_args()

    engines = args.engines.split(",")
    pin = ["taskset", "-c", str(args.cpu)] if shutil.which("taskset") else []
    commands = {
        "qchess": (pin + [args.qchess], []),
        "stockfish": (pin + [args.stockfish], [("Threads", 1), ("Hash", 16)]),
    }
    cases = [c for c in readsuite(args.suite) if args.shortest <= abs(c[1]) <= args.longest]
    times = {e: [] for e in engines}
    print(f"{'dm':>4} " + " ".join(f"{e:>10}" for e in engines) + "  position")
    for fen, dm, name in cases:
        row = []
        for e in engines:
            command, options = commands[e]
            t = median([timetomate(command, options, fen, dm, args.movetime)
                        for _ in range(max(1, args.repeat))])
            times[e].append(t)
            row.append("never" if t is None else f"{t * 1000:.0f}")
        print(f"{dm:>4} " + " ".join(f"{r:>10}" for r in row) + f"  {name}", flush=True)

    print()
    print("| mate length | positions | " + " | ".join(f"{e} median" for e in engines) +
          (" | qchess / stockfish |" if len(engines) == 2 else " |"))
    print("|---" * (2 + len(engines) + (1 if len(engines) == 2 else 0)) + "|")
    for label, low, high in GROUPS:
        pick = [i for i, c in enumerate(cases) if low <= abs(c[1]) <= high]
        if not pick:
            continue
        medians = {e: median([times[e][i] for i in pick]) for e in engines}
        cells = [shown(medians[e], [times[e][i] for i in pick]) for e in engines]
        ratio = ""
        if len(engines) == 2:
            q, s = medians[engines[0]], medians[engines[1]]
            ratio = " | " + (f"{q / s:.1f}" if q is not None and s else "-")
        print(f"| {label} | {len(pick)} | " + " | ".join(cells) + ratio + " |")
    for e in engines:
        never = sum(1 for t in times[e] if t is None)
        slow = sum(1 for t in times[e] if t is not None and t > 5)
        print(f"{e}: {len(cases) - never} of {len(cases)} at their distance, "
              f"{len(cases) - never - slow} within 5 s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
