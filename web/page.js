// The page: a game against qchess, its analysis and its review; the
// controls and the view. The game record is game.js, the engine session
// engine.js; this file reads both and draws. chessground draws the board.
import { Chessground } from './lib/chessground.min.js';
import * as engine from './engine.js';
import {
  START, rec, setrecord, control, newrecord, node, mainline, endid, path, onmainline, ply, turnat, startturn, other,
  chessat, addnode, storerecord, storedrecord, inprogress, ruleresult, canmate, mainucis, reviewfits, reviewat, moveno,
  pgn, readpgn, fromgame, gamelabel, headers, setopenings, openingat,
} from './game.js';
import { Game, readfen } from './rules.js';
import { position960, random960, number960 } from './chess960.js';
import * as learn from './learn.js';

const $ = (id) => document.getElementById(id);
const SETTINGS = ['mode', 'side', 'variant', 'strength', 'tc', 'movetime', 'multipv', 'reviewtime'];
const STORE = 'qchess-settings';
// The draw rule: from this move on, qchess takes a draw when its score is at most this for itself.
const DRAWMOVE = 30;
const DRAWCP = 30;

let cur = null;          // chess.js at the record's cursor
let orientation = 'white';
let shown = { fen: '', lines: [], stats: {} };  // engine output, only ever about shown.fen
let lastscore = null;    // the latest score of the search under way, White's view
let stopped = false;     // the player pressed Stop
let hint = null;         // { fen, uci }
let reviewjob = null;    // { controller, analyser }
let checking = null;     // a move of the player's practice the engine judges: { ply, uci, fen, id }
let clockrun = null;     // { side, since } while a clock runs
let lastsave = 0;
const trace = Object.assign(engine.trace, { flags: [], plays: [] });

// ---- settings ----------------------------------------------------------------------------

function loadsettings() {
  let saved = {};
  try { saved = JSON.parse(localStorage.getItem(STORE)) || {}; } catch { saved = {}; }
  for (const k of SETTINGS) if (saved[k] !== undefined && [...$(k).options].some((o) => o.value === saved[k])) $(k).value = saved[k];
  $('sound').checked = saved.sound !== false;
  orientation = saved.orientation === 'black' || saved.orientation === 'white' ? saved.orientation
    : $('side').value === 'black' ? 'black' : 'white';
}

function savesettings() {
  const s = { orientation, sound: $('sound').checked };
  for (const k of SETTINGS) s[k] = $(k).value;
  localStorage.setItem(STORE, JSON.stringify(s));
}

const analysing = () => $('mode').value === 'analyse';
const humancolour = () => ({ white: 'w', black: 'b' })[$('side').value] || '';

// ---- the record at the cursor ----------------------------------------------------------------

function setcursor(id) {
  if (!rec.nodes[id]) return;
  rec.cursor = id;
  cur = chessat(id);
}

// The running clock is saved as it stands now; the record's own clock keeps
// the time at the start of the run (folding it in would count the run twice).
function saverecord() {
  const saved = clockrun ? { ...rec, clock: { ...rec.clock, [clockrun.side]: remaining(clockrun.side) } } : rec;
  lastsave = performance.now();
  storerecord(saved);
}

let saving = false;
function savesoon() {
  if (saving) return;
  saving = true;
  setTimeout(() => { saving = false; saverecord(); }, 0);
}

function loadrecord() {
  const r = storedrecord();
  if (!r) return false;
  try {
    setrecord(r);
    setcursor(r.nodes[r.cursor] ? r.cursor : 0);
    return true;
  } catch {
    return false;
  }
}

function finish(result, termination) {
  rec.result = result;
  rec.termination = termination;
  stopclock();
  sound('end');
  saverecord();
}

// Adds the move at the cursor (or goes to it where it is there already).
function addmove(uci) {
  const at = rec.cursor;
  const atend = at === endid();
  const added = addnode(at, uci);
  if (!added) return false;
  const { id, move: m } = added;
  if (!analysing() && atend) tickclock(m.color, id);
  setcursor(id);
  if (onmainline(id) && id === endid() && rec.result === '*') {
    const r = ruleresult(cur);
    if (r) finish(r.result, r.termination);
  }
  sound(m.san.includes('+') || m.san.includes('#') ? 'check' : m.captured ? 'capture' : 'move');
  if (rec.review && !reviewfits()) rec.review = null;
  hint = null;
  // Saved in the next turn: the engine's go goes first.
  savesoon();
  return true;
}

// Takes the main line back to the node id: its clocks, no result.
function truncate(id) {
  const n = node(id);
  n.children = [];
  rec.result = '*';
  rec.termination = '';
  if (n.clock) rec.clock = { ...n.clock };
  setcursor(id);
  if (rec.review && !reviewfits()) rec.review = null;
  restartclock();
  saverecord();
}

// ---- clocks ----------------------------------------------------------------------------------

const clocked = () => !!rec.tc.base;
function remaining(side) {
  if (!rec.clock) return 0;
  const t = rec.clock[side];
  return clockrun && clockrun.side === side ? t - (performance.now() - clockrun.since) : t;
}

// The clock runs for the side to move at the end of the main line, once White has moved.
function restartclock() {
  clockrun = null;
  if (!clocked() || analysing() || rec.result !== '*' || mainline().length === 0) return;
  const c = chessat(endid());
  if (c.isGameOver()) return;
  clockrun = { side: c.turn(), since: performance.now() };
}

function stopclock() {
  if (clockrun) rec.clock = { ...rec.clock, [clockrun.side]: remaining(clockrun.side) };
  clockrun = null;
}

// A move by side at the end of the main line: its time taken, the increment added.
function tickclock(side, id) {
  if (!clocked()) return;
  let t = remaining(side);
  if (clockrun && clockrun.side === side && t <= 0) return;
  const tc = rec.tc;
  t += tc.inc;
  const moved = path(id).filter((i) => (ply(i) % 2 === 1) === (startturn() === side)).length;
  if (tc.moves && moved % tc.moves === 0) t += tc.base;
  rec.clock = { ...rec.clock, [side]: Math.max(0, Math.round(t)) };
  node(id).clock = { ...rec.clock };
  clockrun = { side: other(side), since: performance.now() };
}

function movestogo(side) {
  const tc = rec.tc;
  if (!tc.moves) return 0;
  const moved = mainline().filter((i) => (ply(i) % 2 === 1) === (startturn() === side)).length;
  return tc.moves - (moved % tc.moves);
}

