// A subset face written as the PDF's own objects (Type0, CIDFontType2, FontDescriptor, ToUnicode),
// with the values the font library's embedding gives them, from the face's tables: that library
// is most of the PDF code's size, and loading it was most of the first export's wait.
import { pdfName, pdfNumber, type PdfFile } from './file';
import { faceTables } from './face-tables';

/** What the font descriptor takes from a face's tables. */
export interface FaceDescriptor {
  unitsPerEm: number;
  bbox: [number, number, number, number];
  italicAngle: number;
  ascent: number;
  descent: number;
  /** Missing where the face's OS/2 table is older than its cap and x heights. */
  capHeight?: number;
  xHeight?: number;
  fixedPitch: boolean;
  familyClass: number;
  italic: boolean;
  postscriptName: string | null;
}

/** The name with `id` from the name table: Windows Unicode English first, then Macintosh Roman. */
function nameOf(view: DataView, table: number, id: number): string | null {
  const count = view.getUint16(table + 2);
  const strings = table + view.getUint16(table + 4);
  let mac: string | null = null;
  for (let i = 0; i < count; i++) {
    const at = table + 6 + 12 * i;
    if (view.getUint16(at + 6) !== id) continue;
    const platform = view.getUint16(at);
    const encoding = view.getUint16(at + 2);
    const language = view.getUint16(at + 4);
    const length = view.getUint16(at + 8);
    const from = strings + view.getUint16(at + 10);
    if (platform === 3 && encoding === 1 && language === 0x409) {
      let s = '';
      for (let k = 0; k + 1 < length; k += 2) s += String.fromCharCode(view.getUint16(from + k));
      return s;
    }
    if (platform === 1 && encoding === 0 && language === 0 && mac === null) {
      mac = '';
      // A PostScript name is ASCII: Roman and Latin-1 agree on it.
      for (let k = 0; k < length; k++) mac += String.fromCharCode(view.getUint8(from + k));
    }
  }
  return mac;
}

/** The face's descriptor values, or null when a table they come from is missing. */
export function faceDescriptor(face: Uint8Array): FaceDescriptor | null {
  const view = new DataView(face.buffer, face.byteOffset, face.byteLength);
  const tables = faceTables(face);
  if (!tables) return null;
  const head = tables.get('head')?.offset;
  const hhea = tables.get('hhea')?.offset;
  const post = tables.get('post')?.offset;
  const os2 = tables.get('OS/2')?.offset;
  const name = tables.get('name')?.offset;
  if (head === undefined || hhea === undefined || post === undefined) return null;
  const d: FaceDescriptor = {
    unitsPerEm: view.getUint16(head + 18),
    bbox: [view.getInt16(head + 36), view.getInt16(head + 38), view.getInt16(head + 40), view.getInt16(head + 42)],
    italicAngle: view.getInt32(post + 4) / 65536,
    ascent: view.getInt16(hhea + 4),
    descent: view.getInt16(hhea + 6),
    fixedPitch: view.getUint32(post + 12) !== 0,
    familyClass: os2 === undefined ? 0 : view.getInt16(os2 + 30),
    italic: (view.getUint16(head + 44) & 2) !== 0,
    postscriptName: name === undefined ? null : nameOf(view, name, 6),
  };
  if (os2 !== undefined) {
    if (view.getUint16(os2) >= 2) {
      d.xHeight = view.getInt16(os2 + 86);
      d.capHeight = view.getInt16(os2 + 88);
    }
  }
  return d;
}

/** The descriptor's flags: symbolic always, as the glyphs are named by code, not by a standard encoding. */
export function fontFlags(d: FaceDescriptor): number {
  let flags = 1 << 2;
  if (d.fixedPitch) flags |= 1;
  if (d.familyClass >= 1 && d.familyClass <= 7) flags |= 1 << 1;
  if (d.familyClass === 10) flags |= 1 << 3;
  if (d.italic) flags |= 1 << 6;
  return flags;
}

/** The glyphs a file draws from one face, each given its code (glyph 0 keeps code 0) as first asked for. */
export class FaceSubset {
  /** Original glyph ids by code. */
  readonly glyphs: number[] = [0];
  /** The letters each code stands for, the latest first, from code 1. */
  readonly letters: number[][] = [];
  private readonly codes = new Map<number, number>();

