import { readdirSync, readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { expect, test } from 'vitest';
import { APP_VERSION } from './app-version';

test('the page and the host are the same version', () => {
  expect(APP_VERSION).toMatch(/^\d+\.\d+\.\d+$/);
  // Wherever the host's floors keep it, the host has one version file.
  const src = fileURLToPath(new URL('../../../native/src/', import.meta.url));
  const files = readdirSync(src, { recursive: true, encoding: 'utf8' }).filter((f) => /(^|\/)version\.cpp$/.test(f));
  expect(files).toHaveLength(1);
  expect(readFileSync(src + files[0], 'utf8')).toContain(`"${APP_VERSION}"`);
});
