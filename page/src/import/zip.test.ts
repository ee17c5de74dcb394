import { describe, expect, it } from 'vitest';
import { zip, utf8 } from './test-support/fixtures';
import { inflateAhead, ZIP_DAMAGED, zipParts } from './zip';

const text = 'INT. HARBOUR - NIGHT\n\nThe clock strikes.';

/** The archive with one byte of an entry's stored data, or of its central record's CRC, changed. */
function flipped(level: 0 | 6, where: 'data' | 'crc'): Uint8Array {
  const bytes = zip({ 'word/document.xml': text }, level);
  const dir = bytes.findIndex((_, i) => bytes[i] === 0x50 && bytes[i + 1] === 0x4b && bytes[i + 2] === 0x01 && bytes[i + 3] === 0x02);
  const at = where === 'crc' ? dir + 16 : 30 + 'word/document.xml'.length + 3;
  bytes[at] = bytes[at]! ^ (level === 0 && where === 'data' ? 0x20 : 0x01);
  return bytes;
}

describe('the ZIP reader', () => {
  it('reads stored and deflated entries whose CRC-32 holds', () => {
    for (const level of [0, 6] as const) expect(zipParts(zip({ 'word/document.xml': text }, level), new Set(['word/document.xml'])).get('word/document.xml')).toEqual(utf8(text));
  });

  it.each([
    ['a stored entry with a changed letter', 0, 'data'],
    ['a stored entry whose recorded CRC-32 differs', 0, 'crc'],
    ['a deflated entry whose recorded CRC-32 differs', 6, 'crc'],
  ] as const)('refuses %s as damaged', (_what, level, where) => {
    expect(() => zipParts(flipped(level, where), new Set(['word/document.xml']))).toThrow(ZIP_DAMAGED);
  });

  it('leaves an entry inflated ahead to its own reading when it fails its CRC-32', async () => {
    const bytes = zip({ 'word/document.xml': text });
    const wanted = new Set(['word/document.xml']);
    const other = async (_raw: Uint8Array, size: number) => utf8(text.replace('clock', 'block')).subarray(0, size);
    const ahead = await inflateAhead(bytes, wanted, other);
    expect(ahead.size).toBe(0);
    expect(zipParts(bytes, wanted, ahead).get('word/document.xml')).toEqual(utf8(text));
  });
});
