// List behaviour on top of the framework's list commands: Return, Backspace at an item's start,
// Tab and Shift-Tab, and the numbering that follows every change in the same step.
import { Fragment, type Node as PMNode, type ResolvedPos } from 'prosemirror-model';
import { Plugin, TextSelection, type Command, type EditorState, type Transaction } from 'prosemirror-state';
import { liftListItem, sinkListItem, splitListItem } from 'prosemirror-schema-list';
import { chainCommands } from 'prosemirror-commands';
import { undoInputRule } from 'prosemirror-inputrules';
import { keymap } from 'prosemirror-keymap';
import { Mapping } from 'prosemirror-transform';
import { proseSchema } from './schema';

const node = (name: string) => proseSchema.nodes[name]!;
const listItem = node('listItem');
const orderedList = node('orderedList');
const bulletList = node('bulletList');
const hardBreak = node('hardBreak');

const isList = (n: PMNode | null | undefined) => n?.type === bulletList || n?.type === orderedList;

export interface Numbering {
  start: number;
  continues: boolean;
  next: number | null;
}

/** The depth of the list item the selection starts in, or -1. */
function itemDepth($pos: ResolvedPos): number {
  for (let d = $pos.depth; d > 0; d--) if ($pos.node(d).type === listItem) return d;
  return -1;
}

/** The last paragraph of an item, descending into its last nested list's last item; null past a quote or table. */
function lineAbove(item: PMNode, itemPos: number): { item: PMNode; itemPos: number; para: PMNode; paraPos: number } | null {
  let node = item;
  let pos = itemPos;
  for (;;) {
    const last = node.lastChild!;
    const lastPos = pos + node.nodeSize - 1 - last.nodeSize;
    if (last.type === proseSchema.nodes['paragraph']) return { item: node, itemPos: pos, para: last, paraPos: lastPos };
    if (!isList(last)) return null;
    node = last.lastChild!;
    pos = lastPos + last.nodeSize - 1 - node.nodeSize;
  }
}

export const backspaceAtItemStart: Command = (state, dispatch) => {
  const { $from, empty } = state.selection;
  if (!empty || $from.parentOffset !== 0 || $from.parent.type !== proseSchema.nodes['paragraph']) return false;
  const d = $from.depth - 1;
  if (d < 1 || $from.node(d).type !== listItem || $from.index(d) !== 0) return false;
  const index = $from.index(d - 1);
  if (index === 0) return liftListItem(listItem)(state, dispatch);
  const list = $from.node(d - 1);
  const above = list.child(index - 1);
  const itemPos = $from.before(d);
  const aboveAt = lineAbove(above, itemPos - above.nodeSize);
  if (!aboveAt) return false;
  if (!dispatch) return true;
  const item = $from.node(d);
  const words = item.firstChild!;
  const rest: PMNode[] = [];
  item.forEach((child, _o, i) => {
    if (i > 0) rest.push(child);
  });
  const tr = state.tr.delete(itemPos, itemPos + item.nodeSize);
  const itemEnd = aboveAt.itemPos + aboveAt.item.nodeSize - 1;
  if (rest.length) tr.insert(itemEnd, Fragment.from(rest));
  const paraEnd = aboveAt.paraPos + aboveAt.para.nodeSize - 1;
  const breakHere = aboveAt.para.content.size > 0 && words.content.size > 0;
  const joined = breakHere ? Fragment.from(hardBreak.create()).append(words.content) : words.content;
  tr.insert(paraEnd, joined);
  tr.setSelection(TextSelection.create(tr.doc, paraEnd + (breakHere ? 1 : 0)));
  dispatch(tr.scrollIntoView());
  return true;
};

/** `stay`: when nothing can move the key is still spent, so the keyboard does not leave the page. */
export const indentItem = (stay: boolean): Command => (state, dispatch) => sinkListItem(listItem)(state, dispatch) || stay;

export const outdentItem = (stay: boolean): Command => (state, dispatch) => {
  const $from = state.selection.$from;
  const d = itemDepth($from);
  if (d < 0) return stay;
  // At the top level nothing moves out.
  const nested = d >= 3 && $from.node(d - 2).type === listItem;
  if (!nested) return stay;
  return liftListItem(listItem)(state, dispatch) || stay;
};

function innermostOrdered(state: EditorState): { depth: number; pos: number; node: PMNode; $from: ResolvedPos } | null {
  const $from = state.selection.$from;
  for (let d = $from.depth; d > 0; d--) {
    const node = $from.node(d);
    if (node.type === orderedList) return { depth: d, pos: $from.before(d), node, $from };
  }
  return null;
}

function nextAfterSibling(parent: PMNode, index: number): number | null {
  for (let i = index - 1; i >= 0; i--) {
    const n = parent.child(i);
    if (n.type === orderedList) return Number(n.attrs['start']) + n.childCount;
  }
  return null;
}

export function numberingAt(state: EditorState): Numbering | null {
  const at = innermostOrdered(state);
  if (!at) return null;
  const parent = at.$from.node(at.depth - 1);
  return {
    start: Number(at.node.attrs['start']),
    continues: Boolean(at.node.attrs['continues']),
    next: nextAfterSibling(parent, at.$from.index(at.depth - 1)),
  };
}

