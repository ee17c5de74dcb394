import fontkit from '@pdf-lib/fontkit';
import { describe, expect, it } from 'vitest';
import { canSubset, subsetTrueType } from './subset';
import { testFallbackFonts, testFonts } from './test-support/fonts';

interface Glyph {
  id: number;
  advanceWidth: number;
  path: { toSVG(): string };
  _decode(): { numberOfContours: number } | null;
}
interface Face {
  numGlyphs: number;
  unitsPerEm: number;
  getGlyph(id: number): Glyph;
  glyphForCodePoint(c: number): Glyph;
}
const open = (bytes: Uint8Array) => fontkit.create(bytes) as unknown as Face;

/** The whole file sums to the magic number, and each table to its recorded checksum. */
function checksums(file: Uint8Array): void {
  const view = new DataView(file.buffer, file.byteOffset, file.byteLength);
  const sum = (from: number, length: number) => {
    let s = 0;
    for (let i = 0; i < length; i += 4) s = (s + view.getUint32(from + i)) >>> 0;
    return s;
  };
  expect(sum(0, file.length)).toBe(0xb1b0afba);
  for (let i = 0; i < view.getUint16(4); i++) {
    const rec = 12 + 16 * i;
    const tag = String.fromCharCode(...file.subarray(rec, rec + 4));
    const [offset, length] = [view.getUint32(rec + 8), view.getUint32(rec + 12)];
    const stated = view.getUint32(rec + 4);
    if (tag !== 'head') expect([tag, sum(offset, (length + 3) & ~3)]).toEqual([tag, stated]);
    expect(offset % 4).toBe(0);
  }
}

describe('the subset of a face', () => {
  const faces = { ...testFonts(), freeMono: testFallbackFonts().mono.regular, wide: testFallbackFonts().wide };

  it.each(Object.entries(faces))('draws each glyph of %s as the face does, composites with their parts', (_name, bytes) => {
    expect(canSubset(bytes)).toBe(true);
    const face = open(bytes);
    const letters = 'The tide, ÉÀçñ ẴĦ — “quoted” Шалом 東京 12:30';
    const wanted = [0];
    for (const ch of letters) {
      const id = face.glyphForCodePoint(ch.codePointAt(0)!).id;
      if (!wanted.includes(id)) wanted.push(id);
    }
    // Composite glyphs, whose parts the subset must carry too.
    const composites: number[] = [];
    for (let g = 1; g < face.numGlyphs && composites.length < 5; g++) if ((face.getGlyph(g)._decode()?.numberOfContours ?? 0) < 0) composites.push(g);
    for (const g of composites) if (!wanted.includes(g)) wanted.push(g);
    const order = [...wanted];
    const file = subsetTrueType(bytes, order);
    checksums(file);
    const subset = open(file);
    expect(subset.unitsPerEm).toBe(face.unitsPerEm);
    expect(subset.numGlyphs).toBeGreaterThanOrEqual(wanted.length);
    wanted.forEach((gid, i) => {
      const [a, b] = [face.getGlyph(gid), subset.getGlyph(i)];
      expect([gid, b.advanceWidth, b.path.toSVG()]).toEqual([gid, a.advanceWidth, a.path.toSVG()]);
    });
  });

  it('refuses a face without TrueType outlines', () => {
    expect(canSubset(new Uint8Array(64))).toBe(false);
  });
});
