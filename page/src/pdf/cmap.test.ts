// The character map and widths read from the tables agree with the font library's reading of
// every face the PDF embeds.
import fontkit from '@pdf-lib/fontkit';
import { describe, expect, it } from 'vitest';
import { faceMetrics } from './cmap';
import { testFallbackFonts, testFonts } from './test-support/fonts';

const faces = (): [string, Uint8Array][] => {
  const f = testFonts();
  const b = testFallbackFonts();
  return [
    ...Object.entries(f),
    ...Object.entries(b.mono).map(([k, v]) => [`mono ${k}`, v] as [string, Uint8Array]),
    ['wide', b.wide],
  ];
};

describe('faceMetrics', () => {
  it.each(faces())('%s: every letter to the library’s glyph, with its advance', (_, bytes) => {
    const read = faceMetrics(bytes)!;
    const font = fontkit.create(bytes);
    expect(read.unitsPerEm).toBe(font.unitsPerEm);
    const expected = new Map<number, number>();
    for (const c of font.characterSet) {
      const id = font.glyphForCodePoint(c).id;
      if (id !== 0) expected.set(c, id);
    }
    expect(read.glyphs).toEqual(expected);
    // The glyphs past the last full metric share its advance.
    for (const g of [0, 1, 2, ...[...expected.values()].filter((_, i) => i % 97 === 0), font.numGlyphs - 1]) {
      expect(read.advance(g)).toBe(font.getGlyph(g).advanceWidth);
    }
  });

  it('leaves a face it cannot read to the library', () => {
    expect(faceMetrics(new Uint8Array(8))).toBeNull();
    // A directory with no character map.
    const noCmap = new Uint8Array(12);
    expect(faceMetrics(noCmap)).toBeNull();
  });
});
