// The review's graph and summary for the page, over a review from
// review.mjs (no other dependencies; plain DOM and SVG).
//
//   drawgraph(container, review, currentply, onselect)
//       fills container with an SVG graph of White's advantage after each
//       move (pawns, clipped at +-10, mates at the ends; the start at the
//       left), the marked moves as dots, the position shown (currentply: the
//       moves played to reach it, 0 the start) as a line. A click or a tap
//       calls onselect(ply) with the nearest position's ply. Hovering, or
//       the arrow keys once it has the focus, show the move and its score in
//       a readout under it (Enter goes there). It fits the container's width
//       and draws itself again when that changes.
//   drawsummary(container, review)
//       fills container with a table per side: inaccuracies, mistakes,
//       blunders, the accuracy and the average centipawn loss, under the
//       opening's name.
//   MARKS   { '?!': { name, colour }, '?': ..., '??': ... } for the move list.
//   evaltext(ev)   '+0.17', '-1.50', '#3', '#-2' for a score shown in the page.
//
// Classes for the page's style sheet: qreview-graph, qreview-summary.

export const MARKS = {
  '?!': { name: 'Inaccuracy', plural: 'Inaccuracies', colour: '#56b4e9' },
  '?': { name: 'Mistake', plural: 'Mistakes', colour: '#e69f00' },
  '??': { name: 'Blunder', plural: 'Blunders', colour: '#df5353' },
};

const SVG = 'http://www.w3.org/2000/svg';
const CLIP = 10;

export function evaltext(ev) {
  if (!ev) return '';
  if (ev.mate !== undefined && ev.mate !== null) return ev.mate === 0 ? '#' : `#${ev.mate}`;
  const p = ev.cp / 100;
  return (p > 0 ? '+' : p < 0 ? '' : '') + (Math.abs(p) < 0.005 ? '0.00' : p.toFixed(2));
}

// White's advantage in pawns within the clip; null when not known.
function pawns(ev) {
  if (!ev) return null;
  if (ev.mate !== undefined && ev.mate !== null) {
    if (ev.mate === 0) return ev.winner === 'b' ? -CLIP : CLIP;
    return ev.mate > 0 ? CLIP : -CLIP;
  }
  return Math.max(-CLIP, Math.min(CLIP, ev.cp / 100));
}

function el(name, attrs = {}, parent = null) {
  const e = document.createElementNS(SVG, name);
  for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, String(v));
  if (parent) parent.appendChild(e);
  return e;
}

function movename(p) {
  return `${p.moveno}${p.color === 'w' ? '.' : '...'} ${p.san}${p.mark || ''}`;
}

const drawn = new WeakMap();   // container -> { args, observer }

export function drawgraph(container, review, currentply = 0, onselect = null) {
  let state = drawn.get(container);
  if (!state) {
    state = { args: null, width: 0, observer: null };
    drawn.set(container, state);
    if (typeof ResizeObserver !== 'undefined') {
      state.observer = new ResizeObserver(() => {
        const w = Math.round(container.clientWidth);
        if (state.args && w > 0 && w !== state.width) render(container, state);
      });
      state.observer.observe(container);
    }
  }
  state.args = { review, currentply, onselect };
  render(container, state);
}

