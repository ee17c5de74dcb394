// The writing area's tree of split panes and tab groups, as data. Every mutation rewrites the
// tree children first and then settles it through `normalize`, so no operation has to keep the
// invariants itself. Pure.

export type SurfaceKind = 'script' | 'corkboard' | 'outliner' | 'cast' | 'changes' | 'comments';
export type Surface = { kind: SurfaceKind } | { kind: 'material'; id: string };
export const SURFACE_KINDS: readonly (SurfaceKind | 'material')[] = ['script', 'corkboard', 'outliner', 'cast', 'changes', 'comments', 'material'];

export type Direction = 'row' | 'col';
export interface Leaf {
  type: 'leaf';
  id: string;
  tabs: Surface[];
  active: number;
}
export interface Split {
  type: 'split';
  id: string;
  dir: Direction;
  children: PaneNode[];
  sizes: number[];
}
export type PaneNode = Leaf | Split;

export const surfaceKey = (s: Surface): string => (s.kind === 'material' ? `material:${s.id}` : s.kind);
export const sameSurface = (a: Surface, b: Surface): boolean => surfaceKey(a) === surfaceKey(b);
/** The page the keyboard is sent to for a view the pane draws itself; the script and sheets offer their own. */
export const viewPageId = (s: Surface | undefined): string | null =>
  s && (s.kind === 'corkboard' || s.kind === 'outliner' || s.kind === 'cast' || s.kind === 'changes') ? `view:${s.kind}` : null;
const isSingleton = (s: Surface): boolean => s.kind === 'script';

let counter = 0;
export function paneId(prefix: string): string {
  counter += 1;
  return `${prefix}${counter}`;
}

export function leaf(tabs: Surface[], active = 0): Leaf {
  return { type: 'leaf', id: paneId('leaf'), tabs, active };
}

export function split(dir: Direction, children: PaneNode[], sizes?: number[]): Split {
  return { type: 'split', id: paneId('split'), dir, children, sizes: sizes ?? children.map(() => 1 / children.length) };
}

// ---- traversal

export function leaves(node: PaneNode | null): Leaf[] {
  if (!node) return [];
  return node.type === 'leaf' ? [node] : node.children.flatMap(leaves);
}

export function findNode(node: PaneNode | null, id: string): PaneNode | null {
  if (!node) return null;
  if (node.id === id) return node;
  if (node.type === 'leaf') return null;
  for (const c of node.children) {
    const f = findNode(c, id);
    if (f) return f;
  }
  return null;
}

export function findLeaf(node: PaneNode | null, id: string): Leaf | null {
  const n = findNode(node, id);
  return n && n.type === 'leaf' ? n : null;
}

export const leafWithSurface = (node: PaneNode | null, s: Surface): Leaf | null =>
  leaves(node).find((l) => l.tabs.some((t) => sameSurface(t, s))) ?? null;
export const allSurfaces = (node: PaneNode | null): Surface[] => leaves(node).flatMap((l) => l.tabs);
export const hasSurface = (node: PaneNode | null, s: Surface): boolean => leafWithSurface(node, s) !== null;

/** The parent split of a node and the node's index in it. */
export function parentOf(node: PaneNode | null, id: string): { parent: Split; index: number } | null {
  if (!node || node.type === 'leaf') return null;
  const index = node.children.findIndex((c) => c.id === id);
  if (index >= 0) return { parent: node, index };
  for (const c of node.children) {
    const f = parentOf(c, id);
    if (f) return f;
  }
  return null;
}

// ---- the invariants

const clampActive = (active: number, count: number) => Math.max(0, Math.min(Number.isFinite(active) ? Math.trunc(active) : 0, count - 1));

/** Drops empty leaves and splits, lifts single children, and rescales sizes to sum to 1. */
export function normalize(node: PaneNode | null): PaneNode | null {
  if (!node) return null;
  if (node.type === 'leaf') {
    if (node.tabs.length === 0) return null;
    const active = clampActive(node.active, node.tabs.length);
    return active === node.active ? node : { ...node, active };
  }
  const kept: PaneNode[] = [];
  const shares: number[] = [];
  node.children.forEach((c, i) => {
    const n = normalize(c);
    if (!n) return;
    kept.push(n);
    const s = node.sizes[i];
    shares.push(typeof s === 'number' && Number.isFinite(s) && s > 0 ? s : 0);
  });
  if (kept.length === 0) return null;
  if (kept.length === 1) return kept[0]!;
  const total = shares.reduce((a, b) => a + b, 0);
  const sizes = total > 0 ? shares.map((s) => s / total) : kept.map(() => 1 / kept.length);
  return { ...node, children: kept, sizes };
}

