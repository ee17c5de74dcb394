// The blocks at the ends of the selection are always laid out. The page view lets the browser skip
// blocks away from the screen (content-visibility), and the browser also skips a block it has not
// drawn yet: a block Enter just made, until the next frame. A key typed into a skipped block is
// put in by the browser with its caret left before the letter, and the editor reads that caret
// back, so the next letters went in front of the first and Enter split them apart.

import type { Node as PMNode } from 'prosemirror-model';
import { Plugin, PluginKey, type EditorState, type Transaction } from 'prosemirror-state';
import { Decoration, DecorationSet } from 'prosemirror-view';
import { blockLevel } from './block-decorations';

export const CARET_BLOCK_CLASS = 'pm-caret-block';

interface CaretBlocks {
  /** The starts of the top-level blocks the selection's ends stand in. */
  starts: readonly number[];
  deco: DecorationSet;
}

export const caretBlockKey = new PluginKey<CaretBlocks>('caretBlock');

const blockStart = (doc: PMNode, pos: number): number | null => {
  const $pos = doc.resolve(pos);
  if ($pos.depth >= 1) return $pos.before(1);
  // A node selection of a whole block, or a gap between blocks.
  return $pos.nodeAfter?.isBlock ? pos : null;
};

function caretBlocks(state: EditorState, prev: CaretBlocks | null, tr: Transaction | null): CaretBlocks {
  const { doc, selection } = state;
  const starts = [...new Set([blockStart(doc, selection.from), blockStart(doc, selection.to)].filter((p): p is number => p !== null))];
  const docChanged = !tr || tr.docChanged;
  if (prev && !docChanged && starts.length === prev.starts.length && starts.every((s, i) => s === prev.starts[i])) return prev;
  const spans = starts.map((s) => ({ from: s, to: s + doc.nodeAt(s)!.nodeSize }));
  // Typing inside the same blocks: the marks carried through the edit still fit them, and making
  // a set anew walks every block of the play.
  if (prev && tr) {
    const mapped = prev.deco.map(tr.mapping, doc);
    const found = mapped.find();
    if (found.length === spans.length && found.every((d, i) => d.from === spans[i]!.from && d.to === spans[i]!.to)) return { starts, deco: mapped };
  }
  const decos = spans.map(({ from, to }) => Decoration.node(from, to, { class: CARET_BLOCK_CLASS }));
  return { starts, deco: DecorationSet.create(doc, decos) };
}

export function caretBlock(): Plugin<CaretBlocks> {
  return new Plugin<CaretBlocks>({
    key: caretBlockKey,
    state: {
      init: (_config, state) => caretBlocks(state, null, null),
      apply: (tr, prev, _old, state) => (tr.docChanged || tr.selectionSet ? caretBlocks(state, prev, tr) : prev),
    },
    props: {
      // Marks on whole blocks only: each block's own set is found at once.
      decorations: (state) => blockLevel(caretBlockKey.getState(state)?.deco ?? DecorationSet.empty),
    },
  });
}
