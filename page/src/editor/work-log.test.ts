import { describe, expect, it } from 'vitest';
import { logged, workSince } from './work-log';

describe('the work log', () => {
  it('notes a span that threw and keeps a bounded count of spans', () => {
    expect(() =>
      logged('falls', () => {
        throw new Error('no');
      }),
    ).toThrow('no');
    expect(workSince().map((e) => e.name)).toContain('falls');
    const from = workSince().length;
    for (let i = 0; i < 5000; i++) logged(`n${i}`, () => i);
    const kept = workSince();
    expect(from).toBe(1);
    expect(kept.length).toBeLessThanOrEqual(4096);
    expect(kept.length).toBeGreaterThan(0);
    expect(kept.at(-1)?.name).toBe('n4999');
    expect(kept.every((e) => e.end >= e.start)).toBe(true);
  });
});
