// Game review: every position of a game analysed by a UCI engine, each move
// marked by the drop in its player's winning chances, a summary per side, and
// the game written back as PGN with the evaluations, the marks and the better
// moves. The page imports this module; node runs it as the command-line
// review (review-cli.mjs, `node web/review.mjs --help`).
//
// Evaluations are from White's view: { cp } or { mate } (mate > 0: White
// mates in that many moves, < 0: Black does); a position whose side to move
// is checkmated is { mate: 0, winner: 'w' | 'b' }.
//
//   winchance(cp)        White's winning chances, 2 / (1 + exp(-0.00368208 cp)) - 1,
//                        cp taken within +-1000
//   evalchance(ev)       the same for an evaluation; a mate in n is
//                        +-(1 - 0.001 n) (n at most 40), above every cp
//   markfor(drop)        '??' (drop >= 0.3), '?' (>= 0.2), '?!' (>= 0.1) or null
//   formateval(ev)       '0.17', '-1.50', '#3', '#-2' ('' for a mated position)
//   ucianalyser(send, subscribe)
//                        an engine over a line-based UCI channel: send(line)
//                        writes one line, subscribe(f) calls f(line) for each
//                        line the engine writes. Returns { ready (a promise),
//                        name, options (a Set of the option names), analyse(fen,
//                        { moves, movetime, depth, signal }), newgame(),
//                        setoption(name, value), close(), fail(error) }. analyse resolves to
//                        { cp, mate, bestmove, pv, depth } in White's view (one
//                        of cp and mate set; bestmove null when the engine had
//                        none); moves (UCI) are played from fen first, so the
//                        engine knows the game's repetitions. An aborted
//                        signal stops the search and rejects with an AbortError.
//                        fail(error) rejects what waits (the engine is gone).
//   splitpgn(text)       the games of a PGN text: [{ text, line }] (line: where
//                        the game starts, from 1)
//   readgame(text, line) { headers, startfen, moves: [chess.js verbose moves] };
//                        throws a PgnError with .line (in the text's numbering
//                        when line is given) and .reason
//   reviewgame(game, engine, { movetime, depth, onprogress(done, total), signal })
//                        game: PGN text, a chess.js game, or { startfen, moves
//                        (SAN or UCI), headers }. Resolves to the review:
//                        { headers, startfen, result, engine, limit,
//                          positions: [{ fen, eval, best }] (the start, then
//                            after each move; best: the engine's move there),
//                          plies: [{ ply, moveno, color, san, uci, fen (before),
//                                    after (fen), evalbefore, eval (after),
//                                    best: { uci, san, pv: [uci], pvsan: [san] } | null
//                                      (the engine's move in the position before),
//                                    (drop: in the mover's winning chances)
//                                    drop, mark, loss (centipawns, 0..1000) }],
//                          summary: { w, b: { inaccuracies, mistakes, blunders,
//                                             acpl, moves } } }
//   annotatepgn(review, headers = review.headers)
//                        PGN text: {[%eval 0.17]} after each move, $6/$2/$4 on
//                        the marked moves and the better line as a variation
//
// chess.js comes from './lib/chess.js' beside this file, as in the built site;
// in node from the source tree it is build/wasm/site/lib/chess.js (or the npm
// folder of that build, or the file QCHESS_CHESSJS names).

const nodejs = typeof process !== 'undefined' && !!(process.versions && process.versions.node);

async function loadchess() {
  const tries = [new URL('./lib/chess.js', import.meta.url).href];
  if (nodejs) {
    const { pathToFileURL } = await import('node:url');
    if (process.env.QCHESS_CHESSJS) tries.unshift(pathToFileURL(process.env.QCHESS_CHESSJS).href);
    tries.push(new URL('../build/wasm/site/lib/chess.js', import.meta.url).href,
      new URL('../build/wasm/npm/node_modules/chess.js/dist/esm/chess.js', import.meta.url).href);
  }
  for (const url of tries) {
    try {
      return (await import(url)).Chess;
    } catch (e) {
      if (url === tries.at(-1)) throw new Error(`review: no chess.js (looked at ${tries.join(', ')}): build the site first (cmake --preset wasm && cmake --build --preset wasm)`);
    }
  }
}
const Chess = await loadchess();
export { Chess };

