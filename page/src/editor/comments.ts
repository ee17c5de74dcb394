// The comments plug-in: presentation over the script's notes, never a second store. It reads
// the live document into comments and conversations, paints their highlights and markers,
// keeps the reading state the margin and the feed share, makes a comment on the selection, and
// keeps the range marks honest through edits and pastes.

import { keymap } from 'prosemirror-keymap';
import { Fragment, Slice, type Mark, type Node as PMNode } from 'prosemirror-model';
import { Plugin, PluginKey, type Command, type EditorState, type Transaction } from 'prosemirror-state';
import { Decoration, DecorationSet, type EditorView } from 'prosemirror-view';
import {
  collectPmComments,
  COMMENT_PLACEHOLDER,
  commentIdsAfter,
  commentInsertPlan,
  commentPlace,
  commentThreads,
  markerOf,
  ownPastedRanges,
  type CommentEdit,
  type CommentThread,
  type PmCommentEntry,
  type RecBlock,
  type RecDoc,
  type RecInline,
} from '../comments';
import type { KeyStyle } from '../ui/keys/chords';
import { playSchema } from '../editor-model/schema';
import { blockLevel } from './block-decorations';
import { LOAD_META } from './history';
import { isTailChunk, loadPending } from './load-tail';
import { logged } from './work-log';

export interface CommentsStorage {
  /** The comment being read: always a conversation's first comment. */
  focusPos: number | null;
  /** The focused comment was just made and opens for typing. */
  composing: boolean;
  /** The focused comment's reply field opens. */
  replying: boolean;
  hoverPos: number | null;
  /** The comment whose Resolve is under the pointer or the focus. */
  doomedPos: number | null;
  /** Conversations in the script; replies not counted. */
  count: number;
  /** The margin had room for cards when last measured. */
  marginRoom: boolean;
}

export interface CommentsState {
  entries: PmCommentEntry[];
  threads: CommentThread[];
  deadRanges: string[];
  decos: DecorationSet;
  storage: CommentsStorage;
}

type Reading = Partial<Pick<CommentsStorage, 'focusPos' | 'composing' | 'replying' | 'hoverPos' | 'doomedPos' | 'marginRoom'>>;

export const commentsKey = new PluginKey<CommentsState>('comments');

export const MARKER_TIP_MAX = 160;

// One counter for the session: a comment's runtime identity, never written anywhere.
let commentCounter = 0;
const nextCommentId = () => `comment-${++commentCounter}`;
// New range ids ("n1", "n2", …) for comments made and pastes owned this session.
let rangeCounter = 0;
const nextRangeId = () => `n${++rangeCounter}`;

// A block's record is read once per block node: nodes that did not change keep their record.
const records = new WeakMap<PMNode, RecBlock>();

/** The editor's document as the comment rules read it. */
export function recordOf(doc: PMNode): RecDoc {
  const content: RecBlock[] = [];
  doc.forEach((b) => {
    let r = records.get(b);
    if (!r) {
      r = b.toJSON() as RecBlock;
      records.set(b, r);
    }
    content.push(r);
  });
  return { type: 'doc', content };
}

function read(doc: PMNode, before?: { entries: PmCommentEntry[]; tr: Transaction }) {
  const rec = recordOf(doc);
  const first = collectPmComments(rec, before ? undefined : () => nextCommentId());
  const entries = before
    ? commentIdsAfter(
        before.entries,
        first.entries,
        (pos) => {
          const r = before.tr.mapping.mapResult(pos, 1);
          return { pos: r.pos, deleted: r.deletedAfter };
        },
        nextCommentId,
      )
    : first.entries;
  return { rec, entries, deadRanges: first.deadRanges, threads: commentThreads(entries) };
}

const cut = (text: string) => (text.length > MARKER_TIP_MAX ? `${text.slice(0, MARKER_TIP_MAX - 1)}\u2026` : text);

function emphasis(pos: number, s: CommentsStorage): string {
  if (s.doomedPos === pos) return ' is-doomed';
  if (s.focusPos === pos) return ' is-active';
  if (s.hoverPos === pos) return ' is-hover';
  return '';
}

function markerWidget(thread: CommentThread, cls: string) {
  const root = thread.root;
  return (view: EditorView) => {
    const el = document.createElement('span');
    el.className = `pl-comment-marker${cls}`;
    el.title = cut(root.text);
    el.setAttribute('role', 'button');
    el.setAttribute('aria-label', 'Comment');
    el.contentEditable = 'false';
    el.addEventListener('mousedown', (e) => {
      // The editor's selection stays; the comment is read.
      e.preventDefault();
      const now = commentsKey.getState(view.state)?.threads.find((t) => t.root.id === root.id);
      if (now) focusComment(now.root.pos)(view.state, view.dispatch);
    });
    return el;
  };
}

