// The page in headless Chromium: a game against the engine played by clicking
// squares (until it ends or 40 moves pass), every engine move legal, a
// takeback, a FEN load, analysis with three lines then stop, no console error;
// screenshots on a desktop and a phone-sized viewport.
//   node page-test.mjs URL ISOLATED(0|1) SHOTS-PREFIX [--measure]
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { execSync } from 'node:child_process';
import puppeteer from 'puppeteer-core';
import { Chess } from 'chess.js';

const [url, isolated, shots] = process.argv.slice(2);
const measure = process.argv.includes('--measure');
const fail = (msg) => { throw new Error(msg); };

const chromium = execSync('command -v chromium || command -v chromium-browser', { shell: '/bin/bash' }).toString().trim();
const profile = mkdtempSync(join(tmpdir(), 'qchess-chromium-'));
const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`];
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args, ignoreDefaultArgs: true });
const way = isolated === '1' ? 'isolated' : 'plain';
const errors = [];
try {
  const page = await browser.newPage();
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.setViewport({ width: 1280, height: 860 });
  await page.goto(url, { waitUntil: 'load' });
  await page.waitForFunction(() => window.qchess && window.qchess.trace.uciok > 0, { timeout: 20000 });
  const coi = await page.evaluate(() => self.crossOriginIsolated);
  if (coi !== (isolated === '1')) fail(`crossOriginIsolated is ${coi}`);
  const uciok = await page.evaluate(() => window.qchess.trace.uciokat);

  const state = () => page.evaluate(() => {
    const g = window.qchess.game();
    return { fen: g.fen(), over: g.isGameOver(), turn: g.turn(), plies: g.history().length,
      last: g.history({ verbose: true }).at(-1), busy: window.qchess.busy(), body: document.body.dataset.state };
  });
  const select = async (id, value) => { await page.select(`#${id}`, value); };
  // The centre of a square on the board as drawn.
  const square = async (sq) => {
    const box = await (await page.$('cg-board')).boundingBox();
    const flipped = await page.evaluate(() => document.body.classList.contains('flipped'));
    let f = sq.charCodeAt(0) - 97, r = Number(sq[1]) - 1;
    if (flipped) { f = 7 - f; r = 7 - r; }
    return { x: box.x + (f + 0.5) * box.width / 8, y: box.y + (7 - r + 0.5) * box.height / 8 };
  };
  const click = async (sq) => { const p = await square(sq); await page.mouse.click(p.x, p.y); };
  const waitfor = (fn, arg, timeout = 15000) => page.waitForFunction(fn, { timeout, polling: 20 }, arg);

  // ---- a game, the player Black so that the engine opens -------------------------------
  await select('mode', 'play');
  await select('strength', '800');
  await select('movetime', '100');
  await select('side', 'black');
  await page.click('#newgame');
  let moves = 0;
  let tookback = false;
  let checked = 0;  // plies whose engine move was checked
  for (;;) {
    await waitfor(() => { const g = window.qchess.game(); return g.isGameOver() || (g.turn() === 'b' && !window.qchess.busy()); });
    let s = await state();
    if (s.plies > checked && s.last.color === 'w') {
      checked = s.plies;
      // The engine's move: legal in the position before it, and the one it named.
      const c = new Chess(s.last.before);
      if (!c.moves({ verbose: true }).some((m) => m.lan === s.last.lan)) fail(`illegal engine move ${s.last.lan}`);
      const best = await page.evaluate(() => window.qchess.trace.log.filter((l) => l.startsWith('bestmove')).at(-1));
      if (best.split(' ')[1] !== s.last.lan) fail(`played ${s.last.lan}, engine said ${best}`);
    }
    if (s.over || moves >= 40) break;
    if (moves === 3 && !tookback) {
      tookback = true;
      if (moves === 3 && shots) await page.screenshot({ path: `${shots}-desktop-game.png` });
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
  const end = await state();
  const status = await page.$eval('#status', (e) => e.textContent);
  if (end.over && !/wins|draw/.test(status)) fail(`game over without a result: ${status}`);
  console.log(`page-test ${way}: ${moves} moves played; ${status}`);

  // ---- a FEN load --------------------------------------------------------------------------
  const fen = 'r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3';
  await select('mode', 'analyse');
  await page.click('details summary');
  await page.$eval('#fen', (e) => { e.value = ''; });
  await page.type('#fen', fen);
  await page.click('#fenform button');
  if ((await state()).fen !== fen) fail('FEN not loaded');

  // ---- analysis: three lines, a line played, lines of the new position, stop --------------
  await select('multipv', '3');
  await page.click('#analyse');
  await waitfor(() => document.querySelectorAll('#lines li').length === 3 && /depth [4-9]/.test(document.querySelector('#stats').textContent));
  // The list is redrawn at every info line: the click goes in one step.
  await page.$eval('#lines li button', (b) => b.click());
  await waitfor((f) => window.qchess.game().history().length === 1, fen);
  await waitfor(() => document.querySelectorAll('#lines li').length === 3 && /depth [3-9]/.test(document.querySelector('#stats').textContent));
  if (shots) await page.screenshot({ path: `${shots}-desktop-analysis.png` });
  const stops = [];
  for (let i = 0; i < (measure ? 20 : 3); ++i) {
    if (i > 0) {
      await page.click('#analyse');
      await waitfor(() => window.qchess.busy());
      await new Promise((r) => setTimeout(r, 200));
    }
    const n = await page.evaluate(() => window.qchess.trace.stoplatency.length);
    await page.click('#stop');
    await waitfor((k) => window.qchess.trace.stoplatency.length > k, n, 3000);
    stops.push(await page.evaluate(() => window.qchess.trace.stoplatency.at(-1)));
  }
  stops.sort((a, b) => a - b);
  if (stops.at(-1) > 100) fail(`stop to bestmove ${stops.at(-1).toFixed(1)} ms`);
  console.log(`page-test ${way}: load to uciok ${uciok.toFixed(0)} ms; stop to bestmove median ${stops[stops.length >> 1].toFixed(1)} ms, max ${stops.at(-1).toFixed(1)} ms over ${stops.length}`);

  if (shots) {
    await page.setViewport({ width: 390, height: 844, isMobile: true, hasTouch: false, deviceScaleFactor: 2 });
    await page.click('#analyse');
    await waitfor(() => document.querySelectorAll('#lines li').length === 3);
    await new Promise((r) => setTimeout(r, 500));
    await page.screenshot({ path: `${shots}-phone-analysis.png`, fullPage: true });
    await page.click('#stop');
  }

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
    console.log(`page-test ${way}: go depth 8 from the initial position: nps ${nps.join(' ')} (median ${nps[2]})`);
  }
  // Settings kept across visits; the page loads and plays offline once loaded.
  await page.setViewport({ width: 1280, height: 860 });
  await page.setOfflineMode(true);
  await page.reload({ waitUntil: 'load' });
  await page.waitForFunction(() => window.qchess && window.qchess.trace.uciok > 0, { timeout: 20000 });
  const kept = await page.evaluate(() => [document.querySelector('#mode').value, document.querySelector('#multipv').value,
    document.querySelector('#side').value, self.crossOriginIsolated]);
  if (kept.join(' ') !== `analyse 3 black ${isolated === '1'}`) fail(`after reloading offline: ${kept.join(' ')}`);
  await page.setOfflineMode(false);
  await new Promise((r) => setTimeout(r, 200));
  if (errors.length) fail(`console errors: ${errors.join(' | ')}`);
  console.log(`page-test ${way}: ok`);
} finally {
  await browser.close();
  rmSync(profile, { recursive: true, force: true });
}
