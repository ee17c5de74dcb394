// The interface's live appearance on the document element, where the stylesheet reads it:
// menus and toasts in portals recolour in the same paint as everything else.
import type { KeyValueStorage } from '../../storage/settings';
import type { AppearanceChoice, Settings } from '../../storage/settings';
import { deriveSystemAccent, SYSTEM_ACCENT_PROPERTIES, systemAccentProperties } from './accent';

export const SYSTEM_ACCENT_KEY = 'vorlandine:system-accent';
const DARK_QUERY = '(prefers-color-scheme: dark)';

export function systemPrefersDark(win: Window): boolean {
  try {
    return win.matchMedia(DARK_QUERY).matches;
  } catch {
    return false;
  }
}

export function applyAppearance(win: Window, appearance: AppearanceChoice): void {
  const dark = appearance === 'dark' || (appearance === 'system' && systemPrefersDark(win));
  const root = win.document.documentElement;
  const theme = dark ? 'dark' : 'light';
  // Controls ease their colours; across a change of desk colour they would show light on light for a moment.
  const switching = root.hasAttribute('data-theme') && root.getAttribute('data-theme') !== theme;
  if (switching) root.setAttribute('data-theme-switching', '');
  root.setAttribute('data-appearance', appearance);
  root.setAttribute('data-theme', theme);
  root.style.colorScheme = theme;
  if (switching) {
    // Styled once with no easing, then easing again for what follows.
    void win.document.body?.offsetHeight;
    root.removeAttribute('data-theme-switching');
  }
}

/** Re-decides under "system" whenever the system's dark-mode preference changes. */
export function followSystemTheme(win: Window): void {
  try {
    win.matchMedia(DARK_QUERY).addEventListener('change', () => {
      if (win.document.documentElement.getAttribute('data-appearance') === 'system') applyAppearance(win, 'system');
    });
  } catch {
    // No media queries: the theme stays as decided.
  }
}

export function applyInterfaceTextSize(root: HTMLElement, percent: number): void {
  root.style.setProperty('--ui-scale', String(percent / 100));
  root.setAttribute('data-large-text', percent > 100 ? 'true' : 'false');
}

/** What the settings store's every change sets. */
export function applySettingsToDocument(win: Window, settings: Settings): void {
  const root = win.document.documentElement;
  root.setAttribute('data-accent', settings.accent);
  applyInterfaceTextSize(root, settings.interfaceTextSize);
  applyAppearance(win, settings.appearance);
}

function read(storage: KeyValueStorage | null, key: string): string | null {
  try {
    return storage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function rememberedSystemAccent(storage: KeyValueStorage | null): string | null {
  return read(storage, SYSTEM_ACCENT_KEY);
}

/** Derives and applies the system's colour; null or an unusable colour leaves the fallback blue. */
export function applySystemAccent(root: HTMLElement, colour: string | null, storage: KeyValueStorage | null): void {
  const accent = deriveSystemAccent(colour);
  try {
    if (accent) storage?.setItem(SYSTEM_ACCENT_KEY, accent.swatch);
    else storage?.removeItem(SYSTEM_ACCENT_KEY);
  } catch {
    // Only the next launch's first frame is lost.
  }
  for (const name of SYSTEM_ACCENT_PROPERTIES) root.style.removeProperty(name);
  root.removeAttribute('data-accent-warm');
  if (!accent) return;
  for (const [name, value] of systemAccentProperties(accent)) root.style.setProperty(name, value);
  if (accent.warm) root.setAttribute('data-accent-warm', 'true');
}

export function applySteadyCaret(root: HTMLElement, steady: boolean): void {
  if (steady) root.setAttribute('data-caret', 'steady');
  else root.removeAttribute('data-caret');
}
