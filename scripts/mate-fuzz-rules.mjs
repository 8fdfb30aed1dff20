// The rules side of scripts/mate-fuzz.py, over npm's chess.js: one JSON
// request a line on standard input, one JSON answer a line on standard output.
//   {"op": "history", "fen": F, "seed": S, "cycles": C, "extra": E}
//     -> {"moves": [...]} reversible moves from F: C cycles that come back to
//        F (each position of a cycle then stands C + 1 times), then E more.
//   {"op": "check", "fen": F, "moves": [...], "lines": [{"pv": [...], "mate": N}]}
//     -> {"results": [{"legal": L, "mates": M, "plies": P, "through": T}]}
//        L: every move of the pv legal in turn; M: the pv ends in checkmate;
//        T: a position after one of its moves (before the mate) stands a third
//        time, or the fifty-move count is up there, or (N < 0) at the root.
// Usage: node scripts/mate-fuzz-rules.mjs CHESSJS_DIR
import { createInterface } from 'node:readline';
import { createRequire } from 'node:module';
import path from 'node:path';

const require = createRequire(path.join(path.resolve(process.argv[2]), 'x.js'));
const { Chess } = require('chess.js');

function rng(seed) {
  let s = seed >>> 0 || 1;
  return () => {
    s ^= s << 13; s >>>= 0;
    s ^= s >>> 17;
    s ^= s << 5; s >>>= 0;
    return s / 4294967296;
  };
}

const uci = (m) => m.from + m.to + (m.promotion || '');

function quiet(game, r) {
  const moves = game.moves({ verbose: true }).filter((m) => !m.captured && m.piece !== 'p' &&
                                                            !m.san.includes('O-O'));
  return moves.length ? moves[Math.floor(r() * moves.length)] : null;
}

const obj = (m) => ({ from: m.slice(0, 2), to: m.slice(2, 4), promotion: m[4] });

function history(req) {
  const game = new Chess(req.fen);
  const r = rng(req.seed);
  const out = [];
  for (let c = 0; c < req.cycles; ++c) {
    const cycle = [];
    const a = quiet(game, r);
    if (!a) break;
    game.move(a);
    cycle.push(uci(a));
    const b = quiet(game, r);
    if (b) {
      game.move(b);
      cycle.push(uci(b));
    }
    for (const m of b ? [a, b] : []) {
      const back = m.to + m.from;
      try {
        game.move(obj(back));
        cycle.push(back);
      } catch {
        break;
      }
    }
    if (cycle.length < 4) {
      for (let i = 0; i < cycle.length; ++i) game.undo();
      break;
    }
    out.push(...cycle);
  }
  for (let e = 0; e < req.extra; ++e) {
    const m = quiet(game, r);
    if (!m) break;
    game.move(m);
    out.push(uci(m));
  }
  return { moves: out };
}

function check(req) {
  const results = [];
  for (const line of req.lines) {
    const game = new Chess(req.fen);
    for (const m of req.moves) game.move(obj(m));
    let through = line.mate < 0 && (game.isThreefoldRepetition() || game.isDrawByFiftyMoves());
    let legal = true;
    let plies = 0;
    for (const m of line.pv) {
      try {
        game.move(obj(m));
      } catch {
        legal = false;
        break;
      }
      ++plies;
      if (!game.isCheckmate() && (game.isThreefoldRepetition() || game.isDrawByFiftyMoves())) through = true;
    }
    results.push({ legal, mates: legal && game.isCheckmate(), plies, through });
  }
  return { results };
}

const rl = createInterface({ input: process.stdin });
rl.on('line', (text) => {
  const req = JSON.parse(text);
  let answer;
  try {
    answer = req.op === 'history' ? history(req) : check(req);
  } catch (e) {
    answer = { error: String(e) };
  }
  process.stdout.write(JSON.stringify(answer) + '\n');
});
