// Document records as the comment rules read them: the play model as Fountain reading gives it,
// or the editor's document as JSON (where a line break is a `lineBreak` node and the range
// marks sit on text runs and comments). Both have this shape.

import type { BlockType } from '../fountain/document';
import { isAnchorNoteText } from '../fountain/anchor-notes';
import { isCommentNoteText, rangeMarker, type RangeMarker } from './notes';

export const COMMENT_RANGE = 'commentRange';
export const COMMENT_RANGE_END = 'commentRangeEnd';

export interface RecMark {
  type: string;
  attrs?: { id?: string | null };
}

export interface RecInline {
  type: string;
  text?: string;
  marks?: RecMark[];
  content?: RecInline[];
}

export interface RecBlock {
  type: BlockType | string;
  attrs?: object;
  content?: RecInline[];
}

export interface RecDoc {
  type: 'doc';
  content: RecBlock[];
}

export const isText = (n: RecInline): boolean => n.type === 'text';
export const isNote = (n: RecInline): boolean => n.type === 'note';
export const isLineBreak = (n: RecInline): boolean => n.type === 'lineBreak';
export const isFilledText = (n: RecInline): boolean => n.type === 'text' && !!n.text;

/** A comment's text as the script holds it: a line break is a newline. */
export function commentText(note: RecInline): string {
  let out = '';
  for (const n of note.content ?? []) {
    if (n.type === 'text') out += n.text ?? '';
    else if (n.type === 'lineBreak') out += '\n';
    else out += commentText(n);
  }
  return out;
}

/** The note's marker reading, or null when it is not a range marker (or not a note). */
export function markerOf(n: RecInline): RangeMarker | null {
  return isNote(n) ? rangeMarker(commentText(n)) : null;
}

export function isCommentNode(n: RecInline): boolean {
  return isNote(n) && isCommentNoteText(commentText(n));
}

export function isAnchorNode(n: RecInline): boolean {
  return isNote(n) && isAnchorNoteText(commentText(n));
}

/** The ids of the range marks of one type on a node, in order. */
export function rangeIds(n: RecInline, type: string): string[] {
  const out: string[] = [];
  for (const m of n.marks ?? []) if (m.type === type && typeof m.attrs?.id === 'string') out.push(m.attrs.id);
  return out;
}

export function sameMarks(a: RecInline, b: RecInline): boolean {
  const ma = a.marks ?? [];
  const mb = b.marks ?? [];
  if (ma.length !== mb.length) return false;
  for (let i = 0; i < ma.length; i++) {
    if (ma[i]!.type !== mb[i]!.type) return false;
    if ((ma[i]!.attrs?.id ?? null) !== (mb[i]!.attrs?.id ?? null)) return false;
  }
  return true;
}

/** Inline content with text runs that became neighbours under identical marks joined. */
export function joinTexts(nodes: readonly RecInline[]): RecInline[] {
  const out: RecInline[] = [];
  for (const n of nodes) {
    const last = out[out.length - 1];
    if (last && isText(last) && isText(n) && sameMarks(last, n)) out[out.length - 1] = { ...last, text: (last.text ?? '') + (n.text ?? '') };
    else out.push(n);
  }
  return out;
}

// Inline nodes that hold content of their own: a comment, omitted words inside a line.
const HOLDERS = new Set(['note', 'inlineBoneyard']);

/** The node's size in the editor's positions: a text its length, a leaf 1, a holder 2 and its content. */
export function nodeSize(n: RecInline): number {
  if (n.type === 'text') return (n.text ?? '').length;
  if (HOLDERS.has(n.type)) return 2 + (n.content ?? []).reduce((s, c) => s + nodeSize(c), 0);
  return 1;
}

/** Whether a node holds content of its own that a position can fall inside. */
export const holdsContent = (n: RecInline): boolean => HOLDERS.has(n.type);
