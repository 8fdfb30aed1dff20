// The page in headless Chromium: a game against the engine played by clicking
// squares (every engine move legal, a takeback, a hint, a reload that keeps
// the moves and the clocks, a resignation); analysis at full strength while
// the play level is Elo 800, the lines cleared by a FEN load, a promotion
// through the picker, three lines and stop; stepping through the move list
// and a variation; a review that marks a known blunder ?? with the better
// move, and one cancelled; a game at 1+0 to its end with the engine never
// flagging, and a flag that ends a game; the page offline. Screenshots on a
// desktop and a phone.
//   node page-test.mjs URL ISOLATED(0|1) SHOTS-PREFIX [--measure]
// --measure adds self-played 1+0 and 3+2 games at full strength and the
// engine's speed in a worker of the page.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { execSync } from 'node:child_process';
import puppeteer from 'puppeteer-core';
import { Chess } from 'chess.js';

const [url, isolated, shots] = process.argv.slice(2);
const measure = process.argv.includes('--measure');
const fail = (msg) => { throw new Error(msg); };
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const chromium = execSync('command -v chromium || command -v chromium-browser', { shell: '/bin/bash' }).toString().trim();
const profile = mkdtempSync(join(tmpdir(), 'qchess-chromium-'));
const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`];
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
// A self-played 3+2 game waits many minutes for its end.
const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args, ignoreDefaultArgs: true, protocolTimeout: 40 * 60000 });
const way = isolated === '1' ? 'isolated' : 'plain';
const say = (s) => console.log(`page-test ${way}: ${s}`);
const errors = [];
const DESKTOP = { width: 1280, height: 800 };
const PHONE = { width: 390, height: 844, isMobile: true, hasTouch: false, deviceScaleFactor: 2 };
// (A change of isMobile reloads the page: the sizes of the shots below keep it.)
const TABLET = { width: 768, height: 1024 };
const SMALL = { width: 390, height: 844, deviceScaleFactor: 2 };
try {
  const page = await browser.newPage();
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.setViewport(DESKTOP);
  const started = Date.now();
  await page.goto(url, { waitUntil: 'load' });
  const loaded = async () => {
    await page.waitForFunction(() => window.qchess && window.qchess.trace.uciok > 0
      && !['loading', 'failed'].includes(document.querySelector('#enginestate').dataset.state), { timeout: 20000 });
  };
  await loaded();
  const usable = Date.now() - started;
  const coi = await page.evaluate(() => self.crossOriginIsolated);
  if (coi !== (isolated === '1')) fail(`crossOriginIsolated is ${coi}`);
  const uciok = await page.evaluate(() => window.qchess.trace.uciokat);

  const state = () => page.evaluate(() => {
    const g = window.qchess.game();
    const r = window.qchess.record();
    return { fen: g.fen(), turn: g.turn(), plies: g.history().length, last: g.history({ verbose: true }).at(-1),
      busy: window.qchess.busy(), result: r.result, termination: r.termination, clocks: window.qchess.clocks() };
  });
  const select = (id, value) => page.select(`#${id}`, value);
  const text = (sel) => page.$eval(sel, (e) => e.textContent);
  // The centre of a square on the board as drawn.
  const square = async (sq) => {
    // The board in view; it reads its place again after a scroll or a resize, a frame later.
    await page.$eval('cg-board', async (b) => {
      const r = b.getBoundingClientRect();
      if (r.top < 0 || r.bottom > innerHeight) b.scrollIntoView({ block: 'nearest' });
      for (let i = 0; i < 2; ++i) await new Promise(requestAnimationFrame);
    });
    const box = await (await page.$('cg-board')).boundingBox();
    const flipped = await page.evaluate(() => document.body.classList.contains('flipped'));
    let f = sq.charCodeAt(0) - 97, r = Number(sq[1]) - 1;
    if (flipped) { f = 7 - f; r = 7 - r; }
    return { x: box.x + (f + 0.5) * box.width / 8, y: box.y + (7 - r + 0.5) * box.height / 8 };
  };
  const click = async (sq) => { const p = await square(sq); await page.mouse.click(p.x, p.y); };
  const waitfor = (fn, arg, timeout = 15000) => page.waitForFunction(fn, { timeout, polling: 20 }, arg);
  // Answers the page's question, if it asks one.
  const answer = async (yes) => {
    await sleep(50);
    if (await page.$eval('#ask', (d) => d.open)) await page.click(yes ? '#askyes' : '#askno');
  };
  // A new game, the question answered if the page asks one: done when the record is another.
  const newgame = async () => {
    await page.evaluate(() => { window.before = window.qchess.record(); });
    await page.click('#newgame');
    await waitfor(() => document.querySelector('#ask').open || window.qchess.record() !== window.before, undefined, 5000);
    if (await page.$eval('#ask', (d) => d.open)) await page.click('#askyes');
    await waitfor(() => window.qchess.record() !== window.before, undefined, 5000);
  };
  const loadfen = async (fen) => {
    await page.$eval('details', (d) => { d.open = true; });
    await page.$eval('#fen', (e) => { e.value = ''; });
    await page.type('#fen', fen);
    await page.click('#fenform button');
    await answer(true);
  };
  // The page as it stands at the three sizes, from the top.
  const shoot = async (name) => {
    if (!shots) return;
    for (const [size, view] of [['desktop', DESKTOP], ['tablet', TABLET], ['phone', SMALL]]) {
      await page.setViewport(view);
      await page.evaluate(() => window.scrollTo(0, 0));
      await sleep(200);
      await page.screenshot({ path: `${shots}-${size}-${name}.png` });
    }
    await page.setViewport(DESKTOP);
  };
  const loadpgn = async (pgn) => {
    await page.$eval('details', (d) => { d.open = true; });
    await page.$eval('#pgn', (e, t) => { e.value = t; }, pgn);
    await page.click('#loadpgn');
    await answer(true);
  };

  // ---- a game at 5+3, the player Black so that the engine opens ----------------------------
  await select('mode', 'play');
  await select('strength', '800');
  await select('tc', '5+3');
  await select('side', 'black');
  await newgame();
  let moves = 0;
  let tookback = false;
  let checked = 0;  // plies whose engine move was checked
  for (;;) {
    await waitfor(() => { const g = window.qchess.game(); return g.isGameOver() || (g.turn() === 'b' && !window.qchess.busy()); });
    const s = await state();
    if (s.plies > checked && s.last.color === 'w') {
      checked = s.plies;
      // The engine's move: legal in the position before it, and the one it named.
      const c = new Chess(s.last.before);
      if (!c.moves({ verbose: true }).some((m) => m.lan === s.last.lan)) fail(`illegal engine move ${s.last.lan}`);
      const best = await page.evaluate(() => window.qchess.trace.log.filter((l) => l.startsWith('bestmove')).at(-1));
      if (best.split(' ')[1] !== s.last.lan) fail(`played ${s.last.lan}, engine said ${best}`);
    }
    if (s.result !== '*' || moves >= 6) break;
    if (moves === 3 && !tookback) {
      tookback = true;
      await page.click('#takeback');
      const t = await state();
      if (t.plies !== s.plies - 2 || t.turn !== 'b') fail(`takeback left ${t.plies} plies (was ${s.plies})`);
      checked = t.plies;
      continue;
    }
    const legal = new Chess(s.fen).moves({ verbose: true });
    const m = legal[(moves * 7 + 3) % legal.length];
    await click(m.from);
    await click(m.to);
    await waitfor((n) => window.qchess.game().history().length > n, s.plies);
    ++moves;
  }
  // A hint: the engine's move as an arrow on the board.
  await page.click('#hint');
  try { await waitfor(() => window.qchess.board().state.drawable.autoShapes.length === 1, undefined, 5000); } catch {
    fail(`no hint: ${await page.evaluate(() => JSON.stringify(window.qchess.board().state.drawable.autoShapes) + ' ' + document.querySelector('#ask').open + ' ' + window.qchess.trace.log.filter((l) => !l.startsWith('info')).slice(-6).join(' | '))}`);
  }
  if (shots) { await sleep(300); await page.screenshot({ path: `${shots}-desktop-game.png` }); }
  await shoot('play');
  // The status says what the engine played.
  if (!/qchess played \d+\. \S+; your move \(Black\)/.test(await text('#status'))) fail(`status in play: ${await text('#status')}`);
  // In a game a move from an earlier position asks to take the later moves back: not now.
  await page.keyboard.press('ArrowLeft');
  await page.keyboard.press('ArrowLeft');
  const back = await state();
  const legalback = new Chess(back.fen).moves({ verbose: true })[0];
  await click(legalback.from);
  await click(legalback.to);
  await waitfor(() => document.querySelector('#ask').open, undefined, 3000);
  await page.click('#askno');
  await page.keyboard.press('End');
  const listed = await page.$$eval('#movelist .move', (b) => b.length);
  const before = await state();
  if (listed !== before.plies || back.plies !== before.plies - 2) fail(`${listed} moves listed, ${before.plies} played (${back.plies} shown)`);
  if (!before.clocks || before.clocks.running !== 'b') fail(`clocks ${JSON.stringify(before.clocks)}`);
  // A reload keeps the game and its clocks (time while the page is away is not counted).
  await page.reload({ waitUntil: 'load' });
  await loaded();
  const after = await state();
  if (after.fen !== before.fen || after.plies !== before.plies) fail(`after a reload: ${after.plies} plies, ${after.fen}`);
  // White's clock stands; Black's ran on until the page went (it is saved then).
  if (Math.abs(after.clocks.w - before.clocks.w) > 2 || after.clocks.b > before.clocks.b + 2 || after.clocks.b < before.clocks.b - 1500) {
    fail(`after a reload the clocks are ${JSON.stringify(after.clocks)} (were ${JSON.stringify(before.clocks)})`);
  }
  say(`reload: ${after.plies} plies and the clocks kept (${Math.round(after.clocks.w)} / ${Math.round(after.clocks.b)} ms)`);
  if (shots) {
    await page.setViewport(PHONE);
    await sleep(300);
    await page.screenshot({ path: `${shots}-phone-game.png`, fullPage: true });
    await page.setViewport(DESKTOP);
  }
  // After the reload the button is enabled and the status set when the page has caught up.
  await loaded();
  await waitfor(() => !document.querySelector('#resign').disabled, undefined, 5000);
  await page.click('#resign');
  await waitfor(() => document.querySelector('#ask').open, undefined, 3000);
  if (!/Resign/.test(await text('#asktext'))) fail(`resigning asks: ${await text('#asktext')}`);
  await page.click('#askyes');
  try {
    await waitfor(() => /Black resigned \(1-0\)/.test(document.querySelector('#status').textContent), undefined, 3000);
  } catch { fail(`resigning: ${await text('#status')}`); }

  // ---- analysis at full strength while the play level is Elo 800 ----------------------------
  await select('mode', 'analyse');
  await loadfen('rnbqkbnr/pppp1ppp/8/4p3/6P1/5P2/PPPPP2P/RNBQKBNR b KQkq g3 0 2');
  await page.click('#analyse');
  await waitfor(() => /#-1/.test(document.querySelector('#lines').textContent));
  const level = await text('#level');
  if (!/Analysis at full strength/.test(level) || !/Elo 800/.test(level)) fail(`level shown: ${level}`);
  const options = await page.evaluate(() => {
    const log = window.qchess.trace.log;
    const go = log.findLastIndex((l) => l === '> go infinite');
    return log.slice(0, go).filter((l) => l.startsWith('> setoption name UCI_LimitStrength')).at(-1);
  });
  if (!/value false$/.test(options)) fail(`analysis under ${options}`);
  // Every change of position clears the lines, the score and the bar at once.
  // (Read in the same turn as the load: the engine may speak of the new position soon after.)
  const cleared = await page.evaluate(() => {
    document.querySelector('#fen').value = '7k/1P6/8/8/8/8/8/K7 w - - 0 1';
    document.querySelector('#fenform').requestSubmit();
    return [document.querySelectorAll('#lines li').length,
    document.querySelector('#stats').textContent, document.querySelector('#evalbar').getAttribute('aria-valuetext')];
  });
  if (cleared[0] !== 0 || !/score –/.test(cleared[1]) || cleared[2] !== 'no score yet') fail(`after a FEN load: ${cleared.join(' | ')}`);
  await waitfor(() => /score (\+|#[1-9])/.test(document.querySelector('#stats').textContent));
  // A promotion through the picker on the board, to a knight.
  await click('b7');
  await click('b8');
  await waitfor(() => document.querySelectorAll('.promo .promopiece').length === 4, undefined, 3000);
  await page.click('.promo .promopiece[data-role="n"]');
  await waitfor(() => window.qchess.game().fen().startsWith('1N5k/'), undefined, 3000);
  if (await page.$('.promo')) fail('the picker stayed');
  if (!/b8=N/.test(await text('#movelist'))) fail(`the list after the promotion: ${await text('#movelist')}`);

  // ---- three lines, a line played, lines of the new position, stop ----------------------------
  const fen = 'r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3';
  await loadfen(fen);
  await select('multipv', '3');
  await page.click('#analyse');
  // Deeper than the Elo 800 level reaches (depth 5).
  await waitfor(() => document.querySelectorAll('#lines li').length === 3 && /depth ([7-9]|\d\d)/.test(document.querySelector('#stats').textContent), undefined, 30000);
  // The list is redrawn at every info line: the click goes in one step.
  // An arrow a line, the best one strong.
  await waitfor(() => window.qchess.board().state.drawable.autoShapes.length === 3);
  const brushes = await page.evaluate(() => window.qchess.board().state.drawable.autoShapes.map((a) => a.brush).join(' '));
  if (brushes !== 'blue paleGrey paleGrey') fail(`analysis arrows: ${brushes}`);
  await shoot('analysis');
  await page.$eval('#lines li button', (b) => b.click());
  await waitfor(() => window.qchess.game().history().length === 1);
  await waitfor(() => document.querySelectorAll('#lines li').length === 3 && /depth [3-9]/.test(document.querySelector('#stats').textContent));
  if (shots) await page.screenshot({ path: `${shots}-desktop-analysis.png` });
  const stops = [];
  for (let i = 0; i < (measure ? 20 : 3); ++i) {
    if (i > 0) {
      await page.click('#analyse');
      await waitfor(() => window.qchess.busy());
      await sleep(200);
    }
    const n = await page.evaluate(() => window.qchess.trace.stoplatency.length);
    await page.click('#stop');
    await waitfor((k) => window.qchess.trace.stoplatency.length > k, n, 3000);
    stops.push(await page.evaluate(() => window.qchess.trace.stoplatency.at(-1)));
  }
  stops.sort((a, b) => a - b);
  if (stops.at(-1) > 100) fail(`stop to bestmove ${stops.at(-1).toFixed(1)} ms`);
  say(`load to a usable board ${usable} ms, to uciok ${uciok.toFixed(0)} ms; stop to bestmove median ${stops[stops.length >> 1].toFixed(1)} ms, max ${stops.at(-1).toFixed(1)} ms over ${stops.length}`);
  if (await page.$eval('#enginestate', (e) => e.dataset.state) !== 'stopped') fail(`engine state after stop: ${await text('#enginestate')}`);

  // ---- stepping through the list, a variation ---------------------------------------------------
  await select('multipv', '1');
  await loadpgn('1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 *');
  const at = () => page.evaluate(() => window.qchess.game().history().length);
  const steps = [];
  await page.keyboard.press('Home'); steps.push(await at());
  await page.keyboard.press('ArrowRight'); await page.keyboard.press('ArrowRight'); steps.push(await at());
  await page.click('#back'); steps.push(await at());
  await page.click('#last'); steps.push(await at());
  await page.click('#first'); steps.push(await at());
  await page.click('#forward'); steps.push(await at());
  await page.keyboard.press('End'); steps.push(await at());
  await page.$$eval('#movelist .move', (b) => b.find((x) => x.textContent === 'Nf3').click()); steps.push(await at());
  await page.keyboard.press('ArrowLeft'); steps.push(await at());
  if (steps.join(' ') !== '0 2 1 6 0 1 6 3 2') fail(`steps went to plies ${steps.join(' ')}`);
  await page.keyboard.press('ArrowRight');
  // A move from an earlier position starts a variation; the game stays.
  await click('d7');
  await click('d6');
  await waitfor(() => /variation/.test(document.querySelector('#movelist').innerHTML));
  const variation = await page.$eval('#movelist .variation', (e) => e.textContent);
  const mainplies = await page.evaluate(() => { let n = 0; const r = window.qchess.record(); for (let id = 0; r.nodes[id].children.length; id = r.nodes[id].children[0]) ++n; return n; });
  if (!/2…d6/.test(variation) || mainplies !== 6) fail(`variation "${variation}", main line ${mainplies} plies`);
  await page.keyboard.press('ArrowLeft');
  await page.keyboard.press('ArrowRight');
  if ((await page.evaluate(() => window.qchess.game().history().at(-1))) !== 'Nc6') fail('forward from the branch left the main line');
  say('stepping and a variation: ok');

  // ---- a review: 3...Nf6?? allows Qxf7# -----------------------------------------------------------
  await loadpgn('[White "A"]\n[Black "B"]\n\n1. e4 e5 2. Qh5 Nc6 3. Bc4 Nf6 4. Qxf7# 1-0');
  await select('reviewtime', '100');
  // Begun while the analysis runs: the review has the engine once the analysis ends.
  await page.click('#analyse');
  await waitfor(() => window.qchess.busy());
  await page.click('#review');
  await waitfor(() => !window.qchess.reviewing() && window.qchess.record().review, undefined, 30000);
  await page.click('#stop');
  const marks = await page.$$eval('#movelist .move', (b) => b.map((x) => x.textContent));
  if (marks[5] !== 'Nf6??') fail(`review marks: ${marks.join(' ')}`);
  const better = await page.$eval('#movelist', (e) => [...e.querySelectorAll('.better')].map((b) => b.textContent).join(' '));
  if (!/\((g6|Qe7|Qf6|Nh6|Nd4) was better\)/.test(better)) fail(`better moves shown: ${better}`);
  await page.$$eval('#movelist .move', (b) => b[5].click());
  const arrows = await page.evaluate(() => window.qchess.board().state.drawable.autoShapes.map((s) => s.orig + s.dest + s.brush));
  if (!arrows.some((a) => a.endsWith('green'))) fail(`no better-move arrow: ${arrows}`);
  if (!(await page.$eval('#graph', (g) => !g.hidden && g.children.length > 0))) fail('no graph');
  if (!/\S/.test(await text('#summary'))) fail('no summary');
  const reviewed = await page.evaluate(() => window.qchess.reviewedpgn());
  if (!/Nf6 \$4/.test(reviewed) || !/\[%eval/.test(reviewed)) fail(`reviewed PGN: ${reviewed}`);
  say(`review: ${marks.join(' ')}; ${better}`);
  if (shots) {
    await sleep(300);
    await page.screenshot({ path: `${shots}-desktop-review.png`, fullPage: true });
    await (await page.$('#graph')).screenshot({ path: `${shots}-desktop-graph.png` });
    await page.setViewport(PHONE);
    await sleep(300);
    await page.screenshot({ path: `${shots}-phone-review.png`, fullPage: true });
    await (await page.$('#graph')).screenshot({ path: `${shots}-phone-graph.png` });
    await page.setViewport(DESKTOP);
  }
  // The opening by name, above the list and in the PGN; accuracy in the summary.
  // (The table of names comes after the board.)
  try { await waitfor(() => /^C20 /.test(document.querySelector('#opening').textContent), undefined, 5000); } catch { fail(`opening shown: ${await text('#opening')}`); }
  if (!/\[ECO "C20"\]/.test(await page.$eval('#pgn', (e) => e.value)) || !/\[ECO "C20"\]/.test(reviewed)) fail('no ECO tag in the PGN');
  if (!/Accuracy\s*\d+\.\d %\s*\d+\.\d %/.test(await text('#summary'))) fail(`summary: ${await text('#summary')}`);
  await shoot('review');

  // ---- learning from the mistake: 3...Nf6?? ---------------------------------------------------------
  await page.click('#learnstart');
  const learntext = () => page.$eval('#learntext', (e) => e.textContent);
  if (!/1 of 1: 3\.\.\. Nf6\?\? was played/.test(await learntext())) fail(`learning: ${await learntext()}`);
  if ((await state()).plies !== 5) fail('learning does not show the position before the mistake');
  await shoot('learn');
  // The game's move again, then one that loses (the engine says so), a hint, the answer.
  await click('g8');
  await click('f6');
  await waitfor(() => /move of the game/.test(document.querySelector('#learntext').textContent), undefined, 3000);
  await click('a7');
  await click('a6');
  try { await waitfor(() => /a6 is not good enough/.test(document.querySelector('#learntext').textContent), undefined, 20000); } catch {
    fail(`learning a6: ${await learntext()}; ${await page.evaluate(() => window.qchess.trace.log.filter((l) => !l.startsWith('info')).slice(-5).join(' | '))}`);
  }
  await page.click('#learnhint');
  const best = await page.evaluate(() => window.qchess.record().review.raw.plies[5].best.uci);
  const hinted = await page.evaluate(() => window.qchess.board().state.drawable.autoShapes.map((a) => a.orig + (a.dest || '')).join(' '));
  if (hinted !== best.slice(0, 2)) fail(`hint ${hinted} for ${best}`);
  await click(best.slice(0, 2));
  await click(best.slice(2, 4));
  try { await waitfor(() => /well found/.test(document.querySelector('#learntext').textContent), undefined, 20000); } catch {
    fail(`learning ${best}: ${await learntext()}; ${await page.evaluate(() => window.qchess.trace.log.filter((l) => !l.startsWith('info')).slice(-5).join(' | '))}`);
  }
  await page.click('#learnskip');
  await waitfor(() => /Practice done: 1 of 1 found/.test(document.querySelector('#learntext').textContent), undefined, 3000);
  const progress = await page.evaluate(() => JSON.stringify(JSON.parse(localStorage.getItem('qchess-game')).learn.status));
  if (progress !== '{"6":"solved"}') fail(`practice kept as ${progress}`);
  say(`learning: a6 refused, ${best} found`);

  // Cancelled, a review leaves the engine to the page.
  await select('reviewtime', 'd10');
  await page.click('#review');
  await waitfor(() => window.qchess.reviewing());
  await sleep(150);
  await page.click('#cancelreview');
  await waitfor(() => !window.qchess.reviewing(), undefined, 5000);
  await page.click('#analyse');
  await waitfor(() => document.querySelectorAll('#lines li').length >= 1 && window.qchess.busy());
  await page.click('#stop');
  await select('reviewtime', '100');

  // ---- PGN kept whole: comments, NAGs, variations, several games, a FEN of four fields ---------------
  const commented = `[Event "Club"]\n[White "Capablanca"]\n[Black "Marshall"]\n[Date "1910.05.01"]\n\n{Before the game} 1. e4 {open} e5 $1
2. Nf3 (2. f4 {the gambit} exf4 (2... d5 $5 {counter}) 3. Nf3) 2... Nc6 {A} {B} 3. Bb5 $14 a6 1-0\n\n[Event "Second"]\n[White "X"]\n[Black "Y"]\n\n1. d4 d5 *\n`;
  await loadpgn(commented);
  const exported = await page.$eval('#pgn', (e) => e.value);
  const parts = ['{Before the game}', '{open}', '$1', '(2. f4 {the gambit} 2... exf4 (2... d5 $5 {counter}) 3. Nf3)', '{A} {B}', '$14'];
  const missing = parts.filter((x) => !exported.includes(x));
  if (missing.length) fail(`round trip lost ${missing.join(', ')}: ${exported}`);
  if (/TimeControl/.test(exported) || !/White · Capablanca/.test(await text('.boardside'))) fail(`an imported game: ${exported} | ${await text('.boardside')}`);
  if (!/open/.test(await text('#movelist'))) fail('comments not shown in the list');
  // The second game of the file, chosen from the list.
  if (await page.$eval('#pgngames', (e) => e.hidden || e.options.length !== 2)) fail('no list of the games');
  await page.select('#pgngames', '1');
  await answer(true);
  await waitfor(() => window.qchess.record().headers.White === 'X');
  // Promote the variation, then delete it.
  await loadpgn(commented);
  await page.$$eval('#movelist .move', (b) => b.find((x) => x.textContent === 'f4').click());
  await page.click('#promote');
  if (!/^2\. f4/.test((await page.$eval('#pgn', (e) => e.value)).split('\n\n')[1].replace(/^\{[^}]*\} 1\. e4 \{open\} 1\.\.\. e5 \$1 /, ''))) fail('promote: f4 is not the main line');
  // The old main line is now a variation: deleted from one of its moves.
  await page.$$eval('#movelist .move', (b) => b.find((x) => x.textContent.startsWith('Bb5')).click());
  await page.click('#deletevar');
  if ((await page.$eval('#pgn', (e) => e.value)).includes('Bb5')) fail('delete: the variation stayed');
  say(`commented PGN: ${parts.length} comments, NAGs and variations kept; a game chosen from two; a variation promoted and deleted`);
  // An impossible position: a clear message and no search.
  const gos = await page.evaluate(() => window.qchess.trace.log.filter((l) => l.startsWith('> go')).length);
  await loadfen('4k3/4R3/8/8/8/8/8/4K3 w - - 0 1');
  if (!/Bad FEN: the side not to move is in check/.test(await text('#status'))) fail(`impossible position: ${await text('#status')}`);
  if (await page.evaluate(() => window.qchess.trace.log.filter((l) => l.startsWith('> go')).length) !== gos) fail('an impossible position searched');

  // ---- Chess960: castling king onto rook from a Shredder-FEN of four fields, a game played and reviewed ----
  await loadfen('4k3/8/8/8/8/8/8/1R2K2R w HB -');
  if (!(await page.evaluate(() => window.qchess.record().chess960))) fail('a Shredder-FEN position is not Chess960');
  await click('e1');
  await click('h1');
  try { await waitfor(() => window.qchess.game().fen().startsWith('4k3/8/8/8/8/8/8/1R3RK1 b'), undefined, 3000); } catch {
    await page.screenshot({ path: '/tmp/pagedbg/castle.png' });
    fail(`castling onto the rook: ${(await state()).fen}; ${await text('#status')}; ${await page.evaluate(() => JSON.stringify([window.scrollY, document.activeElement.id, document.querySelector('#ask').open, window.qchess.board().state.selected, window.qchess.board().state.orientation]))}`);
  }
  await select('mode', 'play');
  await select('side', 'none');
  await select('tc', 'fixed');
  await select('movetime', '100');
  await select('variant', '960');
  await page.$eval('#pos960', (e) => { e.value = '0'; });
  await newgame();
  await waitfor(() => window.qchess.game().history().length >= 10, undefined, 30000);
  await select('mode', 'analyse');
  await page.click('#stop');
  if (!/^Chess960 #0$/.test(await text('#opening'))) fail(`Chess960 shown as ${await text('#opening')}`);
  const pgn960 = await page.$eval('#pgn', (e) => e.value);
  if (!/\[Variant "Chess960"\]/.test(pgn960) || !/\[FEN "bbqnnrkr\/pppppppp\/8\/8\/8\/8\/PPPPPPPP\/BBQNNRKR w KQkq - 0 1"\]/.test(pgn960)) fail(`Chess960 PGN: ${pgn960}`);
  if (!(await page.evaluate(() => window.qchess.trace.log.includes('> setoption name UCI_Chess960 value true')))) fail('UCI_Chess960 not set');
  await page.click('#review');
  await waitfor(() => !window.qchess.reviewing() && window.qchess.record().review, undefined, 30000);
  if (!/Accuracy/.test(await text('#summary'))) fail(`Chess960 review: ${await text('#status')}`);
  await shoot('chess960');
  await loadpgn(pgn960);
  if (!(await page.evaluate(() => window.qchess.record().chess960 && window.qchess.game().history().length === 0))) fail('Chess960 PGN not read back');
  say('Chess960: castled onto the rook, a game played, reviewed and read back');
  await select('variant', 'standard');

  // ---- coordinates inside their squares and 40 px targets on a phone -------------------------------
  await page.setViewport(SMALL);
  await waitfor(() => document.querySelector('cg-board').getBoundingClientRect().width < 390, undefined, 3000);
  const coords = await page.evaluate(() => {
    const b = document.querySelector('cg-board').getBoundingClientRect();
    const out = [];
    // Each letter and digit within one square of its edge of the board, one a square.
    const inside = (sel, lo, size, a, z) => {
      const seen = new Set();
      document.querySelectorAll(sel).forEach((c) => {
        const r = c.getBoundingClientRect();
        const k = Math.floor(((r[a] + r[z]) / 2 - lo) / (size / 8));
        if (r[z] - r[a] === 0 || k < 0 || k > 7 || r[a] < lo + (k * size) / 8 - 0.5 || r[z] > lo + ((k + 1) * size) / 8 + 0.5 || seen.has(k)) {
          out.push(`${c.textContent} at ${r[a].toFixed(1)}-${r[z].toFixed(1)}`);
        }
        seen.add(k);
      });
    };
    inside('coords.files coord', b.left, b.width, 'left', 'right');
    inside('coords.ranks coord', b.top, b.height, 'top', 'bottom');
    document.querySelectorAll('coords.files coord').forEach((c) => { if (c.getBoundingClientRect().bottom > b.bottom + 0.5) out.push(`${c.textContent} below the board`); });
    const small = [...document.querySelectorAll('button, select')].filter((e) => e.offsetParent && !e.closest('.promo'))
      .map((e) => e.getBoundingClientRect()).filter((r) => r.height < 40 || r.width < 40).length;
    return { bad: out, files: document.querySelectorAll('coords.files coord').length, small, board: b.width };
  });
  if (coords.files !== 8 || coords.bad.length || coords.small) fail(`phone: coordinates ${coords.bad.join('; ')}; ${coords.small} targets under 40 px`);
  if (shots) await page.screenshot({ path: `${shots}-phone-coordinates.png` });
  await page.setViewport(TABLET);
  // (The board takes its new size a frame after the window's.)
  const boardwidth = () => page.evaluate(() => document.querySelector('cg-board').getBoundingClientRect().width);
  try { await waitfor(() => document.querySelector('cg-board').getBoundingClientRect().width >= 650, undefined, 3000); } catch { fail(`a ${await boardwidth()} px board on a tablet`); }
  const tablet = await boardwidth();
  await page.setViewport(DESKTOP);
  say(`coordinates inside their squares on a ${coords.board.toFixed(0)} px board; ${tablet.toFixed(0)} px on a tablet`);

  // ---- games at 1+0 (and 3+2) to their end: the engine never flags ---------------------------------
  // The page plays both sides, or the engine plays White against quick scripted moves.
  const clockgame = async (tc, self) => {
    await select('mode', 'play');
    await select('strength', 'full');
    await select('side', self ? 'none' : 'black');
    await select('tc', tc);
    await newgame();
    const t0 = Date.now();
    for (;;) {
      await waitfor(() => { const r = window.qchess.record(); const g = window.qchess.game();
        return r.result !== '*' || (g.turn() === 'b' && document.querySelector('#side').value === 'black' && !window.qchess.busy()); },
      undefined, 30 * 60000);
      const s = await state();
      if (s.result !== '*') break;
      const legal = new Chess(s.fen).moves({ verbose: true }).filter((x) => !x.promotion || x.promotion === 'q');
      const mv = legal[(s.plies * 7 + 3) % legal.length];
      await click(mv.from);
      await click(mv.to);
      if (mv.promotion) { await waitfor(() => document.querySelector('.promo'), undefined, 3000); await page.click('.promo .promopiece[data-role="q"]'); }
      try { await waitfor((n) => window.qchess.game().history().length > n || window.qchess.record().result !== '*', s.plies); } catch {
        fail(`${tc}: the move ${mv.lan} (${mv.san}) in ${s.fen} was not taken; ${await text('#status')}; ${await page.evaluate(() => JSON.stringify([window.qchess.board().state.selected, document.querySelector('#ask').open, window.scrollY]))}`);
      }
    }
    const r = await page.evaluate(() => {
      const rec = window.qchess.record();
      let plies = 0;
      const clocks = [rec.nodes[0].clock];
      for (let id = 0; rec.nodes[id].children.length; id = rec.nodes[id].children[0]) { ++plies; clocks.push(rec.nodes[rec.nodes[id].children[0]].clock); }
      return { result: rec.result, termination: rec.termination, plies, clocks, allplays: window.qchess.trace.plays.slice(), flags: window.qchess.trace.flags.slice(),
        clock: rec.clock, tc: rec.tc, plays: window.qchess.trace.plays.slice(-8) };
    });
    // Each engine move costs its clock what its search took, and little more.
    const mine = r.allplays.slice(-(self ? r.plies : Math.ceil(r.plies / 2)));
    let over = 0, n = 0;
    for (let p = 1; p <= r.plies; ++p) {
      if (!self && p % 2 === 0) continue;
      const side = p % 2 === 1 ? 'w' : 'b';
      const before = p <= 2 ? r.tc.base : r.clocks[p - 2] && r.clocks[p - 2][side];
      const after = r.clocks[p] && r.clocks[p][side];
      const play = mine[self ? p - 1 : (p - 1) / 2];
      if (p > 2 && before !== undefined && after !== undefined && play) { over += before + r.tc.inc - after - play.took; ++n; }
    }
    if (n && over / n > 3) fail(`${tc}: the engine's clock lost ${(over / n).toFixed(1)} ms a move more than its searches took`);
    const engineflags = r.flags.filter((f) => f.engine);
    if (engineflags.length) fail(`${tc}: the engine lost on time: ${r.termination}; its last searches (go, ms to bestmove): ${r.plays.map((p) => `${p.go} ${p.took}`).join('; ')}`);
    // The engine's share of its clock: time used over the time it had (base and increments).
    const sides = self ? ['w', 'b'] : ['w'];
    const share = sides.map((sd) => {
      const moved = Math.ceil((r.plies - (sd === 'w' ? 0 : 1)) / 2);
      const had = r.tc.base + r.tc.inc * moved;
      return `${sd === 'w' ? 'White' : 'Black'} ${(100 * (had - r.clock[sd]) / had).toFixed(0)} % (${(r.clock[sd] / 1000).toFixed(1)} s left)`;
    });
    say(`${tc} ${self ? 'self-play' : 'against quick moves'}: ${r.termination} (${r.result}) in ${r.plies} plies, ${((Date.now() - t0) / 1000).toFixed(0)} s; engine flags 0; clock used: ${share.join(', ')}`);
    if (shots && tc === '1+0') await page.screenshot({ path: `${shots}-desktop-clock.png` });
  };
  // (Self-played games at 1+0 run long, and qchess's clock, used a thirtieth at a
  // time, is then down to its last second: they are in --measure.)
  await clockgame('1+0', false);

  if (measure) {
    await clockgame('1+0', true);
    await clockgame('3+2', true);
  }

  // A flag ends the game: White's clock set to 0.4 s on the player's move.
  await select('side', 'white');
  await newgame();
  await click('e2');
  await click('e4');
  await waitfor(() => window.qchess.game().history().length === 2 && !window.qchess.busy());
  await page.evaluate(() => { window.qchess.record().clock.w = 400; });
  await waitfor(() => window.qchess.record().result !== '*', undefined, 5000);
  if (!/White lost on time \(0-1\)/.test(await text('#status'))) fail(`flag: ${await text('#status')}`);
  if (measure) {
    // The engine's speed on a fixed search, in a worker of this page.
    const nps = [];
    for (let i = 0; i < 5; ++i) {
      nps.push(await page.evaluate(() => new Promise((resolve) => {
        const w = new Worker('qchess-worker.js');
        let last = '';
        w.onmessage = (e) => {
          if (e.data.startsWith('info depth')) last = e.data;
          if (e.data.startsWith('bestmove')) { w.terminate(); resolve(Number(last.split(' nps ')[1].split(' ')[0])); }
        };
        for (const c of ['uci', 'position startpos', 'go depth 8']) w.postMessage(c);
      })));
    }
    nps.sort((a, b) => a - b);
    say(`go depth 8 from the initial position: nps ${nps.join(' ')} (median ${nps[2]})`);
  }
  // Settings and the game kept across visits; the page loads and plays offline once loaded.
  await select('mode', 'analyse');
  const game = (await state()).fen;
  await page.setOfflineMode(true);
  await page.reload({ waitUntil: 'load' });
  await loaded();
  const kept = await page.evaluate(() => [document.querySelector('#mode').value, document.querySelector('#tc').value,
    document.querySelector('#side').value, self.crossOriginIsolated, window.qchess.game().fen()]);
  if (kept.join(' ') !== `analyse ${measure ? '3+2' : '1+0'} white ${isolated === '1'} ${game}`) fail(`after reloading offline: ${kept.join(' ')}`);
  await page.setOfflineMode(false);
  await sleep(200);
  if (errors.length) fail(`console errors: ${errors.join(' | ')}`);
  say('ok');
} finally {
  await browser.close();
  rmSync(profile, { recursive: true, force: true });
}
