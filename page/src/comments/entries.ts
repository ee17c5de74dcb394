// The comments of an editor document, read afresh from it: which notes are comments, which
// conversation each belongs to, which words its highlight paints, where it is listed. Positions
// are the editor's: a block opens and closes with one position each, a leaf block is one.

import { anchorSpan, nameSpan } from './highlight';
import { holdsCommentRange, parseCommentText, type ParsedComment } from './notes';
import { ownText } from './own-text';
import {
  COMMENT_RANGE,
  COMMENT_RANGE_END,
  commentText,
  holdsContent,
  isAnchorNode,
  isFilledText,
  isLineBreak,
  isNote,
  isText,
  markerOf,
  nodeSize,
  rangeIds,
  type RecBlock,
  type RecDoc,
} from './records';

export interface PmCommentEntry {
  /** A runtime identity, never written anywhere. */
  id: string;
  pos: number;
  end: number;
  /** The position of its conversation's first comment. */
  root: number;
  anchorFrom: number | null;
  anchorTo: number | null;
  rangeId: string | null;
  blockPos: number;
  text: string;
  parsed: ParsedComment;
  /** Its block holds nothing but comments. */
  standalone: boolean;
  act: string | null;
  scene: string | null;
  headingPos: number | null;
}

export interface CommentThread {
  root: PmCommentEntry;
  replies: PmCommentEntry[];
  /** Just past its last comment: where the next reply goes. */
  end: number;
}

const LEAF_BLOCKS = new Set(['pageBreak']);

export function blockSize(b: RecBlock): number {
  if (LEAF_BLOCKS.has(b.type)) return 1;
  return 2 + (b.content ?? []).reduce((s, n) => s + nodeSize(n), 0);
}

/** Where each block starts, and the document's size. */
export function blockStarts(doc: RecDoc): { starts: number[]; size: number } {
  const starts: number[] = [];
  let at = 0;
  for (const b of doc.content) {
    starts.push(at);
    at += blockSize(b);
  }
  return { starts, size: at };
}

/** Standalone: the block has a comment and no text of its own, so it prints nothing. */
export function isStandaloneBlock(b: RecBlock): boolean {
  const kids = b.content ?? [];
  return kids.some(isNote) && !kids.some(isFilledText);
}

/** The comments of a document in order. `makeId` names each one (the session's counter). */
export function collectPmComments(doc: RecDoc, makeId: (index: number) => string = (i) => `comment-${i + 1}`): {
  entries: PmCommentEntry[];
  deadRanges: string[];
} {
  const entries: PmCommentEntry[] = [];
  const starts = new Map<string, number>();
  const ends = new Map<string, number>();
  const seen = new Set<string>();
  let act: string | null = null;
  let actPos: number | null = null;
  let scene: string | null = null;
  let scenePos: number | null = null;
  const { starts: blockPos } = blockStarts(doc);
  doc.content.forEach((b, bi) => {
    const bp = blockPos[bi]!;
    const holds = holdsCommentRange(b.type as never);
    const kids = b.content ?? [];
    if (b.type === 'act') {
      act = ownText(b) || null;
      actPos = act ? bp : null;
      scene = null;
      scenePos = null;
    } else if (b.type === 'scene' || b.type === 'sceneHeading') {
      scene = ownText(b) || null;
      scenePos = scene ? bp : null;
    }
    const standalone = isStandaloneBlock(b);
    let at = bp + 1;
    let phrase: { pos: number; text: string } | null = null;
    let open: number | null = null;
    for (const n of kids) {
      const size = nodeSize(n);
      for (const id of [...rangeIds(n, COMMENT_RANGE), ...rangeIds(n, COMMENT_RANGE_END)]) seen.add(id);
      if (!isNote(n)) {
        if (holds && isFilledText(n))
          for (const id of rangeIds(n, COMMENT_RANGE)) if (!starts.has(id) && !ends.has(id)) starts.set(id, at);
        phrase = isFilledText(n) ? { pos: at, text: n.text! } : null;
        const keepsOpen = isLineBreak(n) || (isText(n) && /^\s*$/u.test(n.text ?? ''));
        if (!keepsOpen) open = null;
        at += size;
        continue;
      }
      const before = phrase;
      phrase = null;
      if (isAnchorNode(n)) {
        open = null;
        at += size;
        continue;
      }
      if (markerOf(n)) {
        at += size;
        continue;
      }
      const root = open ?? at;
      if (open === null) open = at;
      let rangeId: string | null = null;
      if (holds) {
        const id = rangeIds(n, COMMENT_RANGE_END).find((r) => !ends.has(r));
        if (id !== undefined) {
          ends.set(id, at);
          if (starts.has(id)) rangeId = id;
        }
      }
      let anchorFrom: number | null = null;
      let anchorTo: number | null = null;
      if (root === at) {
        if (rangeId !== null) {
          anchorFrom = starts.get(rangeId)!;
          anchorTo = at;
        } else if (before) {
          const span = holds ? anchorSpan(before.text) : nameSpan(before.text);
          if (span) {
            anchorFrom = before.pos + span.start;
            anchorTo = before.pos + span.end;
          }
        }
      }
      const text = commentText(n);
      entries.push({
        id: makeId(entries.length),
        pos: at,
        end: at + size,
        root,
        anchorFrom,
        anchorTo,
        rangeId,
        blockPos: bp,
        text,
        parsed: parseCommentText(text),
        standalone,
        act,
        scene,
        headingPos: scenePos ?? actPos,
      });
      at += size;
    }
  });
  const deadRanges = [...seen].filter((id) => !starts.has(id) || !ends.has(id));
  return { entries, deadRanges };
}

