import { mkdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { expect, test } from 'vitest';
import { inSamplePlay, servedPageAndBrowser } from './harness';

const shots = fileURLToPath(new URL('../../build/screenshots/', import.meta.url));

// New → Document in the window: the new page opens in a pane, takes the cursor, and the window settles.
const served = servedPageAndBrowser();

test.each(['light', 'dark'] as const)('New → Document opens the new page with the cursor on its first line, the window settles, and typed words reach the file (%s desk)', async (theme) => {
  const { page, errors } = await inSamplePlay(served, undefined, theme);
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
  // The caret is drawn on the sheet's first line, where the words will go, not somewhere down the page.
  const caret = await page.evaluate(() => {
    const prose = document.querySelector('.paneroot .material-editor .prose') as HTMLElement;
    const first = (prose.firstElementChild as HTMLElement).getBoundingClientRect();
    const bar = (document.querySelector('.paneroot .prose-caret') as HTMLElement).getBoundingClientRect();
    return { dx: Math.abs(bar.left - first.left), dy: Math.abs(bar.top - first.top), line: first.height };
  });
  mkdirSync(shots, { recursive: true });
  await page.screenshot({ path: `${shots}new-document-${theme}.png` });
  expect(caret.dx).toBeLessThan(4);
  expect(caret.dy).toBeLessThan(caret.line);

  await page.keyboard.type('A list of boats.');
  await expect.poll(() => peek('Notes/Untitled.md'), { timeout: 10_000 }).toContain('A list of boats.');
  expect(errors).toEqual([]);
  await page.close();
});
