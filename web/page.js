// The page: a game against qchess or an analysis of the position on the
// board. chess.js keeps the game (rules, SAN, PGN); chessground draws it; the
// engine is qchess-worker.js, spoken to in UCI only, as any page could.
import { Chess, validateFen } from './lib/chess.js';
import { Chessground } from './lib/chessground.min.js';

const $ = (id) => document.getElementById(id);
const SETTINGS = ['mode', 'side', 'strength', 'movetime', 'multipv', 'promotion'];
const STORE = 'qchess-settings';

let game = new Chess();
let engine = null;
let ready = false;
let searching = false;  // a go was sent and its bestmove has not come
let stale = 0;          // bestmoves still to come from searches no longer wanted
let searchfen = '';     // the position the current search is of
let orientation = 'white';
let lines = [];         // analysis or thinking lines by multipv number
let stats = {};
const trace = { stoppedat: 0, stoplatency: [], uciok: 0, log: [] };
window.qchess = { game: () => game, trace, busy: () => searching };

// ---- settings ------------------------------------------------------------------------

function loadsettings() {
  let saved = {};
  try { saved = JSON.parse(localStorage.getItem(STORE)) || {}; } catch { saved = {}; }
  for (const k of SETTINGS) if (saved[k] !== undefined) $(k).value = saved[k];
  orientation = saved.orientation === 'black' ? 'black' : $('side').value;
}

function savesettings() {
  const s = { orientation };
  for (const k of SETTINGS) s[k] = $(k).value;
  localStorage.setItem(STORE, JSON.stringify(s));
}

const analysing = () => $('mode').value === 'analyse';
const humancolour = () => $('side').value[0];
const enginetomove = () => !analysing() && !game.isGameOver() && game.turn() !== humancolour();

// ---- the engine ----------------------------------------------------------------------

function send(line) {
  trace.log.push('> ' + line);
  engine.postMessage(line);
}

function startengine() {
  const started = performance.now();
  engine = new Worker('qchess-worker.js');
  engine.onmessage = (e) => onengine(e.data, started);
  engine.onerror = (e) => { $('status').textContent = 'The engine failed: ' + e.message; };
  send('uci');
}

function onengine(line, started) {
  trace.log.push(line);
  if (line === 'uciok') {
    trace.uciok = performance.now() - started;
    trace.uciokat = performance.now();
    configure();
    send('isready');
  } else if (line === 'readyok' && !ready) {
    ready = true;
    update();
  } else if (line.startsWith('info ') && line.includes(' pv ') && !stale) {
    oninfo(line);
  } else if (line.startsWith('bestmove')) {
    searching = false;
    if (trace.stoppedat) {
      trace.stoplatency.push(performance.now() - trace.stoppedat);
      trace.stoppedat = 0;
    }
    if (stale > 0) {
      --stale;
    } else if (!analysing() && game.fen() === searchfen) {
      playuci(line.split(' ')[1]);
    }
    if (stale === 0) update();
  }
}

function configure() {
  const full = $('strength').value === 'full';
  send(`setoption name UCI_LimitStrength value ${!full}`);
  if (!full) send(`setoption name UCI_Elo value ${$('strength').value}`);
  send(`setoption name MultiPV value ${analysing() ? $('multipv').value : 1}`);
  send(`setoption name UCI_AnalyseMode value ${analysing()}`);
}

// Ends the search under way; its bestmove is then ignored.
function stopsearch() {
  if (!searching) return;
  ++stale;
  searching = false;
  trace.stoppedat = performance.now();
  send('stop');
}

function positioncommand() {
  const h = game.history({ verbose: true });
  const start = h.length > 0 ? h[0].before : game.fen();
  const moves = h.map((m) => m.from + m.to + (m.promotion || '')).join(' ');
  return `position fen ${start}` + (moves ? ` moves ${moves}` : '');
}

function go(command) {
  lines = [];
  stats = {};
  searchfen = game.fen();
  send(positioncommand());
  send(command);
  searching = true;
}

// After every change of position or settings: the search that fits it.
function update() {
  draw();
  if (!ready || stale > 0) return;
  if (searching && searchfen !== game.fen()) stopsearch();
  if (stale > 0 || searching) return;
  if (analysing() && $('analyse').dataset.on === '1' && !game.isGameOver()) go('go infinite');
  else if (enginetomove()) go(`go movetime ${$('movetime').value}`);
}

