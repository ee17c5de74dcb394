// The guide's readings of the window against real boxes in Chromium: which controls count as on
// screen, the band a pane shows, the card placed beside a real target, and the window facts.
import { mkdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, expect, test } from 'vitest';
import { serveDevPage } from './gallery-server';
import { launchChromium } from './harness';

type Api = {
  placeCard: typeof import('../src/tutorial/place').placeCard;
  resolveTarget: typeof import('../src/tutorial/targets').resolveTarget;
  viewOf: typeof import('../src/tutorial/targets').viewOf;
  readUi: typeof import('../src/tutorial/ui-facts').readUi;
  editor: import('prosemirror-view').EditorView;
  showGhost: typeof import('../src/tutorial/ghost').showGhost;
  card: (over: Record<string, unknown>) => void;
  asked: string[];
};
declare global {
  interface Window {
    __tutorial: Api;
  }
}

const screenshots = fileURLToPath(new URL('../../build/screenshots/', import.meta.url));

let served: Awaited<ReturnType<typeof serveDevPage>>;
let browser: Browser;
let page: Page;

beforeAll(async () => {
  served = await serveDevPage('e2e/tutorial-page/index.html');
  browser = await launchChromium();
  page = await browser.newPage({ viewport: { width: 1000, height: 800 } });
  await page.goto(served.url);
  await page.waitForSelector('body[data-ready="true"]', { timeout: 30_000 });
});
afterAll(async () => {
  await browser?.close();
  await served?.close();
});

const found = (target: unknown) =>
  page.evaluate((t) => {
    const f = window.__tutorial.resolveTarget(t as never, null);
    return f ? { text: f.el.textContent || (f.el as HTMLInputElement).value, box: f.box, avoid: f.avoid, prefer: f.prefer } : null;
  }, target);

test('only controls on screen are targets, by marker, card, fold, view and menu row', async () => {
  expect((await found({ kind: 'ui', id: 'save-status' }))?.text).toBe('Saved');
  expect(await found({ kind: 'ui', id: 'inert-only' })).toBeNull();
  expect(await found({ kind: 'ui', id: 'hidden-only' })).toBeNull();
  expect((await found({ kind: 'ui', id: 'line-break' }))?.text).toBe('More');
  const inCard = await found({ kind: 'ui', id: 'scene-summary', card: 1 });
  expect(inCard?.text).toBe('second');
  const sceneCard = await page.evaluate(() => document.querySelector('[data-tutorial-card="1"]')!.getBoundingClientRect().toJSON());
  expect(inCard?.avoid).toEqual([{ left: sceneCard.left, top: sceneCard.top, width: sceneCard.width, height: sceneCard.height }]);
  expect((await found({ kind: 'view', view: 'corkboard' }))?.text).toBe('Board');
  const other = await found({ kind: 'menu', id: 'format:other' });
  expect(other?.text).toBe('Screen');
  expect(other?.avoid).toEqual([{ left: 880, top: 250, width: 120, height: 300 }]);
  expect(other?.prefer[0]).toBe('right');
  expect(await found({ kind: 'menu', id: 'format:hidden' })).toBeNull();
});

test('the card beside a menu row stands clear of the whole menu', async () => {
  const placed = await page.evaluate(() => {
    const t = window.__tutorial;
    const f = t.resolveTarget({ kind: 'menu', id: 'export-pdf' }, null)!;
    return t.placeCard(f.box, { width: 300, height: 100 }, { left: 0, top: 0, width: innerWidth, height: innerHeight }, f.prefer, f.avoid);
  });
  expect(placed.side).toBe('left');
  expect(placed.left + 300).toBeLessThanOrEqual(880 - 12);
});

test('a pane\'s band keeps its scroll padding, except for what is pinned in it', async () => {
  const bands = await page.evaluate(() => ({
    deep: window.__tutorial.viewOf(document.getElementById('deep')!),
    pinned: window.__tutorial.viewOf(document.getElementById('pinned')!),
    body: window.__tutorial.viewOf(document.body),
  }));
  expect(bands.deep).toEqual({ top: 144, bottom: 484 });
  expect(bands.pinned).toEqual({ top: 104, bottom: 504 });
  expect(bands.body).toEqual({ top: 0, bottom: 800 });
});

test('the window facts follow the topmost sheet, its field and the focus', async () => {
  await page.evaluate(() => (document.getElementById('scrim')!.hidden = false));
  await page.locator('[data-tutorial-card="0"] input').focus();
  const facts = await page.evaluate(() => window.__tutorial.readUi());
  expect(facts).toMatchObject({
    menu: ['format:stage-us-modern', 'format:screen', 'export-pdf'],
    sheet: 'opening-pages',
    focus: 'scene-summary',
    focusText: 'first',
    fields: { 'opening-notes': 'A quiet room.' },
  });
});

