import { mkdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { expect, test } from 'vitest';
import { pcPage, servedPageAndBrowser } from './harness';

const served = servedPageAndBrowser();
const shots = fileURLToPath(new URL('../../build/screenshots/', import.meta.url));
mkdirSync(shots, { recursive: true });

declare global {
  interface Window {
    __vorlandineOpenFiles?: (paths: string[]) => void;
  }
}

test('files opened from the system shell open their play, ask about another folder, review a loose draft and say the rest', async () => {
  const { page, errors } = await pcPage(served, { width: 1280, height: 800 });
  await page.getByTestId('door-documents').click();
  await page.getByTestId('play-row').first().waitFor();
  const hand = (paths: string[]) => page.evaluate((p) => window.__vorlandineOpenFiles!(p), paths);

  // A script of a play in the open Plays folder: the play opens with it in front.
  await hand(['/dev/sample-vault/The Weight of Water/The Weight of Water.fountain']);
  await page.locator('.paneroot .play-editor', { hasText: 'A jetty. Fog.' }).waitFor();

  // A play of another folder asks first; Cancel leaves everything as it was.
  await hand(['/dev/elsewhere/Lear/Lear.fountain']);
  const ask = page.getByRole('dialog', { name: 'Open \u201cLear\u201d?' });
  await ask.waitFor();
  expect(await ask.textContent()).toContain('This play is in a folder that isn\u2019t your Plays folder. Vorlandine shows the plays in one folder at a time. Nothing is moved.');
  // The sheet drops in: a picture taken while it moves shows the desk through it.
  await page.evaluate(() => Promise.all(document.getAnimations().map((a) => a.finished)));
  await page.screenshot({ path: `${shots}opened-ask.png` });
  await ask.getByRole('button', { name: 'Cancel' }).click();
  await expect.poll(() => page.getByRole('dialog').count()).toBe(0);
  await page.locator('.paneroot .play-editor', { hasText: 'A jetty. Fog.' }).waitFor();

  // A file that is not there is said, and the loose script behind it becomes an import review.
  await hand(['/dev/outside/Gone.docx', '/dev/outside/Draft.fountain']);
  const toast = page.locator('.toast', { hasText: 'Vorlandine couldn\u2019t open \u201cGone.docx\u201d.' });
  await toast.waitFor();
  expect(await toast.textContent()).toContain('It isn\u2019t there any more.');
  const review = page.getByRole('dialog', { name: 'Review Your Draft' });
  await expect.poll(() => review.locator('.sheet__subtitle').textContent()).toContain('Draft.fountain');
  await review.getByRole('button', { name: 'Cancel' }).click();
  await expect.poll(() => page.getByRole('dialog').count()).toBe(0);
  expect(errors).toEqual([]);
  await page.close();
});
