// The play editor in Chromium with real key presses, on a test page of its own.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { serveDevPage } from './gallery-server';
import { launchChromium } from './harness';

const screenshots = fileURLToPath(new URL('../../build/screenshots/', import.meta.url));

let server: Awaited<ReturnType<typeof serveDevPage>>;
let browser: Browser;

beforeAll(async () => {
  server = await serveDevPage('e2e/editor/index.html');
  browser = await launchChromium();
  // The development server compiles the page and its packages on the first visit.
  const first = await browser.newPage();
  await first.goto(server.url);
  await first.waitForSelector('.play-editor', { timeout: 120_000 });
  await first.close();
}, 180_000);
afterAll(async () => {
  await browser?.close();
  await server?.close();
});

async function open(query = ''): Promise<Page> {
  const page = await browser.newPage({ viewport: { width: 1180, height: 900 } });
  await page.goto(`${server.url}?${query}`);
  await page.waitForSelector('.play-editor', { timeout: 30_000 });
  await page.evaluate(() => localStorage.setItem('vorlandine:sawFirstRun', '1'));
  return page;
}

type Blocks = [string, string, Record<string, unknown>][];
const blocks = (page: Page): Promise<Blocks> =>
  page.evaluate(() => {
    const out: [string, string, Record<string, unknown>][] = [];
    (window as any).__editor.view.state.doc.forEach((b: any) => out.push([b.type.name, b.textContent, { ...b.attrs }]));
    return out;
  });

