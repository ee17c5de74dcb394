import { describe, expect, it } from 'vitest';
import { isAllSpace, trimmed } from './chars';

describe('white space by code', () => {
  it('trims as the engine trims, at every code unit on either end', () => {
    const wrong: string[] = [];
    for (let c = 0; c < 0x10000; c++) {
      const ch = String.fromCharCode(c);
      for (const s of [ch, ch + 'a', 'a' + ch, ch + 'a' + ch])
        if (trimmed(s) !== s.trim() || isAllSpace(s) !== (s.trim() === '')) wrong.push(c.toString(16));
    }
    expect(wrong).toEqual([]);
  });
});
