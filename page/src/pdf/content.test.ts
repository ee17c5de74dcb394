// Numbers written as digits straight into the bytes, at every change of length.
import { expect, it } from 'vitest';
import { ContentBytes } from './content';

it.each([0, 9, 10, 99, 100, 1009, 16777215, 2 ** 31])('writes %i as its decimal digits', (n) => {
  const w = new ContentBytes().raw('[').int(n).raw(']');
  expect(new TextDecoder().decode(w.written())).toBe(`[${n}]`);
});

it('writes glyph codes as a literal string, escaping the bytes a string cannot hold as they stand', () => {
  // Each letter's code picked so that one of its bytes is a delimiter, the escape or a line end.
  const codes = new Map<number, number>([
    [0x61, 0x0028],
    [0x62, 0x2900],
    [0x63, 0x5c0a],
    [0x64, 0x0d41],
    [0x1f600, 0x0102],
    // Either side of the bytes that go in as they stand.
    [0x65, 0x285c],
    [0x66, 0x002a],
    [0x67, 0x0029],
  ]);
  const table = { of: (c: number) => codes.get(c)! };
  // Past the first room the writer holds, so that the string's own room is asked for at once.
  const w = new ContentBytes().raw('x'.repeat((1 << 15) - 3)).glyphs('abcd\u{1f600}efg', table);
  const out = [...w.written().subarray((1 << 15) - 3)];
  expect(out).toEqual([0x28, 0, 0x5c, 0x28, 0x5c, 0x29, 0, 0x5c, 0x5c, 0x5c, 0x6e, 0x5c, 0x72, 0x41, 1, 2, 0x5c, 0x28, 0x5c, 0x5c, 0, 0x2a, 0, 0x5c, 0x29, 0x29]);
});
