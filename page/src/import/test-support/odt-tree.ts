// The OpenDocument reading as a tree walk, the way the reader worked before it read the content
// part in one pass: the reference the one-pass reader is held to.
import type { MarkType } from '../../fountain/document';
import { fail } from '../limits';
import type { ImportDocument, Paragraph } from '../model';
import { Runs } from '../model';
import { NO_ODT_BODY, ODT_NOTICE, type Resolve, resolver, styleTable } from '../odt';
import { attr, descendants, type XElement, xml } from '../xml';

const MAX_SPACES = 1000;

export function odtByTree(name: string, contentXml: string, stylesXml: (() => string) | null): ImportDocument {
  const content = xml(contentXml);
  const roots = stylesXml ? [xml(stylesXml()), content] : [content];
  const body = content.local === 'text' ? content : descendants(content, 'text')[0];
  if (!body) return fail(NO_ODT_BODY);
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
  return { name, format: 'OpenDocument', paragraphs, frontMatter: {}, notices: [ODT_NOTICE] };
}

function paragraph(p: XElement, style: Resolve): Paragraph {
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