export const STARTFEN = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1';

// ---- winning chances and marks --------------------------------------------------------

const CPCAP = 1000;
const clamp = (x, lo, hi) => Math.min(hi, Math.max(lo, x));

export function winchance(cp) {
  return 2 / (1 + Math.exp(-0.00368208 * clamp(cp, -CPCAP, CPCAP))) - 1;
}

export function evalchance(ev) {
  if (!ev) return null;
  if (ev.mate === undefined || ev.mate === null) return winchance(ev.cp);
  if (ev.mate === 0) return ev.winner === 'b' ? -1 : 1;
  return Math.sign(ev.mate) * (1 - 0.001 * Math.min(Math.abs(ev.mate), 40));
}

// Centipawns for the loss: within +-1000, a mate at the cap.
function evalcp(ev) {
  if (ev.mate === undefined || ev.mate === null) return clamp(ev.cp, -CPCAP, CPCAP);
  if (ev.mate === 0) return ev.winner === 'b' ? -CPCAP : CPCAP;
  return Math.sign(ev.mate) * CPCAP;
}

export function markfor(drop) {
  if (drop >= 0.3) return '??';
  if (drop >= 0.2) return '?';
  if (drop >= 0.1) return '?!';
  return null;
}

export const NAG = { '?!': '$6', '?': '$2', '??': '$4' };

export function formateval(ev) {
  if (!ev) return '';
  if (ev.mate !== undefined && ev.mate !== null) return ev.mate === 0 ? '' : `#${ev.mate}`;
  const s = (ev.cp / 100).toFixed(2);
  return s === '-0.00' ? '0.00' : s;
}

// ---- the engine -----------------------------------------------------------------------

function aborterror() {
  const e = new Error('review cancelled');
  e.name = 'AbortError';
  return e;
}

function tokens(line) {
  return line.trim().split(/\s+/);
}

// The side to move after moves from fen.
function sidetomove(fen, moves) {
  const side = (fen.split(/\s+/)[1] || 'w') === 'b' ? 'b' : 'w';
  return (moves.length % 2 === 0) === (side === 'w') ? 'w' : 'b';
}

