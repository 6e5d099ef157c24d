// The look-dev page: the palette of shaders, the graph, the inspector and the
// swatch. It keeps the network being edited and sends the whole of it to the
// server after every edit; the server loads it as the swatch command would
// and answers the picture, or the command line's message for a bad network.
// The picture on show stays until a newer one is good; a connection the
// loader refuses is taken back and its message shown where it was drawn.
'use strict';

import { S, onChange, edit, endGesture, takeBack, replaceNetwork, undo, redo, canUndo, canRedo,
         resetHistory } from './state.js';
import { el, connectionOf, paramsOf } from './values.js';
import { initGraph, buildGraph, layoutIfNeeded, frameAll, freePosition, startPaletteDrag, showFault,
         showBubble, hideBubble, terminal } from './graph.js';
import { initInspector, buildInspector } from './inspector.js';

const byId = (id) => document.getElementById(id);

let renderSeq = 0;    // the newest render asked for
let inFlight = null;  // the AbortController of the render running
let renders = 0;      // pictures shown so far

// A node's name as the page gives it: letters, digits and underscores, not starting with a digit.
const namePattern = /^[A-Za-z_][A-Za-z0-9_]{0,63}$/;
// How far a duplicate lands from its original, in the graph's pixels.
const duplicateOffset = 36;

// --- rendering --------------------------------------------------------------

function clearErrors() {
  for (const e of document.querySelectorAll('#inspector .error, #general-error')) e.textContent = '';
  showFault(null);
}

function errorPlace(node, param) {
  return document.querySelector(`#inspector .error[data-error-node="${CSS.escape(node || '')}"]` +
                                `[data-error-param="${CSS.escape(param || '')}"]`);
}

// The message goes beside the parameter it names (in the inspector when the
// node is open there, and on the node's box), else beside the control that
// was changed, else under the graph.
function showError(error, origin) {
  clearErrors();
  showFault(error.node, error.parameter, error.error);
  const place = (error.node && errorPlace(error.node, error.parameter)) ||
                (error.node && errorPlace(error.node, '')) ||
                (origin && origin.node && errorPlace(origin.node, origin.param)) || byId('general-error');
  place.textContent = error.error;
  if (place !== byId('general-error')) byId('general-error').textContent = error.error;
}

function showPicture(blob, response, start) {
  const img = byId('swatch');
  const old = img.src;
  img.src = URL.createObjectURL(blob);
  if (old) URL.revokeObjectURL(old);
  img.dataset.generation = response.headers.get('X-Vek-Generation');
  byId('view').classList.remove('blank');
  clearErrors();
  document.body.dataset.renders = String(++renders);
  byId('status').textContent = `rendered in ${Math.round(performance.now() - start)} ms`;
}

async function rerender(origin, before) {
  const mine = ++renderSeq;
  if (inFlight) inFlight.abort();
  if (!Object.keys(S.net.nodes).length) {
    byId('view').classList.add('blank');
    byId('status').textContent = 'an empty network: drag a shader onto the graph';
    clearErrors();
    return false;
  }
  const controller = new AbortController();
  inFlight = controller;
  const start = performance.now();
  byId('status').textContent = 'rendering…';
  try {
    const r = await fetch('/api/render', { method: 'POST', headers: { 'Content-Type': 'application/json' },
                                            body: JSON.stringify(S.net), signal: controller.signal });
    if (mine !== renderSeq) return false;
    if (r.status === 409) return false;  // a newer change is on its way
    if (!r.ok) {
      const error = await r.json();
      if (mine !== renderSeq) return false;
      if (origin && origin.kind === 'wire' && before !== undefined) {
        // The loader refused the connection: it is taken back, and says why where it was drawn.
        takeBack(before);
        clearErrors();
        showBubble(origin.at.x, origin.at.y, error.error);
        byId('status').textContent = 'connection refused';
        return false;
      }
      showError(error, origin);
      byId('status').textContent = 'the last good picture is shown';
      return false;
    }
    const blob = await r.blob();
    if (mine !== renderSeq) return false;
    showPicture(blob, r, start);
    return true;
  } catch (e) {
    if (e.name !== 'AbortError') byId('general-error').textContent = String(e);
    return false;
  }
}

// Renders the network now; resolves true when the server took it (before saving).
async function renderNow() {
  return rerender({ place: 'file-error' });
}

// --- after every change -------------------------------------------------------

function refreshToolbar() {
  byId('undo').disabled = !canUndo();
  byId('redo').disabled = !canRedo();
  const size = S.net.swatch && Array.isArray(S.net.swatch.size) ? S.net.swatch.size[0] : 256;
  if ([...byId('size').options].some((o) => o.value === String(size))) byId('size').value = String(size);
}

