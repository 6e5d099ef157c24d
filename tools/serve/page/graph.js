// The node graph: every node a box with its outputs (the result, or each
// member of a struct result) as sockets on the right and its parameters as
// sockets on the left, wires from outputs to the parameters they feed, and the
// Output box whose one socket takes what the swatch shows. Dragging from an
// output to an input connects them, dragging a wire's end off an input cuts
// it, dragging a box moves it; the background pans and the wheel zooms.
// Every change goes through edit(); the page renders it and, when the loader
// refuses a connection, takes it back and says why where it was drawn.
'use strict';

import { S, edit, endGesture } from './state.js';
import { el, connectionOf, paramsOf, valueOf, declOf, sourceType, summary, hexOf } from './values.js';

// The layout's measures, in the graph's own pixels; the rows' and heads'
// heights are those of style.css.
const nodeWidth = 236;
const headHeight = 26;
const rowHeight = 17;
const columnGap = 96;
const stackGap = 28;
const terminalGap = 70;
const minZoom = 0.25, maxZoom = 2;
// A press that moves less than this many screen pixels is a click.
const clickSlop = 4;

export const terminal = '(output)';

const view = { panX: 24, panY: 24, zoom: 1 };
let graph, canvas, wiresLayer;
let hooks = {};
let drag = null;     // the gesture under way
let bubble = null;   // the message shown where a connection was refused
// Boxes show their outputs and the inputs that are wired or set; the rest
// show when the box is opened, and on the box a wire is dragged over.
const opened = new Set();

export function initGraph(element, h) {
  graph = element;
  hooks = h;
  canvas = el('div', { id: 'canvas' });
  wiresLayer = document.createElementNS('http://www.w3.org/2000/svg', 'svg');
  wiresLayer.id = 'wires';
  canvas.append(wiresLayer);
  graph.append(canvas);
  graph.addEventListener('pointerdown', onDown);
  graph.addEventListener('pointermove', onMove);
  graph.addEventListener('pointerup', onUp);
  graph.addEventListener('pointercancel', onUp);
  graph.addEventListener('wheel', onWheel, { passive: false });
  graph.addEventListener('dblclick', (e) => {
    const box = e.target.closest('.gnode');
    if (box && box.dataset.node !== terminal) hooks.rename(box.dataset.node);
  });
  applyView();
}

// --- geometry ---------------------------------------------------------------

function applyView() {
  canvas.style.transform = `translate(${view.panX}px, ${view.panY}px) scale(${view.zoom})`;
}

export function clientToCanvas(x, y) {
  const r = graph.getBoundingClientRect();
  return [(x - r.left - view.panX) / view.zoom, (y - r.top - view.panY) / view.zoom];
}

// An input shown on a closed box: one that is wired or holds a value of its own.
function shownClosed(node, p) {
  return Object.prototype.hasOwnProperty.call(paramsOf(S.net, node), p.name);
}

function rowsOf(node, decl) {
  const inputs = opened.has(node) ? decl.parameters.length
                                  : decl.parameters.filter((p) => shownClosed(node, p)).length;
  return (decl.result === 'struct' ? decl.members.length : 1) + inputs + 1;
}

function heightOf(node) {
  const decl = declOf(S.net, node);
  return headHeight + (decl ? rowsOf(node, decl) : 1) * rowHeight + 6;
}

function positionOf(node) {
  const p = S.net.nodes[node].position;
  return Array.isArray(p) && p.length === 2 && p.every(Number.isFinite) ? p : null;
}

// The Output box stands right of every other box, level with the node it shows.
function terminalPosition() {
  let right = 0, top = null;
  for (const name of Object.keys(S.net.nodes)) {
    const p = positionOf(name);
    if (p) { right = Math.max(right, p[0] + nodeWidth); if (top === null) top = p[1]; }
  }
  const out = typeof S.net.output === 'string' ? S.net.output.split('.')[0] : null;
  if (out && S.net.nodes[out] && positionOf(out)) top = positionOf(out)[1];
  return [right + terminalGap, top || 0];
}