export function ucianalyser(send, subscribe) {
  let handler = null;    // the line handler of what waits now
  let failure = null;
  let failwaiter = null;
  const options = new Set();
  const engine = { name: '', options };
  subscribe((line) => { if (handler) handler(String(line)); });

  // Waits for a line that done(line) accepts; rejects if the engine fails.
  const until = (done) => new Promise((resolve, reject) => {
    if (failure) { reject(failure); return; }
    failwaiter = reject;
    handler = (line) => {
      const r = done(line);
      if (r !== undefined) { handler = null; failwaiter = null; resolve(r); }
    };
  });

  // One exchange at a time: each waits for the one before.
  let queue = Promise.resolve();
  const serial = (f) => {
    const p = queue.then(f);
    queue = p.catch(() => {});
    return p;
  };

  engine.ready = serial(async () => {
    const wait = until((line) => {
      const t = tokens(line);
      if (t[0] === 'id' && t[1] === 'name') engine.name = line.trim().slice(8).trim();
      if (t[0] === 'option' && t[1] === 'name') {
        const m = /^\s*option\s+name\s+(.*?)\s+type\b/.exec(line);
        if (m) options.add(m[1]);
      }
      return t[0] === 'uciok' ? true : undefined;
    });
    send('uci');
    await wait;
    const ok = until((line) => (line.trim() === 'readyok' ? true : undefined));
    send('isready');
    await ok;
  });

  engine.newgame = () => serial(async () => {
    const ok = until((line) => (line.trim() === 'readyok' ? true : undefined));
    send('ucinewgame');
    // Each game from the same state, whatever the engine reviewed before it.
    if (options.has('Clear Hash')) send('setoption name Clear Hash');
    send('isready');
    await ok;
  });

  engine.analyse = (fen, { moves = [], movetime, depth, signal } = {}) => serial(async () => {
    if (signal && signal.aborted) throw aborterror();
    const white = sidetomove(fen, moves) === 'w';
    let best = null;     // the last exact score's line, else the last bound's
    let exact = false;
    const wait = until((line) => {
      const t = tokens(line);
      if (t[0] === 'bestmove') return t[1] && t[1] !== '(none)' && t[1] !== '0000' ? t[1] : null;
      if (t[0] !== 'info') return undefined;
      const at = t.indexOf('score');
      if (at < 0) return undefined;
      const mpv = t.indexOf('multipv');
      if (mpv >= 0 && t[mpv + 1] !== '1') return undefined;
      const bound = t[at + 3] === 'lowerbound' || t[at + 3] === 'upperbound';
      if (bound && exact) return undefined;
      const n = Number(t[at + 2]);
      if (!Number.isFinite(n)) return undefined;
      const d = t.indexOf('depth');
      const p = t.indexOf('pv');
      best = {
        kind: t[at + 1],
        value: n,
        depth: d >= 0 ? Number(t[d + 1]) : undefined,
        pv: p >= 0 ? t.slice(p + 1) : [],
      };
      exact = !bound;
      return undefined;
    });
    const stop = () => send('stop');
    if (signal) signal.addEventListener('abort', stop, { once: true });
    send(`position fen ${fen}${moves.length ? ' moves ' + moves.join(' ') : ''}`);
    send(depth ? `go depth ${depth}` : `go movetime ${movetime || 1000}`);
    let bestmove;
    try {
      bestmove = await wait;
    } finally {
      if (signal) signal.removeEventListener('abort', stop);
    }
    if (signal && signal.aborted) throw aborterror();
    const r = { cp: undefined, mate: undefined, bestmove, pv: best ? best.pv : [], depth: best ? best.depth : undefined };
    if (best && best.kind === 'mate') r.mate = white ? best.value : -best.value;
    else if (best && best.kind === 'cp') r.cp = white ? best.value : -best.value;
    if (r.mate === 0) r.mate = undefined;  // not sent for mated positions; no use
    if (bestmove && r.pv[0] !== bestmove) r.pv = [bestmove];
    return r;
  });

  engine.setoption = (name, value) => serial(async () => {
    const ok = until((line) => (line.trim() === 'readyok' ? true : undefined));
    send(`setoption name ${name}${value === undefined ? '' : ` value ${value}`}`);
    send('isready');
    await ok;
  });

  engine.close = () => serial(async () => { send('quit'); });

  engine.fail = (error) => {
    failure = error instanceof Error ? error : new Error(String(error));
    handler = null;
    if (failwaiter) { const f = failwaiter; failwaiter = null; f(failure); }
  };
  return engine;
}

// ---- reading PGN ----------------------------------------------------------------------

export class PgnError extends Error {
  constructor(reason, line) {
    super(line ? `line ${line}: ${reason}` : reason);
    this.name = 'PgnError';
    this.reason = reason;
    this.line = line;
  }
}

const RESULTS = new Set(['1-0', '0-1', '1/2-1/2', '*']);

// Where a game starts and ends: a tag line after moves starts the next game,
// and so does any text after a result that ends the moves.
export function splitpgn(text) {
  const lines = String(text).replace(/^\uFEFF/, '').split(/\r?\n/);
  const games = [];
  let cur = null;
  let inmoves = false;
  let inbrace = false;
  const finish = () => {
    if (cur && cur.lines.some((l) => l.trim() !== '')) {
      while (cur.lines.length && cur.lines.at(-1).trim() === '') cur.lines.pop();
      games.push({ text: cur.lines.join('\n') + '\n', line: cur.line });
    }
    cur = null;
    inmoves = false;
  };
  lines.forEach((line, i) => {
    const t = line.trim();
    if (!inbrace && t.startsWith('[') && inmoves) finish();
    if (cur === null) {
      if (t === '' || (!inbrace && t.startsWith('%'))) return;
      cur = { line: i + 1, lines: [] };
    }
    cur.lines.push(line);
    if (!inbrace && (t === '' || t.startsWith('[') || t.startsWith('%'))) return;
    let last = '';
    for (let j = 0; j < line.length; ++j) {
      const ch = line[j];
      if (inbrace) {
        if (ch === '}') inbrace = false;
      } else if (ch === '{') {
        inbrace = true;
      } else if (ch === ';') {
        break;
      } else if (!/\s/.test(ch)) {
        inmoves = true;
      }
    }
    if (!inbrace) {
      const words = line.replace(/;.*$/, '').replace(/\{[^}]*\}/g, ' ').trim().split(/\s+/);
      last = words.at(-1);
      if (inmoves && RESULTS.has(last)) finish();
    }
  });
  finish();
  return games;
}

