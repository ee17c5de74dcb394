import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { parse } from './parse';
import { serialize } from './serialize';
import { scriptArb } from './test-support/arbitraries';

describe('round trip over generated plays', () => {
  it('writes canonically and reads back the same document', () => {
    fc.assert(
      fc.property(scriptArb, (script) => {
        const text = serialize(script);
        const back = parse(text);
        expect(back.fallback).toBeUndefined();
        expect(serialize(back)).toBe(text);
        expect(back).toEqual(script);
        // Written without the memory of earlier writings, the same bytes.
        expect(serialize(structuredClone(script), { remember: false })).toBe(text);
      }),
      { numRuns: 400 },
    );
  }, 60_000);
});
