// Where the caret stands once a file another program changed is taken into the editor: in the same
// words it stood in before, found by what the blocks hold and never by a character offset, which
// an edit above the caret moves.

export interface CaretPlace {
  /** The top-level block the caret is in. */
  block: number;
  /** Its offset inside that block. */
  offset: number;
}

export interface MappedCaret extends CaretPlace {
  /** The caret's own block came through unchanged; else it stands at the end of what replaced it. */
  exact: boolean;
}

/**
 * `before` and `after` are the blocks as comparable keys (their kind and their words), in order.
 * Blocks the change left alone on either side keep the caret; in the stretch it touched, the
 * caret's block is found again by its words.
 */
export function mapCaret(before: readonly string[], after: readonly string[], at: CaretPlace): MappedCaret | null {
  if (at.block < 0 || at.block >= before.length || after.length === 0) return null;
  const most = Math.min(before.length, after.length);
  let head = 0;
  while (head < most && before[head] === after[head]) head++;
  let tail = 0;
  while (tail < most - head && before[before.length - 1 - tail] === after[after.length - 1 - tail]) tail++;
  if (at.block < head) return { ...at, exact: true };
  if (at.block >= before.length - tail) return { block: at.block + after.length - before.length, offset: at.offset, exact: true };

  const key = before[at.block]!;
  const oldMiddle = before.slice(head, before.length - tail);
  const newMiddle = after.slice(head, after.length - tail);
  const nth = oldMiddle.slice(0, at.block - head).filter((k) => k === key).length;
  const oldCount = oldMiddle.filter((k) => k === key).length;
  const found: number[] = [];
  newMiddle.forEach((k, i) => {
    if (k === key) found.push(i);
  });
  // The same words are still there: the caret follows them (the n-th of n, or the only one).
  const pick = found.length === oldCount ? found[nth] : found.length === 1 ? found[0] : undefined;
  if (pick !== undefined) return { block: head + pick, offset: at.offset, exact: true };
  // Its own words were rewritten: the end of the block that stands where it stood.
  // A block taken out leaves the caret at the end of the one before it.
  const block = newMiddle.length === 0 ? Math.max(0, head - 1) : Math.min(at.block, head + newMiddle.length - 1);
  return { block, offset: Number.POSITIVE_INFINITY, exact: false };
}
