// One pane layout per open play, kept in the page's local storage. A layout is a chrome
// preference: whatever is malformed is dropped, and nothing here stops a play from opening.
import { leaf, normalize, split, SURFACE_KINDS, type PaneNode, type Surface, type SurfaceKind } from './tree';

export const PANES_KEY = 'vorlandine:panes:v2:';
export const LEGACY_PANES_KEY = 'vorlandine:panes:';

export const defaultTree = (): PaneNode => leaf([{ kind: 'script' }]);

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

function reviveTab(v: unknown): Surface | null {
  if (!isObject(v) || typeof v.kind !== 'string' || !SURFACE_KINDS.includes(v.kind as SurfaceKind)) return null;
  if (v.kind === 'material') return typeof v.id === 'string' && v.id !== '' ? { kind: 'material', id: v.id } : null;
  return { kind: v.kind as SurfaceKind };
}

export function reviveTree(v: unknown): PaneNode | null {
  if (!isObject(v)) return null;
  if (v.type === 'leaf') {
    const tabs = Array.isArray(v.tabs) ? v.tabs.map(reviveTab).filter((t): t is Surface => t !== null) : [];
    if (tabs.length === 0) return null;
    return normalize(leaf(tabs, typeof v.active === 'number' ? v.active : 0));
  }
  if (v.type === 'split') {
    const children = Array.isArray(v.children) ? v.children.map(reviveTree).filter((c): c is PaneNode => c !== null) : [];
    if (children.length === 0) return null;
    const sizes =
      Array.isArray(v.sizes) && v.sizes.every((s) => typeof s === 'number') ? (v.sizes as number[]).slice(0, children.length) : undefined;
    return normalize(split(v.dir === 'col' ? 'col' : 'row', children, sizes));
  }
  return null;
}

const KNOWN = new Set<string>(['corkboard', 'outliner', 'cast', 'changes', 'comments', 'script']);

export function fromLegacyLayout(v: unknown): PaneNode | null {
  if (!isObject(v) || typeof v.split !== 'boolean') return null;
  if (!v.split) return defaultTree();
  const kind = typeof v.surface === 'string' && KNOWN.has(v.surface) && v.surface !== 'script' ? (v.surface as SurfaceKind) : 'outliner';
  const r = v.ratio;
  const ratio = typeof r === 'number' && r > 0 && r < 1 ? r : 0.6;
  return split('row', [leaf([{ kind: 'script' }]), leaf([{ kind }])], [ratio, 1 - ratio]);
}

export function loadTree(storage: Storage | null, root: string | null): PaneNode {
  if (!root || !storage) return defaultTree();
  try {
    const current = storage.getItem(PANES_KEY + root);
    if (current !== null) {
      const t = reviveTree(JSON.parse(current));
      if (t) return t;
    }
    const older = storage.getItem(LEGACY_PANES_KEY + root);
    if (older !== null) {
      const t = fromLegacyLayout(JSON.parse(older));
      if (t) return t;
    }
  } catch {
    // Unreadable: the default.
  }
  return defaultTree();
}

export function saveTree(storage: Storage | null, root: string | null, tree: PaneNode): void {
  if (!root || !storage) return;
  try {
    storage.setItem(PANES_KEY + root, JSON.stringify(tree));
  } catch {
    // A layout that cannot be kept is only a preference lost.
  }
}
