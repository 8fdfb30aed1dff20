// The game review in node: winning chances, marks and accuracy on tables of
// cases; PGN kept whole (a commented game with variations round-tripped
// through a review, node by node) and hostile PGN as a table; a review by the
// wasm engine of a game with a known blunder (marked ?? with a move that
// saves the game) and cancelling one; and the command line: a collection
// with one game unreadable as PGN, a summary table and JSON records, an
// engine that never answers, a Latin-1 file, --jobs and GNU parallel's split
// giving the plain run's output.
//   node web/test/review-test.mjs [SITE]   (after the wasm and release builds)
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync, chmodSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { loadreview, wasmengine } from '../review-node.mjs';

const here = fileURLToPath(new URL('.', import.meta.url));
const root = resolve(here, '../..');
const site = resolve(process.argv[2] || resolve(root, 'build/wasm/site'));
const {
  annotatepgn, assess, evalchance, markfor, moveaccuracy, playgame, readgame, readgames, reviewgame,
  ucianalyser, winchance, winpercent,
} = await loadreview(site);
const { writegame, gametree } = await import(resolve(site, 'pgn.js'));
const { opening, gameopening } = await import(resolve(site, 'openings.js'));
const fixture = (name) => resolve(here, 'review', name);
let failures = 0;
function check(ok, what) {
  if (!ok) { ++failures; console.error(`review-test: FAIL ${what}`); }
}
const near = (a, b, eps = 1e-4) => Math.abs(a - b) < eps;

// ---- winning chances, marks and accuracy ------------------------------------------

check(winchance(0) === 0 && near(winchance(100), 0.18205) && near(winchance(-300), -0.50225), 'winchance values');
check(winchance(1000) === winchance(5000) && near(winchance(-1000), -winchance(1000)), 'winchance within +-1000, odd');
check(evalchance({ mate: 40 }) > winchance(1000) && evalchance({ mate: 1 }) > evalchance({ mate: 3 }), 'a mate above every cp, nearer higher');
check(evalchance({ mate: -2 }) === -evalchance({ mate: 2 }) && evalchance({ mate: 0, winner: 'b' }) === -1, 'mates against White');
for (const [drop, mark] of [[0.05, null], [0.0999, null], [0.1, '?!'], [0.19, '?!'], [0.2, '?'], [0.29, '?'], [0.3, '??'], [1.5, '??'], [-0.4, null]]) {
  check(markfor(drop) === mark, `markfor(${drop}) ${markfor(drop)}, not ${mark}`);
}
check(markfor(0.3, { inaccuracy: 0.05, mistake: 0.4, blunder: 0.8 }) === '?!', 'thresholds of ones own');
check(near(winpercent({ cp: 100 }, 'w'), 59.1025) && near(winpercent({ cp: 100 }, 'b'), 40.8975) && winpercent({ mate: -3 }, 'b') === 100,
  'winning percent for the mover');
check(near(moveaccuracy(50, 50), 99.9999) && near(moveaccuracy(60, 40), 40.0204, 1e-3) && moveaccuracy(90, 0) === 0 && moveaccuracy(20, 60) === 100,
  `move accuracy ${moveaccuracy(60, 40)}`);

