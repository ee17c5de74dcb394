import { expect, test } from 'vitest';
import { pcPage, servedPageAndBrowser } from './harness';

const served = servedPageAndBrowser();

declare global {
  interface Window {
    __vorlandineFolderAccess?: () => void;
  }
}

test('a folder access the host could not keep is told, and Try Again clears it', async () => {
  const { page, errors } = await pcPage(served);
  await page.getByTestId('door-documents').click();
  await page.getByTestId('play-row').first().waitFor();
  await page.evaluate(() => window.__vorlandineFolderAccess!());
  await page.getByRole('button', { name: 'Keep Folder Access…' }).click();
  const sheet = page.getByRole('dialog', { name: 'Keep access to your Plays folder' });
  await sheet.getByText('Try saving access again, or choose the folder in Windows’ folder picker.').waitFor();
  await sheet.getByRole('button', { name: 'Try Again' }).click();
  await sheet.waitFor({ state: 'detached' });
  // The announcer's live region says it too; the toast is what the writer sees.
  await page.locator('[data-toast]').getByText('Folder access saved').waitFor();
  expect(errors).toEqual([]);
  await page.close();
});
