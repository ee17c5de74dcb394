// Cues, acts, scene titles and transitions upper-case as they are typed. A forced cue keeps its
// case, and a comment on a cue keeps its own.

import type { Node as PMNode } from 'prosemirror-model';
import { Plugin, type EditorState, type Transaction } from 'prosemirror-state';
import { blocksTouching, changedRanges, type Range } from './changed-ranges';
import { playSchema } from '../editor-model/schema';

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

/** The capitals the document lacks, in the blocks touching `ranges` (all of them when not given), as one transaction; null when it has them all. */
export function autoCapsTr(state: EditorState, ranges?: readonly Range[]): Transaction | null {
  const tr = state.tr;
  const blocks = (visit: (block: PMNode, pos: number) => void) => (ranges ? blocksTouching(state.doc, ranges, visit) : state.doc.forEach(visit));
  blocks((block, blockPos) => {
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
      // Only where this dispatch changed the words: a keystroke never touches a cue it did not type in.
      return trs.some((tr) => tr.docChanged) ? autoCapsTr(state, changedRanges(trs)) : null;
    },
  });
}