// The centre of an element in the canvas's pixels.
function centreOf(e) {
  let x = e.offsetWidth / 2, y = e.offsetHeight / 2;
  for (let at = e; at && at !== canvas; at = at.offsetParent) { x += at.offsetLeft; y += at.offsetTop; }
  return [x, y];
}

// --- layout -----------------------------------------------------------------

// Places every node in columns by how far it lies from the output, sources to
// the left, when some node has no position of its own. Positions are written
// into the network, so that a download keeps them; it is no edit to undo.
export function layoutIfNeeded() {
  const names = Object.keys(S.net.nodes);
  if (names.every((n) => positionOf(n))) return false;
  const consumers = Object.fromEntries(names.map((n) => [n, new Set()]));
  for (const n of names)
    for (const v of Object.values(paramsOf(S.net, n))) {
      const c = connectionOf(v);
      if (c !== null && consumers[c.split('.')[0]]) consumers[c.split('.')[0]].add(n);
    }
  const out = typeof S.net.output === 'string' ? S.net.output.split('.')[0] : null;
  const level = {};
  const depth = (n, seen) => {
    if (level[n] !== undefined) return level[n];
    if (n === out) return (level[n] = 0);
    if (seen.has(n)) return 0;
    seen.add(n);
    let d = 0;
    for (const c of consumers[n]) d = Math.max(d, depth(c, seen) + 1);
    seen.delete(n);
    return (level[n] = d);
  };
  let deepest = 0;
  for (const n of names) deepest = Math.max(deepest, depth(n, new Set()));
  const columnTop = {};
  for (const n of names) {
    const column = deepest - level[n];
    const y = columnTop[column] || 0;
    S.net.nodes[n].position = [column * (nodeWidth + columnGap), y];
    columnTop[column] = y + heightOf(n) + stackGap;
  }
  return true;
}

// Zooms and pans so that every box shows.
export function frameAll() {
  const names = Object.keys(S.net.nodes).filter((n) => positionOf(n));
  if (!names.length) { view.panX = 24; view.panY = 24; view.zoom = 1; applyView(); return; }
  let x0 = Infinity, y0 = Infinity, x1 = -Infinity, y1 = -Infinity;
  const grow = (x, y, w, h) => { x0 = Math.min(x0, x); y0 = Math.min(y0, y); x1 = Math.max(x1, x + w); y1 = Math.max(y1, y + h); };
  for (const n of names) grow(...positionOf(n), nodeWidth, heightOf(n));
  grow(...terminalPosition(), 110, 50);
  const margin = 24;
  const w = graph.clientWidth - 2 * margin, h = graph.clientHeight - 2 * margin;
  view.zoom = Math.max(minZoom, Math.min(1, w / (x1 - x0), h / (y1 - y0)));
  view.panX = margin - x0 * view.zoom + Math.max(0, (w - (x1 - x0) * view.zoom) / 2);
  view.panY = margin - y0 * view.zoom;
  applyView();
}

// A free place for a new box: under everything, level with the leftmost.
export function freePosition() {
  let left = Infinity, bottom = -stackGap;
  for (const n of Object.keys(S.net.nodes)) {
    const p = positionOf(n);
    if (!p) continue;
    left = Math.min(left, p[0]);
    bottom = Math.max(bottom, p[1] + heightOf(n));
  }
  return [Number.isFinite(left) ? left : 0, bottom + stackGap];
}

// --- building ---------------------------------------------------------------

function socket(kind, type, attrs) {
  return el('span', Object.assign({ class: `socket ${kind} t-${type}` }, attrs));
}

function outputRows(node, decl) {
  if (decl.result !== 'struct')
    return [el('div', { class: 'grow out', title: decl.result_help || '' }, [
      el('span', { class: 'glabel', text: 'result' }), el('span', { class: 'gtype', text: decl.result }),
      socket('out', decl.result, { 'data-source': node })])];
  return decl.members.map((m) => el('div', { class: 'grow out', title: m.help || '' }, [
    el('span', { class: 'glabel', text: m.name }), el('span', { class: 'gtype', text: m.type }),
    socket('out', m.type, { 'data-source': node + '.' + m.name })]));
}

function valueChip(p, value) {
  if (p.type === 'color' && !p.array && Array.isArray(value))
    return el('span', { class: 'chip', style: `background:${hexOf(value)}` });
  return null;
}

