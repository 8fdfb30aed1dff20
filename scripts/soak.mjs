// Refereed self-play: complete games of qchess against itself, one process
// with -pC or two xboard processes relayed move by move; chess.js judges
// every move, every announced mate and every draw claim.
//
// node scripts/soak.mjs --binary B --modules DIR [--shim SO] [--games N]
//   [--jobs J] [--mode self|xboard|both] [--depth D] [--seed S]
//   [--move-timeout SEC] [--log DIR] [--first N]
// Game n is the same game in every run with the same seed and shim, so
// --first N --games N+1 plays game N again.
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const opts = {
  binary: '', modules: '', shim: '', games: 20, jobs: Math.min(4, os.cpus().length),
  mode: 'both', depth: 3, seed: 1, 'move-timeout': 60, log: '', first: 0,
};
for (let i = 2; i < process.argv.length; i += 2) {
  const k = process.argv[i].replace(/^--/, '');
  if (!(k in opts) || i + 1 >= process.argv.length) {
    console.error(`soak: unknown or incomplete option ${process.argv[i]}`);
    process.exit(2);
  }
  opts[k] = typeof opts[k] === 'number' ? Number(process.argv[i + 1]) : process.argv[i + 1];
}
if (!opts.binary || !opts.modules) {
  console.error('soak: --binary and --modules are required');
  process.exit(2);
}
const require = createRequire(path.join(path.resolve(opts.modules), 'node_modules', 'x.js'));
const { Chess } = await import(pathToFileURL(require.resolve('chess.js')).href);

const GAMELIMIT = 2048;  // plies of history; the program draws a game that fills it
const MATE = 'computer mates';
const DRAW = 'Draw';
const FIFTY = 'Claim a draw! - 50 moves rule';
const THREE = 'Claim a draw! - 3 fold repetition';
const VERDICTS = new Set([MATE, DRAW, FIFTY, THREE]);
const RESIGNS = 'computer resigns';
// In xboard mode a game ends with the protocol's result line (or resign);
// each stands for the console's verdict lines, so one judge serves both.
const XBRESIGN = 'resign';
const XBRESULTS = new Map([
  ['1-0 {White mates}', [MATE]],
  ['0-1 {Black mates}', [MATE]],
  ['1/2-1/2 {Stalemate}', [DRAW]],
  ['1/2-1/2 {50 move rule}', [FIFTY, DRAW]],
  ['1/2-1/2 {Draw by repetition}', [THREE, DRAW]],
  ['1/2-1/2 {Game too long}', [DRAW]],
]);

