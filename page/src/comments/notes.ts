// Which notes of a script are comment machinery (range markers) and how a comment's text reads;
// the scene anchors are the play document's own (fountain/anchor-notes). Pure: the script's text
// is the only home of a comment.

import { isAnchorNoteText } from '../fountain/anchor-notes';
import type { BlockType } from '../fountain/document';

/** At most this many characters name a comment's author. */
export const COMMENT_NAME_MAX = 24;

export type RangeSide = 'open' | 'close';

export interface RangeMarker {
  side: RangeSide;
  /** The pair's number, the empty text for an unnumbered marker. */
  number: string;
}

const RANGE_MARKER = /^([{}])([0-9]{0,4})$/;

/** A note that is exactly "{" or "}" and up to four digits fences a comment's stretch. */
export function rangeMarker(text: string): RangeMarker | null {
  const m = RANGE_MARKER.exec(text);
  if (!m) return null;
  return { side: m[1] === '{' ? 'open' : 'close', number: m[2]! };
}

export function rangeMarkerText(side: RangeSide, number = ''): string {
  return (side === 'open' ? '{' : '}') + number;
}

/** A comment is any note that is neither a scene anchor nor a range marker. */
export function isCommentNoteText(text: string): boolean {
  return !isAnchorNoteText(text) && rangeMarker(text) === null;
}

const NO_RANGE: ReadonlySet<BlockType> = new Set<BlockType>(['character', 'sceneHeading', 'scene', 'act']);

/** Lines whose text is a name the program reads may not begin or end a comment's stretch. */
export function holdsCommentRange(type: BlockType): boolean {
  return !NO_RANGE.has(type);
}

export interface ParsedComment {
  author: string | null;
  todo: boolean;
  body: string;
}

const SIGNED = new RegExp(
  `^(\\p{L}[\\p{L}\\p{M}\\p{N} .'\u2019-]{0,${COMMENT_NAME_MAX - 1}}):\\s+([\\s\\S]*)$`,
  'u',
);
const TODO_FLAG = /^todo:\s+([\s\S]*)$/i;

/** For display only: the signature, the to-do flag and the body of a comment. */
export function parseCommentText(text: string): ParsedComment {
  const t = text.trim();
  const m = SIGNED.exec(t);
  if (!m) return { author: null, todo: false, body: t };
  const name = m[1]!.trim();
  const body = m[2]!.trim();
  if (name.toLowerCase() === 'todo') return { author: null, todo: true, body };
  const flag = TODO_FLAG.exec(body);
  if (flag) return { author: name, todo: true, body: flag[1]!.trim() };
  return { author: name, todo: false, body };
}

const NAME_CHAR = /[\p{L}\p{M}\p{N} .'\u2019-]/u;
const LETTER = /\p{L}/u;

/** The name field as typed: only what a name may hold, at most `COMMENT_NAME_MAX` characters. */
export function commentNameInput(typed: string): string {
  let out = '';
  for (const ch of typed) {
    if (!NAME_CHAR.test(ch)) continue;
    out += ch;
    if ([...out].length >= COMMENT_NAME_MAX) break;
  }
  return out;
}

/** A settled name that always reads back as the author of a comment it signs; "" for none. */
export function cleanCommentName(typed: string): string {
  const kept = commentNameInput(typed).replace(/\s+/gu, ' ');
  const first = kept.search(LETTER);
  const name = first < 0 ? '' : kept.slice(first).replace(/\s+$/u, '');
  return name.toLowerCase() === 'todo' ? '' : name;
}

/** The text signed by the name, never twice; unsigned when there is no name or no body. */
export function signComment(text: string, name: string): string {
  const body = text.trim();
  const signer = cleanCommentName(name);
  if (!signer || !body) return body;
  if (parseCommentText(body).author === signer) return body;
  return `${signer}: ${body}`;
}
