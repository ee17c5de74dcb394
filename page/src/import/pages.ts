// Pages word-processing documents: the document layer over the archive layer. It walks only what
// it can account for (the body's paragraphs with their styles and emphasis, text boxes, groups
// and tables where they are anchored, those placed on the page, footnotes) and names the rest.

import { zipSync } from 'fflate';
import type { MarkType } from '../fountain/document';
import { assertDocumentSize, assertDocumentText, fail, ImportError } from './limits';
import { DAMAGED, iwaObjects, message, type IwaObject, type Message, type Value } from './iwa';
import type { ImportDocument, Paragraph } from './model';
import { Runs } from './model';
import { ZipError, zipParts } from './zip';

export const PAGES_PASSWORD =
  'This Pages document is password-protected. Open it in Pages, remove the password, then import it again. Your document stays as it is.';
export const PAGES_TOO_OLD =
  'This document was saved by Pages ’09 or earlier. Open it in Pages, choose File › Export To › Word, then import the Word copy.';
export const NOT_PAGES =
  'This is not a Pages word-processing document. If it came from Pages, open it there, choose File › Export To › Word, then import the Word copy.';
export const PAGES_TRACKED =
  'This Pages document has tracked changes. Accept or reject them in Pages first, or choose File › Export To › Word and import the Word copy, which keeps the current text.';
export const PAGES_SEVERAL = 'This archive holds more than one document. Choose one Pages document at a time.';

const ENTRY = /^(?:([^/]+)\/)?(Index\/.+\.iwa|Index\.zip|\.iwpv2?|index\.xml(?:\.gz)?|[^/]+\.pages)$/;
const MAX_NESTING = 16;

function pagesZip(bytes: Uint8Array, wanted: (name: string) => boolean): Map<string, Uint8Array> {
  try {
    return zipParts(bytes, wanted);
  } catch (e) {
    if (e instanceof ZipError) fail(e.reason === 'method' ? PAGES_PASSWORD : NOT_PAGES);
    throw e;
  }
}

/** The `.iwa` archives in name order, whatever form the document came in. */
export function pagesArchives(bytes: Uint8Array, nested = false): Uint8Array[] {
  const parts = pagesZip(bytes, (name) => !name.startsWith('__MACOSX/') && ENTRY.test(name));
  const roots = new Map<string, [rest: string, name: string][]>();
  for (const name of parts.keys()) {
    const m = ENTRY.exec(name)!;
    const root = m[1] ?? '';
    if (!roots.has(root)) roots.set(root, []);
    roots.get(root)!.push([m[2]!, name]);
  }
  const indexed = [...roots.keys()].filter((r) => roots.get(r)!.some(([rest]) => rest.startsWith('Index')));
  if (indexed.length > 1 && !indexed.includes('')) fail(PAGES_SEVERAL);
  const root = indexed.includes('') || indexed.length === 0 ? '' : indexed[0]!;
  const entries = roots.get(root) ?? [];
  if (entries.some(([rest]) => rest === '.iwpv' || rest === '.iwpv2')) fail(PAGES_PASSWORD);
  const inner = entries.find(([rest]) => rest === 'Index.zip');
  let archives: [string, Uint8Array][];
  if (inner) {
    const innerParts = pagesZip(parts.get(inner[1])!, (name) => /^Index\/.+\.iwa$/.test(name));
    archives = [...innerParts.entries()];
  } else archives = entries.filter(([rest]) => rest.startsWith('Index/') && rest.endsWith('.iwa')).map(([, name]) => [name, parts.get(name)!]);
  if (archives.length) return archives.sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0)).map(([, b]) => b);
  if (entries.some(([rest]) => rest.startsWith('index.xml'))) fail(PAGES_TOO_OLD);
  const whole = entries.find(([rest]) => rest.endsWith('.pages'));
  if (whole && !nested) return pagesArchives(parts.get(whole[1])!, true);
  return fail(NOT_PAGES);
}

/** A package-form document given as its files becomes one archive with its folder at the root. */
export function zipPackage(folder: string, files: readonly { path: string; bytes: Uint8Array }[]): { name: string; bytes: Uint8Array } {
  const entries: Record<string, [Uint8Array, { level: 0; mtime: Date }]> = {};
  let total = 0;
  for (const f of files) {
    total += f.bytes.length;
    assertDocumentSize(total);
    entries[`${folder}/${f.path}`] = [f.bytes, { level: 0, mtime: new Date(1980, 0, 1) }];
  }
  const bytes = zipSync(entries);
  assertDocumentSize(bytes.length);
  return { name: `${folder}.zip`, bytes };
}

