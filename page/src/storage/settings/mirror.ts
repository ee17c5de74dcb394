// The first-frame copy of the settings in local storage, and the per-key values from before it.
import { applyPatch, DEFAULT_SETTINGS, isAccentId, readSettings, type Settings, type SettingsPatch } from './model';

export const SETTINGS_MIRROR_KEY = 'vorlandine:settings';
export const LEGACY_KEYS = Object.freeze({
  accent: 'vorlandine:accent',
  runningTimeStrip: 'vorlandine:runningTimeStrip',
  spellcheck: 'vorlandine:spellcheck',
});

export interface KeyValueStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

/** The page's local storage, or none where there is none or it is refused. */
export function browserStorage(): KeyValueStorage | null {
  try {
    return typeof window === 'undefined' ? null : window.localStorage;
  } catch {
    return null;
  }
}

// A refused storage is a no-op: the mirror only saves the first frame a flash.
function get(storage: KeyValueStorage | null, key: string): string | null {
  try {
    return storage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}
function set(storage: KeyValueStorage | null, key: string, value: string): void {
  try {
    storage?.setItem(key, value);
  } catch {
    // ignored
  }
}
function remove(storage: KeyValueStorage | null, key: string): void {
  try {
    storage?.removeItem(key);
  } catch {
    // ignored
  }
}

const flag = (v: string | null): boolean | undefined => (v === '1' ? true : v === '0' ? false : undefined);

/** The legacy keys as a patch; anything unreadable is left out. */
export function legacyValues(storage: KeyValueStorage | null): SettingsPatch {
  const patch: SettingsPatch = {};
  const accent = get(storage, LEGACY_KEYS.accent);
  if (isAccentId(accent)) patch.accent = accent;
  const strip = flag(get(storage, LEGACY_KEYS.runningTimeStrip));
  if (strip !== undefined) patch.runningTimeStrip = strip;
  const spell = flag(get(storage, LEGACY_KEYS.spellcheck));
  if (spell !== undefined) patch.spellcheck = spell;
  return patch;
}

export function readMirror(storage: KeyValueStorage | null): Settings {
  const text = get(storage, SETTINGS_MIRROR_KEY);
  if (text !== null) {
    try {
      return readSettings(JSON.parse(text));
    } catch {
      // Not JSON: fall through to the defaults.
    }
  }
  return applyPatch(readSettings({}), legacyValues(storage));
}

export function writeMirror(storage: KeyValueStorage | null, settings: Settings): void {
  // The record holds only the key's flag, so the key itself never reaches local storage.
  set(storage, SETTINGS_MIRROR_KEY, JSON.stringify(settings));
}

/** The legacy values the stored settings never got, as a patch; null when there are none. */
export function legacyMigration(storage: KeyValueStorage | null, stored: Settings): SettingsPatch | null {
  const legacy = legacyValues(storage);
  const patch: SettingsPatch = {};
  for (const k of ['accent', 'runningTimeStrip', 'spellcheck'] as const) {
    const v = legacy[k];
    if (v !== undefined && v !== DEFAULT_SETTINGS[k] && stored[k] === DEFAULT_SETTINGS[k]) {
      Object.assign(patch, { [k]: v });
    }
  }
  return Object.keys(patch).length ? patch : null;
}

export function clearLegacyKeys(storage: KeyValueStorage | null): void {
  for (const key of Object.values(LEGACY_KEYS)) remove(storage, key);
}
