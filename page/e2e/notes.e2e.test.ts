import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { serveGallery } from './gallery-server';
import { launchChromium } from './harness';

const screenshots = fileURLToPath(new URL('../../build/screenshots/', import.meta.url));

let server: Awaited<ReturnType<typeof serveGallery>>;
let browser: Browser;

beforeAll(async () => {
  server = await serveGallery();
  browser = await launchChromium();
  mkdirSync(screenshots, { recursive: true });
});
afterAll(async () => {
  await browser?.close();
  await server?.close();
});

async function open(query = '', width = 1400): Promise<Page> {
  const page = await browser.newPage({ viewport: { width, height: 900 } });
  await page.goto(`${server.url.replace('gallery.html', 'e2e/notes/index.html')}${query}`);
  await page.waitForSelector('.ProseMirror', { timeout: 30_000 });
  return page;
}

const fountain = (page: Page) => page.evaluate(() => window.notes.fountain());

/** Selects the last `n` characters before the caret with the keyboard. */
async function selectBack(page: Page, n: number) {
  for (let i = 0; i < n; i++) await page.keyboard.press('Shift+ArrowLeft');
}

describe('comments and spelling in Chromium, typed with real keys', () => {
  test('a comment on a word is written into the Fountain and reads back equal', async () => {
    const page = await open();
    await page.click('.ProseMirror');
    await page.keyboard.type('She pauses at the door and turns');
    for (let i = 0; i < ' and turns'.length; i++) await page.keyboard.press('ArrowLeft');
    await selectBack(page, 'door'.length);
    await page.keyboard.press('Control+m');
    const field = page.getByRole('textbox', { name: 'New comment' });
    await field.waitFor();
    await page.getByRole('textbox', { name: 'Your name' }).fill('Robin');
    await field.click();
    await page.keyboard.type('too long? <img src=x onerror="window.__hit=1">');
    await page.keyboard.press('Control+Enter');
    await page.locator('.comment-card .cthread__body').waitFor();
    const text = await fountain(page);
    expect(text).toBe('She pauses at the [[{]]door[[}]][[Robin: too long? <img src=x onerror="window.__hit=1">]] and turns\n');
    expect(await page.evaluate((t) => window.notes.roundTrip(t), text)).toBe(text);
    // The card shows the words, as text.
    expect(await page.locator('.comment-card img, .ProseMirror img').count()).toBe(0);
    expect(await page.evaluate(() => (window as { __hit?: number }).__hit)).toBeUndefined();
    expect(await page.locator('.pl-comment-anchor').textContent()).toBe('door');
    // The card stands level with its words, on the desk beside the sheet.
    const card = (await page.locator('.comment-card').boundingBox())!;
    const words = (await page.locator('.pl-comment-anchor').boundingBox())!;
    const sheet = (await page.locator('.notes-sheet').boundingBox())!;
    expect(Math.abs(card.y - words.y)).toBeLessThan(2);
    expect(card.x).toBeGreaterThanOrEqual(sheet.x + sheet.width - 96);
    await page.screenshot({ path: join(screenshots, 'comments-margin.png') });
    // Saving gave focus to the comment's Edit control; typing above moves the card with its line.
    expect(await page.evaluate(() => document.activeElement?.getAttribute('aria-label'))).toBe('Edit comment');
    await page.locator('.ProseMirror .pl-action').first().click({ position: { x: 2, y: 4 } });
    await page.keyboard.press('Home');
    await page.keyboard.press('Enter');
    await page.waitForFunction((y) => Math.abs(document.querySelector('.comment-card')!.getBoundingClientRect().y - y) > 10, card.y);
    const moved = (await page.locator('.comment-card').boundingBox())!;
    const now = (await page.locator('.pl-comment-anchor').boundingBox())!;
    expect(Math.abs(moved.y - now.y)).toBeLessThan(2);
    await page.close();
  });

  test('a desk too narrow for a card: Ctrl+M makes the comment in the feed', async () => {
    const page = await open('', 760);
    await page.click('.ProseMirror');
    await page.keyboard.type('Rain on the pier');
    await selectBack(page, 'pier'.length);
    await page.keyboard.press('Control+m');
    const field = page.getByRole('textbox', { name: 'New comment' });
    await field.waitFor();
    expect(await page.locator('.comment-card').count()).toBe(0);
    await page.keyboard.type('wet?');
    await page.getByRole('button', { name: 'Save' }).click();
    expect(await fountain(page)).toBe('Rain on the [[{]]pier[[}]][[wet?]]\n');
    await page.close();
  });

  test('a misspelling is underlined as typed, and corrected from its menu', async () => {
    const page = await open();
    await page.click('.ProseMirror');
    await page.keyboard.type("Mara's talkin' to recieve gulls");
    const under = page.locator('.pl-misspelled');
    await under.first().waitFor({ timeout: 20_000 });
    expect(await under.allTextContents()).toEqual(['recieve']);
    await under.first().click({ button: 'right' });
    const menu = page.getByRole('menu', { name: 'Spelling of \u201crecieve\u201d' });
    await menu.waitFor();
    await page.screenshot({ path: join(screenshots, 'spelling-menu.png') });
    await menu.getByRole('menuitem', { name: 'receive', exact: true }).click();
    expect(await fountain(page)).toBe("Mara's talkin' to receive gulls\n");
    expect(await under.count()).toBe(0);
    await page.close();
  });

  test('a British play accepts colour; an American one underlines it', async () => {
    for (const [lang, count] of [['en-GB', 0], ['en-US', 1]] as const) {
      const page = await open(`?lang=${lang}&script=${encodeURIComponent('The colour of the sea.\n')}`);
      await page.click('.ProseMirror');
      await page.keyboard.press('Control+End');
      await page.keyboard.type(' Wrod.');
      // "Wrod" starts a sentence: never underlined; the check has run once "colour" is settled.
      await page.keyboard.type(' a wrod');
      await page.locator('.pl-misspelled', { hasText: 'wrod' }).waitFor({ timeout: 20_000 });
      expect(await page.locator('.pl-misspelled', { hasText: 'colour' }).count()).toBe(count);
      await page.close();
    }
  });
});
