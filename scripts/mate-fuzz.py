#!/usr/bin/env python3
"""UCI sessions on mate positions with histories and high fifty-move counts,
every move and mate line judged by npm's chess.js.

  scripts/mate-fuzz.py --binary build/release/qchess [--sessions 300] [--jobs 6]
                       [--seed 1] [--timeout 60]

Each session is a fresh engine given the positions of scripts/mates.epd
(mates for either side, one to seven moves), some with their fifty-move
count set to 95-99, some after a history of moves that go out and come back
(so that a position of the game stands twice, or a third time), and a few
games whose history a mate line would repeat, and bursts of
go depth / nodes / movetime / infinite / ponder written with stop, ponderhit
and isready, in one piece or a moment apart; a tenth under MultiPV 2.
Checked for every go: its bestmove is the first move of the last line shown
at MultiPV rank 1; every line's pv is legal; every "score mate N" line ends
in checkmate within N moves, at the distance it says, without passing a
third repetition or the end of the fifty moves (nor, for a mated side, with
a claim open at the root). chess.js is installed into BUILDDIR/matefuzz (the
binary's folder) on first use. Prints sessions, searches, lines and moves
checked and every fault; exits 1 on any.
"""
import argparse
import json
import os
import random
import subprocess
import sys
import threading
import time
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))


def readsuite():
    fens = []
    with open(os.path.join(HERE, "mates.epd")) as f:
        for line in f:
            if not line.strip() or line.startswith("#"):
                continue
            fields = line.split()
            hmvc = line.split("hmvc ")[1].split(";")[0] if "hmvc " in line else "0"
            fmvn = line.split("fmvn ")[1].split(";")[0] if "fmvn " in line else "1"
            fens.append(" ".join(fields[:4] + [hmvc, fmvn]))
    return fens


