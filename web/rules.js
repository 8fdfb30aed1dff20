// The rules for the page, on chessops: a game from a start position, its
// moves in UCI and SAN, the end of the game by the rules. A move's UCI is the
// engine's: castling as the king's two-square move in standard chess, as the
// king onto its rook in Chess960 (the engine's UCI_Chess960 notation); both
// are read in either kind of game.
import { Chess, castlingSide, normalizeMove } from './lib/chessops/chess.js';
import { parseFen, makeFen } from './lib/chessops/fen.js';
import { makeSan, parseSan } from './lib/chessops/san.js';
import { parseUci, makeSquare, parseSquare, kingCastlesTo } from './lib/chessops/util.js';

const ROLE = { pawn: 'p', knight: 'n', bishop: 'b', rook: 'r', queen: 'q', king: 'k' };
const ROLENAME = { p: 'pawn', n: 'knight', b: 'bishop', r: 'rook', q: 'queen', k: 'king' };
const colour = (c) => (c === 'white' ? 'w' : 'b');

// The position of a FEN (four to six fields, castling as KQkq, X-FEN or
// Shredder-FEN), or { error } with the reason in words.
export function readfen(text) {
  const setup = parseFen(String(text).trim());
  if (setup.isErr) return { error: `cannot read it (${setup.error.message})` };
  const pos = Chess.fromSetup(setup.value);
  if (pos.isErr) {
    const why = { ERR_KINGS: 'each side needs one king', ERR_PAWNS_ON_BACKRANK: 'a pawn on the first or last rank',
      ERR_OPPOSITE_CHECK: 'the side not to move is in check', ERR_IMPOSSIBLE_CHECK: 'an impossible check',
      ERR_EMPTY: 'the board is empty', ERR_VARIANT: 'not a position of chess' }[pos.error.message];
    return { error: why || pos.error.message };
  }
  return { pos: pos.value };
}

const fenof = (pos) => makeFen(pos.toSetup());
// The position's four first fields: what repetitions compare.
const keyof = (fen) => fen.split(' ').slice(0, 4).join(' ');

// Whether a start position needs Chess960's castling: a king off e1/e8 or a
// castling rook off the corners.
export function needs960(pos) {
  for (const c of ['white', 'black']) {
    const rooks = pos.castles.castlingRights.intersect(pos.board.pieces(c, 'rook'));
    if (rooks.isEmpty()) continue;
    const king = pos.board.kingOf(c);
    const home = c === 'white' ? 4 : 60;
    if (king !== home) return true;
    for (const r of rooks) if (r !== home - 4 && r !== home + 3) return true;
  }
  return false;
}

// A game in the subset of chess.js's interface that the page and its tests read.
export class Game {
  constructor(fen, chess960 = false) {
    const r = readfen(fen);
    if (r.error) throw new Error(`bad FEN: ${r.error}`);
    this.pos = r.pos;
    this.chess960 = chess960 || needs960(r.pos);
    this.played = [];
    this.keys = [keyof(fenof(this.pos))];
  }

  clone() {
    const g = Object.create(Game.prototype);
    Object.assign(g, this, { pos: this.pos.clone(), played: [...this.played], keys: [...this.keys] });
    return g;
  }

  fen() { return fenof(this.pos); }
  // The FEN with castling as the rooks' files (Shredder-FEN).
  shredder() {
    const f = this.fen().split(' ');
    let castling = '';
    for (const c of ['white', 'black']) {
      const files = [...this.pos.castles.castlingRights.intersect(this.pos.board.pieces(c, 'rook'))].map((sq) => 'abcdefgh'[sq & 7]).sort().reverse();
      castling += c === 'white' ? files.join('').toUpperCase() : files.join('');
    }
    f[2] = castling || '-';
    return f.join(' ');
  }
  turn() { return colour(this.pos.turn); }
  moveNumber() { return this.pos.fullmoves; }
  inCheck() { return this.pos.isCheck(); }
  isCheckmate() { return this.pos.isCheckmate(); }
  isStalemate() { return this.pos.isStalemate(); }
  isInsufficientMaterial() { return this.pos.isInsufficientMaterial(); }
  hasmating(side) { return !this.pos.hasInsufficientMaterial(side === 'w' ? 'white' : 'black'); }
  isThreefoldRepetition() {
    const k = this.keys.at(-1);
    return this.keys.filter((x) => x === k).length >= 3;
  }
  isDrawByFiftyMoves() { return this.pos.halfmoves >= 100 && !this.pos.isCheckmate(); }
  isGameOver() {
    return this.pos.isEnd() || this.isThreefoldRepetition() || this.isDrawByFiftyMoves();
  }