// One move from before to after by the side given, its best move another.
function marked(color, before, after, best = 'a2a3') {
  const review = {
    headers: {},
    positions: [{ eval: before, best: { uci: best, san: 'x', pv: [best], pvsan: ['x'] } }, { eval: after, best: null }],
    plies: [{ ply: 1, moveno: 1, color, san: 'e4', uci: 'e2e4' }],
  };
  return assess(review);
}
for (const [color, before, after, mark, loss] of [
  ['w', { cp: 50 }, { cp: 20 }, null, 30],
  ['w', { cp: 50 }, { cp: -300 }, '??', 350],
  ['b', { cp: 0 }, { cp: 150 }, '?', 150],        // Black's loss is White's gain
  ['b', { cp: 0 }, { cp: -150 }, null, 0],
  ['w', { cp: 60 }, { cp: -30 }, '?!', 90],
  ['w', { mate: 3 }, { cp: 500 }, '?', 500],      // a mate let go for a good position
  ['w', { mate: 2 }, { mate: 5 }, null, 0],        // a slower mate
  ['w', { cp: 900 }, { mate: -1 }, '??', 1000],   // loss capped
  ['w', { cp: 1500 }, { cp: 1100 }, null, 0],     // both beyond the cap
]) {
  const p = marked(color, before, after).plies[0];
  check(p.mark === mark && p.loss === loss, `${color} ${JSON.stringify(before)} to ${JSON.stringify(after)}: ${p.mark} ${p.loss}, not ${mark} ${loss}`);
}
const best = marked('w', { cp: 50 }, { cp: -300 }, 'e2e4');
check(best.plies[0].mark === null && best.plies[0].loss === 0 && best.plies[0].accuracy === 100 && best.summary.w.acpl === 0, 'the best move is not marked');
{
  // Four plies, White's second throws 3 pawns: windows of 2 positions, so
  // White's moves weigh 0.5 (no change) and 12 (a sd of 12.56, capped).
  const cps = [0, 0, 0, -300, -300];
  const review = {
    headers: {},
    positions: cps.map((cp) => ({ eval: { cp }, best: { uci: 'h2h3', san: 'h3', pv: ['h2h3'], pvsan: ['h3'] } })),
    plies: ['e2e4', 'e7e5', 'd1h5', 'g8f6'].map((uci, i) => ({ ply: i + 1, moveno: 1 + (i >> 1), color: i % 2 ? 'b' : 'w', san: uci, uci })),
  };
  const { w, b } = assess(review).summary;
  const bad = moveaccuracy(50, winpercent({ cp: -300 }, 'w'));
  const weighted = (0.5 * 99.9999 + 12 * bad) / 12.5;
  const harmonic = 2 / (1 / 99.9999 + 1 / bad);
  check(near(bad, 31.40, 0.01) && near(w.accuracy, (weighted + harmonic) / 2) && near(b.accuracy, 99.9999), `accuracy ${w.accuracy} ${b.accuracy}`);
}

// ---- opening names ----------------------------------------------------------------

check(opening('rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2').name === "King's Pawn Game", 'opening of 1. e4 e5');
check(opening('rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1').eco === 'B00', 'opening with an en passant square that cannot be taken');
check(opening('8/8/8/8/8/8/8/K6k w - - 0 1') === null && opening('nonsense') === null, 'no opening');
{
  const g = gametree(undefined, ['e4', 'c5', 'Nf3', 'd6', 'd4', 'cxd4', 'Nxd4', 'Nf6', 'Nc3', 'a6', 'Qd3', 'Qc7']);
  const o = gameopening([g.startfen, ...g.moves.map((m) => m.after)]);
  check(o && o.eco === 'B90' && /Najdorf/.test(o.name) && o.ply === 10, `game opening ${JSON.stringify(o)}`);
}

// ---- PGN kept whole ---------------------------------------------------------------

// Every node of a tree, iteratively, with its path of child indices.
function nodes(tree) {
  const out = [];
  const stack = [[tree, []]];
  while (stack.length) {
    const [n, path] = stack.pop();
    if (n.data) out.push([path.join('.'), n]);
    n.children.forEach((c, i) => stack.push([c, [...path, i]]));
  }
  return out;
}
function counts(game) {
  let comments = game.comments.length;
  let nags = 0;
  let variations = 0;
  for (const [, n] of nodes(game.tree)) {
    comments += (n.data.comments || []).length + (n.data.startingComments || []).length;
    nags += (n.data.nags || []).length;
    variations += Math.max(0, n.children.length - 1);
  }
  variations += Math.max(0, game.tree.children.length - 1);
  return { comments, nags, variations };
}

