import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { strFromU8, unzipSync } from 'fflate';
import { afterAll, expect, test } from 'vitest';
import { pcPage, servedPageAndBrowser } from './harness';

const served = servedPageAndBrowser();
const dir = mkdtempSync(join(tmpdir(), 'vorlandine-exported-'));
afterAll(() => rmSync(dir, { recursive: true, force: true }));

declare global {
  interface Window {
    __vorlandineExternalChange?: (rel: string, content: string) => void;
  }
}

// Latin, Cyrillic and Japanese: the second and third take the fallback faces in a PDF.
const WORDS = ['Lantern', 'harbour', 'Буря', 'приближается', '灯台', '光'];
const SCRIPT = `Title: Three Shores

## The lamp room, night

The Lantern swings over the harbour.

ANNA
Буря приближается.

YUKI
灯台の光が見える。
`;

/** A package's part as text, its markup dropped so runs split across tags read whole. */
const partText = (zip: Uint8Array, part: string) => {
  const files = unzipSync(zip);
  expect(Object.keys(files)).toContain(part);
  return strFromU8(files[part]!).replace(/<[^>]+>/g, '');
};

test('the built page exports a play in three scripts as PDF, .docx and .odt whose bytes hold every word', async () => {
  const { page, errors } = await pcPage(served, { width: 1280, height: 800 });
  await page.getByTestId('door-documents').click();
  await page.getByTestId('play-row').first().waitFor();
  await page.evaluate((text) => window.__vorlandineExternalChange!('The Lighthouse/The Lighthouse.fountain', text), SCRIPT);
  await page.getByRole('button', { name: 'The Lighthouse', exact: true }).click();
  await page.locator('.play-editor', { hasText: '灯台の光が見える。' }).waitFor();

  const exported = async (item: RegExp, label: string): Promise<{ name: string; bytes: Uint8Array; path: string }> => {
    await page.locator('[data-tutorial="document-menu"]').click();
    await page.getByRole('menuitem', { name: item }).click();
    const dialog = page.getByRole('dialog', { name: `Export ${label}` });
    await dialog.locator('.export-sheet').first().waitFor();
    const [download] = await Promise.all([
      page.waitForEvent('download', { timeout: 30_000 }),
      dialog.getByRole('button', { name: `Export ${label}…` }).click(),
    ]);
    const name = download.suggestedFilename();
    const path = join(dir, name);
    await download.saveAs(path);
    await dialog.waitFor({ state: 'detached' });
    return { name, bytes: new Uint8Array(readFileSync(path)), path };
  };

  const pdf = await exported(/^Export PDF/, 'PDF');
  expect(pdf.name).toBe('The Lighthouse.pdf');
  expect(strFromU8(pdf.bytes.subarray(0, 5))).toBe('%PDF-');
  // qpdf exits non-zero on a damaged file; pdftotext reads the letters back through the fonts' maps.
  execFileSync('qpdf', ['--check', pdf.path], { stdio: 'pipe' });
  const text = execFileSync('pdftotext', ['-enc', 'UTF-8', pdf.path, '-'], { encoding: 'utf8' });
  for (const word of WORDS) expect(text).toContain(word);

  for (const [item, label, part] of [
    [/^Export \.docx/, '.docx', 'word/document.xml'],
    [/^Export \.odt/, '.odt', 'content.xml'],
  ] as const) {
    const file = await exported(item, label);
    expect(file.name).toBe(`The Lighthouse${label}`);
    const body = partText(file.bytes, part);
    for (const word of WORDS) expect(body).toContain(word);
  }
  expect(errors).toEqual([]);
  await page.close();
});
