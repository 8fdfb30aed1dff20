#!/usr/bin/env python3
"""Opening positions for matches: N lines of PLIES plies from the start, each ply
one of Debian's stockfish's best four moves at a low depth (the choice seeded),
kept when stockfish scores the end within MARGIN centipawns; FEN lines on stdout.

    scripts/make-openings.py [N [PLIES [SEED]]]  (default 100 8 1)
"""
import random
import subprocess
import sys

n = int(sys.argv[1]) if len(sys.argv) > 1 else 100
plies = int(sys.argv[2]) if len(sys.argv) > 2 else 8
rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 1)
MARGIN = 60

sf = subprocess.Popen(["/usr/games/stockfish"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)


def send(line):
    sf.stdin.write(line + "\n")


def until(word):
    lines = []
    while True:
        line = sf.stdout.readline()
        lines.append(line)
        if line.startswith(word):
            return lines


send("uci")
until("uciok")
send("setoption name MultiPV value 4")
send("isready")
until("readyok")
seen = set()
while len(seen) < n:
    moves = []
    score = 0
    for _ in range(plies):
        send("position startpos moves " + " ".join(moves))
        send("go depth 8")
        lines = until("bestmove")
        best = {}
        for line in lines:
            w = line.split()
            if "multipv" in w and " pv " in line and "depth" in w and w[w.index("depth") + 1] == "8":
                k = int(w[w.index("multipv") + 1])
                cp = int(w[w.index("cp") + 1]) if "cp" in w else 10000
                best[k] = (w[w.index("pv") + 1], cp)
        if not best:
            break
        choices = [best[k] for k in sorted(best) if best[k][1] >= best[1][1] - 50]
        move, score = rng.choice(choices)
        moves.append(move)
    if len(moves) < plies:
        continue
    send("position startpos moves " + " ".join(moves))
    send("go depth 10")
    lines = until("bestmove")
    last = [l for l in lines if " cp " in l]
    if not last:
        continue
    w = last[-1].split()
    if abs(int(w[w.index("cp") + 1])) > MARGIN:
        continue
    send("d")
    for line in until("Checkers"):
        if line.startswith("Fen: "):
            fen = line[5:].strip()
            if fen not in seen:
                seen.add(fen)
                print(fen, flush=True)
send("quit")
