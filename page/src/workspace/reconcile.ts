// The binder follows the folder: what arrived on disk is filed at the end of the folder it sits
// in, a renamed sheet is known by the id in its own header, and what is gone is settled: a script
// keeps its row and is reported missing, anything else loses its row. Nothing on disk is touched.
import { inferType, split } from '../materials';
import { pathKey } from '../storage/path-key';
import { isUlid, ulid } from '../storage/ulid';
import { flatten, insert, removeItem, type BinderItem } from './binder-tree';
import { isProviderConflictCopy } from './names';
import { isPlayFileName, type BinderItemType } from './play-file';
import { errorText, type VaultPort } from './vault-port';

export interface DiskNode {
  path: string;
  isDir: boolean;
}

export interface DiskWalk {
  nodes: DiskNode[];
  complete: boolean;
}

export interface Reconciliation {
  binder: BinderItem[];
  added: string[];
  missing: BinderItem[];
  removed: BinderItem[];
  updated: string[];
}

export const GONE_GRACE_MS = 250;

const TEMP_SIBLING = /^\..+\.[A-Za-z0-9]+\.tmp$/;

export function isTempSibling(name: string): boolean {
  return TEMP_SIBLING.test(name);
}

export function ignoredFile(name: string): boolean {
  return name.startsWith('.') || isTempSibling(name) || isPlayFileName(name) || isProviderConflictCopy(name);
}

export function ignoredDir(name: string): boolean {
  return name.startsWith('.');
}

const MISSING_FOLDER = /(no such file|not found|enoent|os error 2)(?!\w)/i;

/** The whole play folder, depth first in listed order. */
export async function walkPlay(vault: Pick<VaultPort, 'list'>): Promise<DiskWalk> {
  const nodes: DiskNode[] = [];
  let complete = true;
  const walk = async (dir: string): Promise<void> => {
    let entries;
    try {
      entries = await vault.list(dir);
    } catch (e) {
      if (!MISSING_FOLDER.test(errorText(e))) complete = false;
      return;
    }
    for (const e of entries) {
      const path = dir === '' ? e.name : `${dir}/${e.name}`;
      if (e.isDir) {
        if (ignoredDir(e.name)) continue;
        nodes.push({ path, isDir: true });
        await walk(path);
      } else if (!ignoredFile(e.name)) {
        nodes.push({ path, isDir: false });
      }
    }
  };
  await walk('');
  return { nodes, complete };
}

export function binderPaths(binder: readonly BinderItem[]): string[] {
  return flatten(binder)
    .map((i) => i.path)
    .filter((p) => p !== '');
}

const collator = new Intl.Collator(undefined, { sensitivity: 'variant', numeric: false });
/** Paths compared name by name, so a parent always sorts before the paths inside it. */
function byPath(a: string, b: string): number {
  const x = a.split('/');
  const y = b.split('/');
  for (let i = 0; i < Math.min(x.length, y.length); i++) {
    const c = collator.compare(x[i]!, y[i]!);
    if (c !== 0) return c;
  }
  return x.length - y.length;
}

const parentDir = (path: string): string => (path.includes('/') ? path.slice(0, path.lastIndexOf('/')) : '');
const MOVABLE: readonly BinderItemType[] = ['character', 'document', 'outline'];