  include(glyph: number, letter: number): number {
    let code = this.codes.get(glyph);
    if (code === undefined) {
      code = this.glyphs.length;
      this.glyphs.push(glyph);
      this.codes.set(glyph, code);
      this.letters.push([letter]);
    } else if (code > 0 && !this.letters[code - 1]!.includes(letter)) this.letters[code - 1]!.unshift(letter);
    return code;
  }
}

const hex4 = (n: number) => n.toString(16).toUpperCase().padStart(4, '0');
const unicodeHex = (c: number) => (c < 0x10000 ? hex4(c) : hex4(0xd800 + ((c - 0x10000) >> 10)) + hex4(0xdc00 + ((c - 0x10000) & 0x3ff)));

/** The character map a reader copies text by: each code to its letters. */
export function toUnicodeCmap(letters: readonly (readonly number[])[]): string {
  const chars = letters.map((l, i) => `<${hex4(i + 1)}> <${l.map(unicodeHex).join('')}>`);
  return (
    '/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo <<\n  /Registry (Adobe)\n  /Ordering (UCS)\n  /Supplement 0\n>> def\n' +
    '/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n1 begincodespacerange\n<0000><ffff>\nendcodespacerange\n' +
    `${chars.length} beginbfchar\n${chars.join('\n')}\nendbfchar\nendcmap\nCMapName currentdict /CMap defineresource pop\nend\nend`
  );
}

export interface SubsetFace {
  /** The Type0 font's object number. */
  ref: number;
  name: string;
  descriptor: FaceDescriptor;
  subset: FaceSubset;
  /** A glyph's advance, in font units. */
  advance(glyph: number): number;
  /** Writes the subset's font program; its object number. */
  program(file: PdfFile): Promise<number>;
  /** Writes a compressed stream of text; its object number. */
  flate(file: PdfFile, text: string): number;
}

const nums = (values: readonly number[]) => values.map(pdfNumber).join(' ');

/** Writes the face's objects, the Type0 font at its own number, in the order the font library writes them. */
export async function writeSubsetFace(file: PdfFile, f: SubsetFace): Promise<void> {
  const d = f.descriptor;
  const scale = 1000 / d.unitsPerEm;
  const program = await f.program(file);
  const name = pdfName(f.name);
  const descriptor = file.add(
    `<<\n/Type /FontDescriptor\n/FontName ${name}\n/Flags ${fontFlags(d)}\n/FontBBox [ ${nums(d.bbox.map((v) => v * scale))} ]` +
      `\n/ItalicAngle ${pdfNumber(d.italicAngle)}\n/Ascent ${pdfNumber(d.ascent * scale)}\n/Descent ${pdfNumber(d.descent * scale)}` +
      `\n/CapHeight ${pdfNumber((d.capHeight || d.ascent) * scale)}\n/XHeight ${pdfNumber((d.xHeight || 0) * scale)}\n/StemV 0\n/FontFile2 ${program} 0 R\n>>`,
  );
  // Codes run on from 1, so the widths are one run.
  const widths = f.subset.glyphs.slice(1, f.subset.letters.length + 1).map((g) => f.advance(g) * scale);
  // The default width is the one glyph no width is listed for, the face's missing-letter box.
  const dw = Math.round((f.advance(0) * 10000) / d.unitsPerEm) / 10;
  const cid = file.add(
    `<<\n/Type /Font\n/Subtype /CIDFontType2\n/CIDToGIDMap /Identity\n/BaseFont ${name}` +
      `\n/CIDSystemInfo <<\n/Registry (Adobe)\n/Ordering (Identity)\n/Supplement 0\n>>\n/FontDescriptor ${descriptor} 0 R` +
      `\n/W ${widths.length ? `[ 1 [ ${nums(widths)} ] ]` : '[ [ ] ]'}\n/DW ${pdfNumber(dw)}\n>>`,
  );
  const toUnicode = f.flate(file, toUnicodeCmap(f.subset.letters));
  file.set(f.ref, `<<\n/Type /Font\n/Subtype /Type0\n/BaseFont ${name}\n/Encoding /Identity-H\n/DescendantFonts [ ${cid} 0 R ]\n/ToUnicode ${toUnicode} 0 R\n>>`);
}
