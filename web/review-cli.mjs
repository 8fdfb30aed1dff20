// The command-line review (node web/review.mjs runs it): PGN from files or
// standard input, every game reviewed by review.mjs, the annotated games on
// standard output in the input's order, progress and unreadable games on
// standard error. Each game is written whole once reviewed, or not at all.
import { spawn } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { delimiter, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { annotatepgn, readgame, reviewgame, splitpgn, ucianalyser } from './review.mjs';

const USAGE = `usage: node web/review.mjs [--engine CMD] [--movetime MS | --depth N] [--jobs N] [--site DIR] [FILE...]
Reviews every game of the PGN files (standard input without any, or for -)
and writes them annotated to standard output in the same order: the
evaluations as {[%eval 0.17]} comments, $6 $2 $4 on inaccuracies, mistakes
and blunders and the engine's better line as a variation.
  --engine CMD    a UCI engine to run, e.g. build/release/qchess or stockfish
                  (default: the wasm engine of the site build, in node)
  --movetime MS   milliseconds a position
  --depth N       depth a position (default 6 when neither is given)
  --jobs N        N engines at once (default 1)
  --site DIR      the wasm site build (default build/wasm/site)`;

const here = fileURLToPath(new URL('.', import.meta.url));

function usage(msg) {
  if (msg) process.stderr.write(`review: ${msg}\n`);
  process.stderr.write(USAGE + '\n');
  process.exit(2);
}

function parseargs(argv) {
  const o = { engine: null, movetime: 0, depth: 0, jobs: 1, site: resolve(here, '../build/wasm/site'), files: [] };
  const number = (name, v) => {
    if (!/^[1-9]\d*$/.test(v || '')) usage(`${name} wants a positive whole number, not ${JSON.stringify(v)}`);
    return Number(v);
  };
  for (let i = 0; i < argv.length; ++i) {
    const a = argv[i];
    const value = () => { if (i + 1 >= argv.length) usage(`${a} wants a value`); return argv[++i]; };
    if (a === '--engine') o.engine = value();
    else if (a === '--movetime') o.movetime = number(a, value());
    else if (a === '--depth') o.depth = number(a, value());
    else if (a === '--jobs') o.jobs = number(a, value());
    else if (a === '--site') o.site = resolve(value());
    else if (a === '--help' || a === '-h') { process.stdout.write(USAGE + '\n'); process.exit(0); }
    else if (a === '-' || !a.startsWith('-')) o.files.push(a);
    else usage(`unknown option ${a}`);
  }
  if (o.movetime && o.depth) usage('--movetime or --depth, not both');
  if (!o.movetime && !o.depth) o.depth = 6;
  if (o.files.length === 0) o.files.push('-');
  return o;
}

// ---- engines --------------------------------------------------------------------------

// A command by name: on PATH, else Debian's games folder (stockfish is there).
function findcommand(cmd) {
  if (cmd.includes('/')) return cmd;
  const dirs = (process.env.PATH || '').split(delimiter).concat(['/usr/games']);
  for (const d of dirs) if (d && existsSync(join(d, cmd))) return join(d, cmd);
  return cmd;
}

export function childengine(command) {
  const [cmd, ...args] = command.trim().split(/\s+/);
  const child = spawn(findcommand(cmd), args, { stdio: ['pipe', 'pipe', 'ignore'] });
  let listener = null;
  const engine = ucianalyser(
    (line) => { if (child.stdin.writable) child.stdin.write(line + '\n'); },
    (f) => { listener = f; });
  createInterface({ input: child.stdout }).on('line', (l) => listener && listener(l));
  child.stdin.on('error', () => {});
  let closing = false;
  const gone = new Promise((r) => child.on('close', r));
  child.on('error', (e) => engine.fail(new Error(`cannot start ${command}: ${e.message}`)));
  child.on('exit', (code, sig) => {
    if (!closing) engine.fail(new Error(`the engine ${command} stopped (${sig || 'status ' + code})`));
  });
  const close = engine.close;
  engine.close = async () => {
    closing = true;
    await close().catch(() => {});
    child.stdin.end();
    const t = setTimeout(() => child.kill('SIGKILL'), 2000);
    await gone;
    clearTimeout(t);
  };
  return engine;
}

export async function wasmengine(site) {
  const worker = resolve(site, 'qchess-worker.js');
  if (!existsSync(worker)) {
    throw new Error(`no ${worker}: build it (cmake --preset wasm && cmake --build --preset wasm) or name an engine with --engine`);
  }
  const { nodeworker } = await import('./test/nodeworker.mjs');
  const w = nodeworker(worker, true);
  let closing = false;
  const engine = ucianalyser((line) => w.postMessage(line),
    (f) => w.on('message', (m) => { if (typeof m === 'string') f(m); }));
  const gone = new Promise((r) => w.on('exit', r));
  w.on('error', (e) => engine.fail(new Error(`the wasm engine failed: ${e.message}`)));
  w.on('exit', () => { if (!closing) engine.fail(new Error('the wasm engine stopped')); });
  const close = engine.close;
  engine.close = async () => {
    closing = true;
    await close().catch(() => {});
    const t = setTimeout(() => w.terminate(), 2000);
    await gone;
    clearTimeout(t);
  };
  return engine;
}

// ---- the run --------------------------------------------------------------------------

function readinput(file) {
  try {
    return readFileSync(file === '-' ? 0 : file, 'utf8');
  } catch (e) {
    process.stderr.write(`review: cannot read ${file}: ${e.message}\n`);
    return null;
  }
}

function gamename(g) {
  const h = g.headers || {};
  const who = h.White || h.Black ? ` (${h.White || '?'} - ${h.Black || '?'})` : '';
  return `${g.file === '-' ? 'standard input' : g.file}: game ${g.number}${who}`;
}

export async function main(argv) {
  const o = parseargs(argv);
  // A reader that stops reading (| head) ends the run.
  process.stdout.on('error', (e) => { if (e.code === 'EPIPE') process.exit(process.exitCode || 0); throw e; });
  const games = [];
  let failed = 0;
  for (const file of o.files) {
    const text = readinput(file);
    if (text === null) { ++failed; continue; }
    splitpgn(text).forEach((g, i) => games.push({ file, number: i + 1, text: g.text, line: g.line }));
  }
  // Unreadable games are told now; the others are reviewed.
  for (const g of games) {
    try {
      Object.assign(g, readgame(g.text, g.line));
    } catch (e) {
      if (e.name !== 'PgnError') throw e;
      const headers = {};
      for (const m of g.text.matchAll(/^\s*\[(White|Black)\s+"([^"]*)"\]/gm)) headers[m[1]] = m[2];
      g.headers = headers;
      g.error = `${e.line ? `line ${e.line}: ` : ''}${e.reason}`;
      process.stderr.write(`review: ${gamename(g)}: ${g.error}; not reviewed\n`);
      ++failed;
    }
  }
  const todo = games.filter((g) => !g.error);
  const total = todo.reduce((n, g) => n + g.moves.length + 1, 0);
  const tty = process.stderr.isTTY;
  const started = performance.now();
  let done = 0;
  let gamesdone = 0;
  const rate = () => (done / Math.max(1e-3, (performance.now() - started) / 1000)).toFixed(1);
  const progress = (final) => {
    const text = `review: ${gamesdone}/${todo.length} games, ${done}/${total} positions, ${rate()} positions/s`;
    if (tty) process.stderr.write(`\r${text}${final ? '\n' : ''}`);
    else if (final) process.stderr.write(text + ` in ${((performance.now() - started) / 1000).toFixed(1)} s\n`);
  };

  // Written in the input's order as each game and all before it are done.
  const outputs = new Array(games.length);
  let next = 0;
  const flush = () => {
    while (next < games.length && (games[next].error || outputs[next] !== undefined)) {
      if (outputs[next]) process.stdout.write(outputs[next] + '\n');
      outputs[next] = null;
      ++next;
    }
  };
  flush();

  let queue = 0;
  const indices = games.map((g, i) => i).filter((i) => !games[i].error);
  const limit = o.movetime ? { movetime: o.movetime } : { depth: o.depth };
  const start = () => (o.engine ? childengine(o.engine) : wasmengine(o.site));
  let nostart = null;   // an engine that cannot start: the games left are not reviewed
  const worker = async () => {
    let engine = null;
    while (queue < indices.length && !nostart) {
      if (!engine) {
        try {
          engine = await start();
          const e = engine;
          const t = setTimeout(() => e.fail(new Error(`the engine ${o.engine || 'wasm'} did not answer uci in 20 s`)), 20000);
          await engine.ready.finally(() => clearTimeout(t));
        } catch (e) {
          nostart = nostart || e;
          if (engine) await engine.close().catch(() => {});
          return;
        }
      }
      const i = indices[queue++];
      const g = games[i];
      let counted = 0;
      try {
        await engine.newgame();
        const review = await reviewgame(g, engine, {
          ...limit,
          onprogress: (n) => { done += n - counted; counted = n; if (tty) progress(false); },
        });
        outputs[i] = annotatepgn(review);
        ++gamesdone;
      } catch (e) {
        // The engine is started again for the next game.
        done -= counted;
        outputs[i] = null;
        ++failed;
        process.stderr.write(`${tty ? '\n' : ''}review: ${gamename(g)}: ${e.message}; not written\n`);
        await engine.close().catch(() => {});
        engine = null;
      }
      flush();
    }
    if (engine) await engine.close();
  };
  await Promise.all(Array.from({ length: Math.min(o.jobs, Math.max(1, indices.length)) }, worker));
  if (nostart) {
    const left = indices.filter((i) => outputs[i] === undefined);
    for (const i of left) outputs[i] = null;
    failed += left.length;
    process.stderr.write(`review: ${nostart.message}; ${left.length} game${left.length === 1 ? '' : 's'} not reviewed\n`);
  }
  flush();
  progress(true);
  process.exitCode = failed ? 1 : 0;
}
