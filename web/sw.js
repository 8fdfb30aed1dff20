// Offline once loaded: every file of the folder is kept as it was last served
// (headers included, so the page stays cross-origin isolated) and answered
// from the cache when the network is not there.
const CACHE = 'qchess-v3';
const FILES = ['./', 'page.js', 'engine.js', 'game.js', 'rules.js', 'chess960.js', 'learn.js', 'pgn.js', 'openings.js', 'page.css', 'review.mjs', 'review-view.js', 'qchess-worker.js', 'qchess-engine.js', 'qchess-engine.wasm',
  'qchess-engine-async.js', 'qchess-engine-async.wasm', 'lib/chessground.min.js', 'lib/openings-table.js',
  ...['attacks', 'board', 'chess', 'compat', 'debug', 'fen', 'index', 'pgn', 'result', 'san', 'setup', 'squareSet', 'transform', 'types', 'util', 'variant']
    .map((m) => `lib/chessops/${m}.js`),
  'lib/chessground.base.css', 'lib/chessground.brown.css', 'lib/chessground.cburnett.css'];

self.addEventListener('install', (e) => {
  self.skipWaiting();
  e.waitUntil(caches.open(CACHE).then((c) => c.addAll(FILES)));
});
self.addEventListener('activate', (e) => e.waitUntil(self.clients.claim()));
self.addEventListener('fetch', (e) => {
  if (e.request.method !== 'GET' || !e.request.url.startsWith(self.registration.scope)) return;
  e.respondWith(
    fetch(e.request)
      .then((r) => {
        if (r.ok) {
          const copy = r.clone();
          caches.open(CACHE).then((c) => c.put(e.request, copy));
        }
        return r;
      })
      .catch(() => caches.match(e.request).then((r) => r || Response.error())),
  );
});
