// Small documents made in the tests: Word, OpenDocument and Pages archives, and the raw pieces
// (Snappy blocks, protocol-buffer messages) the Pages layers read.
import { strToU8, zipSync } from 'fflate';

export const utf8 = (s: string) => new TextEncoder().encode(s);

export function zip(entries: Record<string, string | Uint8Array>, level: 0 | 6 = 6): Uint8Array {
  const files: Record<string, [Uint8Array, { level: 0 | 6 }]> = {};
  for (const [name, v] of Object.entries(entries)) files[name] = [typeof v === 'string' ? strToU8(v) : v, { level }];
  return zipSync(files);
}

const W = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"';

/** A paragraph: its style id (or none) and runs as [text, run properties]. */
export function wp(style: string | null, ...runs: (string | [string, string])[]): string {
  const pPr = style ? `<w:pPr><w:pStyle w:val="${style}"/></w:pPr>` : '';
  return `<w:p>${pPr}${runs
    .map((r) => (typeof r === 'string' ? [r, ''] : r))
    .map(([t, rPr]) => `<w:r>${rPr ? `<w:rPr>${rPr}</w:rPr>` : ''}<w:t xml:space="preserve">${t}</w:t></w:r>`)
    .join('')}</w:p>`;
}

export function docx(body: string, extra: { styles?: string; core?: string; parts?: Record<string, string> } = {}): Uint8Array {
  return zip({
    '[Content_Types].xml': '<?xml version="1.0"?><Types/>',
    'word/document.xml': `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<w:document ${W}><w:body>${body}<w:sectPr/></w:body></w:document>`,
    ...(extra.styles ? { 'word/styles.xml': `<w:styles ${W}>${extra.styles}</w:styles>` } : {}),
    ...(extra.core
      ? { 'docProps/core.xml': `<cp:coreProperties xmlns:cp="urn:cp" xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>${extra.core}</dc:title></cp:coreProperties>` }
      : {}),
    ...(extra.parts ?? {}),
  });
}

export const wstyle = (id: string, name: string | null, opts: { basedOn?: string; rPr?: string } = {}) =>
  `<w:style w:type="paragraph" w:styleId="${id}">${name !== null ? `<w:name w:val="${name}"/>` : ''}${opts.basedOn ? `<w:basedOn w:val="${opts.basedOn}"/>` : ''}${
    opts.rPr ? `<w:rPr>${opts.rPr}</w:rPr>` : ''
  }</w:style>`;

const ODT_NS =
  'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"';

export function odt(body: string, styles = '', autoStyles = ''): Uint8Array {
  return zip({
    mimetype: 'application/vnd.oasis.opendocument.text',
    'content.xml': `<office:document-content ${ODT_NS}><office:automatic-styles>${autoStyles}</office:automatic-styles><office:body><office:text>${body}</office:text></office:body></office:document-content>`,
    'styles.xml': `<office:document-styles ${ODT_NS}><office:styles>${styles}</office:styles></office:document-styles>`,
  });
}

// Protocol buffers and Snappy, written the simple way: every block one literal.

export type Field = [number, number | Uint8Array | string | Field[]];

export function varintBytes(v: number): number[] {
  const out: number[] = [];
  do {
    let byte = v % 128;
    v = Math.floor(v / 128);
    if (v > 0) byte |= 0x80;
    out.push(byte);
  } while (v > 0);
  return out;
}

export function pb(fields: Field[]): Uint8Array {
  const out: number[] = [];
  for (const [field, value] of fields) {
    if (typeof value === 'number') {
      out.push(...varintBytes(field * 8), ...varintBytes(value));
      continue;
    }
    const bytes = typeof value === 'string' ? utf8(value) : value instanceof Uint8Array ? value : pb(value);
    out.push(...varintBytes(field * 8 + 2), ...varintBytes(bytes.length), ...bytes);
  }
  return new Uint8Array(out);
}

export const refTo = (id: number): Field[] => [[1, id]];

export function snappyLiteral(data: Uint8Array): Uint8Array {
  const out: number[] = [...varintBytes(data.length)];
  for (let at = 0; at < data.length; at += 65536) {
    const piece = data.subarray(at, at + 65536);
    const n = piece.length - 1;
    if (n < 60) out.push(n << 2);
    else if (n < 256) out.push(60 << 2, n);
    else out.push(61 << 2, n & 255, n >> 8);
    out.push(...piece);
  }
  return new Uint8Array(out);
}

export function chunk(block: Uint8Array): Uint8Array {
  return new Uint8Array([0, block.length & 255, (block.length >> 8) & 255, block.length >> 16, ...block]);
}

/** An archive of objects, each [id, type, message]. */
export function iwa(objects: [number, number, Uint8Array][]): Uint8Array {
  const stream: number[] = [];
  for (const [id, type, data] of objects) {
    const header = pb([
      [1, id],
      [2, [[1, type], [3, data.length]]],
    ]);
    stream.push(...varintBytes(header.length), ...header, ...data);
  }
  return chunk(snappyLiteral(new Uint8Array(stream)));
}

/** A run table: entries of [start, referenced id or none]. */
export const runs = (entries: [number, number | null][]): Field[] =>
  entries.map(([start, id]) => [1, [[1, start], ...(id === null ? [] : ([[2, refTo(id)]] as Field[]))]] as Field);

/** A storage with its text and optional tables. */
export function storage(text: string, tables: { para?: [number, number | null][]; chars?: [number, number | null][]; attach?: [number, number | null][]; kind?: number } = {}): Uint8Array {
  const f: Field[] = [];
  if (tables.kind !== undefined) f.push([1, tables.kind]);
  f.push([3, text]);
  if (tables.para) f.push([5, runs(tables.para)]);
  if (tables.chars) f.push([8, runs(tables.chars)]);
  if (tables.attach) f.push([9, runs(tables.attach)]);
  return pb(f);
}

export const style = (name: string, props: { bold?: number; italic?: number; underline?: number } = {}, parent?: number) =>
  pb([
    [1, [[1, name], ...(parent !== undefined ? ([[3, refTo(parent)]] as Field[]) : [])]],
    [
      11,
      [
        ...(props.bold !== undefined ? ([[1, props.bold]] as Field[]) : []),
        ...(props.italic !== undefined ? ([[2, props.italic]] as Field[]) : []),
        ...(props.underline !== undefined ? ([[11, props.underline]] as Field[]) : []),
      ],
    ],
  ]);