onChange((how) => {
  if (how.origin && how.origin.kind !== 'wire') hideBubble();
  buildGraph();
  if (how.rebuild) buildInspector();
  refreshToolbar();
  if (how.render) rerender(how.origin, how.before);
});

function select(node) {
  if (S.selected === node) return;
  S.selected = node;
  buildGraph();
  buildInspector();
}

// --- nodes --------------------------------------------------------------------

// "Vek_Grid_MultiOut" -> "grid", numbered when taken: grid, grid2, grid3, ...
function freshName(shader) {
  const base = shader.replace(/^Vek_/, '').replace(/_MultiOut$/, '').toLowerCase().replace(/[^a-z0-9_]/g, '_') || 'node';
  if (!S.net.nodes[base]) return base;
  for (let k = 2; ; ++k) if (!S.net.nodes[base + k]) return base + k;
}

function addNode(shader, position) {
  const name = freshName(shader);
  S.selected = name;
  edit((net) => {
    net.nodes[name] = { shader, params: {}, position };
    if (!net.output) net.output = name;
  }, { rebuild: true, origin: { node: name, param: '' } });
}

// Removing a node cuts every wire from it; the output moves to a node still there.
function removeNode(node) {
  if (S.selected === node) S.selected = null;
  edit((net) => {
    delete net.nodes[node];
    for (const n of Object.keys(net.nodes)) {
      const params = paramsOf(net, n);
      for (const [k, v] of Object.entries(params)) {
        const c = connectionOf(v);
        if (c !== null && c.split('.')[0] === node) delete params[k];
      }
    }
    if (typeof net.output === 'string' && net.output.split('.')[0] === node) {
      const left = Object.keys(net.nodes);
      if (left.length) net.output = left[0]; else delete net.output;
    }
  }, { rebuild: true, origin: { place: 'general-error' } });
}

function duplicateNode(node) {
  const original = S.net.nodes[node];
  const name = freshName(original.shader);
  const [x, y] = Array.isArray(original.position) ? original.position : freePosition();
  S.selected = name;
  edit((net) => {
    const copy = JSON.parse(JSON.stringify(original));
    copy.position = [x + duplicateOffset, y + duplicateOffset];
    net.nodes[name] = copy;
  }, { rebuild: true, origin: { node: name, param: '' } });
}

// A new name for a node: every wire from it and the output follow.
function renameNode(node, name, field) {
  const error = byId('rename-error');
  if (name === node) return;
  let problem = '';
  if (!namePattern.test(name)) problem = 'a node\'s name is letters, digits and underscores, not starting with a digit';
  else if (S.net.nodes[name]) problem = 'there is a node ' + name + ' already';
  if (problem) {
    if (error) error.textContent = problem;
    if (field) field.value = node;
    return;
  }
  const renamed = (source) => {
    const [n, member] = source.split('.');
    return n === node ? (member === undefined ? name : name + '.' + member) : source;
  };
  S.selected = name;
  edit((net) => {
    const nodes = {};
    for (const [k, v] of Object.entries(net.nodes)) nodes[k === node ? name : k] = v;
    net.nodes = nodes;
    for (const n of Object.keys(net.nodes)) {
      const params = paramsOf(net, n);
      for (const [k, v] of Object.entries(params)) {
        const c = connectionOf(v);
        if (c !== null) params[k] = { connect: renamed(c) };
      }
    }
    if (typeof net.output === 'string') net.output = renamed(net.output);
  }, { rebuild: true, origin: { node: name, param: '' } });
}

function askRename(node) {
  select(node);
  const field = byId('node-name');
  if (field) { field.focus(); field.select(); }
}

// Back to the defaults: every value goes, the wires into the node stay.
function resetNode(node) {
  edit((net) => {
    const params = paramsOf(net, node);
    for (const [k, v] of Object.entries(params)) if (connectionOf(v) === null) delete params[k];
  }, { rebuild: true, origin: { node, param: '' } });
}

function makeOutput(node) {
  const decl = S.shaders[S.net.nodes[node].shader];
  const source = decl && decl.result === 'struct' ? node + '.' + decl.members[0].name : node;
  edit((net) => { net.output = source; }, { rebuild: true, origin: { place: 'general-error' } });
}

// --- presets ------------------------------------------------------------------

async function listPresets(shader) {
  const r = await fetch('/api/presets?shader=' + encodeURIComponent(shader));
  return r.ok ? (await r.json()).presets : [];
}

