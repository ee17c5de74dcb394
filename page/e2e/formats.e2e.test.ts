import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { expect, test } from 'vitest';
import { inSamplePlay, pcPage, servedPageAndBrowser } from './harness';

// The format designer and Settings › Formats in Chromium, on the development host.
const served = servedPageAndBrowser();
const screenshots = fileURLToPath(new URL('../../build/screenshots/', import.meta.url));

test('a copy of the play’s built-in format, made wider, used by the play and listed in Settings › Formats', async () => {
  mkdirSync(screenshots, { recursive: true });
  const { page, errors } = await inSamplePlay(served, { width: 1280, height: 860 });
  const menu = async (item: RegExp) => {
    await page.locator('[data-tutorial="document-menu"]').click();
    await page.getByRole('menuitem', { name: item }).first().click();
  };
  await menu(/^Edit Current Format…/);
  const status = page.getByTestId('designer-status');
  await status.filter({ hasText: 'Can’t be changed.' }).waitFor();
  await page.getByRole('textbox', { name: /^Name/ }).press('x');
  await page.getByRole('alertdialog', { name: /is built in$/ }).getByRole('button', { name: 'Duplicate' }).click();
  await page.getByRole('textbox', { name: /^Name/ }).fill('Wide Stage');
  await page.getByRole('textbox', { name: /^Left margin/ }).fill('2');
  await page.locator('[data-kind="character"] .fd-element__head').click();
  await page.getByRole('textbox', { name: /^Indent/ }).fill('3');
  await page.locator('.fd-preview .export-line.is-moved').first().waitFor();
  await page.getByRole('switch', { name: /Preview with This Play/ }).click();
  await page.locator('.fd-preview__title').filter({ hasText: /^The Weight of Water · \d+ pages$/ }).waitFor();
  await page.screenshot({ path: join(screenshots, 'browser-format-designer.png') });
  await page.keyboard.press('Control+s');
  await status.filter({ hasText: 'Saved as wide-stage.json.' }).waitFor();
  const previewed = Number(/(\d+) pages/.exec((await page.locator('.fd-preview__title').textContent())!)![1]);
  await page.getByRole('button', { name: 'Use for This Play' }).click();
  await page.getByRole('button', { name: 'Used for This Play' }).waitFor();
  await page.screenshot({ path: join(screenshots, 'browser-format-designer-used.png') });
  await page.getByRole('button', { name: 'Close' }).click();
  await page.getByTestId('format-designer').waitFor({ state: 'detached' });

  // The play now prints on the pages the designer showed for it.
  // The script's last page number, as the page view prints it in the running header.
  const pagesShown = async () =>
    page.evaluate(() => Math.max(1, ...[...document.querySelectorAll('.paneroot .play-editor .pgchrome__header .pgchrome__slot--right')].map((s) => parseInt(s.textContent ?? '', 10) || 0)));
  await expect.poll(pagesShown, { timeout: 15_000 }).toBe(previewed);

  await page.locator('[data-tutorial="document-menu"]').click();
  await page.getByRole('menuitem', { name: /^All Formats/ }).click();
  await page.getByRole('menuitem', { name: 'Manage Formats…' }).click();
  const row = page.locator('[data-format="wide-stage"]');
  await row.filter({ hasText: 'wide-stage.json' }).waitFor();
  // The sheet has come to rest.
  await page.waitForFunction(() => document.getAnimations().every((a) => a.playState !== 'running'));
  await page.screenshot({ path: join(screenshots, 'browser-formats-page.png') });
  expect(errors).toEqual([]);
}, 120_000);

test('from the Plays screen: Settings › Formats opens a new format, and closing goes back to Formats', async () => {
  const { page, errors } = await pcPage(served, { width: 1280, height: 860 });
  await page.getByTestId('door-documents').click();
  await page.getByTestId('plays-summary').waitFor();
  await page.keyboard.press('Control+,');
  await page.getByRole('tab', { name: 'Formats' }).click();
  await page.getByRole('button', { name: 'New Format…' }).click();
  await page.getByTestId('format-designer').waitFor();
  expect(await page.getByRole('textbox', { name: /^Name/ }).inputValue()).toBe('New Format');
  expect(await page.getByTestId('designer-status').textContent()).toBe('Not saved yet.');
  expect(await page.getByRole('button', { name: /for This Play/ }).count()).toBe(0);
  await page.getByRole('button', { name: 'Close' }).click();
  await page.getByTestId('format-designer').waitFor({ state: 'detached' });
  await page.getByRole('tab', { name: 'Formats', selected: true }).waitFor();
  expect(errors).toEqual([]);
}, 60_000);
