import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { expect, test } from 'vitest';
import { servedPageAndBrowser } from './harness';

// The workspace in the window's shell: the built page on the development host.
const served = servedPageAndBrowser();
const screenshots = fileURLToPath(new URL('../../build/screenshots/', import.meta.url));

test('first run to an open play: make a blank play, add a scene, rename a material, delete it and undo', async () => {
  mkdirSync(screenshots, { recursive: true });
  const page = await served.browser.newPage({ viewport: { width: 1200, height: 800 } });
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.addInitScript(() => {
    window.__VORLANDINE_FIXTURE__ = true;
    window.__VORLANDINE_FIXTURE_PC__ = true;
  });
  await page.goto(served.url);
  const peek = (rel: string) => page.evaluate((r) => window.__vorlandinePeek!(r), rel);
  const allPlays = async () => {
    await page.locator('[data-guide="document-menu"]').click();
    await page.getByRole('menuitem', { name: /^All Plays/ }).click();
  };

  await page.getByRole('heading', { name: 'Where should your plays live?' }).waitFor();
  expect(await page.getByTestId('door-cloud').count()).toBe(0);
  await page.getByTestId('privacy-notice').waitFor();
  await page.screenshot({ path: join(screenshots, 'workspace-welcome.png') });

  await page.getByTestId('door-documents').click();
  const rows = page.getByTestId('play-row');
  await rows.first().waitFor();
  expect(await rows.locator('.plays__title').allTextContents()).toEqual(['The Lighthouse', 'The Weight of Water']);

  // A blank play: named in the table, made on disk, and opened in the editor.
  await page.getByRole('button', { name: 'New Play', exact: true }).click();
  await page.getByRole('textbox', { name: 'Title of the new play' }).fill('Salt Marsh');
  await page.keyboard.press('Enter');
  await page.locator('.paneroot .play-editor').waitFor();
  expect(await peek('Salt Marsh.fountain')).toContain('Title: Salt Marsh');
  await allPlays();
  await page.getByTestId('plays-summary').filter({ hasText: '3 plays' }).waitFor();
  await page.getByTestId('play-row').filter({ hasText: 'The Weight of Water' }).locator('.plays__cell-pages').filter({ hasText: 'pages' }).waitFor();
  await page.screenshot({ path: join(screenshots, 'workspace-plays.png') });
  await page.getByRole('button', { name: 'Salt Marsh', exact: true }).click();

  // A scene, written into the script.
  const cards = page.getByTestId('scene-card');
  await cards.first().waitFor();
  expect(await cards.count()).toBe(1);
  await page.getByRole('button', { name: 'New Scene' }).click();
  await expect.poll(() => cards.count()).toBe(2);
  await expect.poll(() => peek('Salt Marsh.fountain')).toMatch(/## scene 1[\s\S]*## /i);

  // A material, renamed on disk, then sent to the Trash and brought back.
  await page.getByRole('button', { name: 'New', exact: true }).click();
  await page.getByRole('menuitem', { name: 'Document' }).click();
  const row = page.locator('[data-path="Notes/Untitled.md"]');
  await row.waitFor();
  await row.hover();
  await page.getByRole('button', { name: 'Rename Untitled' }).click();
  await page.getByRole('textbox', { name: 'New name for Untitled' }).fill('Harbour Notes');
  await page.keyboard.press('Enter');
  const renamed = page.locator('[data-path="Notes/Harbour Notes.md"]');
  await renamed.waitFor();
  expect([await peek('Notes/Untitled.md'), await peek('Notes/Harbour Notes.md')]).toEqual([null, '']);

  await renamed.hover();
  await page.getByRole('button', { name: 'Delete Harbour Notes' }).click();
  await page.locator('.toast__title', { hasText: '\u201cHarbour Notes\u201d moved to the Recycle Bin' }).waitFor();
  expect(await renamed.count()).toBe(0);
  expect(await peek('Notes/Harbour Notes.md')).toBeNull();
  await page.getByRole('button', { name: 'Undo' }).click();
  await renamed.waitFor();
  expect(await peek('Notes/Harbour Notes.md')).toBe('');
  expect(await peek('Salt Marsh.vorlandine')).toContain('Notes/Harbour Notes.md');

  // The sample play's binder, for people to look at.
  await allPlays();
  await page.getByRole('button', { name: 'The Weight of Water', exact: true }).click();
  await page.locator('[data-path="Characters/Mara.md"]').waitFor();
  await page.getByTestId('scene-card').first().waitFor();
  await page.mouse.move(0, 0);
  await page.screenshot({ path: join(screenshots, 'workspace-binder.png') });
  expect(errors).toEqual([]);
  await page.close();
});