// ---- thinking lines --------------------------------------------------------------------

function field(words, name) {
  const i = words.indexOf(name);
  return i < 0 ? undefined : words[i + 1];
}

function oninfo(line) {
  const w = line.split(' ');
  const pv = w.slice(w.indexOf('pv') + 1);
  const k = Number(field(w, 'multipv') || 1);
  const cp = field(w, 'cp');
  const mate = field(w, 'mate');
  // Scores are the side to move's; the bar and the list show White's.
  const sign = searchfen.split(' ')[1] === 'w' ? 1 : -1;
  const score = mate !== undefined ? { mate: sign * Number(mate) } : { cp: sign * Number(cp) };
  lines[k - 1] = { score, pv, san: sanline(pv) };
  stats = { depth: field(w, 'depth'), nps: Number(field(w, 'nps') || 0), score: lines[0] && lines[0].score };
  drawthinking();
}

function sanline(pv) {
  const c = new Chess(searchfen);
  const out = [];
  for (const u of pv) {
    try {
      const m = c.move({ from: u.slice(0, 2), to: u.slice(2, 4), promotion: u[4] });
      out.push(m.san);
    } catch { break; }
  }
  return out;
}

function scoretext(s) {
  if (!s) return '–';
  if (s.mate !== undefined) return (s.mate < 0 ? '-' : '') + '#' + Math.abs(s.mate);
  return (s.cp > 0 ? '+' : '') + (s.cp / 100).toFixed(2);
}

function drawthinking() {
  const s = stats;
  $('stats').textContent = `depth ${s.depth || '–'} · score ${scoretext(s.score)} · ${s.nps ? Math.round(s.nps / 1000) : '–'} kn/s`;
  const ol = $('lines');
  ol.replaceChildren(...lines.filter(Boolean).map((l, i) => {
    const li = document.createElement('li');
    const b = document.createElement('button');
    b.type = 'button';
    b.textContent = `${scoretext(l.score)}  ${l.san.join(' ')}`;
    b.setAttribute('aria-label', `Play line ${i + 1}: ${l.san[0] || ''}`);
    b.onclick = () => { if (l.pv[0] && searchfen === game.fen()) playuci(l.pv[0]); update(); };
    li.append(b);
    return li;
  }));
  const white = s.score === undefined ? 50
    : s.score.mate !== undefined ? (s.score.mate > 0 ? 100 : 0)
      : 50 + 50 * Math.tanh(s.score.cp / 600);
  $('evalfill').style.height = `${white}%`;
  $('evalbar').setAttribute('aria-valuenow', String(Math.round(white)));
}

// ---- the board ---------------------------------------------------------------------------

const board = Chessground($('board'), {
  movable: { free: false, showDests: true, events: { after: (from, to) => humanmove(from, to) } },
  premovable: { enabled: false },
  animation: { duration: 150 },
});

function dests() {
  const d = new Map();
  for (const m of game.moves({ verbose: true })) {
    if (!d.has(m.from)) d.set(m.from, []);
    d.get(m.from).push(m.to);
  }
  return d;
}

function draw() {
  const last = game.history({ verbose: true }).at(-1);
  const colour = game.turn() === 'w' ? 'white' : 'black';
  const mine = analysing() || (!enginetomove() && !game.isGameOver());
  board.set({
    fen: game.fen(),
    orientation,
    turnColor: colour,
    check: game.inCheck() ? colour : false,
    lastMove: last ? [last.from, last.to] : undefined,
    movable: { color: mine ? colour : undefined, dests: mine ? dests() : new Map() },
  });
  document.body.classList.toggle('flipped', orientation === 'black');
  $('fen').value = game.fen();
  $('pgn').value = game.pgn();
  $('analyse').textContent = $('analyse').dataset.on === '1' ? 'Analysis on' : 'Analyse';
  $('analyse').setAttribute('aria-pressed', $('analyse').dataset.on === '1' ? 'true' : 'false');
  $('status').textContent = statustext();
  document.body.dataset.state = game.isGameOver() ? 'over' : searching ? 'thinking' : 'waiting';
}