const utf8 = new TextDecoder('utf-8', { fatal: true });
const PLACED_HEADING = 'Text boxes from the original document';
const FOOTNOTES_HEADING = 'Footnotes from the original document';
const MARK_FIELDS: [MarkType, number][] = [
  ['strong', 1],
  ['em', 2],
  ['underline', 11],
];

const first = (m: Message | undefined, field: number): Value | undefined => m?.get(field)?.[0];
const sub = (m: Message | undefined, field: number): Message | undefined => {
  const v = first(m, field);
  return v instanceof Uint8Array ? message(v) : undefined;
};
const int = (m: Message | undefined, field: number): number | undefined => {
  const v = first(m, field);
  return typeof v === 'number' ? v : undefined;
};
/** A reference: a message whose field 1 is the identifier. */
const refOf = (v: Value | undefined): number | undefined => (v instanceof Uint8Array ? int(message(v), 1) : undefined);
const ref = (m: Message | undefined, field: number) => refOf(first(m, field));

interface RunEntry {
  start: number;
  ref: number | undefined;
}

/** A run table's entries, sorted by start (stable). */
function runTable(m: Message | undefined): RunEntry[] {
  if (!m) return [];
  return (m.get(1) ?? [])
    .flatMap((v) => (v instanceof Uint8Array ? [message(v)] : []))
    .map((e) => ({ start: int(e, 1) ?? 0, ref: ref(e, 2) }))
    .map((e, i) => [e, i] as const)
    .sort(([a, i], [b, j]) => a.start - b.start || i - j)
    .map(([e]) => e);
}

class PagesDocument {
  private readonly cache = new Map<number, Message>();
  private readonly read = new Set<number>();
  private readonly markCache = new Map<string, MarkType[]>();
  readonly notices = new Set<string>(['Page layout, fonts, headers and footers are replaced by your Vorlandine script format.']);
  unread = 0;

  constructor(readonly objects: Map<number, IwaObject>) {}

  type(id: number | undefined): number | undefined {
    return id === undefined ? undefined : this.objects.get(id)?.type;
  }

  get(id: number | undefined): Message | undefined {
    if (id === undefined) return undefined;
    let m = this.cache.get(id);
    if (m) return m;
    const o = this.objects.get(id);
    if (!o) return undefined;
    m = message(o.data);
    this.cache.set(id, m);
    return m;
  }

  private styleName(id: number | undefined): string {
    for (let depth = 0, at = id; at !== undefined && depth <= MAX_NESTING; depth++) {
      const base = sub(this.get(at), 1);
      const raw = first(base, 1);
      const name = raw instanceof Uint8Array ? this.utf8(raw) : '';
      if (name) return name;
      at = ref(base, 3);
    }
    return '';
  }

  private styleMark(id: number | undefined, field: number): boolean | undefined {
    for (let depth = 0, at = id; at !== undefined && depth <= MAX_NESTING; depth++) {
      const style = this.get(at);
      const v = int(sub(style, 11), field);
      if (v !== undefined) return v !== 0;
      at = ref(sub(style, 1), 3);
    }
    return undefined;
  }

  private marks(charStyle: number | undefined, paraStyle: number | undefined): MarkType[] {
    const key = `${charStyle}:${paraStyle}`;
    let got = this.markCache.get(key);
    if (got) return got;
    got = MARK_FIELDS.filter(([, field]) => this.styleMark(charStyle, field) ?? this.styleMark(paraStyle, field) ?? false).map(([m]) => m);
    this.markCache.set(key, got);
    return got;
  }

  utf8(bytes: Uint8Array): string {
    try {
      return utf8.decode(bytes);
    } catch {
      return fail(DAMAGED);
    }
  }

