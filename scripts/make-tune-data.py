#!/usr/bin/env python3
"""Makes training positions for tools/tune: stockfish plays itself at a low
depth from varied openings; every quiet position of its games (side to move
not in check, best move neither a capture nor a promotion, score not a mate)
is written with stockfish's score at a fixed depth and the game's result.

Output, one position a line:  FEN;score;result
  score   centipawns from white's view at --depth
  result  1 white won, 0.5 drawn, 0 black won (white's view)

Openings: a few random plies from the initial position or from a position of
scripts/tactics.epd and scripts/setboard-positions.fen, then more random
moves now and then in the first plies, so the games cover unbalanced
material too. --seed makes a run repeatable on one stockfish build.

  scripts/make-tune-data.py --games 2000 --jobs 4 --out build/tune.txt
"""

import argparse
import multiprocessing
import os
import random
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"


class Engine:
    def __init__(self, path, hashmb):
        self.p = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, text=True, bufsize=1)
        self.send("uci")
        self.until("uciok")
        self.send("setoption name Threads value 1")
        self.send(f"setoption name Hash value {hashmb}")
        self.send("isready")
        self.until("readyok")

    def send(self, line):
        self.p.stdin.write(line + "\n")
        self.p.stdin.flush()

    def until(self, word):
        lines = []
        while True:
            line = self.p.stdout.readline()
            if not line:
                raise RuntimeError("stockfish went away")
            line = line.rstrip("\n")
            lines.append(line)
            if line.startswith(word):
                return lines

    def position(self, fen, moves):
        self.send(f"position fen {fen}" + (" moves " + " ".join(moves) if moves else ""))

    def legal(self):
        self.send("go perft 1")
        out = self.until("Nodes searched")
        return [l.split(":")[0] for l in out if ":" in l and not l.startswith("Nodes")]

    def board(self):
        """FEN and whether the side to move is in check."""
        self.send("d")
        fen, checked = None, False
        for l in self.until("Checkers"):
            if l.startswith("Fen: "):
                fen = l[5:]
            if l.startswith("Checkers:"):
                checked = l[len("Checkers:"):].strip() != ""
        return fen, checked

    def search(self, depth):
        """(best move, score from the mover's view in cp or None for a mate)."""
        self.send(f"go depth {depth}")
        score = None
        for l in self.until("bestmove"):
            w = l.split()
            if w and w[0] == "info" and "score" in w:
                i = w.index("score")
                if w[i + 1] == "cp":
                    score = int(w[i + 2])
                elif w[i + 1] == "mate":
                    score = None
            if w and w[0] == "bestmove":
                return w[1], score

    def quit(self):
        try:
            self.send("quit")
            self.p.wait(timeout=5)
        except Exception:
            self.p.kill()


def piece_at(fen, sq):
    rows = fen.split()[0].split("/")
    f = ord(sq[0]) - ord("a")
    r = 8 - int(sq[1])
    col = 0
    for ch in rows[r]:
        if ch.isdigit():
            col += int(ch)
        else:
            if col == f:
                return ch
            col += 1
    return None


def noisy(fen, move):
    """A capture (en passant too) or a promotion."""
    if len(move) > 4:
        return True
    if piece_at(fen, move[2:4]) is not None:
        return True
    mover = piece_at(fen, move[0:2])
    return mover in ("P", "p") and move[0] != move[2]


def openings():
    out = [START]
    for name in ("tactics.epd", "setboard-positions.fen"):
        path = os.path.join(HERE, name)
        if not os.path.exists(path):
            continue
        for line in open(path):
            w = line.split()
            if len(w) >= 4:
                out.append(" ".join(w[:4]) + " 0 1")
    return out


def play(args):
    job, games, opts = args
    rng = random.Random(opts.seed * 1000 + job)
    eng = Engine(opts.stockfish, opts.hash)
    starts = openings()
    out = open(f"{opts.out}.part{job}", "w")
    written = 0
    for g in range(games):
        eng.send("ucinewgame")
        base = START if rng.random() < 0.7 else rng.choice(starts)
        moves = []
        seen = {}
        rows = []
        result = None
        randomplies = rng.randint(2, 10) if base == START else rng.randint(0, 3)
        for ply in range(opts.maxplies):
            eng.position(base, moves)
            fen, checked = eng.board()
            key = " ".join(fen.split()[:4])
            seen[key] = seen.get(key, 0) + 1
            legal = eng.legal()
            if not legal:
                result = (0.0 if fen.split()[1] == "w" else 1.0) if checked else 0.5
                break
            if seen[key] >= 3 or int(fen.split()[4]) >= 100:
                result = 0.5
                break
            if ply < randomplies or (ply < 30 and rng.random() < opts.randomrate):
                moves.append(rng.choice(legal))
                continue
            best, score = eng.search(opts.depth)
            if score is not None:
                white = score if fen.split()[1] == "w" else -score
                if not checked and not noisy(fen, best) and abs(white) <= opts.maxscore:
                    rows.append((fen, white))
                # Decided games end early: the side far ahead wins.
                if abs(white) >= opts.adjudicate and ply >= 20:
                    result = 1.0 if white > 0 else 0.0
                    break
            moves.append(best)
        if result is None:
            result = 0.5
        for fen, white in rows:
            out.write(f"{fen};{white};{result}\n")
            written += 1
        out.flush()
    eng.quit()
    out.close()
    return written


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--stockfish", default="/usr/games/stockfish")
    ap.add_argument("--games", type=int, default=200)
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--depth", type=int, default=8)
    ap.add_argument("--hash", type=int, default=16)
    ap.add_argument("--maxplies", type=int, default=300)
    ap.add_argument("--randomrate", type=float, default=0.05, help="chance of a random move in the first 30 plies")
    ap.add_argument("--maxscore", type=int, default=3000, help="positions scored beyond this are left out")
    ap.add_argument("--adjudicate", type=int, default=1500)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--out", required=True)
    opts = ap.parse_args()
    jobs = max(1, min(opts.jobs, 4))
    share = [opts.games // jobs + (1 if j < opts.games % jobs else 0) for j in range(jobs)]
    with multiprocessing.Pool(jobs) as pool:
        counts = pool.map(play, [(j, share[j], opts) for j in range(jobs)])
    with open(opts.out, "w") as out:
        for j in range(jobs):
            part = f"{opts.out}.part{j}"
            with open(part) as f:
                out.write(f.read())
            os.remove(part)
    print(f"{sum(counts)} positions from {opts.games} games", file=sys.stderr)


if __name__ == "__main__":
    main()
