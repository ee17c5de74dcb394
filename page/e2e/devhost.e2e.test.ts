import { expect, test } from 'vitest';
import { servedPageAndBrowser } from './harness';

const served = servedPageAndBrowser();

declare global {
  interface Window {
    __vorlandinePeek?: (rel: string) => string | null;
    __vorlandineExternalChange?: (rel: string, content: string) => void;
  }
}

test('the built page on the development host lists the sample plays and reads a script', async () => {
  const page = await served.browser.newPage();
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.addInitScript(() => {
    window.__VORLANDINE_FIXTURE__ = true;
  });
  await page.goto(served.url);
  const items = page.getByTestId('play-item');
  await items.first().waitFor();
  expect(await items.allTextContents()).toEqual(['The Lighthouse', 'The Weight of Water']);

  // An outside change through the window hooks is what the client reads next.
  await page.evaluate(() => window.__vorlandineExternalChange!('The Lighthouse/The Lighthouse.fountain', 'Title: Changed\n'));
  await items.filter({ hasText: 'The Weight of Water' }).click();
  await expect(page.getByTestId('script-text').textContent()).resolves.toMatch(/^Title: The Weight of Water\nCredit: a play by/);
  await items.filter({ hasText: 'The Lighthouse' }).click();
  await page.getByTestId('script-text').filter({ hasText: 'Title: Changed' }).waitFor();
  expect(await page.evaluate(() => localStorage.getItem('vorlandine:dev:settings'))).toBeNull();
  expect(errors).toEqual([]);
  await page.close();
});

test('without the fixture flag the built page never falls back to the development host', async () => {
  const page = await served.browser.newPage();
  await page.goto(served.url);
  await page.getByRole('alert').waitFor();
  expect(await page.evaluate(() => typeof window.__vorlandinePeek)).toBe('undefined');
  expect(await page.getByTestId('plays-preview').count()).toBe(0);
  await page.close();
});
