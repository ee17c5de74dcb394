// The copies the host and the recovery store kept of words a save displaced or a session left
// behind, listed for the Changes surface and re-read whenever the writer comes back to the window.
import { useEffect, useRef, useState } from 'react';
import { decodeSnapshot } from '../../storage/recovery-envelope';
import type { RecoveryFile, SavedCopy } from '../../storage/records';

export const SAVED_COPIES_ANNOUNCEMENT = 'Copies kept during a save are available in Changes.';
export const SAVED_COPIES_FAILED = 'Saved copies could not be read. Return to the app to try again.';
export const RECOVERY_COPIES_ANNOUNCEMENT = 'Recovered document copies are available in Changes.';
export const RECOVERY_COPIES_FAILED = 'Recovered document copies could not be read. Return to the app to try again.';
export const RECOVERED_DOCUMENT = 'Recovered document';
export const OTHER_PLAY_COPY = 'That recovered copy is in another play.';
export const SEEN_COPIES_PREFIX = 'vorlandine.changes.seenCopies.';
export const SEEN_COPIES_KEPT = 500;

export interface CopiesState {
  copies: SavedCopy[];
  error: string | null;
}

/** Ids in `next` that `previous` did not have; every id is new to a first answer. */
export function hasNewId(previous: readonly SavedCopy[] | null, next: readonly SavedCopy[]): boolean {
  const known = new Set((previous ?? []).map((c) => c.id));
  return next.some((c) => !known.has(c.id));
}

/** Recovered copies of documents no longer in the binder, newest first, with their words. */
export function recoveryCopies(
  files: readonly RecoveryFile[],
  binderScripts: ReadonlySet<string>,
): { copies: SavedCopy[]; words: Map<string, string> } {
  const words = new Map<string, string>();
  const copies: SavedCopy[] = [];
  for (const f of files) {
    // A script in the binder has its own recovery offer.
    if (binderScripts.has(f.scriptId)) continue;
    const id = `${f.scriptId}/${f.owner}`;
    const snap = decodeSnapshot(f.content);
    copies.push({ id, rel: snap?.path || RECOVERED_DOCUMENT, hash: '', createdMs: snap?.savedAtMs ?? 0 });
    words.set(id, snap ? snap.content : f.content);
  }
  copies.sort((a, b) => b.createdMs - a.createdMs);
  return { copies, words };
}

/** The seen ids of one play as stored: a JSON list of texts, anything else counts as none. */
export function readSeen(raw: string | null): string[] {
  try {
    const v: unknown = JSON.parse(raw ?? '[]');
    return Array.isArray(v) && v.every((x) => typeof x === 'string') ? v : [];
  } catch {
    return [];
  }
}

export interface WindowSignals {
  /** Calls back when the window gains focus or the document becomes visible; answers the stop. */
  onReturn(cb: () => void): () => void;
}

export const browserSignals = (win: Window): WindowSignals => ({
  onReturn(cb) {
    const visible = () => {
      if (win.document.visibilityState === 'visible') cb();
    };
    win.addEventListener('focus', cb);
    win.document.addEventListener('visibilitychange', visible);
    return () => {
      win.removeEventListener('focus', cb);
      win.document.removeEventListener('visibilitychange', visible);
    };
  },
});

/**
 * Lists again on every return and every call; only the latest turn's answer is shown, and an
 * answer holding an id not seen before is announced.
 */
export class CopiesFollower<Extra = undefined> {
  private turn = 0;
  private shown: SavedCopy[] | null = null;
  private ended = false;

  constructor(
    private readonly list: () => Promise<{ copies: SavedCopy[]; extra: Extra }>,
    private readonly show: (state: CopiesState, extra: Extra | undefined) => void,
    private readonly announce: (text: string) => void,
    private readonly words: { announcement: string; failed: string },
  ) {}

  async refresh(): Promise<void> {
    const mine = ++this.turn;
    try {
      const { copies, extra } = await this.list();
      if (this.ended || mine !== this.turn) return;
      if (hasNewId(this.shown, copies)) this.announce(this.words.announcement);
      this.shown = copies;
      this.show({ copies, error: null }, extra);
    } catch {
      if (this.ended || mine !== this.turn) return;
      this.show({ copies: this.shown ?? [], error: this.words.failed }, undefined);
    }
  }

  end(): void {
    this.ended = true;
  }
}

