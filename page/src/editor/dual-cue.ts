// A cue ending in " ^" is the right half of dual dialogue however it came to be a cue: typed at its
// end, typed on a stage direction that Enter then made a cue, pasted or chosen from the menu. The
// "^" is never stored as a character of the name.

import { Plugin, type Transaction } from 'prosemirror-state';
import { blocksTouching, changedRanges } from './changed-ranges';
import { LOAD_META } from './history';
import { isTailChunk } from './load-tail';
import { playSchema } from '../editor-model/schema';

const DUAL_MARK = /\s*\^\s*$/;

export function dualCueFloor(): Plugin {
  return new Plugin({
    appendTransaction(trs, _old, state) {
      const typed = trs.filter((tr) => tr.docChanged && !tr.getMeta(LOAD_META) && !isTailChunk(tr));
      if (typed.length === 0) return null;
      let tr: Transaction | null = null;
      blocksTouching(state.doc, changedRanges(trs, (t) => typed.includes(t)), (block, pos) => {
        if (block.type !== playSchema.nodes.character) return;
        const last = block.lastChild;
        const match = last?.isText ? DUAL_MARK.exec(last.text!) : null;
        // A cue of only "^" has no name to pair yet: it stays as typed.
        if (!last || !match || block.textContent.length === match[0].length) return;
        tr ??= state.tr;
        const end = pos + block.nodeSize - 1;
        tr.delete(tr.mapping.map(end - match[0].length), tr.mapping.map(end));
        tr.setNodeMarkup(tr.mapping.map(pos), undefined, { ...block.attrs, dual: true });
      });
      return tr;
    },
  });
}
