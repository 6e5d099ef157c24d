// The look-dev page: keeps the network being edited, builds a control for
// every declared parameter of every node, and sends the whole network to the
// server on every change. The server loads it as the swatch command would and
// answers the picture, or the command line's message for a bad network; the
// picture on show stays until a newer one is good.
'use strict';

const byId = (id) => document.getElementById(id);

let shaders = {};     // shader name -> its declaration, as /api/shaders lists it
let net = null;       // the network being edited
let renderSeq = 0;    // the newest render asked for
let inFlight = null;  // the AbortController of the render running
let renders = 0;      // pictures shown so far

// --- values ---------------------------------------------------------------

function connectionOf(value) {
  if (value && typeof value === 'object' && !Array.isArray(value) && typeof value.connect === 'string')
    return value.connect;
  if (typeof value === 'string' && value.startsWith('=')) return value.slice(1);
  return null;
}

// A field's text as the network takes it: a number when it reads as one,
// otherwise the text itself, for the server to judge and name.
function fieldValue(text) {
  const t = text.trim();
  if (t !== '' && Number.isFinite(Number(t))) return Number(t);
  return text;
}

// The colour picker speaks sRGB-encoded bytes; the network linear values.
function linearOf(byte) {
  const c = byte / 255;
  return c <= 0.04045 ? c / 12.92 : Math.pow((c + 0.055) / 1.055, 2.4);
}
function byteOf(linear) {
  const l = Math.min(1, Math.max(0, Number(linear) || 0));
  const c = l <= 0.0031308 ? l * 12.92 : 1.055 * Math.pow(l, 1 / 2.4) - 0.055;
  return Math.round(c * 255);
}
function hexOf(color) {
  return '#' + [0, 1, 2].map((i) => byteOf(color[i]).toString(16).padStart(2, '0')).join('');
}

function paramsOf(node) {
  const n = net.nodes[node];
  if (!n.params || typeof n.params !== 'object') n.params = {};
  return n.params;
}

function currentValue(node, p) {
  const params = paramsOf(node);
  return Object.prototype.hasOwnProperty.call(params, p.name) ? params[p.name] : p.default;
}

function setValue(node, param, value) {
  paramsOf(node)[param] = value;
  rerender({ node, param });
}

// Every output another node can be connected to: a node, and each member of a struct result.
function outputsOf(except) {
  const outputs = [];
  for (const [name, n] of Object.entries(net.nodes || {})) {
    if (name === except) continue;
    outputs.push(name);
    const decl = shaders[n.shader];
    if (decl) for (const m of decl.members) outputs.push(name + '.' + m.name);
  }
  return outputs;
}

function instanceNames() {
  return Object.keys((net.instances && typeof net.instances === 'object') ? net.instances : {});
}

// --- controls ---------------------------------------------------------------

function el(tag, attrs = {}, children = []) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs)) {
    if (k === 'text') e.textContent = v;
    else if (k === 'class') e.className = v;
    else if (k.startsWith('data-')) e.setAttribute(k, v);
    else e[k] = v;
  }
  for (const c of children) e.append(c);
  return e;
}

function numberField(value, onValue, extra = {}) {
  const f = el('input', Object.assign({ class: 'number', value: String(value) }, extra));
  f.addEventListener('change', () => onValue(fieldValue(f.value), f));
  return f;
}

function scalarControl(node, p, value) {
  const slider = el('input', { type: 'range', step: 'any' });
  const setRange = (v) => {
    const n = Number(v);
    slider.min = Number.isFinite(n) ? Math.min(0, n) : 0;
    slider.max = Number.isFinite(n) ? Math.max(1, n) : 1;
    if (Number.isFinite(n)) slider.value = n;
  };
  setRange(value);
  const field = numberField(value, (v) => { setRange(v); setValue(node, p.name, v); },
                            { 'data-node': node, 'data-param': p.name });
  slider.addEventListener('input', () => {
    field.value = slider.value;
    setValue(node, p.name, Number(slider.value));
  });
  return [field, slider];
}