// The side that did not flag can still mate, or the game is drawn.
function checkflag() {
  if (!clockrun || remaining(clockrun.side) > 0) return false;
  const side = clockrun.side;
  rec.clock = { ...rec.clock, [side]: 0 };
  clockrun = null;
  trace.flags.push({ side, engine: side !== humancolour() });
  const name = side === 'w' ? 'White' : 'Black';
  if (canmate(other(side))) finish(side === 'w' ? '0-1' : '1-0', `${name} lost on time`);
  else finish('1/2-1/2', `${name} ran out of time; no mating material: draw`);
  stopsearch();
  update();
  return true;
}

function clocktext(ms) {
  const t = Math.max(0, ms);
  if (t < 10000) return `${Math.floor(t / 60000)}:${String(Math.floor(t / 1000) % 60).padStart(2, '0')}.${Math.floor(t / 100) % 10}`;
  const s = Math.ceil(t / 1000);
  const h = Math.floor(s / 3600);
  const mm = String(Math.floor(s / 60) % 60);
  return (h ? `${h}:${mm.padStart(2, '0')}` : mm) + ':' + String(s % 60).padStart(2, '0');
}

// In analysis the clocks as they stood at the position shown, where the game kept them.
function clocksat(id) {
  for (let k = id; k > 0; k = node(k).parent) if (node(k).clock) return node(k).clock;
  const first = node(0).children[0];
  return first !== undefined && node(first).clock ? node(0).clock : null;
}

function drawclocks() {
  const top = orientation === 'white' ? 'b' : 'w';
  const past = analysing() ? clocksat(rec.cursor) : null;
  for (const [el, side] of [[$('clocktop'), top], [$('clockbottom'), other(top)]]) {
    const name = rec.imported && rec.headers[side === 'w' ? 'White' : 'Black'];
    const who = (side === 'w' ? 'White' : 'Black') + (name && name !== '?' ? ` · ${name}` : analysing() || rec.imported ? '' : humancolour() === side ? ' · you' : ' · qchess');
    el.querySelector('.who').textContent = who;
    const time = el.querySelector('.time');
    if (analysing()) {
      time.textContent = past ? clocktext(past[side]) : '';
    } else if (clocked() && rec.clock) {
      time.textContent = clocktext(remaining(side));
      time.setAttribute('aria-label', `${who}: ${clocktext(remaining(side))}`);
    } else {
      time.textContent = rec.tc.id === 'fixed' ? `${$('movetime').value / 1000} s a move` : '';
    }
    el.classList.toggle('running', !!clockrun && clockrun.side === side);
    el.classList.toggle('low', clocked() && remaining(side) < 10000);
    el.dataset.side = side;
  }
}

setInterval(() => {
  if (!rec) return;
  if (checkflag()) return;
  drawclocks();
  if (clockrun && performance.now() - lastsave > 1000) saverecord();
}, 100);

// ---- sound -----------------------------------------------------------------------------------

let audio = null;
function sound(kind) {
  if (!$('sound').checked || !audio) return;
  const t = audio.currentTime;
  const tones = { move: [[520, 0, 0.06]], capture: [[330, 0, 0.09], [220, 0.02, 0.09]], check: [[880, 0, 0.08], [660, 0.09, 0.1]],
    end: [[523, 0, 0.25], [659, 0.08, 0.25], [784, 0.16, 0.35]] }[kind] || [];
  for (const [f, at, len] of tones) {
    const o = audio.createOscillator();
    const g = audio.createGain();
    o.type = kind === 'capture' ? 'triangle' : 'sine';
    o.frequency.value = f;
    g.gain.setValueAtTime(0.0001, t + at);
    g.gain.exponentialRampToValueAtTime(0.25, t + at + 0.005);
    g.gain.exponentialRampToValueAtTime(0.0001, t + at + len);
    o.connect(g).connect(audio.destination);
    o.start(t + at);
    o.stop(t + at + len + 0.02);
  }
}
// Browsers let a page make sound only after the player touched it.
const wakeaudio = () => {
  if (!audio && window.AudioContext) { try { audio = new AudioContext(); } catch { audio = null; } }
  if (audio && audio.state === 'suspended') audio.resume().catch(() => {});
};
addEventListener('pointerdown', wakeaudio, { capture: true });
addEventListener('keydown', wakeaudio, { capture: true });

// ---- the engine ------------------------------------------------------------------------------

// A crashed engine is started again by the session; a review under way ends.
function enginefailed(message, again) {
  if (reviewjob && reviewjob.analyser) reviewjob.analyser.fail(new Error(`the engine failed: ${message}`));
  setengine('failed', again ? 'Engine: failed; starting it again' : 'Engine: failed');
  $('status').textContent = `The engine failed (${message})` + (again ? '; starting it again' : '; reload the page');
}

function onbest(uci, s) {
  if (s.purpose === 'learn') { judged(lastscore); return; }
  if (s.purpose === 'play' && trace.plays.length) trace.plays.at(-1).took = Math.round(performance.now() - s.sent);
  if (s.purpose === 'hint') {
    if (s.id === rec.cursor && uci && uci !== '(none)') hint = { fen: s.fen, uci };
  } else if (s.purpose === 'play' && !analysing() && s.id === endid() && rec.result === '*') {
    if (checkflag()) return;
    const before = endid();
    if (rec.cursor !== before) setcursor(before);
    if (addmove(uci)) {
      if (lastscore) node(rec.cursor).eval = lastscore;
      newposition();
      // The player's premove, if any, once the board shows the engine's move.
      setTimeout(() => board.playPremove(), 0);
    }
  }
}

// The options for a purpose: the session sends what changed.
function options(purpose) {
  const full = purpose !== 'play' || $('strength').value === 'full';
  const o = { UCI_LimitStrength: !full };
  if (!full) o.UCI_Elo = $('strength').value;
  o.MultiPV = purpose === 'analyse' ? $('multipv').value : 1;
  o.UCI_AnalyseMode = purpose === 'analyse';
  o.UCI_Chess960 = !!rec.chess960;
  if (engine.hasoption('Search')) o.Search = 'Full';
  return o;
}

// Ends the search under way; its bestmove is then ignored.
function stopsearch() {
  engine.compute(null);
}

function positioncommand(id) {
  const moves = path(id).map((i) => node(i).uci).join(' ');
  return `position fen ${rec.start}` + (moves ? ` moves ${moves}` : '');
}

function playcommand() {
  if (!clocked()) return `go movetime ${$('movetime').value}`;
  const w = Math.max(1, Math.round(remaining('w')));
  const b = Math.max(1, Math.round(remaining('b')));
  const side = turnat(endid());
  const mtg = movestogo(side);
  return `go wtime ${w} btime ${b} winc ${rec.tc.inc} binc ${rec.tc.inc}` + (mtg ? ` movestogo ${mtg}` : '');
}

