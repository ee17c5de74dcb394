import { mkdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { describe, expect, test } from 'vitest';
import { inSamplePlay, servedPageAndBrowser } from './harness';

const served = servedPageAndBrowser();
const shots = fileURLToPath(new URL('../../build/screenshots/', import.meta.url));
mkdirSync(shots, { recursive: true });

describe('the launch in Chromium', () => {
  test('a launch goes back into the play the writer left, and no screen on the way flashes by', async () => {
    const { page, errors } = await inSamplePlay(served);
    // Every screen the next launch draws is noted, however briefly it stands.
    await page.addInitScript(() => {
      const seen = new Set<string>();
      (window as unknown as { __seen: Set<string> }).__seen = seen;
      new MutationObserver(() => {
        for (const id of ['welcome-screen', 'plays-screen']) if (document.querySelector(`[data-testid="${id}"]`)) seen.add(id);
        if (document.querySelector('.launch-screen')) seen.add('launch');
        if (document.querySelector('.paneroot .play-editor')) seen.add('editor');
      }).observe(document, { subtree: true, childList: true });
    });
    await page.reload();
    await page.locator('.paneroot .play-editor .pl-dialogue').first().waitFor();
    await expect.poll(() => page.locator('.launch-screen').count()).toBe(0);
    const seen = await page.evaluate(() => [...(window as unknown as { __seen: Set<string> }).__seen].sort());
    expect(seen).toEqual(['editor', 'launch']);
    await expect(page.locator('.toolbar').textContent()).resolves.toContain('The Weight of Water');
    await page.screenshot({ path: `${shots}launch-back-in-play.png` });

    // Leaving for the Plays screen is where the next launch lands.
    await page.evaluate(() => window.dispatchEvent(new CustomEvent('vorlandine:fixture-menu', { detail: 'all-plays' })));
    await page.getByTestId('plays-screen').waitFor();
    await page.reload();
    await page.getByTestId('plays-screen').waitFor();
    expect(await page.locator('.paneroot').count()).toBe(0);
    expect(errors).toEqual([]);
    await page.close();
  });
});
