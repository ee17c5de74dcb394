// The play editor in Chromium on the 200-page play of the shared generator: keystroke to screen
// while typing in the middle of the play, with real key presses, beside a bare editor of the
// framework holding the same text in the same run; and opening the play to its first painted
// page, beside the read and the pagination alone. The test page is built as the program ships
// (production React, minified): the development server's checks would be measured otherwise.
//
// Another editor set-up is one more entry in VARIANTS: its query goes to the test page, and it is
// measured beside the others in the same run (`spell=1` checks the play's spelling meanwhile).
import { loadavg } from 'node:os';
import type { Browser, Page } from 'playwright-core';
import type { Node as PMNode } from 'prosemirror-model';
import { serveBuiltDevPage } from '../e2e/gallery-server';
import { launchChromium } from '../e2e/harness';
import { fmt } from './stats';
import { generatedText, generatorScript } from './gen';

const VARIANTS: { name: string; query: string; typing?: false }[] = [
  { name: 'play editor', query: 'paged=1' },
  { name: 'with spelling on', query: 'paged=1&spell=1' },
  // The guide mounted as the shell mounts it, no lesson running: it must cost the writer nothing.
  { name: 'with the tutorial mounted', query: 'paged=1&tutorial=1' },
  // The floor of the opening: the whole play put in at once, in the same run.
  { name: 'whole play at once', query: 'paged=1&whole=1', typing: false },
];
/** More set-ups from the environment, `name=query;name=query`. */
for (const v of (process.env.EDITOR_BENCH_VARIANTS ?? '').split(';').filter(Boolean)) {
  const [name, query] = v.split('=', 2) as [string, string?];
  VARIANTS.push({ name, query: `paged=1&${query ?? ''}` });
}

// What the test page offers a script that drives it.
interface PageView {
  state: { doc: PMNode; tr: { setSelection(sel: unknown): unknown } };
  dispatch(tr: unknown): void;
  focus(): void;
  domAtPos(pos: number): { node: Node };
}
interface TestPage {
  __bare(text: string): PageView;
  __selection(view: PageView, pos: number): unknown;
  __editor: {
    view: PageView;
    load(text: string): number;
    relayout(): void;
    timeRead(text: string): number;
    spelling(): Promise<boolean>;
    timePaginate(text: string): number;
    pageCount(): number;
    whole(): Promise<number>;
    scrollTo(pos: number): void;
  };
}

const KEYS = 240;
const OPENINGS = 5;
const WARMUP = 20;

const quantile = (xs: number[], q: number) => {
  const s = xs.slice().sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor(q * s.length))]!;
};

/**
 * Arms the page to time every key from its event to the frame that shows what it did. The event's
 * stamp is when the browser took the key: a page busy with other work (a relayout landing) keeps
 * the writer waiting that long too. The page's own first sight of the key is kept beside it.
 */
function armTimer(page: Page) {
  return page.evaluate(() => {
    const w = window as unknown as { __keyTimes: [number, number][] };
    w.__keyTimes = [];
    window.addEventListener(
      'keydown',
      (event) => {
        const seen = performance.now();
        const stamp = Math.min(event.timeStamp, seen);
        requestAnimationFrame(() => {
          // After the frame's own work: the moment it is on screen.
          const ch = new MessageChannel();
          ch.port1.onmessage = () => {
            const now = performance.now();
            w.__keyTimes.push([now - stamp, now - seen]);
          };
          ch.port2.postMessage(0);
        });
      },
      true,
    );
  });
}

