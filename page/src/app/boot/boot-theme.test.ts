// @vitest-environment jsdom
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { afterEach, describe, expect, test, vi } from 'vitest';
import { applyStoredAppearance } from './appearance';

const script = readFileSync(fileURLToPath(import.meta.url).replace(/src\/app\/boot\/[^/]+$/, 'public/boot-theme.js'), 'utf8');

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
    applyStoredAppearance(window);
    const before = marks();
    systemDark = true;
    for (const l of mediaListeners) l();
    expect(marks()[1] !== before[1]).toBe(follows);
  });
});
