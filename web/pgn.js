// PGN in and out over chessops, for the review and the page: games read into
// chessops's tree with every comment, NAG and variation kept, the main line
// played out (its moves legal, castling also as the king onto its rook,
// Chess960 by the Variant tag or the castling rights), and a tree written
// back with additions beside what it held. Nothing recurses: nesting as deep
// as the input has costs no stack.
//
//   readgames(text)      every game of a PGN text, in order:
//                        [{ line (where it starts, from 1), headers ({ tag:
//                           value }, in the input's order), taglines ({ tag:
//                           its line }), tree (chessops
//                           Node: children, data { san, nags, comments,
//                           startingComments, line }), comments (before the
//                           first move), error (a PgnError) | null }]
//                        A comment left open that runs into the next game's
//                        tags is closed there: the game with it gets the
//                        error, naming the game it ran into, which is read.
//   readgame(text, line) the first game played out (below); throws its
//                        PgnError; line numbers count from line.
//   playgame(game)       { headers, startfen, chess960, tree, comments,
//                          moves: [{ node, san (normalised), uci (as an engine
//                                    in the game's mode wants it), color,
//                                    moveno, fen (before), after }] };
//                        throws a PgnError: a bad FEN tag, a variant other
//                        than chess and Chess960, an illegal move.
//   gametree(startfen, moves, headers)
//                        the same from SAN or UCI moves (either castling form)
//   writegame(game, { extra, headers, result })
//                        PGN text of { headers, tree, comments, startfen }:
//                        the roster's seven tags first, moves wrapped at 79
//                        columns. extra(node) may add to a main-line node
//                        { san, nags: [n], eval: '0.17', variation: [san] }:
//                        the SAN written for it, NAGs after its own, an eval
//                        in place of one its comments hold (else a comment of
//                        its own), and a variation after its own.
//   PgnError             .reason, .line
import { PgnParser, emptyHeaders, startingPosition } from './lib/chessops/pgn.js';
import { makeFen } from './lib/chessops/fen.js';
import { parseSan, makeSanAndPlay } from './lib/chessops/san.js';
import { castlingSide, normalizeMove } from './lib/chessops/chess.js';
import { parseUci, parseSquare, makeSquare, kingCastlesTo } from './lib/chessops/util.js';

export const STARTFEN = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1';

export class PgnError extends Error {
  constructor(reason, line) {
    super(line ? `line ${line}: ${reason}` : reason);
    this.name = 'PgnError';
    this.reason = reason;
    this.line = line;
  }
}

// ---- reading ----------------------------------------------------------------------------

