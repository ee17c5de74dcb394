// A TrueType face's character map and advance widths, read straight from its tables. The font
// library reads them through its general table decoder, and each glyph it makes looks its letters
// up in Unicode's tables (for shaping, which we never run): in the first export that cost more
// than drawing the play's first hundred pages.
import { faceTables } from './face-tables';

export interface FaceMetrics {
  /** Each letter's glyph; letters that map to no glyph (glyph 0) are left out. */
  glyphs: Map<number, number>;
  unitsPerEm: number;
  /** A glyph's advance, in font units. */
  advance(glyph: number): number;
}

// Unicode subtables in the order the font library prefers them (platform, encoding).
const PREFERRED = [
  [3, 10],
  [0, 6],
  [0, 4],
  [3, 1],
  [0, 3],
  [0, 2],
  [0, 1],
  [0, 0],
] as const;

/** The face's letters and widths, or null when its character map is of a kind not read here. */
export function faceMetrics(face: Uint8Array): FaceMetrics | null {
  const tables = faceTables(face);
  if (!tables) return null;
  const view = new DataView(face.buffer, face.byteOffset, face.byteLength);
  const cmap = tables.get('cmap')?.offset;
  const head = tables.get('head')?.offset;
  const hhea = tables.get('hhea')?.offset;
  const hmtx = tables.get('hmtx')?.offset;
  const maxp = tables.get('maxp')?.offset;
  if (cmap === undefined || head === undefined || hhea === undefined || hmtx === undefined || maxp === undefined) return null;
  const numGlyphs = view.getUint16(maxp + 4);
  const subtables = view.getUint16(cmap + 2);
  let chosen = -1;
  for (const [platform, encoding] of PREFERRED) {
    for (let i = 0; i < subtables && chosen < 0; i++) {
      const at = cmap + 4 + 8 * i;
      if (view.getUint16(at) === platform && view.getUint16(at + 2) === encoding) chosen = cmap + view.getUint32(at + 4);
    }
    if (chosen >= 0) break;
  }
  if (chosen < 0) return null;
  const glyphs = new Map<number, number>();
  const add = (c: number, g: number) => {
    if (g !== 0 && g < numGlyphs) glyphs.set(c, g);
  };
  const format = view.getUint16(chosen);
  if (format === 4) {
    const segs = view.getUint16(chosen + 6) >> 1;
    const ends = chosen + 14;
    const starts = ends + 2 * segs + 2;
    const deltas = starts + 2 * segs;
    const offsets = deltas + 2 * segs;
    for (let s = 0; s < segs; s++) {
      const start = view.getUint16(starts + 2 * s);
      const end = view.getUint16(ends + 2 * s);
      const delta = view.getUint16(deltas + 2 * s);
      const offset = view.getUint16(offsets + 2 * s);
      for (let c = start; c <= end && c < 0xffff; c++) {
        if (offset === 0) add(c, (c + delta) & 0xffff);
        else {
          const g = view.getUint16(offsets + 2 * s + offset + 2 * (c - start));
          add(c, g === 0 ? 0 : (g + delta) & 0xffff);
        }
      }
    }
  } else if (format === 12) {
    const groups = view.getUint32(chosen + 12);
    for (let i = 0; i < groups; i++) {
      const at = chosen + 16 + 12 * i;
      const start = view.getUint32(at);
      const end = view.getUint32(at + 4);
      const first = view.getUint32(at + 8);
      for (let c = start; c <= end; c++) add(c, first + c - start);
    }
  } else return null;
  const longMetrics = view.getUint16(hhea + 34);
  return {
    glyphs,
    unitsPerEm: view.getUint16(head + 18),
    // Glyphs past the last full metric share its advance.
    advance: (g) => view.getUint16(hmtx + 4 * Math.min(g, longMetrics - 1)),
  };
}
