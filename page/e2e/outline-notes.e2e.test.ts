import { mkdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { expect, test } from 'vitest';
import { inSamplePlay, servedPageAndBrowser } from './harness';

// The Outline's notes section in the window, over the play's outline note on disk.
const served = servedPageAndBrowser();
const shots = fileURLToPath(new URL('../../build/screenshots/', import.meta.url));

test('looking at the Outline makes no note; typing in its notes puts them in Notes/Outline.md, and they are there when the Outline comes back', async () => {
  const { page, errors } = await inSamplePlay(served);
  const peek = (rel: string) => page.evaluate((r) => window.__vorlandinePeek!(r), rel);
  await page.getByRole('tab', { name: 'Outline' }).click();
  const notes = page.locator('.paneroot [data-testid="outline-notes"]');
  const pageOfNotes = notes.locator('.prose');
  await pageOfNotes.waitFor();
  await page.waitForTimeout(800);
  expect(await peek('Notes/Outline.md')).toBeNull();

  await pageOfNotes.click();
  await page.keyboard.type('What if the ferry never comes back?');
  await expect.poll(() => peek('Notes/Outline.md'), { timeout: 10_000 }).toContain('What if the ferry never comes back?');
  expect(await peek('Notes/Outline.md')).toMatch(/^---\n(.*\n)*type: outline\n/);
  await expect.poll(() => notes.locator('.outline-notes__path').textContent()).toBe('Notes/Outline.md');

  // Away and back: the section reads the note again and shows the same words.
  await page.getByRole('tab', { name: 'Board' }).click();
  await page.getByRole('tab', { name: 'Outline' }).click();
  await expect.poll(() => pageOfNotes.textContent()).toBe('What if the ferry never comes back?');
  mkdirSync(shots, { recursive: true });
  await page.screenshot({ path: `${shots}shell-outline-notes.png` });
  expect(errors).toEqual([]);
  await page.close();
});

test.each(['light', 'dark'] as const)('the Outline beside the inspector shows every column without a sideways scroll, and a long summary whole (%s desk)', async (theme) => {
  const { page, errors } = await inSamplePlay(served, { width: 1280, height: 820 }, theme);
  await page.getByRole('tab', { name: 'Outline' }).click();
  await page.getByTestId('outline-row').first().waitFor();
  await page.getByRole('button', { name: 'Show the inspector' }).click();
  await page.locator('aside.inspector').waitFor();
  const summary = page.getByRole('textbox', { name: 'Summary \u2014 ACT ONE \u00b7 The jetty, before dawn' });
  await summary.fill('Mara waits for a boat that is late. Jonah brings two cups and the news he has been keeping since the spring, and the fog does not lift.');
  const fit = await page.evaluate(() => {
    const outliner = document.querySelector<HTMLElement>('.outliner')!;
    const field = document.querySelector<HTMLTextAreaElement>('.outline-row__summary textarea')!;
    return { sideways: outliner.scrollWidth - outliner.clientWidth, cut: field.scrollHeight - field.clientHeight };
  });
  expect(fit.sideways).toBeLessThanOrEqual(0);
  expect(fit.cut).toBeLessThanOrEqual(0);
  await page.screenshot({ path: `${shots}outline-beside-inspector-${theme}.png` });
  expect(errors).toEqual([]);
  await page.close();
});