  /** A storage's paragraphs, each storage once in the whole document. */
  storage(id: number | undefined, depth: number): Paragraph[] {
    if (id === undefined || depth > MAX_NESTING || this.read.has(id)) return [];
    const t = this.type(id);
    if (t !== 2001 && t !== 2005) return [];
    this.read.add(id);
    const s = this.get(id)!;
    const text = (s.get(3) ?? []).map((v) => (v instanceof Uint8Array ? this.utf8(v) : '')).join('');
    assertDocumentText(text);
    const paraTable = runTable(sub(s, 5));
    // An entry without a style keeps the one before it.
    for (let i = 1; i < paraTable.length; i++) if (paraTable[i]!.ref === undefined) paraTable[i]!.ref = paraTable[i - 1]!.ref;
    const charTable = runTable(sub(s, 8));
    const attachments = runTable(sub(s, 9));
    const out: Paragraph[] = [];
    let p = -1;
    let c = -1;
    let a = 0;
    let runs = new Runs();
    let paraStyle: number | undefined;
    let atStart = true;
    let anchored: number[] = [];
    for (let i = 0; i <= text.length; i++) {
      if (atStart) {
        while (p + 1 < paraTable.length && paraTable[p + 1]!.start <= i) p++;
        paraStyle = p >= 0 ? paraTable[p]!.ref : undefined;
        atStart = false;
      }
      const u = i < text.length ? text.charCodeAt(i) : -1;
      if (u === -1 || u === 0x0a || u === 0x2029 || u === 0x04 || u === 0x05 || u === 0x0c) {
        out.push({ content: runs.nodes, style: this.styleName(paraStyle) || 'Unstyled' });
        for (const d of anchored) out.push(...this.drawable(d, depth + 1));
        runs = new Runs();
        anchored = [];
        atStart = true;
        continue;
      }
      while (c + 1 < charTable.length && charTable[c + 1]!.start <= i) c++;
      const marks = this.marks(c >= 0 ? charTable[c]!.ref : undefined, paraStyle);
      if (u === 0x09) runs.add('\t', marks);
      else if (u === 0x2028 || u === 0x0d || u === 0x0b) runs.add('\n', marks);
      else if (u === 0xfffc) {
        while (a < attachments.length && attachments[a]!.start < i) a++;
        if (a < attachments.length && attachments[a]!.start === i && attachments[a]!.ref !== undefined) anchored.push(attachments[a]!.ref!);
      } else if (u >= 0x20) runs.add(text[i]!, marks);
    }
    return out;
  }

  /** A storage reached through a shape-like message: its text flow, else its own, else the older field. */
  private shapeStorage(shape: Message | undefined, depth: number): Paragraph[] {
    const flow = ref(shape, 3);
    if (flow !== undefined && this.type(flow) === 2410) return this.storage(ref(this.get(flow), 1), depth);
    return this.storage(ref(shape, 4) ?? ref(shape, 2), depth);
  }

  private framed(record: Message | undefined, inner: () => Paragraph[], depth: number): Paragraph[] {
    const part = (field: number, hidden: number) => {
      if (int(record, hidden)) return [];
      const id = ref(record, field);
      return this.type(id) === 633 ? this.shapeStorage(sub(this.get(id), 1), depth + 1) : [];
    };
    const title = part(10, 12);
    const body = inner();
    return [...title, ...body, ...part(11, 13)];
  }

  /** A drawable's text, by its type. */
  drawable(id: number | undefined, depth: number): Paragraph[] {
    if (id === undefined || depth > MAX_NESTING) return [];
    const m = this.get(id);
    switch (this.type(id)) {
      case 2003:
        return this.drawable(ref(m, 1), depth + 1);
      case 2011:
        return this.framed(sub(sub(m, 1), 1), () => this.shapeStorage(m, depth + 1), depth);
      case 3008:
        return this.framed(sub(m, 1), () => (m!.get(2) ?? []).flatMap((v) => this.drawable(refOf(v), depth + 1)), depth);
      case 6000:
        return this.framed(
          sub(m, 1),
          () => {
            this.notices.add('Tables are read cell by cell, in row order. Check any side-by-side dialogue.');
            return this.table(ref(m, 2), depth + 1);
          },
          depth,
        );
      case 3005:
      case 3007:
      case 5021:
        return this.framed(
          sub(m, 1),
          () => {
            this.notices.add('Images, charts and drawings stay in the original file.');
            return [];
          },
          depth,
        );
      default:
        return [];
    }
  }

