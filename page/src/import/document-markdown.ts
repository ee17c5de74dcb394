// An import made into a page of the play's notes rather than a script, and the test of which of
// the two a draft reads as.

import { toMarkdown, type Node } from '../markdown';
import { styleKind } from './classify';
import { assertDocumentText } from './limits';
import type { ImportDocument, Paragraph, ReviewLine } from './model';

const OWN_HEADINGS = new Set(['Text Boxes', 'Footnotes', 'Endnotes', 'Comments']);

/** 0 for a body paragraph, else the heading's level, 1 to 6. */
export function headingLevel(p: Paragraph): number {
  const style = p.style.trim();
  if (style.toLowerCase() === 'title') return 1;
  if (OWN_HEADINGS.has(p.style)) return 2;
  const m = /^heading(?:\s*(\d))?$/i.exec(style);
  if (m) return Math.min(6, 1 + (m[1] !== undefined ? Number(m[1]) : 1));
  const kind = p.kind ?? styleKind(p.style);
  if (kind === 'act') return 2;
  if (kind === 'scene' || kind === 'sceneHeading') return 3;
  return 0;
}

export function hasUnderline(doc: ImportDocument): boolean {
  return doc.paragraphs.some((p) => p.content.some((n) => n.type === 'text' && n.marks?.some((m) => m.type === 'underline')));
}

function inline(p: Paragraph): Node[] {
  const out: Node[] = [];
  for (const n of p.content) {
    if (n.type !== 'text') continue;
    const marks = (n.marks ?? []).flatMap((m) => (m.type === 'strong' ? [{ type: 'bold' }] : m.type === 'em' ? [{ type: 'italic' }] : []));
    n.text
      .replace(/\t/g, ' ')
      .split('\n')
      .forEach((piece, i) => {
        if (i > 0) out.push({ type: 'hardBreak' });
        if (piece) out.push(marks.length ? { type: 'text', text: piece, marks } : { type: 'text', text: piece });
      });
  }
  return out;
}

/** The import as the Markdown body of a new binder document. */
export function documentMarkdown(doc: ImportDocument): string {
  const blocks: Node[] = [];
  for (const p of [...(doc.titleBlock ?? []), ...doc.paragraphs]) {
    if (p.kind === 'pageBreak') continue;
    const content = inline(p);
    if (!content.some((n) => n.type === 'text')) continue;
    const level = headingLevel(p);
    blocks.push(level ? { type: 'heading', attrs: { level }, content } : { type: 'paragraph', content });
  }
  const text = toMarkdown({ type: 'doc', content: blocks });
  assertDocumentText(text);
  return text;
}

/** Whether the import reads as a script rather than as notes. */
export function looksLikeScript(doc: ImportDocument, lines: readonly ReviewLine[]): boolean {
  if (doc.format === 'Fountain' || doc.format === 'Final Draft') return true;
  if (lines.some((l) => !l.review && (l.kind === 'character' || l.kind === 'dialogue' || l.kind === 'sceneHeading'))) return true;
  const cues = lines.filter((l) => l.kind === 'character').length;
  const speech = lines.filter((l) => l.kind === 'dialogue').length;
  return cues >= 3 && speech * 4 >= lines.length;
}
