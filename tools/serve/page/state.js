// The page's state: the shaders found, the network being edited (the very
// document that is sent, downloaded and saved), the node selected, and the
// history of edits behind undo and redo. Every change of the network goes
// through edit(), which records the state before it.
'use strict';

export const S = {
  shaders: {},          // shader name -> its entry of /api/shaders
  net: { nodes: {} },   // the network being edited
  selected: null,       // the node shown in the inspector
};

// How many states undo can go back.
const maxUndo = 200;

const undoStack = [];
const redoStack = [];
let gestureKey = null;  // edits of one gesture (a slider dragged) are undone at once
const listeners = [];

// Called after every change with what it asks for: {render, rebuild, origin,
// before} (before: the state the change started from).
export function onChange(listener) { listeners.push(listener); }

function changed(how) { for (const l of listeners) l(how); }

function snapshot() { return JSON.stringify(S.net); }

// Applies `change` to the network as one step of the history; an edit with
// the same `gesture` as the edit before it joins that step. Returns the state
// before it, for take_back().
export function edit(change, how = {}) {
  const before = snapshot();
  if (!how.gesture || how.gesture !== gestureKey) {
    undoStack.push(before);
    if (undoStack.length > maxUndo) undoStack.shift();
  }
  gestureKey = how.gesture || null;
  redoStack.length = 0;
  change(S.net);
  changed(Object.assign({ render: true, rebuild: false }, how, { before }));
  return before;
}

// The next edit starts a step of its own, even with the same gesture.
export function endGesture() { gestureKey = null; }

// Takes back the last edit as if it never was (a connection the loader refused).
export function takeBack(before) {
  if (undoStack.length && undoStack[undoStack.length - 1] === before) undoStack.pop();
  gestureKey = null;
  S.net = JSON.parse(before);
  changed({ render: false, rebuild: true });
}

// Replaces the whole network (a file loaded, a new network) as one undoable step.
export function replaceNetwork(net, how = {}) {
  return edit(() => { S.net = net; }, Object.assign({ rebuild: true }, how));
}

function travel(from, to) {
  if (!from.length) return false;
  to.push(snapshot());
  S.net = JSON.parse(from.pop());
  gestureKey = null;
  if (S.selected && !S.net.nodes[S.selected]) S.selected = null;
  changed({ render: true, rebuild: true, origin: { place: 'general-error' } });
  return true;
}

export function undo() { return travel(undoStack, redoStack); }
export function redo() { return travel(redoStack, undoStack); }
export function canUndo() { return undoStack.length > 0; }
export function canRedo() { return redoStack.length > 0; }

// Starts the history afresh (the network the page opens with).
export function resetHistory() {
  undoStack.length = 0;
  redoStack.length = 0;
  gestureKey = null;
}
