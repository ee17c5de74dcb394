// A line's own text, read apart from its comments: what it says, who speaks, which scene it is.

import { isText, nodeSize, type RecBlock } from './records';

/** The line's direct text runs joined; a comment's words are the comment's, not the line's. */
export function ownText(line: RecBlock): string {
  let out = '';
  for (const n of line.content ?? []) if (isText(n)) out += n.text ?? '';
  return out;
}

/** How many characters of own text stand before an offset into the line's content. */
export function ownOffset(line: RecBlock, offset: number): number {
  let at = 0;
  let own = 0;
  for (const n of line.content ?? []) {
    if (at >= offset) break;
    const size = nodeSize(n);
    if (isText(n)) own += Math.min(size, offset - at);
    at += size;
  }
  return own;
}

/**
 * Where the first `length` characters of own text stand, as content offsets; null when a comment
 * or a line break stands among them, since whatever replaced them would take it along.
 */
export function ownStretch(line: RecBlock, length: number): { from: number; to: number } | null {
  if (length <= 0) return null;
  let at = 0;
  let from = -1;
  let left = length;
  for (const n of line.content ?? []) {
    const size = nodeSize(n);
    if (!isText(n)) {
      // A comment before the text stays outside the stretch; one among it breaks it.
      if (from >= 0) return null;
      at += size;
      continue;
    }
    if (from < 0) from = at;
    if (size >= left) return { from, to: at + left };
    left -= size;
    at += size;
  }
  return null;
}