const enginetomove = () => !analysing() && rec.result === '*' && turnat(endid()) !== humancolour()
  && !chessat(endid()).isGameOver();

// The search that fits the page as it is now.
function wanted() {
  if (reviewjob) return null;
  if (checking) return { purpose: 'learn', id: checking.id };
  // The engine's lines would give the answer away.
  if (practising()) return null;
  if (analysing()) {
    if ($('analyse').dataset.on === '1' && !cur.isGameOver()) return { purpose: 'analyse', id: rec.cursor };
    return null;
  }
  if (enginetomove()) return { purpose: 'play', id: endid() };
  if (hint === 'asked') return { purpose: 'hint', id: rec.cursor };
  return null;
}

const reviewgo = () => { const o = reviewoptions(); return o.depth ? `go depth ${o.depth}` : `go movetime ${o.movetime}`; };
const GO = { analyse: 'go infinite', play: playcommand, hint: 'go movetime 1000', learn: reviewgo };

function work(w) {
  const { purpose, id } = w;
  // A practice move is judged in the position after it.
  const fen = purpose === 'learn' ? checking.fen : node(id).fen;
  const position = positioncommand(id) + (purpose === 'learn' ? `${path(id).length ? '' : ' moves'} ${checking.uci}` : '');
  return {
    purpose, id, fen, key: `${purpose}/${id}/${fen}`, options: options(purpose),
    position, go: GO[purpose], oninfo, onbest,
    onstart: (s) => {
      lastscore = null;
      stopped = false;
      // The engine's clock starts when its move is asked of it: the page's own
      // work since the last move is nobody's time.
      if (purpose === 'play') {
        if (clockrun && !clockrun.asked) {
          clockrun.since = Math.max(clockrun.since, performance.now());
          clockrun.asked = true;
        }
        playstarted = true;
        trace.plays.push({ go: s.command, took: 0 });
      }
    },
  };
}

let playstarted = false;
// The search first (the engine's clock may be running), then the page.
function update() {
  playstarted = false;
  if (engine.isready()) {
    const w = wanted();
    engine.compute(w && work(w));
  }
  // With the engine's clock running, the page draws in the next frame, so that
  // a quick bestmove is not kept waiting behind the drawing.
  if (playstarted && !document.hidden) drawsoon();
  else draw();
}

let drawing = 0;
function drawsoon() {
  if (!drawing) drawing = requestAnimationFrame(() => { drawing = 0; draw(); });
}

// ---- thinking lines --------------------------------------------------------------------------

function field(words, name) {
  const i = words.indexOf(name);
  return i < 0 ? undefined : words[i + 1];
}

// Engine output belongs to one position; any other shown clears it.
function newposition() {
  if (shown.fen !== cur.fen()) shown = { fen: cur.fen(), lines: [], stats: {} };
}

function oninfo(line, search) {
  const w = line.split(' ');
  // Between finished depths the engine's progress lines (current move, nodes) keep the readout moving.
  // (The engine names the move it searches several times a second, its nodes once a second.)
  if (!line.includes(' pv ')) {
    const nodes = Number(field(w, 'nodes')) || 0;
    const currmove = field(w, 'currmove');
    if (!nodes && !currmove) return;
    const depth = Number(field(w, 'depth')) || undefined;
    if (search.purpose === 'analyse' && shown.fen === search.fen) {
      const s = { ...shown.stats };
      if (depth) s.depth = depth;
      if (nodes) { s.nodes = nodes; s.nps = Number(field(w, 'nps')) || s.nps; }
      if (currmove) s.currmove = { uci: currmove, n: Number(field(w, 'currmovenumber')) || 0 };
      shown.stats = s;
      drawstats();
    }
    if (nodes) drawengine({ ...shown.stats, nodes, depth: depth || shown.stats.depth });
    return;
  }
  const pv = w.slice(w.indexOf('pv') + 1);
  const k = Number(field(w, 'multipv') || 1);
  const cp = field(w, 'cp');
  const mate = field(w, 'mate');
  // Scores are the side to move's; everything on the page is White's.
  const sign = search.fen.split(' ')[1] === 'w' ? 1 : -1;
  const score = mate !== undefined ? { mate: sign * Number(mate) } : { cp: sign * Number(cp) };
  const depth = Number(field(w, 'depth'));
  if (k === 1) lastscore = { ...score, depth };
  const stats = { depth, nodes: Number(field(w, 'nodes') || 0), nps: Number(field(w, 'nps') || 0) };
  if (search.purpose !== 'analyse') { drawengine(stats); return; }
  if (shown.fen !== search.fen) shown = { fen: search.fen, lines: [], stats: {} };
  shown.lines[k - 1] = { score, pv, san: sanline(search.fen, pv) };
  shown.stats = { ...stats, score: shown.lines[0] && shown.lines[0].score };
  if (k === 1 && search.id === rec.cursor && depth >= 8) node(search.id).eval = { ...score, depth };
  drawthinking();
  drawengine(stats);
}

function sanline(fen, pv) {
  const c = new Game(fen, rec.chess960);
  const out = [];
  for (const u of pv) {
    try { out.push(c.move(u).san); } catch { break; }
  }
  return out;
}

function scoretext(s) {
  if (!s) return '–';
  if (s.mate !== undefined) return '#' + s.mate;
  return (s.cp > 0 ? '+' : '') + (s.cp / 100).toFixed(2);
}

const nodestext = (n) => (n >= 1e6 ? (n / 1e6).toFixed(1) + ' M' : Math.round(n / 1000) + ' k');

function drawstats() {
  const s = shown.fen === cur.fen() && !practising() ? shown.stats : {};
  const searching = s.currmove ? ` · ${sanline(shown.fen, [s.currmove.uci])[0] || s.currmove.uci}${s.currmove.n ? ` (${s.currmove.n})` : ''}` : '';
  $('stats').textContent = `depth ${s.depth || '–'} · score ${scoretext(s.score)} · ${s.nodes ? nodestext(s.nodes) + ' nodes' : '– nodes'} · ${s.nps ? Math.round(s.nps / 1000) : '–'} kn/s${searching}`;
}

