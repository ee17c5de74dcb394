import { expect, test } from 'vitest';
import { pcPage, servedPageAndBrowser } from './harness';

const served = servedPageAndBrowser();

declare global {
  interface Window {
    __vorlandinePeek?: (rel: string) => string | null;
    __vorlandineExternalChange?: (rel: string, content: string) => void;
  }
}

test('the built page on the development host lists the sample plays and opens a script', async () => {
  const { page, errors } = await pcPage(served);
  await page.getByTestId('door-documents').click();
  const rows = page.getByTestId('play-row');
  await rows.first().waitFor();
  expect(await rows.locator('.plays__title').allTextContents()).toEqual(['The Lighthouse', 'The Weight of Water']);

  // An outside change through the window hooks is what the client reads next.
  await page.evaluate(() => window.__vorlandineExternalChange!('The Lighthouse/The Lighthouse.fountain', 'Title: Changed\n\nThe lamp is lit.\n'));
  await page.getByRole('button', { name: 'The Lighthouse', exact: true }).click();
  await page.locator('.play-editor', { hasText: 'The lamp is lit.' }).waitFor();
  // The development host keeps only what changed (the privacy notice shown once, the play last open), never its defaults.
  expect(JSON.parse((await page.evaluate(() => localStorage.getItem('vorlandine:dev:settings'))) ?? 'null')).toEqual({
    privacyNoticeSeen: true,
    lastPlay: expect.any(String),
  });
  expect(errors).toEqual([]);
  await page.close();
});

test('without the fixture flag the built page never falls back to the development host', async () => {
  const page = await served.browser.newPage();
  await page.goto(served.url);
  await page.getByRole('alert').waitFor();
  expect(await page.evaluate(() => typeof window.__vorlandinePeek)).toBe('undefined');
  expect(await page.getByTestId('play-row').count()).toBe(0);
  await page.close();
});