  private dataList(id: number | undefined): Message[] {
    const out: Message[] = [];
    const seen = new Set<number>();
    const todo = id === undefined ? [] : [id];
    while (todo.length) {
      const at = todo.shift()!;
      if (seen.has(at) || this.type(at) !== 6005) continue;
      seen.add(at);
      const list = this.get(at)!;
      for (const v of list.get(3) ?? []) if (v instanceof Uint8Array) out.push(message(v));
      for (const v of list.get(4) ?? []) {
        const next = refOf(v);
        if (next !== undefined) todo.push(next);
      }
    }
    return out;
  }

  private table(modelId: number | undefined, depth: number): Paragraph[] {
    if (depth > MAX_NESTING || this.type(modelId) !== 6001) return [];
    const model = this.get(modelId);
    const store = sub(model, 4);
    const columns = int(model, 7);
    if (!store || columns === undefined) return [];
    const strings = new Map<number, string>();
    for (const e of this.dataList(ref(store, 4))) {
      const key = int(e, 1);
      const v = first(e, 3);
      if (key !== undefined && v instanceof Uint8Array) strings.set(key, this.utf8(v));
    }
    const rich = new Map<number, number | undefined>();
    for (const e of this.dataList(ref(store, 17))) {
      const key = int(e, 1);
      if (key !== undefined) rich.set(key, ref(e, 9));
    }
    const tiles = ((sub(store, 3)?.get(1) ?? []) as Value[])
      .flatMap((v) => (v instanceof Uint8Array ? [message(v)] : []))
      .map((t, i) => ({ order: int(t, 1) ?? 0, tile: ref(t, 2), i }))
      .sort((x, y) => x.order - y.order || x.i - y.i);
    const out: Paragraph[] = [];
    for (const { tile } of tiles) {
      if (this.type(tile) !== 6002) continue;
      const rows = (this.get(tile)!.get(5) ?? [])
        .flatMap((v) => (v instanceof Uint8Array ? [message(v)] : []))
        .map((r, i) => ({ r, index: int(r, 1) ?? 0, i }))
        .sort((x, y) => x.index - y.index || x.i - y.i);
      for (const { r } of rows) {
        let buffer = first(r, 6);
        let offsets = first(r, 7);
        let wide = (int(r, 8) ?? 0) !== 0;
        if (!(buffer instanceof Uint8Array && offsets instanceof Uint8Array)) {
          buffer = first(r, 3);
          offsets = first(r, 4);
          wide = false;
        }
        if (!(buffer instanceof Uint8Array && offsets instanceof Uint8Array)) continue;
        for (let col = 0; col < columns && col < offsets.length >> 1; col++) {
          let offset = offsets[2 * col]! | (offsets[2 * col + 1]! << 8);
          if (offset & 0x8000) continue;
          if (wide) offset *= 4;
          out.push(...this.cell(buffer, offset, strings, rich, depth));
        }
      }
    }
    return out;
  }

  private cell(buf: Uint8Array, at: number, strings: Map<number, string>, rich: Map<number, number | undefined>, depth: number): Paragraph[] {
    if (buf.length - at < 12) return [];
    const version = buf[at]!;
    const type = buf[at + 1]!;
    if (type === 0 || type === 1) return [];
    const u32 = (o: number) => buf[o]! + buf[o + 1]! * 0x100 + buf[o + 2]! * 0x10000 + buf[o + 3]! * 0x1000000;
    let stringKey: number | undefined;
    let richKey: number | undefined;
    let p = at + 12;
    const take = (size: number): number | null => {
      if (p + size > buf.length) return null;
      const v = size === 4 ? u32(p) : 0;
      p += size;
      return v;
    };
    const layout: [number, number, 'string' | 'rich' | null][] =
      version === 5
        ? [
            [0x1, 16, null],
            [0x2, 8, null],
            [0x4, 8, null],
            [0x8, 4, 'string'],
            [0x10, 4, 'rich'],
          ]
        : version === 4
          ? [
              [0x2, 4, null],
              [0x80, 4, null],
              [0x800, 4, null],
              [0x400, 4, null],
              [0x4, 4, null],
              [0x8, 4, null],
              [0x1000, 4, null],
              [0x10, 4, 'string'],
              [0x20, 8, null],
              [0x40, 8, null],
              [0x200, 4, 'rich'],
            ]
          : [];
    if (!layout.length) {
      this.unread++;
      return [];
    }
    const flags = version === 5 ? u32(at + 8) : buf[at + 4]! | (buf[at + 5]! << 8);
    for (const [bit, size, what] of layout) {
      if (!(flags & bit)) continue;
      const v = take(size);
      if (v === null) return [];
      if (what === 'string') stringKey = v;
      else if (what === 'rich') richKey = v;
    }
    if (type === 3 && stringKey !== undefined && strings.has(stringKey))
      return strings
        .get(stringKey)!
        .split(/\r\n|\r|\n|\u2028|\u2029/)
        .map((line) => ({ content: line ? [{ type: 'text' as const, text: line }] : [], style: 'Table' }));
    if (type === 9 && richKey !== undefined && rich.has(richKey)) {
      const payload = rich.get(richKey);
      return this.type(payload) === 6218 ? this.storage(ref(this.get(payload), 1), depth + 1) : [];
    }
    this.unread++;
    return [];
  }
}