function drawthinking() {
  const mine = shown.fen === cur.fen() && !practising();
  const s = mine ? shown.stats : {};
  const lines = mine ? shown.lines.filter(Boolean) : [];
  drawstats();
  board.setAutoShapes(shapes());
  $('lines').replaceChildren(...lines.map((l, i) => {
    const li = document.createElement('li');
    const b = document.createElement('button');
    b.type = 'button';
    b.textContent = `${scoretext(l.score)}  ${l.san.join(' ')}`;
    b.setAttribute('aria-label', `Play line ${i + 1}: ${l.san[0] || ''}`);
    b.onclick = () => { if (l.pv[0] && shown.fen === cur.fen()) usermove(l.pv[0]); };
    li.append(b);
    return li;
  }));
  const sc = s.score;
  const white = sc === undefined ? 50 : sc.mate !== undefined ? (sc.mate > 0 ? 100 : 0) : 50 + 50 * Math.tanh(sc.cp / 600);
  $('evalfill').style.height = `${white}%`;
  $('evalbar').classList.toggle('unknown', sc === undefined);
  $('evalbar').setAttribute('aria-valuenow', String(Math.round(white)));
  $('evalbar').setAttribute('aria-valuetext', sc === undefined ? 'no score yet' : scoretext(sc));
}

function setengine(state, text) {
  const e = $('enginestate');
  e.dataset.state = state;
  e.textContent = text;
}

function drawengine(stats) {
  if (!engine.isready()) { if ($('enginestate').dataset.state !== 'failed') setengine('loading', 'Engine: loading'); return; }
  if (reviewjob) { setengine('reviewing', 'Engine: reviewing the game'); return; }
  const search = engine.current();
  if (search || engine.stopping()) {
    const what = search ? { play: 'thinking', analyse: 'analysing', hint: 'looking for a hint' }[search.purpose] : 'stopping';
    const n = stats && stats.nodes ? ` · depth ${stats.depth} · ${nodestext(stats.nodes)} nodes` : '';
    setengine('thinking', `Engine: ${what}${n}`);
    return;
  }
  setengine(stopped ? 'stopped' : 'waiting', stopped ? 'Engine: stopped' : 'Engine: waiting');
}

function drawlevel() {
  const level = $('strength').value === 'full' ? 'full strength' : `Elo ${$('strength').value}`;
  $('level').textContent = analysing()
    ? `Analysis at full strength (the play level, ${level}, applies to play only)`
    : `Play at ${level}; analysis and review at full strength`;
}

// ---- the board -------------------------------------------------------------------------------

const board = Chessground($('board'), {
  movable: { free: false, showDests: true, events: { after: (from, to) => boardmove(from, to) } },
  premovable: { enabled: true },
  animation: { duration: 150 },
  drawable: { enabled: true },
});

function draw() {
  if (!rec) return;
  if (drawing) { cancelAnimationFrame(drawing); drawing = 0; }
  const n = node(rec.cursor);
  const colour = cur.turn() === 'w' ? 'white' : 'black';
  const over = rec.result !== '*' && onmainline(rec.cursor) && rec.cursor === endid();
  const human = humancolour();
  let movable;
  if (reviewjob || checking) movable = { color: undefined, dests: new Map() };
  else if (practising()) movable = { color: colour, dests: cur.dests() };
  else if (analysing()) movable = { color: colour, dests: cur.dests() };
  else if (!human || over) movable = { color: undefined, dests: new Map() };
  else movable = { color: human === 'w' ? 'white' : 'black', dests: cur.turn() === human ? cur.dests() : new Map() };
  board.set({
    fen: cur.fen(),
    orientation,
    turnColor: colour,
    check: cur.inCheck() ? colour : false,
    lastMove: n.uci ? [n.uci.slice(0, 2), n.uci.slice(2, 4)] : undefined,
    movable,
  });
  board.setAutoShapes(shapes());
  document.body.classList.toggle('flipped', orientation === 'black');
  $('fen').value = cur.fen();
  $('boardtext').textContent = boardtext();
  $('board').setAttribute('aria-label', `Board, ${orientation} at the bottom; type moves in the field Your move`);
  $('shredder').hidden = !rec.chess960;
  $('shredder').textContent = rec.chess960 ? `Shredder-FEN: ${cur.shredder()}` : '';
  $('pgn').value = pgn();
  $('analyse').textContent = $('analyse').dataset.on === '1' ? 'Analysis on' : 'Analyse';
  $('analyse').setAttribute('aria-pressed', $('analyse').dataset.on === '1' ? 'true' : 'false');
  $('status').textContent = statustext();
  $('resign').disabled = $('draw').disabled = analysing() || !human || rec.result !== '*' || !!reviewjob;
  $('hint').disabled = analysing() || !human || rec.result !== '*' || cur.turn() !== human || !!reviewjob;
  $('review').disabled = !!reviewjob || mainline().length === 0;
  $('savereview').disabled = !rec.review;
  $('promote').disabled = $('deletevar').disabled = !analysing() || variationat(rec.cursor) < 0 || !!reviewjob;
  document.body.dataset.state = over || cur.isGameOver() ? 'over' : engine.current() ? 'thinking' : 'waiting';
  drawthinking();
  drawengine(shown.stats);
  drawlevel();
  drawclocks();
  drawlist();
  drawreview();
  drawlearn();
}

function shapes() {
  const out = [];
  // The analysis's lines: the best as a strong arrow, the others fainter.
  if (analysing() && shown.fen === cur.fen() && !practising()) {
    shown.lines.forEach((l, i) => {
      const u = l && l.pv[0];
      if (u && u.length >= 4) out.push({ orig: u.slice(0, 2), dest: u.slice(2, 4), brush: i === 0 ? 'blue' : 'paleGrey', ...(i ? { modifiers: { lineWidth: 7 } } : {}) });
    });
  }
  if (hint && hint !== 'asked' && hint.fen === cur.fen()) out.push({ orig: hint.uci.slice(0, 2), dest: hint.uci.slice(2, 4), brush: 'blue' });
  if (practising() && rec.learn.shape) out.push(rec.learn.shape);
  const r = practising() ? null : reviewat(rec.cursor);
  if (r && r.mark && r.best) out.push({ orig: r.best.slice(0, 2), dest: r.best.slice(2, 4), brush: 'green' });
  return out;
}

