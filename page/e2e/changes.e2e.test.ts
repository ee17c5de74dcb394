import { mkdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import type { Page } from 'playwright-core';
import { describe, expect, test } from 'vitest';
import { servedPageAndBrowser } from './harness';

const served = servedPageAndBrowser();
const shots = fileURLToPath(new URL('../../build/screenshots/', import.meta.url));
mkdirSync(shots, { recursive: true });

// The development host opens the play's own folder.
const SCRIPT = 'The Weight of Water.fountain';

/** The sample play on the development host, in one desk colour, its script on screen. */
async function inPlay(colorScheme: 'light' | 'dark'): Promise<{ page: Page; errors: string[] }> {
  const page = await served.browser.newPage({ viewport: { width: 1440, height: 900 }, colorScheme });
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.addInitScript(() => {
    window.__VORLANDINE_FIXTURE__ = true;
    window.__VORLANDINE_FIXTURE_PC__ = true;
  });
  await page.goto(served.url);
  await page.getByTestId('door-documents').click();
  await page.getByRole('button', { name: 'The Weight of Water', exact: true }).click();
  await page.locator('.paneroot .play-editor .pl-dialogue').first().waitFor();
  return { page, errors };
}

/** Another program rewrites two lines of the open script. */
async function changeFromOutside(page: Page): Promise<void> {
  // Opening may write the script's speakers into its cast list: settled once that landed.
  await expect.poll(() => page.locator('.statusbar__save').textContent()).toMatch(/^Saved/);
  await page.evaluate((rel) => {
    const w = window as unknown as { __vorlandinePeek(rel: string): string | null; __vorlandineExternalChange(rel: string, content: string): void };
    const now = w.__vorlandinePeek(rel)!;
    const theirs = now
      .replace('A jetty. Fog. MARA coils a rope she has already coiled.', 'A jetty. Fog. MARA coils a wet rope she has already coiled twice.')
      .replace("It won't come faster if you glare at it.\n", "It won't come faster if you glare at it.\n\nMARA\nIt might.\n")
      .replace('(beat)\n', '');
    w.__vorlandineExternalChange(rel, theirs);
  }, SCRIPT);
  await page.locator('.play-editor', { hasText: 'It might.' }).waitFor({ timeout: 10_000 });
}

describe('an outside change in the shell', () => {
  for (const theme of ['light', 'dark'] as const) {
    test(`is counted on Changes, marked in the script and listed in Changes (${theme})`, async () => {
      const { page, errors } = await inPlay(theme);
      await changeFromOutside(page);
      await page.getByRole('tab', { name: 'Changes, 1 pending' }).waitFor({ timeout: 10_000 });

      // Changes in text draws what arrived over the script, and steps to its first change.
      const name = 'Changes in text — show what arrived from outside, marked in the script';
      await page.getByRole('switch', { name }).click();
      const editor = page.locator('.paneroot .play-editor');
      await expect.poll(() => editor.locator('.redline-add').allTextContents()).toEqual(['wet', 'twice', 'MARA', 'It might.']);
      await expect(editor.locator('[data-redline="add"].pl-character').count()).resolves.toBe(1);
      await expect(editor.locator('[data-redline="del"][contenteditable="false"]').textContent()).resolves.toBe('beat');
      await expect.poll(() => page.locator('.toolbar__tracked-pos').textContent()).toBe('1 of 4');
      await page.getByRole('button', { name: 'Next change' }).click();
      await expect(page.locator('.toolbar__tracked-pos').textContent()).resolves.toBe('2 of 4');
      // In a window of the size the program opens at, with both rails up, the toolbar's end keeps
      // to one line and clear of the views in its middle.
      await page.setViewportSize({ width: 1100, height: 900 });
      if (!(await page.getByRole('button', { name: 'Hide the inspector' }).count())) await page.getByRole('button', { name: 'Show the inspector' }).click();
      await page.getByRole('button', { name: 'Hide the inspector' }).waitFor();
      const bar = await page.evaluate(() => {
        const box = (s: string) => document.querySelector(s)!.getBoundingClientRect();
        const line = (s: string) => { const e = document.querySelector(s)!; return e.getBoundingClientRect().height <= parseFloat(getComputedStyle(e).lineHeight) * 1.5 || getComputedStyle(e).lineHeight === 'normal' && e.getBoundingClientRect().height < 24; };
        const ends = [...document.querySelectorAll('.toolbar__right > *')].map((e) => e.getBoundingClientRect());
        return {
          clear: Math.min(...ends.map((r) => r.left)) >= box('.toolbar__centre').right,
          inside: Math.max(...ends.map((r) => r.right)) <= innerWidth,
          oneLine: [line('.toolbar__tracked .toggle__label'), line('.toolbar__tracked-pos')],
          // The play's name gives way, cut short inside its own column.
          titleClear: box('.toolbar__title').right <= box('.toolbar__centre').left,
        };
      });
      expect(bar).toEqual({ clear: true, inside: true, oneLine: [true, true], titleClear: true });
      await page.screenshot({ path: `${shots}changes-toolbar-1100-${theme}.png`, clip: { x: 0, y: 0, width: 1100, height: 120 } });
      await page.setViewportSize({ width: 1440, height: 900 });
      // Drawn is seen: the count on Changes goes; and drawing is no edit of the script.
      await page.getByRole('tab', { name: 'Changes', exact: true }).waitFor();
      await expect(page.locator('.statusbar__save').textContent()).resolves.toMatch(/^Saved/);
      await page.evaluate(() => document.fonts.ready);
      await page.mouse.move(720, 450);
      await page.screenshot({ path: `${shots}changes-in-script-${theme}.png` });

      // Turned off, the script reads as it is on disk, unmarked; seen, the switch goes with it.
      await page.getByRole('switch', { name }).click();
      await expect.poll(() => editor.locator('[data-redline], .redline-add, .redline-cut').count()).toBe(0);
      await expect.poll(() => page.getByRole('switch', { name }).count()).toBe(0);

      // Changes lists it with its redline; Show in Script brings the script back with its marks.
      await page.getByRole('tab', { name: 'Changes', exact: true }).click();
      const row = page.getByRole('navigation', { name: 'Changes, newest first' }).getByRole('button').filter({ hasText: 'Changed somewhere else' });
      await expect(row.count()).resolves.toBe(1);
      await expect(row.textContent()).resolves.toContain('The Weight of Water');
      const chosen = page.getByRole('region', { name: 'The change chosen' });
      await chosen.locator('.redline-add', { hasText: 'twice' }).waitFor({ timeout: 10_000 });
      await page.evaluate(() => document.fonts.ready);
      await page.screenshot({ path: `${shots}changes-surface-${theme}.png` });
      await chosen.getByRole('button', { name: 'Show in Script' }).click();
      await editor.locator('.redline-add', { hasText: 'twice' }).waitFor();
      await expect(page.getByRole('tab', { name: 'Script' }).getAttribute('aria-selected')).resolves.toBe('true');
      await expect(page.getByRole('switch', { name }).getAttribute('aria-checked')).resolves.toBe('true');
      expect(errors).toEqual([]);
      await page.close();
    });
  }

  test('Versions… opens Changes on the script’s own versions', async () => {
    const { page, errors } = await inPlay('light');
    await page.locator('.play-editor .pl-dialogue').nth(1).click();
    await page.keyboard.press('End');
    await page.keyboard.type(' Sit down.');
    await page.keyboard.press('Control+s');
    await expect.poll(() => page.locator('.statusbar__save').textContent()).toMatch(/^Saved/);
    await page.locator('.toolbar__title').click();
    await page.getByRole('menuitem', { name: 'Versions…' }).click();
    await expect.poll(() => page.getByRole('tab', { name: 'Mine' }).getAttribute('aria-selected')).toBe('true');
    await expect.poll(() => page.locator('[data-announcer="polite"]').textContent()).toMatch(/^Your versions of The Weight of Water: \d+ sessions?\./);
    expect(errors).toEqual([]);
    await page.close();
  });
});
