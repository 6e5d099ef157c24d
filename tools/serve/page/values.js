// Values as a network file writes them and as the page shows them: what a
// parameter holds (a value, a connection, its default), colours between the
// linear values of the network and the sRGB of the screen, short summaries
// for the graph's rows, and the small DOM helper the views share.
'use strict';

import { S } from './state.js';

export function el(tag, attrs = {}, children = []) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs)) {
    if (v === undefined || v === null) continue;
    if (k === 'text') e.textContent = v;
    else if (k === 'class') e.className = v;
    else if (k === 'style') e.style.cssText = v;  // through the style object, which the page's policy allows
    else if (k.startsWith('data-') || k.startsWith('aria-')) e.setAttribute(k, v);
    else e[k] = v;
  }
  for (const c of children) if (c !== null && c !== undefined) e.append(c);
  return e;
}

// The source a value connects to ("grid.color"), or null for a plain value.
export function connectionOf(value) {
  if (value && typeof value === 'object' && !Array.isArray(value) && typeof value.connect === 'string')
    return value.connect;
  if (typeof value === 'string' && value.startsWith('=')) return value.slice(1);
  return null;
}

export function paramsOf(net, node) {
  const n = net.nodes[node];
  if (!n.params || typeof n.params !== 'object' || Array.isArray(n.params)) n.params = {};
  return n.params;
}

export function isSet(net, node, name) {
  return Object.prototype.hasOwnProperty.call(paramsOf(net, node), name);
}

export function valueOf(net, node, p) {
  return isSet(net, node, p.name) ? paramsOf(net, node)[p.name] : p.default;
}

export function declOf(net, node) {
  const n = net.nodes[node];
  return n ? S.shaders[n.shader] : undefined;
}

// The type a source gives: a member's, or the node's result.
export function sourceType(net, source) {
  const [node, member] = source.split('.');
  const decl = declOf(net, node);
  if (!decl) return null;
  if (member === undefined) return decl.result;
  const m = decl.members.find((x) => x.name === member);
  return m ? m.type : null;
}

// A field's text as the network takes it: a number when it reads as one,
// otherwise the text itself, for the server to judge and name.
export function fieldValue(text) {
  const t = text.trim();
  if (t !== '' && Number.isFinite(Number(t))) return Number(t);
  return text;
}

// The colour picker speaks sRGB-encoded bytes; the network linear values.
export function linearOf(byte) {
  const c = byte / 255;
  return c <= 0.04045 ? c / 12.92 : Math.pow((c + 0.055) / 1.055, 2.4);
}
function byteOf(linear) {
  const l = Math.min(1, Math.max(0, Number(linear) || 0));
  const c = l <= 0.0031308 ? l * 12.92 : 1.055 * Math.pow(l, 1 / 2.4) - 0.055;
  return Math.round(c * 255);
}
export function hexOf(color) {
  return '#' + [0, 1, 2].map((i) => byteOf(color[i]).toString(16).padStart(2, '0')).join('');
}

export function number(v) {
  const n = Number(v);
  if (!Number.isFinite(n)) return String(v);
  return String(Math.round(n * 1000) / 1000);
}

// The choice an enumerated value names: by number, or by name as a file may write it.
export function choiceOf(p, value) {
  if (!p.choices) return null;
  return p.choices.find((c) => c.value === value || c.name === value) || null;
}

// A value in a few characters, for the graph's rows.
export function summary(p, value) {
  if (value === undefined || value === null) return p.type === 'tag' ? 'none' : '';
  const choice = choiceOf(p, value);
  if (choice) return choice.name;
  if (typeof value === 'boolean') return value ? 'on' : 'off';
  if (Array.isArray(value)) {
    if (p.array) return value.length ? value.join(', ') : 'none';
    return value.map(number).join(' ');
  }
  if (typeof value === 'number') return number(value);
  return String(value);
}