function strayMarkers(rec: RecDoc): { from: number; to: number }[] {
  const out: { from: number; to: number }[] = [];
  let at = 0;
  for (const b of rec.content) {
    if (b.type === 'pageBreak') {
      at += 1;
      continue;
    }
    let p = at + 1;
    for (const n of b.content ?? []) {
      const size = nodeSizeOf(n);
      if (markerOf(n)) out.push({ from: p, to: p + size });
      p += size;
    }
    at = p + 1;
  }
  return out;
}

function nodeSizeOf(n: RecInline): number {
  if (n.type === 'text') return (n.text ?? '').length;
  if (n.type === 'note' || n.type === 'inlineBoneyard') return 2 + (n.content ?? []).reduce((s, c) => s + nodeSizeOf(c), 0);
  return 1;
}

function decorate(doc: PMNode, rec: RecDoc, entries: PmCommentEntry[], threads: CommentThread[], s: CommentsStorage): DecorationSet {
  const decos: Decoration[] = [];
  const standaloneBlocks = new Set<number>();
  for (const t of threads) {
    const root = t.root;
    const cls = emphasis(root.pos, s);
    // Keyed by the comment's identity, not its place: a key typed above it moves it, and a key of
    // its place drew every marker below the caret again at each key typed in a heading.
    const key = `c${root.id}|${cls}|${t.replies.length}|${root.text.length}|${root.text.slice(0, 16)}`;
    const at = root.standalone ? root.blockPos : root.pos;
    decos.push(Decoration.widget(at, markerWidget(t, cls), { side: root.standalone ? -1 : 1, key, ignoreSelection: true }));
    if (root.anchorFrom !== null && root.anchorTo !== null && root.anchorTo > root.anchorFrom)
      decos.push(Decoration.inline(root.anchorFrom, root.anchorTo, { class: `pl-comment-anchor${cls}` }));
  }
  for (const e of entries) if (e.standalone) standaloneBlocks.add(e.blockPos);
  for (const m of strayMarkers(rec)) decos.push(Decoration.node(m.from, m.to, { class: 'pl-range-marker' }));
  for (const pos of standaloneBlocks) {
    const block = doc.nodeAt(pos);
    if (block) decos.push(Decoration.node(pos, pos + block.nodeSize, { class: 'pl-commentonly' }));
  }
  return DecorationSet.create(doc, decos);
}

const EMPTY_STORAGE: CommentsStorage = {
  focusPos: null,
  composing: false,
  replying: false,
  hoverPos: null,
  doomedPos: null,
  count: 0,
  marginRoom: false,
};

function build(doc: PMNode, storage: CommentsStorage, before?: { entries: PmCommentEntry[]; tr: Transaction }): CommentsState {
  const r = read(doc, before);
  const s = { ...storage, count: r.threads.length };
  return { entries: r.entries, threads: r.threads, deadRanges: r.deadRanges, storage: s, decos: decorate(doc, r.rec, r.entries, r.threads, s) };
}

const LABEL_LINES = new Set(['act', 'scene', 'sceneHeading']);
const holdsByBlock = new WeakMap<PMNode, boolean>();

// Whether a line holds a comment, a range marker or a marked stretch: only those lines decide
// what the comments are; read once per block node.
function holdsComments(block: PMNode): boolean {
  let known = holdsByBlock.get(block);
  if (known === undefined) {
    const { note } = playSchema.nodes;
    const { commentRange, commentRangeEnd } = playSchema.marks;
    known = false;
    block.descendants((n) => {
      if (n.type === note || n.marks.some((m) => m.type === commentRange || m.type === commentRangeEnd)) known = true;
      return !known;
    });
    holdsByBlock.set(block, known);
  }
  return known;
}

/** Whether a line about a stretch of a document is one the comments are read from: a comment's line or a heading. */
function mattersBetween(doc: PMNode, from: number, to: number): boolean {
  const a = Math.max(0, Math.min(from, doc.content.size) - 1);
  const b = Math.min(doc.content.size, Math.max(to, from) + 1);
  let hit = false;
  doc.nodesBetween(a, b, (node, _pos, parent) => {
    if (parent !== doc) return false;
    if (LABEL_LINES.has(node.type.name) || holdsComments(node)) hit = true;
    return false;
  });
  return hit;
}

/**
 * Whether a transaction touched a line the comments are read from, before or after each step.
 * Typing anywhere else only moves the comments, so they are mapped rather than read again.
 */
