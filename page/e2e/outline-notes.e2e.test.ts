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