function render(container, state) {
  const { review, currentply, onselect } = state.args;
  const W = Math.max(200, Math.round(container.clientWidth) || 600);
  const H = Math.round(Math.max(80, Math.min(160, W * 0.2)));
  state.width = W;
  const plies = (review && review.plies) || [];
  const n = plies.length;
  const evals = review && review.positions ? review.positions.map((p) => p.eval) : [null, ...plies.map((p) => p.eval)];
  const x = (k) => (n === 0 ? W / 2 : (k / n) * W);
  const y = (v) => H / 2 - (v / CLIP) * (H / 2 - 5);

  // Unknown evaluations hold the last known one.
  let last = 0;
  const vals = evals.map((e) => { const v = pawns(e); if (v !== null) last = v; return last; });

  const svg = el('svg', {
    class: 'qreview-graph', viewBox: `0 0 ${W} ${H}`, width: '100%', height: H,
    preserveAspectRatio: 'none', role: 'img',
    'aria-label': `Evaluation graph of ${n} moves`,
  });
  svg.style.display = 'block';
  svg.style.cursor = onselect ? 'pointer' : 'default';
  svg.style.touchAction = 'manipulation';
  el('title', {}, svg).textContent = 'Evaluation: White above the middle, Black below';
  el('rect', { x: 0, y: 0, width: W, height: H, fill: '#3a3a3a' }, svg);
  const pts = vals.map((v, k) => `${x(k).toFixed(1)},${y(v).toFixed(1)}`);
  if (n > 0) {
    el('polygon', { points: `0,${H} ${pts.join(' ')} ${W},${H}`, fill: '#eeeeee' }, svg);
  } else {
    el('rect', { x: 0, y: y(vals[0] || 0), width: W, height: H - y(vals[0] || 0), fill: '#eeeeee' }, svg);
  }
  el('line', { x1: 0, y1: H / 2, x2: W, y2: H / 2, stroke: '#888', 'stroke-width': 1, 'stroke-dasharray': '4 3' }, svg);
  if (n > 0) el('polyline', { points: pts.join(' '), fill: 'none', stroke: '#777', 'stroke-width': 1.5 }, svg);

  const cur = Math.max(0, Math.min(n, currentply | 0));
  el('line', { x1: x(cur), y1: 0, x2: x(cur), y2: H, stroke: '#3692e7', 'stroke-width': 2, class: 'qreview-current' }, svg);
  el('circle', { cx: x(cur), cy: y(vals[cur] || 0), r: 6.5, fill: 'none', stroke: '#3692e7', 'stroke-width': 2 }, svg);

  plies.forEach((p, i) => {
    if (!p.mark || !MARKS[p.mark]) return;
    const c = el('circle', {
      cx: x(i + 1), cy: y(vals[i + 1]), r: 4, fill: MARKS[p.mark].colour,
      stroke: '#222', 'stroke-width': 1, class: 'qreview-mark',
      'data-ply': i + 1,
    }, svg);
    const better = p.best ? `, ${p.best.san} was best` : '';
    el('title', {}, c).textContent = `${movename(p)} ${MARKS[p.mark].name}${better}`;
  });

  const at = (e) => {
    const box = svg.getBoundingClientRect();
    if (box.width <= 0) return -1;
    const k = n === 0 ? 0 : Math.round(((e.clientX - box.left) / box.width) * n);
    return Math.max(0, Math.min(n, k));
  };
  // The readout of one position: the move that led to it and the score after it.
  const readout = document.createElement('p');
  readout.className = 'qreview-readout';
  readout.setAttribute('aria-live', 'polite');
  const hover = el('line', { x1: 0, y1: 0, x2: 0, y2: H, stroke: '#ffd36b', 'stroke-width': 1.5, visibility: 'hidden', class: 'qreview-hover' }, svg);
  let focus = state.focus ?? cur;
  const show = (k) => {
    if (k < 0) { hover.setAttribute('visibility', 'hidden'); readout.textContent = ''; return; }
    hover.setAttribute('x1', x(k));
    hover.setAttribute('x2', x(k));
    hover.setAttribute('visibility', 'visible');
    const p = plies[k - 1];
    const mark = p && p.mark && MARKS[p.mark] ? ` · ${MARKS[p.mark].name}` : '';
    readout.textContent = `${p ? movename(p) : 'Start'} · ${evaltext(evals[k]) || 'no score'}${mark}`;
  };
  svg.setAttribute('tabindex', '0');
  svg.addEventListener('pointermove', (e) => show(at(e)));
  svg.addEventListener('pointerleave', () => show(document.activeElement === svg ? focus : -1));
  svg.addEventListener('focus', () => show(focus));
  svg.addEventListener('blur', () => show(-1));
  svg.addEventListener('keydown', (e) => {
    const step = { ArrowLeft: -1, ArrowRight: 1, Home: -n, End: n }[e.key];
    if (step) { e.preventDefault(); e.stopPropagation(); focus = Math.max(0, Math.min(n, focus + step)); state.focus = focus; show(focus); }
    else if (e.key === 'Enter' && onselect) { e.preventDefault(); onselect(focus); }
  });
  if (onselect) {
    svg.addEventListener('click', (e) => {
      const k = at(e);
      if (k >= 0) onselect(k);
    });
  }
  const hadfocus = container.contains(document.activeElement);
  container.replaceChildren(svg, readout);
  if (hadfocus) svg.focus();
}

// Plain looks for the summary that any rule of the page's style sheet overrides.
function summarystyle() {
  if (document.getElementById('qreview-style')) return;
  const style = document.createElement('style');
  style.id = 'qreview-style';
  style.textContent = `:where(.qreview-summary) { border-collapse: collapse; }
:where(.qreview-summary) :where(th, td) { padding: 0.15em 0.6em; text-align: center; }
:where(.qreview-summary) :where(tbody th) { text-align: left; font-weight: normal; }`;
  document.head.appendChild(style);
}

export function drawsummary(container, review) {
  summarystyle();
  const h = (review && review.headers) || {};
  const s = (review && review.summary) || {};
  const table = document.createElement('table');
  table.className = 'qreview-summary';
  const row = (cells, head) => {
    const tr = document.createElement('tr');
    cells.forEach((c, i) => {
      const td = document.createElement(head || i === 0 ? 'th' : 'td');
      if (c instanceof Node) td.appendChild(c); else td.textContent = String(c);
      tr.appendChild(td);
    });
    return tr;
  };
  const thead = document.createElement('thead');
  thead.appendChild(row(['', h.White && h.White !== '?' ? h.White : 'White', h.Black && h.Black !== '?' ? h.Black : 'Black'], true));
  table.appendChild(thead);
  const body = document.createElement('tbody');
  const label = (mark) => {
    const span = document.createElement('span');
    const dot = document.createElement('span');
    dot.textContent = '\u25cf ';
    dot.style.color = MARKS[mark].colour;
    span.append(dot, `${MARKS[mark].plural} ${mark}`);
    return span;
  };
  const side = (c, k) => (s[c] ? s[c][k] : 0);
  body.appendChild(row([label('?!'), side('w', 'inaccuracies'), side('b', 'inaccuracies')]));
  body.appendChild(row([label('?'), side('w', 'mistakes'), side('b', 'mistakes')]));
  body.appendChild(row([label('??'), side('w', 'blunders'), side('b', 'blunders')]));
  const pct = (c) => (s[c] && s[c].accuracy !== null && s[c].accuracy !== undefined ? `${s[c].accuracy.toFixed(1)} %` : '–');
  body.appendChild(row(['Accuracy', pct('w'), pct('b')]));
  body.appendChild(row(['Average centipawn loss', side('w', 'acpl'), side('b', 'acpl')]));
  table.appendChild(body);
  if (review && review.opening) {
    const cap = document.createElement('caption');
    cap.textContent = `${review.opening.eco} ${review.opening.name}`;
    table.prepend(cap);
  }
  container.replaceChildren(table);
}