function integerControl(node, p, value) {
  if (!p.choices) return [numberField(value, (v) => setValue(node, p.name, v),
                                      { 'data-node': node, 'data-param': p.name })];
  const s = el('select', { 'data-node': node, 'data-param': p.name });
  let known = false;
  for (const c of p.choices) {
    s.append(el('option', { value: String(c.value), text: c.name }));
    if (c.value === value) known = true;
  }
  if (!known) s.append(el('option', { value: String(value), text: 'value ' + value }));
  s.value = String(value);
  s.addEventListener('change', () => setValue(node, p.name, Number(s.value)));
  return [s];
}

function booleanControl(node, p, value) {
  const c = el('input', { type: 'checkbox', checked: value === true || value === 1,
                          'data-node': node, 'data-param': p.name });
  c.addEventListener('change', () => setValue(node, p.name, c.checked));
  return [c];
}

function colorControl(node, p, value) {
  const color = Array.isArray(value) ? value.slice() : [0, 0, 0, 1];
  if (color.length === 3) color.push(1);
  const picker = el('input', { type: 'color', value: hexOf(color), 'data-node': node, 'data-param': p.name });
  const alpha = numberField(color[3], (v) => { color[3] = v; setValue(node, p.name, color.slice()); },
                            { title: 'alpha', size: 5 });
  picker.addEventListener('input', () => {
    const hex = picker.value;
    for (let i = 0; i < 3; ++i) color[i] = linearOf(parseInt(hex.substr(1 + 2 * i, 2), 16));
    setValue(node, p.name, color.slice());
  });
  return [picker, 'α', alpha];
}

function vectorControl(node, p, value) {
  const v = Array.isArray(value) ? value.slice() : [0, 0, 0];
  return ['x', 'y', 'z'].map((axis, i) =>
    numberField(v[i], (x) => { v[i] = x; setValue(node, p.name, v.slice()); },
                { title: axis, 'data-node': node, 'data-param': p.name + '.' + axis }));
}

function tagControl(node, p, value) {
  if (p.array) {
    const s = el('select', { multiple: true, 'data-node': node, 'data-param': p.name });
    const chosen = Array.isArray(value) ? value : [];
    for (const name of instanceNames()) s.append(el('option', { value: name, text: name, selected: chosen.includes(name) }));
    s.addEventListener('change', () => setValue(node, p.name, Array.from(s.selectedOptions, (o) => o.value)));
    return [s];
  }
  const s = el('select', { 'data-node': node, 'data-param': p.name });
  s.append(el('option', { value: '', text: '(none)' }));
  for (const name of instanceNames()) s.append(el('option', { value: name, text: name }));
  s.value = typeof value === 'string' ? value : '';
  s.addEventListener('change', () => {
    if (s.value === '') { delete paramsOf(node)[p.name]; rerender({ node, param: p.name }); }
    else setValue(node, p.name, s.value);
  });
  return [s];
}

// Arrays of other types are edited as JSON text.
function arrayControl(node, p, value) {
  const f = el('input', { value: JSON.stringify(value ?? []), 'data-node': node, 'data-param': p.name });
  f.addEventListener('change', () => {
    let v = f.value;
    try { v = JSON.parse(f.value); } catch (e) { /* the server names the fault */ }
    setValue(node, p.name, v);
  });
  return [f];
}

function valueControl(node, p, value) {
  if (p.array) return p.type === 'tag' ? tagControl(node, p, value) : arrayControl(node, p, value);
  switch (p.type) {
    case 'scalar': return scalarControl(node, p, value);
    case 'integer': return integerControl(node, p, value);
    case 'boolean': return booleanControl(node, p, value);
    case 'color': return colorControl(node, p, value);
    case 'vector': return vectorControl(node, p, value);
    case 'tag': return tagControl(node, p, value);
    default: return [numberField(JSON.stringify(value), (v) => setValue(node, p.name, v))];
  }
}

