// Game review: every position of a game analysed by a UCI engine, each move
// marked by the drop in its player's winning chances, an accuracy and a
// summary per side, and the game written back as PGN with the evaluations,
// the marks and the better moves beside every comment, NAG and variation it
// came with. The page imports this module; node runs it from the command
// line (review-cli.mjs).
//
// Evaluations are from White's view: { cp } or { mate } (mate > 0: White
// mates in that many moves, < 0: Black does); a position whose side to move
// is checkmated is { mate: 0, winner: 'w' | 'b' }.
//
//   winchance(cp)        White's winning chances, 2 / (1 + exp(-0.00368208 cp)) - 1,
//                        cp taken within +-1000
//   evalchance(ev)       the same for an evaluation; a mate in n is
//                        +-(1 - 0.001 n) (n at most 40), above every cp
//   markfor(drop, thresholds = THRESHOLDS)
//                        '??' (drop >= 0.3), '?' (>= 0.2), '?!' (>= 0.1) or null
//   formateval(ev)       '0.17', '-1.50', '#3', '#-2' ('' for a mated position)
//   winpercent(ev, color) the mover's winning chance in percent, 50 + 50 (2 / (1 +
//                        exp(-0.00368208 cp)) - 1), cp unbounded; a mate is 100 or 0
//   moveaccuracy(before, after)
//                        103.1668 exp(-0.04354 (before - after)) - 3.1669 within 0..100
//   ucianalyser(send, subscribe)
//                        an engine over a line-based UCI channel: send(line)
//                        writes one line, subscribe(f) calls f(line) for each
//                        line the engine writes. Returns { ready (a promise),
//                        name, options (a Set of the option names), analyse(fen,
//                        { moves, movetime, depth, timeout, signal }), newgame(),
//                        setoption(name, value), close(), fail(error) }. analyse
//                        resolves to { cp, mate, bestmove, pv, depth } in White's
//                        view (one of cp and mate set; bestmove null when the
//                        engine had none; pv the line of the score, else
//                        [bestmove]); moves (UCI) are played from fen first,
//                        so the engine knows the game's repetitions. An aborted
//                        signal stops the search and rejects with an AbortError;
//                        no bestmove within timeout ms fails the engine. fail(error)
//                        rejects what waits (the engine is gone). An engine that
//                        offers the option Search is set to Full when ready.
//   readgames(text), readgame(text, line), playgame(game), writegame(game), PgnError: pgn.js's
//   reviewgame(game, engine, { movetime, depth, timeout, thresholds, onprogress(done, total), signal })
//                        game: PGN text, a game of readgames, a chess.js game, or
//                        { startfen, moves (SAN or UCI), headers }. Resolves to
//                        the review:
//                        { headers, startfen, chess960, result, engine, limit,
//                          tree, comments (the game as read, for annotatepgn),
//                          opening: { eco, name, ply } | null (the last named
//                            position of the game),
//                          positions: [{ fen, eval, best }] (the start, then
//                            after each move; best: the first move of the
//                            engine's line there, which its score rates),
//                          plies: [{ ply, moveno, color, san, uci, fen (before),
//                                    after (fen), evalbefore, eval (after),
//                                    best: { uci, san, pv: [uci], pvsan: [san] } | null
//                                      (the engine's move in the position before),
//                                    drop (in the mover's winning chances), mark,
//                                    loss (centipawns, 0..1000), accuracy (0..100),
//                                    book (the position after is a named opening:
//                                    never marked) }],
//                          summary: { w, b: { inaccuracies, mistakes, blunders,
//                                             acpl, accuracy, moves } } }
//   assess(review, thresholds)
//                        the marks, losses, accuracies and summary from
//                        review.positions
//   annotatepgn(review, headers = review.headers, { annotator })
//                        PGN text: {[%eval 0.17]} after each move (in place of an
//                        eval its comment had), $6/$2/$4 on the marked moves and
//                        the better line as a variation, beside the game's own;
//                        [ECO] and [Opening] where the game had none, the
//                        accuracies as [WhiteAccuracy] and [BlackAccuracy], and
//                        the reviewer in [Annotator] after any it had.
//
// Accuracy per side is the mean of its moves' harmonic mean (a move below 1
// counted as 1) and their mean weighted by the game's volatility there: the
// standard deviation (within 0.5..12) of White's winning percent over a window
// of n positions, n = moves / 10 within 2..8, the window of a move ending at
// the position after it (the first n positions for the first n - 1 moves).
import { PgnError, STARTFEN, gametree, playgame, readgame, readgames, readmove, writegame } from './pgn.js';
import { parseFen } from './lib/chessops/fen.js';
import { Chess } from './lib/chessops/chess.js';
import { makeSanAndPlay } from './lib/chessops/san.js';
import { gameopening, opening } from './openings.js';

