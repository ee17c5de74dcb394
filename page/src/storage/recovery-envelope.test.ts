import { describe, expect, it } from 'vitest';
import { decodeSnapshot, encodeSnapshot } from './recovery-envelope';

describe('the recovery envelope', () => {
  it('is compact JSON in its fixed key order with one final line break', () => {
    expect(encodeSnapshot({ path: 'Scripts/A.fountain', savedAtMs: 0, content: 'x' })).toBe(
      '{"kind":"vorlandine/recovery","version":1,"path":"Scripts/A.fountain","savedAt":"1970-01-01T00:00:00.000Z","content":"x"}\n',
    );
    expect(decodeSnapshot(encodeSnapshot({ path: 'p', savedAtMs: 1234, content: 'words' }))).toEqual({
      path: 'p',
      savedAtMs: 1234,
      content: 'words',
    });
  });

  it.each([
    ['not json'],
    ['{"kind":"other/recovery","savedAt":"2025-01-01T00:00:00Z","content":"x"}'],
    ['{"kind":"vorlandine/recovery","savedAt":"yesterday","content":"x"}'],
    ['{"kind":"vorlandine/recovery","savedAt":"2025-01-01T00:00:00Z","content":5}'],
    ['null'],
  ])('reads %s as none', (raw) => {
    expect(decodeSnapshot(raw)).toBeNull();
  });

  it('reads a missing path as empty', () => {
    expect(decodeSnapshot('{"kind":"vorlandine/recovery","savedAt":"2025-01-01T00:00:00Z","content":"x"}')?.path).toBe('');
  });
});
