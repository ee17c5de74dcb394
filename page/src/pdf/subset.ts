// A TrueType subset for embedding: the glyphs a file draws, renumbered in the order given, with
// the tables a PDF reader needs to draw them (the outlines, their metrics and the hinting
// programs). Tables are copied as bytes: the font library's subsetter reads and writes every
// entry of them one by one, which cost more than drawing a long play in the first export.

import { faceTables, type FaceTable } from './face-tables';

/** The tables a subset keeps, in the order a font directory lists them. */
const KEPT = ['cvt ', 'fpgm', 'glyf', 'head', 'hhea', 'hmtx', 'loca', 'maxp', 'prep'] as const;

// Composite glyph flags (the glyf table's component records).
const ARG_WORDS = 0x0001;
const HAS_SCALE = 0x0008;
const MORE = 0x0020;
const HAS_XY_SCALE = 0x0040;
const HAS_2X2 = 0x0080;

/** The table records of a TrueType face, by tag; null when the face has no outlines of that kind. */
function tablesOf(face: Uint8Array): Map<string, FaceTable> | null {
  const tables = faceTables(face);
  if (!tables) return null;
  for (const need of ['glyf', 'loca', 'head', 'hhea', 'hmtx', 'maxp']) if (!tables.has(need)) return null;
  return tables;
}

/** Whether a face can be cut here: TrueType outlines, not CFF. */
export function canSubset(face: Uint8Array): boolean {
  return face.length > 12 && tablesOf(face) !== null;
}

/**
 * The subset of `face` holding `glyphs` (original glyph ids; glyph 0 first), each renumbered by
 * its place in the list. The parts of composite glyphs are appended to the list as they are met.
 */
export function subsetTrueType(face: Uint8Array, glyphs: number[]): Uint8Array {
  const tables = tablesOf(face);
  if (!tables) throw new Error('not a TrueType face');
  const view = new DataView(face.buffer, face.byteOffset, face.byteLength);
  const t = (tag: string) => tables.get(tag)!;
  const longLoca = view.getInt16(t('head').offset + 50) === 1;
  const locaAt = t('loca').offset;
  const glyfAt = t('glyf').offset;
  const numGlyphs = view.getUint16(t('maxp').offset + 4);
  const hMetrics = view.getUint16(t('hhea').offset + 34);
  const hmtxAt = t('hmtx').offset;
  const loca = (gid: number) => (longLoca ? view.getUint32(locaAt + 4 * gid) : 2 * view.getUint16(locaAt + 2 * gid));

  const order = [...glyphs];
  const index = new Map<number, number>();
  order.forEach((g, i) => index.set(g, i));
  const include = (gid: number) => {
    let i = index.get(gid);
    if (i === undefined) {
      index.set(gid, (i = order.length));
      order.push(gid);
    }
    return i;
  };

  // Each glyph's bytes, padded to an even length so that the short location table can say where it starts.
  const parts: Uint8Array[] = [];
  const metrics: number[] = [];
  let glyfLength = 0;
  for (let k = 0; k < order.length; k++) {
    const gid = order[k]!;
    let bytes = new Uint8Array(0);
    if (gid < numGlyphs) {
      const from = loca(gid);
      const to = loca(gid + 1);
      const length = to > from ? to - from : 0;
      bytes = new Uint8Array(length + (length & 1));
      bytes.set(face.subarray(glyfAt + from, glyfAt + from + length));
      const g = new DataView(bytes.buffer);
      if (length >= 10 && g.getInt16(0) < 0) {
        // A composite: each part's glyph id renumbered, the part kept.
        let at = 10;
        for (;;) {
          const flags = g.getUint16(at);
          g.setUint16(at + 2, include(g.getUint16(at + 2)));
          at += 4 + (flags & ARG_WORDS ? 4 : 2) + (flags & HAS_SCALE ? 2 : flags & HAS_XY_SCALE ? 4 : flags & HAS_2X2 ? 8 : 0);
          if (!(flags & MORE)) break;
        }
      }
    }
    parts.push(bytes);
    glyfLength += bytes.length;
    const m = Math.min(gid, hMetrics - 1);
    const advance = view.getUint16(hmtxAt + 4 * m);
    const lsb = gid < hMetrics ? view.getInt16(hmtxAt + 4 * gid + 2) : gid < numGlyphs ? view.getInt16(hmtxAt + 4 * hMetrics + 2 * (gid - hMetrics)) : 0;
    metrics.push(advance, lsb);
  }

  const short = glyfLength / 2 <= 0xffff;
  const glyf = new Uint8Array(glyfLength);
  const newLoca = new DataView(new ArrayBuffer((order.length + 1) * (short ? 2 : 4)));
  let at = 0;
  parts.forEach((p, i) => {
    if (short) newLoca.setUint16(2 * i, at / 2);
    else newLoca.setUint32(4 * i, at);
    glyf.set(p, at);
    at += p.length;
  });
  if (short) newLoca.setUint16(2 * order.length, at / 2);
  else newLoca.setUint32(4 * order.length, at);
  const hmtx = new DataView(new ArrayBuffer(4 * order.length));
  for (let i = 0; i < order.length; i++) {
    hmtx.setUint16(4 * i, metrics[2 * i]!);
    hmtx.setInt16(4 * i + 2, metrics[2 * i + 1]!);
  }
  const copy = (tag: string) => face.slice(t(tag).offset, t(tag).offset + t(tag).length);
  const head = copy('head');
  new DataView(head.buffer).setUint32(8, 0);
  new DataView(head.buffer).setInt16(50, short ? 0 : 1);
  const hhea = copy('hhea');
  new DataView(hhea.buffer).setUint16(34, order.length);
  const maxp = copy('maxp');
  new DataView(maxp.buffer).setUint16(4, order.length);

  const data: Record<string, Uint8Array> = { glyf, loca: new Uint8Array(newLoca.buffer), hmtx: new Uint8Array(hmtx.buffer), head, hhea, maxp };
  for (const tag of ['cvt ', 'fpgm', 'prep']) if (tables.has(tag)) data[tag] = copy(tag);
  return directory(KEPT.filter((tag) => data[tag]).map((tag) => [tag, data[tag]!] as const));
}

