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

test.each(['light', 'dark'] as const)('a new character sheet, once named, takes the first words on a body line under its first heading (%s desk)', async (theme) => {
  const { page, errors } = await inSamplePlay(served, undefined, theme);
  await page.locator('.rail__new').click();
  await page.getByRole('menuitem', { name: 'Character' }).click();
  const name = page.getByRole('textbox', { name: 'New name for New Character' });
  await name.waitFor();
  await name.press('Enter');
  const sheet = page.locator('.paneroot .material-editor .prose');
  await expect.poll(() => page.evaluate(() => !!document.activeElement?.closest('.material-editor .prose')), { timeout: 10_000 }).toBe(true);
  await page.keyboard.type('To cross before the thaw.');
  await expect.poll(() => sheet.locator('p', { hasText: 'To cross before the thaw.' }).count()).toBe(1);
  expect(await sheet.locator('h2').first().textContent()).toBe('Want');
  const path = 'Characters/New Character.md';
  await expect.poll(() => page.evaluate((p) => window.__vorlandinePeek!(p) ?? '', path), { timeout: 10_000 }).toContain('## Want\n\nTo cross before the thaw.\n');
  mkdirSync(shots, { recursive: true });
  await page.screenshot({ path: `${shots}new-character-sheet-${theme}.png` });
  expect(errors).toEqual([]);
  await page.close();
});

test('a new character sheet typed in at once raises no choice, keeps its Appearances and sits in Characters', async () => {
  const { page, errors } = await inSamplePlay(served);
  await page.locator('.rail__new').click();
  await page.getByRole('menuitem', { name: 'Character' }).click();
  const name = page.getByRole('textbox', { name: 'New name for New Character' });
  await name.waitFor();
  await name.press('Enter');
  const sheet = page.locator('.paneroot .material-editor .prose');
  await sheet.getByText('Want', { exact: true }).click();
  await page.keyboard.press('End');
  await page.keyboard.press('Enter');
  await page.keyboard.type('To be the first across the ice before the thaw.');
  const path = 'Characters/New Character.md';
  await expect.poll(() => page.evaluate((p) => window.__vorlandinePeek!(p) ?? '', path), { timeout: 10_000 }).toContain('To be the first across the ice before the thaw.');
  await page.locator('.statusbar__save', { hasText: /^Saved/ }).waitFor({ timeout: 10_000 });
  expect(await page.getByText('This changed somewhere else while you were writing.').count()).toBe(0);
  const text = (await page.evaluate((p) => window.__vorlandinePeek!(p), path))!;
  expect(text).toContain('## Appearances');
  expect(text).toContain('To be the first across the ice before the thaw.');
  const row = page.locator(`[data-testid="rail-row"][data-path="${path}"]`);
  await expect.poll(() => row.getAttribute('aria-level')).toBe('2');
  expect(errors).toEqual([]);
  await page.close();
});