function inputRow(node, p) {
  const value = valueOf(S.net, node, p);
  const source = connectionOf(value);
  const title = `${p.name}: ${p.type}${p.array ? ' array' : ''}` + (p.help ? ' — ' + p.help : '');
  const extra = shownClosed(node, p) ? '' : ' extra';
  return el('div', { class: 'grow in' + (source !== null ? ' connected' : '') + extra, 'data-param': p.name, title }, [
    socket('in' + (p.array ? ' array' : ''), p.type, { 'data-node': node, 'data-param': p.name }),
    el('span', { class: 'glabel', text: p.name }),
    source !== null ? el('span', { class: 'gvalue source', text: '← ' + source })
                    : el('span', { class: 'gvalue' }, [valueChip(p, value), summary(p, value)]),
  ]);
}

function nodeBox(node) {
  const n = S.net.nodes[node];
  const decl = S.shaders[n.shader];
  const [x, y] = positionOf(node) || [0, 0];
  const isOutput = typeof S.net.output === 'string' && S.net.output.split('.')[0] === node;
  const remove = el('button', { class: 'gdel', text: '×', title: 'Delete the node (Delete)', 'data-node': node });
  const box = el('div', {
    class: 'gnode' + (node === S.selected ? ' selected' : '') + (isOutput ? ' is-output' : '') + (decl ? '' : ' unknown'),
    'data-node': node, style: `left:${x}px;top:${y}px;width:${nodeWidth}px`,
  }, [el('div', { class: 'ghead', title: 'drag to move; double-click to rename' }, [
    el('span', { class: 'gname', text: node }),
    el('span', { class: 'gshader', text: n.shader.replace(/^Vek_/, '') }), remove])]);
  if (!decl) {
    box.append(el('div', { class: 'grow fault', text: 'no shader ' + n.shader + ' was found' }));
    return box;
  }
  box.append(...outputRows(node, decl), ...decl.parameters.map((p) => inputRow(node, p)));
  const hidden = decl.parameters.filter((p) => !shownClosed(node, p)).length;
  if (opened.has(node)) box.classList.add('opened');
  if (hidden)
    box.append(el('div', { class: 'grow toggle', 'data-toggle': node,
                           text: opened.has(node) ? '▴ only the inputs in use' : `▾ ${hidden} more inputs` }));
  box.append(el('div', { class: 'gfault', 'data-fault-node': node }));
  return box;
}

function terminalBox() {
  const [x, y] = terminalPosition();
  const source = typeof S.net.output === 'string' ? S.net.output : null;
  return el('div', { class: 'gnode terminal', 'data-node': terminal, style: `left:${x}px;top:${y}px`,
                     title: 'what the swatch shows: wire any output here' }, [
    el('div', { class: 'ghead' }, [el('span', { class: 'gname', text: 'Output' })]),
    el('div', { class: 'grow in' + (source ? ' connected' : ''), 'data-param': '' }, [
      socket('in', source ? (sourceType(S.net, source) || 'any') : 'any', { 'data-node': terminal, 'data-param': '' }),
      el('span', { class: 'glabel', text: 'swatch' })]),
  ]);
}

function wirePath(a, b) {
  const dx = Math.max(40, Math.abs(b[0] - a[0]) / 2);
  return `M${a[0]},${a[1]} C${a[0] + dx},${a[1]} ${b[0] - dx},${b[1]} ${b[0]},${b[1]}`;
}

function wire(a, b, type, attrs = {}) {
  const path = document.createElementNS('http://www.w3.org/2000/svg', 'path');
  path.setAttribute('d', wirePath(a, b));
  path.setAttribute('class', `wire t-${type || 'any'}` + (attrs.extra ? ' ' + attrs.extra : ''));
  for (const [k, v] of Object.entries(attrs)) if (k !== 'extra') path.setAttribute(k, v);
  return path;
}

function outSocket(source) {
  return canvas.querySelector(`.socket.out[data-source="${CSS.escape(source)}"]`);
}
function inSocket(node, param) {
  return canvas.querySelector(`.socket.in[data-node="${CSS.escape(node)}"][data-param="${CSS.escape(param)}"]`);
}

