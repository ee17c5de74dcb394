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

  test('keeps each page range of its footer sentence on one line where the sentence wraps', async () => {
    const page = await open();
    await page.setViewportSize({ width: 960, height: 760 });
    const hint = page.locator('.export-footer__hint');
    await expect.poll(() => hint.textContent()).toBe('Pages keep their own numbers \u2014 7\u201310 prints as 7\u201310.');
    // The lines each "7–10" is drawn on, found in the text as drawn, whatever holds it.
    const ranges = await hint.evaluate((e) => {
      const nodes: Text[] = [];
      const walk = document.createTreeWalker(e, NodeFilter.SHOW_TEXT);
      while (walk.nextNode()) nodes.push(walk.currentNode as Text);
      const at = (i: number): [Text, number] => {
        for (const n of nodes) {
          if (i <= n.length) return [n, i];
          i -= n.length;
        }
        return [nodes.at(-1)!, nodes.at(-1)!.length];
      };
      const text = nodes.map((n) => n.data).join('');
      const lines: number[] = [];
      for (let i = text.indexOf('7\u201310'); i >= 0; i = text.indexOf('7\u201310', i + 1)) {
        const r = document.createRange();
        r.setStart(...at(i));
        r.setEnd(...at(i + 4));
        lines.push(new Set([...r.getClientRects()].filter((b) => b.width > 0).map((b) => Math.round(b.top))).size);
      }
      return lines;
    });
    expect(ranges).toEqual([1, 1]);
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
