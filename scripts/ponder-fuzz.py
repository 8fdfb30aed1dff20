#!/usr/bin/python3
"""Random xboard games with pondering against the real program.

  /usr/bin/python3 scripts/ponder-fuzz.py --binary build/release/qchess [--sessions 200]
                    [--jobs 4] [--seed 1] [--timeout 30]

Each session is a seeded random game in xboard mode with hard and post: the
engine plays one colour from the initial position or a set one (some lost, so
that it resigns; some with a mate to give), under st (fractions too), level, time
and otim or sd; the other side is played by the script at random moments after
each engine move: the predicted move (a ponder hit), another legal move (a miss),
or commands in between (hint, draw, ., ping, post, nopost, easy, hard, time, otim,
?, undo, remove, result, analyze and exit, go). Checked:
  - no hang: the last lines (? and ping) are answered and quit ends the program
    with status 0 and nothing on standard error (a sanitizer's report);
  - once the game is over (the engine sent resign or a result line, or the script
    sent result and a ping after it was answered), no move comes from the engine
    for the rest of the session;
  - every move the engine sends is legal in the game as the script keeps it;
  - at most one resign in a session.
Needs Debian's pychess (its move generator checks the moves). Exit status 1 on any
failure.
"""
import argparse
import os
import random
import re
import subprocess
import sys
import threading
import time
from concurrent.futures import ThreadPoolExecutor

from pychess.Utils.lutils.LBoard import LBoard
from pychess.Utils.lutils.lmovegen import genAllMoves
from pychess.Utils.lutils.lmove import toAN, parseAN
from pychess.Utils.const import FEN_START

FENS = [
    FEN_START,
    FEN_START,
    "r3k3/ppp2ppp/8/8/8/8/PPP2PPP/R2QK2R b KQ - 0 1",      # black far behind: resigns
    "4k3/8/8/8/8/8/PPPPPPPP/RNBQKBNR b KQ - 0 1",           # black lost
    "6k1/5ppp/8/8/8/8/5PPP/3QR1K1 w - - 0 1",               # white mates on the back rank
    "k7/8/1K6/8/8/8/8/2Q5 w - - 0 1",                       # mate in one
    "7k/8/6K1/8/8/8/8/5Q2 w - - 0 1",                       # stalemate to avoid
    "8/8/4k3/8/8/4K3/4P3/8 w - - 98 80",                    # the fifty-move count nearly full
    "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
]
LIMITS = ["st 1", "st 0.5", "st 0.3", "st 0.25", "sd 3", "sd 5", "level 40 0:05 0", "level 0 0:10 0.1",
          "level 0 1 0", "level 0 0:03 0"]
ENDS = re.compile(r"^(resign|1-0 \{|0-1 \{|1/2-1/2 \{)")


def legal(board):
    out = []
    for m in genAllMoves(board):
        board.applyMove(m)
        bad = board.opIsChecked()
        board.popMove()
        if not bad:
            out.append(m)
    return out


def cecp(board, m):
    # Coordinates, promotion letter in lower case; castling as the king's two-square move.
    t = toAN(board, m)
    return t[:4] + t[4:].lower().replace("=", "")


def find(board, word):
    ml = legal(board)
    for m in ml:
        if cecp(board, m) == word[:5].lower():
            return m
    try:
        m = parseAN(board, word)
    except Exception:
        return None
    return m if m in ml else None


class Engine:
    def __init__(self, binary):
        self.p = subprocess.Popen([binary], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE)
        self.lines = []
        self.err = bytearray()
        self.lock = threading.Lock()
        self.sent = []
        threading.Thread(target=self._read, daemon=True).start()
        threading.Thread(target=self._readerr, daemon=True).start()

    def _read(self):
        for raw in self.p.stdout:
            with self.lock:
                self.lines.append(raw.decode(errors="replace").rstrip("\n"))

    def _readerr(self):
        for raw in self.p.stderr:
            self.err.extend(raw)

    def send(self, text):
        self.sent.append(text)
        try:
            self.p.stdin.write(text.encode())
            self.p.stdin.flush()
            return True
        except (BrokenPipeError, OSError):
            return False

    def wait(self, pred, timeout, start=0):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            with self.lock:
                for i in range(start, len(self.lines)):
                    if pred(self.lines[i]):
                        return i
            if self.p.poll() is not None:
                time.sleep(0.05)
                with self.lock:
                    for i in range(start, len(self.lines)):
                        if pred(self.lines[i]):
                            return i
                return None
            time.sleep(0.003)
        return None

    def count(self):
        with self.lock:
            return len(self.lines)


