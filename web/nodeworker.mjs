// Runs qchess-worker.js in node as a browser would run it: a worker_threads
// thread with the few Web Worker globals the script uses (self, postMessage,
// onmessage, importScripts, Worker, MessageChannel, close, crossOriginIsolated
// and fetch of the wasm beside it).
import { Worker as NodeWorker } from 'node:worker_threads';
import { fileURLToPath, pathToFileURL } from 'node:url';

const boot = `
const { parentPort, workerData, Worker: NodeWorker } = require('node:worker_threads');
const fs = require('node:fs');
const vm = require('node:vm');
const { fileURLToPath } = require('node:url');
const boot = workerData.boot;
globalThis.self = globalThis;
self.name = workerData.name;
self.crossOriginIsolated = workerData.isolated;
self.location = { href: workerData.url };
self.postMessage = (m) => parentPort.postMessage(m);
parentPort.on('message', (m) => self.onmessage && self.onmessage({ data: m }));
self.close = () => process.exit(0);
self.importScripts = (...urls) => {
  for (const u of urls) vm.runInThisContext(fs.readFileSync(fileURLToPath(u), 'utf8'), { filename: u });
};
self.fetch = async (u) => new Response(fs.readFileSync(fileURLToPath(u)),
  { headers: { 'Content-Type': 'application/wasm' } });
// Node drains a port's messages in one go, up to a thousand, before other
// input: the engine's turns of the event loop would starve the posted lines.
// A browser's channel posts a task.
self.MessageChannel = class {
  constructor() {
    this.port1 = { onmessage: null };
    this.port2 = { postMessage: (data) => setImmediate(() => this.port1.onmessage({ data })) };
  }
};
self.Worker = class {
  constructor(url, opts) {
    this.w = new NodeWorker(boot, { eval: true,
      workerData: { boot, url, name: (opts && opts.name) || '', isolated: self.crossOriginIsolated } });
    this.w.on('message', (m) => this.onmessage && this.onmessage({ data: m }));
    this.w.on('error', (e) => this.onerror && this.onerror(e));
  }
  postMessage(m) { this.w.postMessage(m); }
  terminate() { this.w.terminate(); }
};
self.importScripts(workerData.url);
`;

// A Worker over file (the path of qchess-worker.js); isolated picks the shared
// ring when true, Asyncify when false. Adds an 'exit' event.
export function nodeworker(file, isolated) {
  const url = pathToFileURL(file).href;
  return new NodeWorker(boot, { eval: true, workerData: { boot, url, name: '', isolated } });
}
export { fileURLToPath };
