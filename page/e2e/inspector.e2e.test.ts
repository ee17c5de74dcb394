import { mkdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { describe, expect, test } from 'vitest';
import { inSamplePlay, servedPageAndBrowser } from './harness';

declare global {
  interface Window {
    __vorlandinePeek?: (rel: string) => string | null;
  }
}

const served = servedPageAndBrowser();
const shots = fileURLToPath(new URL('../../build/screenshots/', import.meta.url));
mkdirSync(shots, { recursive: true });

describe('the inspector and the cast in Chromium', () => {
  test('the Scene tab follows the caret, and a note typed before moving on lands on the scene it was typed for', async () => {
    const { page, errors } = await inSamplePlay(served, { width: 1440, height: 900 });
    const peek = (rel: string) => () => page.evaluate((r) => window.__vorlandinePeek!(r) ?? '', rel);
    await page.getByRole('button', { name: 'Show the inspector' }).click();
    const inspector = page.locator('aside.inspector');
    await page.locator('.paneroot .play-editor .pl-dialogue').first().click();
    await expect.poll(() => inspector.locator('.insp__title').textContent()).toMatch(/^the jetty, before dawn$/i);
    await expect(inspector.locator('.insp__label').first().textContent()).resolves.toBe('ACT ONE · Scene 1');
    await expect(inspector.getByRole('textbox', { name: 'Summary' }).inputValue()).resolves.toBe('Mara waits for a boat that is late.');
    await expect(inspector.locator('.capsule--cast').allTextContents()).resolves.toEqual(['JONAH 1', 'MARA 1']);

    await inspector.getByRole('radio', { name: 'Interior' }).click();
    await inspector.getByRole('textbox', { name: 'Notes' }).click();
    await page.keyboard.type('Fog thicker than this.');
    // Straight into the next scene: the field goes before its blur could write.
    await page.locator('.paneroot .play-editor .pl-dialogue', { hasText: 'taken the job inland' }).click();
    await expect.poll(() => inspector.locator('.insp__title').textContent()).toMatch(/^the kitchen, the same morning$/i);
    await expect(inspector.getByRole('textbox', { name: 'Notes' }).inputValue()).resolves.toBe('');
    await expect.poll((peek('The Weight of Water.vorlandine')), { timeout: 10_000 }).toContain('"boardNote": "Fog thicker than this."');

    await page.locator('.paneroot .play-editor .pl-dialogue').first().click();
    await expect.poll(() => inspector.getByRole('textbox', { name: 'Notes' }).inputValue()).toBe('Fog thicker than this.');
    await expect(inspector.getByRole('radio', { name: 'Interior' }).getAttribute('aria-checked')).resolves.toBe('true');
    await page.mouse.move(700, 450);
    await page.screenshot({ path: `${shots}inspector-scene.png` });
    // The page map marks the scene on screen, and only that one.
    await expect(page.locator('.rts__seg.is-here').count()).resolves.toBe(1);
    await page.locator('.rts').screenshot({ path: `${shots}scene-strip.png` });

    await inspector.getByRole('button', { name: 'Show' }).click();
    await expect(inspector.getByRole('tab', { name: 'Comments' }).getAttribute('aria-selected')).resolves.toBe('true');
    expect(errors).toEqual([]);
    await page.close();
  });

  test('the Sheet tab edits a character’s front matter line by line and knows the part', async () => {
    const { page, errors } = await inSamplePlay(served, { width: 1440, height: 900 });
    const peek = (rel: string) => () => page.evaluate((r) => window.__vorlandinePeek!(r) ?? '', rel);
    await page.locator('[data-testid="rail-row"][data-path="Characters/Mara.md"] .rail-row__title').click();
    await page.getByRole('button', { name: 'Show the inspector' }).click();
    const inspector = page.locator('aside.inspector');
    await expect(inspector.getByRole('tab', { name: 'Sheet' }).getAttribute('aria-selected')).resolves.toBe('true');
    await inspector.getByRole('textbox', { name: 'age' }).fill('forties');
    await page.keyboard.press('Enter');
    await expect.poll((peek('Characters/Mara.md')), { timeout: 10_000 }).toMatch(/\nage: forties\n/);
    await inspector.getByRole('button', { name: 'Remove “act-one”' }).click();
    await expect.poll((peek('Characters/Mara.md')), { timeout: 10_000 }).toMatch(/\ntags: \[lead\]\n/);
    await expect(inspector.textContent()).resolves.toMatch(/2 lines · 2 scenes/);
    await expect(peek('Characters/Mara.md')()).resolves.toContain('To keep the ferry running');
    await page.screenshot({ path: `${shots}inspector-sheet.png` });
    await page.emulateMedia({ colorScheme: 'dark' });
    await page.screenshot({ path: `${shots}inspector-sheet-dark.png` });
    await page.emulateMedia({ colorScheme: 'light' });
    await inspector.getByRole('button', { name: 'Show in Cast ↗' }).click();
    await page.locator('.cast').waitFor();
    expect(errors).toEqual([]);
    await page.close();
  });

  test('the cast view lists the parts with their sides, and a double-click on the printed characters page starts editing there', async () => {
    const { page, errors } = await inSamplePlay(served, { width: 1440, height: 900 });
    const sheet = page.locator('.frontsheet[data-front-kind="characters"]');
    await sheet.scrollIntoViewIfNeeded();
    // The sample lists MARA first.
    const line = sheet.locator('[data-front-paragraph="cast-0"]');
    const b = (await line.boundingBox())!;
    await line.dblclick({ position: { x: 5, y: b.height / 2 } });
    const cast = page.locator('.paneroot .cast');
    await cast.waitFor();
    await expect.poll(() => page.evaluate(() => document.activeElement?.getAttribute('aria-label'))).toBe('Description — MARA');
    await expect(page.getByRole('tab', { name: 'Cast' }).getAttribute('aria-selected')).resolves.toBe('true');

    const mara = cast.getByRole('listitem', { name: 'MARA' });
    await expect(mara.textContent()).resolves.toMatch(/2 lines · 2 scenes/);
    await expect(cast.locator('.presence__grid tbody tr').count()).resolves.toBe(2);
    await page.locator('.pane__body').first().evaluate((el) => (el.scrollTop = 0));
    await page.mouse.move(700, 450);
    await page.screenshot({ path: `${shots}cast-view.png` });
    const addCharacter = cast.getByRole('button', { name: 'Add Character' });
    const fill = () => addCharacter.evaluate((e) => getComputedStyle(e).backgroundColor);
    await page.emulateMedia({ colorScheme: 'dark' });
    // The desk colour changes in one frame: no control is caught between the two.
    const atOnce = await fill();
    await page.waitForTimeout(400);
    expect(await fill()).toBe(atOnce);
    await page.screenshot({ path: `${shots}cast-view-dark.png` });
    await page.emulateMedia({ colorScheme: 'light' });
    // The printed page edited here is the script's own from then on.
    const peek = (rel: string) => () => page.evaluate((r) => window.__vorlandinePeek!(r) ?? '', rel);
    await cast.getByRole('group', { name: 'Printed characters page' }).locator('.prose').getByText('JONAH').click();
    await page.keyboard.press('End');
    await page.keyboard.type(' — her brother');
    await expect.poll(peek('The Weight of Water.fountain'), { timeout: 10_000 }).toMatch(/Characters Page Text: ".*JONAH.* — her brother/);
    await mara.getByRole('button', { name: 'Sides (PDF) ↗' }).click();
    await expect.poll(() => page.getByRole('dialog', { name: 'Export PDF' }).textContent(), { timeout: 10_000 }).toContain('MARA sides');
    expect(errors).toEqual([]);
    await page.close();
  });

  test('the title page opens the Opening Pages, which save into the script', async () => {
    const { page, errors } = await inSamplePlay(served, { width: 1440, height: 900 });
    const peek = (rel: string) => () => page.evaluate((r) => window.__vorlandinePeek!(r) ?? '', rel);
    const title = page.locator('.titlesheet');
    await title.scrollIntoViewIfNeeded();
    await title.click();
    const sheet = page.getByRole('dialog', { name: 'Opening Pages' });
    await sheet.waitFor();
    await expect(sheet.getByRole('group', { name: 'Opening notes text' }).textContent()).resolves.toContain('A fishing town on a grey coast');
    await page.keyboard.press('End');
    await page.keyboard.type(', Again');
    await page.screenshot({ path: `${shots}opening-pages.png` });
    await page.keyboard.press('Enter');
    await expect.poll(() => sheet.count()).toBe(0);
    await expect.poll(peek('The Weight of Water.fountain'), { timeout: 10_000 }).toMatch(/^Title: The Weight of Water, Again\n/);
    const script = await peek('The Weight of Water.fountain')();
    expect(script).toContain('Opening Notes: "## Setting');
    expect(script).not.toMatch(/^Setting:/m);
    expect(errors).toEqual([]);
    await page.close();
  });

  test('Play Language… in the document menu saves the play’s language for its script', async () => {
    const { page, errors } = await inSamplePlay(served);
    const peek = (rel: string) => () => page.evaluate((r) => window.__vorlandinePeek!(r) ?? '', rel);
    await page.locator('[data-tutorial="document-menu"]').click();
    await page.getByRole('menuitem', { name: 'Play Language…' }).click();
    const sheet = page.getByRole('dialog', { name: 'Play Language' });
    await sheet.getByRole('textbox', { name: 'Language code' }).fill('en-gb');
    await expect(sheet.textContent()).resolves.toContain('British spelling');
    await sheet.getByRole('button', { name: 'Save' }).click();
    await expect.poll(() => sheet.count()).toBe(0);
    await expect.poll(peek('The Weight of Water.vorlandine'), { timeout: 10_000 }).toContain('"language": "en-GB"');
    expect(errors).toEqual([]);
    await page.close();
  });
});