function checksum(bytes: Uint8Array, from: number, length: number): number {
  const view = new DataView(bytes.buffer, bytes.byteOffset);
  let sum = 0;
  for (let i = 0; i < length; i += 4) sum = (sum + view.getUint32(from + i)) >>> 0;
  return sum;
}

/** The font file: its directory, then each table at a four-byte boundary, with checksums. */
function directory(tables: readonly (readonly [string, Uint8Array])[]): Uint8Array {
  const n = tables.length;
  let size = 12 + 16 * n;
  for (const [, d] of tables) size += (d.length + 3) & ~3;
  const out = new Uint8Array(size);
  const view = new DataView(out.buffer);
  let pow = 1;
  let log = 0;
  while (pow * 2 <= n) {
    pow *= 2;
    log++;
  }
  view.setUint32(0, 0x00010000);
  view.setUint16(4, n);
  view.setUint16(6, pow * 16);
  view.setUint16(8, log);
  view.setUint16(10, n * 16 - pow * 16);
  let at = 12 + 16 * n;
  let headAt = -1;
  tables.forEach(([tag, d], i) => {
    const rec = 12 + 16 * i;
    for (let c = 0; c < 4; c++) out[rec + c] = tag.charCodeAt(c);
    out.set(d, at);
    view.setUint32(rec + 4, checksum(out, at, (d.length + 3) & ~3));
    view.setUint32(rec + 8, at);
    view.setUint32(rec + 12, d.length);
    if (tag === 'head') headAt = at;
    at += (d.length + 3) & ~3;
  });
  // The whole file sums to the magic number once the head's adjustment is set.
  if (headAt >= 0) view.setUint32(headAt + 8, (0xb1b0afba - checksum(out, 0, size)) >>> 0);
  return out;
}
