import { mkdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { describe, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { inSamplePlay, servedPageAndBrowser } from './harness';

const served = servedPageAndBrowser();
const shots = fileURLToPath(new URL('../../build/screenshots/', import.meta.url));
mkdirSync(shots, { recursive: true });

const inPlay = (width = 1280, height = 800) => inSamplePlay(served, { width, height });

const panes = (page: Page) => page.locator('.paneroot .pane');
const focusedArea = (page: Page) =>
  page.evaluate(() => {
    const at = document.activeElement;
    return (['header.toolbar', 'nav.binder', 'main', 'aside.inspector', 'footer.statusbar'] as const).find((s) => at?.closest(s)) ?? null;
  });

describe('the shell in Chromium', () => {
  test('split, drag a tab into the other pane, and drag a divider until a pane gives way', async () => {
    const { page, errors } = await inPlay();
    // One pane, one tab: no strip.
    await expect(page.locator('.pane__strip').count()).resolves.toBe(0);
    await page.getByRole('button', { name: 'Split side by side' }).click();
    await expect(panes(page).count()).resolves.toBe(2);
    await expect(page.locator('.pane__strip').count()).resolves.toBe(2);
    await expect(page.getByRole('button', { name: 'Close Board' }).count()).resolves.toBe(1);
    // A word typed and saved: the status bar says so as a fact.
    await page.evaluate(() => window.dispatchEvent(new CustomEvent('vorlandine:fixture-menu', { detail: 'zoom-fit-width' })));
    await expect.poll(() => page.getByRole('button', { name: /^Zoom: / }).textContent()).toMatch(/^Fit width · \d+%$/);
    await page.locator('.play-editor .pl-dialogue').nth(1).click();
    await page.keyboard.press('End');
    await page.keyboard.type(' Sit down.');
    // The status line follows the key's frame, not the key itself.
    await expect.poll(() => page.locator('.statusbar__save').textContent()).toBe('Editing…');
    await page.keyboard.press('Control+s');
    await expect.poll(() => page.locator('.statusbar__save').textContent()).toMatch(/^Saved · \d{1,2}:\d{2}/);
    await page.mouse.move(640, 400);
    await page.screenshot({ path: `${shots}shell-two-panes.png` });

    // The board's tab dropped in the middle of the script's pane becomes a tab there.
    const boardTab = page.locator('.pane__tab', { hasText: 'Board' });
    const scriptBody = panes(page).first().locator('.pane__body');
    await boardTab.dragTo(scriptBody);
    await expect(panes(page).count()).resolves.toBe(1);
    await expect(page.locator('.pane__tab').allTextContents()).resolves.toEqual(['The Weight of Water', 'Board']);

    // Dropped near the right edge it splits the pane again, the new pane on the right.
    const box = (await scriptBody.boundingBox())!;
    await page.locator('.pane__tab', { hasText: 'Board' }).dragTo(scriptBody, { targetPosition: { x: box.width - 20, y: box.height / 2 } });
    await expect(panes(page).count()).resolves.toBe(2);
    await expect(panes(page).nth(1).locator('.pane__tab').allTextContents()).resolves.toEqual(['Board']);

    // A divider stepped by keys, then dragged across the board until it gives way and closes.
    const divider = page.getByRole('separator', { name: 'Resize the panes side to side' });
    const before = Number(await divider.getAttribute('aria-valuenow'));
    await divider.focus();
    await page.keyboard.press('Shift+ArrowLeft');
    await expect.poll(async () => Number(await divider.getAttribute('aria-valuenow'))).toBe(before - 10);
    const d = (await divider.boundingBox())!;
    await page.mouse.move(d.x + d.width / 2, d.y + d.height / 2);
    await page.mouse.down();
    await page.mouse.move(1270, d.y + d.height / 2, { steps: 8 });
    await expect(page.locator('.panecell.is-giving-way').count()).resolves.toBe(1);
    await page.mouse.up();
    await expect(panes(page).count()).resolves.toBe(1);
    await expect(page.locator('.pane__tab').count()).resolves.toBe(0);
    expect(errors).toEqual([]);
    await page.close();
  });

  test('a pane the window has no room for is hidden and said so, and comes back; a split with no room is refused', async () => {
    const { page, errors } = await inPlay(1280, 800);
    await page.getByRole('button', { name: 'Split side by side' }).click();
    await expect(panes(page).count()).resolves.toBe(2);
    const said = () => page.evaluate(() => document.querySelector('[data-announcer="polite"]')?.textContent ?? '');
    await page.setViewportSize({ width: 560, height: 800 });
    await page.waitForTimeout(400);
    expect(await said()).not.toBe("Board back.");
    await page.setViewportSize({ width: 330, height: 800 });
    await expect.poll(said).toBe('No room for Board. Hidden until there is.');
    await expect(panes(page).count()).resolves.toBe(1);
    await page.getByRole('button', { name: 'Split side by side' }).click();
    await expect(page.locator('[data-toast]').textContent()).resolves.toContain('No room for another pane');
    await page.setViewportSize({ width: 1280, height: 800 });
    await expect.poll(said).toBe('Board back.');
    await expect(panes(page).count()).resolves.toBe(2);
    expect(errors).toEqual([]);
    await page.close();
  });

  test('Zoom In where the page already fills the pane says why instead of doing nothing', async () => {
    const { page, errors } = await inPlay(1100, 800);
    const level = page.locator('.zoom__level');
    const zoomIn = page.getByRole('button', { name: 'Zoom in' });
    const said = page.locator('[data-toast]', { hasText: 'The page already fills the pane.' });
    for (let i = 0; i < 40 && (await said.count()) === 0; i++) {
      const before = await level.textContent();
      await zoomIn.click();
      // Each press either shows a larger page or says why not.
      await expect.poll(async () => (await level.textContent()) !== before || (await said.count()) > 0).toBe(true);
    }
    await expect(said.count()).resolves.toBe(1);
    const held = await level.textContent();
    await page.keyboard.press('Control+Equal');
    expect(await level.textContent()).toBe(held);
    expect(errors).toEqual([]);
    await page.close();
  });

  test('Ctrl+Tab goes round the areas, and the inspector is one of them', async () => {
    const { page, errors } = await inPlay(1440, 900);
    await page.getByRole('button', { name: 'Show the inspector' }).click();
    await page.locator('aside.inspector').waitFor();
    await page.locator('.paneroot .play-editor .pl-dialogue').first().click();
    expect(await focusedArea(page)).toBe('main');
    const seen: (string | null)[] = [];
    for (let i = 0; i < 5; i++) {
      await page.keyboard.press('Control+Tab');
      seen.push(await focusedArea(page));
    }
    expect(seen).toEqual(['aside.inspector', 'footer.statusbar', 'header.toolbar', 'nav.binder', 'main']);
    await page.keyboard.press('Control+Shift+Tab');
    expect(await focusedArea(page)).toBe('nav.binder');
    await page.keyboard.press('F6');
    expect(await focusedArea(page)).toBe('main');
    await page.screenshot({ path: `${shots}shell-inspector.png` });
    expect(errors).toEqual([]);
    await page.close();
  });

  test('focus mode makes the chrome inert, shows it for a moving pointer, and Escape leaves', async () => {
    const { page } = await inPlay();
    await page.locator('.paneroot .play-editor .pl-dialogue').first().click();
    await page.keyboard.press('Control+Shift+F');
    await expect(page.locator('.app-shell.is-focus').count()).resolves.toBe(1);
    await expect(page.getByText('esc leaves focus').count()).resolves.toBe(1);
    await expect(page.locator('.app-shell__top[inert]').count()).resolves.toBe(1);
    // Tab never lands in hidden chrome.
    for (let i = 0; i < 4; i++) {
      await page.keyboard.press('Tab');
      expect(await page.evaluate(() => !!document.activeElement?.closest('[inert], header, footer'))).toBe(false);
    }
    await page.mouse.move(300, 300);
    await page.mouse.move(320, 310);
    await expect(page.locator('.app-shell.is-peeking').count()).resolves.toBe(1);
    await expect(page.locator('.app-shell__top[inert]').count()).resolves.toBe(0);
    await expect.poll(() => page.locator('.app-shell.is-peeking').count(), { timeout: 4000 }).toBe(0);
    await page.keyboard.press('Escape');
    await expect(page.locator('.app-shell.is-focus').count()).resolves.toBe(0);
    await page.close();
  });

  test('the shortcuts overlay opens and closes by Ctrl+/, and window keys wait while it is up', async () => {
    const { page } = await inPlay();
    await page.locator('.paneroot .play-editor .pl-dialogue').first().click();
    await page.keyboard.press('Control+/');
    const overlay = page.getByRole('dialog', { name: 'Keyboard Shortcuts' });
    await overlay.waitFor();
    await expect(overlay.textContent()).resolves.toContain('Ctrl+Shift+M');
    await expect(overlay.textContent()).resolves.toContain('Element menu: ; then a key');
    await page.keyboard.press('Control+2');
    await expect(page.locator('.pane__tab').count()).resolves.toBe(0);
    await expect(page.getByRole('tab', { name: 'Script' }).getAttribute('aria-selected')).resolves.toBe('true');
    await page.keyboard.press('Control+/');
    await expect(overlay.count()).resolves.toBe(0);
    // Now the window's keys act again: the focused pane shows the board.
    await page.keyboard.press('Control+2');
    await expect(page.getByRole('tab', { name: 'Board' }).getAttribute('aria-selected')).resolves.toBe('true');
    await page.close();
  });

  test('Go to Scene filters by act and moves the caret to the scene picked', async () => {
    const { page } = await inPlay();
    await page.locator('.paneroot .play-editor .pl-dialogue').first().click();
    await page.keyboard.press('Control+Shift+J');
    const menu = page.getByRole('listbox', { name: 'Scenes' }).or(page.getByRole('menu', { name: 'Scenes' }));
    await menu.waitFor();
    await page.keyboard.type('act two');
    await expect.poll(async () => (await menu.textContent())?.toLowerCase()).toContain('the jetty, a year later');
    await expect(menu.textContent()).resolves.not.toMatch(/kitchen/i);
    await page.keyboard.press('Enter');
    await expect(menu.count()).resolves.toBe(0);
    const caretText = await page.evaluate(() => window.getSelection()?.anchorNode?.textContent ?? '');
    expect(caretText.toLowerCase()).toContain('a year later');
    // Scene steps start from the caret's scene.
    await page.keyboard.press('Control+PageUp');
    await expect.poll(() => page.evaluate(() => window.getSelection()?.anchorNode?.textContent?.toLowerCase() ?? '')).toContain('kitchen');
    await page.close();
  });

  test('Ctrl+F is the program’s even with nothing open, and a menu action reaches the shell', async () => {
    const { page } = await inPlay();
    const prevented = await page.evaluate(() => {
      const e = new KeyboardEvent('keydown', { key: 'f', code: 'KeyF', ctrlKey: true, bubbles: true, cancelable: true });
      window.dispatchEvent(e);
      return e.defaultPrevented;
    });
    expect(prevented).toBe(true);
    await page.evaluate(() => window.dispatchEvent(new CustomEvent('vorlandine:fixture-menu', { detail: 'split-col' })));
    await expect(page.locator('.panesplit--col').count()).resolves.toBe(1);
    await page.evaluate(() => window.dispatchEvent(new CustomEvent('vorlandine:fixture-menu', { detail: 'zoom-in' })));
    await expect(page.getByRole('button', { name: /^Zoom: / }).textContent()).resolves.toBe('110%');
    await page.close();
  });

  test('Export PDF… in the document menu opens the dialog on the open script and saves through the host; the menu bar’s Print opens it as Print', async () => {
    const { page, errors } = await inPlay();
    await page.locator('[data-tutorial="document-menu"]').click();
    await page.getByRole('menuitem', { name: /^Export PDF/ }).click();
    const dialog = page.getByRole('dialog', { name: 'Export PDF' });
    await dialog.locator('.export-sheet').first().waitFor();
    await page.screenshot({ path: `${shots}shell-export.png` });
    await dialog.getByRole('button', { name: 'Export PDF…' }).click();
    await expect.poll(() => page.evaluate(() => (window as unknown as { __vorlandineExported(): string[] }).__vorlandineExported()), { timeout: 30_000 }).toEqual(['The Weight of Water.pdf']);
    await page.locator('.toast__title', { hasText: 'Exported The Weight of Water.pdf' }).waitFor();
    await expect.poll(() => dialog.count(), { timeout: 10_000 }).toBe(0);
    await page.evaluate(() => window.dispatchEvent(new CustomEvent('vorlandine:fixture-menu', { detail: 'print' })));
    await page.getByRole('dialog', { name: 'Print' }).locator('.export-sheet').first().waitFor();
    await page.keyboard.press('Escape');

    // A character's sheet in front: the inspector says how much the part speaks and opens its sides.
    await page.locator('[data-testid="rail-row"][data-path="Characters/Mara.md"] .rail-row__title').click();
    await page.getByRole('button', { name: 'Show the inspector' }).click();
    const inspector = page.locator('aside.inspector');
    await inspector.getByText('In the script').waitFor();
    await expect(inspector.textContent()).resolves.toMatch(/\d+ lines · \d+ scenes/);
    await inspector.getByRole('button', { name: 'Sides (PDF) ↗' }).click();
    await expect.poll(() => page.getByRole('dialog', { name: 'Export PDF' }).textContent(), { timeout: 10_000 }).toContain('MARA sides');
    expect(errors).toEqual([]);
    await page.close();
  });
});
