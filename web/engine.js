// One engine session: qchess-worker.js spoken to in UCI, shared by play,
// hint, analysis and review. The page says what it wants done now with
// compute(work); the work under way, if it is not that, is stopped, and the
// next starts when the stopped search's bestmove has come. Options are sent
// only when they change, and only between searches.
//
//   work   { key, options: { name: value }, position, go (text, or a function
//            read when it starts), onstart(work), oninfo(line, work), onbest(uci, work) }
//          Two works with the same key and options are the same work.
//   startengine({ onready, onidle, onfail(message, again) })
//   compute(work | null)   null stops whatever runs
//   current()              the work under way, or null
//   stopping()             a stopped search's bestmove is still to come
//   exclusive(options)     resolves, once the engine is idle, to { send, subscribe(fn) -> unsubscribe }:
//                          every line is then the caller's until release()
export const trace = { stoppedat: 0, stoplatency: [], uciok: 0, log: [], failures: [] };

let worker = null;
let hooks = {};
let ready = false;
let running = null;      // the work under way
let next = null;         // the work to start when the engine is idle
let stale = 0;           // bestmoves still to come from searches no longer wanted
let sent = {};           // option values last sent
let listed = new Set();  // the options the engine's uci reply lists
let owner = null;        // { listeners } while a caller has the engine to itself

export const isready = () => ready;
export const current = () => running;
export const stopping = () => stale > 0;
export const busy = () => !!running || stale > 0;
export const hasoption = (name) => listed.has(name);

export function send(line) {
  if (trace.log.length > 20000) trace.log.splice(0, 10000);
  trace.log.push('> ' + line);
  worker.postMessage(line);
}

export function startengine(h) {
  hooks = h;
  start();
}

function start() {
  const started = performance.now();
  listed = new Set();
  worker = new Worker('qchess-worker.js');
  worker.onmessage = (e) => online(e.data, started);
  worker.onerror = (e) => failed(e.message || 'an error');
  send('uci');
}

// A crashed engine is started again (not in a loop): the page goes on.
function failed(message) {
  const now = performance.now();
  trace.failures.push({ at: now, message });
  try { worker.terminate(); } catch { /* gone already */ }
  ready = false;
  running = null;
  next = null;
  stale = 0;
  sent = {};
  const again = trace.failures.filter((f) => now - f.at < 60000).length <= 3;
  hooks.onfail(message, again);
  if (again) setTimeout(start, 50);
}

export function terminate() {
  if (worker) worker.terminate();
}

function online(line, started) {
  trace.log.push(line);
  if (owner) { for (const f of owner.listeners) f(line); return; }
  if (line.startsWith('option name ')) {
    const m = /^option name (.*?) type\b/.exec(line);
    if (m) listed.add(m[1]);
  } else if (line === 'uciok') {
    trace.uciok = performance.now() - started;
    trace.uciokat = performance.now();
    send('isready');
  } else if (line === 'readyok' && !ready) {
    ready = true;
    hooks.onready();
  } else if (line.startsWith('info ') && !stale && running) {
    running.oninfo(line, running);
  } else if (line.startsWith('bestmove')) {
    if (trace.stoppedat) {
      trace.stoplatency.push(performance.now() - trace.stoppedat);
      trace.stoppedat = 0;
    }
    if (stale > 0) {
      --stale;
      if (stale === 0) { begin(); hooks.onidle(); }
      return;
    }
    const w = running;
    running = null;
    if (w) w.onbest(line.split(' ')[1], w);
    hooks.onidle();
  }
}

const same = (a, b) => a.key === b.key && JSON.stringify(a.options) === JSON.stringify(b.options);

export function compute(work) {
  if (owner) return;
  if (running && work && same(running, work)) { next = null; return; }
  if (running) {
    ++stale;
    running = null;
    trace.stoppedat = performance.now();
    send('stop');
  }
  next = work;
  if (ready && stale === 0) begin();
}

function configure(options) {
  for (const [name, value] of Object.entries(options)) {
    if (listed.size && !listed.has(name)) continue;
    if (sent[name] === String(value)) continue;
    sent[name] = String(value);
    send(`setoption name ${name} value ${value}`);
  }
}

function begin() {
  const w = next;
  next = null;
  if (!w || owner) return;
  configure(w.options);
  running = w;
  w.command = typeof w.go === 'function' ? w.go() : w.go;
  if (w.onstart) w.onstart(w);
  send(w.position);
  send(w.command);
  w.sent = performance.now();
}

export async function exclusive(options) {
  compute(null);
  while (stale > 0 || running || !ready) await new Promise((r) => setTimeout(r, 10));
  configure(options);
  // What the caller sends is its own: sent again after it.
  sent = {};
  owner = { listeners: new Set() };
  return {
    send,
    subscribe: (fn) => { owner.listeners.add(fn); return () => owner && owner.listeners.delete(fn); },
  };
}

export function release() {
  owner = null;
  sent = {};
  send('isready');
}