/** Comments to conversations: a reply joins the conversation of its first comment. */
export function commentThreads(entries: readonly PmCommentEntry[]): CommentThread[] {
  const threads: CommentThread[] = [];
  const byRoot = new Map<number, CommentThread>();
  for (const e of entries) {
    const t = byRoot.get(e.root);
    if (t && e.root !== e.pos) {
      t.replies.push(e);
      t.end = e.end;
      continue;
    }
    const thread: CommentThread = { root: e, replies: [], end: e.end };
    byRoot.set(e.pos, thread);
    threads.push(thread);
  }
  return threads;
}

/** The block holding a position, with its index and start, or null between blocks. */
export function blockAt(doc: RecDoc, pos: number): { index: number; start: number; block: RecBlock } | null {
  let at = 0;
  for (let i = 0; i < doc.content.length; i++) {
    const b = doc.content[i]!;
    const size = blockSize(b);
    if (pos > at && pos < at + size) return { index: i, start: at, block: b };
    at += size;
  }
  return null;
}

/** Whether a position falls strictly inside a note, or omitted words, of its block. */
function insideNote(block: RecBlock, start: number, pos: number): boolean {
  let at = start + 1;
  for (const n of block.content ?? []) {
    const size = nodeSize(n);
    if (holdsContent(n) && pos > at && pos < at + size) return true;
    at += size;
  }
  return false;
}

/** Where a comment on the selection goes, or null when it cannot go there. */
export function commentPlace(doc: RecDoc, from: number, to: number): number | null {
  let place = to;
  if (to > from) {
    const { starts } = blockStarts(doc);
    const k = starts.findIndex((s) => s + 1 === to);
    // A selection of whole lines ends in the last line selected, not before the next one.
    if (k > 0) {
      const prev = doc.content[k - 1]!;
      const end = starts[k - 1]! + blockSize(prev) - 1;
      if (!LEAF_BLOCKS.has(prev.type) && end >= from) place = end;
    }
  }
  const at = blockAt(doc, place);
  if (!at || LEAF_BLOCKS.has(at.block.type) || at.block.type === 'boneyard') return null;
  if (insideNote(at.block, at.start, place)) return null;
  return place;
}

