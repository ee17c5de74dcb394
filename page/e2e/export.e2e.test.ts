import { mkdirSync } from 'node:fs';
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

async function open(query = ''): Promise<Page> {
  const page = await browser.newPage({ viewport: { width: 1240, height: 900 } });
  await page.goto(`${gallery.url.replace('gallery.html', 'export-gallery.html')}${query}`);
  await page.waitForSelector('.export-pane .export-sheet', { timeout: 30_000 });
  return page;
}

describe('the export dialog in Chromium', () => {
  test('previews the engine pages, follows a range, and hands the choice over', async () => {
    const page = await open();
    await page.screenshot({ path: `${screenshots}export-dialog.png` });
    const pane = page.locator('.export-pane');
    // The sheet fits the pane: whole pages at a scale above nothing.
    const box = (await pane.locator('.export-sheet').first().boundingBox())!;
    expect(box.width).toBeGreaterThan(200);
    await page.getByRole('textbox', { name: 'Pages to export' }).fill('3-5');
    await expect.poll(() => page.locator('.export-pager__text').textContent()).toBe('Page 3 · sheet 1 of 3');
    await page.getByRole('button', { name: 'Next page' }).click();
    await expect.poll(() => page.locator('.export-pager__text').textContent()).toBe('Page 4 · sheet 2 of 3');
    await page.screenshot({ path: `${screenshots}export-range.png` });
    await page.getByRole('button', { name: 'Export PDF…' }).click();
    await expect
      .poll(() => page.evaluate(() => (window as unknown as { __exported: unknown[] }).__exported))
      .toEqual([{ pages: [3, 4, 5], front: [], sidesFor: null, anonymous: false, to: 'file', type: 'pdf' }, 'closed']);
    await page.close();
  }, 120_000);

  test("draws Pages and Language as the kit's fields, and says an unreadable range on the field", async () => {
    const page = await open();
    const pages = page.getByRole('textbox', { name: 'Pages to export' });
    const language = page.getByRole('textbox', { name: 'Play language' });
    const look = (l: typeof pages) =>
      l.evaluate((e) => {
        const s = getComputedStyle(e);
        return { mono: /mono/i.test(s.fontFamily), height: Math.round(e.getBoundingClientRect().height), border: s.borderTopColor };
      });
    // Focus starts in Pages; at rest a field has the frame of the kit's controls.
    await expect.poll(() => pages.evaluate((e) => e === document.activeElement)).toBe(true);
    await pages.evaluate((e) => e.blur());
    const allButton = await page.getByRole('button', { name: 'Cancel' }).evaluate((e) => getComputedStyle(e).borderTopColor);
    // The frame eases back from its focus colour.
    for (const field of [pages, language]) await expect.poll(() => look(field)).toEqual({ mono: true, height: 22, border: allButton });
    await pages.fill('99');
    await pages.evaluate((e) => e.blur());
    await expect.poll(() => pages.getAttribute('aria-invalid')).toBe('true');
    expect((await look(pages)).border).not.toBe(allButton);
    await language.fill('??');
    await expect.poll(() => language.getAttribute('aria-invalid')).toBe('true');
    await page.screenshot({ path: `${screenshots}export-fields-invalid.png` });
    await page.close();
  }, 120_000);
});