function touchesCommentLines(tr: Transaction): boolean {
  for (let i = 0; i < tr.steps.length; i++) {
    const step = tr.steps[i]!;
    const before = tr.docs[i]!;
    const after = tr.docs[i + 1] ?? tr.doc;
    const json = step.toJSON() as { mark?: { type: string }; from?: number; to?: number; pos?: number };
    if (json.mark && (json.mark.type === 'commentRange' || json.mark.type === 'commentRangeEnd')) return true;
    let ranged = false;
    let hit = false;
    step.getMap().forEach((oldFrom, oldTo, newFrom, newTo) => {
      ranged = true;
      if (!hit) hit = mattersBetween(before, oldFrom, oldTo) || mattersBetween(after, newFrom, newTo);
    });
    if (hit) return true;
    if (ranged) continue;
    // A step that moves nothing (a mark, an attribute) still changes the lines it names.
    const from = json.from ?? json.pos;
    if (from === undefined) return true;
    const to = json.to ?? from + 1;
    if (mattersBetween(before, from, to) || mattersBetween(after, from, to)) return true;
  }
  return false;
}

function mapped(state: CommentsState, tr: Transaction, storage: CommentsStorage): CommentsState {
  const m = tr.mapping;
  const at = (p: number) => m.map(p, 1);
  const orNull = (p: number | null, assoc: 1 | -1) => (p === null ? null : m.map(p, assoc));
  const entries = state.entries.map((e) => ({
    ...e,
    pos: at(e.pos),
    end: m.map(e.end, -1),
    root: at(e.root),
    anchorFrom: orNull(e.anchorFrom, 1),
    anchorTo: orNull(e.anchorTo, -1),
    blockPos: at(e.blockPos),
    headingPos: orNull(e.headingPos, 1),
  }));
  return { ...state, entries, threads: commentThreads(entries), storage, decos: state.decos.map(m, tr.doc) };
}

function apply(tr: Transaction, state: CommentsState, _old: EditorState, next: EditorState): CommentsState {
  const reading = tr.getMeta(commentsKey) as Reading | undefined;
  let storage = state.storage;
  if (tr.docChanged) {
    const map = (p: number | null) => (p === null ? null : tr.mapping.map(p, -1));
    storage = { ...storage, focusPos: map(storage.focusPos), hoverPos: map(storage.hoverPos), doomedPos: map(storage.doomedPos) };
  }
  if (reading) storage = { ...storage, ...reading };
  if (tr.docChanged) {
    // A script put in is read whole: asking which of its lines it touched walked it twice first.
    if (!reading && !tr.getMeta(LOAD_META) && !touchesCommentLines(tr)) return mapped(state, tr, storage);
    // A long load's rest is read once, when its last chunk is in: read at each, it was read over and over.
    if (!reading && isTailChunk(tr) && loadPending(next)) return mapped(state, tr, storage);
    return logged('comments-read', () => build(next.doc, storage, { entries: state.entries, tr }));
  }
  const s = state.storage;
  if (storage.focusPos !== s.focusPos || storage.hoverPos !== s.hoverPos || storage.doomedPos !== s.doomedPos) {
    const rec = recordOf(next.doc);
    return { ...state, storage, decos: decorate(next.doc, rec, state.entries, state.threads, storage) };
  }
  return storage === s ? state : { ...state, storage };
}

export function commentsState(state: EditorState): CommentsState | undefined {
  return commentsKey.getState(state);
}

const quiet = (tr: Transaction) => tr.setMeta('addToHistory', false);

function reading(change: Reading, taken: (s: CommentsStorage) => boolean): Command {
  return (state, dispatch) => {
    const s = commentsKey.getState(state)?.storage;
    if (!s || !taken(s)) return false;
    dispatch?.(quiet(state.tr.setMeta(commentsKey, change)));
    return true;
  };
}

/** Read this comment (null: none); ends a request to type one. */
export function focusComment(pos: number | null): Command {
  return reading({ focusPos: pos, composing: false, replying: false }, (s) => s.focusPos !== pos || s.composing || s.replying);
}

export function hoverComment(pos: number | null): Command {
  return reading({ hoverPos: pos }, (s) => s.hoverPos !== pos);
}

export function doomComment(pos: number | null): Command {
  return reading({ doomedPos: pos }, (s) => s.doomedPos !== pos);
}

export function setCommentMarginRoom(room: boolean): Command {
  return reading({ marginRoom: room }, (s) => s.marginRoom !== room);
}

/** A comment holding the placeholder at `place`, the selected words marked as what it is about. */
export function insertComment(tr: Transaction, from: number, to: number, place: number): Transaction {
  const plan = commentInsertPlan(recordOf(tr.doc), from, to, place);
  const id = nextRangeId();
  const range = playSchema.marks.commentRange.create({ id });
  for (const m of plan.marks) tr.addMark(m.from, m.to, range);
  const marks: Mark[] = plan.marks.length ? [playSchema.marks.commentRangeEnd.create({ id })] : [];
  tr.insert(plan.at, playSchema.nodes.note.create(null, playSchema.text(COMMENT_PLACEHOLDER), marks));
  return tr;
}

