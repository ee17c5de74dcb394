// Drawing one row of a redline as a block: marks on the cut and added words, the block's state
// as an attribute. Shared by the script and the document redlines.

import type { RecBlock, RecInline, RecMark } from '../comments';
import type { RedlineRow, RedlineToken, RedlineUnit } from './redline';

export const REDLINE_ADD = 'redlineAdd';
export const REDLINE_DEL = 'redlineDel';

/** One token's piece of the block: a run of text with its marks, or a whole inline node. */
export type Piece = { text: string; marks: RecMark[] } | { node: RecInline };

export interface Unit extends RedlineUnit {
  block: RecBlock;
  pieces: Piece[];
}

/** Draws the pieces: `mark` on words, leading and trailing spaces of a marked run left plain. */
function drawRun(into: RecInline[], pieces: readonly Piece[], tokens: readonly RedlineToken[], idx: readonly number[], mark: string | null): void {
  let first = 0;
  let last = idx.length - 1;
  if (mark) {
    while (first <= last && tokens[idx[first]!]!.space) first++;
    while (last >= first && tokens[idx[last]!]!.space) last--;
  }
  idx.forEach((k, i) => {
    const piece = pieces[k]!;
    const marked = mark !== null && i >= first && i <= last;
    if ('node' in piece) {
      into.push(marked && piece.node.type !== 'lineBreak' ? { ...piece.node, marks: [...(piece.node.marks ?? []), { type: mark! }] } : piece.node);
      return;
    }
    const marks = marked ? [...piece.marks, { type: mark! }] : piece.marks;
    const prev = into[into.length - 1];
    if (prev && prev.type === 'text' && sameMarkTypes(prev.marks ?? [], marks)) prev.text += piece.text;
    else {
      const node: RecInline = { type: 'text', text: piece.text };
      if (marks.length) node.marks = marks;
      into.push(node);
    }
  });
}

function sameMarkTypes(a: readonly RecMark[], b: readonly RecMark[]): boolean {
  return a.length === b.length && a.every((m, i) => m.type === b[i]!.type);
}

const all = (n: number) => Array.from({ length: n }, (_, i) => i);

/** A row as its block; a whole block keeps its content, or, with `markWhole`, marks every text in it. */
export function drawRow(row: RedlineRow, a: readonly Unit[], b: readonly Unit[], markWhole = false): RecBlock {
  if (row.state === 'same') return b[row.b]!.block;
  const u = row.state === 'del' ? a[row.a]! : b[row.b]!;
  const attrs = { ...((u.block.attrs ?? {}) as object), redline: row.state };
  if (u.whole) {
    if (!markWhole || row.state === 'mod') return { ...u.block, attrs };
    return { ...markAll(u.block, row.state === 'add' ? REDLINE_ADD : REDLINE_DEL), attrs };
  }
  const content: RecInline[] = [];
  if (row.state === 'add') drawRun(content, u.pieces, u.tokens, all(u.tokens.length), REDLINE_ADD);
  else if (row.state === 'del') drawRun(content, u.pieces, u.tokens, all(u.tokens.length), REDLINE_DEL);
  else {
    const old = a[row.a]!;
    for (const p of row.parts) {
      if (p.state === 'del') drawRun(content, old.pieces, old.tokens, p.a, REDLINE_DEL);
      else drawRun(content, u.pieces, u.tokens, p.b, p.state === 'add' ? REDLINE_ADD : null);
    }
  }
  const out: RecBlock = { type: u.block.type, attrs };
  if (content.length) out.content = content;
  return out;
}


function markAll<T extends RecBlock | RecInline>(node: T, mark: string): T {
  if (node.type === 'text') return { ...node, marks: [...((node as RecInline).marks ?? []), { type: mark }] };
  if (!node.content) return node;
  return { ...node, content: (node.content as RecInline[]).map((c) => markAll(c, mark)) };
}
