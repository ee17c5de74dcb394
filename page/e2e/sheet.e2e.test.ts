import { mkdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { expect, test } from 'vitest';
import { inSamplePlay, servedPageAndBrowser } from './harness';

declare global {
  interface Window {
    __vorlandinePeek?: (rel: string) => string | null;
  }
}

const served = servedPageAndBrowser();
const shots = fileURLToPath(new URL('../../build/screenshots/', import.meta.url));

test('a character sheet opened from the binder takes typed words to its .md file in the play', async () => {
  const { page, errors } = await inSamplePlay(served);
  await page.locator('[data-testid="rail-row"][data-path="Characters/Mara.md"] .rail-row__title').click();
  const sheet = page.locator('.paneroot .material-editor .prose');
  await sheet.getByText('To keep the ferry running').click();
  await page.keyboard.press('End');
  await page.keyboard.type(' And to be left alone on the water.');
  await expect
    .poll(() => page.evaluate(() => window.__vorlandinePeek!('Characters/Mara.md') ?? ''), { timeout: 10_000 })
    .toContain('To keep the ferry running, and her brother home. And to be left alone on the water.\n');
  expect(await page.evaluate(() => window.__vorlandinePeek!('Characters/Mara.md'))).toMatch(/^---\nid: 01K05Q0000000000000000WWC1\ntype: character\n/);
  // The sheet's paper follows the shell's zoom, as the script's page does.
  const paper = page.locator('.paneroot .material-editor__sheet > .prose-host');
  const width = async () => (await paper.boundingBox())!.width;
  const at100 = await width();
  await page.getByRole('button', { name: 'Zoom in' }).click();
  await page.getByRole('button', { name: 'Zoom in' }).click();
  await expect.poll(async () => Math.round(((await width()) / at100) * 100)).toBe(120);
  await page.getByRole('button', { name: 'Zoom out' }).click();
  await page.getByRole('button', { name: 'Zoom out' }).click();
  mkdirSync(shots, { recursive: true });
  await page.screenshot({ path: `${shots}character-sheet-in-pane.png` });
  expect(errors).toEqual([]);
  await page.close();
});
