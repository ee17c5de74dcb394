// Every surface reads the one settings snapshot through these hooks; the store comes from the
// provider, so tests and the gallery hand in their own.
import { createContext, useContext, useEffect, useSyncExternalStore, type ReactNode } from 'react';
import { createSettingsStore, type Settings, type SettingsStore } from '../../storage/settings';

// Outside a provider: the defaults, and changes that go nowhere.
const detached = createSettingsStore(
  { get: () => new Promise(() => undefined), update: () => new Promise(() => undefined) },
  null,
);

const SettingsContext = createContext<SettingsStore>(detached);

export function SettingsProvider({ store, children }: { store: SettingsStore; children: ReactNode }) {
  return <SettingsContext.Provider value={store}>{children}</SettingsContext.Provider>;
}

/** The store itself, for `update`, `learnWord` and `forgetWord` from callbacks. */
export function useSettingsStore(): SettingsStore {
  return useContext(SettingsContext);
}

/** The current snapshot, re-rendering on change; the first use starts the load. */
export function useSettings(): Settings {
  const store = useSettingsStore();
  useEffect(() => {
    void store.load();
  }, [store]);
  return useSyncExternalStore(store.subscribe, store.getSnapshot);
}

/** Whether settings.json has answered, for decisions the mirror must not make. */
export function useSettingsLoaded(): boolean {
  const store = useSettingsStore();
  useEffect(() => {
    void store.load();
  }, [store]);
  return useSyncExternalStore(store.subscribe, store.isLoaded);
}
