import { mkdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import type { Page } from 'playwright-core';
import { describe, expect, test } from 'vitest';
import { inSamplePlay, servedPageAndBrowser } from './harness';
import { docx, iwa, odt, pb, refTo, storage, style, wp, wstyle, zip } from '../src/import/test-support/fixtures';
import { nestedRtf, zipBomb } from '../src/import/test-support/hostile';

const served = servedPageAndBrowser();
const shots = fileURLToPath(new URL('../../build/screenshots/', import.meta.url));
mkdirSync(shots, { recursive: true });

/** Drops files from outside the page onto an element, as a file manager's drag would. */
async function dropFiles(page: Page, selector: string, files: { name: string; text: string }[]) {
  const transfer = await page.evaluateHandle((fs) => {
    const t = new DataTransfer();
    for (const f of fs) t.items.add(new File([f.text], f.name));
    return t;
  }, files);
  for (const type of ['dragenter', 'dragover', 'drop']) await page.dispatchEvent(selector, type, { dataTransfer: transfer });
}

const rows = (page: Page) => page.locator('[data-testid="rail-row"]');

describe('importing into the open play in Chromium', () => {
  test('two drafts dropped on the rail are reviewed one at a time and land in the play', async () => {
    const { page, errors } = await inSamplePlay(served);
    const before = await rows(page).count();
    await dropFiles(page, '[data-testid="binder-rail"] [data-testid="rail-row"] >> nth=0', [
      { name: 'Storm scene.fountain', text: 'INT. LIGHTHOUSE - NIGHT\n\nKEEPER\nThe lamp is out.\n' },
      { name: 'Set notes.md', text: 'The lamp room is *round*.\n' },
    ]);
    const sheet = page.getByRole('dialog', { name: 'Review Your Draft' });
    await expect.poll(() => sheet.locator('.sheet__subtitle').textContent()).toBe('Storm scene.fountain · Fountain · 1 file remaining');
    await page.screenshot({ path: `${shots}import-review.png` });
    await sheet.getByRole('button', { name: 'Add Script' }).click();
    await expect.poll(() => sheet.locator('.sheet__subtitle').textContent()).toBe('Set notes.md · Markdown');
    await expect.poll(() => sheet.locator('.import-note').textContent()).toBe('1 imported. Adds a document to The Weight of Water. Keeps a copy of the original.');
    await sheet.getByRole('button', { name: 'Add Document' }).click();
    await expect.poll(() => page.getByRole('dialog').count()).toBe(0);
    const titles = await rows(page).allTextContents();
    expect(titles.some((t) => t.includes('Storm scene'))).toBe(true);
    expect(titles.some((t) => t.includes('Set notes'))).toBe(true);
    expect(await rows(page).count()).toBeGreaterThan(before);
    // The document opens with its words.
    await rows(page).filter({ hasText: 'Set notes' }).first().click();
    await expect.poll(() => page.locator('.paneroot').textContent()).toContain('The lamp room is round.');
    await page.screenshot({ path: `${shots}import-landed.png` });
    expect(errors).toEqual([]);
    await page.close();
  });

  test("the rail's Import… brings a chosen draft into its folder; the File menu's opens the chooser; twenty-one files are refused", async () => {
    const { page, errors } = await inSamplePlay(served);
    await rows(page).filter({ hasText: 'Tides' }).first().click();
    await page.locator('[data-testid="binder-rail"]').getByRole('button', { name: 'New', exact: true }).click();
    await page.getByRole('menuitem', { name: 'Import…' }).click();
    const sheet = page.getByRole('dialog', { name: /Import a Draft|Review Your Draft/ });
    await expect.poll(() => sheet.locator('.sheet__subtitle').textContent()).toBe('Review your draft before adding it to The Weight of Water.');
    await sheet.locator('input[type=file]').setInputFiles({ name: 'Currents.txt', mimeType: 'text/plain', buffer: Buffer.from('Cold water runs under the jetty.\n') });
    await expect.poll(() => sheet.locator('.sheet__subtitle').textContent()).toBe('Currents.txt · Plain Text');
    await expect.poll(() => sheet.locator('.import-review__where span').first().textContent()).toBe('In The Weight of Water › Research');
    await sheet.getByRole('button', { name: 'Add Document' }).click();
    await expect.poll(() => page.getByRole('dialog').count()).toBe(0);
    await expect.poll(() => page.locator('[data-testid="rail-row"][data-path="Research/Currents.md"]').count()).toBe(1);

    await page.evaluate(() => window.dispatchEvent(new CustomEvent('vorlandine:import-draft')));
    await expect.poll(() => sheet.locator('.sheet__subtitle').textContent()).toBe('Review your draft before adding it to The Weight of Water.');
    await sheet.getByRole('button', { name: 'Cancel' }).click();
    await expect.poll(() => page.getByRole('dialog').count()).toBe(0);
    const many = Array.from({ length: 21 }, (_, i) => ({ name: `d${i}.txt`, text: 'x' }));
    await dropFiles(page, '[data-testid="binder-rail"] [data-testid="rail-row"] >> nth=0', many);
    await expect.poll(() => page.locator('.toast').textContent()).toContain('Choose up to 20 files at a time');
    expect(await page.getByRole('dialog').count()).toBe(0);
    expect(errors).toEqual([]);
    await page.close();
  });
});

describe('reviewing a typed draft in Chromium', () => {
  test('the title block names the script, and cues and speeches come in by their tabs without them', async () => {
    const { page, errors } = await inSamplePlay(served);
    const tabbed = (tabs: number, text: string) => `<w:p><w:r>${'<w:tab/>'.repeat(tabs)}<w:t>${text}</w:t></w:r></w:p>`;
    const blank = '<w:p/>';
    const word = docx(
      [tabbed(5, 'THE LAST BIRTHDAY CARD'), blank, tabbed(6, 'by Wendell Okonjo'), blank, tabbed(0, 'INT. POST OFFICE - DAY'), blank, tabbed(0, 'A queue of six.'), blank, tabbed(4, 'RUTH'), blank, tabbed(2, 'It needs to get there by Friday.'), blank, tabbed(4, 'CLERK'), blank, tabbed(2, 'Where is there?'), blank, tabbed(4, 'RUTH'), blank, tabbed(3, '(beat)'), tabbed(2, 'He moved.'), blank, tabbed(9, 'SMASH CUT TO:')].join(''),
    );
    await page.evaluate(() => window.dispatchEvent(new CustomEvent('vorlandine:import-draft')));
    const sheet = page.getByRole('dialog', { name: /Import a Draft|Review Your Draft/ });
    await sheet.locator('input[type=file]').setInputFiles({ name: 'draft-3-final.docx', mimeType: 'application/octet-stream', buffer: Buffer.from(word) });
    await expect.poll(() => sheet.locator('.sheet__subtitle').textContent()).toBe('draft-3-final.docx · Word');
    expect(await sheet.getByLabel('New script name').inputValue()).toBe('THE LAST BIRTHDAY CARD');
    expect(await sheet.locator('.import-line').count()).toBe(10);
    for (const name of [
      'Paragraph 3, Character, inferred or unrecognized: RUTH',
      'Paragraph 4, Dialogue, inferred or unrecognized: It needs to get there by Friday.',
      'Paragraph 8, Parenthetical, inferred or unrecognized: (beat)',
      'Paragraph 10, Transition, inferred or unrecognized: SMASH CUT TO:',
    ])
      expect(await sheet.getByRole('button', { name }).count()).toBe(1);
    await page.screenshot({ path: `${shots}import-typed-review.png` });
    await sheet.getByRole('button', { name: 'Add Script' }).click();
    await expect.poll(() => page.getByRole('dialog').count()).toBe(0);
    await rows(page).filter({ hasText: 'THE LAST BIRTHDAY CARD' }).first().click();
    await expect.poll(() => page.locator('.paneroot [data-pl="character"]').first().textContent()).toBe('RUTH');
    expect(await page.locator('.paneroot [data-pl="transition"]').first().textContent()).toBe('SMASH CUT TO:');
    expect(errors).toEqual([]);
  });
});

describe('reviewing a Word draft in Chromium', () => {
  test('the review lists every paragraph with its element, and the corrections change what the script holds', async () => {
    const { page, errors } = await inSamplePlay(served);
    const styles = wstyle('Cue', 'Character') + wstyle('Speech', 'Dialogue');
    const word = docx([wp('Cue', 'KEEPER'), wp('Speech', 'The lamp is out.'), wp(null, 'Thunder.'), wp(null, 'LIGHTS DOWN')].join(''), { styles, core: 'Storm' });
    await page.evaluate(() => window.dispatchEvent(new CustomEvent('vorlandine:import-draft')));
    const sheet = page.getByRole('dialog', { name: /Import a Draft|Review Your Draft/ });
    await sheet.locator('input[type=file]').setInputFiles({ name: 'Storm.docx', mimeType: 'application/octet-stream', buffer: Buffer.from(word) });
    await expect.poll(() => sheet.locator('.sheet__subtitle').textContent()).toBe('Storm.docx · Word');
    expect(await sheet.locator('.import-line').count()).toBe(4);
    expect(await sheet.getByRole('button', { name: 'Paragraph 1, Character: KEEPER' }).count()).toBe(1);
    await sheet.getByRole('button', { name: 'Paragraph 3, Dialogue, inferred or unrecognized: Thunder.' }).click();
    await sheet.getByRole('button', { name: /^Element/ }).click();
    await page.getByRole('menuitemradio', { name: 'Centered' }).click();
    await sheet.getByRole('button', { name: 'Paragraph 4, Stage Direction, inferred or unrecognized: LIGHTS DOWN' }).click();
    await sheet.getByRole('button', { name: /^Element/ }).click();
    await page.getByRole('menuitemradio', { name: 'Transition' }).click();
    await expect.poll(() => sheet.locator('.import-review__summary').textContent()).toBe('4 paragraphs · 0 scene headings · 1 character · All elements come from the source or your choices');
    await page.screenshot({ path: `${shots}import-word-review.png` });
    await sheet.getByRole('button', { name: 'Add Script' }).click();
    await expect.poll(() => page.getByRole('dialog').count()).toBe(0);
    await rows(page).filter({ hasText: 'Storm' }).first().click();
    await expect.poll(() => page.locator('.paneroot [data-pl="centered"]').textContent()).toBe('Thunder.');
    expect(await page.locator('.paneroot [data-pl="transition"]').textContent()).toBe('LIGHTS DOWN');
    expect(await page.locator('.paneroot [data-pl="character"]').first().textContent()).toBe('KEEPER');
    expect(errors).toEqual([]);
    await page.close();
  });

  test.each([
    ['a zip bomb', 'Bomb.docx', () => zipBomb(40_000_000, 1000), 'This archive expands beyond the import limit. Export a smaller document.'],
    ['100,000 nested RTF groups', 'Deep.rtf', () => nestedRtf(100_000), 'This RTF is too deeply nested. Export as Word or plain text.'],
  ])('%s is refused in its words on a reader of its own, and the page takes the next file', async (_c, name, make, words) => {
    const { page, errors } = await inSamplePlay(served);
    // What the page hands its readers is noted: the file must go to a reader, never be read on the page's thread.
    await page.evaluate(() => {
      const w = window as unknown as { handed: string[]; Worker: typeof Worker };
      const Base = w.Worker;
      w.handed = [];
      w.Worker = class extends Base {
        constructor(url: string | URL, options?: WorkerOptions) {
          super(url, options);
          if (!String(url).includes('reader.worker')) return;
          const post = this.postMessage.bind(this);
          this.postMessage = (message: unknown, ...rest: never[]) => {
            w.handed.push((message as { name?: string })?.name ?? '');
            post(message, ...rest);
          };
        }
      };
    });
    await page.evaluate(() => window.dispatchEvent(new CustomEvent('vorlandine:import-draft')));
    const sheet = page.getByRole('dialog', { name: /Import a Draft|Review Your Draft/ });
    await sheet.locator('input[type=file]').setInputFiles({ name, mimeType: 'application/octet-stream', buffer: Buffer.from(make()) });
    await expect.poll(() => sheet.locator('.import-alert').textContent()).toBe(`About “${name}”${words}`);
    expect(await page.evaluate(() => (window as unknown as { handed: string[] }).handed)).toEqual([name]);
    // The page answers: the chooser is offered again and takes the next file.
    await sheet.locator('input[type=file]').setInputFiles({ name: 'Next.txt', mimeType: 'text/plain', buffer: Buffer.from('Words.\n') });
    await expect.poll(() => sheet.locator('.sheet__subtitle').textContent()).toBe('Next.txt · Plain Text');
    expect(errors).toEqual([]);
    await page.close();
  });
});

const pages = () =>
  zip({
    'Index/Document.iwa': iwa([
      [1, 10000, pb([[4, refTo(2)]])],
      [2, 2001, storage('THE PILOT\nA boat comes in.', { para: [[0, 3], [10, 4]] })],
      [3, 2022, style('Character')],
      [4, 2022, style('Action')],
    ]),
  });

describe('every kind the import reads directly', () => {
  test.each([
    ['Pilot.docx', 'Word', () => docx(wp('Cue', 'THE PILOT') + wp(null, 'A boat comes in.'), { styles: wstyle('Cue', 'Character') })],
    ['Pilot.odt', 'OpenDocument', () => odt('<text:p text:style-name="Cue">THE PILOT</text:p><text:p>A boat comes in.</text:p>', '<style:style style:name="Cue" style:display-name="Character"/>')],
    ['Pilot.pages', 'Pages', pages],
    ['Pilot.rtf', 'Rich Text', () => new TextEncoder().encode('{\\rtf1\\ansi{\\stylesheet{\\s1 Character;}}\\pard\\s1 THE PILOT\\par\\pard A boat comes in.\\par}')],
    ['Pilot.fdx', 'Final Draft', () => new TextEncoder().encode('<FinalDraft><Content><Paragraph Type="Character"><Text>THE PILOT</Text></Paragraph><Paragraph Type="Action"><Text>A boat comes in.</Text></Paragraph></Content></FinalDraft>')],
    ['Pilot.spmd', 'Fountain', () => new TextEncoder().encode('THE PILOT\nHello.\n\nA boat comes in.\n')],
  ])('%s is read as %s and lands in the play as a script', async (name, format, make) => {
    const { page, errors } = await inSamplePlay(served);
    await page.evaluate(() => window.dispatchEvent(new CustomEvent('vorlandine:import-draft')));
    const sheet = page.getByRole('dialog', { name: /Import a Draft|Review Your Draft/ });
    await sheet.locator('input[type=file]').setInputFiles({ name, mimeType: 'application/octet-stream', buffer: Buffer.from(make()) });
    await expect.poll(() => sheet.locator('.sheet__subtitle').textContent()).toBe(`${name} · ${format}`);
    expect(await sheet.locator('.import-line').first().textContent()).toContain('THE PILOT');
    await sheet.getByRole('button', { name: 'Add as' }).click();
    await page.getByRole('menuitemradio', { name: 'New Script' }).click();
    await sheet.getByRole('button', { name: 'Add Script' }).click();
    await expect.poll(() => page.getByRole('dialog').count()).toBe(0);
    expect((await rows(page).allTextContents()).some((t) => t.includes('Pilot'))).toBe(true);
    expect(errors).toEqual([]);
    await page.close();
  });
});
