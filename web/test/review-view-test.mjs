// The review in headless Chromium, as the page runs it: review.mjs over the
// engine worker reviews a game with a known blunder, review-view.js draws
// the graph and the summary at desktop and phone width (a point for every
// position, a dot for every mark, the current move's line, a click giving
// the nearest move); screenshots of both.
//   node review-view-test.mjs URL SHOTS-PREFIX   (run from build/wasm/npm/test)
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { execSync } from 'node:child_process';
import puppeteer from 'puppeteer-core';

const [url, shots] = process.argv.slice(2);
const fail = (msg) => { throw new Error(msg); };
const PGN = `[Event "Casual"]
[White "Legal"]
[Black "Saint Brie"]
[Result "1-0"]

1. e4 e5 2. Nf3 d6 3. Bc4 Bg4 4. Nc3 g6 5. Nxe5 Bxd1 6. Bxf7+ Ke7 7. Nd5# 1-0
`;

const chromium = execSync('command -v chromium || command -v chromium-browser', { shell: '/bin/bash' }).toString().trim();
const profile = mkdtempSync(join(tmpdir(), 'qchess-chromium-'));
const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`];
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args, ignoreDefaultArgs: true });
const errors = [];
try {
  const page = await browser.newPage();
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.setViewport({ width: 1280, height: 860 });
  await page.goto(url, { waitUntil: 'load' });
  const review = await page.evaluate(async (pgn) => {
    const { reviewgame, ucianalyser } = await import('./review.mjs');
    const w = new Worker('qchess-worker.js');
    const engine = ucianalyser((l) => w.postMessage(l), (f) => w.addEventListener('message', (e) => f(e.data)));
    const r = await reviewgame(pgn, engine, { depth: 4 });
    await engine.close();
    return r;
  }, PGN);
  const bxd1 = review.plies[9];
  if (bxd1.san !== 'Bxd1' || bxd1.mark !== '??' || !bxd1.best) fail(`5... Bxd1 marked ${bxd1.mark}`);

  for (const [width, name] of [[1280, 'desktop'], [390, 'phone']]) {
    await page.setViewport({ width, height: 844, isMobile: width < 500, hasTouch: width < 500 });
    const drawn = await page.evaluate(async (reviewed) => {
      const { drawgraph, drawsummary } = await import('./review-view.js');
      document.getElementById('qreview-shot')?.remove();
      const box = document.createElement('div');
      box.id = 'qreview-shot';
      box.style.cssText = 'position:fixed;left:0;top:0;right:0;z-index:99;background:#fff;padding:8px;box-sizing:border-box';
      const graph = document.createElement('div');
      const summary = document.createElement('div');
      box.append(graph, summary);
      document.body.append(box);
      window.selected = [];
      drawgraph(graph, reviewed, 10, (ply) => window.selected.push(ply));
      drawsummary(summary, reviewed);
      const svg = graph.querySelector('svg');
      const r = svg.getBoundingClientRect();
      return {
        width: r.width, box: graph.clientWidth, left: r.left, top: r.top, height: r.height,
        points: svg.querySelector('polyline').getAttribute('points').trim().split(/\s+/).length,
        marks: svg.querySelectorAll('.qreview-mark').length,
        current: Number(svg.querySelector('.qreview-current').getAttribute('x1')),
        viewbox: svg.viewBox.baseVal.width,
        rows: [...summary.querySelectorAll('tbody tr')].map((tr) => [...tr.children].map((c) => c.textContent)),
      };
    }, review);
    const n = review.plies.length;
    if (Math.abs(drawn.width - drawn.box) > 1 || drawn.width > width) fail(`${name}: graph ${drawn.width} px in ${drawn.box}`);
    if (drawn.points !== n + 1) fail(`${name}: ${drawn.points} points for ${n} moves`);
    if (drawn.marks !== review.plies.filter((p) => p.mark).length) fail(`${name}: ${drawn.marks} dots`);
    if (Math.abs(drawn.current - (10 / n) * drawn.viewbox) > 1) fail(`${name}: current move at ${drawn.current}`);
    const blunders = drawn.rows.find((r) => r[0].includes('Blunders'));
    if (!blunders || blunders[2] !== String(review.summary.b.blunders)) fail(`${name}: summary ${JSON.stringify(drawn.rows)}`);
    // A tap at the 4th move's place.
    await page.mouse.click(drawn.left + (4 / n) * drawn.width + 2, drawn.top + drawn.height / 2);
    const selected = await page.evaluate(() => window.selected);
    if (selected.join() !== '4') fail(`${name}: a click selected ${selected.join()}`);
    const el = await page.$('#qreview-shot');
    await el.screenshot({ path: `${shots}-${name}.png` });
  }
  if (errors.length) fail(`console errors: ${errors.join(' | ')}`);
  console.log(`review-view: ok (${review.plies.length} moves, marks ${review.plies.filter((p) => p.mark).map((p) => p.san + p.mark).join(' ')}; screenshots ${shots}-*.png)`);
} finally {
  await browser.close();
  rmSync(profile, { recursive: true, force: true });
}
