import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { compactDiff, diffKeys, diffLines, type DiffLine, type DiffOp } from './diff';

const lines = (n: number, f: (i: number) => string = (i) => `line ${i}`) => Array.from({ length: n }, (_, i) => f(i));

/** The ops replayed: what a gives up and b brings, checked against both lists. */
function replay(a: readonly string[], b: readonly string[], ops: readonly DiffOp[]): string[] {
  const out: string[] = [];
  let i = 0;
  let j = 0;
  for (const op of ops) {
    if (op.kind === 'same') {
      expect([op.a, op.b]).toEqual([i, j]);
      expect(a[op.a]).toBe(b[op.b]);
      out.push(a[op.a]!);
      i++;
      j++;
    } else if (op.kind === 'del') {
      expect(op.a).toBe(i++);
    } else {
      expect(op.b).toBe(j++);
      out.push(b[op.b]!);
    }
  }
  expect([i, j]).toEqual([a.length, b.length]);
  return out;
}

const kinds = (ops: readonly { kind: string }[]) => ops.map((o) => o.kind).join(' ');

describe('diffKeys', () => {
  it.each([
    // On a tie the deletion goes first.
    [['x'], ['y'], 'del add'],
    [['a', 'x', 'b'], ['a', 'y', 'b'], 'same del add same'],
    [['p', 'q'], ['q', 'p'], 'del same add'],
    [['a', 'b', 'c'], ['c', 'b', 'a'], 'del del same add add'],
    [[], ['a'], 'add'],
    [['a'], [], 'del'],
    [[], [], ''],
    // The suffix never reaches into the prefix.
    [['a', 'a'], ['a', 'a', 'a'], 'same same add'],
  ])('%j → %j', (a, b, want) => {
    const ops = diffKeys(a, b);
    expect(kinds(ops)).toBe(want);
    replay(a, b, ops);
  });

  it('gives the plain replace past the limit, with no same op in the middle', () => {
    const a = ['top', ...lines(901, (i) => `old ${i}`), 'end'];
    const b = ['top', ...lines(3, (i) => `new ${i}`), 'end'];
    const ops = diffKeys(a, b);
    expect(kinds(ops)).toBe(['same', ...Array(901).fill('del'), 'add', 'add', 'add', 'same'].join(' '));
    // 900 a side is still compared exactly.
    const shared = lines(900, (i) => (i % 2 ? `k${i}` : 'z'));
    expect(diffKeys(shared, [...shared.slice(1), 'q']).filter((o) => o.kind === 'same')).toHaveLength(899);
  });

  it('replays to the new list for any two lists', () => {
    const list = fc.array(fc.constantFrom('a', 'b', 'c', 'd', ''), { maxLength: 30 });
    fc.assert(
      fc.property(list, list, (a, b) => {
        expect(replay(a, b, diffKeys(a, b))).toEqual(b);
      }),
    );
  });
});

describe('diffLines', () => {
  it('reads two empty texts as one same empty line', () => {
    expect(diffLines('', '')).toEqual([{ kind: 'same', text: '' }]);
  });

  it('reads a final line break as an added empty line', () => {
    expect(diffLines('a\nb', 'a\nb\n')).toEqual([
      { kind: 'same', text: 'a' },
      { kind: 'same', text: 'b' },
      { kind: 'add', text: '' },
    ]);
  });

  it('gives any new text back from the old through its lines', () => {
    const text = fc.array(fc.constantFrom('x', 'y', 'z', ''), { maxLength: 12 }).map((l) => l.join('\n'));
    fc.assert(
      fc.property(text, text, (before, after) => {
        const got = diffLines(before, after);
        const rebuilt = got.filter((l) => l.kind !== 'del').map((l) => (l as { text: string }).text);
        const old = got.filter((l) => l.kind !== 'add').map((l) => (l as { text: string }).text);
        expect(rebuilt.join('\n')).toBe(after);
        expect(old.join('\n')).toBe(before);
      }),
    );
  });
});

describe('compactDiff', () => {
  const shape = (got: DiffLine[]) => got.map((l) => (l.kind === 'skip' ? `skip ${l.count}` : l.kind)).join(', ');

  it('keeps two lines beside one changed line of a thousand', () => {
    const a = lines(1000);
    const b = a.map((l, i) => (i === 500 ? 'changed' : l));
    expect(shape(compactDiff(diffLines(a.join('\n'), b.join('\n'))))).toBe(
      'skip 498, same, same, del, add, same, same, skip 497',
    );
  });

  it.each([
    [5, 'del, same, same, same, same, same, del'],
    [6, 'del, same, same, skip 2, same, same, del'],
  ])('a run of %i unchanged lines between two changes', (n, want) => {
    const a = ['x', ...lines(n), 'y'];
    const b = lines(n);
    expect(shape(compactDiff(diffLines(a.join('\n'), b.join('\n'))))).toBe(want);
  });

  it('never hides a single line and skips all of an unchanged text', () => {
    expect(shape(compactDiff(diffLines('a\nb\nc\nx', 'a\nb\nc\ny')))).toBe('same, same, same, del, add');
    expect(shape(compactDiff(diffLines('a\nb\nc\nd\nx', 'a\nb\nc\nd\ny')))).toBe('skip 2, same, same, del, add');
    expect(compactDiff(diffLines('a\nb', 'a\nb'))).toEqual([{ kind: 'skip', count: 2 }]);
    expect(compactDiff(diffLines('a', 'a'))).toEqual([{ kind: 'same', text: 'a' }]);
  });
});
