// The page's format registry, one per page. A registry is never edited once published;
// a reload builds a new one, and only the latest requested reload publishes.
import { FormatRegistry, loadFormatRegistry, type UserFormatFile } from './registry';

type Listener = () => void;

export interface FormatStore {
  /** The registry published last; the built-ins until the first reload lands. */
  snapshot(): FormatRegistry;
  subscribe(listener: Listener): () => void;
  reload(): Promise<FormatRegistry>;
  /** Starts the first reload unless one was asked for already. */
  ensureLoaded(): void;
}

/** `listUser` answers the user format files, from the command client in the page. */
export function createFormatStore(listUser: () => Promise<UserFormatFile[]>): FormatStore {
  let current: FormatRegistry | null = null;
  let requests = 0;
  let loaded = false;
  const listeners = new Set<Listener>();

  function snapshot(): FormatRegistry {
    // Nothing waits on the formats folder to have a format to paint with.
    if (!current) current = FormatRegistry.withBuiltins();
    return current;
  }

  async function reload(): Promise<FormatRegistry> {
    const mine = ++requests;
    const registry = await loadFormatRegistry(listUser);
    // Decided by order of asking: a slow listing that answers late must not
    // bring back a format that a later reload no longer has.
    if (mine === requests) {
      current = registry;
      loaded = true;
      for (const l of [...listeners]) l();
    }
    return snapshot();
  }

  return {
    snapshot,
    subscribe(listener) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
    reload,
    ensureLoaded() {
      if (!loaded && requests === 0) void reload();
    },
  };
}
