import { mkdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, expect, test } from 'vitest';
import { serveDevPage } from './gallery-server';
import { launchChromium } from './harness';

declare global {
  interface Window {
    __vorlandinePeek?: (rel: string) => string | null;
    __vorlandineExternalChange?: (rel: string, content: string) => void;
    __vorlandineVersionsWith?: (text: string) => string[];
    __scriptPath?: string;
  }
}

const screenshots = fileURLToPath(new URL('../../build/screenshots/', import.meta.url));

let served: Awaited<ReturnType<typeof serveDevPage>>;
let browser: Browser;

beforeAll(async () => {
  served = await serveDevPage('e2e/outside-page/index.html');
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
  await served?.close();
});

const onDisk = (page: Page) => page.evaluate(() => window.__vorlandinePeek!(window.__scriptPath!) ?? '');
const versionsWith = (page: Page, words: string) => page.evaluate((w) => window.__vorlandineVersionsWith!(w), words);

/** The writer types on while another program rewrites the script: the choice comes up over the typing. */
async function typeThroughAnOutsideEdit(page: Page): Promise<string> {
  await page.goto(served.url);
  await page.waitForSelector('body[data-ready="true"]', { timeout: 30_000 });
  await page.locator('.ProseMirror').getByText('The fog has lifted.').click();
  await page.keyboard.press('End');
  // Made before the typing, so that it lands while the typed words are still unsaved.
  const theirs = (await onDisk(page)).replace('The fog has lifted.', 'The fog rolls back in.');
  await page.keyboard.type(' Mine before.', { delay: 20 });
  await page.evaluate((t) => window.__vorlandineExternalChange!(window.__scriptPath!, t), theirs);
  await page.keyboard.type(' Mine after.', { delay: 20 });
  await page.getByRole('alert').filter({ hasText: 'This script changed somewhere else.' }).waitFor({ timeout: 10_000 });
  expect(await page.getByTestId('status').textContent()).toBe('conflict');
  // Nothing is written behind the open choice, and what arrived is in the ledger.
  await page.waitForTimeout(2500);
  expect(await onDisk(page)).toBe(theirs);
  expect(await page.getByTestId('ledger').textContent()).toBe('1');
  return theirs;
}

test('an outside edit while the writer types raises the choice; using the other keeps the typing in Versions', async () => {
  const page = await browser.newPage();
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(e.message));
  const theirs = await typeThroughAnOutsideEdit(page);
  mkdirSync(screenshots, { recursive: true });
  await page.screenshot({ path: `${screenshots}outside-choice.png` });

  await page.getByRole('button', { name: 'Use the other' }).click();
  await page.getByTestId('gate').waitFor({ state: 'hidden', timeout: 10_000 });
  expect(await page.locator('.ProseMirror').textContent()).toContain('The fog rolls back in.');
  expect(await onDisk(page)).toBe(theirs);
  expect(await versionsWith(page, 'Mine before. Mine after.')).toEqual([expect.stringContaining('pre-reload-at-banner')]);
  expect(errors).toEqual([]);
  await page.close();
});

test('keeping mine writes every typed word and keeps the other version in Versions', async () => {
  const page = await browser.newPage();
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await typeThroughAnOutsideEdit(page);

  await page.getByRole('button', { name: 'Keep this one' }).click();
  await page.getByTestId('gate').waitFor({ state: 'hidden', timeout: 10_000 });
  await page.getByTestId('status').filter({ hasText: /^saved$/ }).waitFor({ timeout: 10_000 });
  expect(await onDisk(page)).toContain('The fog has lifted. Mine before. Mine after.');
  expect(await versionsWith(page, 'The fog rolls back in.')).toEqual([expect.stringContaining('pre-keep')]);
  // The writer's own save is not recorded as a change from outside.
  expect(await page.getByTestId('ledger').textContent()).toBe('1');
  expect(errors).toEqual([]);
  await page.close();
});
