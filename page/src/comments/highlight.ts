// Which words a comment's highlight paints when no stretch was marked, and which comments
// answer one another.

import { isLineBreak, isNote, isText, markerOf, type RecInline } from './records';
import { isAnchorNoteText } from '../fountain/anchor-notes';
import { commentText } from './records';

/** The phrase is at most this many characters: a highlight paints a phrase, never an essay. */
export const ANCHOR_MAX = 64;

export interface Span {
  start: number;
  end: number;
}

const CLAUSE_END = /[.!?;:\u2014\u2013]["')\]]?\s+/gu;

/** The stretch of the text run before a comment that its highlight paints, or null. */
export function anchorSpan(run: string): Span | null {
  const end = run.replace(/\s+$/u, '').length;
  if (end === 0) return null;
  const winStart = Math.max(0, end - ANCHOR_MAX);
  const window = run.slice(winStart, end);
  let start = -1;
  for (const m of window.matchAll(CLAUSE_END)) start = winStart + m.index + m[0].length;
  if (start < 0) {
    if (winStart === 0) start = 0;
    else {
      // The cap fell inside a word: begin at the next word.
      const gap = /\s(?=\S)/u.exec(window);
      start = gap ? winStart + gap.index + 1 : winStart;
    }
  }
  return { start, end };
}

/** On a cue or a heading the highlight is the whole name: its point is no clause's end. */
export function nameSpan(text: string): Span | null {
  const first = text.search(/\S/u);
  if (first < 0) return null;
  return { start: first, end: text.replace(/\s+$/u, '').length };
}

/**
 * Whether a comment answers the one before it, given what stands between them in their block:
 * nothing but white space and line breaks. A scene anchor ends the run; a stray range marker
 * stands between nothing.
 */
export function joinsThread(between: readonly RecInline[]): boolean {
  for (const n of between) {
    if (isLineBreak(n)) continue;
    if (isText(n)) {
      if (/^\s*$/u.test(n.text ?? '')) continue;
      return false;
    }
    if (isNote(n) && markerOf(n) && !isAnchorNoteText(commentText(n))) continue;
    return false;
  }
  return true;
}