function mulberry32(a) {
  return () => {
    a = (a + 0x6d2b79f5) | 0;
    let t = Math.imul(a ^ (a >>> 15), 1 | a);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// One running program, read line by line with a bound on every wait.
class Engine {
  constructor(name, args, clock) {
    const env = { ...process.env };
    if (opts.shim) {
      env.LD_PRELOAD = opts.shim;
      env.QCHESS_SHIM_TIME = String(clock);
    }
    this.name = name;
    this.proc = spawn(opts.binary, args, { env, stdio: ['pipe', 'pipe', 'pipe'] });
    this.lines = [];
    this.partial = '';
    this.transcript = [];
    this.stderr = '';
    this.waiter = null;
    this.ended = false;
    this.exited = new Promise((resolve) => {
      this.proc.on('exit', (code, signal) => resolve({ code, signal }));
    });
    this.proc.stdin.on('error', () => {});  // a dead program shows in its exit status
    this.proc.stderr.on('data', (d) => { this.stderr += d; });
    this.proc.stdout.on('data', (d) => {
      const parts = (this.partial + d).split('\n');
      this.partial = parts.pop();
      for (const p of parts) this.lines.push(p);
      this.wake();
    });
    this.proc.stdout.on('end', () => { this.ended = true; this.wake(); });
  }
  wake() {
    if (this.waiter) {
      const w = this.waiter;
      this.waiter = null;
      w();
    }
  }
  send(text) {
    this.transcript.push(`>> ${text.trimEnd()}`);
    if (this.proc.stdin.writable) this.proc.stdin.write(text);
  }
  // Next line; null at end of output; throws 'hang' past the bound.
  async line(seconds = opts['move-timeout']) {
    const deadline = Date.now() + seconds * 1000;
    while (this.lines.length === 0) {
      if (this.ended) return null;
      const wait = deadline - Date.now();
      if (wait <= 0) throw new Failure('hang', `${this.name}: nothing within ${opts['move-timeout']} s`);
      await new Promise((resolve) => {
        const t = setTimeout(resolve, wait);
        this.waiter = () => { clearTimeout(t); resolve(); };
      });
    }
    const l = this.lines.shift();
    this.transcript.push(l);
    if (this.transcript.length > 400) this.transcript.splice(0, 100);
    return l;
  }
  async until(text) {
    for (;;) {
      const l = await this.line();
      if (l === null) throw new Failure('crash', `${this.name}: output ended before "${text}"`);
      if (l === text) return;
    }
  }
  async quit() {
    this.send('quit\n');
    const bound = new Promise((r) => setTimeout(() => r(null), 20000));
    const st = await Promise.race([this.exited, bound]);
    if (st === null) {
      this.proc.kill('SIGKILL');
      throw new Failure('hang', `${this.name}: still running 20 s after quit`);
    }
    if (st.code !== 0) {
      throw new Failure('crash', `${this.name}: exit ${st.code} signal ${st.signal}`);
    }
  }
  kill() { try { this.proc.kill('SIGKILL'); } catch { /* gone */ } }
}

// Seconds left of the bound on one move that began at `started`.
const left = (started) => opts['move-timeout'] - (Date.now() - started) / 1000;

class Failure extends Error {
  constructor(kind, message) {
    super(message);
    this.kind = kind;
  }
}

const gamemoves = new Map();  // game number -> its chess.js game, for the failure log

// What the adjudicator must say after the move that led to this position.
async function judge(chess, said, stats, where) {
  const problems = [];
  const mate = chess.isCheckmate();
  const stale = chess.isStalemate();
  const fifty = chess.isDrawByFiftyMoves();
  const three = chess.isThreefoldRepetition();
  const full = chess.history().length >= GAMELIMIT;
  const has = (v) => said.includes(v);
  if (mate !== has(MATE)) problems.push(mate ? 'mate not announced' : 'false mate announced');
  if (has(FIFTY) && !fifty) problems.push('false fifty-move claim');
  if (fifty && !has(FIFTY)) problems.push('fifty-move draw not claimed');
  // A claim stands only when the position (placement, side to move, castling
  // rights, a capturable en-passant pawn) really stood three times.
  if (has(THREE)) stats.claims += 1;
  if (has(THREE) && !three) {
    stats.disputed += 1;
    problems.push('false repetition claim');
  }
  if (three && !has(THREE) && !has(FIFTY)) problems.push('threefold repetition not claimed');
  const draws = said.filter((v) => v === DRAW).length;
  const claims = (has(FIFTY) ? 1 : 0) + (has(THREE) ? 1 : 0);
  const wanted = claims + (stale ? 1 : 0) + (!claims && !stale && !mate && full ? 1 : 0);
  if (draws !== wanted) problems.push(`${draws} "Draw" lines where ${wanted} belong`);
  if (problems.length) {
    throw new Failure('verdict', `${where}: ${problems.join('; ')} after ${chess.history().length} plies: ${chess.fen()}`);
  }
  return mate || stale || claims > 0 || full;
}

function apply(chess, text, where) {
  const m = /^([a-h][1-8])([a-h][1-8])([NBRQ]?)$/.exec(text);
  if (!m) throw new Failure('illegal', `${where}: unreadable move "${text}"`);
  try {
    chess.move({ from: m[1], to: m[2], promotion: m[3] ? m[3].toLowerCase() : undefined });
  } catch {
    throw new Failure('illegal', `${where}: illegal move ${text} in ${chess.fen()}`);
  }
  return `${m[1]}${m[2]}${m[3].toLowerCase()}`;
}

// A few random plies so that games differ from the first move on.
function opening(random) {
  for (;;) {
    const chess = new Chess();
    const plies = Math.floor(random() * 7);
    const moves = [];
    for (let i = 0; i < plies && !chess.isGameOver(); i++) {
      const legal = chess.moves({ verbose: true });
      const m = legal[Math.floor(random() * legal.length)];
      chess.move(m);
      moves.push(m.from + m.to + (m.promotion ?? ''));
    }
    if (!chess.isGameOver()) return { chess, moves };
  }
}

const PROMPT = 'Qchess: enter move >';

// One process playing both sides: -pC with -pS, so that the opening and the
// depth go in before "go" hands both sides to the computer.
async function selfgame(n, stats) {
  const random = mulberry32(opts.seed * 7919 + n);
  const depth = 1 + Math.floor(random() * opts.depth);
  const { chess, moves } = opening(random);
  gamemoves.set(n, chess);
  const clock = 1000000000 + opts.seed * 100000 + n;
  const e = new Engine(`game ${n}`, ['-pC', '-pS'], clock);
  try {
    e.send(moves.map((m) => `${m}\n`).join('') + `sd ${depth}\nping 1\n`);
    await e.until('pong 1');
    await e.until(PROMPT);
    e.send('go\n');
    let said = [];
    let moved = false;
    let started = Date.now();
    for (;;) {
      const l = await e.line(left(started));
      if (l === null) throw new Failure('crash', `game ${n}: output ended mid-game`);
      if (l.startsWith('Error (unknown command)')) throw new Failure('illegal', `game ${n}: ${l}`);
      if (l.startsWith('move ')) {
        if (moved) await judge(chess, said, stats, `game ${n}`);
        apply(chess, l.slice(5), `game ${n}`);
        stats.moves += 1;
        stats.slowest = Math.max(stats.slowest, (Date.now() - started) / 1000);
        started = Date.now();
        said = [];
        moved = true;
      } else if (VERDICTS.has(l)) {
        said.push(l);
      } else if (l === RESIGNS) {
        said.push(l);
      } else if (l === PROMPT) {
        break;  // the computer stopped: the game is over
      }
    }
    const resigned = said.includes(RESIGNS);
    const over = moved && (await judge(chess, said.filter((v) => v !== RESIGNS), stats, `game ${n}`));
    if (!over && !resigned) {
      throw new Failure('verdict', `game ${n}: the computer stopped without a verdict: ${chess.fen()}`);
    }
    await e.quit();
    return resigned ? 'resign' : outcome(chess);
  } catch (err) {
    e.kill();
    keeptranscript(n, [e], err);
    throw err;
  }
}

function outcome(chess) {
  if (chess.isCheckmate()) return 'mate';
  if (chess.isStalemate()) return 'stalemate';
  if (chess.isDrawByFiftyMoves()) return 'fifty';
  if (chess.history().length >= GAMELIMIT) return 'limit';
  return 'repetition';
}

// The console's verdicts an xboard result line stands for; a mate must name
// the side that mates.
function xbverdicts(l, chess, name) {
  const v = XBRESULTS.get(l);
  if (!v) return [];
  if (v[0] === MATE && chess.isCheckmate() && l !== (chess.turn() === 'b' ? '1-0 {White mates}' : '0-1 {Black mates}')) {
    throw new Failure('verdict', `${name}: "${l}" where ${chess.turn() === 'w' ? 'White' : 'Black'} is mated`);
  }
  return v;
}

// Two xboard processes; the script relays each announced move to the other.
async function xboardgame(n, stats) {
  const random = mulberry32(opts.seed * 104729 + n);
  const depth = 1 + Math.floor(random() * opts.depth);
  const { chess, moves } = opening(random);
  gamemoves.set(n, chess);
  const clock = 1000000000 + opts.seed * 100000 + 50000 + n;
  // One clock for both: the game repeats in every run with the same seed.
  const side = { w: new Engine(`game ${n} white`, [], clock), b: new Engine(`game ${n} black`, [], clock) };
  let ping = 1;
  const sync = async (e) => {
    const p = ping++;
    e.send(`ping ${p}\n`);
    await e.until(`pong ${p}`);
    await e.until('');
  };
  try {
    for (const [colour, e] of Object.entries(side)) {
      e.send('xboard\nprotover 2\nnew\nforce\n' + moves.map((m) => `${m}\n`).join('') +
             `sd ${depth}\n${colour === 'w' ? 'white' : 'black'}\n`);
      await sync(e);
    }
    let mover = side[chess.turn()];
    let other = side[chess.turn() === 'w' ? 'b' : 'w'];
    mover.send('go\n');
    let expected = null;  // verdict lines the receiver owes for the relayed move
    let result = null;
    for (;;) {
      // The mover: verdicts it owes for the move it received, its search,
      // its move, then its own verdicts up to the prompt.
      const before = [];
      let text = null;
      const started = Date.now();
      for (;;) {
        const l = await mover.line(left(started));
        if (l === null) throw new Failure('crash', `${mover.name}: output ended mid-game`);
        if (l.startsWith('move ')) { text = l.slice(5); break; }
        before.push(...xbverdicts(l, chess, mover.name));
        if (l === XBRESIGN) break;
      }
      if (expected !== null && before.join('|') !== expected.join('|')) {
        throw new Failure('verdict', `${mover.name}: said [${before}] for the move it received, the mover said [${expected}]`);
      }
      if (text === null) { result = 'resign'; break; }
      const relay = apply(chess, text, mover.name);
      stats.moves += 1;
      stats.slowest = Math.max(stats.slowest, (Date.now() - started) / 1000);
      const said = [];
      for (;;) {
        const l = await mover.line();
        if (l === null) throw new Failure('crash', `${mover.name}: output ended after its move`);
        if (l === '') break;
        said.push(...xbverdicts(l, chess, mover.name));
      }
      const over = await judge(chess, said, stats, mover.name);
      other.send(`${relay}\n`);
      expected = said;
      if (over) {
        // The receiver sees the same end and does not move.
        const seen = [];
        const p = ping++;
        other.send(`ping ${p}\n`);
        for (;;) {
          const l = await other.line();
          if (l === null) throw new Failure('crash', `${other.name}: output ended at the end`);
          if (l === `pong ${p}`) break;
          if (l.startsWith('move ')) throw new Failure('verdict', `${other.name}: moved after the end: ${l}`);
          seen.push(...xbverdicts(l, chess, other.name));
        }
        if (seen.join('|') !== said.join('|')) {
          throw new Failure('verdict', `${other.name}: said [${seen}] at the end, the mover said [${said}]`);
        }
        result = outcome(chess);
        break;
      }
      [mover, other] = [other, mover];
    }
    await side.w.quit();
    await side.b.quit();
    return result;
  } catch (err) {
    side.w.kill();
    side.b.kill();
    keeptranscript(n, [side.w, side.b], err);
    throw err;
  }
}

function keeptranscript(n, engines, err) {
  if (!opts.log) return;
  fs.mkdirSync(opts.log, { recursive: true });
  const text = [`${err.kind}: ${err.message}`, '', `moves: ${gamemoves.get(n)?.history().join(' ') ?? ''}`, ''];
  for (const e of engines) {
    text.push(`---- ${e.name} (last lines)`, ...e.transcript, '', `---- ${e.name} stderr`, e.stderr);
  }
  fs.writeFileSync(path.join(opts.log, `game-${n}.txt`), text.join('\n'));
}

const stats = {
  games: 0, passed: 0, failed: 0, moves: 0, slowest: 0, disputed: 0, claims: 0,
  kinds: { illegal: 0, crash: 0, hang: 0, verdict: 0 }, results: {},
};
const modes = opts.mode === 'both' ? ['self', 'xboard'] : [opts.mode];
let next = opts.first;
async function worker() {
  for (;;) {
    const n = next++;
    if (n >= opts.games) return;
    const mode = modes[n % modes.length];
    stats.games += 1;
    try {
      gamemoves.delete(n - opts.jobs);
      const r = await (mode === 'self' ? selfgame(n, stats) : xboardgame(n, stats));
      const k = `${mode} ${r}`;
      stats.results[k] = (stats.results[k] ?? 0) + 1;
      stats.passed += 1;
    } catch (err) {
      if (!(err instanceof Failure)) throw err;
      stats.failed += 1;
      stats.kinds[err.kind] += 1;
      console.log(`FAIL ${mode} game ${n}: ${err.kind}: ${err.message}`);
    }
    if (stats.games % 100 === 0) console.log(`.. ${stats.games} games, ${stats.moves} moves`);
  }
}
await Promise.all(Array.from({ length: opts.jobs }, worker));

console.log(`games ${stats.games}, moves checked ${stats.moves}, slowest move ${stats.slowest.toFixed(1)} s`);
console.log(`illegal moves ${stats.kinds.illegal}, crashes ${stats.kinds.crash}, hangs ${stats.kinds.hang}, wrong verdicts ${stats.kinds.verdict}`);
console.log(`repetition claims ${stats.claims}, disputed by chess.js ${stats.disputed}`);
console.log(`results: ${Object.entries(stats.results).sort().map(([k, v]) => `${k} ${v}`).join(', ')}`);
console.log(`soak: ${stats.passed} passed, ${stats.failed} failed`);
process.exit(stats.failed ? 1 : 0);