/** Types letters and spaces with a writer's uneven pauses, some long enough for a relayout to land. */
async function typeInto(page: Page): Promise<Typing> {
  await armTimer(page);
  const words = 'the tide turns and she does not wait for him at the end of the pier ';
  let seed = 11;
  for (let i = 0; i < KEYS + WARMUP; i++) {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    const ch = words[i % words.length]!;
    await page.keyboard.press(ch === ' ' ? 'Space' : ch);
    await page.waitForTimeout(35 + (seed % 140));
  }
  await page.waitForTimeout(300);
  const times = (await page.evaluate(() => (window as unknown as { __keyTimes: [number, number][] }).__keyTimes)).slice(WARMUP);
  const fromEvent = times.map((t) => t[0]);
  const fromSight = times.map((t) => t[1]);
  return { median: quantile(fromEvent, 0.5), p95: quantile(fromEvent, 0.95), sightMedian: quantile(fromSight, 0.5), sightP95: quantile(fromSight, 0.95) };
}

interface Typing {
  median: number;
  p95: number;
  /** From the page's own first sight of the key: without the wait for a busy page. */
  sightMedian: number;
  sightP95: number;
}

async function openPage(browser: Browser, url: string): Promise<Page> {
  const page = await browser.newPage({ viewport: { width: 1180, height: 900 } });
  await page.goto(url);
  return page;
}

async function bareTyping(browser: Browser, base: string, text: string): Promise<Typing> {
  const page = await openPage(browser, `${base}?bare=1`);
  await page.evaluate((t) => {
    const w = window as unknown as TestPage;
    const view = w.__bare(t);
    const doc = view.state.doc;
    let pos = 0;
    const half = Math.floor(doc.childCount / 2);
    for (let i = 0; i < half; i++) pos += doc.child(i).nodeSize;
    // The end of a long line near the middle, as in the play editor.
    for (let i = half; i < doc.childCount && doc.child(i).content.size < 30; i++) pos += doc.child(i).nodeSize;
    const end = pos + 1 + doc.nodeAt(pos)!.content.size;
    const sel = w.__selection(view, end);
    view.dispatch(view.state.tr.setSelection(sel));
    view.focus();
    view.domAtPos(end).node.parentElement?.scrollIntoView({ block: 'center' });
  }, text);
  const out = await typeInto(page);
  await page.close();
  return out;
}

interface Opening {
  read: number;
  paginate: number;
  total: number;
  /** From the start to the whole play in the editor and laid out. */
  whole: number;
  pages: number;
}

/** Opens the play into a fresh editor page, timing it; the page is left open, the play in. */
async function timeOpening(browser: Browser, url: string, text: string): Promise<{ page: Page; opening: Opening }> {
  const page = await openPage(browser, url);
  await page.waitForSelector('.play-editor');
  const { read, paginate } = await page.evaluate((t) => {
    const e = (window as unknown as TestPage).__editor;
    return { read: e.timeRead(t), paginate: e.timePaginate(t) };
  }, text);
  // The garbage of those runs is the browser's to collect while it idles, not the opening's.
  await page.waitForTimeout(500);
  const opening = (await page.evaluate(async ([t, read, paginate]) => {
    const e = (window as unknown as TestPage).__editor;
    const t0 = performance.now();
    e.load(t);
    e.relayout();
    await new Promise<void>((done) => requestAnimationFrame(() => setTimeout(done, 0)));
    const total = performance.now() - t0;
    await e.whole();
    e.relayout();
    const whole = performance.now() - t0;
    return { read, paginate, total, whole, pages: e.pageCount() };
  }, [text, read, paginate] as const)) as Opening;
  return { page, opening };
}

const beyond = (o: Opening) => o.total - o.read - o.paginate;

/**
 * Each set-up's openings, taken in turns: one of each, then the next of each. Taken one set-up after
 * another, the first paid alone for what earlier pages left in the browser.
 */
async function openings(browser: Browser, base: string, text: string): Promise<Opening[]> {
  const runs: Opening[][] = VARIANTS.map(() => []);
  for (let k = 0; k < OPENINGS; k++)
    for (const [i, v] of VARIANTS.entries()) {
      const r = await timeOpening(browser, `${base}?${v.query}`, text);
      runs[i]!.push(r.opening);
      await r.page.close();
    }
  // The machine is shared: the median opening of each is kept.
  return runs.map((rs) => rs.slice().sort((a, b) => beyond(a) - beyond(b))[rs.length >> 1]!);
}

