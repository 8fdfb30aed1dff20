// The game record: a tree of moves from a start position, with clocks,
// evaluations, the result and the review, and its PGN. It knows nothing of
// the screen; the page reads it and draws. One record is current at a time
// (setrecord); every function here reads that one.
//
//   rec.nodes[id]  { parent, children (the first the main line), uci, san, fen, clock, eval,
//                    nags, comments (after the move), before (comments before it) }
//   rec.chess960   castling by Chess960's rules (the engine's UCI_Chess960)
//   rec.imported   a game read from PGN: its own players and control, not the page's
//   rec.cursor     the node shown; node 0 is the start position
import { Game } from './rules.js';
import { readgames } from './pgn.js';

export const START = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1';
const STORE = 'qchess-game';
// Time controls: base and increment in ms; moves, where the base comes again every so many moves.
const CONTROLS = {
  '1+0': { base: 60000, inc: 0 }, '3+0': { base: 180000, inc: 0 }, '3+2': { base: 180000, inc: 2000 },
  '5+3': { base: 300000, inc: 3000 }, '10+0': { base: 600000, inc: 0 }, '15+10': { base: 900000, inc: 10000 },
  '30+0': { base: 1800000, inc: 0 }, '40/10': { base: 600000, inc: 0, moves: 40 },
};

export let rec = null;
let namer = null;   // gameopening(fens) of openings.js, once loaded

export function setopenings(f) { namer = f; }

// The opening of the line to node id (the main line's end by default): { eco, name, ply } or null.
export function openingat(id = endid()) {
  if (!namer || rec.chess960) return null;
  return namer([rec.start, ...path(id).map((i) => node(i).fen)]);
}

export function control(id) {
  return CONTROLS[id] ? { id, ...CONTROLS[id] } : { id: 'fixed' };
}

export function newrecord(start, headers, tcid, chess960 = false) {
  const tc = control(tcid);
  const clock = tc.base ? { w: tc.base, b: tc.base } : null;
  return {
    v: 1, start, headers, tc, result: '*', termination: '', chess960,
    nodes: [{ parent: -1, children: [], fen: start, clock }], cursor: 0, clock, review: null,
  };
}

export function setrecord(r) { rec = r; }

export const node = (id) => rec.nodes[id];
export function mainline(from = 0) {
  const ids = [];
  for (let id = from; node(id).children.length > 0;) { id = node(id).children[0]; ids.push(id); }
  return ids;
}
export const endid = () => { const m = mainline(); return m.length ? m.at(-1) : 0; };
export function path(id) {
  const p = [];
  for (; id > 0; id = node(id).parent) p.push(id);
  return p.reverse();
}
export const onmainline = (id) => id === 0 || mainline().includes(id);
export const ply = (id) => path(id).length;
export const turnat = (id) => node(id).fen.split(' ')[1];
export const startturn = () => rec.start.split(' ')[1];
export const other = (c) => (c === 'w' ? 'b' : 'w');

// The game replayed from the start, so repetitions count; the last few kept,
// since a node's path never changes (nodes are only ever unlinked). Not to be
// moved on, but by addnode.
let chesscache = [];
export function chessat(id) {
  const hit = chesscache.find((e) => e.rec === rec && e.id === id);
  if (hit) return hit.c;
  const c = new Game(rec.start, rec.chess960);
  for (const i of path(id)) c.move(node(i).uci);
  chesscache = [{ rec, id, c }, ...chesscache.slice(0, 3)];
  return c;
}

// The move uci from node at, added as a child (or found among them): { id, move }, or null when illegal.
export function addnode(at, uci) {
  const c = chessat(at);
  let m;
  try { m = c.move(uci); } catch { return null; }
  chesscache = chesscache.filter((e) => e.c !== c);
  let id = node(at).children.find((k) => node(k).uci === m.lan);
  if (id === undefined) {
    id = rec.nodes.length;
    rec.nodes.push({ parent: at, children: [], uci: m.lan, san: m.san, fen: c.fen(), clock: null });
    node(at).children.push(id);
  }
  chesscache.unshift({ rec, id, c });
  return { id, move: m };
}

export function storerecord(r) {
  try { localStorage.setItem(STORE, JSON.stringify(r)); } catch { /* full or private: the game goes on */ }
}