def session(binary, i, seed, timeout):
    rng = random.Random(seed * 7919 + i)
    e = Engine(binary)
    problems = []
    fen = rng.choice(FENS)
    board = LBoard()
    board.applyFen(fen)
    enginewhite = board.color == 0 if rng.random() < 0.7 else rng.random() < 0.5
    limit = rng.choice(LIMITS)
    e.send("xboard\nprotover 2\nnew\nhard\n%s\n%s\nforce\n" % ("post" if rng.random() < 0.8 else "nopost", limit))
    if fen != FEN_START:
        e.send("setboard %s\n" % fen)
    clock = rng.choice([None, 300, 1000, 3000, 6000])
    over = None         # line index from which no move may come
    pingno = [100]

    def ping():
        pingno[0] += 1
        e.send("ping %d\n" % pingno[0])
        return "pong %d" % pingno[0]

    def sync():
        want = ping()
        return e.wait(lambda l: l == want, timeout, 0)

    def timecmd():
        if clock is not None:
            e.send("time %d\notim %d\n" % (clock, clock))

    enginecolor = 0 if enginewhite else 1
    seen = 0  # engine lines looked at
    moves = 0
    started = False  # the engine was told to play (go)
    predicted = None
    for turn in range(rng.randint(3, 14)):
        if e.p.poll() is not None:
            problems.append("the program ended early, status %s" % e.p.poll())
            break
        tomove = board.color
        if tomove == enginecolor and over is None:
            timecmd()
            if not started:
                e.send("go\n")
                started = True
            at = e.wait(lambda l: l.startswith("move ") or ENDS.match(l) is not None, timeout, seen)
            if at is None:
                # No move: the game may have ended silently (a mate on the board) or hung.
                if not legal(board):
                    break
                want = ping()
                if e.wait(lambda l: l == want, timeout, seen) is None:
                    problems.append("hang waiting for a move")
                    break
                break
            line = e.lines[at]
            if not line.startswith("move "):
                over = at
                seen = at + 1
                continue
            word = line.split()[1]
            m = find(board, word)
            if m is None:
                problems.append("illegal engine move %s in %s" % (word, board.asFen()))
                break
            board.applyMove(m)
            seen = at + 1
            moves += 1
            # A thinking line before it names the expected reply.
            predicted = None
            for l in reversed(e.lines[:at]):
                parts = l.split()
                if len(parts) >= 6 and all(re.fullmatch(r"-?\d+", x) for x in parts[:4]):
                    predicted = parts[5]
                    break
            continue
        # The opponent's turn (or the game is over): random moments, random lines.
        time.sleep(rng.choice([0, 0, 0.01, 0.05, 0.2, 0.5]))
        r = rng.random()
        ml = legal(board)
        if not ml:
            break
        if over is None and r < 0.08:
            e.send(rng.choice(["result 1-0 {White wins}\n", "result 0-1 {Black wins}\n",
                               "result 1/2-1/2 {Draw}\n", "result * {Aborted}\n"]))
            at = sync()
            if at is None:
                problems.append("hang after result")
                break
            over = at
            seen = at + 1
            continue
        if r < 0.3:
            burst = [rng.choice(["hint", "draw", ".", "post", "nopost", "hard", "ping 7",
                                 "time 2000", "otim 2000", "easy", "hard", "?"])
                     for _ in range(rng.randint(1, 3))]
            if "easy" in burst:
                burst.append("hard")
            e.send("\n".join(burst) + "\n")
        elif r < 0.34 and over is None:
            e.send("undo\nundo\n" if rng.random() < 0.5 else "remove\n")
            # The game as the engine keeps it is no longer the script's: stop here.
            break
        elif r < 0.37:
            e.send("analyze\n.\n")
            time.sleep(rng.choice([0, 0.05, 0.3]))
            e.send("exit\n")
            if over is None:
                e.send("force\n")
                break  # analysis leaves force mode: the game goes no further
        if over is not None and rng.random() < 0.5:
            e.send("go\n")
        # A move: the predicted one half the time.
        m = None
        if over is None and rng.random() < 0.5 and predicted:
            m = find(board, predicted)
        if m is None:
            m = rng.choice(ml)
        timecmd()
        e.send(cecp(board, m) + "\n")
        board.applyMove(m)
    # The end: ? and ping must be answered, then quit.
    if e.p.poll() is None:
        e.send("?\n")
        want = ping()
        if e.wait(lambda l: l == want, timeout, 0) is None:
            problems.append("hang: no %s" % want)
        e.send("quit\n")
    try:
        status = e.p.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        e.p.kill()
        status = e.p.wait()
        problems.append("quit did not end the program")
    time.sleep(0.05)
    if status != 0:
        problems.append("exit status %d" % status)
    if e.err:
        problems.append("standard error: %s" % e.err[:300].decode(errors="replace"))
    lines = e.lines
    # The game's end as the engine told it counts too (a mate, a claim, a resignation).
    for k, l in enumerate(lines):
        if ENDS.match(l):
            over = k if over is None else min(over, k)
            break
    if over is not None:
        after = [l for l in lines[over + 1:] if l.startswith("move ")]
        if after:
            problems.append("moves after the game ended (%s): %s" % (lines[over], after[:3]))
    resigns = sum(1 for l in lines if l == "resign")
    if resigns > 1:
        problems.append("%d resignations" % resigns)
    ended = "resign" if resigns else ("result" if over is not None else "")
    return i, problems, ended, moves, e.sent, lines


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", required=True)
    ap.add_argument("--sessions", type=int, default=200)
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--timeout", type=float, default=30)
    ap.add_argument("--log", default="")
    a = ap.parse_args()
    bad = 0
    ends = {"resign": 0, "result": 0, "": 0}
    plies = 0
    started = time.monotonic()
    with ThreadPoolExecutor(a.jobs) as pool:
        for i, problems, ended, moves, sent, lines in pool.map(
                lambda n: session(os.path.abspath(a.binary), n, a.seed, a.timeout), range(a.sessions)):
            ends[ended] += 1
            plies += moves
            if problems:
                bad += 1
                print("session %d: %s" % (i, "; ".join(problems)))
                if a.log:
                    os.makedirs(a.log, exist_ok=True)
                    with open(os.path.join(a.log, "%d.in" % i), "w") as f:
                        f.write("".join(sent))
                    with open(os.path.join(a.log, "%d.out" % i), "w") as f:
                        f.write("\n".join(lines) + "\n")
    print("sessions %d in %.0f s: %d engine moves, %d resignations, %d other game ends; %d failed" % (
        a.sessions, time.monotonic() - started, plies, ends["resign"], ends["result"], bad))
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    main()
