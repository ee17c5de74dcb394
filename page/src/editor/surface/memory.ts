// Two small memories of where the writer was: the caret in each script and the script in front in
// each play. Page chrome, kept in local storage and never in the Plays folder; a failed read or
// write is as if nothing were kept.

const CARET = 'vorlandine:caret:';
const SCRIPT = 'vorlandine:script:';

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

export function rememberCaret(path: string, pos: number): void {
  if (!path || !Number.isFinite(pos) || pos < 0) return;
  write(CARET + path, String(Math.round(pos)));
}

/** The remembered caret, never past the last text position: the file may have become shorter elsewhere. */
export function recallCaret(path: string, contentSize: number): number | null {
  if (!path) return null;
  const raw = read(CARET + path);
  if (raw === null) return null;
  const n = Number(raw);
  if (!Number.isFinite(n) || n <= 0) return null;
  return Math.max(0, Math.min(n, contentSize - 1));
}

export function forgetCaret(path: string): void {
  if (path) write(CARET + path, null);
}

export function rememberScript(playId: string, scriptId: string): void {
  if (!playId || !scriptId) return;
  write(SCRIPT + playId, scriptId);
}

export function recallScript(playId: string): string | null {
  return playId ? read(SCRIPT + playId) : null;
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