function statustext() {
  if (!engine.isready()) return 'Loading the engine…';
  if (reviewjob) return 'Reviewing the game…';
  if (rec.result !== '*' && rec.cursor === endid()) return `${rec.termination} (${rec.result})`;
  const r = ruleresult(cur);
  if (r) return `${r.termination} (${r.result})`;
  // Practice speaks in the status too: on a phone its panel is below the board.
  if (rec.learn && rec.learn.on && rec.learn.text) return rec.learn.text;
  const mover = cur.turn() === 'w' ? 'White' : 'Black';
  if (analysing()) return `Analysis: ${mover} to move`;
  if (rec.cursor !== endid()) return `Move ${Math.ceil(ply(rec.cursor) / 2)} of the game shown; » for the game`;
  if (rec.result !== '*') return `${rec.termination} (${rec.result})`;
  if (enginetomove()) return `qchess is thinking (${mover})`;
  // The engine's reply, said: the board alone does not tell a screen reader.
  const last = endid() ? node(endid()) : null;
  const human = humancolour();
  if (last && human && turnat(endid()) === human) return `qchess played ${moveno(endid(), true).replace('…', '...')} ${last.san}; your move (${mover})`;
  return `Your move (${mover})`;
}

// The position in words, for a screen reader: the pieces of each side by square.
const PIECENAMES = { k: 'king', q: 'queen', r: 'rook', b: 'bishop', n: 'knight', p: 'pawn' };
function boardtext() {
  const sides = { w: [], b: [] };
  for (const r of '87654321') for (const f of 'abcdefgh') {
    const p = cur.get(f + r);
    if (p) sides[p.color].push(`${PIECENAMES[p.type]} ${f}${r}`);
  }
  return `${cur.turn() === 'w' ? 'White' : 'Black'} to move. White: ${sides.w.join(', ')}. Black: ${sides.b.join(', ')}.`;
}

// ---- moves from the player -------------------------------------------------------------------

async function boardmove(from, to) {
  const piece = cur.get(from);
  let promo = '';
  if (piece && piece.type === 'p' && (to[1] === '8' || to[1] === '1')) {
    promo = await pickpromotion(piece.color, to);
    if (!promo) { draw(); return; }
  }
  if (!(await usermove(from + to + promo))) draw();
}

async function usermove(given) {
  if (reviewjob) return false;
  const uci = cur.legal(given);
  if (!uci) return false;
  if (practising()) { tryhere(uci); return true; }
  if (!analysing()) {
    if (humancolour() !== cur.turn()) return false;
    if (rec.cursor !== endid()) {
      const same = node(rec.cursor).children[0];
      if (!(same !== undefined && node(same).uci === uci && node(same).children.length === 0)) {
        if (!(await ask('Take back the later moves and play this move instead?'))) return false;
        truncate(rec.cursor);
      }
    } else if (rec.result !== '*') return false;
  }
  if (!addmove(uci)) return false;
  newposition();
  update();
  return true;
}

// The picker over the board: four pieces in the file of the square, from it towards the centre.
function pickpromotion(colour, to) {
  return new Promise((resolve) => {
    const wrap = document.createElement('div');
    wrap.className = 'cg-wrap promo';
    wrap.setAttribute('role', 'dialog');
    wrap.setAttribute('aria-label', 'Promote to');
    const file = to.charCodeAt(0) - 97;
    const top = (to[1] === '8') === (orientation === 'white');
    const x = orientation === 'white' ? file : 7 - file;
    const done = (role) => { wrap.remove(); removeEventListener('keydown', key, true); resolve(role); };
    const key = (e) => { if (e.key === 'Escape') { e.preventDefault(); done(''); } };
    [['q', 'queen'], ['n', 'knight'], ['r', 'rook'], ['b', 'bishop']].forEach(([r, role], i) => {
      const b = document.createElement('button');
      b.type = 'button';
      b.className = 'promopiece';
      b.dataset.role = r;
      b.setAttribute('aria-label', `Promote to ${role}`);
      b.style.left = `${x * 12.5}%`;
      b.style.top = `${(top ? i : 7 - i) * 12.5}%`;
      const p = document.createElement('piece');
      p.className = `${role} ${colour === 'w' ? 'white' : 'black'}`;
      b.append(p);
      b.onclick = (e) => { e.stopPropagation(); done(r); };
      wrap.append(b);
    });
    wrap.onclick = () => done('');
    addEventListener('keydown', key, true);
    $('board').parentElement.append(wrap);
    wrap.querySelector('button').focus();
  });
}

// A question in the page; resolves true for yes.
function ask(text) {
  const d = $('ask');
  $('asktext').textContent = text;
  return new Promise((resolve) => {
    d.onclose = () => resolve(d.returnValue === 'yes');
    d.returnValue = '';
    d.showModal();
  });
}

// ---- the move list ---------------------------------------------------------------------------

function movebutton(id) {
  const n = node(id);
  const b = document.createElement('button');
  b.type = 'button';
  b.className = 'move';
  b.dataset.id = String(id);
  const r = reviewat(id);
  const glyphs = (n.nags || []).map((g) => NAGGLYPH[g] || '').join('');
  b.textContent = n.san + glyphs + (r && r.mark ? r.mark : '');
  if (r && r.mark) b.classList.add(`mark${r.mark.length === 1 ? 'mistake' : r.mark === '??' ? 'blunder' : 'inaccuracy'}`);
  if (id === rec.cursor) { b.classList.add('current'); b.setAttribute('aria-current', 'true'); }
  b.onclick = () => go_to(id);
  return b;
}

const NAGGLYPH = { 1: '!', 2: '?', 3: '!!', 4: '??', 5: '!?', 6: '?!' };
function span(cls, text) {
  const s = document.createElement('span');
  s.className = cls;
  s.textContent = text;
  return s;
}
// A comment as the list shows it: its commands ([%clk …], [%eval …]) left out.
const commenttext = (c) => String(c).replace(/\[%[^\]]*\]/g, '').trim();
function comments(box, list) {
  let any = false;
  for (const c of list || []) {
    const t = commenttext(c);
    if (t) { box.append(span('comment', t)); any = true; }
  }
  return any;
}

// The line from id on, with the other moves at each step as variations under it.
function drawline(id, box, first) {
  let force = first;
  for (let k = id; k !== undefined; k = node(k).children[0]) {
    if (comments(box, node(k).before)) force = true;
    const num = moveno(k, force);
    if (num) box.append(span('num', num));
    box.append(movebutton(k));
    for (const g of node(k).nags || []) if (!NAGGLYPH[g]) box.append(span('nag', `$${g}`));
    const said = comments(box, node(k).comments);
    const r = reviewat(k);
    if (r && r.mark && r.bestsan && !(rec.learn && rec.learn.on)) {
      const s = document.createElement('span');
      s.className = 'better';
      s.textContent = `(${r.bestsan} was better)`;
      box.append(s);
    }
    force = said || !!(r && r.mark && r.bestsan);
    const siblings = node(node(k).parent).children;
    if (siblings[0] === k && siblings.length > 1) {
      for (const v of siblings.slice(1)) {
        const div = document.createElement('div');
        div.className = 'variation';
        drawline(v, div, true);
        box.append(div);
      }
      force = true;
    }
  }
}

