// An analysis session as a JavaScript GUI runs one, through npm's node-uci:
// the options listed, MultiPV lines while it thinks, stop, a depth search
// with three lines, and a mate score.
//   node analysis_test.mjs BINARY MODULES
import { nodeuci, tally, check, MOVE } from './nodeuci.mjs';

const [binary, modules] = process.argv.slice(2);
const { Engine } = nodeuci(modules);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const engine = new Engine(binary);
const timer = setTimeout(() => { console.log('FAIL: the session hung'); process.exit(1); }, 60000);
await engine.init();
for (const name of ['Hash', 'Clear Hash', 'Threads', 'Ponder', 'MultiPV', 'Move Overhead', 'UCI_AnalyseMode'])
  check(engine.options.has(name), `option ${name} listed`, [...engine.options.keys()]);
const hash = engine.options.get('Hash');
check(hash && hash.type === 'spin' && hash.min === hash.max, 'Hash is a spin of one value', hash);
await engine.setoption('Hash', hash ? hash.default : '31');
await engine.setoption('Threads', '1');
await engine.setoption('Move Overhead', '50');
await engine.setoption('MultiPV', '3');
await engine.setoption('UCI_AnalyseMode', 'true');
await engine.isready();

// Analysis until stop: three lines a depth.
await engine.position('r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8');
const seen = [];
const emitter = engine.goInfinite();
emitter.on('data', (d) => seen.push(d));
await sleep(1500);
const before = Date.now();
const stopped = await engine.stop();
check(Date.now() - before < 500, 'stop answered at once', Date.now() - before);
check(MOVE.test(stopped.bestmove), 'a bestmove after stop', stopped);
const lines = seen.filter((d) => d.multipv !== undefined && d.score !== undefined);
const depths = new Set(lines.map((d) => d.depth));
check(depths.size >= 3, 'several depths analysed', [...depths]);
for (const depth of depths) {
  const at = lines.filter((d) => d.depth === depth);
  check(at.map((d) => d.multipv).join() === '1,2,3', `multipv 1, 2, 3 at depth ${depth}`, at);
  const firsts = at.map((d) => d.pv.split(' ')[0]);
  check(new Set(firsts).size === 3, `three different moves at depth ${depth}`, firsts);
}

// A depth search: bestmove is line 1's move.
await engine.isready();
const result = await engine.go({ depth: 4 });
const last = result.info.filter((d) => d.depth === 4 && d.multipv !== undefined);
check(last.length === 3, 'three lines at depth 4', result.info);
check(last.length > 0 && last[0].pv.split(' ')[0] === result.bestmove, 'bestmove is line 1', result);
for (let i = 1; i < last.length; i++)
  check(last[i].score.unit !== 'cp' || last[i - 1].score.unit !== 'cp' || last[i].score.value <= last[i - 1].score.value,
    'lines best first', last);

// A mate in two for the side to move.
await engine.setoption('MultiPV', '1');
await engine.ucinewgame();
await engine.position('r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 10');
const mate = await engine.go({ depth: 5 });
const mates = mate.info.filter((d) => d.score && d.score.unit === 'mate');
check(mates.length > 0 && mates[mates.length - 1].score.value > 0, 'a mate score for the mating side', mate.info);
check(MOVE.test(mate.bestmove), 'a bestmove in the mate position', mate);

await engine.quit();
clearTimeout(timer);
console.log(`${tally.passed} passed, ${tally.failed} failed`);
process.exit(tally.failed ? 1 : 0);
