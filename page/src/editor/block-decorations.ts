// At every drawing the framework asks a set for each top-level block's own decorations, and to
// answer it looks through all of the set's decorations between the blocks for inline ones that
// cross into that block. The page view puts hundreds of widgets and block classes there and never
// an inline one, so a long play paid blocks × furniture at every keystroke for nothing. The set
// drawn instead goes straight to the block's own decorations.

import type { Node as PMNode } from 'prosemirror-model';
import { DecorationSet, type Decoration } from 'prosemirror-view';

/** How the framework holds a set: the decorations at this level, then (start, end, set) for each child that has its own. */
interface SetShape {
  local?: unknown;
  children?: unknown;
}

const drawn = new WeakMap<DecorationSet, DecorationSet>();

function ownSet(children: readonly unknown[], offset: number): DecorationSet {
  let lo = 0;
  let hi = children.length / 3;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    const start = children[mid * 3] as number;
    if (start < offset) lo = mid + 1;
    else if (start > offset) hi = mid;
    else return children[mid * 3 + 2] as DecorationSet;
  }
  return DecorationSet.empty;
}

/**
 * `set` as the view should draw it when no decoration between its blocks is inline; the same
 * `set` back otherwise, or when the framework holds sets in another shape than this one knows.
 */
export function blockLevel(set: DecorationSet): DecorationSet {
  if (set === DecorationSet.empty) return set;
  const known = drawn.get(set);
  if (known) return known;
  const { local, children } = set as unknown as SetShape;
  if (!Array.isArray(local) || !Array.isArray(children) || children.length % 3 !== 0) return set;
  if (local.some((d: Decoration & { inline?: unknown }) => d.inline !== false)) return set;
  const out = Object.create(set) as DecorationSet;
  Object.defineProperty(out, 'forChild', {
    value: (offset: number, node: PMNode) => (node.isLeaf ? DecorationSet.empty : ownSet(children, offset)),
  });
  drawn.set(set, out);
  return out;
}