// Every connection as [source, node, param], the output's as [source, terminal, ''].
function connections() {
  const all = [];
  for (const node of Object.keys(S.net.nodes))
    for (const [param, v] of Object.entries(paramsOf(S.net, node))) {
      const c = connectionOf(v);
      if (c !== null) all.push([c, node, param]);
    }
  if (typeof S.net.output === 'string') all.push([S.net.output, terminal, '']);
  return all;
}

function drawWires() {
  wiresLayer.replaceChildren();
  for (const [source, node, param] of connections()) {
    if (drag && drag.kind === 'wire' && drag.lifted && drag.lifted[1] === node && drag.lifted[2] === param) continue;
    const from = outSocket(source), to = inSocket(node, param);
    if (!from || !to) continue;
    wiresLayer.append(wire(centreOf(from), centreOf(to), sourceType(S.net, source),
                           { 'data-from': source, 'data-to': node + ':' + param }));
  }
  if (drag && drag.kind === 'wire' && drag.end) {
    const a = drag.fromOut ? drag.anchor : drag.end, b = drag.fromOut ? drag.end : drag.anchor;
    wiresLayer.append(wire(a, b, drag.type, { extra: 'dragging' }));
  }
}

export function buildGraph() {
  for (const b of canvas.querySelectorAll('.gnode')) b.remove();
  for (const node of Object.keys(S.net.nodes)) canvas.append(nodeBox(node));
  canvas.append(terminalBox());
  drawWires();
  graph.classList.toggle('empty', Object.keys(S.net.nodes).length === 0);
}

// Marks the node and parameter a message names.
export function showFault(node, param, message) {
  for (const f of canvas.querySelectorAll('.gnode.faulty, .grow.faulty')) f.classList.remove('faulty');
  for (const f of canvas.querySelectorAll('.gfault')) f.textContent = '';
  if (!node || !S.net.nodes[node]) return;
  const box = canvas.querySelector(`.gnode[data-node="${CSS.escape(node)}"]`);
  if (!box) return;
  box.classList.add('faulty');
  const row = param && box.querySelector(`.grow.in[data-param="${CSS.escape(param)}"]`);
  if (row) row.classList.add('faulty');
  const foot = box.querySelector('.gfault');
  if (foot) foot.textContent = message;
}

export function showBubble(clientX, clientY, text) {
  hideBubble();
  const r = graph.getBoundingClientRect();
  bubble = el('div', { class: 'bubble', id: 'refusal', text, role: 'alert' });
  bubble.style.left = `${Math.max(8, Math.min(clientX - r.left + 12, r.width - 340))}px`;
  bubble.style.top = `${Math.max(8, clientY - r.top + 12)}px`;
  graph.append(bubble);
}

export function hideBubble() {
  if (bubble) bubble.remove();
  bubble = null;
}

// --- gestures -----------------------------------------------------------------

function startWire(e, s) {
  const isOut = s.classList.contains('out');
  const type = [...s.classList].find((c) => c.startsWith('t-')).slice(2);
  drag = { kind: 'wire', fromOut: isOut, x: e.clientX, y: e.clientY, type };
  if (isOut) {
    drag.source = s.dataset.source;
    drag.anchor = centreOf(s);
    return;
  }
  const node = s.dataset.node, param = s.dataset.param;
  const current = node === terminal ? (typeof S.net.output === 'string' ? S.net.output : null)
                                    : connectionOf(paramsOf(S.net, node)[param]);
  if (current !== null && outSocket(current)) {
    // Picks the wire up by its end: it now hangs from its source.
    drag.fromOut = true;
    drag.source = current;
    drag.lifted = [current, node, param];
    drag.anchor = centreOf(outSocket(current));
    drag.type = sourceType(S.net, current) || 'any';
  } else {
    drag.target = [node, param];
    drag.anchor = centreOf(s);
  }
}

