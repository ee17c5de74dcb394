import { readFileSync } from 'node:fs';
import { expect, test } from 'vitest';
import { APP_VERSION } from './app-version';

test('the page and the host are the same version', () => {
  expect(APP_VERSION).toMatch(/^\d+\.\d+\.\d+$/);
  const host = readFileSync(new URL('../../../native/src/lib/version.cpp', import.meta.url), 'utf8');
  expect(host).toContain(`"${APP_VERSION}"`);
});
