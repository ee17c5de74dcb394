// The script's caret through a reload: read as a block and an offset inside it before the new text
// goes in, and put back in the same words after.
import type { BlockNode, Doc } from '../../fountain';
import { mapCaret, type CaretPlace } from './caret-map';

export type CaretReading = CaretPlace;

const keyOf = (b: BlockNode) => `${b.type}\u0000${JSON.stringify(b.attrs ?? {})}\u0000${JSON.stringify(b.content ?? [])}`;

/** The block the caret stands in and how far into it, from the blocks' start positions. */
export function readCaret(starts: readonly number[], caret: number): CaretReading | null {
  let block = -1;
  for (let i = 0; i < starts.length && starts[i]! <= caret; i++) block = i;
  if (block < 0) return null;
  return { block, offset: Math.max(0, caret - starts[block]! - 1) };
}

/**
 * The caret's position in the reloaded script: `starts` are the new blocks' start positions and
 * `size` the new document's size. None when the caret cannot be found again.
 */
export function caretAfterReload(before: Doc, after: Doc, at: CaretReading, starts: readonly number[], size: number): number | null {
  if (starts.length !== after.content.length) return null;
  const mapped = mapCaret(before.content.map(keyOf), after.content.map(keyOf), at);
  if (mapped === null) return null;
  const start = starts[mapped.block]!;
  const end = (starts[mapped.block + 1] ?? size) - 1;
  return Math.max(start + 1, Math.min(start + 1 + mapped.offset, end));
}
