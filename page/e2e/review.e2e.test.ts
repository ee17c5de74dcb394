import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { serveGallery } from './gallery-server';
import { launchChromium } from './harness';

const screenshots = fileURLToPath(new URL('../../build/screenshots/', import.meta.url));

let gallery: Awaited<ReturnType<typeof serveGallery>>;
let browser: Browser;

beforeAll(async () => {
  gallery = await serveGallery();
  browser = await launchChromium();
  mkdirSync(screenshots, { recursive: true });
});
afterAll(async () => {
  await browser?.close();
  await gallery?.close();
});

async function open(view: string, query = ''): Promise<Page> {
  const page = await browser.newPage({ viewport: { width: 1240, height: 900 } });
  await page.goto(`${gallery.url.replace('gallery.html', 'review-gallery.html')}?view=${view}${query}`);
  await page.waitForSelector('[data-review-gallery]', { timeout: 30_000 });
  return page;
}

/** Nothing another program wrote ran or became markup. */
async function noMarkupRan(page: Page): Promise<void> {
  expect(await page.evaluate(() => (window as unknown as { __hit?: number }).__hit)).toBeUndefined();
  expect(await page.locator('[data-review-gallery] img').count()).toBe(0);
}

describe('the review screens in Chromium', () => {
  test('the live redline on the script, stepped through to its last change and taken off', async () => {
    const page = await open('live');
    await page.waitForSelector('.ProseMirror [data-redline]');
    await page.screenshot({ path: join(screenshots, 'review-live-redline.png'), fullPage: true });
    await noMarkupRan(page);
    expect(await page.locator('.ProseMirror [data-redline="del"] del').first().textContent()).toContain('<img src=x');
    const count = await page.locator('.ProseMirror [data-redline]').count();
    expect(await page.locator('[data-steps]').textContent()).toBe(`1 of ${count}`);
    for (let i = 0; i < count + 2; i++) await page.getByRole('button', { name: 'Next' }).click();
    expect(await page.locator('[data-steps]').textContent()).toBe(`${count} of ${count}`);
    const before = await page.evaluate(() => JSON.stringify((window as any).reviewEditor.state.doc.toJSON()));
    await page.getByRole('button', { name: 'Hide Changes' }).click();
    expect(await page.locator('.ProseMirror [data-redline]').count()).toBe(0);
    expect(await page.evaluate(() => JSON.stringify((window as any).reviewEditor.state.doc.toJSON()))).toBe(before);
    await page.close();
  });

  test('redline pages of a script and a document, scaled to their panes', async () => {
    const page = await open('pages');
    await page.waitForSelector('.redline-page [data-redline]');
    await page.screenshot({ path: join(screenshots, 'review-redline-pages.png'), fullPage: true });
    await noMarkupRan(page);
    const zooms = await page.locator('.redline-surface').evaluateAll((els) => els.map((e) => Number((e as HTMLElement).style.zoom)));
    expect(zooms[1]).toBeLessThan(zooms[0]!);
    await page.close();
  });

  for (const theme of ['light', 'dark'] as const)
    test(`the Changes surface, ${theme}`, async () => {
      const page = await open('changes', `&theme=${theme}`);
      await page.waitForSelector('.changes-chosen .redline-page [data-redline]');
      await page.screenshot({ path: join(screenshots, `review-changes-${theme}.png`), fullPage: true });
      await noMarkupRan(page);
      expect(await page.locator('.change-row[aria-current="true"] .change-row__title').textContent()).toContain('The Kettle');
      expect(await page.getByText('1 new since you last looked').count()).toBe(1);
      if (theme === 'light') {
        await page.getByRole('tab', { name: 'Line by Line' }).click();
        await page.waitForSelector('.changes-chosen .difflines');
        await page.locator('.change-row').first().focus();
        await page.keyboard.press('ArrowDown');
        await page.waitForSelector('.changes-chosen .change-head');
        await page.getByRole('button', { name: /Another version of/ }).click();
        await page.waitForSelector('.other-version__detail .difflines');
        await page.screenshot({ path: join(screenshots, 'review-changes-lines.png'), fullPage: true });
        await noMarkupRan(page);
      }
      await page.close();
    });

  test('the Changes surface in a narrow pane opens the chosen entry under its row', async () => {
    const page = await open('changes', '&narrow=1');
    await page.waitForSelector('.changes-list .change-detail');
    expect(await page.locator('.changes-chosen').count()).toBe(0);
    await page.screenshot({ path: join(screenshots, 'review-changes-narrow.png'), fullPage: true });
    await page.close();
  });
});
