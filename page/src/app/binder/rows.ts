// The rail's rules that need no screen: which rows show, where a new thing goes, where a drop
// lands, what a move chord files, type-ahead, and the folders a writer closed.
import { dropPlan, filterBinder, findItem, flatten, titleOf, type BinderItem, type DropPlan, type DropWhere } from '../../workspace/binder-tree';

/** One scene row under the open script. */
export interface BinderScene {
  id: string;
  ordinal: number;
  label: string;
  color: string;
  /** "7–10", or null while the script has not been laid out. */
  pages: string | null;
}

export type Row =
  | { kind: 'item'; key: string; item: BinderItem; depth: number; parentId: string | null; index: number }
  | { kind: 'scene'; key: string; scene: BinderScene; depth: number; scriptId: string }
  | { kind: 'empty'; key: string; folderId: string; depth: number };

export interface RowsInput {
  binder: readonly BinderItem[];
  collapsed: ReadonlySet<string>;
  filter: string;
  activeId: string | null;
  scenes: readonly BinderScene[];
}

/** The visible rows in order: the (filtered) tree depth first, the open script's scenes under it. */
export function visibleRows({ binder, collapsed, filter, activeId, scenes }: RowsInput): Row[] {
  const filtering = filter.trim() !== '';
  const tree = filterBinder(binder, filter);
  const out: Row[] = [];
  const walk = (list: readonly BinderItem[], depth: number, parentId: string | null) => {
    list.forEach((item, index) => {
      out.push({ kind: 'item', key: item.id, item, depth, parentId, index });
      if (item.type === 'script' && item.id === activeId) {
        for (const scene of scenes) out.push({ kind: 'scene', key: `scene:${scene.id}`, scene, depth: depth + 1, scriptId: item.id });
      }
      if (item.type !== 'folder' || (!filtering && collapsed.has(item.id))) return;
      const children = item.children ?? [];
      if (children.length === 0) out.push({ kind: 'empty', key: `empty:${item.id}`, folderId: item.id, depth: depth + 1 });
      else walk(children, depth + 1, item.id);
    });
  };
  walk(tree, 0, null);
  return out;
}

export const rowLabel = (row: Row): string => (row.kind === 'item' ? titleOf(row.item) : row.kind === 'scene' ? row.scene.label : 'Empty');

/** Where a new thing goes: inside a folder row at its end, after a file row, else the top level. */
export function createTarget(binder: readonly BinderItem[], cursorId: string | null): { parentId: string | null; atIndex: number } {
  const at = cursorId === null ? null : findItem(binder, cursorId);
  if (!at) return { parentId: null, atIndex: binder.length };
  if (at.item.type === 'folder') return { parentId: at.item.id, atIndex: (at.item.children ?? []).length };
  return { parentId: at.parentId, atIndex: at.index + 1 };
}

/** Over a file row the halves; over a folder row 28 % at each edge and "inside" between. */
export function dropWhere(isFolder: boolean, offsetY: number, height: number): DropWhere {
  const f = height > 0 ? offsetY / height : 0;
  if (!isFolder) return f < 0.5 ? 'before' : 'after';
  if (f < 0.28) return 'before';
  if (f > 0.72) return 'after';
  return 'inside';
}

export type MoveDirection = 'up' | 'down' | 'left' | 'right';

export interface ChordMove {
  plan: DropPlan;
  words: string;
}

/** What a move chord files, through the same plan a drag would make; null when it moves nothing. */
export function chordMove(binder: readonly BinderItem[], id: string, direction: MoveDirection): ChordMove | null {
  const at = findItem(binder, id);
  if (!at) return null;
  const siblings = at.parentId === null ? binder : (findItem(binder, at.parentId)?.item.children ?? []);
  const prev = siblings[at.index - 1];
  const next = siblings[at.index + 1];
  let plan: DropPlan | null = null;
  let words = '';
  if (direction === 'up' && prev) {
    plan = dropPlan(binder, id, prev.id, 'before');
    words = 'Moved up';
  } else if (direction === 'down' && next) {
    plan = dropPlan(binder, id, next.id, 'after');
    words = 'Moved down';
  } else if (direction === 'left' && at.parentId !== null) {
    plan = dropPlan(binder, id, at.parentId, 'after');
    words = 'Moved out of the folder';
  } else if (direction === 'right' && prev?.type === 'folder') {
    plan = dropPlan(binder, id, prev.id, 'inside');
    words = `Moved into ${titleOf(prev)}`;
  }
  return plan ? { plan, words } : null;
}

export const TYPE_AHEAD_MS = 900;

/** The row type-ahead lands on: from the row after the cursor for one character (or one pressed again), else from the cursor. */
export function typeAheadTarget(rows: readonly Row[], cursorKey: string | null, buffer: string): string | null {
  if (rows.length === 0 || buffer === '') return null;
  // The same letter pressed again moves on to the next row it starts.
  const chars = [...buffer.toLowerCase()];
  const q = chars.every((c) => c === chars[0]) ? chars[0]! : chars.join('');
  const at = Math.max(0, rows.findIndex((r) => r.key === cursorKey));
  const start = q.length === 1 ? at + 1 : at;
  for (let k = 0; k < rows.length; k++) {
    const row = rows[(start + k) % rows.length]!;
    if (rowLabel(row).toLowerCase().startsWith(q)) return row.key;
  }
  return null;
}

export const collapsedKey = (playTitle: string) => `vorlandine.binder.expanded:${playTitle}`;

/** The folders a writer closed in this play; anything unreadable means none. */
export function readCollapsed(storage: Pick<Storage, 'getItem'> | null, playTitle: string): Set<string> {
  try {
    const raw = storage?.getItem(collapsedKey(playTitle));
    const list: unknown = raw ? JSON.parse(raw) : [];
    return new Set(Array.isArray(list) ? list.filter((x): x is string => typeof x === 'string') : []);
  } catch {
    return new Set();
  }
}

export function writeCollapsed(storage: Pick<Storage, 'setItem'> | null, playTitle: string, collapsed: ReadonlySet<string>): void {
  try {
    storage?.setItem(collapsedKey(playTitle), JSON.stringify([...collapsed]));
  } catch {
    // A failed save only forgets the folders.
  }
}

/** Every folder but the item and its subtree, as paths of titles, in binder order. */
export function moveDestinations(binder: readonly BinderItem[], id: string): { id: string; label: string }[] {
  const out: { id: string; label: string }[] = [];
  const walk = (list: readonly BinderItem[], trail: string[]) => {
    for (const item of list) {
      if (item.id === id || item.type !== 'folder') continue;
      const path = [...trail, titleOf(item)];
      out.push({ id: item.id, label: path.join(' / ') });
      walk(item.children ?? [], path);
    }
  };
  walk(binder, []);
  return out;
}

export function folderCount(binder: readonly BinderItem[]): number {
  return flatten(binder).filter((i) => i.type === 'folder').length;
}
