// The inspector: the selected node's name, shader and what it is for, its
// actions (output, duplicate, reset, delete, presets) and a control for every
// parameter, each with the reference's help and a link to its section; the
// kinds and modes by name, each with its line from the reference.
'use strict';

import { S, edit } from './state.js';
import { el, connectionOf, paramsOf, isSet, valueOf, fieldValue, linearOf, hexOf, choiceOf } from './values.js';

let hooks = {};
let box;

export function initInspector(element, h) {
  box = element;
  hooks = h;
}

function setValue(node, name, value, gesture) {
  edit((net) => { paramsOf(net, node)[name] = value; },
       { origin: { node, param: name }, gesture: gesture ? `${node}.${name}` : undefined });
}

function numberField(value, onValue, extra = {}) {
  const f = el('input', Object.assign({ class: 'number', value: String(value) }, extra));
  f.addEventListener('change', () => onValue(fieldValue(f.value)));
  return f;
}

function scalarControl(node, p, value) {
  const slider = el('input', { type: 'range', step: 'any', title: 'drag to change' });
  const n = Number(value);
  slider.min = Number.isFinite(n) ? Math.min(0, n) : 0;
  slider.max = Number.isFinite(n) ? Math.max(1, n) : 1;
  if (Number.isFinite(n)) slider.value = n;
  const field = numberField(value, (v) => setValue(node, p.name, v), { 'data-node': node, 'data-param': p.name });
  // One drag is one step of the history.
  slider.addEventListener('input', () => {
    field.value = slider.value;
    setValue(node, p.name, Number(slider.value), true);
  });
  slider.addEventListener('change', () => hooks.endGesture());
  return [field, slider];
}

function choiceHelp(p, value) {
  const c = choiceOf(p, value);
  return c && c.help ? c.help : '';
}

function integerControl(node, p, value, help) {
  if (!p.choices)
    return [numberField(value, (v) => setValue(node, p.name, v), { 'data-node': node, 'data-param': p.name })];
  const s = el('select', { 'data-node': node, 'data-param': p.name });
  for (const c of p.choices) s.append(el('option', { value: String(c.value), text: c.name, title: c.help || '' }));
  const known = choiceOf(p, value);
  if (!known) s.append(el('option', { value: String(value), text: 'value ' + value + ' (no name)' }));
  s.value = String(known ? known.value : value);
  const line = el('div', { class: 'choice-help', text: choiceHelp(p, value) });
  s.addEventListener('change', () => {
    line.textContent = choiceHelp(p, Number(s.value));
    setValue(node, p.name, Number(s.value));
  });
  help.push(line);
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
                            { title: 'alpha', size: 5, 'data-node': node, 'data-param': p.name + '.alpha' });
  picker.addEventListener('input', () => {
    const hex = picker.value;
    for (let i = 0; i < 3; ++i) color[i] = linearOf(parseInt(hex.substr(1 + 2 * i, 2), 16));
    setValue(node, p.name, color.slice(), true);
  });
  picker.addEventListener('change', () => hooks.endGesture());
  return [picker, el('span', { class: 'unit', text: 'α' }), alpha];
}

function vectorControl(node, p, value) {
  const v = Array.isArray(value) ? value.slice() : [0, 0, 0];
  return ['x', 'y', 'z'].map((axis, i) =>
    numberField(v[i], (x) => { v[i] = x; setValue(node, p.name, v.slice()); },
                { title: axis, 'data-node': node, 'data-param': p.name + '.' + axis }));
}

function instanceNames() {
  return Object.keys((S.net.instances && typeof S.net.instances === 'object') ? S.net.instances : {});
}

