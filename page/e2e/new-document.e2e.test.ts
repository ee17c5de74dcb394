import { expect, test } from 'vitest';
import { inSamplePlay, servedPageAndBrowser } from './harness';

// New → Document in the window: the new page opens in a pane, takes the cursor, and the window settles.
const served = servedPageAndBrowser();

test('New → Document opens the new page with the cursor on it, the window settles, and typed words reach the file', async () => {
  const { page, errors } = await inSamplePlay(served);
  const peek = (rel: string) => page.evaluate((r) => window.__vorlandinePeek!(r), rel);
  // Changes to the page over a quiet moment: a render loop never stops making them.
  const changesWhileQuiet = () =>
    page.evaluate(
      () =>
        new Promise<number>((ok) => {
          let n = 0;
          const seen = new MutationObserver((list) => (n += list.length));
          seen.observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
          setTimeout(() => {
            seen.disconnect();
            ok(n);
          }, 1000);
        }),
    );

  await page.getByRole('button', { name: 'New', exact: true }).click();
  await page.getByRole('menuitem', { name: 'Document' }).click();
  await expect.poll(() => page.locator('.pane__tab').allTextContents(), { timeout: 10_000 }).toContain('Untitled');
  await expect.poll(() => page.evaluate(() => !!document.activeElement?.closest('.paneroot .material-editor .prose')), { timeout: 5_000 }).toBe(true);
  await page.waitForTimeout(500);
  expect(await changesWhileQuiet()).toBe(0);

  await page.keyboard.type('A list of boats.');
  await expect.poll(() => peek('Notes/Untitled.md'), { timeout: 10_000 }).toContain('A list of boats.');
  expect(errors).toEqual([]);
  await page.close();
});
