import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, expect, test } from 'vitest';
import { serveDevPage } from './gallery-server';
import { launchChromium } from './harness';

// The binder rail, the Board and the Outline over the real workspace, on a page of their own.
let served: { url: string; browser: Browser; close: () => Promise<void> };
beforeAll(async () => {
  const server = await serveDevPage('e2e/board-page/index.html');
  served = { url: server.url, browser: await launchChromium(), close: server.close };
  const first = await served.browser.newPage();
  await first.goto(served.url);
  await first.waitForSelector('[data-testid="binder-rail"]', { state: 'attached', timeout: 120_000 });
  await first.close();
}, 180_000);
afterAll(async () => {
  await served?.browser.close();
  await served?.close();
});
const screenshots = fileURLToPath(new URL('../../build/screenshots/', import.meta.url));
const SCRIPT = 'The Weight of Water.fountain';

async function open(query = '', colorScheme: 'light' | 'dark' = 'light'): Promise<{ page: Page; peek: (rel: string) => Promise<string | null>; errors: string[] }> {
  mkdirSync(screenshots, { recursive: true });
  const page = await served.browser.newPage({ viewport: { width: 1280, height: 820 }, colorScheme });
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.addInitScript(() => {
    window.__VORLANDINE_FIXTURE__ = true;
    window.__VORLANDINE_FIXTURE_PC__ = true;
  });
  await page.goto(served.url + query);
  await page.getByTestId('binder-rail').waitFor();
  const peek = (rel: string) => page.evaluate((r) => window.__vorlandinePeek!(r), rel);
  return { page, peek, errors };
}