describe('the play editor in Chromium', () => {
  test('a scene typed from an empty script writes Fountain that reads back equal', async () => {
    const page = await open('paged=1');
    await page.click('.play-editor');
    const k = page.keyboard;
    await k.type('int. kitchen - night');
    await k.press('Enter');
    await k.type('Mara waits by the window.');
    await k.press('Enter');
    // An empty line: Enter opens the element menu on Character, and Enter takes it.
    await k.press('Enter');
    await page.waitForSelector('.pl-elementmenu:not([hidden])');
    await k.press('Enter');
    await k.type('MA');
    await page.waitForSelector('.pl-autocomplete:not([hidden])');
    expect(await page.locator('.pl-autocomplete__item').allTextContents()).toEqual(['MARA', 'MARGARET']);
    await k.press('Enter');
    await k.press('Enter');
    await k.type('(');
    await k.type('quietly');
    await k.press('Enter');
    await k.type('The tide is turning.');
    // A comment typed by closing it: the brackets are never stored.
    await k.type('[[softer]]');
    await k.press('Enter');
    await k.press('Enter');
    await page.waitForSelector('.pl-elementmenu:not([hidden])');
    await k.press('Enter');
    await k.type('ivo ^');
    await k.press('Enter');
    await k.type('Let it turn.');
    await k.press('Enter');
    await k.type('CUT TO:');
    await k.press('Enter');

    const typed = await blocks(page);
    expect(typed.map(([t, text]) => [t, text])).toEqual([
      ['sceneHeading', 'int. kitchen - night'],
      ['action', 'Mara waits by the window.'],
      ['character', 'MARA'],
      ['parenthetical', 'quietly'],
      ['dialogue', 'The tide is turning.softer'],
      ['character', 'IVO'],
      ['dialogue', 'Let it turn.'],
      ['transition', 'CUT TO:'],
      ['scene', ''],
    ]);
    expect(typed[5]![2].dual).toBe(true);

    const trip = await page.evaluate(() => (window as any).__editor.roundTrip());
    expect(trip.fountain).toContain('MARA\n(quietly)\nThe tide is turning.[[softer]]');
    expect(trip.fountain).toContain('IVO ^');
    expect(trip.back).toEqual(trip.doc);
    expect(trip.equal).toBe(true);
    await page.close();
  });

  test('the words typed after the element menu makes a comment are the comment, on the sheet and in the file', async () => {
    const page = await open('paged=1');
    await page.evaluate(() => (window as any).__editor.load('INT. PIER\n\nThe water rises.\n'));
    await page.click('.play-editor');
    const k = page.keyboard;
    await k.press('Control+End');
    await k.press('Enter');
    await k.press(';');
    await page.waitForSelector('.pl-elementmenu:not([hidden])');
    await k.press('n');
    await k.type('softer light');
    // The line being typed shows, page view or not; a line of comments alone hides once left.
    expect(await page.locator('.play-editor .pl-note').last().isVisible()).toBe(true);
    await k.press('Control+End');
    await k.press('Enter');
    await k.press('Tab');
    await page.waitForSelector('.pl-elementmenu:not([hidden])');
    await k.type('nell');
    const fountain: string = await page.evaluate(() => (window as any).__editor.roundTrip().fountain);
    expect(fountain).toContain('The water rises.\n\n[[softer light]]\n\n[[ell]]');
    await k.press('Control+Home');
    expect(await page.locator('.play-editor .pl-note:visible').count()).toBe(0);
    await page.close();
  });

  test('Tab on an empty speech line opens the element menu at the parenthetical it made, not at the window corner', async () => {
    const page = await open('paged=1');
    await page.evaluate(() => (window as any).__editor.load('INT. PIER\n\nThe water rises.\n'));
    await page.click('.play-editor');
    const k = page.keyboard;
    await k.press('Control+End');
    await k.press('Enter');
    await k.type('IVO');
    await k.press('Enter');
    await k.press('Tab');
    await page.waitForSelector('.pl-elementmenu:not([hidden])');
    const at = await page.evaluate(() => {
      const box = (sel: string) => document.querySelector(sel)!.getBoundingClientRect();
      const m = box('.pl-elementmenu');
      const p = box('.play-editor .pl-parenthetical');
      return { dx: Math.abs(m.left - p.left), below: m.top - p.bottom, above: p.top - m.bottom };
    });
    expect(at.dx).toBeLessThan(16);
    expect(Math.min(Math.abs(at.below), Math.abs(at.above))).toBeLessThan(16);
    // The hint under the rows: apart from the last one, its text inset as theirs is, in smaller
    // type, and wrapped to their width rather than widening the menu to its one long line.
    const hint = await page.evaluate(() => {
      const rows = [...document.querySelectorAll<HTMLElement>('.pl-elementmenu__item')];
      const h = document.querySelector<HTMLElement>('.pl-elementmenu__hint')!;
      const text = (e: HTMLElement) => {
        const r = document.createRange();
        r.selectNodeContents(e);
        return r.getBoundingClientRect();
      };
      const widest = Math.max(...rows.map((r) => text(r).right - r.getBoundingClientRect().left + parseFloat(getComputedStyle(r).paddingRight)));
      return {
        gap: h.getBoundingClientRect().top - rows.at(-1)!.getBoundingClientRect().bottom,
        inset: text(h).left - text(rows[0]!).left,
        smaller: parseFloat(getComputedStyle(h).fontSize) < parseFloat(getComputedStyle(rows[0]!).fontSize),
        spare: rows[0]!.getBoundingClientRect().width - widest,
        overflows: h.scrollWidth > h.clientWidth,
      };
    });
    expect(hint.gap).toBeGreaterThanOrEqual(4);
    expect(Math.abs(hint.inset)).toBeLessThan(2);
    expect(hint.smaller).toBe(true);
    expect(hint.spare).toBeLessThan(2);
    expect(hint.overflows).toBe(false);
    await page.close();
  });

  test('a title page put in front of the play leaves the line being typed where it was in the window', async () => {
    const page = await open('paged=1');
    const speech = Array.from({ length: 40 }, (_, i) => `MARA\nLine ${i} of the speech.\n`).join('\n');
    await page.evaluate((text) => (window as any).__editor.load(text), `Title: The Clock\nAuthor: Ivo\n\nINT. PIER\n\n${speech}`);
    // As in WebKit, which anchors no scroll.
    await page.evaluate(() => ((document.querySelector('.pane__body') as HTMLElement).style.overflowAnchor = 'none'));
    const titled = await page.evaluate(() => (window as any).__editor.frontMatter);
    await page.evaluate(() => (window as any).__editor.setFrontMatter({}));
    await page.getByText('Line 30 of the speech.').click();
    const caretTop = () => page.evaluate(() => document.querySelector('.play-editor .pm-caret-block')!.getBoundingClientRect().top);
    const before = await caretTop();
    await page.evaluate((fm) => (window as any).__editor.setFrontMatter(fm), titled);
    await page.waitForSelector('.play-editor .titlesheet');
    expect(Math.abs((await caretTop()) - before)).toBeLessThan(2);
    await page.close();
  });

  test('find opens over the script with Ctrl+F, counts, steps and closes with Escape', async () => {
    const page = await open('paged=1');
    await page.evaluate(() => (window as any).__editor.load('INT. PIER\n\nThe water rises.\n\nMARA\nWater, water.\n'));
    await page.click('.play-editor');
    await page.keyboard.press('Control+f');
    const field = page.getByRole('textbox', { name: 'Find', exact: true });
    await field.waitFor();
    await page.keyboard.type('water');
    await expect.poll(() => page.locator('.findbar__count').textContent()).toBe('1 / 3');
    await page.keyboard.press('Enter');
    await expect.poll(() => page.locator('.findbar__count').textContent()).toBe('2 / 3');
    expect(await page.locator('.pl-find').count()).toBe(3);
    await page.keyboard.press('Escape');
    await page.locator('.findbar').waitFor({ state: 'detached' });
    expect(await page.locator('.pl-find').count()).toBe(0);
    expect(await page.evaluate(() => document.activeElement?.classList.contains('play-editor'))).toBe(true);
    await page.close();
  });

  test.each(['light', 'dark'])('the character list draws its highlighted row inside its box (%s desk)', async (theme) => {
    const page = await open(`paged=1&theme=${theme}`);
    await page.evaluate(() => (window as any).__editor.load('INT. PIER\n\nMARA\nThe tide.\n\nMARGARET\nIt turns.\n\nThe boat waits.\n'));
    await page.click('.pl-action >> nth=-1');
    await page.keyboard.press('End');
    await page.keyboard.press('Enter');
    await page.keyboard.press('Enter');
    await page.waitForSelector('.pl-elementmenu:not([hidden])');
    await page.keyboard.press('Enter');
    await page.keyboard.type('MA');
    await page.waitForSelector('.pl-autocomplete:not([hidden]) .is-sel');
    const boxes = await page.evaluate(() => {
      const list = document.querySelector('.pl-autocomplete') as HTMLElement;
      const inner = list.getBoundingClientRect();
      const pad = parseFloat(getComputedStyle(list).paddingRight);
      return { right: inner.right - pad, rows: [...list.querySelectorAll('.pl-autocomplete__item')].map((r) => r.getBoundingClientRect().right) };
    });
    for (const right of boxes.rows) expect(right).toBeLessThanOrEqual(boxes.right + 0.5);
    mkdirSync(screenshots, { recursive: true });
    await page.screenshot({ path: join(screenshots, `character-list-${theme}.png`) });
    await page.close();
  });

  test('a right click on an ordinary word leaves the system its menu of Cut, Copy and Paste', async () => {
    const page = await open('paged=1');
    await page.evaluate(() => (window as any).__editor.load('INT. PIER\n\nThe water rises.\n'));
    const word = page.locator('.pl-action', { hasText: 'The water rises.' });
    const kept = await word.evaluate((el) => {
      const box = el.getBoundingClientRect();
      const e = new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: box.left + 10, clientY: box.top + box.height / 2, button: 2 });
      el.dispatchEvent(e);
      return !e.defaultPrevented;
    });
    expect(kept).toBe(true);
    await page.close();
  });

  test('Replace All that spends every match keeps the keys in the bar: Escape goes back to the script and Ctrl+Z takes it back', async () => {
    const page = await open('paged=1');
    await page.evaluate(() => (window as any).__editor.load('INT. PIER\n\nThe water rises.\n\nMARA\nWater, water.\n'));
    await page.click('.play-editor');
    await page.keyboard.press('Control+h');
    await page.getByRole('textbox', { name: 'Find', exact: true }).waitFor();
    await page.keyboard.type('water');
    await expect.poll(() => page.locator('.findbar__count').textContent()).toBe('1 / 3');
    await page.getByRole('textbox', { name: 'Replace with' }).fill('tide');
    await page.getByRole('button', { name: 'Replace All' }).click();
    await expect.poll(() => page.locator('.findbar__count').textContent()).toBe('No matches');
    expect(await page.locator('.findbar__done').textContent()).toBe('Replaced 3 matches.');
    expect(await page.evaluate(() => document.activeElement?.getAttribute('aria-label'))).toBe('Replace with');
    await page.keyboard.press('Escape');
    await page.locator('.findbar').waitFor({ state: 'detached' });
    await page.keyboard.press('Control+z');
    expect((await blocks(page)).map((b) => b[1])).toEqual(['INT. PIER', 'The water rises.', 'MARA', 'Water, water.']);
    await page.close();
  });

  test('the find bar stays at the top of the pane, opening it moves nothing, and each match is brought into sight', async () => {
    const page = await open('paged=1');
    const lines = Array.from({ length: 160 }, (_, i) => (i === 70 || i === 140 ? `The lantern swings, line ${i}.` : `The tide, line ${i}.`));
    await page.evaluate((text) => (window as any).__editor.load(text), `INT. PIER - NIGHT\n\n${lines.join('\n\n')}\n`);
    await page.click('.pl-action >> nth=5');
    const scroller = () =>
      page.evaluate(() => {
        let e = document.querySelector('.play-editor') as HTMLElement | null;
        while (e && !(getComputedStyle(e).overflowY === 'auto' && e.scrollHeight > e.clientHeight)) e = e.parentElement;
        const el = e ?? document.scrollingElement!;
        return { top: el.scrollTop, boxTop: el === document.scrollingElement ? 0 : el.getBoundingClientRect().top, boxBottom: el === document.scrollingElement ? innerHeight : el.getBoundingClientRect().bottom };
      });
    const at = await scroller();
    await page.keyboard.press('Control+f');
    await page.getByRole('textbox', { name: 'Find', exact: true }).waitFor();
    expect((await scroller()).top).toBe(at.top);
    const inSight = async () => {
      const box = await scroller();
      const r = await page.evaluate(() => document.querySelector('.pl-find--current')!.getBoundingClientRect().toJSON());
      const bar = await page.evaluate(() => document.querySelector('.elementbar')!.getBoundingClientRect().bottom);
      const find = await page.evaluate(() => document.querySelector('.findbar')!.getBoundingClientRect().top);
      return r.top >= bar && r.bottom <= box.boxBottom && Math.abs(find - box.boxTop) < 1;
    };
    await page.keyboard.type('lantern');
    await expect.poll(() => page.locator('.findbar__count').textContent()).toBe('1 / 2');
    await expect.poll(inSight).toBe(true);
    await page.keyboard.press('Enter');
    await expect.poll(() => page.locator('.findbar__count').textContent()).toBe('2 / 2');
    await expect.poll(inSight).toBe(true);
    await page.close();
  });

  test('the typed line stays clear of the page map below and the element bar above', async () => {
    const page = await open('paged=1&map=1');
    await page.evaluate(() => (window as any).__editor.load(`INT. PIER - NIGHT\n\n${Array.from({ length: 8 }, (_, i) => `Line ${i}.`).join('\n\n')}\n`));
    await page.click('.pl-action >> nth=-1');
    await page.keyboard.press('End');
    const caret = () => page.evaluate(() => (window as any).__editor.view.coordsAtPos((window as any).__editor.view.state.selection.head) as { top: number; bottom: number });
    const edge = (selector: string, side: 'top' | 'bottom') => page.evaluate(([s, k]) => document.querySelector(s!)!.getBoundingClientRect()[k as 'top' | 'bottom'], [selector, side]);
    for (let i = 0; i < 60; i++) {
      await page.keyboard.press('Enter');
      await page.keyboard.type('More.');
    }
    await page.locator('.rts').waitFor();
    expect((await caret()).bottom).toBeLessThanOrEqual(await edge('.rts', 'top'));
    // A song ended on the last line: the stage direction it becomes stands lower than the verse did.
    await page.keyboard.press('Enter');
    await page.keyboard.press('Control+Shift+L');
    await page.keyboard.type('Over water.');
    await page.keyboard.press('Enter');
    await page.keyboard.press('Enter');
    await page.waitForSelector('.pl-elementmenu:not([hidden])');
    await page.keyboard.press('Escape');
    expect((await blocks(page)).at(-1)![0]).toBe('action');
    expect((await caret()).bottom).toBeLessThanOrEqual(await edge('.rts', 'top'));
    for (let i = 0; i < 90; i++) await page.keyboard.press('ArrowUp');
    expect((await caret()).top).toBeGreaterThanOrEqual(await edge('.elementbar', 'bottom'));
    await page.close();
  });

  test('a comment gets a card on the desk beside its words, never over them; a narrow desk has none', async () => {
    const page = await open('paged=1');
    await page.evaluate(() => (window as any).__editor.load('INT. PIER\n\nThe water rises.\n\nMARA\nWater, water.[[<img src=x onerror=alert(1)> too much?]]\n'));
    const card = page.locator('.comment-card');
    await card.waitFor();
    expect(await card.locator('.cthread__body').textContent()).toBe('<img src=x onerror=alert(1)> too much?');
    expect(await page.locator('.editor-surface img').count()).toBe(0);
    expect(await page.locator('.editor-surface').getAttribute('class')).toContain('comments-shown');
    const words = (await page.locator('.play-editor').boundingBox())!;
    const box = (await card.boundingBox())!;
    const line = (await page.locator('.pl-dialogue').boundingBox())!;
    expect(box.x).toBeGreaterThanOrEqual(words.x + words.width);
    expect(box.x + box.width).toBeLessThanOrEqual(1180);
    expect(Math.abs(box.y - line.y)).toBeLessThan(2);
    await page.setViewportSize({ width: 900, height: 900 });
    await card.waitFor({ state: 'detached' });
    expect(await page.locator('.editor-surface').getAttribute('class')).not.toContain('comments-shown');
    await page.close();
  });

  test('after typing above them, the cards follow their lines and a press or a Resolve acts on its own comment', async () => {
    const page = await open('paged=1');
    await page.evaluate(() => (window as any).__editor.load('INT. PIER\n\nThe water rises.\n\nMARA\nWater, water.[[first note]]\n\nThey wait.\n\nThe boats come in.\n\nThe gulls go.\n\nIVO\nLand.[[second note]]\n'));
    const cards = page.locator('.comment-card');
    await cards.nth(1).waitFor();
    await page.click('.pl-action');
    await page.keyboard.press('End');
    for (let i = 0; i < 4; i++) {
      await page.keyboard.press('Enter');
      await page.keyboard.type('It rises more.');
    }
    const lines = page.locator('.pl-dialogue');
    for (const i of [0, 1]) {
      await page.waitForFunction(
        (n) => {
          const card = document.querySelectorAll('.comment-card')[n]!.getBoundingClientRect();
          const line = document.querySelectorAll('.pl-dialogue')[n]!.getBoundingClientRect();
          return Math.abs(card.top - line.top) < 2;
        },
        i,
      );
    }
    expect(await lines.count()).toBe(2);
    const second = cards.filter({ hasText: 'second note' });
    await second.locator('.cthread__author').click();
    await page.waitForSelector('.comment-card.is-active');
    expect(await page.locator('.comment-card.is-active .cthread__body').textContent()).toBe('second note');
    await page.keyboard.press('Escape');
    await page.click('.pl-action >> nth=-1');
    await page.keyboard.press('End');
    await page.keyboard.press('Enter');
    await page.keyboard.type('Still.');
    await cards.filter({ hasText: 'first note' }).hover();
    await cards.filter({ hasText: 'first note' }).getByRole('button', { name: 'Resolve comment' }).hover();
    await page.waitForSelector('.comment-card.is-doomed');
    expect(await page.locator('.comment-card.is-doomed .cthread__body').textContent()).toBe('first note');
    await page.close();
  });

  test('narrowing the pane folds the element bar step by step; the page count stays', async () => {
    const page = await open('paged=1');
    await page.evaluate(() => (window as any).__editor.load('INT. PIER\n\nThe water rises.\n'));
    await page.evaluate(() => (window as any).__editor.relayout());
    const fits: string[] = [];
    for (const width of [1180, 640, 520, 440, 380, 330]) {
      await page.setViewportSize({ width, height: 600 });
      await page.waitForTimeout(150);
      fits.push((await page.locator('.elementbar').getAttribute('data-fit')) ?? '');
      const bar = await page.locator('.elementbar').boundingBox();
      const count = await page.locator('.elementbar__pages').boundingBox();
      expect(count && bar && count.x + count.width <= bar.x + bar.width + 0.5).toBe(true);
    }
    expect(fits[0]).toBe('');
    // Each narrower pane takes a fit at least as terse as the one before.
    const order = ['', 'terse', 'terse icons', 'terse icons fold-comments', 'terse icons fold-comments fold-breaks', 'terse icons fold-comments fold-breaks fold-marks'];
    const ranks = fits.map((f) => order.indexOf(f));
    expect(ranks.every((r, i) => r >= 0 && (i === 0 || r >= ranks[i - 1]!))).toBe(true);
    expect(ranks[ranks.length - 1]).toBeGreaterThanOrEqual(3);
    await page.close();
  });
});