/** Rewrites every node once, children first. */
function rewrite(node: PaneNode | null, fn: (n: PaneNode) => PaneNode): PaneNode | null {
  if (!node) return null;
  if (node.type === 'leaf') return fn(node);
  const children = node.children.map((c) => rewrite(c, fn)).filter((c): c is PaneNode => c !== null);
  return fn({ ...node, children });
}

const onLeaves = (node: PaneNode | null, fn: (l: Leaf) => PaneNode): PaneNode | null =>
  normalize(rewrite(node, (n) => (n.type === 'leaf' ? fn(n) : n)));

// ---- mutations

export function focusSurface(tree: PaneNode | null, s: Surface): PaneNode | null {
  return onLeaves(tree, (l) => {
    const at = l.tabs.findIndex((t) => sameSurface(t, s));
    return at >= 0 ? { ...l, active: at } : l;
  });
}

export function openSurface(tree: PaneNode | null, leafId: string, s: Surface): PaneNode | null {
  if (isSingleton(s) && hasSurface(tree, s)) return focusSurface(tree, s);
  return onLeaves(tree, (l) => {
    if (l.id !== leafId) return l;
    const at = l.tabs.findIndex((t) => sameSurface(t, s));
    if (at >= 0) return { ...l, active: at };
    return { ...l, tabs: [...l.tabs, s], active: l.tabs.length };
  });
}

export function showSurface(tree: PaneNode | null, leafId: string, s: Surface): PaneNode | null {
  if (isSingleton(s) && hasSurface(tree, s)) return focusSurface(tree, s);
  return onLeaves(tree, (l) => {
    if (l.id !== leafId) return l;
    const at = l.tabs.findIndex((t) => sameSurface(t, s));
    if (at >= 0) return { ...l, active: at };
    if (l.tabs.length === 0) return { ...l, tabs: [s], active: 0 };
    const active = clampActive(l.active, l.tabs.length);
    const tabs = l.tabs.slice();
    tabs[active] = s;
    return { ...l, tabs, active };
  });
}

export function activateTab(tree: PaneNode | null, leafId: string, index: number): PaneNode | null {
  return onLeaves(tree, (l) => (l.id === leafId ? { ...l, active: index } : l));
}

function withoutTab(l: Leaf, index: number): Leaf {
  const tabs = l.tabs.filter((_, i) => i !== index);
  const active = index <= l.active ? Math.max(0, l.active - 1) : l.active;
  return { ...l, tabs, active };
}

export function closeTab(tree: PaneNode | null, leafId: string, index: number): PaneNode | null {
  return onLeaves(tree, (l) => (l.id === leafId && index >= 0 && index < l.tabs.length ? withoutTab(l, index) : l));
}

export function closeSurface(tree: PaneNode | null, s: Surface): PaneNode | null {
  return onLeaves(tree, (l) => {
    const at = l.tabs.findIndex((t) => sameSurface(t, s));
    return at >= 0 ? withoutTab(l, at) : l;
  });
}

export function splitLeaf(tree: PaneNode | null, leafId: string, dir: Direction, s: Surface, before = false): PaneNode | null {
  let base = tree;
  if (isSingleton(s) && hasSurface(base, s)) {
    base = closeSurface(base, s);
    if (!base) return tree;
  }
  const all = leaves(base);
  const anchor = all.find((l) => l.id === leafId) ?? all[0];
  if (!anchor) return leaf([s]);
  return normalize(
    rewrite(base, (n) => {
      if (n.id !== anchor.id) return n;
      const fresh = leaf([s]);
      return split(dir, before ? [fresh, n] : [n, fresh], [0.5, 0.5]);
    }),
  );
}

