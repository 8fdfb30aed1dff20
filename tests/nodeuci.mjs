// What the node-uci sessions share: the module from the scratch
// installation, a tally of checks and the form of a move.
import { createRequire } from 'node:module';
import path from 'node:path';

export function nodeuci(modules) {
  const require = createRequire(path.join(modules, 'node_modules', 'x.js'));
  return require('node-uci');
}

export const tally = { passed: 0, failed: 0 };
export function check(ok, what, detail) {
  if (ok) { tally.passed++; return; }
  tally.failed++;
  console.log(`FAIL: ${what}${detail === undefined ? '' : ': ' + JSON.stringify(detail)}`);
}
export const MOVE = /^[a-h][1-8][a-h][1-8][qrbn]?$/;
