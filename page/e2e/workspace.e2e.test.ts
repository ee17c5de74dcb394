import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { expect, test } from 'vitest';
import { pcPage, servedPageAndBrowser } from './harness';

// The workspace in the window's shell: the built page on the development host.
const served = servedPageAndBrowser();
const screenshots = fileURLToPath(new URL('../../build/screenshots/', import.meta.url));

test('first run to an open play: make a blank play, add a scene, rename a material, delete it and undo', async () => {
  mkdirSync(screenshots, { recursive: true });
  const { page, errors } = await pcPage(served, { width: 1200, height: 800 });
  const peek = (rel: string) => page.evaluate((r) => window.__vorlandinePeek!(r), rel);
  const allPlays = async () => {
    await page.locator('[data-tutorial="document-menu"]').click();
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

  // A scene made on the Board, written into the script, and listed under the script in the binder.
  const cards = page.getByTestId('rail-scene');
  await cards.first().waitFor();
  expect(await cards.count()).toBe(1);
  await page.getByRole('tab', { name: 'Board' }).click();
  await page.getByRole('button', { name: 'New Scene' }).click();
  await expect.poll(() => cards.count()).toBe(2);
  await expect.poll(() => peek('Salt Marsh.fountain')).toMatch(/## scene 1[\s\S]*## /i);
  await page.getByRole('tab', { name: 'Script' }).click();

  // A material, renamed on disk, then sent to the Trash and brought back.
  // With the cursor on the Notes folder, a new thing goes inside it.
  await page.locator('[data-testid="rail-row"][data-path="Notes"]').click();
  await page.getByRole('button', { name: 'New', exact: true }).click();
  await page.getByRole('menuitem', { name: 'Document' }).click();
  const row = page.locator('[data-path="Notes/Untitled.md"]');
  await row.waitFor();
  await row.hover();
  await page.getByRole('button', { name: 'Rename \u201cUntitled\u201d' }).click();
  await page.getByRole('textbox', { name: 'New name for Untitled' }).fill('Harbour Notes');
  await page.keyboard.press('Enter');
  const renamed = page.locator('[data-path="Notes/Harbour Notes.md"]');
  await renamed.waitFor();
  expect([await peek('Notes/Untitled.md'), await peek('Notes/Harbour Notes.md')]).toEqual([null, '']);

  await renamed.hover();
  await page.getByRole('button', { name: 'Actions for \u201cHarbour Notes\u201d' }).click();
  await page.getByRole('menuitem', { name: 'Move to the Recycle Bin' }).click();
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
  await page.getByTestId('rail-scene').first().waitFor();
  await page.mouse.move(0, 0);
  await page.screenshot({ path: join(screenshots, 'workspace-binder.png') });
  expect(errors).toEqual([]);
  await page.close();
});
