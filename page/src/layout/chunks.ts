// A long list held in pieces. A play of 800 pages has some 20,000 blocks, and
// a list that long is placed apart from the ordinary heap: making one costs
// milliseconds, which a relayout after every pause in typing cannot afford.
// In pieces, a relayout shares the pieces it did not touch.

const BITS = 11;
export const CHUNK = 1 << BITS;
const MASK = CHUNK - 1;

export interface ChunkList<T> {
  readonly chunks: readonly (readonly T[])[];
  readonly length: number;
}

export const at = <T>(list: ChunkList<T>, i: number): T => list.chunks[i >> BITS]![i & MASK]!;

/** Builds a list by appending; whole pieces of another list can be taken over as they are. */
export class ChunkBuilder<T> {
  private chunks: (readonly T[])[] = [];
  private open: T[] = [];
  private count = 0;

  push(item: T): void {
    this.open.push(item);
    this.count++;
    if (this.open.length === CHUNK) {
      this.chunks.push(this.open);
      this.open = [];
    }
  }

  /** Appends list[from, to). */
  pushRange(list: ChunkList<T>, from: number, to: number): void {
    let i = from;
    while (i < to) {
      // A whole piece, on a piece boundary of both lists, is shared.
      if (this.open.length === 0 && (i & MASK) === 0 && to - i >= CHUNK) {
        this.chunks.push(list.chunks[i >> BITS]!);
        this.count += CHUNK;
        i += CHUNK;
        continue;
      }
      this.push(at(list, i));
      i++;
    }
  }

  done(): ChunkList<T> {
    const chunks = this.chunks.slice();
    if (this.open.length > 0) chunks.push(this.open);
    return { chunks, length: this.count };
  }
}

export function fromArray<T>(items: readonly T[]): ChunkList<T> {
  const chunks: T[][] = [];
  for (let i = 0; i < items.length; i += CHUNK) chunks.push(items.slice(i, i + CHUNK));
  return { chunks, length: items.length };
}

/** The same list with item i replaced; only its piece is copied. */
export function withItem<T>(list: ChunkList<T>, i: number, item: T): ChunkList<T> {
  const chunks = list.chunks.slice();
  const piece = chunks[i >> BITS]!.slice();
  piece[i & MASK] = item;
  chunks[i >> BITS] = piece;
  return { chunks, length: list.length };
}

/** How far two lists agree from the front, and then from the back without overlapping that (by identity). */
export function commonEnds<T>(now: ChunkList<T>, before: ChunkList<T>, limit = Infinity): { head: number; tail: number } {
  const most = Math.min(now.length, before.length, limit);
  let head = 0;
  while (head < most) {
    if ((head & MASK) === 0 && head + CHUNK <= most && now.chunks[head >> BITS] === before.chunks[head >> BITS]) {
      head += CHUNK;
      continue;
    }
    if (at(now, head) !== at(before, head)) break;
    head++;
  }
  const room = Math.min(now.length, before.length) - head;
  let tail = 0;
  while (tail < room && at(now, now.length - 1 - tail) === at(before, before.length - 1 - tail)) tail++;
  return { head, tail };
}