export { PgnError, STARTFEN, readgame, readgames, playgame, writegame };

// ---- winning chances, marks and accuracy ------------------------------------------------

const CPCAP = 1000;
const clamp = (x, lo, hi) => Math.min(hi, Math.max(lo, x));
export const THRESHOLDS = { inaccuracy: 0.1, mistake: 0.2, blunder: 0.3 };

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

export function markfor(drop, t = THRESHOLDS) {
  if (drop >= t.blunder) return '??';
  if (drop >= t.mistake) return '?';
  if (drop >= t.inaccuracy) return '?!';
  return null;
}

export const NAG = { '?!': '$6', '?': '$2', '??': '$4' };
const NAGNUMBER = { '?!': 6, '?': 2, '??': 4 };

export function formateval(ev) {
  if (!ev) return '';
  if (ev.mate !== undefined && ev.mate !== null) return ev.mate === 0 ? '' : `#${ev.mate}`;
  const s = (ev.cp / 100).toFixed(2);
  return s === '-0.00' ? '0.00' : s;
}

export function winpercent(ev, color) {
  let white;
  if (ev.mate === undefined || ev.mate === null) white = 50 + 50 * (2 / (1 + Math.exp(-0.00368208 * ev.cp)) - 1);
  else if (ev.mate === 0) white = ev.winner === 'b' ? 0 : 100;
  else white = ev.mate > 0 ? 100 : 0;
  return color === 'b' ? 100 - white : white;
}

export function moveaccuracy(before, after) {
  return clamp(103.1668 * Math.exp(-0.04354 * (before - after)) - 3.1669, 0, 100);
}

function stdev(xs) {
  const m = xs.reduce((s, x) => s + x, 0) / xs.length;
  return Math.sqrt(xs.reduce((s, x) => s + (x - m) * (x - m), 0) / xs.length);
}

// Each ply's weight: the volatility of White's winning percent around it.
function volatility(review) {
  let last = 50;
  const white = review.positions.map((p) => (last = p.eval ? winpercent(p.eval, 'w') : last));
  const n = clamp(Math.floor(review.plies.length / 10), 2, 8);
  return review.plies.map((_, i) => {
    const to = Math.min(white.length, i < n - 1 ? n : i + 2);
    return clamp(stdev(white.slice(Math.max(0, to - n), to)), 0.5, 12);
  });
}

function sideaccuracy(plies, weights) {
  let wsum = 0;
  let wacc = 0;
  let inv = 0;
  let k = 0;
  plies.forEach((p, i) => {
    if (p.accuracy === null) return;
    wsum += weights[i];
    wacc += weights[i] * p.accuracy;
    inv += 1 / Math.max(1, p.accuracy);
    ++k;
  });
  if (k === 0) return null;
  return (wacc / wsum + k / inv) / 2;
}

function summarise(review) {
  const weights = volatility(review);
  const summary = {};
  for (const c of ['w', 'b']) {
    const mine = review.plies.filter((p) => p.color === c);
    const losses = mine.filter((p) => p.loss !== null);
    summary[c] = {
      inaccuracies: mine.filter((p) => p.mark === '?!').length,
      mistakes: mine.filter((p) => p.mark === '?').length,
      blunders: mine.filter((p) => p.mark === '??').length,
      acpl: losses.length ? Math.round(losses.reduce((s, p) => s + p.loss, 0) / losses.length) : 0,
      accuracy: sideaccuracy(review.plies.map((p) => (p.color === c ? p : { accuracy: null })), weights),
      moves: mine.length,
    };
  }
  return summary;
}

