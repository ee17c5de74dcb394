// A long script goes in by its first pages: the editor draws those at once and the rest follows in
// idle time, a few chunks that stay off the undo history and are no edit. Building and laying out
// every block of a long play before the first frame kept the writer waiting over a second.
//
// While the rest is out, the play is `wholeDoc`: what the editor holds, then what has yet to come.
// Whatever must see the whole play (find, select all, a jump into the tail, an outside change)
// first puts the rest in at once with `finishLoad`; a new load drops the old rest.

import { Fragment, type Node as PMNode } from 'prosemirror-model';
import { Plugin, PluginKey, type Command, type EditorState, type Transaction } from 'prosemirror-state';
import { keymap } from 'prosemirror-keymap';
import type { EditorView } from 'prosemirror-view';
import { playSchema } from './schema';

/** Marks a transaction that puts in part of a load's rest. */
export const LOAD_TAIL_META = 'playLoadTail';

/** About the words of a play's first sheet and a half: more than a tall screen shows at once. */
export const FIRST_PAGES_CHARS = 2000;
const FIRST_CHUNK = 250;
// Small enough that a key pressed meanwhile waits little for a chunk.
const MAX_CHUNK = 500;

interface Tail {
  /** The blocks still to come, in order, after everything the editor holds. */
  rest: readonly PMNode[];
  /** The whole play, made when asked; the same node while only the rest goes in. */
  whole: PMNode | null;
  chunk: number;
}

export const loadTailKey = new PluginKey<Tail | null>('loadTail');

// The document the last chunk made, to the whole play it equals: the play keeps its identity
// through its own load, so nobody takes the rest going in for the writer's change.
const landed = new WeakMap<PMNode, PMNode>();

/**
 * Where a run of blocks may be cut: at `n` or after it, never inside a comment's stretch of words,
 * whose two ends the comments plug-in would otherwise find apart and take for a broken one.
 */
function cutAfter(blocks: readonly PMNode[], n: number): number {
  const open = new Set<string>();
  const { commentRange, commentRangeEnd } = playSchema.marks;
  const note = (b: PMNode) =>
    b.descendants((node) => {
      for (const m of node.marks) {
        if (m.type === commentRange) open.add(m.attrs.id as string);
        else if (m.type === commentRangeEnd) open.delete(m.attrs.id as string);
      }
      return true;
    });
  let k = 0;
  for (; k < n && k < blocks.length; k++) note(blocks[k]!);
  for (; open.size && k < blocks.length; k++) note(blocks[k]!);
  return k;
}

/** How many of `doc`'s blocks the first paint holds: all of a short script. */
export function firstPagesCount(doc: PMNode): number {
  let chars = 0;
  let n = 0;
  while (n < doc.childCount && chars < FIRST_PAGES_CHARS) chars += doc.child(n++).textContent.length + 1;
  n = cutAfter(doc.content.content, n);
  // A rest of a few blocks costs more in chunks than it saves.
  return doc.childCount - n < 50 ? doc.childCount : n;
}

/** A plug-in that must see all of a script put in (find, while open) says so in its spec. */
export interface WholePlaySpec {
  wantsWholePlay?: (state: EditorState) => boolean;
}

const wantsWholePlay = (state: EditorState) => state.plugins.some((p) => (p.spec as WholePlaySpec).wantsWholePlay?.(state));

/**
 * The transaction of a load that puts `next` in: its first pages now, the rest kept for later.
 * Without the plug-in in the state the whole script goes in.
 */
export function loadTransaction(state: EditorState, next: PMNode): Transaction {
  const tr = state.tr;
  const own = loadTailKey.get(state) !== undefined;
  const n = own && !wantsWholePlay(state) ? firstPagesCount(next) : next.childCount;
  const all = next.content.content;
  const first = all.slice(0, n);
  const rest = all.slice(n);
  tr.replaceWith(0, state.doc.content.size, Fragment.fromArray(first));
  if (own) tr.setMeta(loadTailKey, rest.length ? { rest, whole: next, chunk: FIRST_CHUNK } : null);
  return tr;
}

export function loadPending(state: EditorState): boolean {
  return !!loadTailKey.getState(state);
}

/** The play as the session has it: the editor's blocks and those still to come. */
export function wholeDoc(state: EditorState): PMNode {
  const t = loadTailKey.getState(state);
  if (!t) return landed.get(state.doc) ?? state.doc;
  t.whole ??= state.doc.copy(state.doc.content.append(Fragment.fromArray([...t.rest])));
  return t.whole;
}

/** Whether the transaction, or the one it was appended to, only put in part of a load's rest. */
export function isTailChunk(tr: Transaction): boolean {
  const root = tr.getMeta('appendedTransaction') as Transaction | undefined;
  return !!tr.getMeta(LOAD_TAIL_META) || !!root?.getMeta(LOAD_TAIL_META);
}

