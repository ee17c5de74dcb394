import { useEffect, useSyncExternalStore } from 'react';
import type { FormatRegistry } from './registry';
import { ensureFormatsLoaded, formatRegistrySnapshot, subscribeFormats } from './store';

export function useFormatRegistry(): FormatRegistry {
  const registry = useSyncExternalStore(subscribeFormats, formatRegistrySnapshot, formatRegistrySnapshot);
  useEffect(() => {
    ensureFormatsLoaded();
  }, []);
  return registry;
}