  get(sq) {
    const s = parseSquare(sq);
    const p = s === undefined ? undefined : this.pos.board.get(s);
    return p ? { type: ROLE[p.role], color: colour(p.color) } : null;
  }

  // The engine's UCI of a chessops move in this position.
  uciof(move) {
    let to = move.to;
    if (!this.chess960) {
      const side = castlingSide(this.pos, move);
      if (side) to = kingCastlesTo(this.pos.turn, side);
    }
    return makeSquare(move.from) + makeSquare(to) + (move.promotion ? ROLE[move.promotion] : '');
  }

  // Every legal move: { from, to (as the player drags it), lan, san, color, promotion }.
  moves() {
    const out = [];
    const ctx = this.pos.ctx();
    for (const [from, dests] of this.pos.allDests(ctx)) {
      const p = this.pos.board.get(from);
      for (const to of dests) {
        const promos = p.role === 'pawn' && (to >> 3 === 0 || to >> 3 === 7) ? ['queen', 'rook', 'bishop', 'knight'] : [undefined];
        for (const promotion of promos) {
          const move = { from, to, promotion };
          const lan = this.uciof(move);
          out.push({ from: makeSquare(from), to: lan.slice(2, 4), lan, san: makeSan(this.pos, move), color: this.turn(), promotion: promotion && ROLE[promotion] });
        }
      }
    }
    return out;
  }

  // The squares a piece may go to, for the board: castling by the king's two
  // squares and by the king onto its rook.
  dests() {
    const d = new Map();
    for (const m of this.moves()) {
      if (!d.has(m.from)) d.set(m.from, []);
      d.get(m.from).push(m.to);
      const rook = this.rookcastle(m);
      if (rook) d.get(m.from).push(rook);
    }
    return d;
  }

  rookcastle(m) {
    const move = { from: parseSquare(m.from), to: parseSquare(m.lan.slice(2, 4)) };
    const norm = normalizeMove(this.pos, move);
    const side = castlingSide(this.pos, norm);
    return side && makeSquare(norm.to) !== m.to ? makeSquare(norm.to) : null;
  }

  // The engine's UCI of a legal move given as UCI in either castling form, or ''.
  legal(uci) {
    try { return this.clone().move(uci).lan; } catch { return ''; }
  }

  // Plays a move given as UCI (either castling form), SAN or { from, to, promotion };
  // returns { lan, san, color, captured, before, after }, or throws when illegal.
  move(m) {
    let move;
    if (typeof m === 'object') move = { from: parseSquare(m.from), to: parseSquare(m.to), promotion: m.promotion && ROLENAME[m.promotion] };
    else if (/^[a-h][1-8][a-h][1-8][qrbn]?$/.test(m)) move = parseUci(m);
    else move = parseSan(this.pos, String(m).replace(/[+#?!]+$/, '').replace(/^0-0(-0)?$/, (x) => x.replace(/0/g, 'O')));
    if (!move || move.from === undefined || move.to === undefined) throw new Error(`not a move: ${JSON.stringify(m)}`);
    move = normalizeMove(this.pos, move);
    if (!this.pos.isLegal(move)) throw new Error(`illegal move: ${JSON.stringify(m)}`);
    const before = this.fen();
    const lan = this.uciof(move);
    const target = this.pos.board.get(move.to);
    const captured = (target && target.color !== this.pos.turn ? ROLE[target.role] : undefined)
      || (this.pos.board.get(move.from).role === 'pawn' && move.to === this.pos.epSquare ? 'p' : undefined);
    const color = this.turn();
    const san = makeSan(this.pos, move);
    this.pos.play(move);
    const after = this.fen();
    const r = { lan, san, color, captured, before, after, from: lan.slice(0, 2), to: lan.slice(2, 4), promotion: lan[4] };
    this.played.push(r);
    this.keys.push(keyof(after));
    return r;
  }

  history(opts) {
    return opts && opts.verbose ? this.played.map((m) => ({ ...m })) : this.played.map((m) => m.san);
  }
}
