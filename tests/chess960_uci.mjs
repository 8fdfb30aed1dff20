// A Chess960 session as a JavaScript GUI runs one, through npm's node-uci:
// UCI_Chess960 listed and set, castling written and read as king takes rook,
// a game from a shuffled start position, and standard chess again.
//   node chess960_uci.mjs BINARY MODULES
import { nodeuci, tally, check, MOVE } from './nodeuci.mjs';

const [binary, modules] = process.argv.slice(2);
const { Engine } = nodeuci(modules);
// Castling king-side is the only legal move, the king staying on g1.
const ONLYCASTLING = '2k5/8/b7/8/8/7p/r6P/6KR w H - 0 1';
const errors = (r) => r.info.filter((d) => d.string !== undefined && /error/.test(d.string));

const engine = new Engine(binary);
const timer = setTimeout(() => { console.log('FAIL: the session hung'); process.exit(1); }, 60000);
await engine.init();
const option = engine.options.get('UCI_Chess960');
check(option && option.type === 'check' && option.default === false, 'UCI_Chess960 a check, default false', option);
await engine.setoption('UCI_Chess960', 'true');
await engine.isready();
await engine.ucinewgame();

await engine.position(ONLYCASTLING);
const only = await engine.go({ depth: 2 });
check(only.bestmove === 'g1h1', 'castling written king takes rook', only.bestmove);

// Castling of both sides read as king takes rook, then a game to 40 plies.
const start = 'nrbbqkrn/pppppppp/8/8/8/8/PPPPPPPP/NRBBQKRN w GBgb - 0 1';
const moves = ['g2g3', 'g7g6', 'g1f3', 'g8f6', 'f1g1', 'f8g8'];
for (let ply = moves.length; ply < 40; ply++) {
  await engine.position(start, moves);
  const r = await engine.go({ depth: 3 });
  check(errors(r).length === 0, `no error after ${moves.join(' ')}`, errors(r));
  if (r.bestmove === '0000' || r.bestmove === '(none)') break;  // the game is over
  check(MOVE.test(r.bestmove), `a move at ply ${ply}`, r.bestmove);
  moves.push(r.bestmove);
}
check(moves.length >= 20, 'the game goes on', moves);

await engine.setoption('UCI_Chess960', 'false');
await engine.ucinewgame();
await engine.position(ONLYCASTLING);
const none = await engine.go({ depth: 2 });
check(none.bestmove === '0000' || none.bestmove === '(none)', 'standard chess reads no such right: no move', none.bestmove);

clearTimeout(timer);
await engine.quit();
console.log(`chess960_uci: ${tally.passed} passed, ${tally.failed} failed`);
process.exit(tally.failed ? 1 : 0);