export const startNumberingAt = (start: number): Command => (state, dispatch) => {
  const at = innermostOrdered(state);
  if (!at) return false;
  dispatch?.(state.tr.setNodeMarkup(at.pos, null, { ...at.node.attrs, start, continues: false }));
  return true;
};

export const continueNumbering: Command = (state, dispatch) => {
  const at = innermostOrdered(state);
  const numbering = numberingAt(state);
  if (!at || numbering?.next == null) return false;
  dispatch?.(state.tr.setNodeMarkup(at.pos, null, { ...at.node.attrs, start: numbering.next, continues: true }));
  return true;
};

/** Every node holding blocks, with the position its content starts at. */
function eachParent(doc: PMNode, fn: (parent: PMNode, contentStart: number) => void): void {
  fn(doc, 0);
  doc.descendants((node, pos) => {
    if (node.isTextblock || node.isLeaf) return false;
    fn(node, pos + 1);
    return true;
  });
}

/** Positions between two touching lists of one kind. */
function touchingPairs(doc: PMNode): number[] {
  const out: number[] = [];
  eachParent(doc, (parent, at) => {
    let prev: PMNode | null = null;
    parent.forEach((child, offset) => {
      if (prev && isList(prev) && prev.type === child.type) out.push(at + offset);
      prev = child;
    });
  });
  return out;
}

/** The start of the innermost numbered list around a position, or null. */
function orderedAround(doc: PMNode, pos: number): number | null {
  const $p = doc.resolve(Math.max(0, Math.min(doc.content.size, pos)));
  for (let d = $p.depth; d > 0; d--) if ($p.node(d).type === orderedList) return $p.before(d);
  return null;
}

/** Numbered lists that were one list with the numbered list above them before the change: a list cut in two. */
function cutLists(before: PMNode, after: PMNode, mapping: Mapping): number[] {
  const back = mapping.invert();
  const out: number[] = [];
  eachParent(after, (parent, at) => {
    let upper: number | null = null;
    parent.forEach((child, offset) => {
      if (child.type !== orderedList) return;
      const pos = at + offset;
      if (upper !== null && !child.attrs['continues']) {
        const was = orderedAround(before, back.map(pos + 2, 1));
        if (was !== null && was === orderedAround(before, back.map(upper + 2, -1))) out.push(pos);
      }
      upper = pos;
    });
  });
  return out;
}

/** Continue marks, joins and numbers, as one step after a change. */
export function settleLists(before: PMNode | null, tr: Transaction, mapping?: Mapping): Transaction {
  const map = mapping ?? tr.mapping;
  if (before) {
    for (const pos of cutLists(before, tr.doc, map)) {
      tr.setNodeMarkup(pos, null, { ...tr.doc.nodeAt(pos)!.attrs, continues: true });
    }
  }
  // Lists that touched before the change were kept two on purpose; those the change brought together join.
  const kept = new Set(before ? touchingPairs(before).map((p) => map.map(p)) : []);
  for (const pos of touchingPairs(tr.doc).reverse()) if (!kept.has(pos)) tr.join(pos);
  const renumber: { pos: number; attrs: Record<string, unknown> }[] = [];
  eachParent(tr.doc, (parent, at) => {
    let next: number | null = null;
    parent.forEach((child, offset) => {
      if (child.type !== orderedList) return;
      let start = Number(child.attrs['start']);
      let continues = Boolean(child.attrs['continues']);
      if (continues && next === null) continues = false;
      else if (continues && next !== null) start = next;
      else if (!continues && next !== null && start === next) continues = true;
      if (start !== child.attrs['start'] || continues !== child.attrs['continues']) renumber.push({ pos: at + offset, attrs: { ...child.attrs, start, continues } });
      next = start + child.childCount;
    });
  });
  for (const r of renumber) tr.setNodeMarkup(r.pos, null, r.attrs);
  return tr;
}

export function settleListsPlugin(): Plugin {
  return new Plugin({
    appendTransaction(trs, oldState, newState) {
      if (!trs.some((t) => t.docChanged)) return null;
      const mapping = new Mapping();
      for (const t of trs) mapping.appendMapping(t.mapping);
      const tr = settleLists(oldState.doc, newState.tr, mapping);
      return tr.docChanged ? tr : null;
    },
  });
}

export interface ListKeysOptions {
  /** Inside a modal sheet Tab moves on to the next control. */
  inSheet?: (state: EditorState) => boolean;
}

/** Keys that take precedence over the stock list keys. */
export function documentLists(options: ListKeysOptions = {}): Plugin {
  const stay = (state: EditorState) => !(options.inSheet?.(state) ?? false);
  return keymap({
    Enter: chainCommands(splitListItem(listItem), (state, dispatch) => itemDepth(state.selection.$from) >= 0 && liftListItem(listItem)(state, dispatch)),
    Backspace: chainCommands(undoInputRule, backspaceAtItemStart),
    'Mod-Backspace': backspaceAtItemStart,
    Tab: (state, dispatch) => indentItem(stay(state))(state, dispatch),
    'Shift-Tab': (state, dispatch) => outdentItem(stay(state))(state, dispatch),
  });
}
