#!/usr/bin/env python3
"""The transposition table at each size: speed of the search, and how soon a
table that was just set is ready. A benchmark, not a test: it prints figures.

  scripts/table-bench.py nps   [--qchess PATH] [--hash 16,256,1024,default]
                               [--depth 8] [--rounds 3] [--cpu 3] [--fens FILE]
                               [--shim PATH]
  scripts/table-bench.py ready [--qchess PATH] [--hash 4096,1024,default]
                               [--runs 5] [--cpu 3]

nps: one process per Hash size and round, pinned to one processor (taskset),
the sizes taken in turn and in another order each round; on each of six
middlegames (or the FENs of --fens) the table is cleared (ucinewgame) and the
position searched to --depth. Prints per size the nodes per second over the
positions and the time to the depth, each as a median over the rounds and as
a ratio to the default table's (round by round, then the median). Both are
taken from the processor time the engine used (so that a busy machine's
waits for a processor count less); nps by the wall time is printed beside.

The evaluation's random term is seeded from the clock: --shim (the tests'
clock shim, tests/libqchesstimeshim.so of the build, when it is there) holds
the seconds still and lets the steady clock and the input run, so every run
searches the same tree and times to the depth compare. --shim '' leaves it out.

ready: per size and run a fresh process: the time `setoption name Hash` takes
(up to its isready's readyok) and xboard's `memory` (up to its pong), then
the first `go movetime 100`'s wall time and how long an `isready` sent 20 ms
into it waits for readyok. Medians of --runs.

"default" is the documented table (no Hash set).
"""
import argparse
import os
import select
import statistics
import subprocess
import sys
import time

MIDDLEGAMES = [
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "4rrk1/pp1n3p/3q2pQ/2p1pb2/2PP4/2P3N1/P2B2PP/4RRK1 b - - 7 19",
    "r3r1k1/2p2ppp/p1p1bn2/8/1q2P3/2NPQN2/PPP3PP/R4RK1 b - - 2 15",
    "r1bq1rk1/ppp1nppp/4n3/3p3Q/3P4/1BP1B3/PP1N2PP/R4RK1 w - - 1 16",
    "4r1k1/r1q2ppp/ppp2n2/4P3/5Rb1/1N1BQ3/PPP3PP/R5K1 w - - 1 17",
    "r1bq1r1k/b1p1npp1/p2p3p/1p6/3PP3/1B2NN2/PP3PPP/R2Q1RK1 w - - 1 16",
]


class Engine:
    """qchess on pipes, read line by line with a deadline."""

    def __init__(self, path, cpu, shim=None):
        cmd = [path] if cpu is None else ["taskset", "-c", str(cpu), path]
        env = dict(os.environ)
        if shim:
            env.update(LD_PRELOAD=shim, QCHESS_SHIM_STEADY="run", QCHESS_SHIM_INPUT="live")
        self.p = subprocess.Popen(cmd, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, bufsize=0, env=env)
        self.buf = b""

    def send(self, text):
        self.p.stdin.write((text + "\n").encode())
        self.p.stdin.flush()

    def line(self, timeout=600.0):
        end = time.monotonic() + timeout
        while b"\n" not in self.buf:
            left = end - time.monotonic()
            if left <= 0 or not select.select([self.p.stdout], [], [], left)[0]:
                raise TimeoutError("no answer from qchess")
            chunk = os.read(self.p.stdout.fileno(), 65536)
            if not chunk:
                raise EOFError("qchess ended")
            self.buf += chunk
        text, self.buf = self.buf.split(b"\n", 1)
        return text.decode(errors="replace")

    def until(self, prefix, timeout=600.0):
        seen = []
        while True:
            text = self.line(timeout)
            seen.append(text)
            if text.startswith(prefix):
                return seen

    def cpu(self):
        """Seconds of processor the engine has used (user and system)."""
        with open(f"/proc/{self.p.pid}/stat", encoding="ascii") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def quit(self):
        try:
            self.send("quit")
            self.p.wait(timeout=10)
        except (BrokenPipeError, subprocess.TimeoutExpired):
            self.p.kill()
            self.p.wait()


def sizes(text):
    return [s.strip() for s in text.split(",") if s.strip()]


def lastinfo(lines):
    """nodes and time (ms) of the last info line that has both."""
    nodes = ms = None
    for text in lines:
        words = text.split()
        if words[:1] != ["info"] or "nodes" not in words or "time" not in words:
            continue
        nodes = int(words[words.index("nodes") + 1])
        ms = int(words[words.index("time") + 1])
    return nodes, ms


def searchall(path, cpu, size, fens, depth, shim):
    e = Engine(path, cpu, shim)
    e.send("uci")
    e.until("uciok")
    settable(e, size, f"setoption name Hash value {size}", "isready", "readyok")
    nodes = ms = 0
    cpu = 0.0
    for fen in fens:
        e.send("ucinewgame")
        e.send(f"position fen {fen}")
        e.send("isready")
        e.until("readyok")
        before = e.cpu()
        e.send(f"go depth {depth}")
        n, t = lastinfo(e.until("bestmove"))
        cpu += e.cpu() - before
        nodes += n
        ms += t
    e.quit()
    return nodes, ms, cpu


