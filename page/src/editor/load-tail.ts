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
import type { BlockNode, Doc } from '../fountain';
import { blockPositions, EditorBlocks, modelBlock, modelDoc } from './model-doc';
import { afterNextFrame, whenIdle } from './quiet-time';
import { playSchema } from '../editor-model/schema';

/** Marks a transaction that puts in part of a load's rest. */
export const LOAD_TAIL_META = 'playLoadTail';

/** About the words of a play's first sheet and a half: more than a tall screen shows at once. */
export const FIRST_PAGES_CHARS = 2000;
const FIRST_CHUNK = 250;
// Small enough that a key pressed meanwhile waits little for a chunk.
const MAX_CHUNK = 500;

interface Tail {
  /** The blocks still to come, in order, after everything the editor holds: made as they go in. */
  rest: EditorBlocks;
  /** The whole play, made when asked; the same node while only the rest goes in. */
  whole: PMNode | null;
  /** Stands for the whole play until the writer changes it. */
  play: object;
  chunk: number;
}

export const loadTailKey = new PluginKey<Tail | null>('loadTail');

// The document the last chunk made, to the whole play it equals: the play keeps its identity
// through its own load, so nobody takes the rest going in for the writer's change.
const landed = new WeakMap<PMNode, PMNode>();
const landedPlay = new WeakMap<PMNode, object>();

/**
 * Where a run of blocks may be cut: at `n` or after it, never inside a comment's stretch of words,
 * whose two ends the comments plug-in would otherwise find apart and take for a broken one.
 */
function cutAfter(blocks: EditorBlocks, n: number): number {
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
  for (; k < n && k < blocks.count; k++) note(blocks.node(k));
  for (; open.size && k < blocks.count; k++) note(blocks.node(k));
  return k;
}