function tagControl(node, p, value) {
  const names = instanceNames();
  if (p.array) {
    const s = el('select', { multiple: true, 'data-node': node, 'data-param': p.name, size: Math.min(4, names.length || 1) });
    const chosen = Array.isArray(value) ? value : [];
    for (const name of names) s.append(el('option', { value: name, text: name, selected: chosen.includes(name) }));
    s.addEventListener('change', () => setValue(node, p.name, Array.from(s.selectedOptions, (o) => o.value)));
    return names.length ? [s] : [el('span', { class: 'muted', text: 'the network places no instances' })];
  }
  const s = el('select', { 'data-node': node, 'data-param': p.name });
  s.append(el('option', { value: '', text: '(none)' }));
  for (const name of names) s.append(el('option', { value: name, text: name }));
  s.value = typeof value === 'string' ? value : '';
  s.addEventListener('change', () => {
    if (s.value === '') edit((net) => { delete paramsOf(net, node)[p.name]; }, { origin: { node, param: p.name } });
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

function valueControl(node, p, value, help) {
  if (p.array) return p.type === 'tag' ? tagControl(node, p, value) : arrayControl(node, p, value);
  switch (p.type) {
    case 'scalar': return scalarControl(node, p, value);
    case 'integer': return integerControl(node, p, value, help);
    case 'boolean': return booleanControl(node, p, value);
    case 'color': return colorControl(node, p, value);
    case 'vector': return vectorControl(node, p, value);
    case 'tag': return tagControl(node, p, value);
    default: return [numberField(JSON.stringify(value), (v) => setValue(node, p.name, v))];
  }
}

function paramRow(node, p) {
  const value = valueOf(S.net, node, p);
  const source = connectionOf(value);
  const control = el('span', { class: 'control' });
  const extra = [];
  if (source !== null) {
    const cut = el('button', { text: 'Disconnect', class: 'small', 'data-node': node, 'data-param': p.name + ':cut',
                               title: 'cut the wire: the parameter takes its value again' });
    cut.addEventListener('click', () => edit((net) => { delete paramsOf(net, node)[p.name]; },
                                             { rebuild: true, origin: { node, param: p.name } }));
    control.append(el('span', { class: 'connected', text: '← ' + source }), cut);
  } else {
    control.append(...valueControl(node, p, value, extra));
  }
  const type = p.type + (p.array ? ' array' : '');
  const label = el('label', { text: p.name, title: `${type}${p.range ? ', meaningful ' + p.range : ''}` +
                                                  (p.help ? '\n' + p.help : '') });
  if (isSet(S.net, node, p.name) && source === null) label.classList.add('changed');
  const head = el('div', { class: 'param-head' }, [label, el('span', { class: 'ptype', text: type }),
    p.reference ? el('a', { class: 'ref', href: p.reference, target: '_blank', text: '?',
                            title: 'this parameter in the reference' }) : null]);
  return el('div', { class: 'param', 'data-param': p.name }, [
    head,
    control,
    p.help ? el('div', { class: 'help', text: p.help + (p.range ? ` (meaningful: ${p.range})` : ''), title: p.help }) : null,
    ...extra,
    p.choices_reference ? el('a', { class: 'ref-line', href: p.choices_reference, target: '_blank',
                                    text: 'every choice with a picture ↗' }) : null,
    el('span', { class: 'error', 'data-error-node': node, 'data-error-param': p.name }),
  ]);
}

function actions(node, decl) {
  const button = (text, title, action, id) => {
    const b = el('button', { text, title, id });
    b.addEventListener('click', action);
    return b;
  };
  return el('div', { class: 'actions' }, [
    button('Make output', 'show this node on the swatch', () => hooks.makeOutput(node), 'make-output'),
    button('Duplicate', 'a copy with the same settings and inputs (Ctrl+D)', () => hooks.duplicate(node), 'duplicate'),
    button('Reset', 'every parameter back to its default; the wires stay', () => hooks.reset(node), 'reset'),
    button('Delete', 'remove the node and its wires (Delete)', () => hooks.remove(node), 'delete'),
  ]);
}

function presetBar(node, decl) {
  const list = el('select', { id: 'preset-list', title: 'presets saved for ' + decl.name });
  const apply = el('button', { text: 'Apply', id: 'preset-apply', title: 'set this node\'s values from the preset' });
  const name = el('input', { id: 'preset-name', class: 'native-undo', placeholder: 'preset name', size: 12 });
  const save = el('button', { text: 'Save preset', id: 'preset-save', title: 'keep this node\'s values under the name' });
  const error = el('span', { class: 'error', id: 'preset-error' });
  hooks.listPresets(decl.name).then((names) => {
    list.replaceChildren(...(names.length ? names.map((n) => el('option', { value: n, text: n }))
                                          : [el('option', { value: '', text: '(no presets)' })]));
    apply.disabled = !names.length;
  });
  apply.addEventListener('click', () => hooks.applyPreset(node, list.value, error));
  save.addEventListener('click', () => hooks.savePreset(node, name.value.trim(), error));
  return el('div', { class: 'presets' }, [el('span', { class: 'muted', text: 'Presets' }), list, apply, name, save, error]);
}

export function buildInspector() {
  const node = S.selected;
  if (!node || !S.net.nodes[node]) {
    box.replaceChildren(el('p', { class: 'muted hint',
      text: 'Select a node to edit it. Drag a shader from the palette onto the graph to add one; drag from an ' +
            'output socket (right) to an input socket (left) to wire them, and a wire\'s end off its input to cut it.' }));
    return;
  }
  const n = S.net.nodes[node];
  const decl = S.shaders[n.shader];
  const name = el('input', { id: 'node-name', class: 'native-undo', value: node, title: 'the node\'s name: Enter renames' });
  name.addEventListener('change', () => hooks.renameTo(node, name.value.trim(), name));
  const head = el('div', { class: 'ihead' }, [name,
    decl && decl.reference ? el('a', { href: decl.reference, target: '_blank', text: n.shader + ' ↗',
                                       title: 'the shader\'s page in the reference' })
                           : el('span', { text: n.shader })]);
  const parts = [head, el('span', { class: 'error', id: 'rename-error' }),
                 el('span', { class: 'error', 'data-error-node': node, 'data-error-param': '' })];
  if (!decl) {
    parts.push(el('p', { class: 'error', text: 'no shader ' + n.shader + ' was found' }), actions(node, null));
    box.replaceChildren(...parts);
    return;
  }
  if (decl.summary) parts.push(el('p', { class: 'summary', text: decl.summary, title: decl.summary }));
  parts.push(actions(node, decl), presetBar(node, decl));
  parts.push(el('div', { class: 'params' }, decl.parameters.map((p) => paramRow(node, p))));
  box.replaceChildren(...parts);
}
