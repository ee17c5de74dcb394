// What the .docx and .odt writers share: the zip around either file, the
// escaping and numbers of their XML, and the font families they name.
import { gzipSync } from 'fflate';
import type { FormatSpec } from '../format/types';

export type DocumentType = 'docx' | 'odt';

export interface FontFaces {
  regular: Uint8Array;
  bold: Uint8Array;
  italic: Uint8Array;
  boldItalic: Uint8Array;
}

export const FACES = ['regular', 'bold', 'italic', 'boldItalic'] as const;

export interface ZipEntry {
  path: string;
  /** Bytes, or text: one string or a long one's parts in order. */
  data: Uint8Array | string | readonly string[];
  store?: boolean;
}

// A long part's text is gathered in pieces of about this many characters: one string of a whole
// body costs several times as much to encode as its pieces do.
const PIECE = 8192;

/** A long XML text, gathered in pieces to be encoded one by one. */
export class TextParts {
  private readonly parts: string[] = [];
  private open: string;

  constructor(head = '') {
    this.open = head;
  }

  add(text: string): void {
    this.open += text;
    if (this.open.length >= PIECE) {
      this.parts.push(this.open);
      this.open = '';
    }
  }

  /** The whole text's pieces, `tail` last. */
  end(tail = ''): string[] {
    this.parts.push(this.open + tail);
    this.open = '';
    return this.parts;
  }
}

export const XML_DECLARATION = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n';

