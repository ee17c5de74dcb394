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
