// Cues, acts, scene titles and transitions upper-case as they are typed. A forced cue keeps its
// case, and a comment on a cue keeps its own.

import { Plugin, type EditorState, type Transaction } from 'prosemirror-state';
import { playSchema } from './schema';

const CAPITAL_BLOCKS = new Set(['character', 'act', 'scene', 'transition']);

// Only the letters that change are replaced, so a caret typing inside a cue stays where it is.
function lowerStretches(text: string): [number, number, string][] {
  const out: [number, number, string][] = [];
  let i = 0;
  for (const ch of text) {
    const upper = ch.toUpperCase();
    if (upper !== ch) {
      const last = out[out.length - 1];
      if (last && last[1] === i) {
        last[1] += ch.length;
        last[2] += upper;
      } else out.push([i, i + ch.length, upper]);
    }
    i += ch.length;
  }
  return out;
}

/** The capitals the document lacks, as one transaction; null when it has them all. */
export function autoCapsTr(state: EditorState): Transaction | null {
  const tr = state.tr;
  state.doc.forEach((block, blockPos) => {
    if (!CAPITAL_BLOCKS.has(block.type.name) || (block.type.name === 'character' && block.attrs.forced)) return;
    block.forEach((child, offset) => {
      if (!child.isText) return;
      const at = blockPos + 1 + offset;
      for (const [start, end, upper] of lowerStretches(child.text!)) {
        // A letter may upper-case to two (ß to SS): map through what this pass already replaced.
        tr.replaceWith(tr.mapping.map(at + start), tr.mapping.map(at + end), playSchema.text(upper, child.marks));
      }
    });
  });
  return tr.docChanged ? tr : null;
}

export function autoCaps(): Plugin {
  return new Plugin({
    appendTransaction(trs, _old, state) {
      return trs.some((tr) => tr.docChanged) ? autoCapsTr(state) : null;
    },
  });
}