def nps(args):
    fens = MIDDLEGAMES
    if args.fens:
        fens = [l.strip() for l in open(args.fens, encoding="utf-8") if l.strip()]
    hs = sizes(args.hash)
    if "default" not in hs:
        hs.append("default")
    runs = {h: [] for h in hs}
    for r in range(args.rounds):
        order = hs[r % len(hs):] + hs[:r % len(hs)]
        if r % 2:
            order.reverse()
        for h in order:
            n, ms, cpu = searchall(args.qchess, args.cpu, h, fens, args.depth, args.shim)
            runs[h].append((n, ms / 1000, cpu))
            print(f"round {r + 1} Hash {h}: {n} nodes in {ms} ms ({cpu:.2f} s of processor), "
                  f"{n * 1000 // max(ms, 1)} nps", file=sys.stderr, flush=True)
    base = runs["default"]
    print(f"{len(fens)} positions, depth {args.depth}, {args.rounds} rounds, medians; "
          "nps and time by the processor time the engine used (wall time beside it):")
    print(f"{'Hash':>8} {'nodes':>11} {'seconds':>8} {'nps':>9} {'nps/default':>12} "
          f"{'time/default':>13} {'wall nps/default':>17}")

    def ratio(rs, f):
        return statistics.median(f(x) / f(b) for x, b in zip(rs, base))

    for h in hs:
        rs = runs[h]
        n = statistics.median(x[0] for x in rs)
        s = statistics.median(x[2] for x in rs)
        rate = statistics.median(x[0] / max(x[2], 0.01) for x in rs)
        rnps = ratio(rs, lambda x: x[0] / max(x[2], 0.01))
        rtime = ratio(rs, lambda x: max(x[2], 0.01))
        rwall = ratio(rs, lambda x: x[0] / max(x[1], 0.001))
        print(f"{h:>8} {n:>11.0f} {s:>8.2f} {rate:>9.0f} {rnps:>12.3f} {rtime:>13.3f} {rwall:>17.3f}")


def settable(e, size, command, probe, answer):
    """Seconds from the table's command (none for the default) to the probe's answer."""
    t0 = time.monotonic()
    if size != "default":
        e.send(command)
    e.send(probe)
    e.until(answer)
    return time.monotonic() - t0


def readyrun(path, cpu, size):
    """Seconds: setoption (to readyok), memory (to pong), go movetime 100, isready in it."""
    e = Engine(path, cpu)
    e.send("uci")
    e.until("uciok")
    setms = settable(e, size, f"setoption name Hash value {size}", "isready", "readyok")
    e.send("position startpos moves e2e4 e7e5 g1f3 b8c6 f1b5 a7a6")
    e.send("isready")
    e.until("readyok")
    t0 = time.monotonic()
    e.send("go movetime 100")
    time.sleep(0.02)
    t1 = time.monotonic()
    e.send("isready")
    ready = None
    for text in iter(lambda: e.line(60), None):
        if text == "readyok" and ready is None:
            ready = time.monotonic() - t1
        if text.startswith("bestmove"):
            break
    gotime = time.monotonic() - t0
    e.quit()

    x = Engine(path, cpu)
    x.send("xboard")
    x.send("protover 2")
    x.until("feature done=1")
    memms = settable(x, size, f"memory {size}", "ping 1", "pong 1")
    x.quit()
    return setms, memms, gotime, ready if ready is not None else float("nan")


def ready(args):
    hs = sizes(args.hash)
    if "default" not in hs:
        hs.append("default")
    runs = {h: [] for h in hs}
    for r in range(args.runs):
        for h in (hs if r % 2 == 0 else list(reversed(hs))):
            runs[h].append(readyrun(args.qchess, args.cpu, h))
    print(f"medians of {args.runs} runs, seconds:")
    print(f"{'Hash':>8} {'setoption':>10} {'memory':>8} {'go movetime 100':>16} {'isready in it':>14}")
    for h in hs:
        m = [statistics.median(x[i] for x in runs[h]) for i in range(4)]
        print(f"{h:>8} {m[0]:>10.3f} {m[1]:>8.3f} {m[2]:>16.3f} {m[3]:>14.3f}")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("what", choices=["nps", "ready"])
    ap.add_argument("--qchess", default=os.path.join(here, "..", "build", "release", "qchess"))
    ap.add_argument("--hash", default=None)
    ap.add_argument("--depth", type=int, default=8)
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--cpu", default="3", help="processor to pin to ('' for none)")
    ap.add_argument("--fens", default=None)
    ap.add_argument("--shim", default=None)
    args = ap.parse_args()
    if args.shim is None:
        shim = os.path.join(os.path.dirname(os.path.abspath(args.qchess)), "tests", "libqchesstimeshim.so")
        args.shim = shim if os.path.exists(shim) else ""
    if args.cpu == "":
        args.cpu = None
    if args.what == "nps":
        args.hash = args.hash or "16,256,1024,default"
        nps(args)
    else:
        args.hash = args.hash or "4096,1024,default"
        ready(args)


if __name__ == "__main__":
    main()