class Rules:
    """The chess.js helper, one request at a time."""

    def __init__(self, folder):
        self.lock = threading.Lock()
        self.proc = subprocess.Popen(["node", os.path.join(HERE, "mate-fuzz-rules.mjs"), folder],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

    def ask(self, req):
        with self.lock:
            self.proc.stdin.write(json.dumps(req) + "\n")
            self.proc.stdin.flush()
            answer = json.loads(self.proc.stdout.readline())
        if "error" in answer:
            raise RuntimeError(answer["error"])
        return answer


# Games whose history makes a mate line come back to a position a third time.
HISTORIES = [
    ("8/8/8/8/8/8/2R5/3K1k2 b - - 1 40", "f1g1 c2c8 g1f1 c8c2 f1g1 c2c8 g1f1"),
    ("8/8/8/8/8/8/2R5/3K1k2 b - - 1 40", "f1g1 c2c8 g1f1 c8c2 f1g1"),
    ("1Q6/5pk1/2p3p1/1p2N2p/1b5P/1b4n1/r5P1/3K4 w - - 10 30",
     "d1c1 b3d5 c1d1 d5b3 d1c1 b3d5 c1d1 d5b3"),
    ("1Q6/5pk1/2p3p1/1p2N2p/1b5P/1b4n1/r5P1/3K4 w - - 10 30", "d1c1 b3d5 c1d1 d5b3"),
    ("k7/8/8/8/8/7Q/8/4K3 w - - 0 1", "e1d1 a8b8 d1e1 b8a8 e1d1 a8b8 d1e1"),
]


def withcount(fen, count):
    f = fen.split()
    f[4] = str(count)
    return " ".join(f)


def makesession(rng, suite, rules):
    """The writes of one session (text, pause before it) and the positions of its gos."""
    writes = [("uci\n", 0, False)]
    multipv = 2 if rng.random() < 0.1 else 1
    if multipv > 1:
        writes.append(("setoption name MultiPV value 2\n", 0, False))
    gos = []
    for _ in range(rng.randint(2, 5)):
        fen = rng.choice(suite)
        r = rng.random()
        if r < 0.4:
            fen = withcount(fen, rng.randint(95, 99))
        moves = []
        if r > 0.85:
            fen, line = rng.choice(HISTORIES)
            moves = line.split()
        elif rng.random() < 0.5:
            cycles = rng.choice([1, 1, 2])
            moves = rules.ask({"op": "history", "fen": fen, "seed": rng.randrange(1, 1 << 30),
                               "cycles": cycles, "extra": rng.randint(0, 2)})["moves"]
        pos = "position fen " + fen + (" moves " + " ".join(moves) if moves else "")
        go = rng.choice(["go depth %d" % rng.randint(1, 7), "go nodes %d" % rng.randint(100, 200000),
                         "go movetime %d" % rng.randint(20, 400), "go infinite", "go ponder",
                         "go ponder depth 5", "go depth %d" % rng.randint(1, 4)])
        after = []
        if go.startswith("go infinite") or go.startswith("go ponder"):
            after.append(rng.choice(["stop", "ponderhit"]) if "ponder" in go else "stop")
            if after[-1] == "ponderhit" and go == "go ponder":
                after.append("stop")
        if rng.random() < 0.3:
            after.insert(0, "isready")
        together = rng.random() < 0.5
        text = pos + "\n" + go + "\n"
        if together or not after:
            writes.append((text + "".join(a + "\n" for a in after), 0, True))
        else:
            writes.append((text, 0, False))
            for k, a in enumerate(after):
                writes.append((a + "\n", rng.random() * 0.4, k == len(after) - 1))
        gos.append({"fen": fen, "moves": moves, "go": go, "multipv": multipv})
    writes.append(("isready\nquit\n", 0, False))
    return writes, gos


def runsession(binary, writes, timeout):
    """Writes each group when the answers of the groups before it have come:
    a group's bestmove (waits=1) or the session's last readyok."""
    proc = subprocess.Popen([binary], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True, bufsize=1)
    out = []
    answers = {"bestmove": 0, "readyok": 0}
    cond = threading.Condition()

    def read():
        for line in proc.stdout:
            with cond:
                out.append(line)
                for k in answers:
                    if line.startswith(k):
                        answers[k] += 1
                cond.notify_all()
        with cond:
            answers["eof"] = True
            cond.notify_all()

    reader = threading.Thread(target=read)
    reader.start()
    wanted = 0
    hung = False
    try:
        for text, pause, waits in writes:
            time.sleep(pause)
            proc.stdin.write(text)
            proc.stdin.flush()
            if waits:
                wanted += 1
                with cond:
                    if not cond.wait_for(lambda: answers["bestmove"] >= wanted or "eof" in answers,
                                         timeout):
                        hung = True
                        break
        proc.stdin.close()
    except BrokenPipeError:
        pass
    reader.join(timeout)
    if hung or reader.is_alive():
        proc.kill()
        reader.join()
        return None, "hang"
    err = proc.stderr.read()
    status = proc.wait()
    if status != 0 or err:
        return "".join(out), "status %d, stderr %r" % (status, err[:200])
    return "".join(out), None


def scoreof(words):
    i = words.index("score")
    return words[i + 1], int(words[i + 2])


def judge(output, gos, rules, counts, faults, label):
    # The lines of each go, up to its bestmove.
    searches = []
    current = []
    for line in output.splitlines():
        if line.startswith("bestmove"):
            searches.append((current, line.split()))
            current = []
        elif line.startswith("info") and " pv " in line and " score " in line:
            current.append(line.split())
    if len(searches) != len(gos):
        faults.append("%s: %d gos, %d bestmoves" % (label, len(gos), len(searches)))
        return
    for (lines, best), g in zip(searches, gos):
        counts["searches"] += 1
        where = "%s: position fen %s%s | %s" % (label, g["fen"],
                                                " moves " + " ".join(g["moves"]) if g["moves"] else "",
                                                g["go"])
        top = [w for w in lines if "multipv" not in w or w[w.index("multipv") + 1] == "1"]
        if len(best) < 2 or best[1] == "0000":
            continue
        if top:
            pv = top[-1][top[-1].index("pv") + 1:]
            counts["bestmoves"] += 1
            if pv[0] != best[1]:
                faults.append("%s: bestmove %s, last line %s" % (where, best[1], " ".join(top[-1])))
        checks = []
        for w in lines:
            kind, n = scoreof(w)
            checks.append({"pv": w[w.index("pv") + 1:], "mate": n if kind == "mate" else 0})
        if not checks:
            continue
        results = rules.ask({"op": "check", "fen": g["fen"], "moves": g["moves"], "lines": checks})["results"]
        for w, c, r in zip(lines, checks, results):
            counts["lines"] += 1
            counts["moves"] += len(c["pv"])
            if not r["legal"]:
                faults.append("%s: illegal pv: %s" % (where, " ".join(w)))
            if c["mate"] == 0:
                continue
            counts["mates"] += 1
            n = c["mate"]
            said = (r["plies"] + 1) // 2 if n > 0 else r["plies"] // 2
            if not r["mates"]:
                faults.append("%s: mate line does not mate: %s" % (where, " ".join(w)))
            elif said != abs(n) or (n > 0) != (r["plies"] % 2 == 1):
                faults.append("%s: mate %d with a line of %d plies: %s" % (where, n, r["plies"], " ".join(w)))
            if r["through"]:
                faults.append("%s: mate through a repetition or the fifty moves: %s" % (where, " ".join(w)))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", required=True)
    ap.add_argument("--sessions", type=int, default=300)
    ap.add_argument("--jobs", type=int, default=6)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--timeout", type=float, default=60)
    a = ap.parse_args()
    folder = os.path.join(os.path.dirname(os.path.abspath(a.binary)), "matefuzz")
    if not os.path.isfile(os.path.join(folder, "node_modules", "chess.js", "package.json")):
        os.makedirs(folder, exist_ok=True)
        subprocess.run(["npm", "install", "--silent", "--no-audit", "--no-fund", "--no-save",
                        "chess.js@1.4.0"], cwd=folder, check=True, stdout=subprocess.DEVNULL)
    rules = Rules(folder)
    suite = readsuite()
    counts = {"sessions": 0, "searches": 0, "bestmoves": 0, "lines": 0, "mates": 0, "moves": 0}
    faults = []
    lock = threading.Lock()

    def one(i):
        rng = random.Random(a.seed * 1000003 + i)
        writes, gos = makesession(rng, suite, rules)
        output, problem = runsession(a.binary, writes, a.timeout)
        with lock:
            counts["sessions"] += 1
            if problem:
                faults.append("session %d: %s" % (i, problem))
        if output is not None:
            local = dict.fromkeys(counts, 0)
            found = []
            judge(output, gos, rules, local, found, "session %d" % i)
            with lock:
                for k in local:
                    counts[k] += local[k]
                faults.extend(found)

    with ThreadPoolExecutor(a.jobs) as pool:
        list(pool.map(one, range(a.sessions)))
    rules.proc.stdin.close()
    for f in faults:
        print(f)
    print("sessions %(sessions)d, searches %(searches)d, bestmoves checked %(bestmoves)d, "
          "lines %(lines)d (mate lines %(mates)d), moves %(moves)d" % counts)
    print("faults: %d" % len(faults))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
