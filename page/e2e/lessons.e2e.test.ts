// A writer takes the guided lessons in the shell on the development host: the card beside its
// target, each step moving on by its result, Show Me making a step's result in place, and the
// writer's own play untouched throughout.
import { mkdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import type { Page } from 'playwright-core';
import { describe, expect, test } from 'vitest';
import { pcPage, servedPageAndBrowser } from './harness';

const served = servedPageAndBrowser();
const shots = fileURLToPath(new URL('../../build/screenshots/', import.meta.url));
mkdirSync(shots, { recursive: true });

const card = (page: Page) => page.locator('aside.tutorial-cue');
const cardButton = (page: Page, name: string | RegExp) => card(page).getByRole('button', { name });
const stepLabel = (page: Page) => card(page).locator('.tutorial-cue__step').textContent();
const cardWords = (page: Page) => card(page).locator('p').first().textContent();

async function bothDesks(page: Page, name: string): Promise<void> {
  await page.emulateMedia({ colorScheme: 'light' });
  await page.screenshot({ path: `${shots}tutorial-${name}-light.png` });
  await page.emulateMedia({ colorScheme: 'dark' });
  await expect.poll(() => page.evaluate(() => document.documentElement.getAttribute('data-theme'))).toBe('dark');
  await page.screenshot({ path: `${shots}tutorial-${name}-dark.png` });
  await page.emulateMedia({ colorScheme: 'light' });
}

/** Waits for the card to stand on step `n` of the lesson. */
const onStep = (page: Page, n: number) => expect.poll(() => stepLabel(page), { timeout: 15_000 }).toMatch(new RegExp(` ${n} of \\d`));

/** Each remaining step by Show Me, then Next (or Finish) where the step waits for it; a step already done needs only Next. */
async function showEachStep(page: Page, from: number, total: number): Promise<void> {
  for (let n = from; n <= total; n++) {
    await onStep(page, n);
    const next = cardButton(page, n === total ? /^Finish/ : /^Next$/);
    const show = cardButton(page, 'Show Me');
    await expect.poll(async () => (await next.count()) + (await show.count()), { timeout: 15_000 }).toBeGreaterThan(0);
    if ((await next.count()) === 0) await show.click();
    await next.click({ timeout: 15_000 });
  }
  await expect.poll(() => cardWords(page), { timeout: 15_000 }).toMatch(/Lesson finished/);
}

describe('the guided lessons in Chromium', () => {
  test('all six lessons in one practice play: the first typed, the rest shown; back on the Plays screen after', async () => {
    const { page, errors } = await pcPage(served, { width: 1280, height: 800 });
    await page.getByTestId('door-documents').click();
    await page.getByRole('heading', { name: 'Plays' }).waitFor();
    await page.getByRole('button', { name: 'Help & Tutorials' }).click();
    await page.getByRole('button', { name: /^Start: Write Your First Exchange/ }).click();
    await onStep(page, 1);
    await expect.poll(() => cardWords(page)).toMatch(/Type MARA, then press Enter/);
    await bothDesks(page, 'first-exchange');
    await page.keyboard.type('MARA');
    await page.keyboard.press('Enter');
    await onStep(page, 2);
    await page.keyboard.type("You're early.");
    await page.keyboard.press('Enter');
    await onStep(page, 3);
    await page.keyboard.type('IVO');
    await page.keyboard.press('Enter');
    await onStep(page, 4);
    await page.keyboard.type("I was hoping you wouldn't notice.");
    await onStep(page, 5);
    await cardButton(page, /^Finish/).click();
    await expect.poll(() => cardWords(page)).toMatch(/Lesson finished/);

    for (const [name, total] of [['format', 4], ['scene-cards', 5], ['characters', 4], ['files', 4], ['export', 4]] as const) {
      await cardButton(page, 'Next Lesson').click();
      await onStep(page, 1);
      await bothDesks(page, name);
      await showEachStep(page, 1, total);
    }
    await expect.poll(() => cardWords(page)).toMatch(/whole course/);
    await cardButton(page, 'Return to My Play').click();
    await page.getByRole('heading', { name: 'Plays' }).waitFor();
    expect(errors).toEqual([]);
  }, 240_000);
  test('a practice kept under a name opens under that name from Open Copy', async () => {
    const { page, errors } = await pcPage(served, { width: 1280, height: 800 });
    await page.getByTestId('door-documents').click();
    await page.getByRole('heading', { name: 'Plays' }).waitFor();
    await page.getByRole('button', { name: 'Help & Tutorials' }).click();
    await page.getByRole('button', { name: /^Start: Write Your First Exchange/ }).click();
    await onStep(page, 1);
    await page.keyboard.type('MARA');
    await page.keyboard.press('Enter');
    await onStep(page, 2);
    await page.getByRole('button', { name: 'Help & Tutorials' }).click();
    await page.getByRole('button', { name: 'Keep as a Play…' }).click();
    const sheet = page.getByRole('dialog', { name: 'Keep as a Play' });
    await sheet.getByLabel('Play title').fill('Low Tide');
    await sheet.getByRole('button', { name: 'Keep Copy' }).click();
    await sheet.getByRole('status').filter({ hasText: 'Low Tide' }).waitFor();
    // Kept once: the sheet no longer offers to keep it again.
    expect(await sheet.getByRole('button', { name: 'Keep Copy' }).count()).toBe(0);
    await sheet.getByRole('button', { name: 'Open Copy' }).click();
    await expect.poll(() => page.locator('.app-shell__top').textContent(), { timeout: 15_000 }).toContain('Low Tide');
    expect(await page.locator('.app-shell__top').textContent()).not.toContain('Practice Play');
    await expect.poll(() => page.locator('.paneroot .play-editor').textContent()).toContain('MARA');
    expect(await page.getByText('could not be opened').count()).toBe(0);
    expect(errors).toEqual([]);
  }, 120_000);
  test('"Name the speaker" follows the writer into the line-type menu to its Character row', async () => {
    const { page, errors } = await pcPage(served, { width: 1280, height: 800 });
    await page.getByTestId('door-documents').click();
    await page.getByRole('heading', { name: 'Plays' }).waitFor();
    await page.getByRole('button', { name: 'Help & Tutorials' }).click();
    await page.getByRole('button', { name: /^Start: Write Your First Exchange/ }).click();
    await onStep(page, 1);
    await page.getByRole('button', { name: /^What this line is/ }).click();
    await page.locator('.menu [data-menu-id="line-type:character"]').waitFor();
    await expect.poll(() => cardWords(page)).toBe('Choose Character.');
    await bothDesks(page, 'line-type-menu');
    await page.locator('.menu [data-menu-id="line-type:character"]').click();
    await page.keyboard.type('MA');
    // The key in the ghost reads as the key is named, not in the capitals of the cue it sits on.
    await expect.poll(() => page.locator('.tutorial-ghost__key').first().innerText()).toBe('Enter');
    await page.keyboard.type('RA');
    await page.keyboard.press('Enter');
    await onStep(page, 2);
    expect(errors).toEqual([]);
  }, 120_000);
  test('the Line Break step never asks for a break over words just made bold, and one typed there is not done', async () => {
    const { page, errors } = await pcPage(served, { width: 1280, height: 800 });
    await page.getByTestId('door-documents').click();
    await page.getByRole('heading', { name: 'Plays' }).waitFor();
    await page.getByRole('button', { name: 'Help & Tutorials' }).click();
    await page.getByRole('button', { name: 'Format the Script' }).click();
    await page.getByRole('button', { name: 'Start Tutorial' }).click();
    await onStep(page, 1);
    const speech = page.locator('.paneroot .play-editor .pl-dialogue').first();
    await speech.click();
    await page.keyboard.press('End');
    await page.keyboard.press('Control+Shift+ArrowLeft');
    await page.keyboard.press('Control+b');
    await onStep(page, 2);
    const words = (await speech.textContent()) ?? '';
    await expect.poll(() => cardWords(page)).toMatch(/^Click inside this speech/);
    await bothDesks(page, 'line-break-selected');
    await page.keyboard.press('Shift+Enter');
    await expect.poll(() => cardWords(page)).toMatch(/took the place of the words that were selected/);
    expect(await stepLabel(page)).toMatch(/ 2 of 4/);
    await cardButton(page, 'Undo That').click();
    await expect.poll(() => speech.textContent()).toBe(words);
    expect(errors).toEqual([]);
  }, 120_000);
});

type Rect = { left: number; top: number; right: number; bottom: number };
const apart = (a: Rect, b: Rect) => !(a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom);

/**
 * The card's box once it stands still (no glide running, the same box two frames apart), with the
 * boxes it must keep clear of: the elements named and the line or field the caret stands in.
 */
async function standing(page: Page, selectors: string[]): Promise<{ card: Rect; others: Record<string, Rect> }> {
  let seen = '';
  let got: { card: Rect; others: Record<string, Rect> } | null = null;
  await expect
    .poll(
      async () => {
        got = await page.evaluate(async (sels) => {
          const frame = () => new Promise((ok) => requestAnimationFrame(ok));
          await frame();
          await frame();
          const rect = (el: Element | null | undefined): Rect | null => {
            if (!el) return null;
            const r = el.getBoundingClientRect();
            return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
          };
          const cardEl = document.querySelector('aside.tutorial-cue')!;
          const others: Record<string, Rect> = {};
          for (const s of sels) others[s] = rect(document.querySelector(s))!;
          const node = getSelection()?.focusNode;
          const at = node ? (node instanceof Element ? node : node.parentElement) : null;
          const caret = at?.closest('.play-editor .pl') ?? (document.activeElement?.matches('input, textarea') ? document.activeElement : null);
          if (caret) others['the caret line'] = rect(caret)!;
          return { card: rect(cardEl)!, others, moving: cardEl.getAnimations().length > 0 };
        }, selectors);
        const key = JSON.stringify(got);
        const still = key === seen && !(got as unknown as { moving: boolean }).moving;
        seen = key;
        return still;
      },
      { timeout: 10_000 },
    )
    .toBe(true);
  return got!;
}

/** The card stands clear of its target and the caret line, and still does after the pane under `over` scrolls by `by`. */
async function clearBeforeAndAfterScroll(page: Page, selectors: string[], over: string, by: number): Promise<void> {
  const before = await standing(page, selectors);
  for (const [name, box] of Object.entries(before.others)) expect(apart(before.card, box), `card over ${name}`).toBe(true);
  // The wheel over the scrolling pane that holds `over`, at a corner of it the card does not stand on.
  const pane = await page.evaluate((sel) => {
    let at: Element | null = document.querySelector(sel);
    while (at && !['auto', 'scroll'].includes(getComputedStyle(at).overflowY)) at = at.parentElement;
    const r = (at ?? document.documentElement).getBoundingClientRect();
    const top = Math.max(r.top, 0);
    const left = Math.max(r.left, 0);
    return { x: left, y: top, width: Math.min(r.right, innerWidth) - left, height: Math.min(r.bottom, innerHeight) - top };
  }, over);
  const corners = [
    { x: pane.x + 12, y: pane.y + 12 },
    { x: pane.x + pane.width - 12, y: pane.y + 12 },
    { x: pane.x + 12, y: pane.y + pane.height - 12 },
    { x: pane.x + pane.width - 12, y: pane.y + pane.height - 12 },
  ];
  const c = before.card;
  const spot = corners.find((p) => !(p.x >= c.left && p.x <= c.right && p.y >= c.top && p.y <= c.bottom))!;
  await page.mouse.move(spot.x, spot.y);
  await page.mouse.wheel(0, by);
  await expect.poll(async () => (await standing(page, selectors)).others[selectors[0]!]!.top).not.toBe(before.others[selectors[0]!]!.top);
  const after = await standing(page, selectors);
  for (const [name, box] of Object.entries(after.others)) expect(apart(after.card, box), `card over ${name} after scrolling`).toBe(true);
  // The card went with what it points at.
  const moved = after.others[selectors[0]!]!.top - before.others[selectors[0]!]!.top;
  expect(Math.abs(after.card.top - before.card.top - moved)).toBeLessThanOrEqual(1);
}

const startAt = async (page: Page, lesson: string, step: number) => {
  await page.getByTestId('door-documents').click();
  await page.getByRole('heading', { name: 'Plays' }).waitFor();
  await page.getByRole('button', { name: 'Help & Tutorials' }).click();
  await page.getByRole('button', { name: lesson, exact: true }).click();
  await page.getByRole('button', { name: 'Start Tutorial' }).click();
  await onStep(page, 1);
  if (step === 1) return;
  await card(page).locator('.tutorial-cue__step').click();
  await page.getByRole('menuitemradio', { name: new RegExp(`^${step}\\.`) }).click();
  await onStep(page, step);
};

describe('the cue card beside what it talks about', () => {
  test('while a cue and its speech are written the card keeps off both lines, and follows the page as it scrolls', async () => {
    const { page, errors } = await pcPage(served, { width: 1280, height: 800 });
    await startAt(page, 'Write Your First Exchange', 1);
    await page.keyboard.type('MARA');
    await page.keyboard.press('Enter');
    await expect.poll(() => cardWords(page)).toMatch(/character cue/);
    const cue = '.paneroot .play-editor .pl-character';
    const first = await standing(page, [cue]);
    for (const [name, box] of Object.entries(first.others)) expect(apart(first.card, box), `card over ${name}`).toBe(true);
    await onStep(page, 2);
    await page.keyboard.type("You're");
    await expect.poll(() => cardWords(page)).toMatch(/when the line is finished/);
    await standing(page, [cue]);
    await bothDesks(page, 'cue-speech');
    await clearBeforeAndAfterScroll(page, [cue], '.paneroot .play-editor', 160);
    expect(errors).toEqual([]);
  }, 120_000);

  test('the Opening Pages card keeps off the notes it asks for and the field the caret is in, as the sheet scrolls', async () => {
    const { page, errors } = await pcPage(served, { width: 1024, height: 640 });
    await startAt(page, 'Characters and Opening Pages', 4);
    await page.locator('[data-tutorial="document-menu"]').first().click();
    await page.locator('.menu [data-menu-id="opening-pages"]').click();
    await expect.poll(() => cardWords(page)).toMatch(/Write a line here/);
    await standing(page, ['[data-tutorial="opening-notes"]']);
    await bothDesks(page, 'cue-opening-pages');
    await clearBeforeAndAfterScroll(page, ['[data-tutorial="opening-notes"]'], '.sheet__body', 120);
    expect(errors).toEqual([]);
  }, 120_000);

  test('on the Board the card keeps off the whole scene card it points into', async () => {
    const { page, errors } = await pcPage(served, { width: 1024, height: 640 });
    await startAt(page, 'Arrange Scenes on the Board', 4);
    await expect.poll(() => cardWords(page)).toMatch(/Move Earlier/);
    const scene = '[data-tutorial-card="1"]';
    const at = await standing(page, [scene, `${scene} [data-tutorial="scene-move"]`]);
    for (const [name, box] of Object.entries(at.others)) expect(apart(at.card, box), `card over ${name}`).toBe(true);
    await bothDesks(page, 'cue-board');
    expect(errors).toEqual([]);
  }, 120_000);

  test('the export card keeps off the preview it talks about', async () => {
    const { page, errors } = await pcPage(served, { width: 1024, height: 640 });
    await startAt(page, 'Prepare a PDF or Print', 1);
    await page.locator('[data-tutorial="document-menu"]').first().click();
    await page.locator('.menu [data-menu-id="export-pdf"]').click();
    await onStep(page, 2);
    await page.locator('[data-tutorial="export-range"]').fill('1');
    await card(page).locator('.tutorial-cue__step').click();
    await page.getByRole('menuitemradio', { name: /^4\./ }).click();
    await expect.poll(() => cardWords(page)).toMatch(/This is what would print/);
    const at = await standing(page, ['[data-tutorial="export-preview"]', '[data-tutorial="export-range"]']);
    await bothDesks(page, 'cue-export-preview');
    for (const [name, box] of Object.entries(at.others)) expect(apart(at.card, box), `card over ${name}`).toBe(true);
    expect(errors).toEqual([]);
  }, 120_000);
});
