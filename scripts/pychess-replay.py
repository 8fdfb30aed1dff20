#!/usr/bin/python3
# The commands Debian's PyChess (1.0.3) sends a CECP engine, replayed through
# pipes: a game against qchess (Black, 1 minute, pondering) with a second qchess
# as the hint engine, which analyses every position and is stopped each time as
# PyChess stops it (exit, then setboard with an empty board). White plays the
# hint's move. Reports what PyChess would show in an error dialog, the lines its
# engine reader logs a warning for (illegal, error, exception), and hint lines
# whose moves are not legal on the position they were sent for.
#
#   /usr/bin/python3 scripts/pychess-replay.py ENGINE
#
# Needs Debian's pychess (its board code checks the moves). Exit status 1 when
# anything was reported.
import subprocess, threading, time, sys, re
from pychess.Utils.lutils.LBoard import LBoard
from pychess.Utils.const import FEN_START
from pychess.Utils.lutils.lmove import parseAN
from pychess.Utils.lutils.lmovegen import genAllMoves

BIN = sys.argv[1]
class Eng:
    def __init__(self, name):
        self.name = name
        self.p = subprocess.Popen([BIN], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
        self.lines = []
        self.lock = threading.Lock()
        threading.Thread(target=self.read, daemon=True).start()
    def read(self):
        for l in self.p.stdout:
            with self.lock: self.lines.append((time.time(), l.rstrip('\n')))
    def send(self, *cmds):
        for c in cmds:
            self.p.stdin.write(c + '\n')
        self.p.stdin.flush()
    def waitfor(self, pred, timeout=30, start=0):
        t = time.time()
        while time.time() - t < timeout:
            with self.lock:
                for i in range(start, len(self.lines)):
                    if pred(self.lines[i][1]): return i
            time.sleep(0.01)
        return None

def handshake(e):
    e.send('xboard', 'protover 2')
    i = e.waitfor(lambda l: 'done=1' in l)
    assert i is not None, e.lines
    for _, l in e.lines[:i + 1]:
        if l.startswith('feature'):
            for key in re.findall(r'(\w+)=', l):
                e.send('accepted ' + key)
    e.send('new', 'post')

problems = []
player, hint = Eng('player'), Eng('hint')
handshake(player); handshake(hint)
player.send('hard', 'level 0 1 0')
player.send('force', 'setboard ' + FEN_START)
hint.send('force', 'setboard ' + FEN_START, 'post', 'analyze')
board = LBoard(); board.applyFen(FEN_START)
mytime = theirs = 6000
moves = 0
anare = re.compile(r'^\s*\d+[+\-.]?\s+(-?Mat\s*\d+|[+\-\d.]+)\s+[\d.]+\s+[\d.]+\s+(.*)$')
def checkhint(start, fen_board):
    # Every thinking line of the hint engine parses and its moves are legal
    # on the position it was sent.
    for _, l in hint.lines[start:]:
        m = anare.match(l)
        if not m: continue
        b = LBoard(); b.applyFen(fen_board)
        for w in m.group(2).split():
            ok = False
            for x in genAllMoves(b):
                b.applyMove(x)
                bad = b.opIsChecked()
                b.popMove()
                if bad: continue
                try:
                    same = parseAN(b, w) == x
                except Exception:
                    same = False
                if same:
                    b.applyMove(x); ok = True; break
            if not ok:
                problems.append('hint line with a move illegal for its position: %s | %s' % (l, fen_board)); break
while moves < 60:
    # "Human" (white): plays the hint's first move after a short spin.
    fen = board.asFen()
    start = len(hint.lines)
    time.sleep(0.7)
    i = hint.waitfor(lambda l: anare.match(l) is not None and len(l.split()) > 4, 10, start)
    hint.send('exit', 'setboard 8/8/8/8/8/8/8/8 w - - 0 1')
    time.sleep(0.1)
    checkhint(start, fen)
    if i is None: break
    mv = hint.lines[i][1].split()[4]
    try:
        m = parseAN(board, mv[:4] + (mv[4:] if len(mv) > 4 else ''))
    except Exception as ex:
        problems.append('hint move unparsable %s' % mv); break
    board.applyMove(m)
    # To the player: time, otim, the move; black go on the first.
    player.send('time %d' % mytime, 'otim %d' % theirs, mv)
    if moves == 0: player.send('black', 'go')
    hint.send('force', 'setboard ' + board.asFen(), 'post', 'analyze')
    start = len(player.lines)
    j = player.waitfor(lambda l: l.startswith('move ') or 'resign' in l or l.startswith('1-0') or l.startswith('0-1') or l.startswith('1/2'), 30, start)
    if j is None or not player.lines[j][1].startswith('move '): break
    reply = player.lines[j][1].split()[1]
    hint.send('exit', 'setboard 8/8/8/8/8/8/8/8 w - - 0 1')
    time.sleep(0.1)
    board.applyMove(parseAN(board, reply))
    hint.send('force', 'setboard ' + board.asFen(), 'post', 'analyze')
    moves += 1
    if not [x for x in genAllMoves(board)]: break
player.send('result * {?}', 'quit'); hint.send('exit', 'setboard 8/8/8/8/8/8/8/8 w - - 0 1', 'quit')
time.sleep(0.5)
for e in (player, hint):
    for _, l in e.lines:
        if l.startswith('tellusererror') and '8/8/8/8/8/8/8/8' not in l:
            problems.append('%s: error dialog: %s' % (e.name, l))
        low = l.lower()
        if ('illegal' in low or 'error' in low or 'exception' in low) and '8/8/8/8/8/8/8/8' not in l:
            problems.append('%s: warning word: %s' % (e.name, l))
print("moves played:", moves, "last player lines:", [l for _, l in player.lines[-4:]])
print('player lines:', len(player.lines), 'hint lines:', len(hint.lines))
print('hint thinking lines:', sum(1 for _, l in hint.lines if anare.match(l)))
print('refusals of the empty board:', sum(1 for _, l in hint.lines if l.startswith('tellusererror')))
print('problems:', len(problems))
for p in problems[:20]: print(' ', p)
sys.exit(1 if problems else 0)
