// The binder as a tree: pure operations that never touch the disk and never change the tree
// they are given (unchanged subtrees are shared).
import { titleFromFileName } from './names';
import type { BinderItem } from './play-file';

export type { BinderItem };

export interface BinderLocation {
  item: BinderItem;
  parentId: string | null;
  index: number;
}

export type DropWhere = 'before' | 'after' | 'inside';

export interface DropPlan {
  parentId: string | null;
  atIndex: number;
}

const childrenOf = (item: BinderItem): BinderItem[] => item.children ?? [];

/** Depth first, an item before its children, siblings in order. */
export function findItem(binder: readonly BinderItem[], id: string): BinderLocation | null {
  const walk = (list: readonly BinderItem[], parentId: string | null): BinderLocation | null => {
    for (let index = 0; index < list.length; index++) {
      const item = list[index]!;
      if (item.id === id) return { item, parentId, index };
      if (item.children) {
        const inner = walk(item.children, item.id);
        if (inner) return inner;
      }
    }
    return null;
  };
  return walk(binder, null);
}
export { findItem as locateBinderItem };

const clamp = (n: number, lo: number, hi: number): number => (Number.isNaN(n) ? hi : Math.max(lo, Math.min(hi, n)));

/** The tree with the list that holds `parentId`'s children (the root for null) rewritten by `edit`; null when no such folder. */
function editList(
  binder: readonly BinderItem[],
  parentId: string | null,
  edit: (list: readonly BinderItem[]) => BinderItem[],
): BinderItem[] | null {
  if (parentId === null) return edit(binder);
  let done = false;
  const walk = (list: readonly BinderItem[]): BinderItem[] => {
    let changed = false;
    const out = list.map((item) => {
      if (done) return item;
      if (item.id === parentId) {
        done = true;
        changed = true;
        return { ...item, children: edit(childrenOf(item)) };
      }
      if (!item.children) return item;
      const inner = walk(item.children);
      if (inner === item.children) return item;
      changed = true;
      return { ...item, children: inner };
    });
    return changed ? out : (list as BinderItem[]);
  };
  const next = walk(binder);
  return done ? next : null;
}

export function reorder(binder: readonly BinderItem[], id: string, toIndex: number): BinderItem[] {
  const at = findItem(binder, id);
  if (!at) return binder as BinderItem[];
  return (
    editList(binder, at.parentId, (list) => {
      const rest = list.filter((_, i) => i !== at.index);
      rest.splice(clamp(toIndex, 0, rest.length), 0, at.item);
      return rest;
    }) ?? (binder as BinderItem[])
  );
}

export function removeItem(binder: readonly BinderItem[], id: string): { binder: BinderItem[]; removed: BinderItem | null } {
  const at = findItem(binder, id);
  if (!at) return { binder: binder as BinderItem[], removed: null };
  const next = editList(binder, at.parentId, (list) => list.filter((_, i) => i !== at.index));
  return { binder: next ?? (binder as BinderItem[]), removed: at.item };
}

export function insert(binder: readonly BinderItem[], parentId: string | null, item: BinderItem, atIndex: number): BinderItem[] {
  const next = editList(binder, parentId, (list) => {
    const out = [...list];
    out.splice(clamp(atIndex, 0, out.length), 0, item);
    return out;
  });
  return next ?? (binder as BinderItem[]);
}

export function isAncestor(binder: readonly BinderItem[], ancestorId: string, id: string): boolean {
  const at = findItem(binder, ancestorId);
  if (!at) return false;
  if (ancestorId === id) return true;
  return findItem(childrenOf(at.item), id) !== null;
}

export function move(binder: readonly BinderItem[], id: string, newParentId: string | null, atIndex: number): BinderItem[] {
  const at = findItem(binder, id);
  if (!at) return binder as BinderItem[];
  if (newParentId !== null) {
    if (isAncestor(binder, id, newParentId)) return binder as BinderItem[];
    const parent = findItem(binder, newParentId);
    if (!parent || parent.item.type !== 'folder') return binder as BinderItem[];
  }
  const { binder: without, removed } = removeItem(binder, id);
  return insert(without, newParentId, removed!, atIndex);
}

export function patch(binder: readonly BinderItem[], id: string, fields: Partial<BinderItem>): BinderItem[] {
  const at = findItem(binder, id);
  if (!at) return binder as BinderItem[];
  return (
    editList(binder, at.parentId, (list) => list.map((item, i) => (i === at.index ? ({ ...item, ...fields } as BinderItem) : item))) ??
    (binder as BinderItem[])
  );
}

export function flatten(binder: readonly BinderItem[]): BinderItem[] {
  const out: BinderItem[] = [];
  const walk = (list: readonly BinderItem[]) => {
    for (const item of list) {
      out.push(item);
      if (item.children) walk(item.children);
    }
  };
  walk(binder);
  return out;
}

export function titleOf(item: Pick<BinderItem, 'path'>): string {
  return titleFromFileName(item.path);
}

export function folderIds(binder: readonly BinderItem[]): string[] {
  return flatten(binder)
    .filter((i) => i.type === 'folder')
    .map((i) => i.id);
}

export function ancestorsOf(binder: readonly BinderItem[], id: string): string[] {
  const walk = (list: readonly BinderItem[], trail: string[]): string[] | null => {
    for (const item of list) {
      if (item.id === id) return trail;
      if (item.children) {
        const inner = walk(item.children, [...trail, item.id]);
        if (inner) return inner;
      }
    }
    return null;
  };
  return walk(binder, []) ?? [];
}

/** The one move a drag gesture needs, or null when it would change nothing or is not allowed. */
export function dropPlan(binder: readonly BinderItem[], dragId: string, targetId: string | null, where: DropWhere): DropPlan | null {
  if (dragId === targetId) return null;
  const drag = findItem(binder, dragId);
  if (!drag) return null;
  if (targetId === null) {
    if (drag.parentId === null && drag.index === binder.length - 1) return null;
    return { parentId: null, atIndex: binder.length };
  }
  if (isAncestor(binder, dragId, targetId)) return null;
  const target = findItem(binder, targetId);
  if (!target) return null;
  if (where === 'inside') {
    if (target.item.type !== 'folder') return null;
    const n = childrenOf(target.item).length;
    if (drag.parentId === targetId && drag.index === n - 1) return null;
    return { parentId: targetId, atIndex: n };
  }
  let at = target.index + (where === 'after' ? 1 : 0);
  const sameParent = drag.parentId === target.parentId;
  if (sameParent && drag.index < at) at -= 1;
  if (sameParent && at === drag.index) return null;
  return { parentId: target.parentId, atIndex: at };
}

/** The subtree whose titles contain the query; a hit keeps its folders, a matching folder is kept whole. */
export function filterBinder(binder: readonly BinderItem[], query: string): BinderItem[] {
  const q = query.trim().toLowerCase();
  if (q === '') return binder as BinderItem[];
  const walk = (list: readonly BinderItem[]): BinderItem[] => {
    const out: BinderItem[] = [];
    for (const item of list) {
      if (titleOf(item).toLowerCase().includes(q)) {
        out.push(item);
        continue;
      }
      if (!item.children) continue;
      const inner = walk(item.children);
      if (inner.length > 0) out.push({ ...item, children: inner });
    }
    return out;
  };
  return walk(binder);
}
