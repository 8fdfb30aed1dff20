#!/usr/bin/python3
# Games through Debian's PyChess itself: its CECP engine class
# (pychess.Players.CECPEngine) drives qchess, its GameModel referees, as in the
# program's own engine-versus-engine games. Two games from set positions:
#   resign  qchess (Black, pondering) is a queen and a rook down against qchess -r;
#           PyChess must end the game as won by White on qchess's resignation;
#   mate    qchess (White, pondering) mates on the back rank against qchess -r;
#           PyChess must end the game as won by White by mate.
# Each game has a clock of a minute a side, so a game that PyChess never learns
# has ended still ends (on time, which counts as a failure).
#
#   /usr/bin/python3 scripts/pychess-game.py ENGINE [resign|mate ...]
#
# Prints each game's moves, result and reason, and the lines the engines sent
# after the game ended; exit status 1 when a game ended otherwise.
import asyncio
import io
import os
import sys
import tempfile
import warnings

warnings.simplefilter("ignore")
import gi  # noqa: E402

gi.require_version("Gtk", "3.0")
from pychess.System.SubProcess import SubProcess  # noqa: E402
from pychess.Players.CECPEngine import CECPEngine  # noqa: E402
from pychess.Utils.GameModel import GameModel  # noqa: E402
from pychess.Utils.TimeModel import TimeModel  # noqa: E402
from pychess.Utils import const  # noqa: E402
from pychess.Savers import fen as fenloader  # noqa: E402
from pychess.Utils.Move import toAN  # noqa: E402

GAMES = {
    # White: king, queen, two rooks, pawns; Black: king and pawns. qchess (Black)
    # is lost far beyond the resignation bound but not mated within four moves.
    "resign": ("r3k3/ppp2ppp/8/8/8/8/PPP2PPP/R2QK2R b KQ - 0 1", const.BLACK,
               const.WHITEWON, (const.WON_RESIGN,)),
    # A back-rank mate for White (Qd8# or Re8#) against a king behind its pawns.
    "mate": ("6k1/5ppp/8/8/8/8/5PPP/3QR1K1 w - - 0 1", const.WHITE,
             const.WHITEWON, (const.WON_MATE,)),
}


class Recorder:
    """Keeps every line an engine sends, with the time it came."""

    def __init__(self, name, proc):
        self.name = name
        self.lines = []
        proc.connect("line", lambda _p, line: self.lines.append(line))


async def engine(path, args, color, log):
    proc = SubProcess(path, args=args, warnwords=("illegal", "error", "exception"),
                      cwd=tempfile.gettempdir())
    await proc.start()
    rec = Recorder(log, proc)
    e = CECPEngine(proc, color, 2, "")
    e.setName(log)

    def options(eng):
        eng.setOptionStrength(20, False)  # full strength: hard, pondering on
        eng.setOptionTime(60, 0, 0)

    e.connect("readyForOptions", options)
    e.prestart()
    return e, rec


async def play(binary, kind):
    fen, qcolor, wantstatus, wantreasons = GAMES[kind]
    model = GameModel(TimeModel(60, 0))
    q, qrec = await engine(binary, [], qcolor, "qchess")
    o, orec = await engine(binary, ["-r"], 1 - qcolor, "opponent")
    players = [q, o] if qcolor == const.WHITE else [o, q]
    model.setPlayers(players)
    done = asyncio.Event()
    ended = {}

    def onend(m, reason):
        ended["status"], ended["reason"] = m.status, reason
        ended["at"] = (len(qrec.lines), len(orec.lines))
        done.set()

    model.connect("game_ended", onend)
    model.loadAndStart(io.StringIO(fen), fenloader, 0, -1)
    try:
        await asyncio.wait_for(done.wait(), 200)
    except asyncio.TimeoutError:
        ended.setdefault("status", None)
        ended.setdefault("reason", None)
    await asyncio.sleep(1.5)  # what the engines say after the end
    moves = " ".join(toAN(b, m) for b, m in zip(model.boards, model.moves))
    name = {const.WHITEWON: "1-0", const.BLACKWON: "0-1", const.DRAW: "1/2-1/2"}
    reasons = {v: k for k, v in vars(const).items() if k.startswith(("WON_", "DRAW_")) and isinstance(v, int)}
    ok = ended.get("status") == wantstatus and ended.get("reason") in wantreasons
    print("%s: %s, %s by %s: %s" % (kind, moves or "(no move)", name.get(ended.get("status"), ended.get("status")),
                                    reasons.get(ended.get("reason"), ended.get("reason")),
                                    "ok" if ok else "FAIL"))
    at = ended.get("at", (len(qrec.lines), len(orec.lines)))
    after = [l.strip() for l in qrec.lines[max(at[0] - 3, 0):] if l.strip()]
    print("  qchess's last lines:", after[-8:])
    for p in (q, o):
        try:
            p.kill(const.UNKNOWN_REASON)
        except Exception:
            pass
    return ok


async def main():
    binary = os.path.abspath(sys.argv[1])
    kinds = sys.argv[2:] or ["resign", "mate"]
    results = [await play(binary, k) for k in kinds]
    return all(results)


if __name__ == "__main__":
    ok = asyncio.get_event_loop().run_until_complete(main())
    sys.exit(0 if ok else 1)