function onDown(e) {
  if (e.button !== 0) return;
  hideBubble();
  const s = e.target.closest('.socket');
  const box = e.target.closest('.gnode');
  graph.setPointerCapture(e.pointerId);
  if (s) {
    startWire(e, s);
    graph.classList.add('wiring');
    dimOthers(drag.fromOut, drag.type);
  } else if (e.target.closest('.toggle')) {
    const node = e.target.closest('.toggle').dataset.toggle;
    if (opened.has(node)) opened.delete(node); else opened.add(node);
    buildGraph();
  } else if (e.target.closest('.gdel')) {
    drag = { kind: 'delete', node: e.target.closest('.gdel').dataset.node };
  } else if (box && box.dataset.node !== terminal) {
    const node = box.dataset.node;
    hooks.select(node);
    drag = { kind: 'move', node, x: e.clientX, y: e.clientY, start: positionOf(node) || [0, 0], moved: false };
  } else {
    drag = { kind: 'pan', x: e.clientX, y: e.clientY, panX: view.panX, panY: view.panY, moved: false };
  }
  e.preventDefault();
}

function onMove(e) {
  if (!drag) return;
  const far = Math.hypot(e.clientX - drag.x, e.clientY - drag.y) > clickSlop;
  if (drag.kind === 'pan') {
    if (far) drag.moved = true;
    view.panX = drag.panX + e.clientX - drag.x;
    view.panY = drag.panY + e.clientY - drag.y;
    applyView();
  } else if (drag.kind === 'move') {
    if (!drag.moved && !far) return;
    drag.moved = true;
    const box = canvas.querySelector(`.gnode[data-node="${CSS.escape(drag.node)}"]`);
    const x = Math.round(drag.start[0] + (e.clientX - drag.x) / view.zoom);
    const y = Math.round(drag.start[1] + (e.clientY - drag.y) / view.zoom);
    drag.to = [x, y];
    box.style.left = `${x}px`;
    box.style.top = `${y}px`;
    const saved = S.net.nodes[drag.node].position;
    S.net.nodes[drag.node].position = drag.to;  // for the wires and the Output box; committed on release
    const t = canvas.querySelector('.gnode.terminal');
    const [tx, ty] = terminalPosition();
    t.style.left = `${tx}px`;
    t.style.top = `${ty}px`;
    drawWires();
    if (saved === undefined) delete S.net.nodes[drag.node].position; else S.net.nodes[drag.node].position = saved;
  } else if (drag.kind === 'wire') {
    drag.end = clientToCanvas(e.clientX, e.clientY);
    openUnder(e.clientX, e.clientY);
    drawWires();
  }
}

// While a wire is dragged, the sockets it cannot join are dimmed: a
// parameter takes only its own type, and an array no wire at all.
function dimOthers(toInputs, type) {
  const other = (s) => !s.classList.contains('t-' + type) || s.classList.contains('array');
  for (const s of canvas.querySelectorAll(toInputs ? '.socket.in' : '.socket.out'))
    if (s.dataset.node !== terminal && other(s)) s.classList.add('dim');
}

// While a wire is dragged, a box shows every input, above the others, from
// when the wire passes its head or its "more inputs" line until it leaves the
// box: the rows in use never move under a wire aimed straight at them. The
// wire's own box stays closed (its inputs would make a cycle) and so never
// covers the boxes the wire is on its way to.
function openUnder(x, y) {
  const hit = document.elementFromPoint(x, y);
  const box = hit && hit.closest('.gnode');
  for (const b of canvas.querySelectorAll('.gnode.hover-open')) if (b !== box) b.classList.remove('hover-open');
  if (box && drag.fromOut && hit.closest('.ghead, .toggle') && box.dataset.node !== drag.source.split('.')[0])
    box.classList.add('hover-open');
}

// The input socket (or the row that holds one) under a point.
function inputAt(x, y) {
  const hit = document.elementFromPoint(x, y);
  if (!hit) return null;
  const s = hit.closest('.socket.in') || (hit.closest('.grow.in') && hit.closest('.grow.in').querySelector('.socket.in'));
  return s && graph.contains(s) ? s : null;
}
function outputAt(x, y) {
  const hit = document.elementFromPoint(x, y);
  if (!hit) return null;
  const s = hit.closest('.socket.out') || (hit.closest('.grow.out') && hit.closest('.grow.out').querySelector('.socket.out'));
  return s && graph.contains(s) ? s : null;
}

