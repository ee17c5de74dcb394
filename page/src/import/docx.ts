// Word documents (.docx): paragraphs in document order with their style names and emphasis,
// text boxes and table cells where they stand, then the notes after the body.

import type { MarkType } from '../fountain/document';
import { styleKind } from './classify';
import { fail, MAX_STYLE_CHAIN, STYLES_TOO_DEEP } from './limits';
import type { Element, ImportDocument, Paragraph } from './model';
import { Runs } from './model';
import { decode } from './text';
import { readWordBody, type WordStyles } from './word-body';
import { attr, child, descendants, hasAttr, type XElement, xml } from './xml';
import { ZipError, zipParts } from './zip';

export const NOT_WORD = 'This is not a readable Word document. Password-protected files need an unprotected copy.';
const NOT_DOCUMENT = 'This file does not contain a Word document.';
const NO_BODY = 'This Word document has no body text.';

export const DOCX_PARTS: ReadonlySet<string> = new Set(['word/document.xml', 'word/styles.xml', 'word/footnotes.xml', 'word/endnotes.xml', 'word/comments.xml', 'docProps/core.xml']);
const OFF = new Set(['0', 'false', 'off', 'none']);
const MARK_OF: Record<string, MarkType> = { b: 'strong', i: 'em', u: 'underline' };

interface Style {
  name: string;
  base: string;
  marks: Set<MarkType>;
}

function ownMarks(rPr: XElement | undefined): { on: MarkType[]; off: MarkType[] } {
  const on: MarkType[] = [];
  const off: MarkType[] = [];
  if (rPr)
    for (const c of rPr.children) {
      if (typeof c !== 'object') continue;
      const mark = MARK_OF[c.local];
      if (!mark) continue;
      (hasAttr(c, 'val') && OFF.has(attr(c, 'val')) ? off : on).push(mark);
    }
  return { on, off };
}

/** The style table of `word/styles.xml`, with each style's inherited marks and element. */
export class Styles implements WordStyles {
  private readonly table = new Map<string, Style>();
  private readonly markCache = new Map<string, ReadonlySet<MarkType>>();
  private readonly kindCache = new Map<string, Element | undefined>();
  private readonly bitCache = new Map<string, number>();

  constructor(root: XElement | null) {
    if (!root) return;
    for (const s of descendants(root, 'style')) {
      const id = attr(s, 'styleId');
      this.table.set(id, { name: attr(child(s, 'name'), 'val'), base: attr(child(s, 'basedOn'), 'val'), marks: new Set(ownMarks(child(s, 'rPr')).on) });
    }
  }

  name(id: string): string {
    return this.table.get(id)?.name || id || 'Unstyled';
  }

  marks(id: string): ReadonlySet<MarkType> {
    let got = this.markCache.get(id);
    if (got) return got;
    const chain: Style[] = [];
    const seen = new Set<string>();
    for (let at = id; at && !seen.has(at); ) {
      seen.add(at);
      const s = this.table.get(at);
      if (!s) break;
      // A hostile chain is refused, not walked for each of its thousands of styles.
      if (chain.push(s) > MAX_STYLE_CHAIN) fail(STYLES_TOO_DEEP);
      at = s.base;
    }
    got = new Set(chain.reverse().flatMap((s) => [...s.marks]));
    this.markCache.set(id, got);
    return got;
  }

  bits(id: string): number {
    let got = this.bitCache.get(id);
    if (got === undefined) {
      const marks = this.marks(id);
      got = (marks.has('strong') ? 1 : 0) | (marks.has('em') ? 2 : 0) | (marks.has('underline') ? 4 : 0);
      this.bitCache.set(id, got);
    }
    return got;
  }

  kind(id: string): Element | undefined {
    if (this.kindCache.has(id)) return this.kindCache.get(id);
    let found: Element | undefined;
    const seen = new Set<string>();
    for (let at = id; at && !seen.has(at); ) {
      seen.add(at);
      if (seen.size > MAX_STYLE_CHAIN) fail(STYLES_TOO_DEEP);
      const s = this.table.get(at);
      found = styleKind(s ? s.name || at : at);
      if (found || !s) break;
      at = s.base;
    }
    this.kindCache.set(id, found);
    return found;
  }
}

const SKIP = new Set(['del', 'moveFrom', 'instrText', 'pPr', 'rPr']);

/** Every paragraph below `top`, nested ones included, leaving out those inside deletions. */
export function paragraphsOf(top: XElement, styles: Styles): Paragraph[] {
  const out: Paragraph[] = [];
  const stack: XElement[] = [top];
  const found: XElement[] = [];
  while (stack.length) {
    const el = stack.pop()!;
    if (el !== top && (el.local === 'del' || el.local === 'moveFrom')) continue;
    if (el.local === 'p') found.push(el);
    for (let i = el.children.length - 1; i >= 0; i--) {
      const c = el.children[i]!;
      if (typeof c === 'object') stack.push(c);
    }
  }
  for (const p of found) out.push(paragraph(p, styles));
  return out;
}

