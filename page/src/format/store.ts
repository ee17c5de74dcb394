// The page's one format registry. A registry is never edited once published;
// a reload builds a new one, and only the latest requested reload publishes.
import { FormatRegistry, loadFormatRegistry, type UserFormatFile } from './registry';

type Listener = () => void;

let current: FormatRegistry | null = null;
let requests = 0;
let loaded = false;
const listeners = new Set<Listener>();
// The command client is loaded on first use, so this module stays importable
// where no host exists (tests, workers).
const clientListing = async (): Promise<UserFormatFile[]> => (await import('../storage/ipc')).formats.listUser();

let listUser: () => Promise<UserFormatFile[]> = clientListing;

/** Test seam: where user format files come from instead of the command client. */
export function setUserFormatSource(source: () => Promise<UserFormatFile[]>): void {
  listUser = source;
}

export function formatRegistrySnapshot(): FormatRegistry {
  // Nothing waits on the formats folder to have a format to paint with.
  if (!current) current = FormatRegistry.withBuiltins();
  return current;
}

export function subscribeFormats(listener: Listener): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

export async function reloadFormats(): Promise<FormatRegistry> {
  const mine = ++requests;
  const registry = await loadFormatRegistry(listUser);
  // Decided by order of asking: a slow listing that answers late must not
  // bring back a format that a later reload no longer has.
  if (mine === requests) {
    current = registry;
    loaded = true;
    for (const l of [...listeners]) l();
  }
  return formatRegistrySnapshot();
}

export function ensureFormatsLoaded(): void {
  if (!loaded && requests === 0) void reloadFormats();
}

/** Test seam: forget everything, as at page start. */
export function resetFormatStoreForTests(): void {
  current = null;
  requests = 0;
  loaded = false;
  listeners.clear();
  listUser = clientListing;
}
