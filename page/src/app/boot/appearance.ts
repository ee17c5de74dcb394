// The boot's share of the settings: the appearance from the mirror and the host's caret and
// accent, followed from launch. The settings store keeps them in step afterwards.
import { followHost } from './follow-host';

export type Appearance = 'system' | 'light' | 'dark';

export const SETTINGS_MIRROR = 'vorlandine:settings';
const DARK_QUERY = '(prefers-color-scheme: dark)';

function systemIsDark(win: Window): boolean {
  try {
    return win.matchMedia(DARK_QUERY).matches;
  } catch {
    return false;
  }
}

export function readMirrorAppearance(win: Window): Appearance {
  try {
    const mirror: unknown = JSON.parse(win.localStorage.getItem(SETTINGS_MIRROR) ?? 'null');
    const appearance = (mirror as { appearance?: unknown } | null)?.appearance;
    if (appearance === 'light' || appearance === 'dark') return appearance;
  } catch {
    // A torn mirror costs only the first frame's theme.
  }
  return 'system';
}

export function applyAppearance(win: Window, appearance: Appearance): void {
  const dark = appearance === 'dark' || (appearance === 'system' && systemIsDark(win));
  const root = win.document.documentElement;
  root.setAttribute('data-appearance', appearance);
  root.setAttribute('data-theme', dark ? 'dark' : 'light');
  root.style.colorScheme = dark ? 'dark' : 'light';
}

/** The appearance again, and a re-decision when the system theme changes under "system". */
export function applyStoredAppearance(win: Window): void {
  applyAppearance(win, readMirrorAppearance(win));
  try {
    win.matchMedia(DARK_QUERY).addEventListener('change', () => {
      if (win.document.documentElement.getAttribute('data-appearance') === 'system') applyAppearance(win, 'system');
    });
  } catch {
    // No media queries: the theme stays as decided.
  }
}

let caretStarted = false;
export function startSystemCaret(win: Window, steadyCaret: () => Promise<boolean>): void {
  if (caretStarted) return;
  caretStarted = true;
  followHost(
    win,
    steadyCaret,
    (steady) => {
      if (steady) win.document.documentElement.setAttribute('data-caret', 'steady');
      else win.document.documentElement.removeAttribute('data-caret');
    },
    'vorlandine:system-caret',
  );
}

let accentStarted = false;
export function startSystemAccent(
  win: Window,
  systemAccent: () => Promise<string | null>,
  apply: (colour: string | null) => void,
): void {
  if (accentStarted) return;
  accentStarted = true;
  followHost(win, systemAccent, apply, 'vorlandine:system-accent');
}