// Marks, losses, accuracies and the summary from review.positions (the
// evaluation and the engine's move of each position, the start's first).
// The engine's own move loses nothing: the position after it is taken to be
// worth what the one before was.
export function assess(review, thresholds = THRESHOLDS) {
  review.plies.forEach((p, i) => {
    const before = review.positions[i];
    const after = review.positions[i + 1];
    p.evalbefore = before.eval;
    p.eval = after.eval;
    p.best = before.best;
    p.drop = null;
    p.mark = null;
    p.loss = null;
    p.accuracy = null;
    if (before.eval && after.eval) {
      const sign = p.color === 'w' ? 1 : -1;
      const played = p.best && p.best.uci === p.uci;
      p.drop = played ? 0 : sign * (evalchance(before.eval) - evalchance(after.eval));
      p.mark = p.book ? null : markfor(p.drop, thresholds);
      p.loss = played ? 0 : clamp(sign * (evalcp(before.eval) - evalcp(after.eval)), 0, CPCAP);
      const w = winpercent(before.eval, p.color);
      p.accuracy = played ? 100 : moveaccuracy(w, winpercent(after.eval, p.color));
    }
  });
  review.summary = summarise(review);
  return review;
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
    if (options.has('Search')) {
      const set = until((line) => (line.trim() === 'readyok' ? true : undefined));
      send('setoption name Search value Full');
      send('isready');
      await set;
    }
  });

  engine.newgame = () => serial(async () => {
    const ok = until((line) => (line.trim() === 'readyok' ? true : undefined));
    send('ucinewgame');
    // Each game from the same state, whatever the engine reviewed before it.
    if (options.has('Clear Hash')) send('setoption name Clear Hash');
    send('isready');
    await ok;
  });

  engine.analyse = (fen, { moves = [], movetime, depth, timeout, signal } = {}) => serial(async () => {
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
    const late = timeout ? setTimeout(() => engine.fail(new Error(`the engine gave no move in ${timeout} ms`)), timeout) : null;
    try {
      bestmove = await wait;
    } finally {
      if (signal) signal.removeEventListener('abort', stop);
      clearTimeout(late);
    }
    if (signal && signal.aborted) throw aborterror();
    const r = { cp: undefined, mate: undefined, bestmove, pv: best ? best.pv : [], depth: best ? best.depth : undefined };
    if (best && best.kind === 'mate') r.mate = white ? best.value : -best.value;
    else if (best && best.kind === 'cp') r.cp = white ? best.value : -best.value;
    if (r.mate === 0) r.mate = undefined;  // not sent for mated positions; no use
    if (bestmove && r.pv.length === 0) r.pv = [bestmove];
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

// ---- the review -----------------------------------------------------------------------

// A game given as PGN, a game of readgames, a chess.js game or { startfen,
// moves, headers }, played out (pgn.js's playgame).
function gameof(input) {
  if (typeof input === 'string') return readgame(input);
  if (input && input.tree) return playgame(input);
  if (input && typeof input.history === 'function') {
    const moves = input.history({ verbose: true });
    const headers = typeof input.getHeaders === 'function' ? { ...input.getHeaders() } : {};
    return gametree(moves.length ? moves[0].before : input.fen(), moves.map((m) => m.lan), headers);
  }
  const list = ((input && input.moves) || []).map((m) => (typeof m === 'string' ? m : m.san || m.uci || m.lan));
  return gametree((input && input.startfen) || STARTFEN, list, (input && input.headers) || {});
}

function positionof(fen) {
  return Chess.fromSetup(parseFen(fen).unwrap()).unwrap();
}

// The position's own evaluation when the game is over on the board.
function terminal(pos) {
  if (pos.isCheckmate()) return { mate: 0, winner: pos.turn === 'white' ? 'b' : 'w' };
  if (pos.isStalemate() || pos.isInsufficientMaterial()) return { cp: 0 };
  return null;
}

// The engine's line as SAN, as far as its moves are legal.
function pvsan(fen, pv) {
  const pos = positionof(fen);
  const out = [];
  for (const u of pv) {
    const move = readmove(pos, u);
    if (!move) break;
    out.push(makeSanAndPlay(pos, move));
  }
  return out;
}

const where = (p) => (p ? `after ${p.moveno}${p.color === 'b' ? '...' : '.'} ${p.san}` : 'at the start');

export async function reviewgame(input, engine, { movetime, depth, timeout, thresholds, onprogress, signal } = {}) {
  const game = gameof(input);
  const { headers, startfen, moves, chess960 } = game;
  if (engine.ready) await engine.ready;
  if (engine.options && engine.options.has('UCI_Chess960')) {
    if (!!engine.chess960 !== chess960) {
      await engine.setoption('UCI_Chess960', chess960 ? 'true' : 'false');
      engine.chess960 = chess960;
    }
  } else if (chess960) {
    throw new Error(`${engine.name || 'the engine'} does not play Chess960 (it has no UCI_Chess960 option)`);
  }
  const total = moves.length + 1;
  const pos = positionof(startfen);
  const uci = moves.map((m) => m.uci);
  const looks = [];   // per position: { eval, best }
  for (let k = 0; k < total; ++k) {
    if (signal && signal.aborted) throw aborterror();
    if (k > 0) pos.play(readmove(pos, uci[k - 1]));
    const fen = k > 0 ? moves[k - 1].after : startfen;
    let ev = terminal(pos);
    let best = null;
    if (!ev) {
      let r;
      try {
        r = await engine.analyse(startfen, { moves: uci.slice(0, k), movetime, depth, timeout, signal });
      } catch (e) {
        if (e.name !== 'AbortError') e.message = `${e.message} (${where(moves[k - 1])})`;
        throw e;
      }
      ev = r.mate !== undefined ? { mate: r.mate } : r.cp !== undefined ? { cp: r.cp } : null;
      if (r.bestmove) {
        const pv = r.pv.length ? r.pv : [r.bestmove];
        const sans = pvsan(fen, pv);
        // The score is its line's: the line's first move is the one it rates
        // (an engine's bestmove may differ from the line it printed last).
        if (sans.length) best = { uci: pv[0], san: sans[0], pv: pv.slice(0, sans.length), pvsan: sans };
      }
    }
    looks.push({ fen, eval: ev, best });
    if (onprogress) onprogress(k + 1, total);
  }
  const review = {
    headers,
    startfen,
    chess960,
    result: headers.Result || '*',
    engine: engine.name || '',
    limit: depth ? `depth ${depth}` : `movetime ${movetime || 1000}`,
    tree: game.tree,
    comments: game.comments,
    opening: gameopening(looks.map((l) => l.fen)),
    positions: looks,
    plies: moves.map((m, i) => ({
      ply: i + 1,
      moveno: m.moveno,
      color: m.color,
      san: m.san,
      uci: m.uci,
      fen: m.fen,
      after: m.after,
      book: !!opening(m.after),
    })),
  };
  assess(review, thresholds);
  return review;
}

// ---- annotated PGN --------------------------------------------------------------------

// The better line from the position before the move, at most VARIATION moves.
const VARIATION = 10;

export function annotatepgn(review, headers = review.headers, { annotator } = {}) {
  const tags = { ...headers };
  if (review.opening && tags.ECO === undefined && tags.Opening === undefined) {
    tags.ECO = review.opening.eco;
    tags.Opening = review.opening.name;
  }
  for (const [c, tag] of [['w', 'WhiteAccuracy'], ['b', 'BlackAccuracy']]) {
    const a = review.summary && review.summary[c].accuracy;
    if (a !== null && a !== undefined) tags[tag] = a.toFixed(1);
  }
  const by = annotator || (review.engine ? `${review.engine}, ${review.limit}` : '');
  if (by && tags.Annotator !== by && !String(tags.Annotator || '').endsWith(`; ${by}`)) {
    tags.Annotator = tags.Annotator ? `${tags.Annotator}; ${by}` : by;
  }
  // The tree the review was given, else its main line alone.
  const game = review.tree ? review : gametree(review.startfen, review.plies.map((p) => p.uci), {});
  const plies = new Map();   // main-line node -> [its ply, the node before it]
  let node = game.tree;
  for (const p of review.plies) {
    if (!node.children.length) break;
    const parent = node;
    node = node.children[0];
    plies.set(node, [p, parent]);
  }
  const extra = (n) => {
    if (!plies.has(n)) return null;
    const [p, parent] = plies.get(n);
    const x = { san: p.san, eval: formateval(p.eval) };
    if (p.mark) {
      x.nags = [NAGNUMBER[p.mark]];
      // Not where the game already shows that move as a variation.
      const shown = parent.children.some((c) => c.data && p.best && readsame(c.data.san, p.best.san));
      if (p.best && p.best.pvsan.length && !shown) x.variation = p.best.pvsan.slice(0, VARIATION);
    }
    return x;
  };
  return writegame({ headers: tags, tree: game.tree, comments: game.comments, startfen: review.startfen },
    { extra, result: tags.Result || review.result || '*' });
}

const readsame = (a, b) => String(a).replace(/[+#!?]+$/, '') === String(b).replace(/[+#!?]+$/, '');