/** The pure filing of a walk into the binder. */
export function reconcile(
  binder: readonly BinderItem[],
  disk: readonly DiskNode[],
  typeOf: (path: string) => BinderItemType,
  mintId: () => string = () => ulid(),
  complete = true,
  identityOf?: (path: string) => string | null,
): Reconciliation {
  let tree = binder as BinderItem[];
  const added: string[] = [];
  const updated = new Set<string>();
  const knownIds = new Set(flatten(binder).map((i) => i.id));

  const binderByKey = new Map<string, string[]>();
  const binderIdByPath = new Map<string, string>();
  for (const i of flatten(binder)) {
    if (i.path === '') continue;
    binderIdByPath.set(i.path, i.id);
    const k = pathKey(i.path);
    const list = binderByKey.get(k) ?? [];
    if (!list.includes(i.path)) list.push(i.path);
    binderByKey.set(k, list);
  }
  const diskByKey = new Map<string, string[]>();
  for (const n of disk) {
    const k = pathKey(n.path);
    diskByKey.set(k, [...(diskByKey.get(k) ?? []), n.path]);
  }

  const lookup = (diskPath: string): string | undefined => {
    const spellings = diskByKey.get(pathKey(diskPath)) ?? [];
    if (binderIdByPath.has(diskPath)) return diskPath;
    if (spellings.length > 1) return undefined;
    const candidates = binderByKey.get(pathKey(diskPath)) ?? [];
    return candidates.length === 1 ? candidates[0] : undefined;
  };
  const onDisk = (binderPath: string): boolean => {
    const spellings = diskByKey.get(pathKey(binderPath)) ?? [];
    return spellings.length === 1 || spellings.includes(binderPath);
  };

  const claims = new Map<string, number>();
  const declared = new Map<string, string>();
  if (identityOf) {
    for (const n of disk) {
      if (n.isDir) continue;
      const id = identityOf(n.path);
      if (id === null || !(isUlid(id) || knownIds.has(id))) continue;
      declared.set(n.path, id);
      claims.set(id, (claims.get(id) ?? 0) + 1);
    }
  }

  const present = new Set<string>();

  const setPath = (id: string, path: string) => {
    tree = tree.map(function walk(i): BinderItem {
      if (i.id === id) return { ...i, path };
      return i.children ? { ...i, children: i.children.map(walk) } : i;
    });
  };
  const folderIdFor = (dir: string): string | null => {
    if (dir === '') return null;
    for (const i of flatten(tree)) if (i.type === 'folder' && i.path === dir) return i.id;
    const key = pathKey(dir);
    const matches = flatten(tree).filter((i) => pathKey(i.path) === key);
    return matches.length === 1 && matches[0]!.type === 'folder' ? matches[0]!.id : null;
  };
  const fileInto = (dir: string, item: BinderItem) => {
    const parent = folderIdFor(dir);
    tree = insert(tree, parent, item, Number.MAX_SAFE_INTEGER);
  };
  const adopt = (binderPath: string, diskPath: string) => {
    const id = binderIdByPath.get(binderPath)!;
    present.add(id);
    if (binderPath !== diskPath) {
      setPath(id, diskPath);
      updated.add(id);
    }
  };

  const dirs = disk.filter((n) => n.isDir).map((n) => n.path).sort(byPath);
  for (const d of dirs) {
    const found = lookup(d);
    if (found !== undefined) {
      adopt(found, d);
      continue;
    }
    const id = mintId();
    fileInto(parentDir(d), { id, type: 'folder', path: d, children: [] });
    added.push(id);
  }

  const files = disk.filter((n) => !n.isDir).map((n) => n.path).sort(byPath);
  for (const f of files) {
    const found = lookup(f);
    if (found !== undefined) {
      adopt(found, f);
      continue;
    }
    const type = typeOf(f);
    const claim = declared.get(f);
    const unique = claim !== undefined && claims.get(claim) === 1;
    if (unique && MOVABLE.includes(type) && complete) {
      const item = flatten(tree).find((i) => i.id === claim);
      if (item && item.type === type && !present.has(claim!) && !onDisk(item.path)) {
        const { binder: without, removed } = removeItem(tree, claim!);
        tree = without;
        fileInto(parentDir(f), { ...removed!, path: f });
        present.add(claim!);
        updated.add(claim!);
        continue;
      }
    }
    const id = unique && MOVABLE.includes(type) && !knownIds.has(claim!) ? claim! : mintId();
    knownIds.add(id);
    fileInto(parentDir(f), { id, type, path: f });
    added.push(id);
  }

  const missing: BinderItem[] = [];
  const removed: BinderItem[] = [];
  const addedSet = new Set(added);
  const settle = (list: readonly BinderItem[]): BinderItem[] => {
    const out: BinderItem[] = [];
    for (const item of list) {
      const next = item.children ? { ...item, children: settle(item.children) } : item;
      if (item.type === 'folder' || present.has(item.id) || addedSet.has(item.id) || !complete) {
        out.push(next);
      } else if (item.type === 'script') {
        missing.push(next);
        out.push(next);
      } else {
        removed.push(next);
      }
    }
    return out;
  };
  tree = settle(tree);
  return { binder: tree, added, missing, removed, updated: [...updated] };
}

function sleep(ms: number): Promise<void> {
  return new Promise((r) => setTimeout(r, ms));
}

async function againstWalk(
  vault: Pick<VaultPort, 'list' | 'read'>,
  binder: readonly BinderItem[],
  walk: DiskWalk,
  mintId?: () => string,
): Promise<Reconciliation> {
  const known = new Set(binderPaths(binder).map(pathKey));
  const contents = new Map<string, string | null>();
  for (const n of walk.nodes) {
    if (n.isDir || known.has(pathKey(n.path)) || !/\.(md|markdown)$/i.test(n.path)) continue;
    try {
      contents.set(n.path, (await vault.read(n.path)).content);
    } catch {
      contents.set(n.path, null);
    }
  }
  const identityOf = (path: string): string | null => {
    const text = contents.get(path);
    if (text == null) return null;
    const { fields } = split(text);
    return fields.type && fields.id ? fields.id : null;
  };
  return reconcile(binder, walk.nodes, (p) => inferType(p, contents.get(p) ?? null), mintId, walk.complete, identityOf);
}

/** The walk, the header reads and the filing, with a second look before anything is called gone. */
export async function reconcileBinder(
  vault: Pick<VaultPort, 'list' | 'read'>,
  binder: readonly BinderItem[],
  opts: { graceMs?: number; mintId?: () => string } = {},
): Promise<Reconciliation> {
  const first = await againstWalk(vault, binder, await walkPlay(vault), opts.mintId);
  if (first.missing.length === 0 && first.removed.length === 0) return first;
  await sleep(opts.graceMs ?? GONE_GRACE_MS);
  return againstWalk(vault, binder, await walkPlay(vault), opts.mintId);
}

export function plansNothing(r: Reconciliation): boolean {
  return r.added.length === 0 && r.removed.length === 0 && r.updated.length === 0;
}
