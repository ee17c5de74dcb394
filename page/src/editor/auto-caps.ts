// Cues, acts, scene titles and transitions upper-case as they are typed. A forced cue keeps its
// case, and a comment on a cue keeps its own. Letter case is the writer's: a load puts words in
// and types none, and an act, scene or transition the file gave in mixed case keeps it when typed
// in, as a cue read so does (the format decides how it prints).

import type { Node as PMNode } from 'prosemirror-model';
import { Plugin, type EditorState, type Transaction } from 'prosemirror-state';
import { Mapping } from 'prosemirror-transform';
import { blocksTouching, changedRanges, type Range } from './changed-ranges';
import { LOAD_META } from './history';
import { isTailChunk } from './load-tail';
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

const hasLower = (block: PMNode) => {
  let lower = false;
  block.forEach((child) => {
    if (child.isText && lowerStretches(child.text!).length > 0) lower = true;
  });
  return lower;
};

/**
 * The capitals the document lacks, in the blocks touching `ranges` (all of them when not given), as
 * one transaction; null when it has them all. `keptCase` tells a block whose writer keeps its case.
 */
export function autoCapsTr(state: EditorState, ranges?: readonly Range[], keptCase?: (block: PMNode, pos: number) => boolean): Transaction | null {
  const tr = state.tr;
  const blocks = (visit: (block: PMNode, pos: number) => void) => (ranges ? blocksTouching(state.doc, ranges, visit) : state.doc.forEach(visit));
  blocks((block, blockPos) => {
    if (!CAPITAL_BLOCKS.has(block.type.name) || (block.type.name === 'character' && block.attrs.forced)) return;
    if (keptCase?.(block, blockPos)) return;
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

/** Whether the block stood, before the dispatch, as a block of its kind with lower case in it. */
function keptBefore(trs: readonly Transaction[], old: EditorState): (block: PMNode, pos: number) => boolean {
  const back = new Mapping(trs.flatMap((tr) => tr.mapping.maps)).invert();
  return (block, pos) => {
    const was = old.doc.resolve(Math.min(Math.max(back.map(pos + 1, 1), 0), old.doc.content.size));
    const before = was.depth ? was.node(1) : null;
    return before !== null && before.type === block.type && hasLower(before);
  };
}

export function autoCaps(): Plugin {
  return new Plugin({
    appendTransaction(trs, old, state) {
      // A load, and a change made off the page (kept off the history: a scene moved on the Board), type nothing.
      const typed = trs.filter((tr) => tr.docChanged && !tr.getMeta(LOAD_META) && !isTailChunk(tr) && tr.getMeta('addToHistory') !== false);
      if (typed.length === 0) return null;
      // Only where this dispatch changed the words: a keystroke never touches a cue it did not type in.
      return autoCapsTr(state, changedRanges(trs, (tr) => typed.includes(tr)), keptBefore(trs, old));
    },
  });
}
