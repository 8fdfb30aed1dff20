// qchess as a Web Worker that speaks UCI. Post it every command as a string;
// it posts back every line the engine writes, one string a line:
//   const engine = new Worker('qchess-worker.js');
//   engine.onmessage = (e) => console.log(e.data);
//   engine.postMessage('uci');
// After quit the worker closes itself. Its files (qchess-engine*.js and
// .wasm) are looked for beside this script.
//
// In a cross-origin isolated page the engine runs in a worker of its own and
// blocks on a SharedArrayBuffer ring that this worker fills with the posted
// lines (Atomics.wait, so a waiting engine costs nothing and polls are
// exact). Elsewhere the engine runs here, built with Asyncify: its reads
// sleep until a line is posted, and its polls give this worker's event loop a
// turn every few milliseconds so that stop and isready get in.
'use strict';

const RING = 1 << 16;   // bytes of the ring; the header holds written, read, ended
const YIELDMS = 4;      // at most this long between two turns of the event loop
const ENGINENAME = 'qchess-engine';
const here = self.location.href.replace(/[^/]*$/, '');

function start(script, stdin, send, done) {
  importScripts(here + script + '.js');
  self.qchessEngine({
    locateFile: (file) => here + file,
    print: send,
    printErr: send,
    onExit: done,
    stdin,
  });
}

// ---- the engine's own worker, reading the ring ------------------------------------

function ringreader(shared) {
  const head = new Int32Array(shared, 0, 3);
  const data = new Uint8Array(shared, 12, RING);
  const available = () => Atomics.load(head, 0) - Atomics.load(head, 1);
  return {
    read(len) {
      let n;
      for (;;) {
        // Wait on the count looked at: a line written since then wakes no one
        // (the notify came before the wait), but the wait sees the new count.
        const written = Atomics.load(head, 0);
        n = written - Atomics.load(head, 1);
        if (n > 0 || Atomics.load(head, 2) !== 0) break;
        Atomics.wait(head, 0, written);
      }
      n = Math.min(n, len);
      const from = Atomics.load(head, 1);
      const bytes = new Uint8Array(n);
      for (let i = 0; i < n; ++i) bytes[i] = data[(from + i) % RING];
      Atomics.store(head, 1, from + n);
      return bytes;
    },
    waiting: () => (available() > 0 || Atomics.load(head, 2) !== 0 ? 1 : 0),
  };
}

function enginethread() {
  self.onmessage = (e) => {
    self.onmessage = null;
    start('qchess-engine', ringreader(e.data), (line) => self.postMessage(line),
      () => self.postMessage({ exited: true }));
  };
}

// ---- the worker the page talks to, with the engine in a worker behind it ----------

function relay() {
  const shared = new SharedArrayBuffer(12 + RING);
  const head = new Int32Array(shared, 0, 3);
  const data = new Uint8Array(shared, 12, RING);
  const encoder = new TextEncoder();
  let pending = [];
  const flush = () => {
    while (pending.length > 0) {
      const bytes = pending[0];
      const written = Atomics.load(head, 0);
      if (written - Atomics.load(head, 1) + bytes.length > RING) {
        setTimeout(flush, 1);  // the engine takes its input in its own time
        return;
      }
      for (let i = 0; i < bytes.length; ++i) data[(written + i) % RING] = bytes[i];
      Atomics.store(head, 0, written + bytes.length);
      Atomics.notify(head, 0);
      pending.shift();
    }
  };
  const engine = new Worker(self.location.href, { name: ENGINENAME });
  engine.onmessage = (e) => {
    if (typeof e.data === 'string') {
      self.postMessage(e.data);
    } else {
      engine.terminate();
      self.close();
    }
  };
  engine.onerror = (e) => { throw new Error(e.message); };
  engine.postMessage(shared);
  self.onmessage = (e) => {
    pending.push(encoder.encode(String(e.data) + '\n'));
    if (pending.length === 1) flush();
  };
}

// ---- the worker the page talks to, with the engine in it (Asyncify) ---------------

function inplace() {
  const encoder = new TextEncoder();
  let queue = new Uint8Array(0);
  let reader = null;  // the engine's read, asleep until a line comes
  let lastturn = performance.now();
  const channel = new MessageChannel();
  let turns = [];
  channel.port1.onmessage = () => {
    lastturn = performance.now();
    const t = turns;
    turns = [];
    for (const f of t) f();
  };
  const take = (len) => {
    const bytes = queue.slice(0, len);
    queue = queue.subarray(bytes.length);
    return bytes;
  };
  const stdin = {
    read(len, wake) {
      if (queue.length > 0) wake(take(len));
      else reader = () => wake(take(len));
    },
    waiting: () => (queue.length > 0 ? 1 : 0),
    due: () => performance.now() - lastturn >= YIELDMS,
    yieldturn(then) {
      turns.push(then);
      channel.port2.postMessage(0);
    },
  };
  self.onmessage = (e) => {
    const bytes = encoder.encode(String(e.data) + '\n');
    const joined = new Uint8Array(queue.length + bytes.length);
    joined.set(queue);
    joined.set(bytes, queue.length);
    queue = joined;
    if (reader !== null) {
      const r = reader;
      reader = null;
      r();
    }
  };
  start('qchess-engine-async', stdin, (line) => self.postMessage(line), () => self.close());
}

if (self.name === ENGINENAME) enginethread();
else if (self.crossOriginIsolated) relay();
else inplace();