// An engine that needs no process: a fixed evaluation for each position,
// White's second-last move throwing a piece, and a1-h8 moves as its best.
function scripted(evals) {
  return ucianalyser((line) => {
    const t = line.split(' ');
    if (line === 'uci') setTimeout(() => { listen('id name Scripted'); listen('uciok'); });
    else if (line === 'isready') setTimeout(() => listen('readyok'));
    else if (t[0] === 'position') scripted.moves = t.indexOf('moves') < 0 ? 0 : t.length - t.indexOf('moves') - 1;
    else if (t[0] === 'go') {
      setTimeout(() => {
        const [cp, bestmove] = evals(scripted.moves);
        listen(`info depth 1 score cp ${cp} pv ${bestmove}`);
        listen(`bestmove ${bestmove}`);
      });
    }
  }, (f) => { listen = f; });
}
let listen = null;

{
  // An engine that offers Search is set to Full; one without it is not asked.
  const sent = [];
  for (const offers of [true, false]) {
    const e = ucianalyser((line) => {
      sent.push(`${offers} ${line}`);
      if (line === 'uci') setTimeout(() => { if (offers) listen('option name Search type combo default Classic var Full var Classic'); listen('uciok'); });
      if (line === 'isready') setTimeout(() => listen('readyok'));
    }, (f) => { listen = f; });
    await e.ready;
  }
  check(sent.join() === 'true uci,true isready,true setoption name Search value Full,true isready,false uci,false isready', `Search: ${sent.join()}`);
}

