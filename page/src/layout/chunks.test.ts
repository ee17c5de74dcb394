import { describe, expect, it } from 'vitest';
import { at, CHUNK, ChunkBuilder, commonEnds, fromArray, withItem, type ChunkList } from './chunks';

const range = (from: number, to: number) => Array.from({ length: to - from }, (_, i) => ({ n: from + i }));
const items = <T>(list: ChunkList<T>) => Array.from({ length: list.length }, (_, i) => at(list, i));

describe('lists in pieces', () => {
  const base = fromArray(range(0, 3 * CHUNK + 5));

  it.each<[string, number, number]>([
    ['the whole list', 0, base.length],
    ['from a piece boundary', CHUNK, base.length],
    ['off the boundaries', 7, 2 * CHUNK + 3],
    ['nothing', 5, 5],
  ])('copies a range: %s', (_, from, to) => {
    const b = new ChunkBuilder<{ n: number }>();
    b.push({ n: -1 });
    b.pushRange(base, from, to);
    expect(items(b.done())).toEqual([{ n: -1 }, ...items(base).slice(from, to)]);
  });

  it('shares whole pieces taken on a boundary and copies only the piece an item is replaced in', () => {
    const b = new ChunkBuilder<{ n: number }>();
    b.pushRange(base, 0, base.length);
    const copy = b.done();
    expect(copy.chunks.slice(0, 3).every((c, i) => c === base.chunks[i])).toBe(true);
    const changed = withItem(copy, CHUNK + 1, { n: 99 });
    expect(at(changed, CHUNK + 1)).toEqual({ n: 99 });
    expect(at(copy, CHUNK + 1)).toEqual({ n: CHUNK + 1 });
    expect(changed.chunks.filter((c, i) => c !== copy.chunks[i])).toHaveLength(1);
  });

  it.each<[string, (xs: { n: number }[]) => { n: number }[], number, number]>([
    ['the same list', (xs) => xs, base.length, 0],
    ['one item replaced in the second piece', (xs) => xs.map((x, i) => (i === CHUNK + 9 ? { n: -1 } : x)), CHUNK + 9, base.length - CHUNK - 10],
    ['two items inserted', (xs) => [...xs.slice(0, 3), { n: -1 }, { n: -2 }, ...xs.slice(3)], 3, base.length - 3],
    ['the last item removed', (xs) => xs.slice(0, -1), base.length - 1, 0],
  ])('finds the common ends: %s', (_, edit, head, tail) => {
    const now = fromArray(edit(items(base)));
    expect(commonEnds(now, base)).toEqual({ head, tail });
  });

  it('stops the common head at the limit it is given', () => {
    expect(commonEnds(base, base, 10)).toEqual({ head: 10, tail: base.length - 10 });
  });
});