const position960no = () => (rec.position960 ??= number960(rec.start));

// The opening of the position shown, by the last named position of its line.
function drawopening() {
  const o = openingat(rec.cursor) || openingat();
  $('opening').textContent = o ? `${o.eco} ${o.name}` : rec.chess960 ? `Chess960${position960no() >= 0 ? ' #' + position960no() : ''}` : '';
}

function drawlist() {
  drawopening();
  const list = $('movelist');
  list.replaceChildren();
  comments(list, node(0).comments);
  const first = node(0).children[0];
  if (first !== undefined) drawline(first, list, true);
  if (rec.result !== '*') {
    const s = document.createElement('span');
    s.className = 'result';
    s.textContent = rec.result;
    list.append(s);
  }
  const c = list.querySelector('.current');
  if (c) {
    const top = c.offsetTop;  // the list is the moves' offset parent
    if (top < list.scrollTop || top > list.scrollTop + list.clientHeight - c.offsetHeight) list.scrollTop = top - list.clientHeight / 2;
  } else list.scrollTop = 0;
}

// The variation the cursor is in: its first node off the line above it, or -1 on the main line.
function variationat(id) {
  for (let k = id; k > 0; k = node(k).parent) if (node(node(k).parent).children[0] !== k) return k;
  return -1;
}

// A variation one level up: it becomes the line it branched from.
function promote() {
  const v = variationat(rec.cursor);
  if (v < 0 || !analysing()) return;
  const p = node(node(v).parent);
  p.children = [v, ...p.children.filter((k) => k !== v)];
  if (rec.review && !reviewfits()) rec.review = null;
  saverecord();
  update();
}

function deletevariation() {
  const v = variationat(rec.cursor);
  if (v < 0 || !analysing()) return;
  const parent = node(v).parent;
  node(parent).children = node(parent).children.filter((k) => k !== v);
  setcursor(parent);
  newposition();
  saverecord();
  update();
}

function go_to(id) {
  if (!rec.nodes[id] || id === rec.cursor) return;
  setcursor(id);
  newposition();
  saverecord();
  update();
}

function step(where) {
  const n = node(rec.cursor);
  if (where === 'back' && n.parent >= 0) go_to(n.parent);
  else if (where === 'forward' && n.children.length) go_to(n.children[0]);
  else if (where === 'first') go_to(0);
  else if (where === 'last') {
    let id = rec.cursor;
    if (!analysing()) id = endid();
    else while (node(id).children.length) id = node(id).children[0];
    go_to(id);
  }
}

// ---- PGN -------------------------------------------------------------------------------------

function download(text, name) {
  const a = document.createElement('a');
  a.href = URL.createObjectURL(new Blob([text + '\n'], { type: 'application/x-chess-pgn' }));
  a.download = name;
  a.click();
  setTimeout(() => URL.revokeObjectURL(a.href), 1000);
}

// ---- the review ------------------------------------------------------------------------------

// The review's modules come when first wanted (and are in the offline cache).
let reviewmods = null;
let reviewloading = null;
function loadreview() {
  reviewloading ||= Promise.all([import('./review.mjs'), import('./review-view.js')]).then(([a, b]) => {
    reviewmods = { ...a, ...b };
    return reviewmods;
  });
  return reviewloading;
}

function reviewoptions() {
  const v = $('reviewtime').value;
  return v[0] === 'd' ? { depth: Number(v.slice(1)) } : { movetime: Number(v) };
}

async function startreview() {
  if (reviewjob || mainline().length === 0) return;
  stopsearch();
  const controller = new AbortController();
  reviewjob = { controller };
  $('reviewing').hidden = false;
  $('reviewbar').value = 0;
  draw();
  // The page's search ends first; then the review has the engine.
  const session = await engine.exclusive(options('review'));
  let mods;
  try { mods = await loadreview(); } catch (err) {
    engine.release();
    reviewjob = null;
    $('reviewing').hidden = true;
    $('status').textContent = `The review could not load: ${err.message}`;
    update();
    return;
  }
  const { ucianalyser, reviewgame } = mods;
  const analyser = ucianalyser(session.send, session.subscribe);
  reviewjob.analyser = analyser;
  const moves = mainucis();
  const start = rec.start;
  // The game as PGN: the review keeps its comments and variations beside its own.
  const text = pgn();
  try {
    const review = await reviewgame(text, analyser, {
      ...reviewoptions(), signal: controller.signal,
      onprogress: (done, total) => { $('reviewbar').value = total ? done / total : 0; },
    });
    // The tree is read again from the text when wanted: it is not kept in the store.
    const { tree, comments, ...raw } = review;
    rec.review = { start, moves, ...importreview(review), raw, pgn: text };
    // The evaluations after each move join the game's.
    mainline().forEach((id, i) => { const p = review.plies[i]; if (p && p.eval && !node(id).eval) node(id).eval = p.eval; });
    saverecord();
    $('status').textContent = 'Review done';
  } catch (err) {
    if (!controller.signal.aborted) $('status').textContent = `The review failed: ${err.message}`;
  } finally {
    reviewjob = null;
    $('reviewing').hidden = true;
    // The review leaves the engine idle, its options its own.
    engine.release();
    update();
  }
}

// The review's per-ply record as the page reads it.
function importreview(review) {
  const plies = (review.plies || []).map((p) => ({ mark: p.mark || '', best: (p.best && p.best.uci) || '', bestsan: (p.best && p.best.san) || '' }));
  return { plies };
}

function drawreview() {
  const on = !!rec.review;
  $('graph').hidden = !on;
  if (!on) { $('summary').replaceChildren(); $('graph').replaceChildren(); return; }
  if (!reviewmods) { loadreview().then(() => draw(), () => {}); return; }
  const { drawgraph, drawsummary } = reviewmods;
  const raw = rec.review.raw;
  drawgraph($('graph'), raw, onmainline(rec.cursor) ? ply(rec.cursor) : -1, (p) => {
    const ids = mainline();
    go_to(p <= 0 ? 0 : ids[Math.min(p, ids.length) - 1]);
  });
  drawsummary($('summary'), raw);
}

// ---- learning from mistakes -------------------------------------------------------------------

// The position before the move practised, where the player is to find a better one.
function learnnode(ply) {
  const ids = [0, ...mainline()];
  return ids[ply - 1];
}

const practising = () => !!(rec.learn && rec.learn.on && learn.current(rec.learn) && rec.review && rec.cursor === learnnode(learn.current(rec.learn)));

function learnsay(text) {
  rec.learn.text = text;
  saverecord();
  update();
}

