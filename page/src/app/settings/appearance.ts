// The boot's share of the appearance: the stored accent, theme and text size before the first
// frame, and the host's accent and caret followed from launch. The settings store keeps the
// first three in step afterwards.
import { useSyncExternalStore } from 'react';
import { readMirror, type KeyValueStorage } from '../../storage/settings';
import {
  applySettingsToDocument,
  applySteadyCaret,
  applySystemAccent,
  followSystemTheme,
  rememberedSystemAccent,
} from '../../ui/appearance/apply';
import { followHost } from './follow-host';

function storageOf(win: Window): KeyValueStorage | null {
  try {
    return win.localStorage;
  } catch {
    return null;
  }
}

export function applyStoredAccent(win: Window): void {
  const storage = storageOf(win);
  const root = win.document.documentElement;
  applySettingsToDocument(win, readMirror(storage));
  applySystemAccent(root, rememberedSystemAccent(storage), storage);
  followSystemTheme(win);
}

let caretStarted = false;
export function startSystemCaret(win: Window, steadyCaret: () => Promise<boolean>): void {
  if (caretStarted) return;
  caretStarted = true;
  followHost(win, steadyCaret, (steady) => applySteadyCaret(win.document.documentElement, steady === true), 'vorlandine:system-caret');
}

// The last colour the host answered, for the swatch in Settings; none before the first answer,
// which is always applied, since the remembered colour may no longer be the system's.
let lastAccent: string | null | undefined;
const accentListeners = new Set<() => void>();

let accentStarted = false;
export function startSystemAccent(win: Window, systemAccent: () => Promise<string | null>): void {
  if (accentStarted) return;
  accentStarted = true;
  followHost(
    win,
    systemAccent,
    (colour) => {
      const next = typeof colour === 'string' ? colour : null;
      if (next === lastAccent) return;
      lastAccent = next;
      applySystemAccent(win.document.documentElement, next, storageOf(win));
      for (const l of [...accentListeners]) l();
    },
    'vorlandine:system-accent',
  );
}

export function useSystemAccent(): string | null {
  return useSyncExternalStore(
    (l) => {
      accentListeners.add(l);
      return () => accentListeners.delete(l);
    },
    () => lastAccent ?? null,
  );
}