const TAG = /\[\s*([A-Za-z0-9_]+)\s+"((?:[^"\\]|\\.)*)"\s*\]/g;

// The movetext's main-line moves with the line each stands on (comments,
// variations, NAGs, numbers and the result left out).
function mainlinemoves(lines, from) {
  const found = [];
  let brace = false;
  let depth = 0;
  for (let i = from; i < lines.length; ++i) {
    const line = lines[i];
    if (!brace && line.trim().startsWith('%')) continue;
    let j = 0;
    while (j < line.length) {
      const ch = line[j];
      if (brace) { if (ch === '}') brace = false; ++j; continue; }
      if (ch === '{') { brace = true; ++j; continue; }
      if (ch === ';') break;
      if (ch === '(') { ++depth; ++j; continue; }
      if (ch === ')') { --depth; ++j; continue; }
      if (/\s/.test(ch)) { ++j; continue; }
      let k = j;
      while (k < line.length && !/[\s{}();]/.test(line[k])) ++k;
      const word = line.slice(j, k).replace(/^\d+\.+/, '');
      if (depth === 0 && word && !/^\$\d+$/.test(word) && !RESULTS.has(word) && !/^\d+\.*$/.test(word)) {
        found.push({ word, line: i });
      }
      j = k;
    }
  }
  return found;
}