{
  const text = readFileSync(fixture('commented.pgn'), 'utf8');
  const [given] = readgames(text);
  const played = playgame(given);
  const n = played.moves.length;
  // The side to move's view: a good move for each, bar White's 21. Rf2 (and
  // Black's reply, which gives it back).
  const engine = scripted((k) => [k === n - 2 ? 600 : 20, k % 2 ? 'h7h6' : 'a2a3']);
  const review = await reviewgame(given, engine, { depth: 1 });
  const pgn = annotatepgn(review);
  const [back] = readgames(pgn);
  const a = counts(given);
  const b = counts(back);
  const marks = review.plies.filter((p) => p.mark).length;
  const lines = review.plies.filter((p) => p.mark && p.best).length;
  // One eval comment a move, one taking the place of the eval a comment had:
  // every move has one now except the one that had its own.
  check(a.comments === 11 && a.nags === 11 && a.variations === 6, `the fixture's counts ${JSON.stringify(a)}`);
  check(b.comments === a.comments + n && b.nags === a.nags + marks && b.variations === a.variations + lines && lines >= 1,
    `round trip: in ${JSON.stringify(a)}, out ${JSON.stringify(b)}, ${n} moves, ${marks} marks`);
  // Node by node: the same moves in the same places, each with what it had.
  const out = new Map(nodes(back.tree));
  let lost = 0;
  for (const [path, node] of nodes(given.tree)) {
    const o = out.get(path);
    const had = (node.data.comments || []).filter((c) => !/\[%eval/.test(c));
    const has = (o && o.data.comments) || [];
    if (!o || o.data.san !== node.data.san || !had.every((c) => has.includes(c))
      || !(node.data.nags || []).every((x) => o.data.nags.includes(x))
      || (node.data.startingComments || []).join() !== (o.data.startingComments || []).join()) ++lost;
  }
  check(lost === 0 && back.comments.join() === given.comments.join(), `round trip lost ${lost} nodes' annotations`);
  check(back.headers.TimeControl === '5400+30' && back.headers.ECO === 'C58' && /Two Knights/.test(back.headers.Opening)
    && /^\d+\.\d$/.test(back.headers.WhiteAccuracy) && /^\d+\.\d$/.test(back.headers.BlackAccuracy)
    && back.headers.Annotator === 'Scripted, depth 1', `round trip tags ${JSON.stringify(back.headers)}`);
  check(/21\. Rf2 \$4 \{\[%eval -6\.00\]\}\s\(21\. a3\)\s21\.\.\. Qxh2\+/.test(pgn), 'the mark, eval and better move written');
  check(/\(6\. d4 \$14 \{\[%eval 0\.50\]\}\)/.test(pgn), 'an eval in a variation left as it was');
  // Reviewed again: no second mark, variation or eval; the annotator added once.
  const again = annotatepgn(await reviewgame(back, engine, { depth: 1 }), undefined, { annotator: 'Coach' });
  const [twice] = readgames(again);
  const c = counts(twice);
  check(c.comments === b.comments && c.nags === b.nags && c.variations === b.variations
    && twice.headers.Annotator === 'Scripted, depth 1; Coach', `reviewed twice: ${JSON.stringify(c)} ${twice.headers.Annotator}`);
}

// Hostile and unusual input: what each reads as, or the error it gets.
const deep = `${'( 1. d4 '.repeat(5000)}${')'.repeat(5000)}`;
for (const [what, text, expect] of [
  ['two comments in a row', '1. e4 {a} {b} e5 *', (g) => playgame(g).moves.length === 2 && g.tree.children[0].data.comments.join() === 'a,b'],
  ['300,000 comments on a line', `1. e4 ${'{c} '.repeat(300000)}e5 *`, (g) => g.tree.children[0].data.comments.length === 300000],
  ['5,000 levels of variations', `1. e4 ${deep} e5 *`,
    (g) => { let d = 0; let n = g.tree; while (n.children.length > 1) { n = n.children[1]; ++d; } return d === 1 && readgames(writegame(g)).length === 1 && counts(readgames(writegame(g))[0]).variations === 5000; }],
  ['a FEN of four fields', '[FEN "4k3/8/8/8/8/8/4P3/4K3 w - -"]\n\n1. e4 *', (g) => playgame(g).moves[0].after === '4k3/8/8/8/4P3/8/8/4K3 b - - 0 1'],
  ['a FEN without kings', '[Event "x"]\n[FEN "8/8/8/8/8/8/4P3/8 w - - 0 1"]\n\n1. e4 *', /^line 2: bad FEN "8\/8\/8\/8\/8\/8\/4P3\/8 w - - 0 1": it does not have one king a side/],
  ['a FEN of junk', '[FEN "rnbqkbnr/ppppXppp/8 w KQkq - 0 1"]\n\n1. e4 *', /bad FEN .*: its board cannot be read/],
  ['a variant not played', '[Variant "Atomic"]\n\n1. e4 *', /variant "Atomic" is not reviewed/],
  ['castling written as the king onto its rook', '1. e4 e5 2. Nf3 Nc6 3. Bc4 Bc5 4. Kxh1 *', (g) => playgame(g).moves[6].san === 'O-O' && playgame(g).moves[6].uci === 'e1g1'],
  ['Chess960 by its tag and Shredder-FEN castling', '[Variant "Chess960"]\n[FEN "bqnrbk1r/pppppppp/8/8/8/8/PPPPPPPP/BQNRBK1R w HDhd - 0 1"]\n\n1. O-O Kxh8 *',
    (g) => { const p = playgame(g); return p.chess960 && p.moves.map((m) => `${m.san} ${m.uci}`).join() === 'O-O f1h1,O-O f8h8'; }],
  ['an illegal move, on its line', '[Event "x"]\n\n1. e4 e5\n2. Ke3 *', /^line 4: illegal move 2\. Ke3$/],
  ['an illegal move after a comment line', '[Event "x"]\n\n1. e4 {a\nb} e5 2. Nf3 Nf6\n3. Nxe5 Qe7 4. Nc6 Qxe4+ 5. Qe2 Qxe2+ 6. Bxe2 dxc6 7. Bd3 Kd5 *', /^line 5: illegal move 7\.\.\. Kd5$/],
  ['a comment never closed', '[Event "x"]\n\n1. e4 e5\n2. Nf3 {open *\n', /^line 4: the comment opened here is not closed$/],
]) {
  const [g] = readgames(text);
  let error = null;
  try { if (g.error) throw g.error; playgame(g); } catch (e) { error = e; }
  if (expect instanceof RegExp) check(error && error.name === 'PgnError' && expect.test(error.message), `${what}: ${error ? error.message : 'no error'}`);
  else {
    let ok = false;
    try { ok = !error && expect(g); } catch (e) { error = e; }
    check(ok, `${what}: ${error ? error.message : 'not as it should be'}`);
  }
}
{
  // A comment left open runs into the next game: said on the first, naming
  // the second, which is still read.
  const games = readgames('[White "A"]\n[Black "B"]\n\n1. e4 {no end\n\n[Event "y"]\n[White "C"]\n[Black "D"]\n\n1. d4 d5 *\n');
  check(games.length === 2 && games[0].error && /^line 4: the comment opened here is not closed: it runs into game 2 \(C - D\) at line 6$/.test(games[0].error.message)
    && !games[1].error && games[1].headers.White === 'C' && playgame(games[1]).moves.length === 2 && games[1].line === 6,
  `an unclosed comment: ${games.map((g) => `${g.line} ${g.error && g.error.message}`).join(' / ')}`);
}

// ---- a review by the wasm engine --------------------------------------------------

const engine = await wasmengine(site, ucianalyser);
await engine.ready;
const classics = readgames(readFileSync(fixture('classics.pgn'), 'utf8'));
const scholar = classics.at(-1);
const progress = [];
const review = await reviewgame(scholar, engine, { depth: 4, onprogress: (d, t) => progress.push(`${d}/${t}`) });
const nf6 = review.plies[5];
check(progress.join() === '1/8,2/8,3/8,4/8,5/8,6/8,7/8,8/8', `progress ${progress.join()}`);
check(nf6.san === 'Nf6' && nf6.mark === '??' && nf6.eval.mate === 1 && !nf6.book, `3... Nf6 ${nf6.mark} ${JSON.stringify(nf6.eval)}`);
{
  // The better move keeps the mate away.
  const after = gametree(nf6.fen, [nf6.best ? nf6.best.uci : 'g8f6']);
  const mates = ['d8e7', 'g7g6', 'd8f6'].includes(nf6.best && nf6.best.uci);
  check(nf6.best && nf6.best.uci !== 'g8f6' && after.moves.length === 1 && mates, `better move ${nf6.best && nf6.best.san}`);
}
const last = review.plies.at(-1);
check(last.eval.mate === 0 && last.eval.winner === 'w' && last.mark === null, `after mate ${JSON.stringify(last.eval)}`);
check(review.summary.b.blunders === 1 && review.summary.w.blunders === 0 && review.summary.b.acpl > 100
  && review.summary.b.accuracy < review.summary.w.accuracy, `summary ${JSON.stringify(review.summary)}`);
check(review.opening && review.opening.eco === 'C23' && review.plies[0].book && review.plies[0].mark === null, `opening ${JSON.stringify(review.opening)}`);
const pgn = annotatepgn(review);
check(new RegExp(`3\\.\\.\\. Nf6 \\$4 \\{\\[%eval #1\\]\\} \\(3\\.\\.\\. ${nf6.best.san.replace('+', '\\+')} 4\\. `).test(pgn), `annotated: ${pgn}`);
check(/^1\. e4 \{\[%eval -?\d+\.\d\d\]\} 1\.\.\. e5/m.test(pgn) && /4\. Qxf7# 1-0\n$/.test(pgn), `annotated: ${pgn}`);
{
  // The annotated game reads back as the same game.
  const again = readgame(pgn);
  check(again.moves.map((m) => m.san).join() === review.plies.map((p) => p.san).join() && again.headers.White === 'White', 'annotated PGN reads back');
}

// Cancelled mid-way: an AbortError, and the engine answers the next search.
{
  const stop = new AbortController();
  let error = null;
  try {
    await reviewgame(classics[0], engine, { depth: 5, signal: stop.signal, onprogress: (d) => { if (d === 3) stop.abort(); } });
  } catch (e) { error = e; }
  check(error && error.name === 'AbortError', `cancelled: ${error && error.message}`);
  const r = await engine.analyse('rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1', { moves: ['e2e4'], depth: 3 });
  check(/^[a-h][1-8][a-h][1-8]$/.test(r.bestmove) && typeof r.cp === 'number', `after cancel: ${JSON.stringify(r)}`);
}
await engine.close();

// ---- the command line -------------------------------------------------------------

function cli(args, input) {
  const r = spawnSync(process.execPath, [resolve(root, 'web/review-cli.mjs'), '--site', site, ...args],
    { input, encoding: 'utf8', maxBuffer: 1 << 24 });
  return { out: r.stdout, err: r.stderr, status: r.status };
}
const games = (text) => (text.match(/^\[Event /gm) || []).length;
const tmp = mkdtempSync(join(tmpdir(), 'review-test-'));

{
  const r = cli(['--depth', '3', fixture('broken.pgn')]);
  check(r.status === 1 && games(r.out) === 1 && /\[White "Careless"\]/.test(r.out) && /2\.\.\. Qh4# 0-1/.test(r.out),
    `broken.pgn: status ${r.status}, out ${r.out}`);
  check(/broken\.pgn: game 1 \(Tal, M - Nobody\): line 7: illegal move 5\. Bxf7; not reviewed/.test(r.err) && /1\/1 games/.test(r.err)
    && /broken\.pgn: game 2 \(Careless - Quick\): accuracy White \d+\.\d %, Black \d+\.\d % \(acpl \d+, \d+\); Barnes Opening: Fool's Mate \(A00\)/.test(r.err),
  `broken.pgn: err ${r.err}`);
}
{
  // An engine that answers uci and isready but never gives a move: each game
  // is written as it came, named on standard error.
  const mute = join(tmp, 'mute-engine');
  writeFileSync(mute, `#!${process.execPath}\nrequire('readline').createInterface({ input: process.stdin }).on('line', (l) => {\n`
    + `  if (l === 'uci') console.log('id name Mute\\nuciok');\n  if (l === 'isready') console.log('readyok');\n  if (l === 'quit') process.exit(0);\n});\n`);
  chmodSync(mute, 0o755);
  const r = cli(['--engine', mute, '--timeout', '300', '--movetime', '50'], readFileSync(fixture('commented.pgn')));
  const [g] = readgames(r.out);
  check(r.status === 1 && g && counts(g).comments === 11 && !g.headers.Annotator
    && /standard input: game 1 \(Verdant, Ann - Ostrow, Ben\): the engine gave no move in 300 ms \(at the start\); written unannotated/.test(r.err),
  `a mute engine: ${r.status} ${r.err}`);
  const bad = cli(['--engine', mute, '--option', 'Bogus=1'], '1. e4 *\n');
  check(bad.status === 1 && /has no option Bogus; 1 game not reviewed/.test(bad.err), `an unknown option: ${bad.err}`);
}
{
  // The score rates its line's first move: Bxa2, stalemate where Qdxb2 mates,
  // is a blunder, whichever move the engine names as its bestmove.
  const r = cli(['--engine', resolve(root, 'build/release/qchess'), '--depth', '1'],
    '[FEN "R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - - 0 1"]\n\n1. Bxa2 1/2-1/2\n');
  check(r.status === 0 && /\n1\. Bxa2 \$4 \{\[%eval 0\.00\]\} \(1\. Qdxb2#\) 1\/2-1\/2\n+$/.test(r.out), `mate in one let go for stalemate: ${r.out}`);
}
{
  // Chess960: castled on both sides, the engine in its Chess960 mode.
  const fen = 'bqnbrkrn/pppppppp/8/8/8/8/PPPPPPPP/BQNBRKRN w GEge - 0 1';
  const r = cli(['--depth', '3'], `[Variant "Chess960"]\n[FEN "${fen}"]\n\n1. O-O O-O 2. e4 e5 3. Nd3 Nd6 *\n`);
  check(r.status === 0 && r.out.includes(`[Variant "Chess960"]\n[SetUp "1"]\n[FEN "${fen}"]`) && /^1\. O-O \{\[%eval -?\d+\.\d\d\]\} 1\.\.\. O-O /m.test(r.out),
    `Chess960: ${r.status} ${r.err} ${r.out}`);
}
{
  // Latin-1: a warning naming the file, the names read as Latin-1.
  const file = join(tmp, 'latin1.pgn');
  writeFileSync(file, Buffer.from('[Event "x"]\n[White "R\xe9ti, Richard"]\n[Black "M\xfcller"]\n\n1. f3 e5 2. g4 Qh4# 0-1\n', 'latin1'));
  const r = cli(['--depth', '2', file]);
  check(r.status === 0 && r.err.includes(`review: ${file}: not UTF-8; read as Latin-1`) && /\[White "Réti, Richard"\]/.test(r.out) && /\[Black "Müller"\]/.test(r.out),
    `Latin-1: ${r.err}`);
}

// Four games at depth 4: the plain run, three engines at once, GNU parallel's
// split by games, two a job, and the summary and JSON of the same. qchess's
// evaluation draws from random numbers seeded by the clock at each new game:
// the native engine runs under the test shim that stops its clock, so that
// reviews repeat.
{
  const shim = resolve(root, 'build/release/tests/libqchesstimeshim.so');
  const qchess = resolve(root, 'build/release/qchess');
  const frozen = `env LD_PRELOAD=${shim} ${qchess}`;
  const input = readFileSync(fixture('classics.pgn'), 'utf8');
  const plain = cli(['--engine', frozen, '--depth', '4', '--option', 'Hash=16'], input);
  check(plain.status === 0 && games(plain.out) === 4 && /Annotator "Quorlen Chess 2\.6g, depth 4"/.test(plain.out)
    && /\[ECO "C41"\]\n\[Opening "Philidor Defense"\]\n\[WhiteAccuracy "\d+\.\d"\]\n\[BlackAccuracy "\d+\.\d"\]/.test(plain.out),
  `plain run: ${plain.status} ${plain.err}`);
  const jobs = cli(['--engine', frozen, '--depth', '4', '--option', 'Hash=16', '--jobs', '3'], input);
  check(jobs.out === plain.out, '--jobs 3 differs from the plain run');
  const par = spawnSync('parallel', ['--will-cite', '-q', '-j2', '--pipe', '-N2', '--recstart', '[Event ', '--keep-order',
    process.execPath, resolve(root, 'web/review-cli.mjs'), '--site', site, '--engine', frozen, '--depth', '4', '--option', 'Hash=16'],
  { input, encoding: 'utf8', maxBuffer: 1 << 24 });
  check(!par.error && par.status === 0 && par.stdout === plain.out, `parallel differs from the plain run: ${par.error || par.status} ${par.stderr}`);

  const out = join(tmp, 'reviewed.pgn');
  const json = cli(['--engine', frozen, '--depth', '4', '--option', 'Hash=16', '--json', '-o', out, fixture('broken.pgn'), '-'], input);
  const records = json.out.trim().split('\n').map((l) => JSON.parse(l));
  const reviewed = readgames(plain.out);
  const fromtags = reviewed.map((g) => [Number(g.headers.WhiteAccuracy), Number(g.headers.BlackAccuracy)]);
  check(json.status === 1 && records.length === 6 && records[0].error === 'line 7: illegal move 5. Bxf7' && records[0].sides === null
    && records.slice(2).every((r, i) => r.file === '-' && r.game === i + 1 && r.sides.white.accuracy === fromtags[i][0] && r.sides.black.accuracy === fromtags[i][1])
    && records[2].white === 'Morphy, Paul' && records[2].eco === 'C41' && records[2].plies === 33 && records[2].sides.white.moves === 17,
  `JSON records: ${json.out}`);
  check(readFileSync(out, 'utf8').endsWith(plain.out), '-o with --json: the PGN in the file');
  const sum = cli(['--engine', frozen, '--depth', '4', '--option', 'Hash=16', '--summary'], input);
  const rows = sum.out.trimEnd().split('\n');
  check(sum.status === 0 && rows.length === 6 && /^#\s+White\s+Black\s+Result\s+ECO\s+Opening\s+W acc\s+B acc\s+W acpl\s+B acpl/.test(rows[0])
    && rows[1].startsWith('1   Morphy, Paul      Duke Karl / Coun… 1-0     C41 Philidor Defense ')
    && rows[1].includes(` ${records[2].sides.white.accuracy.toFixed(1)} `) && /mean of 4 games/.test(rows[5]), `summary:\n${sum.out}`);
}
rmSync(tmp, { recursive: true, force: true });

if (failures) {
  console.error(`review-test: ${failures} failed`);
  process.exit(1);
}
console.log('review-test: ok');
