// OpenDocument text (.odt): paragraphs and headings in order with their styles' display names
// and emphasis; notes read inline where they are anchored. The content part is read in one pass
// (odt-content); the styles part, small, as a tree.

import type { MarkType } from '../fountain/document';
import { fail, MAX_STYLE_CHAIN, STYLES_TOO_DEEP } from './limits';
import type { ImportDocument, Paragraph } from './model';
import { Runs } from './model';
import { decode } from './text';
import { type Frame, type OdtParagraph, readOdtContent } from './odt-content';
import { attr, child, descendants, hasAttr, type XElement, xml } from './xml';
import { ZipError, zipParts } from './zip';

export const NO_ODT_BODY = 'This OpenDocument file has no text body.';
export const NOT_ODT = 'This is not a readable OpenDocument text file. Export an unprotected copy.';

interface Style {
  display: string;
  base: string;
  marks: MarkType[];
}

export function styleTable(roots: XElement[]): Map<string, Style> {
  const table = new Map<string, Style>();
  for (const root of roots)
    for (const s of descendants(root, 'style')) {
      const props = child(s, 'text-properties');
      const marks: MarkType[] = [];
      if (attr(props, 'font-weight') === 'bold') marks.push('strong');
      if (attr(props, 'font-style') === 'italic') marks.push('em');
      if (props && hasAttr(props, 'text-underline-style') && attr(props, 'text-underline-style') !== 'none') marks.push('underline');
      table.set(attr(s, 'name'), { display: attr(s, 'display-name'), base: attr(s, 'parent-style-name'), marks });
    }
  return table;
}

export type Resolve = (name: string) => { name: string; marks: ReadonlySet<MarkType> };


interface Resolved {
  name: string;
  marks: ReadonlySet<MarkType>;
  /** The styles of its chain, itself included. */
  depth: number;
}

export function resolver(table: Map<string, Style>): Resolve {
  const cache = new Map<string, Resolved>();
  // The chain is walked up to a style already resolved, an unknown one or one met again, then
  // resolved from its top down: a hostile chain meets the bound, never the stack's end.
  return (name: string) => {
    const hit = cache.get(name);
    if (hit) return hit;
    const chain: [string, Style][] = [];
    const seen = new Set<string>();
    let top: Resolved | null = null;
    for (let at = name; ; ) {
      const got = cache.get(at);
      if (got) {
        top = got;
        break;
      }
      const s = table.get(at);
      if (!s || seen.has(at)) {
        // Unknown, or a loop: the name itself, with no marks, and not remembered.
        if (chain.length === 0) return { name: at || 'Unstyled', marks: new Set<MarkType>() };
        top = { name: at || 'Unstyled', marks: new Set(), depth: 0 };
        break;
      }
      seen.add(at);
      chain.push([at, s]);
      if (chain.length > MAX_STYLE_CHAIN) fail(STYLES_TOO_DEEP);
      if (!s.base) break;
      at = s.base;
    }
    let base = top;
    for (let i = chain.length - 1; i >= 0; i--) {
      const [id, s] = chain[i]!;
      const depth = (base?.depth ?? 0) + 1;
      if (depth > MAX_STYLE_CHAIN) fail(STYLES_TOO_DEEP);
      const out: Resolved = { name: s.display || (base ? base.name : id), marks: new Set([...(base?.marks ?? []), ...s.marks]), depth };
      cache.set(id, out);
      base = out;
    }
    return base!;
  };
}

export const ODT_PARTS: ReadonlySet<string> = new Set(['content.xml', 'styles.xml']);

export function readOdt(name: string, bytes: Uint8Array, ahead?: ReadonlyMap<string, Uint8Array>): ImportDocument {
  let parts: Map<string, Uint8Array>;
  try {
    parts = zipParts(bytes, ODT_PARTS, ahead);
  } catch (e) {
    if (e instanceof ZipError && e.reason === 'damaged') fail(NOT_ODT);
    throw e;
  }
  const contentBytes = parts.get('content.xml');
  if (!contentBytes) return fail(NOT_ODT);
  const stylesBytes = parts.get('styles.xml');
  return odtFromParts(name, decode(contentBytes), stylesBytes ? () => decode(stylesBytes) : null);
}

/** The document from its content part and, read after it, its styles part. */
export function odtFromParts(name: string, contentXml: string, stylesXml: (() => string) | null): ImportDocument {
  const content = readOdtContent(contentXml);
  const table = styleTable(stylesXml ? [xml(stylesXml())] : []);
  if (!content.body) return fail(NO_ODT_BODY);
  for (const s of content.styles) table.set(s.name, { display: s.display, base: s.base, marks: s.marks });
  const style = resolver(table);
  return {
    name,
    format: 'OpenDocument',
    paragraphs: content.paragraphs.map((p) => paragraph(p, style)),
    frontMatter: {},
    notices: [ODT_NOTICE],
  };
}

export const ODT_NOTICE = 'Page layout, images, headers and footers stay in the original. Tables are read in row order; notes are included as text.';

const bitsOf = (marks: ReadonlySet<MarkType>) => (marks.has('strong') ? 1 : 0) | (marks.has('em') ? 2 : 0) | (marks.has('underline') ? 4 : 0);

function paragraph(p: OdtParagraph, style: Resolve): Paragraph {
  const own = style(p.style);
  const base = bitsOf(own.marks);
  const known = new Map<Frame, number>();
  const bits = (f: Frame | null): number => {
    if (!f) return base;
    let got = known.get(f);
    if (got === undefined) known.set(f, (got = bits(f.up) | (f.style ? bitsOf(style(f.style).marks) : 0)));
    return got;
  };
  // Each style is looked up where it stands, since in a loop of styles the first one met decides.
  for (const f of p.all) bits(f);
  const runs = new Runs();
  let words = false;
  for (let i = 0; i < p.texts.length; i++) {
    const text = p.texts[i]!;
    if (!words && text.trim() !== '') words = true;
    const f = p.frames[i]!;
    runs.addBits(text, f === false ? 0 : bits(f));
  }
  return { content: words ? runs.nodes : [], style: own.name };
}
