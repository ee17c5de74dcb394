// The script through a reload while the writer is at it: another program's version is taken up
// block by block, so the blocks it did not touch stay exactly as the editor holds them (a space
// typed at the end of a line, an empty line just made, which the file does not keep), and the
// caret stays in the words it stood in, never put back by an offset an edit above has moved.
import type { BlockNode, Doc } from '../../fountain';
import { mapCaret, type CaretPlace } from './caret-map';

export type CaretReading = CaretPlace;

const keyOf = (b: BlockNode) => `${b.type}\u0000${JSON.stringify(b.attrs ?? {})}\u0000${JSON.stringify(b.content ?? [])}`;

const textOf = (b: BlockNode) => (b.content ?? []).map((n) => ('text' in n ? n.text : JSON.stringify(n))).join('');

/** What the file keeps of a block: its kind and words, less the white space a line may end in. */
const keptOf = (b: BlockNode) => `${b.type}\u0000${JSON.stringify(b.attrs ?? {})}\u0000${textOf(b).replace(/\s+$/, '')}`;

/** The block the caret stands in and how far into it, from the blocks' start positions. */
export function readCaret(starts: readonly number[], caret: number): CaretReading | null {
  let block = -1;
  for (let i = 0; i < starts.length && starts[i]! <= caret; i++) block = i;
  if (block < 0) return null;
  return { block, offset: Math.max(0, caret - starts[block]! - 1) };
}

export interface TakenUp {
  doc: Doc;
  /** Where the caret goes in `doc`; none when it cannot be found again. */
  caret: CaretPlace | null;
}

/**
 * Another program's version (`theirs`) of the file that held `base`, taken into the editor's `mine`
 * (which the file holds, as `base`, up to what it does not keep): only the blocks it changed are
 * replaced. When `mine` turns out not to be what `base` holds, theirs is taken whole and the caret
 * found again by its words.
 */
export function takeTheirs(mine: Doc, base: Doc, theirs: Doc, at: CaretReading | null): TakenUp {
  const kept = mine.content.map((b, i) => ({ b, i })).filter(({ b }) => textOf(b).trim() !== '' || base.content.length === 0);
  const baseKeys = base.content.map(keptOf);
  const aligned = kept.length === baseKeys.length && kept.every(({ b }, i) => keptOf(b) === baseKeys[i]);
  if (!aligned) {
    const mapped = at ? mapCaret(mine.content.map(keyOf), theirs.content.map(keyOf), at) : null;
    return { doc: theirs, caret: mapped };
  }
  const theirKeys = theirs.content.map(keptOf);
  const most = Math.min(baseKeys.length, theirKeys.length);
  let head = 0;
  while (head < most && baseKeys[head] === theirKeys[head]) head++;
  let tail = 0;
  while (tail < most - head && baseKeys[baseKeys.length - 1 - tail] === theirKeys[theirKeys.length - 1 - tail]) tail++;
  if (head === baseKeys.length && head === theirKeys.length) return { doc: mine, caret: at };
  // The stretch of mine that stands for base[head, base.length - tail): from just after the last
  // block kept above it to the first block kept below it.
  const from = head === 0 ? 0 : kept[head - 1]!.i + 1;
  const to = tail === 0 ? mine.content.length : kept[kept.length - tail]!.i;
  // An empty line the writer just made right under the last block kept above stays with it.
  let start = from;
  while (start < to && textOf(mine.content[start]!).trim() === '' && head > 0 && head === baseKeys.length - tail) start++;
  const middle = theirs.content.slice(head, theirs.content.length - tail);
  const doc: Doc = { type: 'doc', content: [...mine.content.slice(0, start), ...middle, ...mine.content.slice(to)] };
  if (!at) return { doc, caret: null };
  if (at.block < start) return { doc, caret: at };
  if (at.block >= to) return { doc, caret: { block: at.block - to + start + middle.length, offset: at.offset } };
  // The caret's own words were changed by the other program: the end of what replaced them.
  const mapped = mapCaret(mine.content.map(keyOf), doc.content.map(keyOf), at);
  return { doc, caret: mapped };
}

/** The caret's position in the editor: `starts` are the blocks' start positions, `size` the document's size. */
export function caretPosition(place: CaretPlace, starts: readonly number[], size: number): number | null {
  const start = starts[place.block];
  if (start === undefined) return null;
  const end = (starts[place.block + 1] ?? size) - 1;
  return Math.max(start + 1, Math.min(start + 1 + place.offset, end));
}