const headingsOn = (text: string | null) => [...(text ?? '').matchAll(/^## (.+)$/gm)].map((m) => m[1]);

test('drag a card to a new place and the script\u2019s scenes follow, on disk and in the rail', async () => {
  const { page, peek, errors } = await open();
  const cards = page.getByTestId('cork-card');
  await expect.poll(() => cards.count()).toBe(3);
  // A colour and a note, kept in the play file.
  await page.getByRole('button', { name: /^Color — ACT ONE · The jetty, before dawn/ }).click();
  await page.getByRole('menuitemradio', { name: 'Setup' }).click();
  await page.getByRole('button', { name: /^Color — ACT TWO · The jetty, a year later/ }).click();
  await page.getByRole('menuitemradio', { name: 'Interior' }).click();
  await expect.poll(async () => (await peek('The Weight of Water.vorlandine'))?.match(/"color": "(oxide|sea)"/g)?.length).toBe(2);
  await cards.nth(1).getByRole('button', { name: 'Notes' }).click();
  await page.getByRole('textbox', { name: 'Notes \u2014 ACT ONE \u00b7 The kitchen, the same morning' }).fill('Keep the cups on the table.');
  await page.getByRole('textbox', { name: 'Summary \u2014 ACT ONE \u00b7 The kitchen, the same morning' }).click();
  await expect.poll(async () => (await peek('The Weight of Water.vorlandine'))?.includes('Keep the cups on the table.')).toBe(true);
  await page.mouse.click(1200, 700);
  await page.screenshot({ path: join(screenshots, 'board.png') });
  expect(headingsOn(await peek(SCRIPT))).toEqual(['The jetty, before dawn', 'The kitchen, the same morning', 'The jetty, a year later']);

  await cards.nth(2).locator('.cork-card__handle').dragTo(cards.nth(0));
  await expect.poll(async () => headingsOn(await peek(SCRIPT))).toEqual(['The jetty, a year later', 'The jetty, before dawn', 'The kitchen, the same morning']);
  await expect
    .poll(() => page.getByTestId('rail-scene').locator('.rail-row__title').allTextContents())
    .toEqual(['The jetty, a year later', 'The jetty, before dawn', 'The kitchen, the same morning']);
  await expect.poll(() => page.getByTestId('save-status').textContent()).toBe('saved');

  // The Outline takes the same move, by its buttons.
  await page.getByRole('tab', { name: 'Outline' }).click();
  await page.getByTestId('outline-row').first().waitFor();
  await page.getByRole('textbox', { name: 'Outline notes' }).fill('# What if Jonah never leaves?\nThe boat could be his.');
  await page.getByRole('textbox', { name: 'Summary \u2014 ACT ONE \u00b7 The jetty, before dawn' }).click();
  await page.screenshot({ path: join(screenshots, 'outliner.png') });
  await page.getByRole('button', { name: 'Move The jetty, a year later down' }).click();
  await expect.poll(async () => headingsOn(await peek(SCRIPT))[0]).toBe('The jetty, before dawn');
  expect(errors).toEqual([]);
  await page.close();
});

const outlineOf = (text: string | null) => [...(text ?? '').matchAll(/^(#{1,2}) (.+)$/gm)].map((m) => `${m[1]} ${m[2]}`);

test.each(['light', 'dark'] as const)('drop a card after the last card of another act and its scene ends that act in the script (%s)', async (scheme) => {
  const { page, peek, errors } = await open('', scheme);
  const cards = page.getByTestId('cork-card');
  const lanes = page.getByTestId('lane-cards');
  await expect.poll(() => cards.count()).toBe(3);
  // Held over the free space of a lane, past its last card, and let go there.
  const dropAtEnd = async (card: number, lane: number, shot?: string) => {
    await cards.nth(card).locator('.cork-card__handle').hover();
    await page.mouse.down();
    const box = (await lanes.nth(lane).boundingBox())!;
    await page.mouse.move(box.x + box.width - 40, box.y + 40, { steps: 8 });
    await expect.poll(() => page.locator('.cork-card.is-drop-after').count()).toBe(1);
    if (shot) await page.screenshot({ path: join(screenshots, shot) });
    await page.mouse.up();
  };

  // The first scene of Act One to the end of Act Two, the end of the play.
  await dropAtEnd(0, 1);
  const moved = ['# ACT ONE', '## The kitchen, the same morning', '# ACT TWO', '## The jetty, a year later', '## The jetty, before dawn'];
  await expect.poll(async () => outlineOf(await peek(SCRIPT))).toEqual(moved);
  // Act Two's last card back to the end of Act One: a drop after the last card of the act before.
  await expect.poll(() => lanes.nth(0).getByTestId('cork-card').count()).toBe(1);
  await dropAtEnd(2, 0, `board-drop-act-end-${scheme}.png`);
  const back = ['# ACT ONE', '## The kitchen, the same morning', '## The jetty, before dawn', '# ACT TWO', '## The jetty, a year later'];
  await expect.poll(async () => outlineOf(await peek(SCRIPT))).toEqual(back);
  await expect.poll(() => lanes.nth(0).getByTestId('cork-card').allTextContents().then((t) => t.length)).toBe(2);
  // Ctrl+Z puts it back at the end of Act Two, where it came from.
  await page.mouse.click(1200, 780);
  await page.keyboard.press('Control+z');
  await expect.poll(async () => outlineOf(await peek(SCRIPT))).toEqual(moved);
  await expect.poll(() => page.getByTestId('save-status').textContent()).toBe('saved');
  await page.screenshot({ path: join(screenshots, `board-drop-after-${scheme}.png`) });
  expect(errors).toEqual([]);
  await page.close();
});

test('in a pane the width of one beside both rails the Outline keeps whole headers and fields a summary fits in', async () => {
  const { page, errors } = await open();
  await page.setViewportSize({ width: 820, height: 820 });
  await page.getByRole('tab', { name: 'Outline' }).click();
  await page.getByTestId('outline-row').first().waitFor();
  const fit = await page.evaluate(() => ({
    clipped: [...document.querySelectorAll<HTMLElement>('.outline-table thead th')].filter((th) => th.scrollWidth > th.clientWidth).map((th) => th.textContent),
    summary: document.querySelector<HTMLElement>('.outline-row__summary textarea')!.getBoundingClientRect().width,
  }));
  expect(fit.clipped).toEqual([]);
  expect(fit.summary).toBeGreaterThanOrEqual(90);
  expect(errors).toEqual([]);
  await page.close();
});

test('drag a binder item into a folder: the file moves there on disk', async () => {
  const { page, peek, errors } = await open();
  const tides = page.locator('[data-testid="rail-row"][data-path="Research/Tides.md"]');
  const notes = page.locator('[data-testid="rail-row"][data-path="Notes"]');
  await tides.waitFor();
  // Held over the folder's middle, the drag shows the ring on the folder that will receive it.
  await tides.hover();
  await page.mouse.down();
  const box = (await notes.boundingBox())!;
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2, { steps: 8 });
  await expect.poll(() => notes.getAttribute('class')).toContain('is-drop-inside');
  await page.screenshot({ path: join(screenshots, 'binder-rail-drag.png'), clip: { x: 0, y: 0, width: 420, height: 480 } });
  await page.mouse.up();
  await page.locator('[data-testid="rail-row"][data-path="Notes/Tides.md"]').waitFor();
  expect([await peek('Research/Tides.md'), (await peek('Notes/Tides.md'))?.includes('Spring tides')]).toEqual([null, true]);
  await page.screenshot({ path: join(screenshots, 'binder-rail.png'), clip: { x: 0, y: 0, width: 420, height: 820 } });
  expect(errors).toEqual([]);
  await page.close();
});

test('the board and the outline in the dark', async () => {
  const { page } = await open('', 'dark');
  await expect.poll(() => page.getByTestId('cork-card').count()).toBe(3);
  await page.screenshot({ path: join(screenshots, 'board-dark.png') });
  await page.close();
});
