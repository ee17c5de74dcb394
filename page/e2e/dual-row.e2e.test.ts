// Dual dialogue in the play editor, in Chromium: both cues of the pair on one row, as the layout
// engine sets them and the exports print them, and what follows the pair where the engine puts it.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Browser } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { serveDevPage } from './gallery-server';
import { launchChromium } from './harness';

const screenshots = fileURLToPath(new URL('../../build/screenshots/', import.meta.url));

let server: Awaited<ReturnType<typeof serveDevPage>>;
let browser: Browser;

beforeAll(async () => {
  server = await serveDevPage('e2e/editor/index.html');
  browser = await launchChromium();
  const first = await browser.newPage();
  await first.goto(server.url);
  await first.waitForSelector('.play-editor', { timeout: 120_000 });
  await first.close();
}, 180_000);
afterAll(async () => {
  await browser?.close();
  await server?.close();
});

const PAIR = 'NELL\nEvery morning.\n\nTOM ^\nEvery single one.\n\nThey look at the sea.\n';
// What stands before the pair decides the space above it: a direction leaves space after itself, a speech none.
const BEFORE: Record<string, string> = {
  direction: 'INT. QUAY - DAWN\n\nThe nets dry.\n\n',
  speech: 'INT. QUAY - DAWN\n\nThe nets dry.\n\nTOM\nAgain?\n\n',
};

describe('dual dialogue on the page', () => {
  test.each([
    ['paged=1', 'direction'],
    ['paged=1', 'speech'],
    ['paged=0', 'speech'],
  ])('%s, after a %s: both cues on one row, one blank line above them and one under the pair', async (query, before) => {
    const page = await browser.newPage({ viewport: { width: 1180, height: 900 } });
    await page.goto(`${server.url}?${query}`);
    await page.waitForSelector('.play-editor', { timeout: 30_000 });
    await page.evaluate((text) => (window as any).__editor.load(text), BEFORE[before]! + PAIR);
    await page.waitForSelector('.play-editor .pm-dual--right');
    await page.evaluate(() => document.fonts.ready);
    const rows = await page.evaluate(() => {
      const top = (sel: string) => document.querySelector(sel)!.getBoundingClientRect().top;
      const line = parseFloat(getComputedStyle(document.querySelector('.play-editor .pl-action')!).lineHeight);
      const after = [...document.querySelectorAll('.play-editor .pl-action')].pop()!.getBoundingClientRect().top;
      const speech = [...document.querySelectorAll('.play-editor .pm-dual--left.pl-dialogue')].pop()!.getBoundingClientRect().bottom;
      const left = document.querySelector('.pm-dual--left.pl-character')!;
      const above = left.previousElementSibling!.previousElementSibling!.getBoundingClientRect().bottom;
      return { line, left: top('.pm-dual--left.pl-character'), right: top('.pm-dual--right.pl-character'), gap: after - speech, space: left.getBoundingClientRect().top - above };
    });
    mkdirSync(screenshots, { recursive: true });
    await page.screenshot({ path: join(screenshots, `dual-row-${query.replace('=', '')}-${before}.png`) });
    expect(Math.abs(rows.left - rows.right)).toBeLessThan(1);
    expect(Math.abs(rows.gap - rows.line)).toBeLessThan(1);
    expect(Math.abs(rows.space - rows.line)).toBeLessThan(1);
    await page.close();
  });
});
