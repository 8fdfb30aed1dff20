// The game review in node: winning chances and marks on a table of cases,
// PGN reading and its errors, a review by the wasm engine of a game with a
// known blunder (marked ?? with a move that saves the game), cancelling a
// review, and the command line: a two-game PGN with one game unreadable,
// --jobs and GNU parallel's split giving the plain run's output.
//   node web/test/review-test.mjs [SITE]   (after the wasm build)
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  Chess, annotatepgn, assess, evalchance, markfor, readgame, reviewgame, splitpgn, winchance,
} from '../review.mjs';
import { wasmengine } from '../review-cli.mjs';

const here = fileURLToPath(new URL('.', import.meta.url));
const root = resolve(here, '../..');
const site = resolve(process.argv[2] || resolve(root, 'build/wasm/site'));
const fixture = (name) => resolve(here, 'review', name);
let failures = 0;
function check(ok, what) {
  if (!ok) { ++failures; console.error(`review-test: FAIL ${what}`); }
}
const near = (a, b) => Math.abs(a - b) < 1e-4;

// ---- winning chances and marks ----------------------------------------------------

check(winchance(0) === 0 && near(winchance(100), 0.18205) && near(winchance(-300), -0.50225), 'winchance values');
check(winchance(1000) === winchance(5000) && near(winchance(-1000), -winchance(1000)), 'winchance within +-1000, odd');
check(evalchance({ mate: 40 }) > winchance(1000) && evalchance({ mate: 1 }) > evalchance({ mate: 3 }), 'a mate above every cp, nearer higher');
check(evalchance({ mate: -2 }) === -evalchance({ mate: 2 }) && evalchance({ mate: 0, winner: 'b' }) === -1, 'mates against White');
for (const [drop, mark] of [[0.05, null], [0.0999, null], [0.1, '?!'], [0.19, '?!'], [0.2, '?'], [0.29, '?'], [0.3, '??'], [1.5, '??'], [-0.4, null]]) {
  check(markfor(drop) === mark, `markfor(${drop}) ${markfor(drop)}, not ${mark}`);
}

// One move from before to after by the side given, its best move another.
function marked(color, before, after, best = 'a2a3') {
  const review = {
    headers: {},
    positions: [{ eval: before, best: { uci: best, san: 'x', pv: [best], pvsan: ['x'] } }, { eval: after, best: null }],
    plies: [{ ply: 1, moveno: 1, color, san: 'e4', uci: 'e2e4' }],
  };
  return assess(review);
}
for (const [color, before, after, mark, loss] of [
  ['w', { cp: 50 }, { cp: 20 }, null, 30],
  ['w', { cp: 50 }, { cp: -300 }, '??', 350],
  ['b', { cp: 0 }, { cp: 150 }, '?', 150],        // Black's loss is White's gain
  ['b', { cp: 0 }, { cp: -150 }, null, 0],
  ['w', { cp: 60 }, { cp: -30 }, '?!', 90],
  ['w', { mate: 3 }, { cp: 500 }, '?', 500],      // a mate let go for a good position
  ['w', { mate: 2 }, { mate: 5 }, null, 0],        // a slower mate
  ['w', { cp: 900 }, { mate: -1 }, '??', 1000],   // loss capped
  ['w', { cp: 1500 }, { cp: 1100 }, null, 0],     // both beyond the cap
]) {
  const p = marked(color, before, after).plies[0];
  check(p.mark === mark && p.loss === loss, `${color} ${JSON.stringify(before)} to ${JSON.stringify(after)}: ${p.mark} ${p.loss}, not ${mark} ${loss}`);
}
const best = marked('w', { cp: 50 }, { cp: -300 }, 'e2e4');
check(best.plies[0].mark === null && best.plies[0].loss === 0 && best.summary.w.acpl === 0, 'the best move is not marked');

// ---- reading PGN ------------------------------------------------------------------

const split = splitpgn('1. e4 e5 1-0\n\n1. d4 d5 *\n[Event "c"]\n\n{a comment\n[%clk 0:01]} 1. c4 *\n');
check(split.length === 3 && split.map((g) => g.line).join() === '1,3,4', `splitpgn: ${JSON.stringify(split)}`);
{
  // Two tags on a line, an escaped quote, a set-up position with Black to move.
  const g = readgame('[Event "a"] [White "W \\"x\\""]\n[FEN "7k/8/8/8/8/8/6p1/K7 b - - 0 40"]\n\n40... g1=Q+ *\n');
  check(g.headers.White === 'W "x"' && g.headers.Event === 'a' && g.moves.map((m) => m.san).join() === 'g1=Q+' && g.headers.Result === '*',
    `readgame: ${JSON.stringify(g.headers)}`);
}
for (const [text, line, reason] of [
  ['[Event "x"]\n\n1. e4 e5\n2. Ke3 *\n', 4, /illegal move 2\. Ke3/],
  ['[Event "x"]\n\n1. e4 e5 2. Nf3 Nf6\n3. Nxe5 Qe7 4. Nc6 Qxe4+ 5. Qe2 Qxe2+ 6. Bxe2 dxc6 7. Bd3 Kd5 *\n', 4, /illegal move 7\.\.\. Kd5/],
  ['[Event "x"\n\n1. e4 *\n', 1, /tag/],
  ['[Event "x"]\n\n1. e4 e5\n2. Nf3 {open *\n', 4, /cannot read the moves/],
]) {
  let error = null;
  try { readgame(text, 1); } catch (e) { error = e; }
  check(error && error.name === 'PgnError' && error.line === line && reason.test(error.reason),
    `readgame error ${error && error.message}, not line ${line} ${reason}`);
}

