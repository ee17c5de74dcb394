// Where the writer left each script, and which script was in front in each play: chrome of this
// window in local storage, never in the Plays folder. Every failure to read or write is quiet.

export interface CaretMemory {
  rememberCaret(key: string, position: number): void;
  /** Within the loaded document: the file may have become shorter elsewhere. */
  recallCaret(key: string, contentSize: number): number | null;
  rememberScript(playId: string, scriptId: string): void;
  recallScript(playId: string): string | null;
}

const CARET = 'vorlandine:caret:';
const SCRIPT = 'vorlandine:script:';

export function localCaretMemory(storage: () => Storage | null): CaretMemory {
  const get = (key: string): string | null => {
    try {
      return storage()?.getItem(key) ?? null;
    } catch {
      return null;
    }
  };
  const set = (key: string, value: string) => {
    try {
      storage()?.setItem(key, value);
    } catch {
      // A chrome preference that cannot be stored is not worth a word.
    }
  };
  return {
    rememberCaret(key, position) {
      if (!key || !Number.isFinite(position) || position < 0) return;
      set(CARET + key, String(Math.round(position)));
    },
    recallCaret(key, contentSize) {
      if (!key) return null;
      const raw = get(CARET + key);
      const value = raw === null ? NaN : Number(raw);
      if (!Number.isFinite(value) || value <= 0) return null;
      // The last text position lies inside the final block.
      return Math.max(0, Math.min(value, contentSize - 1));
    },
    rememberScript(playId, scriptId) {
      if (playId && scriptId) set(SCRIPT + playId, scriptId);
    },
    recallScript(playId) {
      return playId ? get(SCRIPT + playId) : null;
    },
  };
}