function paragraph(p: XElement, styles: Styles): Paragraph {
  const id = attr(child(child(p, 'pPr'), 'pStyle'), 'val');
  const runs = new Runs();
  // Depth first, each element with the marks active where it stands.
  const nodes: (XElement | string)[] = [];
  const marksAt: ReadonlySet<MarkType>[] = [];
  const base = styles.marks(id);
  for (let i = p.children.length - 1; i >= 0; i--) {
    nodes.push(p.children[i]!);
    marksAt.push(base);
  }
  while (nodes.length) {
    const node = nodes.pop()!;
    const marks = marksAt.pop()!;
    if (typeof node === 'string') continue;
    if (SKIP.has(node.local) || node.local === 'p') continue;
    let active = marks;
    if (node.local === 'r') {
      const rPr = child(node, 'rPr');
      if (rPr) {
        const styled = styles.marks(attr(child(rPr, 'rStyle'), 'val'));
        const own = ownMarks(rPr);
        if (styled.size || own.on.length || own.off.length) {
          const next = new Set(marks);
          for (const m of styled) next.add(m);
          for (const m of own.on) next.add(m);
          for (const m of own.off) next.delete(m);
          active = next;
        }
      }
    }
    if (node.local === 't') {
      for (const c of node.children) if (typeof c === 'string') runs.add(c, active);
      continue;
    }
    if (node.local === 'tab') runs.add('\t', active);
    else if (node.local === 'br' || node.local === 'cr') runs.add('\n', active);
    for (let i = node.children.length - 1; i >= 0; i--) {
      nodes.push(node.children[i]!);
      marksAt.push(active);
    }
  }
  const kind = styles.kind(id);
  const blank = runs.text().trim() === '';
  return { content: blank ? [] : runs.nodes, style: styles.name(id), ...(kind ? { kind } : {}) };
}

const NOTES: [part: string, element: string, label: string][] = [
  ['word/footnotes.xml', 'footnote', 'Footnotes'],
  ['word/endnotes.xml', 'endnote', 'Endnotes'],
  ['word/comments.xml', 'comment', 'Comments'],
];

const partText = (parts: Map<string, Uint8Array>, name: string) => {
  const b = parts.get(name);
  return b ? decode(b) : null;
};

export function readDocx(name: string, bytes: Uint8Array, ahead?: ReadonlyMap<string, Uint8Array>): ImportDocument {
  let parts: Map<string, Uint8Array>;
  try {
    parts = zipParts(bytes, DOCX_PARTS, ahead);
  } catch (e) {
    if (e instanceof ZipError && e.reason === 'damaged') fail(NOT_WORD);
    throw e;
  }
  const documentXml = partText(parts, 'word/document.xml');
  if (documentXml === null) return fail(NOT_WORD);
  // The styles come first, since the body's paragraphs are made as the scan reads them; a
  // refusal of theirs still comes after the document's own, as the order of the parts says.
  let styles = new Styles(null);
  let stylesRefusal: unknown = null;
  try {
    const stylesXml = partText(parts, 'word/styles.xml');
    if (stylesXml !== null) styles = new Styles(xml(stylesXml));
  } catch (e) {
    stylesRefusal = e;
  }
  const { root, body, paragraphs, noticed } = readWordBody(documentXml, styles);
  if (root !== 'document') fail(NOT_DOCUMENT);
  if (stylesRefusal) throw stylesRefusal;
  if (!body) return fail(NO_BODY);

  const notices = ['Page layout, fonts, headers and footers are replaced by your Vorlandine script format.'];
  const has = (...locals: string[]) => locals.some((l) => noticed.has(l));
  if (has('tbl')) notices.push('Tables are read cell by cell, in row order. Check any side-by-side dialogue.');
  if (has('drawing', 'pict')) notices.push('Images and drawings stay in the original file. Text in text boxes is included where available.');
  if (has('del', 'ins', 'moveFrom', 'moveTo'))
    notices.push('The current text is imported: insertions included, tracked deletions omitted. Revision history stays in the original.');

  const frontMatter: ImportDocument['frontMatter'] = {};
  const coreXml = partText(parts, 'docProps/core.xml');
  if (coreXml !== null) {
    const title = descendants(xml(coreXml), 'title')[0];
    const text = title ? title.children.filter((c) => typeof c === 'string').join('').trim() : '';
    if (text) frontMatter.title = text;
  }

  for (const [part, element, label] of NOTES) {
    const text = partText(parts, part);
    if (text === null) continue;
    const notes = descendants(xml(text), element).filter((n) => {
      if (hasAttr(n, 'type')) return false;
      const id = hasAttr(n, 'id') ? attr(n, 'id') : '0';
      return /^\s*-?\d+\s*$/.test(id) && Number(id) >= 0;
    });
    const read = notes.flatMap((n) => paragraphsOf(n, styles)).map((p): Paragraph => ({ ...p, kind: 'action' }));
    if (!read.some((p) => p.content.length)) continue;
    paragraphs.push({ content: [{ type: 'text', text: `${label} from the original document` }], style: label, kind: 'action' }, ...read);
    notices.push(`${label} are included at the end of the script. Their original anchors stay in the Word file.`);
  }
  return { name, format: 'Word', paragraphs, frontMatter, notices };
}
