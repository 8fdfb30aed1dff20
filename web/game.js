// The game record: a tree of moves from a start position, with clocks,
// evaluations, the result and the review, and its PGN. It knows nothing of
// the screen; the page reads it and draws. One record is current at a time
// (setrecord); every function here reads that one.
//
//   rec.nodes[id]  { parent, children (the first the main line), uci, san, fen, clock, eval }
//   rec.cursor     the node shown; node 0 is the start position
import { Chess } from './lib/chess.js';

export const START = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1';
const STORE = 'qchess-game';
// Time controls: base and increment in ms; moves, where the base comes again every so many moves.
const CONTROLS = {
  '1+0': { base: 60000, inc: 0 }, '3+0': { base: 180000, inc: 0 }, '3+2': { base: 180000, inc: 2000 },
  '5+3': { base: 300000, inc: 3000 }, '10+0': { base: 600000, inc: 0 }, '15+10': { base: 900000, inc: 10000 },
  '30+0': { base: 1800000, inc: 0 }, '40/10': { base: 600000, inc: 0, moves: 40 },
};

export let rec = null;

export function control(id) {
  return CONTROLS[id] ? { id, ...CONTROLS[id] } : { id: 'fixed' };
}

export function newrecord(start, headers, tcid) {
  const tc = control(tcid);
  const clock = tc.base ? { w: tc.base, b: tc.base } : null;
  return {
    v: 1, start, headers, tc, result: '*', termination: '',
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
export const uciobj = (u) => ({ from: u.slice(0, 2), to: u.slice(2, 4), promotion: u[4] });
export const other = (c) => (c === 'w' ? 'b' : 'w');

// chess.js replayed from the start, so repetitions count; the last few kept,
// since a node's path never changes (nodes are only ever unlinked). Not to be
// moved on, but by addnode.
let chesscache = [];
export function chessat(id) {
  const hit = chesscache.find((e) => e.rec === rec && e.id === id);
  if (hit) return hit.c;
  const c = new Chess(rec.start);
  for (const i of path(id)) c.move(uciobj(node(i).uci));
  chesscache = [{ rec, id, c }, ...chesscache.slice(0, 3)];
  return c;
}

// The move uci from node at, added as a child (or found among them): { id, move }, or null when illegal.
export function addnode(at, uci) {
  const c = chessat(at);
  let m;
  try { m = c.move(uciobj(uci)); } catch { return null; }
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
export function canmate(side) {
  const pieces = chessat(endid()).board().flat().filter((p) => p && p.color === side && p.type !== 'k');
  return !(pieces.length === 0 || (pieces.length === 1 && (pieces[0].type === 'n' || pieces[0].type === 'b')));
}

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

export function headers() {
  const h = { Event: 'Game against qchess', Site: 'qchess page', Date: new Date().toISOString().slice(0, 10).replaceAll('-', '.'),
    Round: '-', White: '?', Black: '?', ...rec.headers, Result: rec.result };
  if (rec.start !== START) { h.SetUp = '1'; h.FEN = rec.start; }
  if (rec.tc.base) h.TimeControl = rec.tc.moves ? `${rec.tc.moves}/${rec.tc.base / 1000}` : `${rec.tc.base / 1000}+${rec.tc.inc / 1000}`;
  if (rec.termination) h.Termination = rec.termination;
  return h;
}

function pgnmoves(id, first, out) {
  let force = first;
  for (let k = id; k !== undefined; k = node(k).children[0]) {
    const num = moveno(k, force).replace('…', '...');
    if (num) out.push(num);
    out.push(node(k).san);
    force = false;
    const n = node(k);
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

// The main line as a chess.js game, for the review.
export function maingame() {
  const g = new Chess(rec.start);
  for (const [k, v] of Object.entries(headers())) if (k !== 'SetUp' && k !== 'FEN') g.setHeader(k, v);
  for (const id of mainline()) g.move(uciobj(node(id).uci));
  return g;
}

// A record from a chess.js game (a loaded PGN): its main line and headers.
export function fromchess(g, tcid) {
  const h = g.history({ verbose: true });
  const start = h.length ? h[0].before : g.fen();
  const hd = g.getHeaders();
  const keep = {};
  for (const k of ['Event', 'Site', 'Date', 'Round', 'White', 'Black']) if (hd[k]) keep[k] = hd[k];
  const r = newrecord(start, keep, tcid);
  r.nodes[0].clock = null;
  const c = new Chess(start);
  let at = 0;
  for (const m of h) {
    c.move(m.lan ? uciobj(m.lan) : m.san);
    const id = r.nodes.length;
    r.nodes.push({ parent: at, children: [], uci: m.lan, san: m.san, fen: c.fen(), clock: null });
    r.nodes[at].children.push(id);
    at = id;
  }
  const res = ruleresult(c);
  if (res) { r.result = res.result; r.termination = res.termination; }
  else if (hd.Result && hd.Result !== '*') { r.result = hd.Result; r.termination = hd.Termination || 'Game over'; }
  return r;
}