test('a script line is pointed at by its ghost, else by the end of its words, never ringed', async () => {
  const at = await page.evaluate(() => {
    const t = window.__tutorial;
    const line = (i: number) => {
      const f = t.resolveTarget({ kind: 'line', index: i }, t.editor)!;
      return { box: f.box, line: f.avoid[0]!, ring: f.ring };
    };
    const bare = line(1);
    t.showGhost(t.editor, { line: 1, ghost: { index: 1, text: ' early.', key: 'Return' } });
    const ghosted = line(1);
    return { bare, ghosted, past: t.resolveTarget({ kind: 'line', index: 5 }, t.editor) };
  });
  expect(at.bare.ring).toBe(false);
  expect(at.bare.box.width).toBe(2);
  expect(at.bare.box.left).toBeGreaterThan(at.bare.line.left);
  expect(at.ghosted.box.width).toBeGreaterThan(20);
  expect(at.ghosted.box.left).toBeGreaterThanOrEqual(at.bare.box.left);
  expect(at.ghosted.box.top).toBe(at.ghosted.line.top);
  expect(at.past).toBeNull();
});

const boxOf = (selector: string) =>
  page.evaluate((s) => {
    const r = document.querySelector(s)!.getBoundingClientRect();
    return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };
  }, selector);
const overlap = (a: { left: number; top: number; right: number; bottom: number }, b: typeof a) =>
  a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

test('the card stands beside its target with a ring around it, and Escape in it stops the lesson', async () => {
  await page.evaluate(() => (document.getElementById('scrim')!.hidden = true));
  await page.evaluate(() =>
    window.__tutorial.card({ cue: { tone: 'do', say: ['Vorlandine saves as you write. Watch this say Saved.'], target: { kind: 'ui', id: 'save-status' } } }),
  );
  await page.waitForFunction(() => {
    const c = document.querySelector<HTMLElement>('.tutorial-cue');
    return c && c.dataset.side && c.dataset.side !== 'none';
  });
  const card = await boxOf('.tutorial-cue');
  const target = await boxOf('[data-tutorial="save-status"]');
  const ring = await boxOf('.tutorial-ring');
  expect(overlap(card, target)).toBe(false);
  expect(ring.left).toBe(target.left - 3);
  expect(ring.width).toBe(target.width + 6);
  expect(await page.getByRole('region', { name: 'Tutorial' }).textContent()).toContain('Watch this say Saved.');
  mkdirSync(screenshots, { recursive: true });
  await page.screenshot({ path: `${screenshots}tutorial-card.png` });
  await page.getByRole('button', { name: 'Skip Step' }).focus();
  await page.keyboard.press('Escape');
  expect(await page.evaluate(() => window.__tutorial.asked)).toContain('stop');
});

test('a target out of reach offers Take Me There, and a finished lesson offers the next', async () => {
  await page.evaluate(() => window.__tutorial.card({ cue: { tone: 'do', say: ['Choose Board.'], target: { kind: 'ui', id: 'inert-only' } } }));
  await page.getByRole('button', { name: 'Take Me There' }).click();
  expect(await page.evaluate(() => window.__tutorial.asked)).toContain('goThere');
  await page.evaluate(() => window.__tutorial.card({ finished: true, cue: null }));
  await page.getByRole('button', { name: 'Next Lesson' }).waitFor();
  expect(await page.getByRole('region', { name: 'Tutorial' }).textContent()).toContain('Format the Script picks up right here, in the same play.');
  expect(await page.evaluate(() => document.querySelector<HTMLElement>('.tutorial-cue')!.dataset.side)).toBe('none');
  await page.evaluate(() => window.__tutorial.card({ open: true }));
  await page.waitForFunction(() => !document.querySelector('.tutorial-cue'));
});

test('the step menu jumps to a step and marks the one the lesson stands at', async () => {
  await page.evaluate(() =>
    window.__tutorial.card({ attempt: { outcomes: { speaker: 'tried' } }, cue: { tone: 'do', say: ['Watch this say Saved.'], target: { kind: 'ui', id: 'save-status' } } }),
  );
  await page.getByRole('button', { name: 'Write Your First Exchange, step 5 of 5. Choose a step' }).click();
  const menu = page.getByRole('menu', { name: 'Tutorial steps' });
  await menu.waitFor();
  expect(await menu.getByRole('menuitemradio', { name: /5\. See that it's saved/ }).getAttribute('aria-checked')).toBe('true');
  expect(await menu.textContent()).toContain('done');
  await menu.getByRole('menuitemradio', { name: /2\. Give them a line/ }).click();
  expect(await page.evaluate(() => window.__tutorial.asked)).toContain('jump 1');
});
