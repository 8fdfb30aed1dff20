#!/usr/bin/env python3
"""Mate distances of qchess against Debian's stockfish on a suite of positions.

  scripts/mate-compare.py [--qchess PATH] [--stockfish PATH] [--suite FILE]
                          [--go "depth 8"] [--sfgo "movetime 5000"] [--stored] [--check]

Each position of the suite (EPD: the board, side, castling and en passant,
then `dm N; id "...";` with N the distance stockfish gave when the suite was
made, negative when the side to move is mated) is searched by qchess over UCI
and by stockfish. Prints N by N, the agreement on the positions where qchess
reports a mate, and what the mate probe costs: its time per position (through
qchess-mateprobe, next to qchess in tools/, when it is there) against the time
of the searches. --stored compares with the suite's dm values and runs no
stockfish; --check exits 1 below 90 % agreement.
"""
import argparse
import os
import subprocess
import sys
import time


def readsuite(path):
    cases = []
    for raw in open(path, encoding="utf-8"):
        line = raw.strip()
        if not line or line.startswith("#"):
            continue
        fields = line.split(" ", 4)
        fen = " ".join(fields[:4])
        dm, name, hmvc, fmvn = None, "", "0", "1"
        for op in fields[4].split(";"):
            op = op.strip()
            if op.startswith("dm "):
                dm = int(op[3:])
            elif op.startswith("id "):
                name = op[3:].strip('"')
            elif op.startswith("hmvc "):
                hmvc = op[5:]
            elif op.startswith("fmvn "):
                fmvn = op[5:]
        cases.append((f"{fen} {hmvc} {fmvn}", dm, name))
    return cases


class Engine:
    def __init__(self, path):
        self.p = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, text=True, bufsize=1)
        self.send("uci")
        self.until("uciok")

    def send(self, text):
        self.p.stdin.write(text + "\n")
        self.p.stdin.flush()

    def until(self, word):
        lines = []
        for line in self.p.stdout:
            lines.append(line.rstrip("\n"))
            if line.startswith(word):
                return lines
        raise RuntimeError("engine ended before " + word)

    # The last score of a search: ("mate", N), ("cp", V) or None; and seconds.
    def search(self, fen, go):
        self.send("ucinewgame")
        self.send("isready")
        self.until("readyok")
        self.send("position fen " + fen)
        start = time.monotonic()
        self.send("go " + go)
        lines = self.until("bestmove")
        spent = time.monotonic() - start
        score = None
        for line in lines:
            w = line.split()
            if w[:1] != ["info"] or "score" not in w:
                continue
            if "multipv" in w and w[w.index("multipv") + 1] != "1":
                continue
            i = w.index("score")
            score = (w[i + 1], int(w[i + 2]))
        return score, spent

    def close(self):
        try:
            self.send("quit")
            self.p.wait(timeout=5)
        except Exception:
            self.p.kill()


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--qchess", default=os.path.join(here, "..", "build", "release", "qchess"))
    ap.add_argument("--stockfish", default="/usr/games/stockfish")
    ap.add_argument("--suite", default=os.path.join(here, "mates.epd"))
    ap.add_argument("--go", default="depth 8", help="qchess's go parameters")
    ap.add_argument("--sfgo", default="movetime 5000", help="stockfish's go parameters")
    ap.add_argument("--check", action="store_true", help="exit 1 below 90 %% agreement")
    ap.add_argument("--stored", action="store_true",
                    help="compare with the suite's dm values instead of running stockfish")
    args = ap.parse_args()

    cases = readsuite(args.suite)
    q = Engine(args.qchess)
    sf = None if args.stored else Engine(args.stockfish)
    probe = os.path.join(os.path.dirname(args.qchess), "tools", "qchess-mateprobe")
    probes = []
    if os.access(probe, os.X_OK):
        out = subprocess.run([probe], input="".join(("+ " if c[1] > 0 else "- ") + c[0] + "\n" for c in cases),
                             capture_output=True, text=True, check=True).stdout.split("\n")
        probes = [line.split() for line in out if line]

    found = agree = undistanced = 0
    qtime = 0.0
    print(f"{'stockfish':>9} {'qchess':>7} {'probe':>10} {'probe ms':>9} {'search s':>8}  position")
    for k, (fen, dm, name) in enumerate(cases):
        qs, qt = q.search(fen, args.go)
        ss = sf.search(fen, args.sfgo)[0] if sf else ("mate", dm)
        qtime += qt
        sfn = ss[1] if ss and ss[0] == "mate" else None
        qn = qs[1] if qs and qs[0] == "mate" else None
        mark = ""
        if qs and qs[0] == "cp" and abs(qs[1]) >= 7999:
            undistanced += 1  # the search's mate score, no distance established
        if qn is not None:
            found += 1
            if qn == sfn:
                agree += 1
            else:
                mark = "  <- differs"
        if sfn != dm:
            mark += f"  (stockfish gave {dm} when the suite was made)"
        pr = probes[k] if k < len(probes) else ["?", "?", "?", "?"]
        shown = lambda s: "-" if s is None else (f"mate {s[1]}" if s[0] == "mate" else f"cp {s[1]}")
        print(f"{'-' if sfn is None else sfn:>9} {'-' if qn is None else qn:>7} "
              f"{pr[0] + ('' if pr[1] == 'exact' else '?'):>10} {pr[3]:>9} {qt:8.2f}  {name}"
              f"{'' if qn is not None else '  (qchess: ' + shown(qs) + ')'}{mark}")
    q.close()
    if sf:
        sf.close()
    ratio = agree / found if found else 0.0
    print(f"qchess reports a mate in {found} of {len(cases)} positions; "
          f"its N equals stockfish's in {agree} of them ({100 * ratio:.1f} %)")
    print(f"in {undistanced} more its search scored a mate whose distance the probe did not "
          f"establish (shown as cp)")
    if probes:
        total = sum(float(p[3]) for p in probes)
        nodes = sum(int(p[2]) for p in probes)
        print(f"mate probe alone: {total:.0f} ms and {nodes} nodes for the suite "
              f"({total / len(cases):.1f} ms a position); qchess's searches took {qtime:.1f} s")
    if args.check and ratio < 0.9:
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
