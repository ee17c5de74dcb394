import fontkit from '@pdf-lib/fontkit';
import { expect, it } from 'vitest';
import { MONO_ADVANCE_EM } from '../format/types';
import { testFonts } from './test-support/fonts';

it('carries four Courier Prime faces with the metrics the grid is built on', () => {
  expect(MONO_ADVANCE_EM).toBe(1228 / 2048);
  for (const [face, bytes] of Object.entries(testFonts())) {
    const font = fontkit.create(bytes as never) as unknown as {
      unitsPerEm: number;
      hhea: { ascent: number; descent: number };
      ['OS/2']: { fsType: Record<string, boolean> };
      numGlyphs: number;
      getGlyph(id: number): { advanceWidth: number };
      glyphForCodePoint(c: number): { advanceWidth: number };
    };
    expect([face, font.unitsPerEm, font.hhea.ascent, font.hhea.descent]).toEqual([face, 2048, 1600, -700]);
    // Installable: nothing restricts embedding.
    expect(Object.values(font['OS/2'].fsType).some(Boolean)).toBe(false);
    const advances = new Set<number>();
    for (let g = 0; g < font.numGlyphs; g++) advances.add(font.getGlyph(g).advanceWidth);
    advances.delete(0); // marks that combine with the letter before them
    expect([...advances]).toEqual([1228]);
    for (const ch of 'AMWiß—…') expect(font.glyphForCodePoint(ch.codePointAt(0)!).advanceWidth).toBe(1228);
  }
});
