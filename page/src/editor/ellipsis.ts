// No ellipsis glyph stands in the script: it is typed on a grid, and an ellipsis is three cells.
// Whatever brought the glyph (a system substitution, a drop, an input method), it is replaced.

import type { Node as PMNode } from 'prosemirror-model';
import { Plugin, type EditorState, type Transaction } from 'prosemirror-state';
import { blocksTouching, changedRanges, type Range } from './changed-ranges';
import { playSchema } from '../editor-model/schema';

const GLYPH = '…';

/** Every glyph outside boneyard, in the blocks touching `ranges` (all of them when not given), replaced by three points carrying its run's marks; null when there is none. */
export function ellipsisTr(state: EditorState, ranges?: readonly Range[]): Transaction | null {
  const found: { pos: number; node: PMNode; index: number }[] = [];
  const inBlock = (block: PMNode, blockPos: number) => {
    if (block.type === playSchema.nodes.boneyard) return;
    block.descendants((node, offset) => {
      const pos = blockPos + 1 + offset;
      if (node.isText) for (let i = node.text!.indexOf(GLYPH); i >= 0; i = node.text!.indexOf(GLYPH, i + 1)) found.push({ pos: pos + i, node, index: i });
      return true;
    });
  };
  if (ranges) blocksTouching(state.doc, ranges, inBlock);
  else state.doc.forEach(inBlock);
  if (!found.length) return null;
  const tr = state.tr;
  // From the end, so the collected positions stay valid.
  for (let k = found.length - 1; k >= 0; k--) {
    const { pos, node } = found[k]!;
    tr.replaceWith(pos, pos + 1, playSchema.text('...', node.marks));
  }
  return tr;
}

/** The paste-side floor: pasted text and HTML lose the glyph before they are read. */
export function withoutEllipsis(text: string): string {
  return text.split(GLYPH).join('...');
}

export function ellipsisFloor(): Plugin {
  return new Plugin({
    props: {
      transformPastedText: (text) => withoutEllipsis(text),
      transformPastedHTML: (html) => withoutEllipsis(html),
    },
    appendTransaction(trs, _old, state) {
      // A glyph can only have come in where this dispatch changed the words.
      return trs.some((tr) => tr.docChanged) ? ellipsisTr(state, changedRanges(trs)) : null;
    },
  });
}
