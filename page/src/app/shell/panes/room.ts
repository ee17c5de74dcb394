// Which panes a measured box has room for. The tree holds shares, never pixels: the answer is
// asked again with every box and never stored. Pure.
import { leaves, type PaneNode } from './tree';

export interface PaneBox {
  width: number;
  height: number;
}

export const PANE_FLOOR: PaneBox = { width: 180, height: 120 };
const SLACK = 0.5;

/** The least room a node needs for the panes still drawn; none when nothing under it is drawn. */
export function paneNeed(node: PaneNode, hidden: ReadonlySet<string> = new Set()): PaneBox | null {
  if (node.type === 'leaf') return hidden.has(node.id) ? null : { ...PANE_FLOOR };
  let out: PaneBox | null = null;
  for (const c of node.children) {
    const n = paneNeed(c, hidden);
    if (!n) continue;
    if (!out) out = { ...n };
    else if (node.dir === 'row') out = { width: out.width + n.width, height: Math.max(out.height, n.height) };
    else out = { width: Math.max(out.width, n.width), height: out.height + n.height };
  }
  return out;
}

/** Each leaf's share of the whole: the product of the sizes on its path. */
export function leafShares(node: PaneNode, share = 1, out = new Map<string, number>()): Map<string, number> {
  if (node.type === 'leaf') out.set(node.id, share);
  else node.children.forEach((c, i) => leafShares(c, share * (node.sizes[i] ?? 0), out));
  return out;
}

export function fitsIn(need: PaneBox | null, box: PaneBox): boolean {
  return !need || (need.width <= box.width + SLACK && need.height <= box.height + SLACK);
}

export function panesWithoutRoom(tree: PaneNode, box: PaneBox, keep: string | null): Set<string> {
  const all = leaves(tree);
  const kept = all.find((l) => l.id === keep)?.id ?? all[0]?.id;
  const shares = leafShares(tree);
  const order = all.map((l, i) => ({ id: l.id, i, share: shares.get(l.id) ?? 0 }));
  const candidates = order
    .filter((c) => c.id !== kept)
    .sort((a, b) => (a.share !== b.share ? a.share - b.share : b.i - a.i));
  const hidden = new Set<string>();
  for (;;) {
    const need = paneNeed(tree, hidden);
    if (!need) return hidden;
    const wide = need.width > box.width + SLACK;
    const tall = need.height > box.height + SLACK;
    if (!wide && !tall) return hidden;
    const pick = candidates.find((c) => {
      if (hidden.has(c.id)) return false;
      const after = paneNeed(tree, new Set([...hidden, c.id]));
      if (!after) return false;
      return wide ? after.width < need.width : after.height < need.height;
    });
    if (!pick) return hidden;
    hidden.add(pick.id);
  }
}
