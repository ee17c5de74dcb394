// One snapshot of the writer's settings for every surface: the mirror until the host answers,
// optimistic on change, and the host's answer whenever nothing else is on its way.
import { errorText } from '../error-text';
import { clearLegacyKeys, legacyMigration, readMirror, writeMirror, type KeyValueStorage } from './mirror';
import { applyPatch, readSettings, SETTINGS_FIELDS, validatePatch, type Settings, type SettingsPatch } from './model';

// The host answers the record; it is read by the same rules so a stray field cannot slip in.
const readAnswer = (answer: unknown): Settings => readSettings(answer);

export interface SettingsBackend {
  get(): Promise<unknown>;
  update(patch: SettingsPatch): Promise<unknown>;
}

export interface SettingsStore {
  getSnapshot(): Settings;
  subscribe(listener: () => void): () => void;
  isLoaded(): boolean;
  load(): Promise<void>;
  /** Validated, applied at once, then sent; a refusal is logged and nothing is sent. */
  update(patch: SettingsPatch): void;
  learnWord(word: string): void;
  forgetWord(word: string): void;
}

export interface SettingsStoreOptions {
  onChange?: (settings: Settings) => void;
  onError?: (message: string) => void;
}

const sameList = (a: readonly string[], b: readonly string[]) => a.length === b.length && a.every((x, i) => x === b[i]);

export function createSettingsStore(
  backend: SettingsBackend,
  storage: KeyValueStorage | null,
  options: SettingsStoreOptions = {},
): SettingsStore {
  let snapshot = readMirror(storage);
  let loaded = false;
  let inFlight = 0;
  let queue: Promise<unknown> = Promise.resolve();
  let loading: Promise<void> | undefined;
  const listeners = new Set<() => void>();
  const error = (message: string) => options.onError?.(message);
  const notify = () => {
    for (const l of [...listeners]) l();
  };

  function set(value: unknown): void {
    const next = { ...(value as Settings) };
    // Equal lists keep their object: the speller rebuilds on a new list.
    for (const k of ['learnedWords', 'playStatuses', 'formatOrder'] as const) {
      if (sameList(next[k], snapshot[k])) next[k] = snapshot[k];
    }
    if (SETTINGS_FIELDS.every((k) => next[k] === snapshot[k])) return;
    snapshot = Object.freeze(next);
    writeMirror(storage, snapshot);
    options.onChange?.(snapshot);
    notify();
  }

  function send(patch: SettingsPatch): Promise<boolean> {
    inFlight++;
    const sent = queue.then(() =>
      backend.update(patch).then(
        (answer) => {
          inFlight--;
          if (inFlight === 0) set(readAnswer(answer));
          return true;
        },
        async (e: unknown) => {
          inFlight--;
          error(`a settings change was not saved: ${errorText(e)}`);
          if (inFlight === 0) {
            try {
              const fresh = await backend.get();
              if (inFlight === 0) set(readAnswer(fresh));
            } catch (again) {
              error(`settings could not be read: ${errorText(again)}`);
            }
          }
          return false;
        },
      ),
    );
    queue = sent.catch(() => undefined);
    return sent;
  }

  function update(patch: SettingsPatch): void {
    const refusal = validatePatch(patch);
    if (refusal !== null) {
      error(`refused a settings change: ${refusal}`);
      return;
    }
    set(applyPatch(snapshot, patch));
    void send(patch);
  }

  function load(): Promise<void> {
    loading ??= (async () => {
      let answer: Settings;
      try {
        answer = readAnswer(await backend.get());
      } catch (e) {
        loaded = true;
        error(`settings could not be read: ${errorText(e)}`);
        notify();
        return;
      }
      const migration = legacyMigration(storage, answer);
      const base = inFlight === 0 ? answer : snapshot;
      const wasLoaded = loaded;
      loaded = true;
      const before = snapshot;
      set(migration ? applyPatch(base, migration) : base);
      // Loading is news even when the values did not move.
      if (!wasLoaded && before === snapshot) notify();
      if (migration) {
        if (await send(migration)) clearLegacyKeys(storage);
      } else {
        clearLegacyKeys(storage);
      }
    })();
    return loading;
  }

  return {
    getSnapshot: () => snapshot,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    isLoaded: () => loaded,
    load,
    update,
    learnWord(word) {
      const trimmed = word.trim();
      if (trimmed === '') return;
      const lower = trimmed.toLowerCase();
      if (snapshot.learnedWords.some((w) => w.toLowerCase() === lower)) return;
      update({ learnedWords: { add: [trimmed] } });
    },
    forgetWord(word) {
      update({ learnedWords: { remove: [word] } });
    },
  };
}