export function familyNames(spec: FormatSpec): { primary: string; fallback: string } {
  const names = spec.type.family
    .split(',')
    .map((n) => n.trim().replace(/^['"]/, '').replace(/['"]$/, ''))
    .filter((n) => n !== '' && n !== 'monospace');
  return { primary: names[0] ?? 'Courier Prime', fallback: names[1] ?? 'Courier New' };
}

const encoder = new TextEncoder();

/** A text's UTF-8 bytes, given in pieces. */
function encodeText(data: string | readonly string[]): Uint8Array {
  if (typeof data === 'string') return encoder.encode(data);
  let size = 0;
  for (const p of data) size += p.length;
  // Room for text that is mostly ASCII; more is made when it is not.
  let out = new Uint8Array(size + 64);
  let o = 0;
  for (let p of data) {
    for (;;) {
      const { read, written } = encoder.encodeInto(p, out.subarray(o));
      o += written;
      if (read === p.length) break;
      p = p.slice(read);
      const grown = new Uint8Array(Math.max(out.length * 2, o + p.length * 3));
      grown.set(out.subarray(0, o));
      out = grown;
    }
  }
  return out.subarray(0, o);
}

/**
 * Deflates at level 6 and wraps the stream as gzip (RFC 1952), which carries the CRC-32 a zip
 * entry needs. The platform's compressor is native code; fflate's is the stand-in where there is none.
 */
export type Gzip = (data: Uint8Array) => Promise<Uint8Array>;

export const scriptGzip: Gzip = async (data) => gzipSync(data, { level: 6, mtime: 0 });

// A stream through a compressor outside the script costs its start (about a millisecond in Node):
// parts smaller than this are deflated here.
const OUTSIDE_FROM = 32 * 1024;

interface Member {
  crc: number;
  deflated: Uint8Array;
}

// A face is the same bytes in every export: its deflated form is made once for each compressor.
const deflatedFaces = new WeakMap<Gzip, WeakMap<Uint8Array, Member>>();

/** The deflated data and CRC-32 inside a gzip member. */
function member(gz: Uint8Array): Member {
  const at = (i: number) => gz[i]!;
  if (gz.length < 18 || at(0) !== 0x1f || at(1) !== 0x8b || at(2) !== 8) throw new Error('the compressor gave no gzip stream');
  const flags = at(3);
  let o = 10;
  if (flags & 4) o += 2 + (at(o) | (at(o + 1) << 8));
  if (flags & 8) while (at(o++) !== 0);
  if (flags & 16) while (at(o++) !== 0);
  if (flags & 2) o += 2;
  const end = gz.length - 8;
  return { crc: (at(end) | (at(end + 1) << 8) | (at(end + 2) << 16) | (at(end + 3) << 24)) >>> 0, deflated: gz.subarray(o, end) };
}

const CRC_TABLE = new Int32Array(256);
for (let n = 0; n < 256; n++) {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  CRC_TABLE[n] = c;
}
function crc32(data: Uint8Array): number {
  let c = -1;
  for (let i = 0; i < data.length; i++) c = CRC_TABLE[(c ^ data[i]!) & 0xff]! ^ (c >>> 8);
  return ~c >>> 0;
}

// Every entry's time: 1 January 1980 00:00:00, the earliest a zip entry holds, and never the
// current time, so the same play makes the same bytes. A DOS date has no zone: it reads so anywhere.
const DOS_TIME = 0;
const DOS_DATE = (0 << 9) | (1 << 5) | 1;

/**
 * The package: each entry a local header and its data, in the order given, then the central
 * directory. Byte data is taken as unchanging (the faces), so its deflated form is kept.
 */
export async function zipEntries(entries: readonly ZipEntry[], gzip: Gzip = scriptGzip): Promise<Uint8Array> {
  const seen = new Set<string>();
  for (const e of entries) {
    if (seen.has(e.path)) throw new Error(`the package lists ${e.path} twice`);
    seen.add(e.path);
  }
  let faces = deflatedFaces.get(gzip);
  if (!faces) deflatedFaces.set(gzip, (faces = new WeakMap()));
  const kept = faces;
  const parts = await Promise.all(
    entries.map(async (e) => {
      const bytes = e.data instanceof Uint8Array ? e.data : null;
      const data = bytes ?? encodeText(e.data as string | readonly string[]);
      if (e.store) return { size: data.length, crc: crc32(data), method: 0, stored: data };
      let m = bytes ? kept.get(bytes) : undefined;
      if (!m) {
        m = member(await (data.length >= OUTSIDE_FROM ? gzip : scriptGzip)(data));
        if (bytes) kept.set(bytes, m);
      }
      return { size: data.length, crc: m.crc, method: 8, stored: m.deflated };
    }),
  );
  const names = entries.map((e) => encoder.encode(e.path));
  let total = 22;
  entries.forEach((_, i) => (total += 30 + 46 + 2 * names[i]!.length + parts[i]!.stored.length));
  const out = new Uint8Array(total);
  const view = new DataView(out.buffer);
  let o = 0;
  const offsets: number[] = [];
  // The fields a local header and its directory record share, from "version needed" on.
  const common = (i: number) => {
    const p = parts[i]!;
    const name = names[i]!;
    view.setUint16(o, 20, true);
    // Bit 11: the name is UTF-8.
    view.setUint16(o + 2, name.length !== entries[i]!.path.length ? 0x800 : 0, true);
    view.setUint16(o + 4, p.method, true);
    view.setUint16(o + 6, DOS_TIME, true);
    view.setUint16(o + 8, DOS_DATE, true);
    view.setUint32(o + 10, p.crc, true);
    view.setUint32(o + 14, p.stored.length, true);
    view.setUint32(o + 18, p.size, true);
    view.setUint16(o + 22, name.length, true);
    view.setUint16(o + 24, 0, true);
    o += 26;
  };
  parts.forEach((p, i) => {
    offsets.push(o);
    view.setUint32(o, 0x04034b50, true);
    o += 4;
    common(i);
    out.set(names[i]!, o);
    o += names[i]!.length;
    out.set(p.stored, o);
    o += p.stored.length;
  });
  const directory = o;
  parts.forEach((_, i) => {
    view.setUint32(o, 0x02014b50, true);
    view.setUint16(o + 4, 20, true);
    o += 6;
    common(i);
    // Comment length, disk, internal and external attributes, then where the entry starts.
    view.setUint16(o, 0, true);
    view.setUint16(o + 2, 0, true);
    view.setUint16(o + 4, 0, true);
    view.setUint32(o + 6, 0, true);
    view.setUint32(o + 10, offsets[i]!, true);
    o += 14;
    out.set(names[i]!, o);
    o += names[i]!.length;
  });
  view.setUint32(o, 0x06054b50, true);
  view.setUint16(o + 4, 0, true);
  view.setUint16(o + 6, 0, true);
  view.setUint16(o + 8, entries.length, true);
  view.setUint16(o + 10, entries.length, true);
  view.setUint32(o + 12, o - directory, true);
  view.setUint32(o + 16, directory, true);
  view.setUint16(o + 20, 0, true);
  return out;
}

// Characters XML 1.0 cannot carry: most controls, lone surrogate halves, U+FFFE and U+FFFF.
const NOT_XML = /[\u0000-\u0008\u000B\u000C\u000E-\u001F\uFFFE\uFFFF]|[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g;

// Anything `esc` changes: most of a play's text holds none of it.
const ESCAPED = /[\u0000-\u0008\u000B\u000C\u000E-\u001F\uD800-\uDFFF\uFFFE\uFFFF&<>"]/;

export function esc(value: string): string {
  if (!ESCAPED.test(value)) return value;
  return value.replace(NOT_XML, '').replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}

export function num(value: number, places = 4): string {
  let s = value.toFixed(places);
  if (s.includes('.')) s = s.replace(/0+$/, '').replace(/\.$/, '');
  return s === '-0' ? '0' : s;
}
