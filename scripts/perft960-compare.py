#!/usr/bin/env python3
"""Chess960 perft: qchess-perft against stockfish with UCI_Chess960.

    scripts/perft960-compare.py [--perft PATH] [--stockfish PATH] [--starts N]
                                [--depth D] [--plies P] [--seed S]

Start positions spread over the 960 numbers (their castling field written in
turn as KQkq, as rook files, and mixed), each at depth D; then, from each, a
position after P random moves (stockfish's own FEN of it, castling as it
writes it; moves along the back rank, castling among them, are favoured), at
depth D too. Prints one line a position; exit 0 when
every count agrees, 1 on a mismatch, 77 when stockfish is missing.
"""
import argparse
import importlib.util
import os
import random
import subprocess
import sys

KNIGHTS = [(0, 1), (0, 2), (0, 3), (0, 4), (1, 2), (1, 3), (1, 4), (2, 3), (2, 4), (3, 4)]


def backrank(number):
    """The white pieces of start position `number` (0..959), files a..h."""
    rank = [None] * 8
    n = number
    rank[2 * (n % 4) + 1] = "B"
    n //= 4
    rank[2 * (n % 4)] = "B"
    n //= 4
    free = [f for f in range(8) if rank[f] is None]
    rank[free[n % 6]] = "Q"
    n //= 6
    free = [f for f in range(8) if rank[f] is None]
    for i in KNIGHTS[n]:
        rank[free[i]] = "N"
    free = [f for f in range(8) if rank[f] is None]
    for f, piece in zip(free, "RKR"):
        rank[f] = piece
    return "".join(rank)


def startfen(number, form):
    rank = backrank(number)
    rooks = [f for f, p in enumerate(rank) if p == "R"]
    if form == 0:
        rights = "KQkq"
    elif form == 1:
        rights = "".join("ABCDEFGH"[f] for f in reversed(rooks)) + "".join(
            "abcdefgh"[f] for f in reversed(rooks))
    else:
        rights = "K" + "ABCDEFGH"[rooks[0]] + "abcdefgh"[rooks[1]] + "q"
    return f"{rank.lower()}/pppppppp/8/8/8/8/PPPPPPPP/{rank} w {rights} - 0 1"


def uciengine():
    """The UCI engine pipe of mate-compare.py."""
    found = importlib.util.spec_from_file_location(
        "matecompare", os.path.join(os.path.dirname(os.path.abspath(__file__)), "mate-compare.py"))
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module.Engine


class Stockfish(uciengine()):
    def __init__(self, path):
        super().__init__(path)
        self.send("setoption name UCI_Chess960 value true")

    def perft(self, fen, depth, moves=""):
        self.send(f"position fen {fen}" + (f" moves {moves}" if moves else ""))
        self.send(f"go perft {depth}")
        lines = self.until("Nodes searched")
        split = [l.split(":")[0] for l in lines if ": " in l and not l.startswith("Nodes")]
        return int(lines[-1].split()[-1]), split

    def fen(self, fen, moves):
        self.send(f"position fen {fen} moves {moves}")
        self.send("d")
        for line in self.until("Checkers"):
            if line.startswith("Fen: "):
                return line[5:]
        raise RuntimeError("no Fen line")


def qperft(path, fen, depth):
    out = subprocess.run([path, str(depth), fen, "--960"], capture_output=True, text=True)
    if out.returncode != 0:
        return f"error: {out.stderr.strip()}"
    return int(out.stdout.split()[-1])


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("--perft", default=os.path.join(here, "..", "build", "release", "tools",
                                                    "qchess-perft"))
    ap.add_argument("--stockfish", default="/usr/games/stockfish")
    ap.add_argument("--starts", type=int, default=12)
    ap.add_argument("--depth", type=int, default=4)
    ap.add_argument("--plies", type=int, default=12)
    ap.add_argument("--seed", type=int, default=960)
    a = ap.parse_args()
    if not os.access(a.stockfish, os.X_OK):
        print(f"perft960-compare: no stockfish at {a.stockfish}: skipped")
        return 77
    sf = Stockfish(a.stockfish)
    rnd = random.Random(a.seed)
    cases = []
    for i in range(a.starts):
        number = (i * 960) // a.starts + i % 7  # spread over the numbers, 518 among them
        if i == a.starts // 2:
            number = 518
        start = startfen(number, i % 3)
        cases.append((f"start {number}", start, a.depth))
        # A game's middle: random moves, castling among them where one comes.
        moves = []
        for _ in range(a.plies + i % 3):
            _, legal = sf.perft(start, 1, " ".join(moves))
            if not legal:
                break
            castles = [m for m in legal if m[1] == m[3] and m[1] in "18"]
            pick = rnd.choice(castles if castles and rnd.random() < 0.3 else legal)
            moves.append(pick)
        middle = sf.fen(start, " ".join(moves))
        cases.append((f"after {len(moves)} plies from {number}", middle, a.depth))
    bad = 0
    for name, fen, depth in cases:
        want, _ = sf.perft(fen, depth)
        got = qperft(a.perft, fen, depth)
        verdict = "ok" if got == want else "MISMATCH"
        bad += got != want
        print(f"{verdict}\tdepth {depth}\t{want}\t{got}\t{name}\t{fen}")
    sf.send("quit")
    print(f"perft960-compare: {len(cases)} positions, {bad} mismatches")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
