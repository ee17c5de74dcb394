// The surface's small memories: whether the first-run card was seen, and which script opens in a
// play. Page chrome, kept in local storage and never in the Plays folder; a failed read or write
// is as if nothing were kept. Where the caret was is the script session's (app/script/caret-memory.ts).

function store(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

function read(key: string): string | null {
  try {
    return store()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

function write(key: string, value: string | null): void {
  try {
    const s = store();
    if (!s) return;
    if (value === null) s.removeItem(key);
    else s.setItem(key, value);
  } catch {
    // A chrome preference that cannot be kept is not kept.
  }
}

export interface BinderLike {
  id: string;
  type: string;
  children?: readonly BinderLike[];
}

/** The remembered script when the binder still holds it, else its first script, else none. */
export function scriptToOpen(items: readonly BinderLike[], remembered: string | null): string | null {
  let first: string | null = null;
  let found = false;
  const walk = (list: readonly BinderLike[]) => {
    for (const item of list) {
      if (found) return;
      if (item.type === 'script') {
        first ??= item.id;
        if (item.id === remembered) found = true;
      }
      if (item.children) walk(item.children);
    }
  };
  walk(items);
  return found ? remembered : first;
}

export const FIRST_RUN_KEY = 'vorlandine:sawFirstRun';

/** A page without local storage counts as having seen the card. */
export function sawFirstRun(): boolean {
  if (!store()) return true;
  return read(FIRST_RUN_KEY) === '1';
}

export function markFirstRunSeen(): void {
  write(FIRST_RUN_KEY, '1');
}

/** Removes a key no longer read. */
export function dropKey(key: string): void {
  write(key, null);
}