export function readgame(text, firstline = 1) {
  const lines = String(text).split(/\r?\n/);
  const headers = {};
  let body = 0;
  for (; body < lines.length; ++body) {
    const t = lines[body].trim();
    if (t === '' || t.startsWith('%')) continue;
    if (!t.startsWith('[')) break;
    // One tag a line as a rule, but a line may hold several.
    const found = [...t.matchAll(TAG)];
    if (found.length === 0 || t.replace(TAG, '').trim() !== '') {
      throw new PgnError(`a tag that cannot be read: ${t.slice(0, 60)}`, firstline + body);
    }
    for (const m of found) headers[m[1]] = m[2].replace(/\\(["\\])/g, '$1');
  }
  // chess.js reads the moves, with the tags taken out (it wants one a line)
  // but the lines kept where they are for its messages.
  const fed = lines.map((l, i) => (i < body ? '' : l));
  if (headers.FEN !== undefined) fed[0] = `[FEN "${quote(headers.FEN)}"]`;
  const game = new Chess();
  try {
    game.loadPgn(fed.join('\n'));
  } catch (e) {
    if (e.location && e.location.start) {
      const what = e.found === null || e.found === undefined ? 'the game ends too soon' : `"${e.found}" where a move, comment or result belongs`;
      throw new PgnError(`cannot read the moves: ${what} (column ${e.location.start.column})`, firstline + e.location.start.line - 1);
    }
    const played = game.history().length;
    const moves = mainlinemoves(lines, body);
    const at = moves[played];
    const m = /Invalid move in PGN: (.*)$/.exec(e.message);
    const word = m ? m[1] : at ? at.word : '';
    const black = game.turn() === 'b';
    throw new PgnError(`illegal move ${game.moveNumber()}${black ? '...' : '.'} ${word}`, at ? firstline + at.line : undefined);
  }
  const moves = game.history({ verbose: true });
  const startfen = moves.length ? moves[0].before : game.fen();
  // Without a Result tag the game's end marker tells it.
  if (headers.Result === undefined) {
    const marker = lines.slice(body).join('\n').replace(/\{[^}]*\}/g, ' ').replace(/;[^\n]*/g, ' ').trim().split(/\s+/).at(-1);
    if (RESULTS.has(marker)) headers.Result = marker;
  }
  return { headers, startfen, moves };
}

// ---- the review -----------------------------------------------------------------------

// A game given as PGN, a chess.js game or { startfen, moves, headers }:
// { headers, startfen, moves (verbose) }.
function gameof(input) {
  if (typeof input === 'string') return readgame(input);
  if (input && typeof input.history === 'function') {
    const moves = input.history({ verbose: true });
    const headers = typeof input.getHeaders === 'function' ? { ...input.getHeaders() } : {};
    return { headers, startfen: moves.length ? moves[0].before : input.fen(), moves };
  }
  const startfen = (input && input.startfen) || STARTFEN;
  const g = new Chess(startfen);
  const moves = [];
  for (const m of (input && input.moves) || []) {
    const text = typeof m === 'string' ? m : m.san || m.uci || m.lan;
    let played;
    try {
      played = /^[a-h][1-8][a-h][1-8][qrbn]?$/.test(text)
        ? g.move({ from: text.slice(0, 2), to: text.slice(2, 4), promotion: text[4] })
        : g.move(text);
    } catch {
      played = null;
    }
    if (!played) throw new PgnError(`illegal move ${text} after ${moves.length} moves`);
    moves.push(played);
  }
  return { headers: { ...((input && input.headers) || {}) }, startfen, moves };
}

// The position's own evaluation when the game is over on the board.
function terminal(g) {
  if (g.isCheckmate()) return { mate: 0, winner: g.turn() === 'w' ? 'b' : 'w' };
  if (g.isStalemate() || g.isInsufficientMaterial()) return { cp: 0 };
  return null;
}

function pvsan(fen, pv) {
  const g = new Chess(fen);
  const out = [];
  for (const u of pv) {
    try {
      const m = g.move({ from: u.slice(0, 2), to: u.slice(2, 4), promotion: u[4] });
      if (!m) break;
      out.push(m.san);
    } catch {
      break;
    }
  }
  return out;
}

function summarise(plies) {
  const summary = {};
  for (const c of ['w', 'b']) {
    const mine = plies.filter((p) => p.color === c);
    const losses = mine.filter((p) => p.loss !== null);
    summary[c] = {
      inaccuracies: mine.filter((p) => p.mark === '?!').length,
      mistakes: mine.filter((p) => p.mark === '?').length,
      blunders: mine.filter((p) => p.mark === '??').length,
      acpl: losses.length ? Math.round(losses.reduce((s, p) => s + p.loss, 0) / losses.length) : 0,
      moves: mine.length,
    };
  }
  return summary;
}

// Marks, losses and the summary from review.positions (the evaluation and
// the engine's move of each position, the start's first).
export function assess(review) {
  review.plies.forEach((p, i) => {
    const before = review.positions[i];
    const after = review.positions[i + 1];
    p.evalbefore = before.eval;
    p.eval = after.eval;
    p.best = before.best;
    p.drop = null;
    p.mark = null;
    p.loss = null;
    if (before.eval && after.eval) {
      const sign = p.color === 'w' ? 1 : -1;
      const played = p.best && p.best.uci === p.uci;
      p.drop = played ? 0 : sign * (evalchance(before.eval) - evalchance(after.eval));
      p.mark = markfor(p.drop);
      p.loss = played ? 0 : clamp(sign * (evalcp(before.eval) - evalcp(after.eval)), 0, CPCAP);
    }
  });
  review.summary = summarise(review.plies);
  return review;
}

export async function reviewgame(input, engine, { movetime, depth, onprogress, signal } = {}) {
  const { headers, startfen, moves } = gameof(input);
  if (engine.ready) await engine.ready;
  const total = moves.length + 1;
  const g = new Chess(startfen);
  const uci = moves.map((m) => m.lan);
  const looks = [];   // per position: { eval, best }
  for (let k = 0; k < total; ++k) {
    if (signal && signal.aborted) throw aborterror();
    if (k > 0) g.move(moves[k - 1].san);
    const fen = g.fen();
    let ev = terminal(g);
    let best = null;
    if (!ev) {
      const r = await engine.analyse(startfen, { moves: uci.slice(0, k), movetime, depth, signal });
      ev = r.mate !== undefined ? { mate: r.mate } : r.cp !== undefined ? { cp: r.cp } : null;
      if (r.bestmove) {
        const pv = r.pv.length ? r.pv : [r.bestmove];
        const sans = pvsan(fen, pv);
        if (sans.length) best = { uci: r.bestmove, san: sans[0], pv: pv.slice(0, sans.length), pvsan: sans };
      }
    }
    looks.push({ fen, eval: ev, best });
    if (onprogress) onprogress(k + 1, total);
  }
  const review = {
    headers,
    startfen,
    result: headers.Result || '*',
    engine: engine.name || '',
    limit: depth ? `depth ${depth}` : `movetime ${movetime || 1000}`,
    positions: looks,
    plies: moves.map((m, i) => ({
      ply: i + 1,
      moveno: Number(m.before.split(' ')[5]) || 1,
      color: m.color,
      san: m.san,
      uci: m.lan,
      fen: m.before,
      after: m.after,
    })),
  };
  assess(review);
  return review;
}

// ---- annotated PGN --------------------------------------------------------------------

const ROSTER = ['Event', 'Site', 'Date', 'Round', 'White', 'Black', 'Result'];

function quote(v) {
  return String(v).replace(/\\/g, '\\\\').replace(/"/g, '\\"');
}

// Tokens joined into lines of at most 79 characters where they allow it.
function wrap(words) {
  const out = [];
  let line = '';
  for (const w of words) {
    if (line && line.length + 1 + w.length > 79) { out.push(line); line = w; } else line = line ? `${line} ${w}` : w;
  }
  if (line) out.push(line);
  return out.join('\n');
}

// The better line from the position before the move, as a variation of at
// most VARIATION moves; each move with its number is one word for the wrap.
const VARIATION = 10;
function variation(p) {
  const words = [];
  let black = p.color === 'b';
  let no = p.moveno;
  p.best.pvsan.slice(0, VARIATION).forEach((san, i) => {
    words.push(!black ? `${no}. ${san}` : i === 0 ? `${no}... ${san}` : san);
    if (black) ++no;
    black = !black;
  });
  words[0] = '(' + words[0];
  words[words.length - 1] += ')';
  return words;
}

export function annotatepgn(review, headers = review.headers) {
  const tags = { ...headers };
  const result = tags.Result || review.result || '*';
  for (const k of ROSTER) if (tags[k] === undefined) tags[k] = k === 'Result' ? result : k === 'Date' ? '????.??.??' : '?';
  if (review.startfen !== STARTFEN && tags.FEN === undefined) { tags.SetUp = '1'; tags.FEN = review.startfen; }
  if (tags.Annotator === undefined && review.engine) tags.Annotator = `${review.engine}, ${review.limit}`;
  const order = [...ROSTER, ...Object.keys(tags).filter((k) => !ROSTER.includes(k))];
  const head = order.map((k) => `[${k} "${quote(tags[k])}"]`).join('\n');

  const words = [];
  let interrupted = true;   // a black move after a comment or a variation shows its number
  for (const p of review.plies) {
    words.push(p.color === 'w' ? `${p.moveno}. ${p.san}` : interrupted ? `${p.moveno}... ${p.san}` : p.san);
    interrupted = false;
    if (p.mark) words.push(NAG[p.mark]);
    const e = formateval(p.eval);
    if (e) { words.push(`{[%eval ${e}]}`); interrupted = true; }
    if (p.mark && p.best && p.best.pvsan.length) { words.push(...variation(p)); interrupted = true; }
  }
  words.push(result);
  return `${head}\n\n${wrap(words)}\n`;
}

// ---- run as a program: the command-line review ----------------------------------------

if (nodejs && process.argv[1]) {
  const { pathToFileURL } = await import('node:url');
  const { realpathSync } = await import('node:fs');
  let entry = '';
  try { entry = pathToFileURL(realpathSync(process.argv[1])).href; } catch { entry = ''; }
  // Not awaited: the command line imports this module, which must finish first.
  if (entry === import.meta.url) {
    import('./review-cli.mjs').then((cli) => cli.main(process.argv.slice(2))).catch((e) => {
      process.stderr.write(`review: ${e.stack || e.message}\n`);
      process.exit(2);
    });
  }
}