export function storedrecord() {
  try {
    const r = JSON.parse(localStorage.getItem(STORE));
    return r && r.v === 1 && Array.isArray(r.nodes) && r.nodes.length > 0 ? r : null;
  } catch {
    return null;
  }
}

// Whether the game at the end of the main line is still to be played.
export function inprogress() {
  return rec.result === '*' && mainline().length > 0 && !chessat(endid()).isGameOver();
}

export function ruleresult(c) {
  if (c.isCheckmate()) return { result: c.turn() === 'w' ? '0-1' : '1-0', termination: `Checkmate: ${c.turn() === 'w' ? 'Black' : 'White'} wins` };
  if (c.isStalemate()) return { result: '1/2-1/2', termination: 'Stalemate: draw' };
  if (c.isInsufficientMaterial()) return { result: '1/2-1/2', termination: 'Insufficient material: draw' };
  if (c.isThreefoldRepetition()) return { result: '1/2-1/2', termination: 'Threefold repetition: draw' };
  if (c.isDrawByFiftyMoves()) return { result: '1/2-1/2', termination: 'Fifty moves: draw' };
  return null;
}

// The side can still mate at the end of the main line, or a flag is a draw.
export const canmate = (side) => chessat(endid()).hasmating(side);

// ---- the review's place in the record -----------------------------------------------------

export const mainucis = () => mainline().map((id) => node(id).uci);
export function reviewfits() {
  const r = rec.review;
  return !!r && r.start === rec.start && r.moves.join(' ') === mainucis().join(' ');
}

// What the review says of the move that led to node id: { mark, best, bestsan }.
export function reviewat(id) {
  if (!rec.review || id === 0 || !onmainline(id)) return null;
  return rec.review.plies[ply(id) - 1] || null;
}

// ---- PGN ----------------------------------------------------------------------------------

export function moveno(id, force) {
  const p = ply(id) + (startturn() === 'b' ? 1 : 0);  // plies from a White move
  const white = p % 2 === 1;
  const no = Math.floor((p + 1) / 2) + (Number(rec.start.split(' ')[5]) || 1) - 1;
  if (white) return `${no}.`;
  return force ? `${no}…` : '';
}

// The headers a game is written with: an imported game's own, else the page's.
export function headers() {
  const own = rec.imported ? {} : { Event: 'Game against qchess', Site: 'qchess page', Date: new Date().toISOString().slice(0, 10).replaceAll('-', '.'),
    Round: '-', White: '?', Black: '?' };
  const h = { ...own, ...rec.headers, Result: rec.result };
  if (rec.chess960) h.Variant = 'Chess960';
  if (rec.start !== START || rec.chess960) { h.SetUp = '1'; h.FEN = rec.start; }
  if (rec.tc.base) h.TimeControl = rec.tc.moves ? `${rec.tc.moves}/${rec.tc.base / 1000}` : `${rec.tc.base / 1000}+${rec.tc.inc / 1000}`;
  if (rec.termination && !rec.imported) h.Termination = rec.termination;
  const o = !h.ECO && !h.Opening && openingat();
  if (o) { h.ECO = o.eco; h.Opening = o.name; }
  return h;
}

// A comment as PGN writes it: no closing brace inside.
const comment = (t) => `{${String(t).replace(/\}/g, ')').trim()}}`;

function pgnmoves(id, first, out) {
  let force = first;
  for (let k = id; k !== undefined; k = node(k).children[0]) {
    const n = node(k);
    for (const c of n.before || []) { out.push(comment(c)); force = true; }
    const num = moveno(k, force).replace('…', '...');
    if (num) out.push(num);
    out.push(n.san);
    for (const g of n.nags || []) out.push(`$${g}`);
    force = false;
    for (const c of n.comments || []) { out.push(comment(c)); force = true; }
    if (n.clock && rec.tc.base) {
      const side = ply(k) % 2 === 1 ? startturn() : other(startturn());
      const s = Math.round(n.clock[side] / 1000);
      out.push(`{[%clk ${Math.floor(s / 3600)}:${String(Math.floor(s / 60) % 60).padStart(2, '0')}:${String(s % 60).padStart(2, '0')}]}`);
      force = true;
    }
    const siblings = node(n.parent).children;
    if (siblings[0] === k && siblings.length > 1) {
      for (const v of siblings.slice(1)) {
        const inner = [];
        pgnmoves(v, true, inner);
        out.push('(' + inner.join(' ') + ')');
      }
      force = true;
    }
  }
}

