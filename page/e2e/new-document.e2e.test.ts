import { expect, test } from 'vitest';
import { inSamplePlay, servedPageAndBrowser } from './harness';

// New → Document in the window: the new page opens in a pane, takes the cursor, and the window settles.
const served = servedPageAndBrowser();

test('New → Document opens the new page with the cursor on it, the window settles, and typed words reach the file', async () => {
  const { page, errors } = await inSamplePlay(served);
  const peek = (rel: string) => page.evaluate((r) => window.__vorlandinePeek!(r), rel);
  // A page caught in a render loop never has a quiet second; one that settles has one soon.
  const quietSecond = () =>
    page.evaluate(
      () =>
        new Promise<boolean>((ok) => {
          let n = 0;
          const seen = new MutationObserver((list) => (n += list.length));
          seen.observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
          setTimeout(() => {
            seen.disconnect();
            ok(n === 0);
          }, 1000);
        }),
    );

  await page.getByRole('button', { name: 'New', exact: true }).click();
  await page.getByRole('menuitem', { name: 'Document' }).click();
  await expect.poll(() => page.locator('.pane__tab').allTextContents(), { timeout: 10_000 }).toContain('Untitled');
  await expect.poll(() => page.evaluate(() => !!document.activeElement?.closest('.paneroot .material-editor .prose')), { timeout: 5_000 }).toBe(true);
  await expect.poll(quietSecond, { timeout: 10_000 }).toBe(true);

  await page.keyboard.type('A list of boats.');
  await expect.poll(() => peek('Notes/Untitled.md'), { timeout: 10_000 }).toContain('A list of boats.');
  expect(errors).toEqual([]);
  await page.close();
});
