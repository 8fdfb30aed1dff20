// The engine worker in node, both input ways: a UCI session (uci, a position
// with moves, go depth 6, isready during go infinite, stop, ponder and
// ponderhit, quit ending the worker), and the time from stop to bestmove.
//   node engine-node.mjs SITE CHESSJS [--stops N]
import { resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { nodeworker } from '../nodeworker.mjs';

const [site, chessjs] = process.argv.slice(2);
const stops = process.argv.includes('--stops') ? Number(process.argv[process.argv.indexOf('--stops') + 1]) : 3;
const { Chess } = await import(pathToFileURL(resolve(chessjs)).href);

function fail(msg) {
  console.error(`engine-node: ${msg}`);
  process.exit(1);
}

// Lines from the worker, awaited by a test on each.
function session(isolated) {
  const w = nodeworker(resolve(site, 'qchess-worker.js'), isolated);
  const lines = [];
  let waiter = null;
  w.on('message', (m) => {
    if (typeof m !== 'string') fail(`a message that is not a line: ${JSON.stringify(m)}`);
    lines.push(m);
    if (waiter && waiter.test(m)) { const r = waiter.resolve; waiter = null; r(m); }
  });
  w.on('error', (e) => fail(`worker error: ${e.message}`));
  const exited = new Promise((r) => w.on('exit', r));
  const send = (s) => w.postMessage(s);
  const until = (test, ms = 20000) => new Promise((resolve, reject) => {
    const t = setTimeout(() => reject(new Error(`timed out waiting (last: ${lines.at(-1)})`)), ms);
    waiter = { test, resolve: (m) => { clearTimeout(t); resolve(m); } };
  });
  return { w, lines, send, until, exited };
}

async function run(isolated) {
  const way = isolated ? 'shared ring' : 'Asyncify';
  const s = session(isolated);
  const started = performance.now();
  s.send('uci');
  await s.until((m) => m === 'uciok');
  const uciok = performance.now() - started;
  if (!s.lines.includes('id name Quorlen Chess 2.6g')) fail('no id name');

  // A position after moves, a fixed depth, a legal answer.
  const moves = ['e2e4', 'c7c5', 'g1f3', 'd7d6'];
  s.send(`position startpos moves ${moves.join(' ')}`);
  s.send('go depth 6');
  const best = (await s.until((m) => m.startsWith('bestmove'))).split(' ')[1];
  if (!s.lines.some((m) => m.startsWith('info depth 6 '))) fail(`${way}: no depth 6 line`);
  const game = new Chess();
  for (const m of moves) game.move(m);
  if (!game.moves({ verbose: true }).some((m) => m.lan === best)) fail(`${way}: bestmove ${best} illegal`);

  // An infinite search answers isready at once and stops when told.
  const times = [];
  for (let i = 0; i < stops; ++i) {
    s.send('position startpos');
    s.send('go infinite');
    await s.until((m) => m.startsWith('info depth 4'));
    s.send('isready');
    await s.until((m) => m === 'readyok' || m.startsWith('bestmove'));
    if (s.lines.at(-1) !== 'readyok') fail(`${way}: bestmove before stop`);
    const t = performance.now();
    s.send('stop');
    await s.until((m) => m.startsWith('bestmove'), 2000);
    times.push(performance.now() - t);
  }

  // Pondering goes on until ponderhit, then the search ends on its clock.
  s.send('position startpos moves e2e4 e7e5');
  s.send('go ponder wtime 3000 btime 3000');
  await s.until((m) => m.startsWith('info depth 3'));
  await new Promise((r) => setTimeout(r, 300));
  const before = s.lines.filter((m) => m.startsWith('bestmove')).length;
  s.send('ponderhit');
  await s.until((m) => m.startsWith('bestmove'), 5000);
  if (s.lines.filter((m) => m.startsWith('bestmove')).length !== before + 1) fail(`${way}: bestmove while pondering`);

  s.send('quit');
  const code = await Promise.race([s.exited, new Promise((r) => setTimeout(() => r('still running'), 3000))]);
  if (code !== 0) fail(`${way}: quit left the worker ${code}`);

  times.sort((a, b) => a - b);
  console.log(`engine-node: ${way}: uciok ${uciok.toFixed(0)} ms; stop to bestmove median ${times[times.length >> 1].toFixed(1)} ms, max ${times.at(-1).toFixed(1)} ms over ${times.length}`);
  if (times.at(-1) > 100) fail(`${way}: stop took ${times.at(-1).toFixed(1)} ms`);
}

await run(true);
await run(false);
console.log('engine-node: ok');