function learnat() {
  const ply = learn.current(rec.learn);
  rec.learn.shape = null;
  if (!ply) {
    const t = learn.tally(rec.learn);
    rec.learn.on = false;
    learnsay(`Practice done: ${t.solved} of ${t.total} found`);
    return;
  }
  setcursor(learnnode(ply));
  newposition();
  const p = rec.review.raw.plies[ply - 1];
  learnsay(`${rec.learn.at + 1} of ${rec.learn.items.length}: ${p.moveno}${p.color === 'w' ? '.' : '...'} ${p.san}${p.mark} was played. Find a better move for ${p.color === 'w' ? 'White' : 'Black'}.`);
}

function startlearning() {
  if (!rec.review || reviewjob) return;
  const side = rec.imported ? '' : rec.player ?? humancolour();
  rec.learn = learn.startlearn(rec.review.raw, side);
  if (!rec.learn) { $('status').textContent = 'No mistakes to practise'; return; }
  rec.learn.on = true;
  stopsearch();
  learnat();
}

function tryhere(uci) {
  const ply = learn.current(rec.learn);
  const verdict = learn.judge(rec.review.raw, ply, uci);
  if (verdict === 'played') { learnsay('That is the move of the game: try another.'); return; }
  if (verdict === 'best') { solved(uci); return; }
  const c = cur.clone();
  const m = c.move(uci);
  checking = { ply, uci, fen: c.fen(), id: rec.cursor, san: m.san };
  learnsay(`Checking ${m.san}…`);
}

function judged(score) {
  const ch = checking;
  checking = null;
  if (!ch || learn.current(rec.learn) !== ch.ply) { update(); return; }
  if (reviewmods && learn.accepts(rec.review.raw, ch.ply, score, reviewmods.evalchance)) solved(ch.uci, ch.san);
  else {
    rec.learn.shape = { orig: ch.uci.slice(0, 2), dest: ch.uci.slice(2, 4), brush: 'red' };
    learnsay(`${ch.san} is not good enough: try again, or ask for a hint.`);
  }
}

function solved(uci, san) {
  const ply = learn.current(rec.learn);
  const best = rec.review.raw.plies[ply - 1].best;
  rec.learn.status[ply] = 'solved';
  rec.learn.shape = { orig: uci.slice(0, 2), dest: uci.slice(2, 4), brush: 'green' };
  learnsay(`${san || (best && best.san) || uci}: well found! Next when ready.`);
}

function learncontrols() {
  $('learnstart').onclick = startlearning;
  $('learnhint').onclick = () => {
    const ply = learn.current(rec.learn);
    const best = ply && rec.review.raw.plies[ply - 1].best;
    if (!best || !practising()) return;
    rec.learn.shape = { orig: best.uci.slice(0, 2), brush: 'yellow' };
    learnsay('Hint: the piece to move is marked.');
  };
  $('learnshow').onclick = () => {
    const ply = learn.current(rec.learn);
    const best = ply && rec.review.raw.plies[ply - 1].best;
    if (!best || !practising()) return;
    if (!rec.learn.status[ply]) rec.learn.status[ply] = 'shown';
    rec.learn.shape = { orig: best.uci.slice(0, 2), dest: best.uci.slice(2, 4), brush: 'blue' };
    learnsay(`The best move was ${best.san}.`);
  };
  $('learnretry').onclick = () => {
    const ply = learn.current(rec.learn);
    if (!ply) return;
    delete rec.learn.status[ply];
    checking = null;
    rec.learn.on = true;
    learnat();
  };
  $('learnskip').onclick = () => {
    if (!rec.learn) return;
    const ply = learn.current(rec.learn);
    checking = null;
    rec.learn.at += 1;
    if (ply && !rec.learn.status[ply]) rec.learn.status[ply] = 'skipped';
    learnat();
  };
  $('learnend').onclick = () => { if (rec.learn) { rec.learn.on = false; checking = null; learnsay(''); } };
}

function drawlearn() {
  const l = rec.learn;
  const on = !!(l && l.on);
  $('learn').hidden = !(l && (on || l.text));
  $('learntext').textContent = l ? l.text || '' : '';
  const ply = on && learn.current(l);
  $('learnskip').textContent = ply && l.status[ply] ? 'Next' : 'Skip';
  for (const id of ['learnhint', 'learnshow', 'learnretry', 'learnskip']) $(id).disabled = !on || !!checking;
  $('learnstart').disabled = !rec.review || !!reviewjob || !reviewmods;
}

// ---- controls --------------------------------------------------------------------------------

async function replace(makerecord, question) {
  if (!analysing() && inprogress() && !(await ask(question))) return;
  stopsearch();
  const r = makerecord();
  if (!r.imported) r.player = humancolour();
  setrecord(r);
  setcursor(0);
  hint = null;
  restartclock();
  newposition();
  saverecord();
  update();
}

function playerheaders() {
  const h = humancolour();
  return { White: h === 'w' ? 'You' : 'qchess', Black: h === 'b' ? 'You' : 'qchess' };
}

// A new game from the start position chosen: standard, or Chess960's by its number or at random.
function newgame() {
  if ($('variant').value !== '960') return newrecord(START, playerheaders(), $('tc').value);
  const typed = $('pos960').value.trim();
  const n = /^\d+$/.test(typed) && Number(typed) <= 959 ? Number(typed) : random960();
  const r = newrecord(position960(n), playerheaders(), $('tc').value, true);
  r.position960 = n;
  return r;
}

