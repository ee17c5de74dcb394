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
  await page.getByTestId('door-folder').click();
  const titles = page.locator('.plays__title');
  await titles.first().waitFor();
  expect(await titles.allTextContents()).toEqual(['The Lighthouse', 'The Weight of Water']);

  // An outside change through the window hooks is what the client reads next.
  await page.evaluate(() => window.__vorlandineExternalChange!('The Lighthouse/The Lighthouse.fountain', 'Title: Changed\n\n## A new room\n'));
  await titles.filter({ hasText: 'The Weight of Water' }).click();
  await page.getByTestId('scene-card').filter({ hasText: 'The jetty, before dawn' }).waitFor();
  await page.getByRole('button', { name: 'All Plays' }).click();
  await titles.filter({ hasText: 'The Lighthouse' }).click();
  await page.getByTestId('scene-card').filter({ hasText: 'A new room' }).waitFor();
  // The only setting the page wrote is that the reports notice was seen.
  expect(await page.evaluate(() => localStorage.getItem('vorlandine:dev:settings'))).toBe('{"privacyNoticeSeen":true}');
  expect(errors).toEqual([]);
  await page.close();
});

test('without the fixture flag the built page never falls back to the development host', async () => {
  const page = await served.browser.newPage();
  await page.goto(served.url);
  await page.getByRole('alert').waitFor();
  expect(await page.evaluate(() => typeof window.__vorlandinePeek)).toBe('undefined');
  expect(await page.getByTestId('workspace-stage').count()).toBe(0);
  await page.close();
});
