import { mkdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { expect, test } from 'vitest';
import { pcPage, servedPageAndBrowser } from './harness';

declare global {
  interface Window {
    __vorlandineQuietWrite?: (key: string, text: string) => void;
  }
}

const served = servedPageAndBrowser();
const shots = fileURLToPath(new URL('../../build/screenshots/', import.meta.url));

test('a play whose file cannot be read shows the sheet that says so, with the original words', async () => {
  const { page, errors } = await pcPage(served, { width: 1280, height: 800 });
  await page.getByTestId('door-documents').click();
  const play = page.getByRole('button', { name: 'The Weight of Water', exact: true });
  await play.waitFor();
  await page.evaluate(() => window.__vorlandineQuietWrite!('The Weight of Water/The Weight of Water.vorlandine', '{"schema": 1, "binder": ['));
  await play.click();
  const sheet = page.getByRole('dialog', { name: 'The Weight of Water' });
  await sheet.waitFor({ timeout: 10_000 });
  expect(await sheet.getByRole('textbox', { name: 'Original play file' }).inputValue()).toBe('{"schema": 1, "binder": [');
  mkdirSync(shots, { recursive: true });
  await page.screenshot({ path: `${shots}raw-play-sheet.png` });
  // Closed, the writer is on the Plays screen, the play left as it was.
  await sheet.getByRole('button', { name: 'Close' }).click();
  await sheet.waitFor({ state: 'detached' });
  await page.getByTestId('plays-summary').waitFor();
  expect(errors).toEqual([]);
  await page.close();
});
