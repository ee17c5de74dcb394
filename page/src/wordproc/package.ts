// What the .docx and .odt writers share: the zip around either file, the
// escaping and numbers of their XML, and the font families they name.
import { zipSync, type Zippable } from 'fflate';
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
  data: Uint8Array | string;
  store?: boolean;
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

export function zipEntries(entries: readonly ZipEntry[]): Uint8Array {
  // The earliest time a zip entry can hold, made now in local time as the writer
  // reads it: never the current time, so the same play makes the same bytes.
  const time = new Date(1980, 0, 1, 0, 0, 0);
  const files: Zippable = {};
  for (const e of entries) {
    if (Object.prototype.hasOwnProperty.call(files, e.path)) throw new Error(`the package lists ${e.path} twice`);
    const data = typeof e.data === 'string' ? encoder.encode(e.data) : e.data;
    files[e.path] = [data, { level: e.store ? 0 : 6, mtime: time }];
  }
  return zipSync(files);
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