const hasText = (ps: readonly Paragraph[]) => ps.some((p) => p.content.length > 0);

export function readPages(name: string, bytes: Uint8Array): ImportDocument {
  const objects = iwaObjects(pagesArchives(bytes));
  const doc = new PagesDocument(objects);
  let docId: number | undefined;
  for (const [id, o] of objects)
    if (o.type === 10000) {
      docId = id;
      break;
    }
  const root = doc.get(docId);
  const bodyId = ref(root, 4);
  const bodyType = doc.type(bodyId);
  if (!root || (bodyType !== 2001 && bodyType !== 2005)) return fail(NOT_PAGES);
  const body = doc.get(bodyId)!;
  if ([...runTable(sub(body, 21)), ...runTable(sub(body, 22))].some((e) => e.ref !== undefined)) fail(PAGES_TRACKED);

  const paragraphs = doc.storage(bodyId, 0);
  const placed = (doc.get(ref(root, 20))?.get(1) ?? []).flatMap((v) => {
    const id = refOf(v);
    return id === bodyId ? [] : doc.drawable(id, 1);
  });
  if (hasText(placed)) {
    if (hasText(paragraphs)) {
      paragraphs.push({ content: [{ type: 'text', text: PLACED_HEADING }], style: 'Text Boxes', kind: 'action' });
      doc.notices.add('Text boxes and tables placed on the page are included at the end of the script. Move them where they belong.');
    }
    paragraphs.push(...placed);
  }

  const footnoteIds: number[] = [];
  for (const entry of runTable(sub(body, 16))) {
    const m = doc.get(entry.ref);
    if (!m) continue;
    for (const values of m.values())
      for (const v of values) {
        if (!(v instanceof Uint8Array)) continue;
        let inner: Message;
        try {
          inner = message(v);
        } catch (e) {
          if (e instanceof ImportError) continue;
          throw e;
        }
        const f = first(inner, 1);
        const id = typeof f === 'number' ? f : refOf(f);
        if (id !== undefined && isFootnote(doc, id)) footnoteIds.push(id);
      }
  }
  for (const [id] of objects) if (isFootnote(doc, id)) footnoteIds.push(id);
  const notes = footnoteIds.flatMap((id) => doc.storage(id, 1)).map((p): Paragraph => ({ ...p, kind: 'action' }));
  if (hasText(notes)) {
    paragraphs.push({ content: [{ type: 'text', text: FOOTNOTES_HEADING }], style: 'Footnotes', kind: 'action' }, ...notes);
    doc.notices.add('Footnotes are included at the end of the script. Their original marks stay in the Pages file.');
  }

  if (doc.unread === 1) doc.notices.add('One table cell holds a number, date or formula. Those values stay in the original file.');
  else if (doc.unread > 1) doc.notices.add(`${doc.unread} table cells hold a number, date or formula. Those values stay in the original file.`);
  for (const o of objects.values())
    if (o.type === 3056) {
      doc.notices.add('Comments stay in the Pages file.');
      break;
    }
  return { name, format: 'Pages', paragraphs, frontMatter: {}, notices: [...doc.notices] };
}

function isFootnote(doc: PagesDocument, id: number): boolean {
  const t = doc.type(id);
  return (t === 2001 || t === 2005) && int(doc.get(id), 1) === 2;
}
