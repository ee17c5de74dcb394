import { inflateSync } from 'node:zlib';
import { describe, expect, it } from 'vitest';
import { zlibFast } from './deflate';

/** Bytes from a small fixed generator, so a failure repeats. */
function noise(n: number, seed: number, alphabet = 256): Uint8Array {
  const out = new Uint8Array(n);
  let x = seed;
  for (let i = 0; i < n; i++) {
    x = (Math.imul(x, 1103515245) + 12345) >>> 0;
    out[i] = (x >>> 16) % alphabet;
  }
  return out;
}

const same = (a: Uint8Array, b: Uint8Array) => Buffer.from(a).equals(Buffer.from(b));
const text = (s: string) => Uint8Array.from(s, (c) => c.charCodeAt(0));

describe('the fast zlib stream', () => {
  const page = 'BT 1 0 0 1 108 700.5 Tm (\u0000\u0011\u0000\u0022) Tj ET\n/Dialogue <</MCID 3>> BDC\n'.repeat(400);
  it.each([
    ['nothing', new Uint8Array(0)],
    ['one byte', text('x')],
    ['fewer bytes than a match', text('abc')],
    ['a page of drawing', text(page)],
    ['a run longer than the longest match', new Uint8Array(5000).fill(7)],
    ['bytes that never repeat', noise(70_000, 1)],
    ['a few symbols, matches at every distance', noise(200_000, 2, 3)],
    // A repeat just inside the window, and one just beyond it.
    ['repeats at the edge of the window', (() => {
      const a = noise(40_000, 3);
      a.set(a.subarray(0, 100), 32_768);
      a.set(a.subarray(200, 300), 32_969 + 200);
      return a;
    })()],
  ])('inflates back to %s', (_name, data) => {
    expect(same(inflateSync(zlibFast(data)), data)).toBe(true);
  });

  it('packs a page of drawing to a small part of it', () => {
    expect(zlibFast(text(page)).length).toBeLessThan(page.length / 10);
  });

  it('reads the same from one stream to the next', () => {
    // Its table outlives a stream: what the last one held must not be taken for a match.
    const a = noise(10_000, 4, 16);
    const b = noise(10_000, 5, 16);
    for (const data of [a, b, a, b]) expect(same(inflateSync(zlibFast(data)), data)).toBe(true);
  });
});
