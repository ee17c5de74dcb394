import { mkdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { expect, test } from 'vitest';
import { inSamplePlay, servedPageAndBrowser } from './harness';

// The Board and the Outline where the shell routes them, on the built page.
const served = servedPageAndBrowser();
const shots = fileURLToPath(new URL('../../build/screenshots/', import.meta.url));
mkdirSync(shots, { recursive: true });
const headingsOn = (text: string | null) => [...(text ?? '').matchAll(/^## (.+)$/gm)].map((m) => m[1]!.toLowerCase());

test('in the window, a card moved later on the Board moves its scene in the script, and the Outline shows the new order', async () => {
  const { page, errors } = await inSamplePlay(served);
  const peek = (rel: string) => page.evaluate((r) => window.__vorlandinePeek!(r), rel);
  const before = headingsOn(await peek('The Weight of Water.fountain'));

  await page.getByRole('tab', { name: 'Board' }).click();
  const cards = page.locator('.paneroot [data-testid="cork-card"]');
  await expect.poll(() => cards.count()).toBe(3);
  await page.mouse.move(0, 0);
  await page.screenshot({ path: `${shots}shell-board.png` });
  await cards.first().getByRole('button', { name: /^Move later/ }).click();
  await expect.poll(async () => headingsOn(await peek('The Weight of Water.fountain'))).toEqual([before[1], before[0], before[2]]);

  // Edit › Undo from the menu bar comes as no key: it takes the move back, and Redo makes it again.
  const menu = (id: string) => page.evaluate((i) => (window as unknown as { __vorlandineMenu: (id: string) => void }).__vorlandineMenu(i), id);
  await menu('undo');
  await expect.poll(async () => headingsOn(await peek('The Weight of Water.fountain'))).toEqual(before);
  await menu('redo');
  await expect.poll(async () => headingsOn(await peek('The Weight of Water.fountain'))).toEqual([before[1], before[0], before[2]]);

  await page.getByRole('tab', { name: 'Outline' }).click();
  const rows = page.locator('.paneroot [data-testid="outline-row"] .outline-row__heading');
  await expect.poll(async () => (await rows.allTextContents()).map((t) => t.toLowerCase())).toEqual([before[1], before[0], before[2]]);
  await page.screenshot({ path: `${shots}shell-outliner.png` });
  expect(errors).toEqual([]);
  await page.close();
});