function statustext() {
  if (!ready) return 'Loading the engine…';
  const mover = game.turn() === 'w' ? 'White' : 'Black';
  if (game.isCheckmate()) return `Checkmate: ${mover === 'White' ? 'Black' : 'White'} wins (${result()})`;
  if (game.isStalemate()) return 'Stalemate: draw (1/2-1/2)';
  if (game.isInsufficientMaterial()) return 'Insufficient material: draw (1/2-1/2)';
  if (game.isThreefoldRepetition()) return 'Threefold repetition: draw (1/2-1/2)';
  if (game.isDrawByFiftyMoves()) return 'Fifty moves: draw (1/2-1/2)';
  if (analysing()) return `Analysis: ${mover} to move`;
  return enginetomove() ? 'qchess is thinking…' : `Your move (${mover})`;
}

function result() {
  if (game.isCheckmate()) return game.turn() === 'w' ? '0-1' : '1-0';
  return game.isGameOver() ? '1/2-1/2' : '*';
}

function settle() {
  game.setHeader('Result', result());
  update();
}

function playuci(u) {
  try {
    game.move({ from: u.slice(0, 2), to: u.slice(2, 4), promotion: u[4] || 'q' });
  } catch {
    return false;
  }
  settle();
  return true;
}

function humanmove(from, to) {
  const piece = game.get(from);
  const promoting = piece && piece.type === 'p' && (to[1] === '8' || to[1] === '1');
  if (!playuci(from + to + (promoting ? $('promotion').value : ''))) draw();
}

// ---- controls ------------------------------------------------------------------------------

function newposition(g) {
  stopsearch();
  game = g;
  settle();
}

function setup() {
  $('newgame').onclick = () => {
    const g = new Chess();
    g.setHeader('White', humancolour() === 'w' ? 'You' : 'qchess');
    g.setHeader('Black', humancolour() === 'b' ? 'You' : 'qchess');
    newposition(g);
  };
  $('takeback').onclick = () => {
    stopsearch();
    game.undo();
    // In a game, back to the last position where it was the player's move.
    if (!analysing() && game.turn() !== humancolour() && game.history().length > 0) game.undo();
    settle();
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
    update();
  };
  for (const k of SETTINGS) {
    $(k).onchange = () => {
      if (k === 'side') orientation = $('side').value;
      changed();
    };
  }
  $('moveform').onsubmit = (e) => {
    e.preventDefault();
    const text = $('move').value.trim();
    let ok = false;
    if (!enginetomove()) {
      try { game.move(text); ok = true; } catch { ok = /^[a-h][1-8][a-h][1-8][qrbn]?$/.test(text) && playuci(text); }
    }
    if (ok) { $('move').value = ''; settle(); } else $('status').textContent = `Not a legal move here: ${text}`;
  };
  $('fenform').onsubmit = (e) => {
    e.preventDefault();
    const fen = $('fen').value.trim();
    const v = validateFen(fen);
    if (!v.ok) { $('status').textContent = `Bad FEN: ${v.error}`; return; }
    newposition(new Chess(fen));
  };
  $('loadpgn').onclick = () => {
    const g = new Chess();
    try { g.loadPgn($('pgn').value); } catch (err) { $('status').textContent = `Bad PGN: ${err.message}`; return; }
    newposition(g);
  };
  $('copypgn').onclick = async () => {
    try { await navigator.clipboard.writeText(game.pgn()); $('status').textContent = 'PGN copied'; }
    catch { $('pgn').select(); $('status').textContent = 'Select and copy the PGN below'; }
  };
  $('savepgn').onclick = () => {
    const a = document.createElement('a');
    a.href = URL.createObjectURL(new Blob([game.pgn() + '\n'], { type: 'application/x-chess-pgn' }));
    a.download = 'qchess.pgn';
    a.click();
    setTimeout(() => URL.revokeObjectURL(a.href), 1000);
  };
}

// Settings changed: the engine's options follow, and the search that fits.
function changed() {
  if (!analysing()) $('analyse').dataset.on = '0';
  savesettings();
  stopsearch();
  if (ready) configure();
  update();
}

loadsettings();
setup();
startengine();
draw();
if ('serviceWorker' in navigator) navigator.serviceWorker.register('sw.js').catch(() => {});
addEventListener('pagehide', () => engine && engine.terminate());
