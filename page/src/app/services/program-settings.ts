// The program's settings store: the host's settings commands behind it, the window's local
// storage for the mirror, and its document kept in step with every change.
import { createSettingsStore, type KeyValueStorage, type SettingsBackend, type SettingsStore } from '../../storage/settings';
import { applySettingsToDocument } from '../../ui/appearance/apply';

function storageOf(win: Window): KeyValueStorage | null {
  try {
    return win.localStorage;
  } catch {
    return null;
  }
}

/** Without a window (a test's services) the store keeps no mirror and restyles nothing. */
export function createProgramSettingsStore(backend: SettingsBackend, win?: Window): SettingsStore {
  return createSettingsStore(backend, win ? storageOf(win) : null, {
    ...(win ? { onChange: (settings) => applySettingsToDocument(win, settings) } : {}),
    onError: (message) => console.error(`[settings] ${message}`),
  });
}
