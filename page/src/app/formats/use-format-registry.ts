// The formats' interface binding: the current registry, re-rendering whenever a reload publishes.
import { useEffect, useSyncExternalStore } from 'react';
import type { FormatRegistry } from '../../format/registry';
import { useServices } from '../services/services';

export function useFormatRegistry(): FormatRegistry {
  const { formats } = useServices();
  const registry = useSyncExternalStore(formats.subscribe, formats.snapshot, formats.snapshot);
  useEffect(() => {
    formats.ensureLoaded();
  }, [formats]);
  return registry;
}
