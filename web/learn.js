// Learning from your mistakes: after a review, the player's moves marked ?
// and ?? as positions to solve again. A move is accepted when it keeps the
// mover's winning chance (0 to 1) within TOLERANCE of the best move's, as the
// engine judges the position after it. The progress is part of the record
// (rec.learn) and kept with the game.
//
//   startlearn(review, side)   a fresh rec.learn: { side, items (plies, 1 the
//                              first move), at, status: { ply: 'solved' | 'shown' | 'skipped' } },
//                              or null when there is nothing to practise
//   current(learn)             the ply being practised, or 0 when done
//   judge(review, ply, uci)    'played' (the game's move), 'best', or '' (ask the engine)
//   accepts(review, ply, ev)   the engine's score after a candidate (White's view): kept or not
//   advance(learn, status)     the item closed as status; on to the next
//   tally(learn)               { solved, total }
export const TOLERANCE = 0.05;

const MARKED = new Set(['?', '??']);

export function startlearn(review, side) {
  const items = review.plies.filter((p) => p && MARKED.has(p.mark) && (!side || p.color === side)).map((p) => p.ply);
  return items.length ? { side, items, at: 0, status: {} } : null;
}

export const current = (learn) => (learn && learn.at < learn.items.length ? learn.items[learn.at] : 0);

export function judge(review, ply, uci) {
  const p = review.plies[ply - 1];
  if (uci === p.uci) return 'played';
  if (p.best && uci === p.best.uci) return 'best';
  return '';
}

// The mover's winning chance, 0 to 1, from a White's-view score and the
// review's scale (evalchance: -1 to 1).
const chance = (evalchance, ev, colour) => (1 + (colour === 'w' ? 1 : -1) * evalchance(ev)) / 2;

export function accepts(review, ply, ev, evalchance) {
  const p = review.plies[ply - 1];
  const before = review.positions[ply - 1].eval;
  if (!before || !ev) return false;
  return chance(evalchance, before, p.color) - chance(evalchance, ev, p.color) <= TOLERANCE;
}

export function advance(learn, status) {
  const ply = current(learn);
  if (ply) learn.status[ply] = status;
  ++learn.at;
}

export function tally(learn) {
  return { solved: Object.values(learn.status).filter((s) => s === 'solved').length, total: learn.items.length };
}