const SAMPLE = [
  'Title: The Tide Table',
  'Author: A. Writer',
  '',
  '# ACT ONE',
  '',
  '## SCENE 1',
  '',
  'INT. THE HARBOUR WALL - DUSK',
  '',
  'Gulls. A bench. MARA, sixty, sits with a thermos and a tide table folded small.',
  '',
  'IVO, her brother, comes along the wall with a bag of chips.',
  '',
  'IVO',
  'You said six.',
  '',
  'MARA',
  '(not looking up)',
  'I said the tide would turn at six. I never said I would be here to see it.[[Sam: too early for the tide? check the table]]',
  '',
  'IVO',
  'You are here.',
  '',
  'MARA',
  'I am early. There is a difference, and you have never once understood it.',
  '',
  ...Array.from({ length: 9 }, (_, i) => [
    i % 2 ? 'IVO' : 'MARA',
    'The water does not care who is early. '.repeat(3 + (i % 4)).trim(),
    '',
  ]).flat(),
  'MARA',
  'Then sit.',
  '',
  'IVO ^',
  'Then shift.',
  '',
  'They sit. The light goes.',
  '',
  'MARA',
  ...Array.from({ length: 14 }, (_, i) => `And the boats come in, line ${i + 1}, one by one, and nobody waves.`),
  '',
  'BLACKOUT.',
  '',
].join('\n');