export function pgn() {
  const h = headers();
  const out = [];
  for (const c of node(0).comments || []) out.push(comment(c));
  const first = node(0).children[0];
  if (first !== undefined) pgnmoves(first, true, out);
  out.push(rec.result);
  const text = [];
  let line = '';
  for (const w of out) {
    if (line && line.length + w.length + 1 > 79) { text.push(line); line = w; } else line = line ? line + ' ' + w : w;
  }
  text.push(line);
  return Object.entries(h).map(([k, v]) => `[${k} "${String(v).replace(/\\/g, '\\\\').replace(/"/g, '\\"')}"]`).join('\n') + '\n\n' + text.join('\n');
}


// The games of a PGN text (one or several), as pgn.js reads them: [{ headers, tree, comments, error }].
export function readpgn(text) {
  return readgames(text).filter((g) => g.tree.children.length > 0 || Object.keys(g.headers).length > 0);
}

// A short label for a game of a file.
export function gamelabel(g, i) {
  const h = (k) => g.headers[k] || '?';
  return `${i + 1}. ${h('White')} – ${h('Black')} ${h('Result')}${g.headers.Date ? ', ' + h('Date').slice(0, 4) : ''}`;
}

// A record from a game read by readpgn, with every comment, NAG and
// variation; { error } when a move cannot be played.
export function fromgame(g) {
  if (g.error) return { error: g.error.message };
  const hd = g.headers;
  const chess960 = /960|fischer/i.test(hd.Variant || '');
  if (hd.Variant && !chess960 && !/^(standard|chess)$/i.test(hd.Variant)) return { error: `the variant ${hd.Variant} is not played here` };
  let start;
  try { start = new Game(hd.FEN || START, chess960); } catch (err) { return { error: err.message }; }
  const keep = { ...hd };
  for (const k of ['Result', 'SetUp', 'FEN', 'Variant', 'Termination']) delete keep[k];
  const r = { v: 1, start: start.fen(), headers: keep, tc: { id: 'none' }, result: '*', termination: '', chess960: start.chess960,
    imported: true, nodes: [{ parent: -1, children: [], fen: start.fen(), clock: null }], cursor: 0, clock: null, review: null };
  if (g.comments && g.comments.length) r.nodes[0].comments = [...g.comments];
  if (hd.Termination) r.headers.Termination = hd.Termination;
  let error = null;
  // A line by iteration, its variations by recursion: a long game needs no deep stack.
  const walk = (at, c, parentnode) => {
    for (let p = parentnode; p.children.length;) {
      const [main, ...others] = p.children;
      let played;
      const before = c.clone();
      try { played = c.move(main.data.san); } catch { error ||= `illegal move ${main.data.san} after ${c.history().length} moves`; return; }
      const id = push(at, main.data, played, c);
      for (const v of others) {
        const vc = before.clone();
        let vp;
        try { vp = vc.move(v.data.san); } catch { error ||= `illegal move ${v.data.san} in a variation`; continue; }
        const vid = push(at, v.data, vp, vc);
        walk(vid, vc, v);
      }
      at = id;
      p = main;
    }
  };
  const push = (at, d, played, c) => {
    const id = r.nodes.length;
    const n = { parent: at, children: [], uci: played.lan, san: played.san, fen: c.fen(), clock: null };
    if (d.nags && d.nags.length) n.nags = [...d.nags];
    if (d.comments && d.comments.length) n.comments = [...d.comments];
    if (d.startingComments && d.startingComments.length) n.before = [...d.startingComments];
    r.nodes.push(n);
    r.nodes[at].children.push(id);
    return id;
  };
  walk(0, start, g.tree);
  if (error) return { error };
  const prev = rec;
  rec = r;
  const end = chessat(endid());
  const res = ruleresult(end);
  rec = prev;
  if (res) { r.result = res.result; r.termination = res.termination; }
  else if (hd.Result && hd.Result !== '*') { r.result = hd.Result; r.termination = hd.Termination || 'Game over'; }
  return { record: r };
}
