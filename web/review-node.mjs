// The review's engines in node: a UCI engine as a child process, or the wasm
// engine of the site build in a worker thread, each spoken to through the
// review module's ucianalyser. The review module itself is the site build's
// (review.mjs beside lib/, as the page loads it).
//
//   loadreview(site)             the site's review.mjs
//   childengine(command, ucianalyser)
//   wasmengine(site, ucianalyser)
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { delimiter, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { pathToFileURL } from 'node:url';
import { nodeworker } from './nodeworker.mjs';

export async function loadreview(site) {
  const file = resolve(site, 'review.mjs');
  if (!existsSync(file) || !existsSync(resolve(site, 'lib/chessops/pgn.js'))) {
    throw new Error(`no ${file} (or its lib/chessops): build the site first (cmake --preset wasm && cmake --build --preset wasm)`);
  }
  return import(pathToFileURL(file).href);
}

// A command by name: on PATH, else Debian's games folder (stockfish is there).
function findcommand(cmd) {
  if (cmd.includes('/')) return cmd;
  const dirs = (process.env.PATH || '').split(delimiter).concat(['/usr/games']);
  for (const d of dirs) if (d && existsSync(join(d, cmd))) return join(d, cmd);
  return cmd;
}

export function childengine(command, ucianalyser) {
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
  // An engine that does not answer quit (or hangs) is killed.
  engine.close = async () => {
    closing = true;
    const t = setTimeout(() => child.kill('SIGKILL'), 2000);
    await Promise.race([close().catch(() => {}), gone]);
    child.stdin.end();
    await gone;
    clearTimeout(t);
  };
  return engine;
}

export async function wasmengine(site, ucianalyser) {
  const worker = resolve(site, 'qchess-worker.js');
  if (!existsSync(worker)) {
    throw new Error(`no ${worker}: build it (cmake --preset wasm && cmake --build --preset wasm) or name an engine with --engine`);
  }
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
    const t = setTimeout(() => w.terminate(), 2000);
    await Promise.race([close().catch(() => {}), gone]);
    await gone;
    clearTimeout(t);
  };
  return engine;
}