/** Comment on the selection; inside a conversation, answer it instead. */
export const addComment: Command = (state, dispatch) => {
  const c = commentsKey.getState(state);
  if (!c) return false;
  const { from, to } = state.selection;
  const place = commentPlace(recordOf(state.doc), from, to);
  if (place === null) return false;
  // A comment put inside a conversation would become its first comment.
  const thread = c.threads.find((t) => place >= t.root.pos && place <= t.end);
  if (thread) {
    dispatch?.(quiet(state.tr.setMeta(commentsKey, { focusPos: thread.root.pos, composing: false, replying: true })));
    return true;
  }
  if (!dispatch) return true;
  const tr = insertComment(state.tr, from, to, place);
  dispatch(tr.setMeta(commentsKey, { focusPos: place, composing: true, replying: false }).scrollIntoView());
  return true;
};

function inlineNodes(insert: readonly RecInline[]): PMNode[] {
  return insert.map((n) => playSchema.nodeFromJSON(n));
}

/** A comment action's edits as one transaction, each edit's positions valid when it runs. */
export function commentEditsTr(state: EditorState, edits: readonly CommentEdit[]): Transaction {
  const tr = state.tr;
  for (const e of edits) {
    if (e.insert.length) tr.replaceWith(e.from, e.to, Fragment.from(inlineNodes(e.insert)));
    else tr.delete(e.from, e.to);
  }
  return tr;
}

/** Runs a comment action's edits on the editor: one transaction, one undo step. */
export function runCommentEdits(view: EditorView, edits: readonly CommentEdit[] | null, reading?: Reading): boolean {
  if (!edits || edits.length === 0) return false;
  const tr = commentEditsTr(view.state, edits);
  if (reading) tr.setMeta(commentsKey, reading);
  view.dispatch(tr);
  return true;
}

function ownPasted(slice: Slice): Slice {
  const { commentRange, commentRangeEnd } = playSchema.marks;
  let marked = false;
  slice.content.descendants((n) => {
    if (n.marks.some((m) => m.type === commentRange || m.type === commentRangeEnd)) marked = true;
    return !marked;
  });
  if (!marked) return slice;
  const json = slice.content.toJSON() as RecInline[] | null;
  if (!json) return slice;
  const inline = slice.content.firstChild?.isInline ?? false;
  const doc: RecDoc = { type: 'doc', content: inline ? [{ type: 'action', content: json }] : (json as RecBlock[]) };
  const owned = ownPastedRanges(doc, nextRangeId);
  const content = inline ? (owned.content[0]!.content ?? []) : owned.content;
  return new Slice(Fragment.fromJSON(playSchema, content), slice.openStart, slice.openEnd);
}

/** The `Comments` extension: its state, decorations, a click reading a comment, Ctrl+M, pastes. */
export function comments(options: { keyStyle: KeyStyle }): Plugin[] {
  const plugin = new Plugin<CommentsState>({
    key: commentsKey,
    state: {
      init: (_, state) => build(state.doc, EMPTY_STORAGE),
      apply,
    },
    // The marks of a range whose comment or words are gone come off in the same step.
    appendTransaction(trs, _old, state) {
      if (!trs.some((tr) => tr.docChanged)) return null;
      const c = commentsKey.getState(state);
      if (!c || c.deadRanges.length === 0) return null;
      const tr = state.tr;
      const dead = new Set(c.deadRanges);
      const { commentRange, commentRangeEnd } = playSchema.marks;
      state.doc.descendants((n, pos) => {
        for (const m of n.marks) {
          if ((m.type !== commentRange && m.type !== commentRangeEnd) || !dead.has(m.attrs.id as string)) continue;
          // A mark on a comment is the node's own: the text rule does not reach it.
          if (n.isLeaf) tr.removeMark(pos, pos + n.nodeSize, m);
          else tr.removeNodeMark(pos, m);
        }
        return true;
      });
      return tr.docChanged ? tr : null;
    },
    props: {
      decorations: (state) => {
        const decos = commentsKey.getState(state)?.decos;
        return decos && blockLevel(decos);
      },
      transformPasted: (slice) => ownPasted(slice),
      handleClick(view, pos) {
        const c = commentsKey.getState(view.state);
        if (!c) return false;
        const t = c.threads.find((x) => pos >= (x.root.anchorFrom ?? x.root.pos) && pos <= x.end);
        if (t && c.storage.focusPos !== t.root.pos) focusComment(t.root.pos)(view.state, view.dispatch);
        return false;
      },
    },
  });
  const chord = options.keyStyle === 'mac' ? 'Mod-Alt-m' : 'Ctrl-m';
  return [plugin, keymap({ [chord]: addComment })];
}