describe('screenshots of the editor', () => {
  test('both desk colours in two formats, at the top of the play and at a page turn', async () => {
    mkdirSync(screenshots, { recursive: true });
    for (const format of ['dg-modern', 'stage-us-modern']) {
      for (const theme of ['light', 'dark']) {
        const page = await open(`paged=1&theme=${theme}&format=${format}`);
        await page.evaluate((text) => {
          const e = (window as any).__editor;
          e.load(text);
          e.relayout();
        }, SAMPLE);
        await page.waitForSelector('.pgchrome__band');
        await page.evaluate(() => document.fonts.ready);
        await page.evaluate(() => (window as any).__editor.view.focus());
        const scrollToBand = (k: number, below: number) =>
          page.evaluate(
            ([k, below]) => {
              const band = document.querySelectorAll('.pgchrome__band')[k]!;
              const scroller = document.querySelector('.pane__body')!;
              scroller.scrollTop += band.getBoundingClientRect().top - below;
            },
            [k, below] as const,
          );
        // Every sheet the editor draws is as tall as the format's page: the words wrap and
        // space as the engine laid them out.
        // Measured with each sheet on screen: away from it the browser need not lay the words out.
        const sheets = await page.evaluate(async () => {
          const scroller = document.querySelector('.pane__body')!;
          const bands = () => [...document.querySelectorAll('.pgchrome__band')];
          const frame = () => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
          const band = bands()[0]!.getBoundingClientRect().height;
          const gaps: number[] = [];
          for (let k = 1; k < bands().length; k++) {
            scroller.scrollTop += bands()[k]!.getBoundingClientRect().top - 450;
            await frame();
            gaps.push(bands()[k]!.getBoundingClientRect().top - bands()[k - 1]!.getBoundingClientRect().top - band);
          }
          const vars = getComputedStyle(document.querySelector('.editor-surface')!);
          const perInch = document.querySelector('.play-page')!.getBoundingClientRect().width / parseFloat(vars.getPropertyValue('--fmt-page-width'));
          scroller.scrollTop = 0;
          await frame();
          return { gaps, page: perInch * parseFloat(vars.getPropertyValue('--fmt-page-height')) };
        });
        expect(sheets.gaps.length).toBeGreaterThan(1);
        for (const gap of sheets.gaps) expect(Math.abs(gap - sheets.page)).toBeLessThan(1.5);
        await page.screenshot({ path: join(screenshots, `editor-${format}-${theme}-title.png`) });
        await scrollToBand(0, 60);
        await page.screenshot({ path: join(screenshots, `editor-${format}-${theme}.png`) });
        await scrollToBand(1, 420);
        await page.screenshot({ path: join(screenshots, `editor-${format}-${theme}-turn.png`) });
        await page.close();
      }
    }
  });
});