/** How many of a script's blocks the first paint holds: all of a short script. */
export function firstPagesCount(doc: PMNode | EditorBlocks): number {
  const blocks = doc instanceof EditorBlocks ? doc : EditorBlocks.of(doc.content.content);
  let chars = 0;
  let n = 0;
  while (n < blocks.count && chars < FIRST_PAGES_CHARS) chars += blocks.chars(n++) + 1;
  n = cutAfter(blocks, n);
  // A rest of a few blocks costs more in chunks than it saves.
  return blocks.count - n < 50 ? blocks.count : n;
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
export function loadTransaction(state: EditorState, next: PMNode | EditorBlocks): Transaction {
  const blocks = next instanceof EditorBlocks ? next : EditorBlocks.of(next.content.content);
  const tr = state.tr;
  const own = loadTailKey.get(state) !== undefined;
  const n = own && !wantsWholePlay(state) ? firstPagesCount(blocks) : blocks.count;
  tr.replaceWith(0, state.doc.content.size, Fragment.fromArray(blocks.nodes(0, n)));
  const rest = blocks.after(n);
  if (own) tr.setMeta(loadTailKey, rest.count ? { rest, whole: next instanceof EditorBlocks ? null : next, play: {}, chunk: FIRST_CHUNK } : null);
  return tr;
}

export function loadPending(state: EditorState): boolean {
  return !!loadTailKey.getState(state);
}

/** The play as the session has it: the editor's blocks and those still to come, made for it. */
export function wholeDoc(state: EditorState): PMNode {
  const t = loadTailKey.getState(state);
  if (!t) return landed.get(state.doc) ?? state.doc;
  t.whole ??= state.doc.copy(state.doc.content.append(Fragment.fromArray(t.rest.nodes())));
  return t.whole;
}

/** The play as the session has it, as the play document: the blocks still to come are not made for it. */
export function wholeModel(state: EditorState): Doc {
  const t = loadTailKey.getState(state);
  // A play holding a comment's stretch is made whole: its stretches are the whole play's to write.
  if (!t || t.whole || !t.rest.lazy) return modelDoc(wholeDoc(state));
  const content = modelDoc(state.doc).content.slice();
  for (let k = 0; k < t.rest.count; k++) content.push(t.rest.model(k));
  return { type: 'doc', content };
}

/** Stands for the play as the session has it: the same while a load's rest goes in, new at each change of the words. */
export function playIdentity(state: EditorState): object {
  const t = loadTailKey.getState(state);
  if (t) return t.play;
  return landedPlay.get(state.doc) ?? state.doc;
}

/** The length of the play as the session has it, without making the blocks still to come. */
export function wholeSize(state: EditorState): number {
  const t = loadTailKey.getState(state);
  let size = state.doc.content.size;
  for (let k = 0; t && k < t.rest.count; k++) size += t.rest.size(k);
  return size;
}

/** What the page view reads of the play it lays out: an editor document, or the whole play while its rest is still coming. */
export interface PlayBlocks {
  readonly childCount: number;
  child(index: number): PMNode;
  readonly content: { readonly size: number };
}

/** The play as the page view lays it out, with the blocks still to come unmade: the first `reach` of them. */
class WholePlay implements PlayBlocks {
  readonly childCount: number;
  readonly content: { readonly size: number };
  constructor(
    private readonly shown: PMNode,
    private readonly rest: EditorBlocks,
    private readonly reach = rest.count,
  ) {
    this.childCount = shown.childCount + reach;
    let size = shown.content.size;
    for (let k = 0; k < reach; k++) size += rest.size(k);
    this.content = { size };
  }

  child(index: number): PMNode {
    return index < this.shown.childCount ? this.shown.child(index) : this.rest.node(index - this.shown.childCount);
  }

  models(): BlockNode[] {
    const out: BlockNode[] = [];
    this.shown.forEach((b) => out.push(modelBlock(b)));
    for (let k = 0; k < this.reach; k++) out.push(this.rest.model(k));
    return out;
  }

  positions(): number[] {
    const out = blockPositions(this.shown);
    let pos = this.shown.content.size;
    for (let k = 0; k < this.reach; k++) {
      out.push(pos);
      pos += this.rest.size(k);
    }
    return out;
  }
}

/** The play as the page view lays it out: the whole play, its rest left unmade while it is still coming. */
export function wholePlay(state: EditorState): PlayBlocks {
  const t = loadTailKey.getState(state);
  if (!t) return landed.get(state.doc) ?? state.doc;
  return t.whole ?? new WholePlay(state.doc, t.rest);
}

/**
 * While a load's rest is out, the play as far as `chars` of words beyond what the editor holds:
 * what the first frame's sheets are laid out from. Null when that would be nearly all of it.
 */
export function playAhead(state: EditorState, chars: number): PlayBlocks | null {
  const t = loadTailKey.getState(state);
  if (!t) return null;
  let n = 0;
  for (let seen = 0; n < t.rest.count && seen < chars; n++) seen += t.rest.chars(n) + 1;
  return t.rest.count - n < 50 ? null : new WholePlay(state.doc, t.rest, n);
}

/** A play's model blocks and each block's position, read without making the blocks still to come. */
export function playModel(doc: PlayBlocks): { content: BlockNode[]; positions: number[] } {
  if (doc instanceof WholePlay) return { content: doc.models(), positions: doc.positions() };
  const content: BlockNode[] = [];
  for (let i = 0; i < doc.childCount; i++) content.push(modelBlock(doc.child(i)));
  return { content, positions: blockPositions(doc as PMNode) };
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
  const n = count === Infinity ? t.rest.count : cutAfter(t.rest, count);
  const left = t.rest.after(n);
  const tr = state.tr.insert(state.doc.content.size, Fragment.fromArray(t.rest.nodes(0, n)));
  tr.setMeta('addToHistory', false).setMeta(LOAD_TAIL_META, true);
  tr.setMeta(loadTailKey, left.count ? { rest: left, whole: t.whole, play: t.play, chunk: Math.min(MAX_CHUNK, t.chunk * 2) } : null);
  if (!left.count) {
    if (t.whole) landed.set(tr.doc, t.whole);
    landedPlay.set(tr.doc, t.play);
  }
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
  while (n < t.rest.count && end <= pos) end += t.rest.size(n++);
  let chars = 0;
  while (n < t.rest.count && chars < FIRST_PAGES_CHARS) chars += t.rest.chars(n++) + 1;
  view.dispatch(tailTransaction(view.state, t.rest.count - n < 50 ? Infinity : n)!);
  return true;
}

/** `command` run on the whole play: the rest goes in first. */
export function onWholePlay(command: Command): Command {
  return (state, dispatch, view) => {
    if (dispatch && view && finishLoad(view)) return command(view.state, view.dispatch, view);
    return command(state, dispatch, view);
  };
}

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
  /** How the chunks are scheduled; idle time by default, else after each frame. */
  schedule?: (fn: () => void) => () => void;
}

export function loadTail(options: LoadTailOptions = {}): Plugin[] {
  // Without idle callbacks (WebKit) each chunk waits for a frame: the first pages' frame is drawn
  // before any of the rest goes in.
  const schedule = options.schedule ?? ((fn: () => void) => whenIdle(fn, 500, afterNextFrame));
  const plugin = new Plugin<Tail | null>({
    key: loadTailKey,
    state: {
      init: () => null,
      apply(tr, prev) {
        const meta = tr.getMeta(loadTailKey) as Tail | null | undefined;
        if (meta !== undefined) return meta;
        // Words typed into the first pages: the whole play is made again when asked.
        return prev && tr.docChanged ? { ...prev, whole: null, play: {} } : prev;
      },
    },
    view(view) {
      let cancel: (() => void) | null = null;
      let due: EditorBlocks | null = null;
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
