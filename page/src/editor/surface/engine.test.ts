import { describe, expect, test } from 'vitest';
import { skipsOffscreenBlocks } from './engine';

describe('skipsOffscreenBlocks', () => {
  test.each([
    ['WebView2 (Edge, Chromium)', 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0.0.0 Safari/537.36 Edg/131.0.0.0', true],
    ['headless Chromium', 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) HeadlessChrome/131.0.0.0 Safari/537.36', true],
    ['WebKitGTK', 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/18.0 Safari/605.1.15', false],
    ['no engine named', '', false],
  ])('%s', (_name, ua, want) => {
    expect(skipsOffscreenBlocks(ua)).toBe(want);
  });
});
