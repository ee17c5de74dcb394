// Numbers written as digits straight into the bytes, at every change of length.
import { expect, it } from 'vitest';
import { ContentBytes } from './content';

it.each([0, 9, 10, 99, 100, 1009, 16777215, 2 ** 31])('writes %i as its decimal digits', (n) => {
  const w = new ContentBytes().raw('[').int(n).raw(']');
  expect(new TextDecoder().decode(w.written())).toBe(`[${n}]`);
});
