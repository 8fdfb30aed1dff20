// The command-line review: PGN from files or standard input, every game
// reviewed by the site build's review.mjs, the annotated games on standard
// output (or a file) in the input's order, a summary table or JSON records
// for a collection, progress, accuracies and unreadable games on standard
// error. Each game is written whole once reviewed, or not at all.
//   node web/review-cli.mjs --help
import { openSync, readFileSync, writeSync } from 'node:fs';
import { resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { childengine, loadreview, wasmengine } from './review-node.mjs';

const USAGE = `usage: node web/review-cli.mjs [OPTION...] [FILE...]
Reviews every game of the PGN files (standard input without any, or for -)
and writes them annotated to standard output in the same order: the
evaluations as {[%eval 0.17]} comments, $6 $2 $4 on inaccuracies, mistakes
and blunders, the engine's better line as a variation, the opening and each
side's accuracy as tags, beside the game's own comments, NAGs and variations.
  --engine CMD       a UCI engine to run, e.g. build/release/qchess or stockfish
                     (default: the wasm engine of the site build, in node)
  --option NAME=VALUE  an engine option (setoption), e.g. Hash=64; repeatable
  --movetime MS      milliseconds a position (default 200)
  --depth N          depth a position instead
  --timeout MS       the longest wait for a position's move (default 60000): an
                     engine that takes longer has the game written unannotated
  --inaccuracy X, --mistake X, --blunder X
                     the drop in the mover's winning chances (-1..1 from White's
                     view, 2 a full swing) for ?! ? ?? (default 0.1 0.2 0.3)
  --summary          a table of the games on standard output instead of the PGN
  --json             one JSON record a game on standard output instead of the PGN
  -o, --output FILE  the annotated PGN to FILE (with --summary or --json too)
  --annotator TEXT   the reviewer named in [Annotator] (default: engine, budget)
  --jobs N           N engines at once (default 1)
  --site DIR         the wasm site build (default build/wasm/site)`;

const here = fileURLToPath(new URL('.', import.meta.url));

function usage(msg) {
  if (msg) process.stderr.write(`review: ${msg}\n`);
  process.stderr.write(USAGE + '\n');
  process.exit(2);
}

function parseargs(argv) {
  const o = {
    engine: null, options: [], movetime: 0, depth: 0, timeout: 60000, jobs: 1, summary: false, json: false,
    output: null, annotator: null, thresholds: { inaccuracy: 0.1, mistake: 0.2, blunder: 0.3 },
    site: resolve(here, '../build/wasm/site'), files: [],
  };
  const whole = (name, v) => {
    if (!/^[1-9]\d*$/.test(v || '')) usage(`${name} wants a positive whole number, not ${JSON.stringify(v)}`);
    return Number(v);
  };
  const drop = (name, v) => {
    if (!/^(\d+(\.\d*)?|\.\d+)$/.test(v || '') || Number(v) <= 0 || Number(v) > 2) usage(`${name} wants a number above 0 and at most 2, not ${JSON.stringify(v)}`);
    return Number(v);
  };
  for (let i = 0; i < argv.length; ++i) {
    const a = argv[i];
    const value = () => { if (i + 1 >= argv.length) usage(`${a} wants a value`); return argv[++i]; };
    if (a === '--engine') o.engine = value();
    else if (a === '--option') {
      const v = value();
      const m = /^([^=]*[^=\s])\s*=(.*)$/.exec(v);
      if (!m || /[\r\n]/.test(v)) usage(`--option wants NAME=VALUE, not ${JSON.stringify(v)}`);
      o.options.push([m[1].trim(), m[2].trim()]);
    } else if (a === '--movetime') o.movetime = whole(a, value());
    else if (a === '--depth') o.depth = whole(a, value());
    else if (a === '--timeout') o.timeout = whole(a, value());
    else if (a === '--inaccuracy' || a === '--mistake' || a === '--blunder') o.thresholds[a.slice(2)] = drop(a, value());
    else if (a === '--summary') o.summary = true;
    else if (a === '--json') o.json = true;
    else if (a === '-o' || a === '--output') o.output = value();
    else if (a === '--annotator') o.annotator = value();
    else if (a === '--jobs') o.jobs = whole(a, value());
    else if (a === '--site') o.site = resolve(value());
    else if (a === '--help' || a === '-h') { process.stdout.write(USAGE + '\n'); process.exit(0); }
    else if (a === '-' || !a.startsWith('-')) o.files.push(a);
    else usage(`unknown option ${a}`);
  }
  if (o.movetime && o.depth) usage('--movetime or --depth, not both');
  if (o.summary && o.json) usage('--summary or --json, not both');
  const t = o.thresholds;
  if (!(t.inaccuracy <= t.mistake && t.mistake <= t.blunder)) usage('the thresholds go --inaccuracy <= --mistake <= --blunder');
  if (!o.movetime && !o.depth) o.movetime = 200;
  if (o.files.length === 0) o.files.push('-');
  return o;
}

// ---- the run --------------------------------------------------------------------------

// A file's text: UTF-8, else Latin-1 with a warning.
function readinput(file) {
  let bytes;
  try {
    bytes = readFileSync(file === '-' ? 0 : file);
  } catch (e) {
    process.stderr.write(`review: cannot read ${file}: ${e.message}\n`);
    return null;
  }
  try {
    return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  } catch {
    process.stderr.write(`review: ${file === '-' ? 'standard input' : file}: not UTF-8; read as Latin-1\n`);
    return new TextDecoder('latin1').decode(bytes);
  }
}

function gamename(g) {
  const h = g.headers || {};
  const who = h.White || h.Black ? ` (${h.White || '?'} - ${h.Black || '?'})` : '';
  return `${g.file === '-' ? 'standard input' : g.file}: game ${g.number}${who}`;
}

const pct = (a) => (a === null || a === undefined ? '-' : a.toFixed(1));

// One game's facts for --json and --summary.
function record(g) {
  const h = g.headers || {};
  const r = g.review;
  const side = (c) => {
    const s = r.summary[c];
    const accuracy = s.accuracy === null ? null : Number(s.accuracy.toFixed(1));
    return { accuracy, acpl: s.acpl, inaccuracies: s.inaccuracies, mistakes: s.mistakes, blunders: s.blunders, moves: s.moves };
  };
  return {
    file: g.file, game: g.number, white: h.White || '?', black: h.Black || '?', result: h.Result || '*',
    eco: r && r.opening ? r.opening.eco : h.ECO || null,
    opening: r && r.opening ? r.opening.name : h.Opening || null,
    plies: r ? r.plies.length : null,
    engine: r ? r.engine : null, limit: r ? r.limit : null,
    sides: r ? { white: side('w'), black: side('b') } : null,
    error: g.error || null,
  };
}

function table(records, files) {
  const cell = (s, n) => { s = String(s); return (s.length > n - 1 ? s.slice(0, n - 2) + '…' : s).padEnd(n); };
  const marks = (s) => (s ? `${s.inaccuracies}/${s.mistakes}/${s.blunders}` : '-');
  // The file's name first when there are several.
  const fw = files > 1 ? Math.min(24, Math.max(...records.map((r) => r.file.length)) + 2) : 0;
  const file = (r) => (fw ? cell(r === null ? 'File' : r.file === '-' ? 'stdin' : r.file, fw) : '');
  const lines = [
    `${file(null)}${cell('#', 4)}${cell('White', 18)}${cell('Black', 18)}${cell('Result', 8)}${cell('ECO', 4)}${cell('Opening', 28)}`
    + `${'W acc'.padStart(6)}${'B acc'.padStart(6)}${'W acpl'.padStart(7)}${'B acpl'.padStart(7)}  ${cell('W ?!/?/??', 10)}B ?!/?/??`,
  ];
  for (const r of records) {
    const w = r.sides && r.sides.white;
    const b = r.sides && r.sides.black;
    lines.push(`${file(r)}${cell(r.game, 4)}${cell(r.white, 18)}${cell(r.black, 18)}${cell(r.result, 8)}${cell(r.eco || '', 4)}${cell(r.opening || '', 28)}`
      + (r.error ? `  not reviewed: ${r.error}`
        : `${pct(w.accuracy).padStart(6)}${pct(b.accuracy).padStart(6)}${String(w.acpl).padStart(7)}${String(b.acpl).padStart(7)}  ${cell(marks(w), 10)}${cell(marks(b), 10)}`.trimEnd()));
  }
  const done = records.filter((r) => !r.error);
  const mean = (f) => { const v = done.map(f).filter((x) => x !== null); return v.length ? v.reduce((s, x) => s + x, 0) / v.length : null; };
  if (done.length > 1) {
    lines.push(`${' '.repeat(fw)}${cell('', 4)}${cell(`mean of ${done.length} games`, 76)}${pct(mean((r) => r.sides.white.accuracy)).padStart(6)}${pct(mean((r) => r.sides.black.accuracy)).padStart(6)}`
      + `${Math.round(mean((r) => r.sides.white.acpl)).toString().padStart(7)}${Math.round(mean((r) => r.sides.black.acpl)).toString().padStart(7)}`);
  }
  return lines.join('\n') + '\n';
}

export async function main(argv) {
  const o = parseargs(argv);
  let mod;
  try { mod = await loadreview(o.site); } catch (e) { process.stderr.write(`review: ${e.message}\n`); process.exit(2); }
  const { annotatepgn, playgame, readgames, reviewgame, ucianalyser, writegame } = mod;
  // A reader that stops reading (| head) ends the run.
  process.stdout.on('error', (e) => { if (e.code === 'EPIPE') process.exit(process.exitCode || 0); throw e; });
  const games = [];
  let failed = 0;
  for (const file of o.files) {
    const text = readinput(file);
    if (text === null) { ++failed; continue; }
    readgames(text).forEach((g, i) => games.push({ file, number: i + 1, read: g, headers: g.headers }));
  }
  // Unreadable games are told now; the others are reviewed.
  for (const g of games) {
    try {
      g.game = playgame(g.read);
    } catch (e) {
      if (e.name !== 'PgnError') throw e;
      g.error = `${e.line ? `line ${e.line}: ` : ''}${e.reason}`;
      process.stderr.write(`review: ${gamename(g)}: ${g.error}; not reviewed\n`);
      ++failed;
    }
  }
  const todo = games.filter((g) => !g.error);
  const total = todo.reduce((n, g) => n + g.game.moves.length + 1, 0);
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
  const tell = (text) => process.stderr.write(`${tty ? '\r\x1b[K' : ''}review: ${text}\n`);

  // The PGN in the input's order as each game and all before it are done;
  // JSON records likewise; the table at the end.
  let pgnout = o.summary || o.json ? null : process.stdout;
  if (o.output) {
    try {
      const fd = openSync(o.output, 'w');
      pgnout = { write: (text) => writeSync(fd, text) };
    } catch (e) {
      process.stderr.write(`review: cannot write ${o.output}: ${e.message}\n`);
      process.exit(2);
    }
  }
  const outputs = new Array(games.length);
  let next = 0;
  const flush = () => {
    while (next < games.length && (games[next].error || outputs[next] !== undefined)) {
      const g = games[next];
      if (outputs[next]) {
        if (pgnout) pgnout.write(outputs[next] + '\n');
      }
      if (o.json) process.stdout.write(JSON.stringify(record(g)) + '\n');
      outputs[next] = null;
      ++next;
    }
  };
  flush();

  let queue = 0;
  const indices = games.map((g, i) => i).filter((i) => !games[i].error);
  const limit = o.depth ? { depth: o.depth } : { movetime: o.movetime };
  const start = () => (o.engine ? childengine(o.engine, ucianalyser) : wasmengine(o.site, ucianalyser));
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
          for (const [name, value] of o.options) {
            if (![...engine.options].some((n) => n.toLowerCase() === name.toLowerCase())) {
              throw new Error(`the engine ${engine.name || o.engine} has no option ${name}`);
            }
            await engine.setoption(name, value);
          }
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
        g.review = await reviewgame(g.read, engine, {
          ...limit, timeout: o.timeout, thresholds: o.thresholds,
          onprogress: (n) => { done += n - counted; counted = n; if (tty) progress(false); },
        });
        outputs[i] = annotatepgn(g.review, undefined, { annotator: o.annotator });
        const s = g.review.summary;
        const op = g.review.opening ? `; ${g.review.opening.name} (${g.review.opening.eco})` : '';
        tell(`${gamename(g)}: accuracy White ${pct(s.w.accuracy)} %, Black ${pct(s.b.accuracy)} % (acpl ${s.w.acpl}, ${s.b.acpl})${op}`);
        ++gamesdone;
      } catch (e) {
        // Written as it was read; the engine is started again for the next game.
        done -= counted;
        g.review = null;
        g.error = e.message;
        outputs[i] = writegame(g.game);
        ++failed;
        tell(`${gamename(g)}: ${e.message}; written unannotated`);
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
    for (const i of left) { outputs[i] = null; games[i].error = nostart.message; }
    failed += left.length;
    tell(`${nostart.message}; ${left.length} game${left.length === 1 ? '' : 's'} not reviewed`);
  }
  flush();
  progress(true);
  if (o.summary) process.stdout.write(table(games.map(record), o.files.length));
  process.exitCode = failed ? 1 : 0;
}

main(process.argv.slice(2)).catch((e) => {
  process.stderr.write(`review: ${e.stack || e.message}\n`);
  process.exit(2);
});
