// Opening names: the ECO code and name of a position, and of a game by the
// last named position it passed through. The table (lib/openings-table.js,
// made at build time) is read into a map on first use.
//
//   opening(fen)          { eco, name } of a position (a FEN or its first four
//                         fields), or null. The table gives an en passant square
//                         only where the capture is legal; a FEN that gives one
//                         regardless is looked up without it too.
//   gameopening(fens)     { eco, name, ply } of the last named one of a game's
//                         positions (the start first, so ply is the number of
//                         moves played to it), or null.
import table from './lib/openings-table.js';

let names = null;   // EPD -> { eco, name }

function load() {
  names = new Map();
  for (const row of table.split('\n')) {
    const [epd, eco, name] = row.split('\t');
    names.set(epd, { eco, name });
  }
  return names;
}

export function opening(fen) {
  const fields = String(fen).trim().split(/\s+/).slice(0, 4);
  if (fields.length < 4) return null;
  const map = names || load();
  const found = map.get(fields.join(' '));
  if (found || fields[3] === '-') return found ? { ...found } : null;
  fields[3] = '-';
  const plain = map.get(fields.join(' '));
  return plain ? { ...plain } : null;
}

export function gameopening(fens) {
  for (let i = fens.length - 1; i >= 0; --i) {
    const o = opening(fens[i]);
    if (o) return { ...o, ply: i };
  }
  return null;
}