async function typingRun(browser: Browser, base: string, query: string, text: string): Promise<Typing> {
  const { page } = await timeOpening(browser, `${base}?${query}`, text);
  await page.evaluate(() => {
    const w = window as unknown as TestPage;
    const e = w.__editor;
    const view = e.view;
    const doc = view.state.doc;
    let pos = 0;
    let i = 0;
    const half = Math.floor(doc.childCount / 2);
    for (; i < half; i++) pos += doc.child(i).nodeSize;
    while (i < doc.childCount && doc.child(i).type.name !== 'dialogue') pos += doc.child(i++).nodeSize;
    const end = pos + 1 + doc.child(i).content.size;
    view.dispatch(view.state.tr.setSelection(w.__selection(view, end)));
    view.focus();
    e.scrollTo(end);
  });
  // Spelling, where asked, checks the whole play in the background while the keys come.
  await page.evaluate(() => (window as unknown as TestPage).__editor.spelling());
  await page.waitForTimeout(400);
  const typing = await typeInto(page);
  await page.close();
  return typing;
}

const ratio = (a: number, b: number) => `${(a / b).toFixed(2)}x`;

export async function run(): Promise<void> {
  const script = generatorScript();
  if (!script) {
    console.log('editor: shared/bench/gen-play.mjs not found beside the repository: skipped');
    return;
  }
  const text = generatedText(script, 200);
  const server = await serveBuiltDevPage('e2e/editor/index.html');
  const browser = await launchChromium();
  try {
    const url = server.url;
    // A first visit warms the browser's cache of the page.
    const warm = await openPage(browser, `${url}?paged=1`);
    await warm.waitForSelector('.play-editor', { timeout: 60_000 });
    await warm.close();
    const bare = await bareTyping(browser, url, text);
    console.log(`editor in Chromium, gen-play 200, load average ${loadavg().map((l) => l.toFixed(2)).join(' ')}`);
    console.log(`  keystroke to screen, typing in the middle (${KEYS} real key presses each)`);
    console.log(`    bare framework editor    median ${fmt(bare.median)}  p95 ${fmt(bare.p95)}  (from the page's sight of the key: median ${fmt(bare.sightMedian)}  p95 ${fmt(bare.sightP95)})`);
    const opened = await openings(browser, url, text);
    const first = opened[0]!;
    for (const [i, v] of VARIANTS.entries()) {
      const opening = opened[i]!;
      const typing = v.typing !== false ? await typingRun(browser, url, v.query, text) : null;
      if (typing)
        console.log(
          `    ${v.name.padEnd(24)} median ${fmt(typing.median)}  p95 ${fmt(typing.p95)}  ` +
            `(goal median < 8 ms, p95 < 16.7 ms; ${ratio(typing.median, bare.median)} of the bare median, ${ratio(typing.p95, bare.p95)} of its p95, goal <= 1.5x; ` +
            `from the page's sight: median ${fmt(typing.sightMedian)}  p95 ${fmt(typing.sightP95)})`,
        );
      else console.log(`    ${v.name}: the play editor's opening beyond read and pagination is ${ratio(beyond(first), beyond(opening))} of this one's`);
      console.log(
        `    ${v.name}: opening to the first page painted ${fmt(opening.total)} (${opening.pages} pages; the median of ${OPENINGS} openings, taken in turns with the others); ` +
          `read ${fmt(opening.read)}, pagination ${fmt(opening.paginate)}, beyond them ${fmt(beyond(opening))} (goal <= 150 ms); the whole play in and laid out at ${fmt(opening.whole)}`,
      );
    }
  } finally {
    await browser.close();
    await server.close();
  }
}
