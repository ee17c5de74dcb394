import { describe, expect, test } from 'vitest';
import { inSamplePlay, servedPageAndBrowser } from './harness';

const served = servedPageAndBrowser();

describe('a comment made where the page has no room beside it', () => {
  test('Ctrl+M opens the Comments tab of the inspector, its words are typed there and land in the script', async () => {
    // 1100 wide: the window's first size, too narrow for the margin's cards.
    const { page, errors } = await inSamplePlay(served, { width: 1100, height: 760 });
    expect(await page.locator('.comments-margin').getAttribute('hidden')).not.toBeNull();
    const speech = page.locator('.paneroot .play-editor .pl-dialogue').first();
    // The page view still moves the script just after it opens: click again until the caret is in the speech.
    await expect
      .poll(async () => {
        const box = (await speech.boundingBox())!;
        await page.mouse.click(box.x + 4, box.y + box.height / 2);
        return speech.evaluate((e) => e.contains(getSelection()?.anchorNode ?? null));
      })
      .toBe(true);
    await page.keyboard.press('Home');
    await page.keyboard.press('Control+Shift+ArrowRight');
    const word = (await page.evaluate(() => getSelection()?.toString() ?? '')).trim();
    expect(word).not.toBe('');
    await page.keyboard.press('Control+m');

    const field = page.locator('aside.inspector textarea.cthread__field');
    await field.waitFor();
    expect(await field.evaluate((e) => e === document.activeElement)).toBe(true);
    await page.keyboard.type('Say it softer.');
    await page.keyboard.press('Control+Enter');
    await page.locator('aside.inspector', { hasText: 'Say it softer.' }).waitFor();
    await expect.poll(() => speech.textContent()).toContain(word);
    expect(errors).toEqual([]);
    await page.close();
  });
});
