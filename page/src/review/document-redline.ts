// A document's redline (a note, a character sheet, an outline) as a document for a read-only
// editor: headings, lists and emphasis as written, never its Markdown.

import type { RecBlock, RecDoc, RecInline } from '../comments';
import { toDoc, type Node } from '../markdown';
import { splitFrontMatter } from '../materials';
import { drawRow, type Piece, type Unit } from './draw';
import { compactRedline, redlineChanges, redlineRows, textToken, tokenTexts, type RedlineToken } from './redline';
import { REDLINE_SKIP } from './script-redline';

/** Elements of context about each change in a document. */
export const DOCUMENT_CONTEXT = 2;

export interface DocumentRedline {
  doc: RecDoc | null;
  changes: number;
}

const WHOLE = new Set(['horizontalRule', 'table']);

interface Element extends Unit {
  /** The list types the element stands in, outermost first; empty outside lists. */
  lists: string[];
  /** Its number in its own list. */
  number: number;
  quote: boolean;
}

function tokensOf(content: readonly Node[]): { tokens: RedlineToken[]; pieces: Piece[] } {
  const tokens: RedlineToken[] = [];
  const pieces: Piece[] = [];
  for (const n of content) {
    if (n.type === 'text') {
      const marks = [...(n.marks ?? [])].sort((x, y) => (x.type < y.type ? -1 : x.type > y.type ? 1 : 0));
      const prefix = JSON.stringify(marks) + '\u0002';
      for (const t of tokenTexts(n.text ?? '')) {
        tokens.push(textToken(t, prefix + t));
        pieces.push({ text: t, marks: (n.marks ?? []) as RecInline['marks'] & object });
      }
    } else {
      tokens.push({ key: '\u0003' + n.type, word: false });
      pieces.push({ node: n as RecInline });
    }
  }
  return { tokens, pieces };
}

function element(block: Node, kind: string, lists: string[], number: number, quote: boolean): Element {
  const align = block.attrs?.['textAlign'];
  const extra = typeof align === 'string' && align ? align : '';
  const base = { kind, extra, lists, number, quote, block: block as RecBlock };
  if (WHOLE.has(block.type)) return { ...base, tokens: [{ key: JSON.stringify(block), word: true }], whole: true, pieces: [] };
  return { ...base, ...tokensOf(block.content ?? []) };
}

/** The elements of a body in reading order, lists opened out item by item. */
function elements(markdown: string): Element[] {
  const out: Element[] = [];
  const list = (node: Node, outer: string[]) => {
    const chain = [...outer, node.type];
    const start = typeof node.attrs?.['start'] === 'number' ? (node.attrs['start'] as number) : 1;
    (node.content ?? []).forEach((item, k) => {
      const [first, ...rest] = item.content ?? [];
      if (first) out.push(element(first, 'item:' + chain.join('>'), chain, start + k, false));
      for (const r of rest) if (r.type === 'bulletList' || r.type === 'orderedList') list(r, chain);
    });
  };
  for (const b of toDoc(markdown).content ?? []) {
    if (b.type === 'managedMarker') continue;
    if (b.type === 'bulletList' || b.type === 'orderedList') list(b, []);
    else if (b.type === 'blockquote') {
      const first = b.content?.[0];
      if (first) out.push(element(first, 'blockquote', [], 0, true));
    } else out.push(element(b, b.type === 'heading' ? `heading:${String(b.attrs?.['level'])}` : b.type, [], 0, false));
  }
  return out;
}

/** The redline of two Markdown bodies. */
export function documentRedline(before: string, after: string): DocumentRedline {
  const a = elements(before);
  const b = elements(after);
  const rows = redlineRows(a, b);
  const changes = redlineChanges(rows);
  if (!changes) return { doc: null, changes };
  const elementOf = (i: number) => {
    const r = rows[i]!;
    return r.state === 'del' ? a[r.a]! : b[r.b]!;
  };
  // A nested item is never shown without the item it hangs from.
  const needs = (i: number): number[] => {
    const depth = elementOf(i).lists.length;
    if (depth < 2) return [];
    for (let j = i - 1; j >= 0; j--) {
      const d = elementOf(j).lists.length;
      if (d === 0) return [];
      if (d === depth - 1) return [j];
    }
    return [];
  };
  const items = compactRedline(rows, DOCUMENT_CONTEXT, undefined, needs);

  const content: RecBlock[] = [];
  // The open lists, outermost first, each with its type.
  let open: { type: string; node: RecBlock }[] = [];
  const closeAll = () => {
    open = [];
  };
  for (const item of items) {
    if (item.kind === 'skip') {
      closeAll();
      content.push({ type: REDLINE_SKIP, attrs: { count: item.count } });
      continue;
    }
    const el = elementOf(item.index);
    const drawn = drawRow(item.row, a, b, true);
    if (!el.lists.length) {
      closeAll();
      content.push(el.quote ? { type: 'blockquote', content: [drawn] as RecInline[] } : drawn);
      continue;
    }
    let shared = 0;
    while (shared < open.length && shared < el.lists.length && open[shared]!.type === el.lists[shared]) shared++;
    open = open.slice(0, shared);
    for (let level = shared; level < el.lists.length; level++) {
      const type = el.lists[level]!;
      const list: RecBlock = { type, content: [] };
      if (type === 'orderedList') list.attrs = { start: level === el.lists.length - 1 ? el.number : 1 };
      if (level === 0) content.push(list);
      else {
        const parent = open[level - 1]!.node;
        const kids = parent.content as RecBlock[];
        // A list opens inside the last item of its parent; an item with nothing shown gets an empty line.
        if (!kids.length) kids.push({ type: 'listItem', content: [{ type: 'paragraph' }] as RecInline[] });
        (kids[kids.length - 1]!.content as RecBlock[]).push(list);
      }
      open.push({ type, node: list });
    }
    (open[open.length - 1]!.node.content as RecBlock[]).push({ type: 'listItem', content: [drawn] as RecInline[] });
  }
  return { doc: { type: 'doc', content }, changes };
}

export interface MaterialRedline extends DocumentRedline {
  /** The header at the top differs; a missing header counts as empty. */
  detailsChanged: boolean;
}

/** A material's redline: of its bodies, with whether the details at the top changed as well. */
export function materialRedline(before: string, after: string): MaterialRedline {
  const a = splitFrontMatter(before);
  const b = splitFrontMatter(after);
  return { ...documentRedline(a.body, b.body), detailsChanged: (a.header ?? '') !== (b.header ?? '') };
}