// The list that connects a parameter to another node's output, or cuts it.
function sourceControl(node, p, connected) {
  const s = el('select', { class: 'source', 'data-node': node, 'data-param': p.name + ':source',
                           title: 'connect to another node\'s output' });
  s.append(el('option', { value: '', text: '(value)' }));
  const outputs = outputsOf(node);
  if (connected !== null && !outputs.includes(connected)) outputs.push(connected);
  for (const o of outputs) s.append(el('option', { value: o, text: '← ' + o }));
  s.value = connected ?? '';
  s.addEventListener('change', () => {
    if (s.value === '') delete paramsOf(node)[p.name];
    else paramsOf(node)[p.name] = { connect: s.value };
    buildNodes();
    rerender({ node, param: p.name });
  });
  return s;
}

function paramRow(node, p) {
  const value = currentValue(node, p);
  const connected = connectionOf(value);
  const control = el('span', { class: 'control' });
  if (connected !== null) control.append(el('span', { class: 'connected', text: 'connected to ' + connected }));
  else control.append(...valueControl(node, p, value));
  return el('div', { class: 'param' }, [
    el('label', { text: p.name + ' ', title: p.type + (p.array ? ' array' : '') }),
    control,
    sourceControl(node, p, connected),
    el('span', { class: 'error', 'data-error-node': node, 'data-error-param': p.name }),
  ]);
}

function nodeBox(node) {
  const n = net.nodes[node];
  const decl = shaders[n.shader];
  const remove = el('button', { text: 'Remove', 'data-node': node, class: 'remove' });
  remove.addEventListener('click', () => removeNode(node));
  const box = el('fieldset', { class: 'node', 'data-node': node }, [
    el('legend', {}, [el('span', { class: 'node-head' }, [
      el('span', { text: node }), el('span', { class: 'shader', text: n.shader }), remove])]),
    el('span', { class: 'error', 'data-error-node': node, 'data-error-param': '' }),
  ]);
  if (!decl) {
    box.append(el('div', { class: 'error', text: 'no shader ' + n.shader + ' was found' }));
    return box;
  }
  for (const p of decl.parameters) box.append(paramRow(node, p));
  return box;
}

function buildOutput() {
  const s = byId('output');
  s.replaceChildren();
  for (const o of outputsOf(null)) s.append(el('option', { value: o, text: o }));
  if (typeof net.output === 'string') {
    if (!outputsOf(null).includes(net.output)) s.append(el('option', { value: net.output, text: net.output }));
    s.value = net.output;
  }
  const size = net.swatch && Array.isArray(net.swatch.size) ? net.swatch.size[0] : 256;
  if ([...byId('size').options].some((o) => o.value === String(size))) byId('size').value = String(size);
}

function buildNodes() {
  const box = byId('nodes');
  box.replaceChildren(...Object.keys(net.nodes || {}).map(nodeBox));
  buildOutput();
}

// --- nodes ----------------------------------------------------------------

function addNode() {
  const shader = byId('new-shader').value;
  const name = byId('new-name').value.trim();
  const error = byId('add-error');
  error.textContent = '';
  if (!/^[A-Za-z_][A-Za-z0-9_]*$/.test(name)) {
    error.textContent = 'a node\'s name is letters, digits and underscores, not starting with a digit';
    return;
  }
  if (net.nodes[name]) { error.textContent = 'there is a node ' + name + ' already'; return; }
  net.nodes[name] = { shader, params: {} };
  if (!net.output) net.output = name;
  byId('new-name').value = '';
  buildNodes();
  rerender({ node: name, param: '' });
}

// Removing a node cuts every connection from it, and the output moves to a node still there.
function removeNode(node) {
  delete net.nodes[node];
  for (const n of Object.keys(net.nodes)) {
    const params = paramsOf(n);
    for (const [k, v] of Object.entries(params)) {
      const c = connectionOf(v);
      if (c !== null && c.split('.')[0] === node) delete params[k];
    }
  }
  if (typeof net.output === 'string' && net.output.split('.')[0] === node) {
    const left = Object.keys(net.nodes);
    if (left.length) net.output = left[0]; else delete net.output;
  }
  buildNodes();
  rerender({ node: '', param: '' });
}

// --- rendering --------------------------------------------------------------

