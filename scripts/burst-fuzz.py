#!/usr/bin/env python3
"""Random and mutated protocol sessions against the real program, with bursts.

  scripts/burst-fuzz.py --binary build/release/qchess [--sessions 600] [--jobs 6]
                        [--seed 1] [--timeout 30] [--log DIR]

Each session is a UCI, xboard or console run built from a seeded generator:
positions (mates, stalemates, a game at its length limit), searches of every
kind, and bursts that write a go together with the lines after it (stop,
isready, ponderhit; ?, ping) in one piece. A third of the sessions are
mutated byte by byte after their first line. Every session ends with lines
that must be answered (stop and isready, or ? and ping) and then quit: no
answer within the timeout is a hang (in a mutated session, one where quit
then ends the program is counted apart: a lost stop leaves a search waiting),
a status other than 0 or anything on standard error a failure. Unmutated sessions must also answer every isready
with readyok, every ping with pong and every go with bestmove.
Prints the sessions run, hangs and failures; exits 1 on any.
"""
import argparse
import os
import random
import subprocess
import sys
import threading
import time
from concurrent.futures import ThreadPoolExecutor

MATEIN1 = "k7/8/1K6/8/8/8/8/2Q5 w - - 0 1"
FENS = [
    MATEIN1,
    "R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1",            # mated
    "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1",               # stalemated
    "k7/8/1Q6/8/8/8/8/7K b - - 0 1",                # stalemated
    "rn3r2/pbppq1pk/1p2pN2/4N3/3P4/3B4/PPP2PPP/R3K2R b KQ - 0 1",
    "rn1q1bnr/pbp3p1/6k1/5Q1p/4P2P/8/PPPP1PP1/RNB1K2R b KQ - 1 10",
    "2b1k3/4b3/3p1n2/1q3P2/3P4/4K3/8/8 w - - 0 35",
    "rn3r2/pbppq1pk/1p2pb2/4N3/3PN3/3B4/PPP2PPP/R3K2R w KQ - 0 12",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "k7/8/8/8/8/8/8/7K w - - 0 1",
    "8/4P2k/8/8/8/8/8/4K3 w - - 0 1",
]
LINES = ["", " moves e2e4 e7e5", " moves a2a4 b7b5", " moves e2e4 c7c5 g1f3 d7d6"]
LONGGAME = "position startpos moves" + " g1f3 g8f6 f3g1 f6g8" * 512
XMOVES = ["e2e4", "e7e5", "g1f3", "b8c6", "d2d4", "a7a6", "e7e8q", "e1g1"]
WORDS = ["stop", "isready", "ponderhit", "go infinite", "go", "go ponder", "position fen ",
         "setboard ", "edit", ".", "analyze", "exit", "?", "ping 3", "undo", "remove", "new",
         "force", "sd 2", "quit", "\r", "\t", "uci"]


def ucisession(rng):
    writes = []
    gos = readies = 0
    for _ in range(rng.randint(2, 8)):
        r = rng.random()
        if r < 0.15:
            writes.append("setoption name MultiPV value %d\n" % rng.randint(1, 4))
            continue
        if r < 0.2:
            writes.append("ucinewgame\nisready\n")
            readies += 1
            continue
        if rng.random() < 0.03:
            pos = LONGGAME
        elif rng.random() < 0.5:
            pos = "position fen " + rng.choice(FENS)
        else:
            pos = "position startpos" + rng.choice(LINES)
        go = rng.choice([
            "go depth %d" % rng.randint(1, 6), "go infinite", "go", "go ponder",
            "go ponder depth 3", "go movetime %d" % rng.randint(5, 300),
            "go wtime %d btime %d winc 10 binc 10" % (rng.randint(0, 3000), rng.randint(0, 3000)),
            "go ponder wtime 1000 btime 1000", "go nodes %d" % rng.randint(100, 50000),
            "go mate %d" % rng.randint(1, 4), "go searchmoves c1c8 e2e4 d2d4",
        ])
        after = [rng.choice(["stop", "isready", "ponderhit"]) for _ in range(rng.randint(0, 3))]
        # As a GUI does: a search that waits is ended before the next go.
        if go in ("go infinite", "go", "go ponder", "go searchmoves c1c8 e2e4 d2d4"):
            if "stop" not in after:
                after.append("stop")
        elif go.startswith("go ponder") and "stop" not in after and "ponderhit" not in after:
            after.append(rng.choice(["stop", "ponderhit"]))
        readies += after.count("isready")
        gos += 1
        if rng.random() < 0.7:
            writes.append("\n".join([pos, go] + after) + "\n")
        else:
            writes.append(pos + "\n" + go + "\n")
            writes.extend(a + "\n" for a in after)
    return "uci\n", writes, "stop\nisready\n", gos, readies + 1


def xsession(rng, console):
    writes = []
    pings = 0
    for _ in range(rng.randint(2, 8)):
        r = rng.random()
        if r < 0.25:
            writes.append("setboard %s\n" % rng.choice(FENS))
        elif r < 0.35:
            writes.append("new\n")
        elif r < 0.45:
            writes.append("force\n" + "\n".join(rng.sample(XMOVES, rng.randint(1, 3))) + "\n")
        elif r < 0.5:
            writes.append("undo\nremove\n")
        elif r < 0.55 and not console:
            writes.append("analyze\n.\n" + rng.choice(["exit\n", "e2e4\nexit\n", "undo\nexit\n"]))
        elif r < 0.6:
            writes.append("black\nedit\n#\nKh1\nQb6\nc\nKa8\n.\n")
        else:
            limit = rng.choice(["sd %d" % rng.randint(1, 4), "st 1", "time %d" % rng.randint(50, 4000),
                                "level 40 1 0"])
            after = [rng.choice(["?", "ping %d" % rng.randint(1, 99)]) for _ in range(rng.randint(0, 2))]
            if console:
                after = [a for a in after if a != "?"]
            pings += sum(a.startswith("ping") for a in after)
            writes.append("\n".join([limit, "go"] + after) + "\n")
    head = "" if console else "xboard\nprotover 2\n"
    # . ends an edit left open, exit an analysis, ? a search.
    tail = (".\nexit\nping 99999\n" if console else "?\n.\nexit\nping 99999\n")
    return head, writes, tail, 0, pings + 1


