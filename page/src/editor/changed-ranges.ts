// Where a dispatch changed the document: each step's new range carried to the final document.
// The plug-ins that keep a rule over the words (capitals, the ellipsis floor) look only there, so
// a keystroke costs the same in a page and in two hundred.

import type { Node as PMNode } from 'prosemirror-model';
import type { Transaction } from 'prosemirror-state';
import { Mapping } from 'prosemirror-transform';

export interface Range {
  from: number;
  to: number;
}

/** The changed ranges of the final document, sorted and merged; only the steps of the transactions `counts` takes. */
export function changedRanges(trs: readonly Transaction[], counts: (tr: Transaction) => boolean = () => true): Range[] {
  const all = new Mapping();
  const counted: boolean[] = [];
  for (const tr of trs) {
    const c = counts(tr);
    for (const map of tr.mapping.maps) {
      all.appendMap(map);
      counted.push(c);
    }
  }
  const out: Range[] = [];
  all.maps.forEach((map, i) => {
    if (!counted[i]) return;
    const later = all.slice(i + 1);
    map.forEach((_start, _end, newStart, newEnd) => out.push({ from: later.map(newStart, -1), to: later.map(newEnd, 1) }));
  });
  out.sort((a, b) => a.from - b.from);
  const merged: Range[] = [];
  for (const r of out) {
    const last = merged[merged.length - 1];
    if (last && r.from <= last.to) last.to = Math.max(last.to, r.to);
    else merged.push({ ...r });
  }
  return merged;
}

/** Each top-level block a range lies in or crosses, once, in order. */
export function blocksTouching(doc: PMNode, ranges: readonly Range[], visit: (block: PMNode, pos: number) => void): void {
  let next = 0;
  for (const { from, to } of ranges) {
    const $from = doc.resolve(Math.min(Math.max(from, 0), doc.content.size));
    // The block's start without summing every block before it.
    let pos = $from.depth ? $from.before(1) : $from.pos;
    // An empty range (a deletion, a join) still names the block it stands in.
    for (let index = $from.index(0); index < doc.childCount && (pos < to || pos <= from); index++) {
      const block = doc.child(index);
      if (pos >= next) visit(block, pos);
      next = Math.max(next, pos + 1);
      pos += block.nodeSize;
    }
  }
}