/** Where to scroll to show a comment: page view hides comments, and a hidden node has no place. */
export function commentJumpTarget(doc: RecDoc, entries: readonly PmCommentEntry[], pos: number): number | null {
  const entry = entries.find((e) => e.pos === pos);
  if (!entry) return null;
  const root = entries.find((e) => e.pos === entry.root) ?? entry;
  if (root.anchorTo !== null) return root.anchorTo;
  if (!root.standalone) return root.blockPos + 1;
  const { starts } = blockStarts(doc);
  const k = starts.indexOf(root.blockPos);
  const visible = (i: number) => !isStandaloneBlock(doc.content[i]!);
  for (let i = k - 1; i >= 0; i--) if (visible(i)) return starts[i]!;
  for (let i = k + 1; i < doc.content.length; i++) if (visible(i)) return starts[i]!;
  return null;
}

/** A scene's conversations and to-dos, for the scene inspector; no title is read. */
export function countSceneComments(
  doc: RecDoc,
  threads: readonly CommentThread[],
  ordinal: number | null | undefined,
): { comments: number; todos: number } {
  const none = { comments: 0, todos: 0 };
  if (ordinal == null || ordinal < 0) return none;
  const { starts, size } = blockStarts(doc);
  const kinds = doc.content.some((b) => b.type === 'scene') ? ['scene'] : ['sceneHeading'];
  const sceneStarts = doc.content.flatMap((b, i) => (kinds.includes(b.type) ? [starts[i]!] : []));
  if (ordinal >= sceneStarts.length) return none;
  const from = sceneStarts[ordinal]!;
  const to = sceneStarts[ordinal + 1] ?? size;
  let comments = 0;
  let todos = 0;
  for (const t of threads) {
    if (t.root.pos < from || t.root.pos >= to) continue;
    comments++;
    if (t.root.parsed.todo || t.replies.some((r) => r.parsed.todo)) todos++;
  }
  return { comments, todos };
}

/** Where a position went through an edit, and whether what stood there was deleted. */
export type PositionMap = (pos: number) => { pos: number; deleted: boolean };

/**
 * Identities handed on through an edit: a comment that was not deleted gives its id to the
 * comment now standing where it went, so a card or a field stays with its comment.
 */
export function commentIdsAfter(
  before: readonly PmCommentEntry[],
  after: readonly PmCommentEntry[],
  map: PositionMap,
  makeId: () => string,
): PmCommentEntry[] {
  const handed = new Map<number, string>();
  for (const e of before) {
    const m = map(e.pos);
    if (!m.deleted && !handed.has(m.pos)) handed.set(m.pos, e.id);
  }
  return after.map((e) => ({ ...e, id: handed.get(e.pos) ?? makeId() }));
}

/** The placeholder a new comment holds until its first save: an empty note cannot hold the caret. */
export const COMMENT_PLACEHOLDER = 'comment';

export interface CommentInsertPlan {
  /** Stretches of text to mark as what the comment is about. */
  marks: { from: number; to: number }[];
  /** Where the comment goes. */
  at: number;
}

/**
 * What commenting on a selection does: the text runs of the selection in lines that may hold a
 * stretch are marked (comments inside, cues and headings skipped), and the comment goes at
 * `place`. A comment on a cue or heading, or with nothing selected, marks nothing.
 */
export function commentInsertPlan(doc: RecDoc, from: number, to: number, place: number): CommentInsertPlan {
  const marks: { from: number; to: number }[] = [];
  const home = blockAt(doc, place);
  if (from < to && home && holdsCommentRange(home.block.type as never)) {
    const { starts } = blockStarts(doc);
    doc.content.forEach((b, i) => {
      if (!holdsCommentRange(b.type as never) || b.type === 'boneyard') return;
      let at = starts[i]! + 1;
      for (const n of b.content ?? []) {
        const size = nodeSize(n);
        if (isFilledText(n)) {
          const s = Math.max(at, from);
          const e = Math.min(at + size, to, place);
          if (s < e) marks.push({ from: s, to: e });
        }
        at += size;
      }
    });
  }
  return { marks, at: place };
}

/** The heading a conversation is listed under, by position. */
export const headingOf = (t: CommentThread): number | null => t.root.headingPos;