// A node's own settings: its values, without the wires and the instances, which belong to its network.
function settingsOf(node) {
  const decl = S.shaders[S.net.nodes[node].shader];
  const out = {};
  for (const [k, v] of Object.entries(paramsOf(S.net, node))) {
    const p = decl.parameters.find((x) => x.name === k);
    if (connectionOf(v) === null && p && p.type !== 'tag') out[k] = v;
  }
  return out;
}

async function savePreset(node, name, error) {
  const shader = S.net.nodes[node].shader;
  const r = await fetch(`/api/preset?shader=${encodeURIComponent(shader)}&name=${encodeURIComponent(name)}`, {
    method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ params: settingsOf(node) }) });
  error.textContent = r.ok ? '' : (await r.json()).error;
  if (r.ok) buildInspector();
}

// A preset's values replace the node's; its wires and instances stay.
async function applyPreset(node, name, error) {
  const shader = S.net.nodes[node].shader;
  const r = await fetch(`/api/preset?shader=${encodeURIComponent(shader)}&name=${encodeURIComponent(name)}`);
  const answer = await r.json();
  if (!r.ok) { error.textContent = answer.error; return; }
  edit((net) => {
    const params = paramsOf(net, node);
    const decl = S.shaders[net.nodes[node].shader];
    const kept = {};
    for (const [k, v] of Object.entries(params)) {
      const p = decl.parameters.find((x) => x.name === k);
      if (connectionOf(v) !== null || (p && p.type === 'tag')) kept[k] = v;
    }
    for (const [k, v] of Object.entries(answer.params || {})) if (!(k in kept)) kept[k] = v;
    net.nodes[node].params = kept;
  }, { rebuild: true, origin: { node, param: '' } });
}

// --- the value under the mouse --------------------------------------------

let pixelBusy = false, pixelNext = null;

async function showPixel(x, y) {
  if (pixelBusy) { pixelNext = [x, y]; return; }
  pixelBusy = true;
  try {
    const r = await fetch(`/api/pixel?x=${x}&y=${y}`);
    const answer = await r.json();
    byId('pixel').textContent = r.ok
      ? `(${answer.x}, ${answer.y})  ` + answer.channels.map((c) => `${c.name} ${Number(c.value).toPrecision(6)}`).join('  ')
      : answer.error;
  } finally {
    pixelBusy = false;
    if (pixelNext) { const [nx, ny] = pixelNext; pixelNext = null; showPixel(nx, ny); }
  }
}

function onSwatchMouse(event) {
  const img = byId('swatch');
  if (!img.naturalWidth) return;
  const x = Math.floor(event.offsetX * img.naturalWidth / img.clientWidth);
  const y = Math.floor(event.offsetY * img.naturalHeight / img.clientHeight);
  if (x >= 0 && y >= 0 && x < img.naturalWidth && y < img.naturalHeight) showPixel(x, y);
}

// --- files ----------------------------------------------------------------

function networkText() { return JSON.stringify(S.net, null, 2) + '\n'; }

function download() {
  const url = URL.createObjectURL(new Blob([networkText()], { type: 'application/json' }));
  const a = el('a', { href: url, download: 'network.json' });
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

// A network from outside (a file, a saved one) is rendered first: only a good
// one replaces the network being edited, as a step that undo takes back.
async function loadNetworkText(text) {
  const error = byId('file-error');
  error.textContent = '';
  const mine = ++renderSeq;
  if (inFlight) inFlight.abort();
  const start = performance.now();
  const r = await fetch('/api/render', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: text });
  if (!r.ok) {
    if (r.status !== 409) error.textContent = (await r.json()).error;
    return;
  }
  const blob = await r.blob();
  const net = await (await fetch('/api/network')).json();
  if (!net.nodes || typeof net.nodes !== 'object') net.nodes = {};
  S.selected = null;
  replaceNetwork(net, { render: false });
  if (layoutIfNeeded()) buildGraph();
  frameAll();
  if (mine === renderSeq) showPicture(blob, r, start);
}

function newNetwork() {
  S.selected = null;
  const net = { nodes: {} };
  if (S.net.swatch) net.swatch = S.net.swatch;
  replaceNetwork(net);
  frameAll();
}

async function refreshSaved() {
  const r = await fetch('/api/saved');
  if (!r.ok) return;
  const names = (await r.json()).saved;
  byId('saved').replaceChildren(...(names.length ? names.map((n) => el('option', { value: n, text: n }))
                                                  : [el('option', { value: '', text: '(none saved)' })]));
}