export function closeNode(tree: PaneNode | null, nodeId: string, heirId?: string): PaneNode | null {
  return normalize(
    rewrite(tree, (n) => {
      if (n.id === nodeId) return { type: 'leaf', id: n.id, tabs: [], active: 0 };
      if (n.type === 'split' && heirId !== undefined) {
        const closed = n.children.findIndex((c) => c.id === nodeId);
        const heir = n.children.findIndex((c) => c.id === heirId);
        if (closed >= 0 && heir >= 0 && closed !== heir) {
          const sizes = n.sizes.slice();
          sizes[heir] = (sizes[heir] ?? 0) + (sizes[closed] ?? 0);
          sizes[closed] = 0;
          return { ...n, sizes };
        }
      }
      return n;
    }),
  );
}

export function moveTab(tree: PaneNode | null, from: { leafId: string; index: number }, toLeafId: string, toIndex?: number): PaneNode | null {
  const source = findLeaf(tree, from.leafId);
  const tab = source?.tabs[from.index];
  if (!source || !tab) return tree;
  if (from.leafId === toLeafId) {
    return onLeaves(tree, (l) => {
      if (l.id !== toLeafId) return l;
      const tabs = l.tabs.filter((_, i) => i !== from.index);
      const at = Math.min(toIndex ?? tabs.length, tabs.length);
      tabs.splice(at, 0, tab);
      return { ...l, tabs, active: at };
    });
  }
  if (!findLeaf(tree, toLeafId)) return tree;
  return onLeaves(tree, (l) => {
    if (l.id === from.leafId) return withoutTab(l, from.index);
    if (l.id !== toLeafId) return l;
    const tabs = l.tabs.slice();
    const at = Math.min(toIndex ?? tabs.length, tabs.length);
    tabs.splice(at, 0, tab);
    return { ...l, tabs, active: at };
  });
}

export const MIN_PANE_SHARE = 0.12;
export interface Least {
  first: number;
  second: number;
}

export function setSize(
  tree: PaneNode | null,
  splitId: string,
  index: number,
  fraction: number,
  next = index + 1,
  least: Least = { first: MIN_PANE_SHARE, second: MIN_PANE_SHARE },
): PaneNode | null {
  return normalize(
    rewrite(tree, (n) => {
      if (n.id !== splitId || n.type !== 'split') return n;
      if (!(index >= 0 && index < next && next < n.children.length)) return n;
      const pair = (n.sizes[index] ?? 0) + (n.sizes[next] ?? 0);
      const lo = Math.min(least.first, pair / 2);
      const hi = Math.max(pair - least.second, pair / 2);
      const f = Number.isFinite(fraction) ? fraction : n.sizes[index] ?? 0;
      const sizes = n.sizes.slice();
      sizes[index] = Math.min(hi, Math.max(lo, f));
      sizes[next] = pair - sizes[index]!;
      return { ...n, sizes };
    }),
  );
}

export function pruneMissingMaterials(tree: PaneNode | null, liveIds: ReadonlySet<string>): PaneNode | null {
  return onLeaves(tree, (l) => {
    const tabs = l.tabs.filter((t) => t.kind !== 'material' || liveIds.has(t.id));
    return tabs.length === l.tabs.length ? l : { ...l, tabs, active: Math.min(l.active, tabs.length - 1) };
  });
}

export type DropZone = 'center' | 'left' | 'right' | 'top' | 'bottom';
export const ZONE_SPLIT: Record<Exclude<DropZone, 'center'>, { dir: Direction; before: boolean }> = {
  left: { dir: 'row', before: true },
  right: { dir: 'row', before: false },
  top: { dir: 'col', before: true },
  bottom: { dir: 'col', before: false },
};

export const CENTER_EDGE = 0.26;

/** Where a drop at fractions (fx, fy) of a pane's body lands. */
export function dropZoneAt(fx: number, fy: number): DropZone {
  const d: [DropZone, number][] = [
    ['left', fx],
    ['right', 1 - fx],
    ['top', fy],
    ['bottom', 1 - fy],
  ];
  let best = d[0]!;
  for (const e of d) if (e[1] < best[1]) best = e;
  // At exactly 26 % from an edge the drop already adds a tab.
  return best[1] >= CENTER_EDGE - 1e-9 ? 'center' : best[0];
}
