import { mkdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, expect, test } from 'vitest';
import { serveDevPage } from './gallery-server';
import { launchChromium } from './harness';

declare global {
  interface Window {
    __vorlandinePeek?: (rel: string) => string | null;
    __vorlandineQuietWrite?: (key: string, content: string) => void;
    __sheetPath?: string;
    __focusSheet?: () => void;
  }
}

const screenshots = fileURLToPath(new URL('../../build/screenshots/', import.meta.url));

let served: Awaited<ReturnType<typeof serveDevPage>>;
let browser: Browser;

beforeAll(async () => {
  served = await serveDevPage('e2e/materials-page/index.html');
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
  await served?.close();
});

const onDisk = (page: Page) => page.evaluate(() => window.__vorlandinePeek!(window.__sheetPath!) ?? '');

async function open(): Promise<{ page: Page; errors: string[] }> {
  const page = await browser.newPage({ viewport: { width: 1100, height: 760 } });
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(served.url);
  await page.waitForSelector('body[data-ready="true"]', { timeout: 30_000 });
  await page.locator('.prose').waitFor();
  return { page, errors };
}

test('words typed into a character sheet reach its .md file after a pause, under the header it was read with', async () => {
  const { page, errors } = await open();
  const before = await onDisk(page);
  await page.locator('.prose').getByText('To keep the ferry running').click();
  await page.keyboard.press('End');
  await page.keyboard.press('Enter');
  await page.keyboard.type('She checks the tide tables twice a day.');
  await page.keyboard.press('Enter');
  await page.keyboard.type('- <script>alert(1)</script> stays words');
  await page.getByRole('status').filter({ hasText: 'Saved' }).waitFor({ timeout: 10_000 });
  const after = await onDisk(page);
  expect(after.startsWith(before.slice(0, before.indexOf('---\n', 4) + 4))).toBe(true);
  expect(after).toContain('To keep the ferry running, and her brother home.\n\nShe checks the tide tables twice a day.\n\n- <script>alert(1)</script> stays words\n');
  // Markdown never becomes live markup.
  expect(await page.locator('.prose script').count()).toBe(0);
  expect(await page.locator('.prose li').last().textContent()).toBe('<script>alert(1)</script> stays words');
  mkdirSync(screenshots, { recursive: true });
  await page.screenshot({ path: `${screenshots}character-sheet.png` });
  expect(errors).toEqual([]);
  await page.close();
});

test('a sheet changed elsewhere while words are unsaved raises the choice, and keeping mine writes mine', async () => {
  const { page, errors } = await open();
  await page.evaluate(() => window.__vorlandineQuietWrite!('The Weight of Water/Characters/Mara.md', '---\nid: other\n---\n\nTheirs.\n'));
  await page.locator('.prose').getByText('To keep the ferry running').click();
  await page.keyboard.press('End');
  await page.keyboard.type(' Mine.');
  await page.getByRole('alert').filter({ hasText: 'This changed somewhere else while you were writing.' }).waitFor({ timeout: 10_000 });
  expect(await onDisk(page)).toContain('Theirs.');
  await page.getByRole('button', { name: 'Keep this one' }).click();
  await page.getByRole('alert').waitFor({ state: 'detached', timeout: 10_000 });
  await expect.poll(() => onDisk(page), { timeout: 10_000 }).toContain('her brother home. Mine.');
  expect(errors).toEqual([]);
  await page.close();
});

test('the Source view shows the body as Markdown and the mode chord switches back, writing first', async () => {
  const { page, errors } = await open();
  await page.locator('.prose').getByText('To keep the ferry running').click();
  await page.keyboard.press('End');
  await page.keyboard.type(' Source next.');
  const toggle = (await page.getByTestId('app-root').getAttribute('data-keys')) === 'pc' ? 'Control+e' : 'Meta+e';
  await page.keyboard.press(toggle);
  const source = page.getByPlaceholder('Write…');
  await source.waitFor();
  expect(await source.inputValue()).toContain('## Want\n\nTo keep the ferry running, and her brother home. Source next.');
  await expect.poll(() => onDisk(page), { timeout: 10_000 }).toContain('Source next.');
  expect(await onDisk(page)).toMatch(/^---\nid: /);
  await page.keyboard.press(toggle);
  await page.locator('.prose').waitFor();
  expect(errors).toEqual([]);
  await page.close();
});

test('the drawn caret stands where the words go; a click in the margin beside a line or below the last puts it at a line end or the end', async () => {
  const { page, errors } = await open();
  const line = page.locator('.prose p').first();
  const box = (await line.boundingBox())!;
  const paper = (await page.locator('.prose').boundingBox())!;
  // Beside the line, in the right margin.
  await page.mouse.click(paper.x + paper.width - 20, box.y + box.height / 2);
  await page.keyboard.type('!');
  expect(await line.textContent()).toBe('To keep the ferry running, and her brother home.!');
  const caret = page.locator('.prose-caret');
  await caret.waitFor({ state: 'visible' });
  const drawn = (await caret.boundingBox())!;
  const end = await page.evaluate(() => {
    const r = getSelection()!.getRangeAt(0).getBoundingClientRect();
    return { x: r.right, top: r.top };
  });
  expect(drawn.width).toBeCloseTo(2, 0);
  expect(Math.abs(drawn.x + drawn.width / 2 - end.x)).toBeLessThanOrEqual(1.5);
  expect(await page.locator('.prose').getAttribute('class')).toContain('prose--caret-drawn');
  // Below the last line: the end of the document.
  await page.mouse.click(paper.x + paper.width / 2, box.y + box.height + 60);
  await page.keyboard.type('End.');
  expect(await page.locator('.prose > *').last().textContent()).toBe('To keep the ferry running, and her brother home.!End.');
  // Lists: "1. " starts a numbered list, Return makes the next item, Tab nests it; Tab on the first item changes nothing.
  await page.keyboard.press('Enter');
  await page.keyboard.type('1. first');
  await page.keyboard.press('Enter');
  await page.keyboard.type('second');
  await page.keyboard.press('Tab');
  await expect.poll(() => onDisk(page), { timeout: 10_000 }).toContain('home.!End.\n\n1. first\n   1. second\n');
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('Home');
  const lists = await page.locator('.prose ol').count();
  await page.keyboard.press('Tab');
  expect(await page.locator('.prose ol').count()).toBe(lists);
  expect(await page.evaluate(() => document.activeElement?.classList.contains('prose'))).toBe(true);
  expect(errors).toEqual([]);
  await page.close();
});

test('a new page asked for takes the caret on the line under its heading', async () => {
  const { page, errors } = await open();
  await page.evaluate(() => window.__focusSheet!());
  await page.waitForFunction(() => document.activeElement?.classList.contains('prose'));
  await page.keyboard.type(' First words.');
  expect(await page.locator('.prose p').first().textContent()).toBe('To keep the ferry running, and her brother home. First words.');
  expect(errors).toEqual([]);
  await page.close();
});