// Connects `source` to a parameter (or to the Output box), as one edit with
// `cut` (a wire picked up from elsewhere) taken away in the same step.
function connect(source, node, param, at, cut) {
  edit((net) => {
    if (cut) cutIn(net, cut[1], cut[2]);
    if (node === terminal) net.output = source;
    else paramsOf(net, node)[param] = { connect: source };
  }, { origin: { kind: 'wire', node: node === terminal ? '' : node, param, at } });
}

function cutIn(net, node, param) {
  if (node === terminal) delete net.output;
  else delete paramsOf(net, node)[param];
}

function onUp(e) {
  const d = drag;
  drag = null;
  graph.classList.remove('wiring');
  if (!d) return;
  try {
    finish(d, e);
  } finally {
    for (const b of canvas.querySelectorAll('.gnode.hover-open')) b.classList.remove('hover-open');
    for (const b of canvas.querySelectorAll('.socket.dim')) b.classList.remove('dim');
  }
}

function finish(d, e) {
  if (d.kind === 'pan') {
    if (!d.moved) hooks.select(null);
  } else if (d.kind === 'delete') {
    hooks.remove(d.node);
  } else if (d.kind === 'move') {
    if (d.moved && d.to) {
      edit((net) => { net.nodes[d.node].position = d.to; }, { render: false });
      endGesture();
    }
  } else if (d.kind === 'wire') {
    const at = { x: e.clientX, y: e.clientY };
    if (d.fromOut) {
      const target = inputAt(e.clientX, e.clientY);
      if (target) {
        const node = target.dataset.node, param = target.dataset.param;
        if (d.lifted && d.lifted[1] === node && d.lifted[2] === param) { drawWires(); return; }
        connect(d.source, node, param, at, d.lifted);
      } else if (d.lifted) {
        edit((net) => cutIn(net, d.lifted[1], d.lifted[2]), { origin: { kind: 'cut', node: d.lifted[1], param: d.lifted[2], at } });
      } else {
        drawWires();
      }
    } else {
      const source = outputAt(e.clientX, e.clientY);
      if (source) connect(source.dataset.source, d.target[0], d.target[1], at, null);
      else drawWires();
    }
  }
}

function onWheel(e) {
  e.preventDefault();
  const r = graph.getBoundingClientRect();
  const mx = e.clientX - r.left, my = e.clientY - r.top;
  const zoom = Math.max(minZoom, Math.min(maxZoom, view.zoom * Math.exp(-e.deltaY * 0.0015)));
  view.panX = mx - (mx - view.panX) * zoom / view.zoom;
  view.panY = my - (my - view.panY) * zoom / view.zoom;
  view.zoom = zoom;
  applyView();
}

// --- the palette ------------------------------------------------------------------

// Dragging a shader from the palette: a ghost follows the pointer, and a drop
// on the graph adds a node of that shader there; a click adds one beside the rest.
export function startPaletteDrag(e, shader) {
  if (e.button !== 0) return;
  e.preventDefault();
  const ghost = el('div', { class: 'ghost', text: shader.replace(/^Vek_/, '') });
  document.body.append(ghost);
  const x0 = e.clientX, y0 = e.clientY;
  const place = (ev) => { ghost.style.left = `${ev.clientX + 6}px`; ghost.style.top = `${ev.clientY + 6}px`; };
  place(e);
  const move = (ev) => place(ev);
  const up = (ev) => {
    window.removeEventListener('pointermove', move);
    window.removeEventListener('pointerup', up);
    ghost.remove();
    const r = graph.getBoundingClientRect();
    const inside = ev.clientX >= r.left && ev.clientX < r.right && ev.clientY >= r.top && ev.clientY < r.bottom;
    if (Math.hypot(ev.clientX - x0, ev.clientY - y0) <= clickSlop) hooks.add(shader, freePosition());
    else if (inside) {
      const [x, y] = clientToCanvas(ev.clientX, ev.clientY);
      hooks.add(shader, [Math.round(x - nodeWidth / 2), Math.round(y - headHeight / 2)]);
    }
  };
  window.addEventListener('pointermove', move);
  window.addEventListener('pointerup', up);
}