// ---- a review by the wasm engine --------------------------------------------------

const engine = await wasmengine(site);
await engine.ready;
const scholar = splitpgn(readFileSync(fixture('classics.pgn'), 'utf8')).at(-1).text;
const progress = [];
const review = await reviewgame(scholar, engine, { depth: 4, onprogress: (d, t) => progress.push(`${d}/${t}`) });
const nf6 = review.plies[5];
check(progress.join() === '1/8,2/8,3/8,4/8,5/8,6/8,7/8,8/8', `progress ${progress.join()}`);
check(nf6.san === 'Nf6' && nf6.mark === '??' && nf6.eval.mate === 1, `3... Nf6 ${nf6.mark} ${JSON.stringify(nf6.eval)}`);
{
  // The better move keeps the mate away.
  const g = new Chess(nf6.fen);
  g.move(nf6.best ? nf6.best.san : 'Nf6');
  check(nf6.best && nf6.best.uci !== 'g8f6' && !g.moves().some((m) => m.endsWith('#')), `better move ${nf6.best && nf6.best.san}`);
}
const last = review.plies.at(-1);
check(last.eval.mate === 0 && last.eval.winner === 'w' && last.mark === null, `after mate ${JSON.stringify(last.eval)}`);
check(review.summary.b.blunders === 1 && review.summary.w.blunders === 0 && review.summary.b.acpl > 100, `summary ${JSON.stringify(review.summary)}`);
const pgn = annotatepgn(review);
check(new RegExp(`3\\.\\.\\. Nf6 \\$4 \\{\\[%eval #1\\]\\} \\(3\\.\\.\\. ${nf6.best.san.replace('+', '\\+')} 4\\. `).test(pgn), `annotated: ${pgn}`);
check(/^1\. e4 \{\[%eval -?\d+\.\d\d\]\} 1\.\.\. e5/m.test(pgn) && /4\. Qxf7# 1-0\n$/.test(pgn), `annotated: ${pgn}`);
{
  // The annotated game reads back as the same game.
  const again = readgame(pgn);
  check(again.moves.map((m) => m.san).join() === review.plies.map((p) => p.san).join() && again.headers.White === 'White', 'annotated PGN reads back');
}

// Cancelled mid-way: an AbortError, and the engine answers the next search.
{
  const stop = new AbortController();
  const opera = splitpgn(readFileSync(fixture('classics.pgn'), 'utf8'))[0].text;
  let error = null;
  try {
    await reviewgame(opera, engine, { depth: 5, signal: stop.signal, onprogress: (d) => { if (d === 3) stop.abort(); } });
  } catch (e) { error = e; }
  check(error && error.name === 'AbortError', `cancelled: ${error && error.message}`);
  const r = await engine.analyse(new Chess().fen(), { moves: ['e2e4'], depth: 3 });
  check(/^[a-h][1-8][a-h][1-8]$/.test(r.bestmove) && typeof r.cp === 'number', `after cancel: ${JSON.stringify(r)}`);
}
await engine.close();

// ---- the command line -------------------------------------------------------------

function cli(args, input) {
  const r = spawnSync(process.execPath, [resolve(root, 'web/review.mjs'), '--site', site, ...args],
    { input, encoding: 'utf8', maxBuffer: 1 << 24 });
  return { out: r.stdout, err: r.stderr, status: r.status };
}
const games = (text) => (text.match(/^\[Event /gm) || []).length;

{
  const r = cli(['--depth', '3', fixture('broken.pgn')]);
  check(r.status === 1 && games(r.out) === 1 && /\[White "Careless"\]/.test(r.out) && /2\.\.\. Qh4# 0-1/.test(r.out),
    `broken.pgn: status ${r.status}, out ${r.out}`);
  check(/broken\.pgn: game 1 \(Tal, M - Nobody\): line 7: illegal move 5\. Bxf7; not reviewed/.test(r.err) && /1\/1 games/.test(r.err),
    `broken.pgn: err ${r.err}`);
}

// Four games at depth 4: the plain run, three engines at once, and GNU
// parallel's split by games, two a job. qchess's evaluation draws from
// random numbers seeded by the clock at each new game: the native engine
// runs under the test shim that stops its clock, so that reviews repeat.
{
  const shim = resolve(root, 'build/release/tests/libqchesstimeshim.so');
  const qchess = resolve(root, 'build/release/qchess');
  const frozen = `env LD_PRELOAD=${shim} ${qchess}`;
  const input = readFileSync(fixture('classics.pgn'), 'utf8');
  const plain = cli(['--engine', frozen, '--depth', '4'], input);
  check(plain.status === 0 && games(plain.out) === 4 && /Annotator "Quorlen Chess 2\.6g, depth 4"/.test(plain.out),
    `plain run: ${plain.status} ${plain.err}`);
  const jobs = cli(['--engine', frozen, '--depth', '4', '--jobs', '3'], input);
  check(jobs.out === plain.out, '--jobs 3 differs from the plain run');
  const par = spawnSync('parallel', ['--will-cite', '-q', '-j2', '--pipe', '-N2', '--recstart', '[Event ', '--keep-order',
    process.execPath, resolve(root, 'web/review.mjs'), '--engine', frozen, '--depth', '4'], { input, encoding: 'utf8', maxBuffer: 1 << 24 });
  check(!par.error && par.status === 0 && par.stdout === plain.out, `parallel differs from the plain run: ${par.error || par.status} ${par.stderr}`);
}

if (failures) {
  console.error(`review-test: ${failures} failed`);
  process.exit(1);
}
console.log('review-test: ok');