describe('opening a long play', () => {
  const LONG = Array.from({ length: 400 }, (_, i) => `INT. ROOM ${i + 1} - DAY\n\nMara waits by the window, counting the boats as they come in.\n\nMARA\nThe tide is late tonight.\n`).join('\n');

  test('shows its first pages at once, takes keys there, then the rest: no word is lost and the page count is the whole play’s throughout', async () => {
    mkdirSync(screenshots, { recursive: true });
    const page = await open('paged=1&hold=1');
    const pending = () => page.evaluate(() => (window as any).__editor.loadPending() as boolean);
    await page.evaluate((text) => (window as any).__editor.load(text), LONG);
    await page.waitForSelector('.pgchrome__band');
    await page.evaluate(() => document.fonts.ready);
    expect(await pending()).toBe(true);
    await page.screenshot({ path: join(screenshots, 'editor-opening-first-page.png') });
    const firstPages = await page.evaluate(() => (window as any).__editor.pageCount() as number);

    await page.locator('.play-editor').getByText('Mara waits by the window', { exact: false }).first().click();
    await page.keyboard.press('End');
    await page.keyboard.type(' Still.');
    expect(await pending()).toBe(true);
    await page.evaluate(() => (window as any).__releaseIdle());
    await page.waitForFunction(() => !(window as any).__editor.loadPending(), null, { timeout: 30_000 });
    await page.evaluate(() => (window as any).__editor.relayout());

    const out = await page.evaluate(() => ({ fountain: (window as any).__editor.fountain() as string, edits: (window as any).__editor.edits as number, pages: (window as any).__editor.pageCount() as number }));
    expect(out.fountain).toContain('counting the boats as they come in. Still.');
    expect(out.fountain.split('INT. ROOM ').length - 1).toBe(400);
    expect(out.edits).toBe(' Still.'.length);
    expect(out.pages).toBe(firstPages);
    await page.close();
  });

  test('has every face of the script font ready before a play comes: its first page shows its bold and italic words', async () => {
    const page = await open('paged=1');
    const faces = () =>
      page.evaluate(() =>
        [...(document.fonts as unknown as Iterable<FontFace>)]
          .filter((f) => f.family.replace(/["']/g, '') === 'Courier Prime')
          .map((f) => `${f.style} ${f.weight} ${f.status}`)
          .sort(),
      );
    await page.waitForFunction(() => document.fonts.status === 'loaded');
    expect(await faces()).toEqual(['italic 400 loaded', 'italic 700 loaded', 'normal 400 loaded', 'normal 700 loaded']);
    await page.close();
  });
});