export interface SavedCopiesDeps {
  savedCopies: () => Promise<SavedCopy[]>;
  onSavedCopies: (cb: (root: string) => void) => Promise<() => void>;
  announce: (text: string) => void;
  signals: WindowSignals;
}

const EMPTY: CopiesState = { copies: [], error: null };

export function useSavedCopies(root: string | null, deps: SavedCopiesDeps): CopiesState {
  const [state, setState] = useState<{ root: string | null; value: CopiesState }>({ root: null, value: EMPTY });
  const cell = useRef(deps);
  cell.current = deps;
  useEffect(() => {
    if (root === null) return;
    const d = cell.current;
    const follower = new CopiesFollower(
      async () => ({ copies: await d.savedCopies(), extra: undefined }),
      (value) => setState({ root, value }),
      (text) => cell.current.announce(text),
      { announcement: SAVED_COPIES_ANNOUNCEMENT, failed: SAVED_COPIES_FAILED },
    );
    void follower.refresh();
    const stopReturn = d.signals.onReturn(() => void follower.refresh());
    let stopEvent: (() => void) | null = null;
    let live = true;
    d.onSavedCopies((payload) => {
      if (payload === root) void follower.refresh();
    }).then(
      (stop) => (live ? (stopEvent = stop) : stop()),
      () => undefined,
    );
    return () => {
      live = false;
      follower.end();
      stopReturn();
      stopEvent?.();
    };
  }, [root]);
  return state.root === root && root !== null ? state.value : EMPTY;
}

export interface SeenStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

export function useSeenCopies(playId: string | null, storage: SeenStorage | null) {
  const [seen, setSeen] = useState<{ playId: string | null; ids: string[] }>({ playId: null, ids: [] });
  useEffect(() => {
    let stored: string | null;
    try {
      stored = playId === null || !storage ? null : storage.getItem(SEEN_COPIES_PREFIX + playId);
    } catch {
      stored = null;
    }
    setSeen({ playId, ids: readSeen(stored) });
  }, [playId, storage]);
  const ids = seen.playId === playId ? seen.ids : [];
  const has = (id: string) => ids.includes(id);
  const see = (more: readonly string[]) => {
    const fresh = more.filter((id, i) => !ids.includes(id) && more.indexOf(id) === i);
    if (fresh.length === 0 || playId === null) return;
    const next = [...ids, ...fresh];
    setSeen({ playId, ids: next });
    try {
      storage?.setItem(SEEN_COPIES_PREFIX + playId, JSON.stringify(next.slice(-SEEN_COPIES_KEPT)));
    } catch {
      // Kept for this run only.
    }
  };
  return { has, see };
}

export interface RecoveryCopiesDeps {
  list: (playId: string) => Promise<RecoveryFile[]>;
  announce: (text: string) => void;
  signals: WindowSignals;
}

export interface RecoveryCopiesState extends CopiesState {
  read: (id: string) => Promise<string>;
}

export function useRecoveryCopies(
  playId: string | null,
  root: string | null,
  binderScripts: ReadonlySet<string>,
  deps: RecoveryCopiesDeps,
): RecoveryCopiesState {
  const [state, setState] = useState<{ key: string | null; value: CopiesState; words: Map<string, string> }>({
    key: null,
    value: EMPTY,
    words: new Map(),
  });
  const cell = useRef({ deps, binderScripts });
  cell.current = { deps, binderScripts };
  const key = playId !== null && root !== null ? `${playId}\n${root}` : null;
  useEffect(() => {
    if (playId === null || key === null) return;
    const follower = new CopiesFollower(
      async () => {
        const made = recoveryCopies(await cell.current.deps.list(playId), cell.current.binderScripts);
        return { copies: made.copies, extra: made.words };
      },
      (value, words) => setState((prev) => ({ key, value, words: words ?? (prev.key === key ? prev.words : new Map()) })),
      (text) => cell.current.deps.announce(text),
      { announcement: RECOVERY_COPIES_ANNOUNCEMENT, failed: RECOVERY_COPIES_FAILED },
    );
    void follower.refresh();
    const stop = cell.current.deps.signals.onReturn(() => void follower.refresh());
    return () => {
      follower.end();
      stop();
    };
  }, [key, playId]);
  const mine = state.key === key && key !== null;
  const words = mine ? state.words : new Map<string, string>();
  return {
    ...(mine ? state.value : EMPTY),
    read: async (id) => {
      const w = words.get(id);
      if (w === undefined) throw OTHER_PLAY_COPY;
      return w;
    },
  };
}