/** Puts in the next `count` blocks of the rest (all of it by default); none when nothing is out. */
export function tailTransaction(state: EditorState, count = Infinity): Transaction | null {
  const t = loadTailKey.getState(state);
  if (!t) return null;
  const whole = wholeDoc(state);
  const take = t.rest.slice(0, count === Infinity ? count : cutAfter(t.rest, count));
  const left = t.rest.slice(take.length);
  const tr = state.tr.insert(state.doc.content.size, Fragment.fromArray(take));
  tr.setMeta('addToHistory', false).setMeta(LOAD_TAIL_META, true);
  tr.setMeta(loadTailKey, left.length ? { rest: left, whole, chunk: Math.min(MAX_CHUNK, t.chunk * 2) } : null);
  if (!left.length) landed.set(tr.doc, whole);
  return tr;
}

/** Puts the whole rest in now; false when nothing was out. */
export function finishLoad(view: EditorView): boolean {
  const tr = tailTransaction(view.state);
  if (!tr) return false;
  view.dispatch(tr);
  return true;
}

/**
 * Puts in the rest as far as the whole play's position `pos` and a screen beyond it, so a caret
 * put back there is drawn; what follows still comes in idle time. False when nothing went in.
 */
export function loadThrough(view: EditorView, pos: number): boolean {
  const t = loadTailKey.getState(view.state);
  if (!t || pos < view.state.doc.content.size) return false;
  let end = view.state.doc.content.size;
  let n = 0;
  while (n < t.rest.length && end <= pos) end += t.rest[n++]!.nodeSize;
  let chars = 0;
  while (n < t.rest.length && chars < FIRST_PAGES_CHARS) chars += t.rest[n++]!.textContent.length + 1;
  view.dispatch(tailTransaction(view.state, t.rest.length - n < 50 ? Infinity : n)!);
  return true;
}

/** `command` run on the whole play: the rest goes in first. */
export function onWholePlay(command: Command): Command {
  return (state, dispatch, view) => {
    if (dispatch && view && finishLoad(view)) return command(view.state, view.dispatch, view);
    return command(state, dispatch, view);
  };
}

/** Runs `fn` once the browser is idle (soon at the latest); answers the way to call it off. */
export const whenIdle = (fn: () => void): (() => void) => {
  if (typeof requestIdleCallback === 'function') {
    const id = requestIdleCallback(fn, { timeout: 500 });
    return () => cancelIdleCallback(id);
  }
  const t = setTimeout(fn, 0);
  return () => clearTimeout(t);
};

// Keys that mean the whole play: the rest goes in and the usual command runs on it.
const wholeFirst: Command = (state, _dispatch, view) => {
  if (view && loadPending(state)) finishLoad(view);
  return false;
};

// Deleting forward in the last line shown joins the line after it, as in the whole play: the
// next chunk goes in first.
const nextFirst: Command = (state, _dispatch, view) => {
  const t = loadTailKey.getState(state);
  if (view && t && state.selection.$to.index(0) === state.doc.childCount - 1) view.dispatch(tailTransaction(state, t.chunk)!);
  return false;
};

export interface LoadTailOptions {
  /** How the chunks are scheduled; idle time by default. */
  schedule?: (fn: () => void) => () => void;
}

export function loadTail(options: LoadTailOptions = {}): Plugin[] {
  const schedule = options.schedule ?? whenIdle;
  const plugin = new Plugin<Tail | null>({
    key: loadTailKey,
    state: {
      init: () => null,
      apply(tr, prev) {
        const meta = tr.getMeta(loadTailKey) as Tail | null | undefined;
        if (meta !== undefined) return meta;
        // Words typed into the first pages: the whole play is made again when asked.
        return prev && tr.docChanged ? { ...prev, whole: null } : prev;
      },
    },
    view(view) {
      let cancel: (() => void) | null = null;
      let due: readonly PMNode[] | null = null;
      const step = () => {
        cancel = null;
        due = null;
        const t = loadTailKey.getState(view.state);
        if (view.isDestroyed || !t) return;
        view.dispatch(tailTransaction(view.state, t.chunk)!);
      };
      const update = () => {
        const rest = loadTailKey.getState(view.state)?.rest ?? null;
        if (rest === due) return;
        cancel?.();
        cancel = null;
        due = rest;
        if (rest) cancel = schedule(step);
      };
      update();
      return { update, destroy: () => cancel?.() };
    },
  });
  const keys = keymap({
    'Mod-a': wholeFirst,
    'Mod-End': wholeFirst,
    'Shift-Mod-End': wholeFirst,
    // The forward deletes of both key styles.
    ...Object.fromEntries(['Delete', 'Mod-Delete', 'Ctrl-d', 'Alt-Delete', 'Alt-d', 'Ctrl-Alt-Backspace'].map((k) => [k, nextFirst])),
  });
  return [plugin, keys];
}
