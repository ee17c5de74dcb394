// Small helpers of the workspace that the sessions share.
import { parse, serialize } from '../../fountain';
import { matchingPath } from '../../storage/path-key';
import type { VaultEntry } from '../../storage/records';
import { findItem, flatten, isAncestor, type BinderItem } from '../../workspace/binder-tree';

export const APPEARANCES_DEBOUNCE_MS = 2000;
export const CARET_SAVE_MS = 600;
export const CARET_SETTLE_MS = 180;
export const LAYOUT_PATIENCE_MS = 1000;
export const PAGE_VIEW_KEY = 'vorlandine:pageView';

export function canonicalFountain(text: string): string {
  const { frontMatter, doc } = parse(text);
  return serialize({ frontMatter, doc });
}

const folderOf = (path: string) => (path.includes('/') ? path.slice(0, path.lastIndexOf('/')) : '');

/** When unsure, a file counts as there. */
export async function isListed(vault: { list(dir: string): Promise<VaultEntry[]> }, path: string): Promise<boolean> {
  try {
    const entries = await vault.list(folderOf(path));
    return matchingPath(path, entries.map((e) => e.relPath)) !== undefined;
  } catch {
    return true;
  }
}

export async function modifiedMsOf(vault: { list(dir: string): Promise<VaultEntry[]> }, path: string): Promise<number | null> {
  try {
    const files = (await vault.list(folderOf(path))).filter((e) => !e.isDir);
    const want = path.normalize('NFC');
    return files.find((e) => e.relPath.normalize('NFC') === want)?.modifiedMs ?? null;
  } catch {
    return null;
  }
}

export function findByPath(binder: readonly BinderItem[], path: string): BinderItem | null {
  const items = flatten(binder);
  const match = matchingPath(path, items.map((i) => i.path));
  return match === undefined ? null : (items.find((i) => i.path === match) ?? null);
}

export function findById(binder: readonly BinderItem[], id: string): BinderItem | null {
  return findItem(binder, id)?.item ?? null;
}

export function holdsItem(binder: readonly BinderItem[], id: string, target: string): boolean {
  return id === target || isAncestor(binder, id, target);
}

export interface ThrottleCell {
  timer: ReturnType<typeof setTimeout> | null;
}

/** A throttle: calls made while a job is scheduled ride along, so a stream still runs once per delay. */
export function scheduleThrottled(cell: ThrottleCell, delay: number, job: () => void): void {
  if (cell.timer !== null) return;
  cell.timer = setTimeout(() => {
    cell.timer = null;
    job();
  }, delay);
}

export function readPageView(storage: Pick<Storage, 'getItem'> | null | undefined): boolean {
  try {
    return storage?.getItem(PAGE_VIEW_KEY) !== '0';
  } catch {
    return true;
  }
}