function clearErrors() {
  for (const e of document.querySelectorAll('#nodes .error, #output-error, #general-error, #add-error'))
    e.textContent = '';
}

function errorPlace(node, param) {
  return document.querySelector(`.error[data-error-node="${CSS.escape(node || '')}"][data-error-param="${CSS.escape(param || '')}"]`);
}

// The message goes beside the parameter it names, else beside the control
// that was changed, else under the editor.
function showError(error, origin) {
  clearErrors();
  const place = (error.node && errorPlace(error.node, error.parameter)) ||
                (error.node && errorPlace(error.node, '')) ||
                (origin && origin.node && errorPlace(origin.node, origin.param)) ||
                (origin && origin.place && byId(origin.place)) || byId('general-error');
  place.textContent = error.error;
}

function showPicture(blob, response, start) {
  const img = byId('swatch');
  const old = img.src;
  img.src = URL.createObjectURL(blob);
  if (old) URL.revokeObjectURL(old);
  img.dataset.generation = response.headers.get('X-Vek-Generation');
  clearErrors();
  document.body.dataset.renders = String(++renders);
  byId('status').textContent = `rendered in ${Math.round(performance.now() - start)} ms`;
}

async function rerender(origin) {
  const mine = ++renderSeq;
  if (inFlight) inFlight.abort();
  const controller = new AbortController();
  inFlight = controller;
  const start = performance.now();
  byId('status').textContent = 'rendering…';
  try {
    const r = await fetch('/api/render', { method: 'POST', headers: { 'Content-Type': 'application/json' },
                                            body: JSON.stringify(net), signal: controller.signal });
    if (mine !== renderSeq) return;
    if (r.status === 409) return;  // a newer change is on its way
    if (!r.ok) {
      showError(await r.json(), origin);
      byId('status').textContent = 'the last good picture is shown';
      return;
    }
    const blob = await r.blob();
    if (mine !== renderSeq) return;
    showPicture(blob, r, start);
  } catch (e) {
    if (e.name !== 'AbortError') byId('general-error').textContent = String(e);
  }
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

// A network from outside (a file, a saved one) is rendered first: only a good
// one replaces the network being edited.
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
  net = await (await fetch('/api/network')).json();
  if (!net.nodes || typeof net.nodes !== 'object') net.nodes = {};
  buildNodes();
  if (mine === renderSeq) showPicture(blob, r, start);
}

async function refreshSaved() {
  const r = await fetch('/api/saved');
  if (!r.ok) return;
  const s = byId('saved');
  s.replaceChildren(...(await r.json()).saved.map((n) => el('option', { value: n, text: n })));
}

async function save() {
  const name = byId('save-name').value.trim();
  const r = await fetch('/api/save?name=' + encodeURIComponent(name),
                        { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{}' });
  byId('file-error').textContent = r.ok ? '' : (await r.json()).error;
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

// --- start ----------------------------------------------------------------

async function start() {
  const catalogue = await (await fetch('/api/shaders')).json();
  for (const s of catalogue.shaders) {
    shaders[s.name] = s;
    byId('new-shader').append(el('option', { value: s.name, text: s.name }));
  }
  net = await (await fetch('/api/network')).json();
  if (!net.nodes || typeof net.nodes !== 'object') net.nodes = {};
  buildNodes();
  byId('add').addEventListener('click', addNode);
  byId('output').addEventListener('change', () => { net.output = byId('output').value; rerender({ place: 'output-error' }); });
  byId('size').addEventListener('change', () => {
    const side = Number(byId('size').value);
    net.swatch = Object.assign({}, net.swatch, { size: [side, side] });
    rerender({ place: 'general-error' });
  });
  byId('load-file').addEventListener('change', async () => {
    const file = byId('load-file').files[0];
    if (file) await loadNetworkText(await file.text());
  });
  byId('save').addEventListener('click', save);
  byId('load-saved').addEventListener('click', loadSaved);
  byId('show-scene').addEventListener('click', showScene);
  byId('swatch').addEventListener('mousemove', onSwatchMouse);
  refreshSaved();
  rerender({ place: 'general-error' });
}

start();
