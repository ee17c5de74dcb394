// OpenDocument text (.odt): paragraphs and headings in order with their styles' display names
// and emphasis; notes read inline where they are anchored.

import type { MarkType } from '../fountain/document';
import { fail } from './limits';
import type { ImportDocument, Paragraph } from './model';
import { Runs } from './model';
import { decode } from './text';
import { attr, child, descendants, hasAttr, type XElement, xml } from './xml';
import { ZipError, zipParts } from './zip';

export const NOT_ODT = 'This is not a readable OpenDocument text file. Export an unprotected copy.';
const NO_BODY = 'This OpenDocument file has no text body.';
const MAX_SPACES = 1000;

interface Style {
  display: string;
  base: string;
  marks: MarkType[];
}

function styleTable(roots: XElement[]): Map<string, Style> {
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

function resolver(table: Map<string, Style>) {
  const cache = new Map<string, { name: string; marks: ReadonlySet<MarkType> }>();
  const resolve = (name: string, seen: Set<string>): { name: string; marks: ReadonlySet<MarkType> } => {
    const hit = cache.get(name);
    if (hit) return hit;
    const s = table.get(name);
    if (!s || seen.has(name)) return { name: name || 'Unstyled', marks: new Set() };
    seen.add(name);
    const base = s.base ? resolve(s.base, seen) : null;
    const out = { name: s.display || (base ? base.name : name), marks: new Set([...(base?.marks ?? []), ...s.marks]) };
    cache.set(name, out);
    return out;
  };
  return (name: string) => resolve(name, new Set());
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
  const content = xml(decode(contentBytes));
  const stylesBytes = parts.get('styles.xml');
  const roots = stylesBytes ? [xml(decode(stylesBytes)), content] : [content];
  const body = content.local === 'text' ? content : descendants(content, 'text')[0];
  if (!body) return fail(NO_BODY);
  const style = resolver(styleTable(roots));

  const paragraphs: Paragraph[] = [];
  const stack: XElement[] = [];
  for (let i = body.children.length - 1; i >= 0; i--) {
    const c = body.children[i]!;
    if (typeof c === 'object') stack.push(c);
  }
  while (stack.length) {
    const el = stack.pop()!;
    if (el.local === 'tracked-changes') continue;
    if (el.local === 'p' || el.local === 'h') {
      paragraphs.push(paragraph(el, style));
      continue;
    }
    for (let i = el.children.length - 1; i >= 0; i--) {
      const c = el.children[i]!;
      if (typeof c === 'object') stack.push(c);
    }
  }
  return {
    name,
    format: 'OpenDocument',
    paragraphs,
    frontMatter: {},
    notices: ['Page layout, images, headers and footers stay in the original. Tables are read in row order; notes are included as text.'],
  };
}

function paragraph(p: XElement, style: ReturnType<typeof resolver>): Paragraph {
  const own = style(attr(p, 'style-name'));
  const runs = new Runs();
  const none: ReadonlySet<MarkType> = new Set();
  const stack: [XElement | string, ReadonlySet<MarkType>][] = [];
  for (let i = p.children.length - 1; i >= 0; i--) stack.push([p.children[i]!, own.marks]);
  while (stack.length) {
    const [node, marks] = stack.pop()!;
    if (typeof node === 'string') {
      runs.add(node, marks);
      continue;
    }
    if (node.local === 'tab') runs.add('\t', none);
    else if (node.local === 'line-break') runs.add('\n', none);
    else if (node.local === 's') {
      const c = Number(attr(node, 'c'));
      runs.add(' '.repeat(Number.isFinite(c) && c >= 1 ? Math.min(Math.floor(c), MAX_SPACES) : 1), none);
    } else {
      const named = attr(node, 'style-name');
      const active = named ? new Set([...marks, ...style(named).marks]) : marks;
      for (let i = node.children.length - 1; i >= 0; i--) stack.push([node.children[i]!, active]);
    }
  }
  const blank = runs.text().trim() === '';
  return { content: blank ? [] : runs.nodes, style: own.name };
}