// The parser's work a game may take (its characters, 100 a move, comment or
// variation): 300,000 comments on a line fit, a file of junk does not.
const BUDGET = 100_000_000;
const TAGLINE = /^\s*\[[A-Za-z0-9][A-Za-z0-9_+#=:-]*\s+"(?:[^"\\]|\\.)*"\]\s*$/;
const MOVES = 3;     // the parser's states: moves,
const COMMENT = 4;   // and inside a comment

// chessops's streaming parser, told the lines: where each game starts, the
// line of each main-line move, and where a comment opened that is not closed.
// It leans on the parser's inner parts (its states, line buffer, handleLine,
// handleComment, emit) as the locked chessops version has them; the tests
// read through each of them.
class LineParser extends PgnParser {
  constructor(emit) {
    super(emit, emptyHeaders, BUDGET);
    this.lineno = 0;
    this.skipping = false;
  }

  resetGame() {
    super.resetGame();
    this.mainend = null;        // the last main-line node given a line
    this.commentline = 0;       // where the open comment started
  }

  handleLine() {
    ++this.lineno;
    if (this.skipping || this.state === COMMENT) {
      const text = this.lineBuf.join('');
      if (TAGLINE.test(text)) {
        if (this.skipping) {
          this.skipping = false;
        } else {
          // The comment runs into the next game's tags: it ends here.
          this.game.unclosed = { opened: this.commentline, next: this.lineno };
          this.handleComment();
          this.state = MOVES;
          this.emit(undefined);
        }
      } else if (this.skipping) {
        this.lineBuf = [];
        return;
      }
    }
    const found = this.found;
    const state = this.state;
    super.handleLine();
    if (!found && this.found) this.game.line = this.lineno;
    if (this.state === COMMENT && state !== COMMENT) this.commentline = this.lineno;
    let n = this.mainend || this.game.moves;
    while (n.children.length) {
      n = n.children[0];
      if (n.data.line === undefined) n.data.line = this.lineno;
    }
    this.mainend = n;
  }

  handleHeader(name, value) {
    super.handleHeader(name, value);
    (this.game.taglines ||= {})[name] = this.lineno;
  }

  emit(err) {
    if (this.state === COMMENT && !err) this.game.unclosed = { opened: this.commentline };
    if (!err) { super.emit(undefined); return; }
    // Over budget: this game is given up and the rest skipped to the next tags.
    this.game.toolarge = true;
    this.emitGame(this.game, undefined);
    this.resetGame();
    this.skipping = true;
  }
}

function plain(headers) {
  const h = {};
  for (const [k, v] of headers) h[k] = v;
  return h;
}

export function readgames(text) {
  const raw = [];
  const parser = new LineParser((game) => raw.push(game));
  const s = String(text);
  // A line at a time, so that a game over budget loses nothing after it.
  let at = 0;
  while (at < s.length) {
    const nl = s.indexOf('\n', at);
    const end = nl < 0 ? s.length : nl + 1;
    parser.parse(s.slice(at, end), { stream: true });
    at = end;
  }
  parser.parse('');
  const who = (g) => {
    const w = g.headers.get('White');
    const b = g.headers.get('Black');
    return w || b ? ` (${w || '?'} - ${b || '?'})` : '';
  };
  return raw.map((g, i) => {
    let error = null;
    if (g.toolarge) {
      error = new PgnError('the game is too large to read (more than about a million moves, comments and variations)', g.line);
    } else if (g.unclosed && g.unclosed.next) {
      const next = raw[i + 1];
      error = new PgnError(`the comment opened here is not closed: it runs into game ${i + 2}${next ? who(next) : ''} at line ${g.unclosed.next}`, g.unclosed.opened);
    } else if (g.unclosed) {
      error = new PgnError('the comment opened here is not closed', g.unclosed.opened);
    }
    return { line: g.line || 1, taglines: g.taglines || {}, headers: plain(g.headers), tree: g.moves, comments: g.comments || [], error, index: i + 1 };
  });
}

// ---- the main line played out -------------------------------------------------------

const FENWHY = {
  ERR_FEN: 'it cannot be read',
  ERR_BOARD: 'its board cannot be read',
  ERR_POCKETS: 'its board cannot be read',
  ERR_TURN: 'its side to move is not w or b',
  ERR_CASTLING: 'its castling rights do not fit the board',
  ERR_EP_SQUARE: 'its en passant square cannot be read',
  ERR_HALFMOVES: 'its halfmove clock cannot be read',
  ERR_FULLMOVES: 'its move number cannot be read',
  ERR_REMAINING_CHECKS: 'it cannot be read',
  ERR_EMPTY: 'its board is empty',
  ERR_KINGS: 'it does not have one king a side',
  ERR_PAWNS_ON_BACKRANK: 'it has pawns on the first or last rank',
  ERR_OPPOSITE_CHECK: 'the side not to move is in check',
};

// Castling as an engine in the game's mode writes it: the king onto its
// rook in Chess960, the king's two-square step otherwise.
function uciof(pos, move, chess960) {
  const side = castlingSide(pos, move);
  const to = side && !chess960 ? kingCastlesTo(pos.turn, side) : move.to;
  return makeSquare(move.from) + makeSquare(to) + (move.promotion ? { queen: 'q', rook: 'r', bishop: 'b', knight: 'n' }[move.promotion] : '');
}

// A move of SAN or UCI, castling also as the king onto its rook (Kxh1,
// e1h1) or, in UCI, the king's two-square step; or undefined.
export function readmove(pos, text) {
  const u = /^[a-h][1-8][a-h][1-8][qrbn]?$/.test(text) ? parseUci(text) : undefined;
  let move = u ? normalizeMove(pos, u) : parseSan(pos, text);
  const onto = !move && /^K[x-]?([a-h][1-8])[+#]?$/.exec(text);
  if (onto) {
    const to = parseSquare(onto[1]);
    if (pos.board[pos.turn].has(to) && pos.board.rook.has(to)) move = { from: pos.board.kingOf(pos.turn), to };
  }
  return move && pos.isLegal(move) ? move : undefined;
}

// Castling other than from the standard corners needs the engine's Chess960 mode.
function ischess960(headers, pos) {
  if (/960|fischer/i.test(headers.Variant || '')) return true;
  for (const color of ['white', 'black']) {
    const king = pos.board.kingOf(color);
    const home = color === 'white' ? 4 : 60;
    for (const side of ['a', 'h']) {
      const rook = pos.castles.rook[color][side];
      if (rook === undefined) continue;
      if (king !== home || rook !== (color === 'white' ? (side === 'a' ? 0 : 7) : (side === 'a' ? 56 : 63))) return true;
    }
  }
  return false;
}

// The start position; an error names the line of the tag at fault.
function startof(headers, tagline) {
  const h = new Map(Object.entries(headers));
  const r = startingPosition(h);
  if (r.isOk && r.value.rules === 'chess') return r.value;
  const why = r.isOk ? 'ERR_VARIANT' : r.error.message;
  if (why === 'ERR_VARIANT') throw new PgnError(`the variant "${headers.Variant}" is not reviewed (chess and Chess960 are)`, tagline('Variant'));
  throw new PgnError(`bad FEN "${String(headers.FEN).slice(0, 100)}": ${FENWHY[why] || why}`, tagline('FEN'));
}

export function playgame(game, firstline = 1) {
  if (game.error) throw game.error;
  const line = (l) => (l === undefined ? undefined : firstline + l - 1);
  const pos = startof(game.headers, (tag) => line((game.taglines && game.taglines[tag]) || game.line));
  const chess960 = ischess960(game.headers, pos);
  const startfen = makeFen(pos.toSetup());
  const moves = [];
  for (let node = game.tree; node.children.length;) {
    node = node.children[0];
    const fen = makeFen(pos.toSetup());
    const color = pos.turn === 'white' ? 'w' : 'b';
    const moveno = pos.fullmoves;
    const move = readmove(pos, node.data.san);
    if (!move) throw new PgnError(`illegal move ${moveno}${color === 'b' ? '...' : '.'} ${node.data.san}`, line(node.data.line));
    const uci = uciof(pos, move, chess960);
    const san = makeSanAndPlay(pos, move);
    moves.push({ node, san, uci, color, moveno, fen, after: makeFen(pos.toSetup()) });
  }
  return { headers: { ...game.headers }, startfen, chess960, tree: game.tree, comments: game.comments || [], moves };
}

export function readgame(text, firstline = 1) {
  const games = readgames(text);
  if (games.length === 0) throw new PgnError('no game');
  return playgame(games[0], firstline);
}

export function gametree(startfen = STARTFEN, list = [], headers = {}) {
  const h = { ...headers };
  if (startfen !== STARTFEN) { h.SetUp = '1'; h.FEN = startfen; }
  const tree = { children: [] };
  let node = tree;
  for (const m of list) {
    const child = { children: [], data: { san: String(m) } };
    node.children.push(child);
    node = child;
  }
  return playgame({ headers: h, tree, comments: [], line: 1, error: null });
}

// ---- writing ----------------------------------------------------------------------------

export const ROSTER = ['Event', 'Site', 'Date', 'Round', 'White', 'Black', 'Result'];

function quote(v) {
  return String(v).replace(/\\/g, '\\\\').replace(/"/g, '\\"');
}

const commentword = (c) => `{${String(c).replace(/\}/g, ')')}}`;
const EVAL = /\[%eval\s[^\]]*\]/;

// Words joined into lines of at most 79 characters where they allow it; a
// '(' holds to the word after it, a ')' to the word before.
function wrap(words) {
  const glued = [];
  let open = '';
  for (const w of words) {
    if (w === '(') { open += '('; continue; }
    if (w === ')' && glued.length) { glued[glued.length - 1] += ')'; continue; }
    glued.push(open + w);
    open = '';
  }
  const out = [];
  let line = '';
  for (const w of glued) {
    if (line && line.length + 1 + w.length > 79) { out.push(line); line = w; } else line = line ? `${line} ${w}` : w;
  }
  if (line) out.push(line);
  return out.join('\n');
}

function startply(fen) {
  const f = String(fen || STARTFEN).trim().split(/\s+/);
  const full = Math.max(1, Number(f[5]) || 1);
  return 2 * (full - 1) + (f[1] === 'b' ? 1 : 0);
}

export function writegame(game, { extra = null, headers = game.headers, result } = {}) {
  const tags = { ...headers };
  const res = result || tags.Result || '*';
  tags.Result = res;
  for (const k of ROSTER) if (tags[k] === undefined) tags[k] = k === 'Date' ? '????.??.??' : '?';
  // The game's own FEN tag stays as it was written unless it lacks fields.
  if (game.startfen && game.startfen !== STARTFEN) {
    if (tags.FEN === undefined || String(tags.FEN).trim().split(/\s+/).length < 6) tags.FEN = game.startfen;
  }
  const first = game.startfen || tags.FEN;
  // SetUp goes just before a FEN tag that came without it.
  const order = [...ROSTER, ...Object.keys(tags).filter((k) => !ROSTER.includes(k))]
    .flatMap((k) => (k === 'FEN' && tags.SetUp === undefined ? ['SetUp', 'FEN'] : [k]));
  if (tags.FEN !== undefined && tags.SetUp === undefined) tags.SetUp = '1';
  const head = order.map((k) => `[${k} "${quote(tags[k])}"]`).join('\n');

  const words = (game.comments || []).map(commentword);
  let force = true;     // a black move after a comment or a variation shows its number
  const frame = (node, ply, sides) => ({ node, ply, sides, next: 0, open: false, done: false });
  const root = game.tree;
  const stack = root.children.length ? [frame(root.children[0], startply(first), root.children.slice(1))] : [];
  while (stack.length) {
    const f = stack[stack.length - 1];
    if (f.open) { words.push(')'); f.open = false; force = true; }
    const d = f.node.data;
    const x = (extra && extra(f.node)) || null;
    if (!f.done) {
      for (const c of d.startingComments || []) { words.push(commentword(c)); force = true; }
      const no = Math.floor(f.ply / 2) + 1;
      const san = (x && x.san) || d.san;
      words.push(f.ply % 2 === 0 ? `${no}. ${san}` : force ? `${no}... ${san}` : san);
      force = false;
      const nags = [...(d.nags || [])];
      for (const n of (x && x.nags) || []) if (!nags.includes(n)) nags.push(n);
      for (const n of nags) words.push(`$${n}`);
      const comments = [...(d.comments || [])];
      if (x && x.eval) {
        const k = comments.findIndex((c) => EVAL.test(c));
        if (k >= 0) comments[k] = comments[k].replace(EVAL, `[%eval ${x.eval}]`);
        else comments.push(`[%eval ${x.eval}]`);
      }
      for (const c of comments) { words.push(commentword(c)); force = true; }
      f.done = true;
    }
    if (f.next < f.sides.length) {
      words.push('(');
      force = true;
      stack.push(frame(f.sides[f.next++], f.ply, []));
      f.open = true;
      continue;
    }
    if (x && x.variation && x.variation.length && !f.added) {
      f.added = true;
      words.push('(');
      let ply = f.ply;
      x.variation.forEach((san, i) => {
        const no = Math.floor(ply / 2) + 1;
        words.push(ply % 2 === 0 ? `${no}. ${san}` : i === 0 ? `${no}... ${san}` : san);
        ++ply;
      });
      words.push(')');
      force = true;
    }
    // The line goes on in this frame's place: the stack holds the nesting only.
    const kids = f.node.children;
    if (kids.length) stack[stack.length - 1] = frame(kids[0], f.ply + 1, kids.slice(1));
    else stack.pop();
  }
  words.push(res);
  return `${head}\n\n${wrap(words)}\n`;
}