// The server saves the network it last rendered: this one, rendered first.
async function save() {
  const name = byId('save-name').value.trim();
  const error = byId('file-error');
  if (!Object.keys(S.net.nodes).length) { error.textContent = 'an empty network cannot be saved: add a node'; return; }
  if (!await renderNow()) {
    if (!error.textContent) error.textContent = 'not saved: the network does not render (see its message)';
    return;
  }
  const r = await fetch('/api/save?name=' + encodeURIComponent(name),
                        { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{}' });
  error.textContent = r.ok ? '' : (await r.json()).error;
  refreshSaved();
}

async function loadSaved() {
  const name = byId('saved').value;
  const r = await fetch('/api/load?name=' + encodeURIComponent(name));
  if (!r.ok) { byId('file-error').textContent = (await r.json()).error; return; }
  await loadNetworkText(await r.text());
}

async function showScene() {
  byId('scene-error').textContent = '';
  const r = await fetch('/api/scene', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{}' });
  if (!r.ok) { byId('scene-error').textContent = (await r.json()).error; return; }
  const img = byId('scene');
  if (img.src) URL.revokeObjectURL(img.src);
  img.src = URL.createObjectURL(await r.blob());
}

// --- keys ---------------------------------------------------------------------

function typing(target) {
  return target && (target.classList.contains('native-undo') || target.tagName === 'TEXTAREA');
}

function onKey(e) {
  const key = e.key.toLowerCase();
  const mod = e.ctrlKey || e.metaKey;
  if (mod && !typing(e.target)) {
    if (key === 'z' && !e.shiftKey) { e.preventDefault(); undo(); return; }
    if ((key === 'z' && e.shiftKey) || key === 'y') { e.preventDefault(); redo(); return; }
    if (key === 'd' && S.selected) { e.preventDefault(); duplicateNode(S.selected); return; }
  }
  const inField = ['INPUT', 'SELECT', 'TEXTAREA'].includes(e.target.tagName);
  if (!inField && (e.key === 'Delete' || e.key === 'Backspace') && S.selected) { e.preventDefault(); removeNode(S.selected); }
  if (!inField && key === 'f' && !mod) frameAll();
}

// --- start ----------------------------------------------------------------

function buildPalette() {
  const list = byId('palette-list');
  for (const s of Object.values(S.shaders)) {
    const item = el('div', { class: 'shader-item', 'data-shader': s.name, title: s.summary || s.name }, [
      el('div', { class: 'shader-name', text: s.name.replace(/^Vek_/, '') }),
      s.summary ? el('div', { class: 'shader-summary', text: s.summary.split('. ')[0].replace(/\.?$/, '.') }) : null,
    ]);
    item.addEventListener('pointerdown', (e) => startPaletteDrag(e, s.name));
    list.append(item);
  }
}

// The network being edited, for the browser's console (and the page's test).
window.vekNetwork = () => S.net;

async function start() {
  const catalogue = await (await fetch('/api/shaders')).json();
  for (const s of catalogue.shaders) S.shaders[s.name] = s;
  buildPalette();
  initGraph(byId('graph'), {
    select, add: addNode, remove: removeNode, rename: askRename,
  });
  initInspector(byId('inspector'), {
    endGesture, makeOutput, duplicate: duplicateNode, reset: resetNode, remove: removeNode, renameTo: renameNode,
    listPresets, savePreset, applyPreset,
  });
  const net = await (await fetch('/api/network')).json();
  S.net = net && typeof net === 'object' ? net : { nodes: {} };
  if (!S.net.nodes || typeof S.net.nodes !== 'object') S.net.nodes = {};
  layoutIfNeeded();
  buildGraph();
  buildInspector();
  frameAll();
  resetHistory();
  refreshToolbar();

  byId('undo').addEventListener('click', () => undo());
  byId('redo').addEventListener('click', () => redo());
  byId('new').addEventListener('click', newNetwork);
  byId('frame').addEventListener('click', frameAll);
  byId('download').addEventListener('click', download);
  byId('size').addEventListener('change', () => {
    const side = Number(byId('size').value);
    edit((net) => { net.swatch = Object.assign({}, net.swatch, { size: [side, side] }); },
         { origin: { place: 'general-error' } });
  });
  byId('load-file').addEventListener('change', async () => {
    const file = byId('load-file').files[0];
    if (file) await loadNetworkText(await file.text());
    byId('load-file').value = '';
  });
  byId('save').addEventListener('click', save);
  byId('load-saved').addEventListener('click', loadSaved);
  byId('show-scene').addEventListener('click', showScene);
  byId('swatch').addEventListener('mousemove', onSwatchMouse);
  document.addEventListener('keydown', onKey);
  window.addEventListener('resize', () => buildGraph());
  refreshSaved();
  rerender({ place: 'general-error' });
}

start();
