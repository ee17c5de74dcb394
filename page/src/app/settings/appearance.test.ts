// @vitest-environment jsdom
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { afterEach, describe, expect, test, vi } from 'vitest';
import { applyStoredAccent, startSystemAccent, startSystemCaret } from './appearance';
import { applyInterfaceTextSize, applySteadyCaret, applySystemAccent } from '../../ui/appearance/apply';

const script = readFileSync(fileURLToPath(import.meta.url).replace(/src\/app\/settings\/[^/]+$/, 'public/boot-theme.js'), 'utf8');

type Listener = () => void;
let systemDark = false;
const mediaListeners: Listener[] = [];

function emulateSystem(dark: boolean | 'no-media') {
  if (dark === 'no-media') {
    // @ts-expect-error a web view without media queries
    delete window.matchMedia;
    return;
  }
  systemDark = dark;
  window.matchMedia = ((query: string) => ({
    media: query,
    get matches() {
      return query === '(prefers-color-scheme: dark)' && systemDark;
    },
    addEventListener: (_: string, l: Listener) => mediaListeners.push(l),
    removeEventListener: () => undefined,
  })) as unknown as typeof window.matchMedia;
}

function marks() {
  const root = document.documentElement;
  return [root.getAttribute('data-appearance'), root.getAttribute('data-theme'), root.style.colorScheme];
}

afterEach(() => {
  vi.restoreAllMocks();
  localStorage.clear();
  mediaListeners.length = 0;
});

describe('the theme script', () => {
  test.each([
    ['no mirror', null, true, ['system', 'dark', 'dark']],
    ['an empty mirror', '', true, ['system', 'dark', 'dark']],
    ['the text null', 'null', true, ['system', 'dark', 'dark']],
    ['invalid JSON', '{bad', true, ['system', 'dark', 'dark']],
    ['another appearance', '{"appearance":"sepia"}', true, ['system', 'dark', 'dark']],
    ['a mirror that is not an object', '"dark"', false, ['system', 'light', 'light']],
    ['system while the system is light', '{"appearance":"system"}', false, ['system', 'light', 'light']],
    ['light while the system is dark', '{"appearance":"light","accent":"sea"}', true, ['light', 'light', 'light']],
    ['dark while the system is light', '{"appearance":"dark"}', false, ['dark', 'dark', 'dark']],
    ['no media queries at all', '{"appearance":"system"}', 'no-media', ['system', 'light', 'light']],
  ] as const)('%s', (_name, mirror, dark, want) => {
    if (mirror !== null) localStorage.setItem('vorlandine:settings', mirror);
    emulateSystem(dark);
    new Function(script)();
    expect(marks()).toEqual(want);
  });

  test('storage that refuses access keeps "system"', () => {
    vi.spyOn(window, 'localStorage', 'get').mockImplementation(() => {
      throw new DOMException('denied', 'SecurityError');
    });
    emulateSystem(true);
    new Function(script)();
    expect(marks()).toEqual(['system', 'dark', 'dark']);
  });
});

describe('the appearance once the page runs', () => {
  test.each([
    ['system', true],
    ['light', false],
    ['dark', false],
  ] as const)('a system theme change under %s re-decides: %s', (appearance, follows) => {
    localStorage.setItem('vorlandine:settings', JSON.stringify({ appearance }));
    emulateSystem(false);
    applyStoredAccent(window);
    const before = marks();
    systemDark = true;
    for (const l of mediaListeners) l();
    expect(marks()[1] !== before[1]).toBe(follows);
  });
});

describe('the document element', () => {
  const root = () => document.documentElement;

  test.each([
    [150, '1.5', 'true'],
    [100, '1', 'false'],
  ])('text size %i gives scale %s and large text %s', (percent, scale, large) => {
    applyInterfaceTextSize(root(), percent);
    expect([root().style.getPropertyValue('--ui-scale'), root().getAttribute('data-large-text')]).toEqual([scale, large]);
  });

  test('a system accent sets its fourteen properties and warmth, and null takes them away', () => {
    applySystemAccent(root(), '#ffb900', localStorage);
    expect(root().style.getPropertyValue('--sys-accent')).toBe('#ffb900');
    expect(root().getAttribute('data-accent-warm')).toBe('true');
    expect(localStorage.getItem('vorlandine:system-accent')).toBe('#ffb900');
    applySystemAccent(root(), 'blue', localStorage);
    expect(root().style.getPropertyValue('--sys-accent')).toBe('');
    expect(root().getAttribute('data-accent-warm')).toBeNull();
    expect(localStorage.getItem('vorlandine:system-accent')).toBeNull();
  });

  test('the stored accent and the remembered system colour are on before the first frame', () => {
    localStorage.setItem('vorlandine:settings', JSON.stringify({ accent: 'system', interfaceTextSize: 120 }));
    localStorage.setItem('vorlandine:system-accent', '#0078d4');
    emulateSystem(false);
    applyStoredAccent(window);
    expect(root().getAttribute('data-accent')).toBe('system');
    expect(root().style.getPropertyValue('--sys-accent')).toBe('#0072ca');
    expect(root().style.getPropertyValue('--ui-scale')).toBe('1.2');
  });

  test('a steady caret is an attribute, a blinking one none', () => {
    applySteadyCaret(root(), true);
    expect(root().getAttribute('data-caret')).toBe('steady');
    applySteadyCaret(root(), false);
    expect(root().hasAttribute('data-caret')).toBe(false);
  });
});

describe('following the host', () => {
  test('the first answer replaces the remembered colour, even when it is none; the caret follows', async () => {
    localStorage.setItem('vorlandine:system-accent', '#0078d4');
    emulateSystem(false);
    applyStoredAccent(window);
    const root = document.documentElement;
    expect(root.style.getPropertyValue('--sys-accent')).toBe('#0072ca');
    startSystemAccent(window, () => Promise.resolve(null));
    startSystemCaret(window, () => Promise.resolve(true));
    await new Promise((r) => setTimeout(r, 0));
    expect(root.style.getPropertyValue('--sys-accent')).toBe('');
    expect(localStorage.getItem('vorlandine:system-accent')).toBeNull();
    expect(root.getAttribute('data-caret')).toBe('steady');
  });
});