function setup() {
  $('newgame').onclick = () => replace(newgame, 'Abandon the game in progress and start a new one?');
  $('takeback').onclick = () => {
    if (reviewjob) return;
    stopsearch();
    if (analysing()) {
      const n = node(rec.cursor);
      if (n.parent < 0) return;
      const parent = node(n.parent);
      parent.children = parent.children.filter((k) => k !== rec.cursor);
      setcursor(n.parent);
      if (rec.review && !reviewfits()) rec.review = null;
      saverecord();
    } else {
      // Back to the last position of the main line where it was the player's move.
      const ids = [0, ...mainline()];
      let k = ids.length - 2;
      const human = humancolour();
      while (k > 0 && human && turnat(ids[k]) !== human) --k;
      if (k < 0) return;
      truncate(ids[k]);
    }
    hint = null;
    newposition();
    update();
  };
  $('flip').onclick = () => {
    orientation = orientation === 'white' ? 'black' : 'white';
    savesettings();
    draw();
  };
  $('analyse').onclick = () => {
    if ($('mode').value !== 'analyse') $('mode').value = 'analyse';
    $('analyse').dataset.on = '1';
    changed();
  };
  $('stop').onclick = () => {
    $('analyse').dataset.on = '0';
    stopsearch();
    stopped = true;
    update();
  };
  $('resign').onclick = async () => {
    const h = humancolour();
    if (!h || rec.result !== '*') return;
    if (!(await ask('Resign the game?')) || rec.result !== '*') return;
    stopsearch();
    finish(h === 'w' ? '0-1' : '1-0', `${h === 'w' ? 'White' : 'Black'} resigned`);
    update();
  };
  $('draw').onclick = () => {
    if (rec.result !== '*' || !humancolour()) return;
    const c = chessat(endid());
    const mine = other(humancolour());
    // qchess's own last score, for itself.
    const scored = [...mainline()].reverse().map((i) => node(i).eval).find(Boolean);
    const own = scored && (scored.mate !== undefined ? (scored.mate > 0 ? 1e5 : -1e5) : scored.cp) * (mine === 'w' ? 1 : -1);
    const dead = c.isInsufficientMaterial() || (!canmate('w') && !canmate('b'));
    if (dead || (c.moveNumber() >= DRAWMOVE && own !== undefined && own <= DRAWCP)) {
      stopsearch();
      finish('1/2-1/2', 'Draw agreed');
      $('status').textContent = 'qchess accepts the draw';
      update();
    } else {
      $('status').textContent = `qchess declines: it takes a draw from move ${DRAWMOVE} on when its score is +${(DRAWCP / 100).toFixed(2)} or less for itself, or in a dead draw`;
    }
  };
  learncontrols();
  $('promote').onclick = promote;
  $('deletevar').onclick = deletevariation;
  $('hint').onclick = () => { hint = 'asked'; update(); };
  $('review').onclick = () => startreview();
  $('cancelreview').onclick = () => { if (reviewjob) reviewjob.controller.abort(); };
  for (const [id, where] of [['first', 'first'], ['back', 'back'], ['forward', 'forward'], ['last', 'last']]) $(id).onclick = () => step(where);
  addEventListener('keydown', (e) => {
    if (e.target.closest && e.target.closest('input, textarea, select, dialog[open]')) return;
    const where = { ArrowLeft: 'back', ArrowRight: 'forward', ArrowUp: 'first', Home: 'first', ArrowDown: 'last', End: 'last' }[e.key];
    if (where && !e.altKey && !e.ctrlKey && !e.metaKey) { e.preventDefault(); step(where); }
  });
  for (const k of SETTINGS) {
    $(k).onchange = () => {
      if (k === 'mode' && analysing()) $('analyse').dataset.on = '1';
      if (k === 'side') orientation = $('side').value === 'black' ? 'black' : 'white';
      // A new control applies at once to a game not yet started.
      if (k === 'tc' && mainline().length === 0 && rec.result === '*') {
        rec.tc = control($('tc').value);
        rec.clock = rec.tc.base ? { w: rec.tc.base, b: rec.tc.base } : null;
        node(0).clock = rec.clock;
        saverecord();
      }
      changed();
    };
  }
  $('sound').onchange = () => savesettings();
  $('moveform').onsubmit = async (e) => {
    e.preventDefault();
    const text = $('move').value.trim();
    const uci = cur.legal(text);
    if (uci && (await usermove(uci))) $('move').value = '';
    else $('status').textContent = `Not a legal move here: ${text}`;
  };
  $('fenform').onsubmit = (e) => {
    e.preventDefault();
    const fen = $('fen').value.trim();
    const v = readfen(fen);
    if (v.error) { $('status').textContent = `Bad FEN: ${v.error}`; return; }
    const full = new Game(fen);
    replace(() => newrecord(full.fen(), analysing() ? {} : playerheaders(), $('tc').value, full.chess960), 'Abandon the game in progress for this position?');
  };
  $('loadpgn').onclick = () => {
    let games;
    try { games = readpgn($('pgn').value); } catch (err) { $('status').textContent = `Bad PGN: ${err.message}`; return; }
    if (!games.length) { $('status').textContent = 'Bad PGN: no game in it'; return; }
    const list = $('pgngames');
    list.replaceChildren(...games.map((g, i) => new Option(gamelabel(g, i), String(i))));
    list.hidden = games.length < 2;
    list.onchange = () => loadgame(games[Number(list.value)]);
    loadgame(games[0]);
  };
  $('copypgn').onclick = async () => {
    try { await navigator.clipboard.writeText(pgn()); $('status').textContent = 'PGN copied'; }
    catch { $('pgn').select(); $('status').textContent = 'Select and copy the PGN below'; }
  };
  $('savepgn').onclick = () => download(pgn(), 'qchess.pgn');
  $('savereview').onclick = () => { if (rec.review) download(reviewedpgn(), 'qchess-reviewed.pgn'); };
}

function loadgame(g) {
  const r = fromgame(g);
  if (r.error) { $('status').textContent = `Bad PGN: ${r.error}`; return; }
  replace(() => r.record, 'Abandon the game in progress for this PGN?');
}

function reviewedpgn() {
  const g = readpgn(rec.review.pgn || pgn())[0];
  return reviewmods.annotatepgn({ ...rec.review.raw, tree: g && g.tree, comments: g ? g.comments : [] }, headers());
}

// Settings changed: the search that fits, and the clock's state for the mode.
function changed() {
  if (!analysing()) $('analyse').dataset.on = '0';
  savesettings();
  hint = null;
  if (analysing()) stopclock(); else if (!clockrun) restartclock();
  update();
}

window.qchess = {
  game: () => cur, record: () => rec, trace, busy: engine.busy,
  clocks: () => rec.clock && { w: remaining('w'), b: remaining('b'), running: clockrun && clockrun.side },
  reviewing: () => !!reviewjob, board: () => board, shown: () => shown, reviewedpgn: () => rec.review && reviewedpgn(),
};

loadsettings();
if (!loadrecord()) { setrecord(newrecord(START, playerheaders(), $('tc').value)); setcursor(0); }
if (!analysing() && rec.cursor !== endid()) setcursor(endid());
if (analysing()) $('analyse').dataset.on = '1';
setup();
restartclock();
newposition();
engine.startengine({ onready: update, onidle: update, onfail: enginefailed });
draw();
// The opening names (a large table) once the board is up.
import('./openings.js').then((m) => { setopenings(m.gameopening); draw(); }, () => {});
if ('serviceWorker' in navigator) navigator.serviceWorker.register('sw.js').catch(() => {});
addEventListener('pagehide', () => { saverecord(); engine.terminate(); });
