// Japanese and Chinese on screen: each wide letter takes the two cells the engine and the PDF give
// it, and an Arabic lam-alef the two cells of its letters, so the editor's lines end where the
// printed ones do.
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, expect, test } from 'vitest';
import { parse } from '../src/fountain';
import { builtinFormats } from '../src/format/builtins';
import { paginateDoc } from '../src/layout/paginate';
import { serveDevPage } from './gallery-server';
import { launchChromium } from './harness';

let server: Awaited<ReturnType<typeof serveDevPage>>;
let browser: Browser;

beforeAll(async () => {
  server = await serveDevPage('e2e/editor/index.html');
  browser = await launchChromium();
}, 180_000);
afterAll(async () => {
  await browser?.close();
  await server?.close();
});

const FORMAT = 'stage-us-modern';
const PLAY = `MARA
港の時計が真夜中を打つとき、私たちは古い桟橋で会いましょう。霧が晴れるまで待ちます。「約束だよ」と彼女は言った。

TOMAS
我们在旧码头见面，等到雾散了再走。你说过（那天晚上）会在灯塔下等我。

MARA
Then the ferry: 東京行きの最終便 leaves at 23:40, and nobody waits.

Mara looks out to sea. 海は静かだ。

TOMAS
السلام عليكم، لا أعرف إلى أين ذهب الأطفال. قال لا لا لا، ثم السلام على الجميع في الصالة الكبيرة مع الأهل.
`;

/** Each block's lines as the DOM's line boxes set them: the letters of one line share a top. */
const screenLines = (page: Page) =>
  page.evaluate(() => {
    const out: string[] = [];
    for (const el of document.querySelectorAll('.play-page .pl-dialogue, .play-page .pl-action')) {
      const walk = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
      let top: number | null = null;
      let line = '';
      for (let n = walk.nextNode(); n; n = walk.nextNode()) {
        const text = n.textContent!;
        for (let i = 0; i < text.length; i++) {
          const range = document.createRange();
          range.setStart(n, i);
          range.setEnd(n, i + 1);
          const rect = range.getClientRects()[0];
          if (!rect) continue;
          if (top !== null && Math.abs(rect.top - top) > 4) {
            out.push(line.trimEnd());
            line = '';
          }
          top = rect.top;
          line += text[i];
        }
      }
      if (line !== '') out.push(line.trimEnd());
    }
    return out;
  });

test('Japanese, Chinese and Arabic lines wrap on screen where the engine wraps them', async () => {
  const page = await browser.newPage({ viewport: { width: 1180, height: 900 } });
  await page.goto(`${server.url}?paged=1&format=${FORMAT}`);
  await page.waitForSelector('.play-editor', { timeout: 120_000 });
  await page.evaluate((play) => (window as unknown as { __editor: { load(t: string): number } }).__editor.load(play), PLAY);
  // The fallback faces are fetched when a letter of theirs is first drawn; the lines are measured once they are in.
  for (const face of ['Script Wide Fallback', 'Script Mono Fallback'])
    await page.waitForFunction((name) => [...document.fonts].some((f) => f.family.includes(name) && f.status === 'loaded'), face);
  await page.evaluate(() => document.fonts.ready);

  const spec = builtinFormats().find((f) => f.id === FORMAT)!;
  const engine = paginateDoc(parse(PLAY).doc, spec, {})
    .pages.flatMap((p) => p.lines)
    .filter((l) => l.kind === 'text' && (l.type === 'dialogue' || l.type === 'action'))
    .map((l) => l.text.trimEnd());
  expect(engine.length).toBeGreaterThan(4);
  await expect.poll(() => screenLines(page), { timeout: 15_000 }).toEqual(engine);

  // A wide letter is two cells of Courier Prime, whichever face draws it.
  const widths = await page.evaluate(() => {
    const el = document.querySelector('.play-page .pl-dialogue')!;
    const probe = document.createElement('span');
    probe.style.cssText = 'position: absolute; white-space: pre';
    probe.textContent = 'MMMMMMMMMM';
    el.appendChild(probe);
    const cell = probe.getBoundingClientRect().width / 10;
    probe.textContent = '港の時計が真夜中を打';
    const wide = probe.getBoundingClientRect().width / 10;
    probe.textContent = '我们在旧码头见面，等';
    const han = probe.getBoundingClientRect().width / 10;
    probe.remove();
    return [wide / cell, han / cell];
  });
  for (const w of widths) expect(w).toBeCloseTo(2, 2);
  await page.close();
}, 120_000);
