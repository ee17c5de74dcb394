import { mkdirSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { serveGallery } from './gallery-server';
import { launchChromium } from './harness';

const screenshots = fileURLToPath(new URL('../../build/screenshots/', import.meta.url));
const dist = fileURLToPath(new URL('../dist/', import.meta.url));

let gallery: Awaited<ReturnType<typeof serveGallery>>;
let browser: Browser;

beforeAll(async () => {
  gallery = await serveGallery();
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
  await gallery?.close();
});

async function open(theme: 'light' | 'dark' = 'light'): Promise<Page> {
  const page = await browser.newPage({ viewport: { width: 1200, height: 880 } });
  await page.goto(`${gallery.url}?theme=${theme}`);
  await page.waitForSelector('[data-kit-gallery]', { timeout: 30_000 });
  return page;
}

const inSheet = (page: Page) => page.evaluate(() => !!document.activeElement?.closest('.sheet'));
const focusedName = (page: Page) => page.evaluate(() => document.activeElement?.textContent ?? '');

describe('the interface kit in Chromium', () => {
  test('a gallery of every control in both desk colours', async () => {
    mkdirSync(screenshots, { recursive: true });
    for (const theme of ['light', 'dark'] as const) {
      const page = await open(theme);
      await page.getByRole('button', { name: 'Trash Toast' }).click();
      await page.getByRole('button', { name: 'Document Menu' }).click();
      await page.getByRole('menu', { name: 'Document' }).waitFor();
      await page.keyboard.press('ArrowDown');
      await page.keyboard.press('ArrowDown');
      await page.screenshot({ path: join(screenshots, `kit-${theme}.png`) });
      await page.keyboard.press('Escape');
      await page.getByRole('button', { name: 'Open Sheet…' }).click();
      await page.getByRole('dialog').getByRole('button', { name: /^Format:/ }).click();
      await page.screenshot({ path: join(screenshots, `kit-sheet-${theme}.png`) });
      await page.keyboard.press('Escape');
      await page.keyboard.press('Escape');
      await page.getByRole('button', { name: 'Revert…' }).click();
      await page.screenshot({ path: join(screenshots, `kit-alert-${theme}.png`) });
      await page.close();
    }
  });

  test('a menu inside a sheet: Escape closes only the top layer, Tab stays trapped, focus returns', async () => {
    const page = await open();
    const opener = page.getByRole('button', { name: 'Open Sheet…' });
    await opener.focus();
    await page.keyboard.press('Enter');
    await page.getByRole('dialog', { name: 'Export' }).waitFor();
    await page.keyboard.press('Tab');
    expect(await focusedName(page)).toBe('Stage (US)');
    await page.keyboard.press('ArrowDown');
    const menu = page.getByRole('menu', { name: 'Format' });
    await menu.waitFor();
    await page.keyboard.press('Escape');
    await menu.waitFor({ state: 'detached' });
    expect(await page.getByRole('dialog', { name: 'Export' }).count()).toBe(1);
    expect(await focusedName(page)).toBe('Stage (US)');
    // Round the whole panel and beyond: focus never leaves it.
    for (let i = 0; i < 9; i++) {
      await page.keyboard.press('Tab');
      expect(await inSheet(page)).toBe(true);
    }
    for (let i = 0; i < 9; i++) {
      await page.keyboard.press('Shift+Tab');
      expect(await inSheet(page)).toBe(true);
    }
    await page.keyboard.press('Escape');
    await page.getByRole('dialog').waitFor({ state: 'detached' });
    expect(await focusedName(page)).toBe('Open Sheet…');
    await page.close();
  });

  test("Return on a popup row in a sheet picks the row, not the sheet's default", async () => {
    const page = await open();
    await page.getByRole('button', { name: 'Open Sheet…' }).click();
    await page.getByRole('dialog').getByRole('button', { name: /^Format:/ }).click();
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    expect(await page.getByRole('dialog').getByRole('button', { name: 'Format: Stage (UK)' }).count()).toBe(1);
    expect(await page.getByTestId('chosen').textContent()).toBe('');
    await page.getByRole('textbox', { name: 'File name' }).click();
    await page.keyboard.press('Enter');
    expect(await page.getByTestId('chosen').textContent()).toBe('sheet-default');
    await page.close();
  });

  test('a click at the centre of a tick, a knob or a dot toggles it once, both ways', async () => {
    const page = await open();
    const centre = async (name: string, role: 'checkbox' | 'switch' | 'radio') => {
      const box = await page.getByRole(role, { name }).boundingBox();
      if (!box) throw new Error(`no ${role} ${name}`);
      await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    };
    const state = (name: string, role: 'checkbox' | 'switch' | 'radio') =>
      page.getByRole(role, { name }).getAttribute('aria-checked');
    for (const [name, role] of [
      ['Show progress', 'checkbox'],
      ['Include notes', 'checkbox'],
      ['Running-time strip', 'switch'],
    ] as const) {
      const first = await state(name, role);
      await centre(name, role);
      expect(await state(name, role)).toBe(first === 'true' ? 'false' : 'true');
      await centre(name, role);
      expect(await state(name, role)).toBe(first);
    }
    await centre('Open the last play', 'radio');
    expect(await state('Open the last play', 'radio')).toBe('true');
    await page.close();
  });

  test("an alert's Return picks its default", async () => {
    const page = await open();
    await page.getByRole('button', { name: 'Revert…' }).click();
    await page.getByRole('alertdialog').waitFor();
    await page.keyboard.press('Enter');
    expect(await page.getByTestId('chosen').textContent()).toBe('plain-confirm');
    await page.getByRole('button', { name: 'Quit…' }).click();
    await page.getByRole('alertdialog').waitFor();
    await page.keyboard.press('Enter');
    expect(await page.getByTestId('chosen').textContent()).toBe('careful-cancel');
    await page.close();
  });

  test('an odd title from a file shows as text, nothing runs', async () => {
    const page = await open();
    let dialogs = 0;
    page.on('dialog', (d) => {
      dialogs++;
      void d.dismiss();
    });
    await page.getByRole('button', { name: 'Odd Title' }).click();
    await page.getByText('<img src=x onerror=alert(1)>').first().waitFor();
    expect(await page.locator('img').count()).toBe(0);
    expect(dialogs).toBe(0);
    await page.close();
  });

  test('the release page holds no gallery', () => {
    const files = readdirSync(dist, { recursive: true, withFileTypes: true }).filter((f) => f.isFile());
    expect(files.some((f) => f.name === 'gallery.html')).toBe(false);
    for (const f of files) {
      if (!/\.(js|html|css)$/.test(f.name)) continue;
      const text = readFileSync(join(f.parentPath, f.name), 'utf8');
      expect(text.includes('data-kit-gallery'), f.name).toBe(false);
    }
  });
});
