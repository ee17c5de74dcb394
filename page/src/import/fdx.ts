// Final Draft scripts (.fdx): named elements carry across without guessing.

import { styleKind } from './classify';
import { fail } from './limits';
import type { ImportDocument, Paragraph } from './model';
import { Runs } from './model';
import type { MarkType } from '../fountain/document';
import { attr, child, children, textOf, type XElement, xml } from './xml';

const NOT_FDX = 'This is not a Final Draft script.';
const NO_CONTENT = 'This Final Draft file has no script content.';
const MARKS: Record<string, MarkType> = { bold: 'strong', italic: 'em', underline: 'underline' };
const HAS_WORDS = /[\p{L}\p{N}]/u;
const NO_MARKS: readonly MarkType[] = [];

/** The paragraphs below `el` that hold no paragraph themselves: a wrapper's speeches are each their own. */
function innerParagraphs(el: XElement): XElement[] {
  const out: XElement[] = [];
  const stack: XElement[] = [el];
  while (stack.length) {
    const e = stack.pop()!;
    const kids = children(e);
    const wrapper = kids.some((k) => k.local === 'Paragraph' || k.local === 'DualDialogue');
    if (e.local === 'Paragraph' && !wrapper) {
      out.push(e);
      continue;
    }
    for (let i = kids.length - 1; i >= 0; i--) stack.push(kids[i]!);
  }
  return out;
}

function textNodes(p: XElement): Runs {
  const runs = new Runs();
  for (const t of p.children) {
    if (typeof t !== 'object' || t.local !== 'Text') continue;
    const style = attr(t, 'Style');
    const marks = style
      ? style
          .toLowerCase()
          .split(/[+ ,]+/)
          .flatMap((w) => (MARKS[w] ? [MARKS[w]!] : []))
      : NO_MARKS;
    runs.add(textOf(t), marks);
  }
  return runs;
}

function paragraph(p: XElement): Paragraph {
  const style = attr(p, 'Type') || 'General';
  const runs = textNodes(p);
  const content = runs.nodes.length ? runs.nodes : textOf(p) ? [{ type: 'text' as const, text: textOf(p) }] : [];
  const kind = styleKind(style);
  return kind ? { content, style, kind } : { content, style, kind: 'action', uncertainty: `Unknown source element: ${style}. Kept as a stage direction.` };
}

export function readFdx(name: string, text: string): ImportDocument {
  const root = xml(text);
  if (root.local !== 'FinalDraft') fail(NOT_FDX);
  const content = child(root, 'Content');
  if (!content) return fail(NO_CONTENT);
  const paragraphs: Paragraph[] = [];
  for (const el of children(content)) {
    const dual = el.local === 'DualDialogue' || children(el).some((k) => k.local === 'DualDialogue');
    let cues = 0;
    for (const p of innerParagraphs(el)) {
      const read = paragraph(p);
      if (dual && read.kind === 'character' && cues++ > 0) read.attrs = { dual: true };
      paragraphs.push(read);
    }
  }

  const notices = ['Script elements and basic emphasis carry across. Production revisions, locked pagination and layout stay in the original.'];
  const frontMatter: ImportDocument['frontMatter'] = {};
  const titlePage = child(root, 'TitlePage');
  if (titlePage) {
    // The page's header and footer are furniture, not its lines; and a line with no words (the
    // lone "." a header holds) is no title.
    const lines = innerParagraphs(titlePage)
      .filter((p) => !ancestorIs(titlePage, p, ['HeaderAndFooter', 'Header', 'Footer']))
      .map((p) => textNodes(p).text().trim())
      .filter((line) => HAS_WORDS.test(line));
    if (lines.length) frontMatter.title = lines[0]!;
    if (lines.length > 1) {
      frontMatter.contact = lines.slice(1);
      notices.push('Additional title-page text is kept in the title page’s Contact field. Check it after import.');
    }
  }
  return { name, format: 'Final Draft', paragraphs, frontMatter, notices };
}

function ancestorIs(top: XElement, target: XElement, names: string[]): boolean {
  // The path from `top` down to `target`, found depth first.
  const stack: [XElement, boolean][] = [[top, false]];
  while (stack.length) {
    const [e, inside] = stack.pop()!;
    if (e === target) return inside;
    const now = inside || names.includes(e.local);
    for (const k of children(e)) stack.push([k, now]);
  }
  return false;
}