def mutate(rng, writes):
    text = bytearray("".join(writes).encode())
    for _ in range(rng.randint(1, 8)):
        op = rng.random()
        at = rng.randint(0, len(text))
        if op < 0.25 and text:
            text[min(at, len(text) - 1)] = rng.randint(0, 255)
        elif op < 0.45:
            text[at:at] = bytes([rng.choice([10, 13, 0, 32, 255, rng.randint(0, 255)])])
        elif op < 0.6 and text:
            del text[at:at + rng.randint(1, 20)]
        else:
            text[at:at] = (rng.choice(WORDS) + rng.choice(["\n", " ", ""])).encode()
    # Cut into writes again, at random places.
    out, i = [], 0
    while i < len(text):
        n = rng.randint(1, 200)
        out.append(bytes(text[i:i + n]))
        i += n
    return out


def runone(binary, i, seed, timeout):
    rng = random.Random(seed * 1000003 + i)
    kind = ("uci", "xboard", "console")[i % 3]
    mutated = i % 9 >= 6
    if kind == "uci":
        head, writes, tail, gos, syncs = ucisession(rng)
    else:
        head, writes, tail, gos, syncs = xsession(rng, kind == "console")
    body = mutate(rng, writes) if mutated else [w.encode() for w in writes]
    p = subprocess.Popen([binary], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE)
    out, err = bytearray(), bytearray()

    def pump(src, dst):
        while True:
            b = src.read1(65536) if hasattr(src, "read1") else src.read(65536)
            if not b:
                return
            dst.extend(b)

    ts = [threading.Thread(target=pump, args=(p.stdout, out), daemon=True),
          threading.Thread(target=pump, args=(p.stderr, err), daemon=True)]
    for t in ts:
        t.start()
    sent = bytearray()

    def send(b):
        sent.extend(b)
        try:
            os.write(p.stdin.fileno(), b)
            return True
        except (BrokenPipeError, OSError):
            return False

    alive = send(head.encode())
    for w in body:
        if not alive or p.poll() is not None:
            break
        alive = send(w)
        time.sleep(rng.choice([0, 0, 0, 0.002, 0.01, 0.05]))
    verdict = "ok"
    if alive and p.poll() is None:
        want = b"readyok\n" if kind == "uci" else b"pong 99999\n"
        # Unmutated: every answer has come; mutated: one more than before.
        need = syncs if kind == "uci" and not mutated else bytes(out).count(want) + 1
        send(tail.encode())
        start = time.monotonic()
        while bytes(out).count(want) < need and p.poll() is None:
            if time.monotonic() - start > timeout:
                # A mutated session may leave a search that only its lost stop
                # would end (another go came meanwhile): then quit must end it.
                verdict = "waits" if mutated else "hang"
                break
            time.sleep(0.005)
        send(b"quit\n")
    try:
        p.stdin.close()
    except OSError:
        pass
    try:
        status = p.wait(timeout=timeout if verdict == "ok" else 5)
    except subprocess.TimeoutExpired:
        p.kill()
        status = p.wait()
        verdict = "hang"
    for t in ts:
        t.join(5)
    if verdict in ("ok", "waits") and (status != 0 or err):
        verdict = "fail"
    if verdict == "ok" and not mutated:
        text = out.decode(errors="replace").split("\n")
        if kind == "uci":
            ok = (sum(l == "readyok" for l in text) == syncs and
                  sum(l.startswith("bestmove") for l in text) == gos)
        else:
            ok = sum(l.startswith("pong ") for l in text) == syncs
        if not ok:
            verdict = "fail"
    return i, kind, mutated, verdict, bytes(sent), bytes(out), bytes(err), status


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", required=True)
    ap.add_argument("--sessions", type=int, default=600)
    ap.add_argument("--jobs", type=int, default=6)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--timeout", type=float, default=30)
    ap.add_argument("--log", default="")
    a = ap.parse_args()
    counts = {"ok": 0, "hang": 0, "fail": 0, "waits": 0}
    kinds = {}
    started = time.monotonic()
    with ThreadPoolExecutor(a.jobs) as pool:
        for i, kind, mutated, verdict, sent, out, err, status in pool.map(
                lambda n: runone(a.binary, n, a.seed, a.timeout), range(a.sessions)):
            counts[verdict] += 1
            key = kind + (" mutated" if mutated else "")
            kinds[key] = kinds.get(key, 0) + 1
            if verdict != "ok":
                if verdict != "waits":
                    print("session %d (%s): %s, status %d" % (i, key, verdict, status))
                if a.log:
                    os.makedirs(a.log, exist_ok=True)
                    for name, data in (("in", sent), ("out", out), ("err", err)):
                        with open(os.path.join(a.log, "%d.%s.%s" % (i, verdict, name)), "wb") as f:
                            f.write(data)
    print("sessions %d (%s) in %.0f s: %d hangs, %d failures; %d mutated sessions left a"
          " search waiting for a lost stop, ended by quit" % (
              a.sessions, ", ".join("%s %d" % kv for kv in sorted(kinds.items())),
              time.monotonic() - started, counts["hang"], counts["fail"], counts["waits"]))
    sys.exit(1 if counts["hang"] or counts["fail"] else 0)


if __name__ == "__main__":
    main()
