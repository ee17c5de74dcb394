import { mkdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, expect, test } from 'vitest';
import { serveGallery } from './gallery-server';
import { launchChromium } from './harness';

declare global {
  interface Window {
    __vorlandinePeek?: (rel: string) => string | null;
    __vorlandineGate?: (op: string, rel: string | null, opts?: { fail?: string }) => void;
    __vorlandineOpenGates?: (op?: string) => void;
    __vorlandineFailed?: (op: string) => number;
    __vorlandineExternalChange?: (rel: string, content: string) => void;
    __vorlandineVersionsWith?: (text: string) => string[];
    __session?: { keepMine(): Promise<void> };
    __scriptPath?: string;
    __loadPending?: () => boolean;
    __releaseIdle?: () => void;
  }
}

const screenshots = fileURLToPath(new URL('../../build/screenshots/', import.meta.url));

let served: Awaited<ReturnType<typeof serveGallery>>;
let browser: Browser;

beforeAll(async () => {
  served = await serveGallery('e2e/session-page/index.html');
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
  await served?.close();
});

const onDisk = (page: Page) => page.evaluate(() => window.__vorlandinePeek!(window.__scriptPath!) ?? '');

test('typed words reach the script on disk after a pause; a refused write is said once and lands on the next save', async () => {
  const page = await browser.newPage();
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(served.url);
  await page.waitForSelector('body[data-ready="true"]', { timeout: 30_000 });
  expect(await page.getByTestId('status').textContent()).toBe('saved');

  // At the end of a stage direction, so the words stay as typed.
  await page.locator('.ProseMirror').getByText('The fog has lifted.').click();
  await page.keyboard.press('End');
  await page.keyboard.type(' The tide comes in.');
  await page.getByTestId('status').filter({ hasText: /^saved$/ }).waitFor({ timeout: 10_000 });
  expect(await onDisk(page)).toContain('The tide comes in.');

  // The next write fails as a full disk would: said once, in the writer's words, with its code.
  await page.evaluate(() => window.__vorlandineGate!('write', null, { fail: 'No space left on device' }));
  await page.keyboard.type(' Then it goes out.');
  await page.getByTestId('error-line').filter({ hasText: 'E-SAVE-DISK-FULL' }).waitFor({ timeout: 10_000 });
  expect(await page.getByTestId('error-line').textContent()).toContain('The disk is full.');
  expect(await page.getByTestId('status').textContent()).toBe('unsaved');
  expect(await onDisk(page)).not.toContain('Then it goes out.');
  mkdirSync(screenshots, { recursive: true });
  await page.screenshot({ path: `${screenshots}session-refused.png` });

  // Room again: the next save lands and says so once.
  await page.evaluate(() => window.__vorlandineOpenGates!('write'));
  await page.keyboard.press('Control+s');
  await page.getByTestId('notice').filter({ hasText: 'is saved.' }).waitFor({ timeout: 10_000 });
  expect(await page.getByTestId('notice').textContent()).toBe('\u201CThe Weight of Water\u201D is saved.');
  expect(await onDisk(page)).toContain('The fog has lifted. The tide comes in. Then it goes out.');
  expect(await page.getByTestId('status').textContent()).toBe('saved');
  expect(errors).toEqual([]);
  await page.close();
});

test('a change made elsewhere to a script with unsaved words raises the choice, and keeping mine keeps theirs in Versions', async () => {
  const page = await browser.newPage();
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(served.url);
  await page.waitForSelector('body[data-ready="true"]', { timeout: 30_000 });
  await page.locator('.ProseMirror').getByText('The fog has lifted.').click();
  await page.keyboard.press('End');
  // Held unsaved: the disk refuses, so the words stay in the window only.
  await page.evaluate(() => window.__vorlandineGate!('write', null, { fail: 'No space left on device' }));
  await page.keyboard.type(' Mine.');
  await page.getByTestId('status').filter({ hasText: /^unsaved$/ }).waitFor({ timeout: 10_000 });
  await page.evaluate(() => window.__vorlandineExternalChange!(window.__scriptPath!, 'Title: Elsewhere\n\nTheir words.\n'));
  await page.getByTestId('gate').filter({ hasText: 'changed somewhere else' }).waitFor({ timeout: 10_000 });
  expect(await page.getByTestId('status').textContent()).toBe('conflict');
  expect(await onDisk(page)).toBe('Title: Elsewhere\n\nTheir words.\n');

  await page.evaluate(() => window.__vorlandineOpenGates!('write'));
  await page.evaluate(() => window.__session!.keepMine());
  await page.getByTestId('status').filter({ hasText: /^saved$/ }).waitFor({ timeout: 10_000 });
  expect(await onDisk(page)).toContain('The fog has lifted. Mine.');
  expect(await page.evaluate(() => window.__vorlandineVersionsWith!('Their words.').length)).toBe(1);
  expect(await page.getByTestId('gate').textContent()).toBe('');
  expect(errors).toEqual([]);
  await page.close();
});

test('words typed while a long script is still coming in are saved with the whole play; the rest is no edit', async () => {
  const page = await browser.newPage();
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(`${served.url}?long=1&hold=1`);
  await page.waitForSelector('body[data-ready="true"]', { timeout: 30_000 });
  const editor = page.locator('.ProseMirror');
  expect(await editor.textContent()).not.toContain('INT. ROOM 300 - DAY');

  await editor.getByText('Mara waits by the window', { exact: false }).first().click();
  await page.keyboard.press('End');
  await page.keyboard.type(' Typed in.');
  await page.keyboard.press('Control+s');
  await page.waitForFunction(() => (window.__vorlandinePeek!(window.__scriptPath!) ?? '').includes('Typed in.'), null, { timeout: 10_000 });
  await page.getByTestId('status').filter({ hasText: /^saved$/ }).waitFor({ timeout: 10_000 });
  expect(await page.evaluate(() => window.__loadPending!())).toBe(true);
  const saved = await onDisk(page);
  expect([saved.includes('counting the boats as they come in. Typed in.'), saved.includes('INT. ROOM 300 - DAY'), saved.split('INT. ROOM ').length - 1]).toEqual([true, true, 300]);

  await page.evaluate(() => window.__releaseIdle!());
  await page.waitForFunction(() => !window.__loadPending!(), null, { timeout: 10_000 });
  expect(await editor.textContent()).toContain('INT. ROOM 300 - DAY');
  expect(await page.getByTestId('status').textContent()).toBe('saved');
  expect(await onDisk(page)).toBe(saved);
  expect(errors).toEqual([]);
  await page.close();
});
