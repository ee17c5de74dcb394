// The Board in Chromium on the 200-page play of the shared generator: how long its cards take
// from the switch to the screen, and how long a reorder takes to reach the script on disk, beside
// the writes it needs (the script and the play file) timed alone in the same run.
import { loadavg } from 'node:os';
import type { Page } from 'playwright-core';
import { fileURLToPath } from 'node:url';
import { launchChromium } from '../e2e/harness';
import { generatedText, generatorScript, percentile } from './gen';
import { fmt } from './stats';

const PAGES = 200;
const RENDER_GOAL_MS = 100;
const FRAME_MS = 1000 / 60;
const RUNS = 15;

interface BoardBench {
  cards(): number;
  showBoard(): Promise<{ rendered: number; shown: number }>;
  reorder(from: number, to: number): Promise<{ sent: number; landed: number; whole: number; ok: boolean }>;
  writes(): Promise<{ script: number }>;
}
const bench = (page: Page) => page.evaluate.bind(page);

const ROOT = fileURLToPath(new URL('..', import.meta.url));
const OUT = fileURLToPath(new URL('../../build/bench/board-page/', import.meta.url));

/** The test page built as the release is (production React), served on a loopback port. */
async function servePageBuilt(): Promise<{ url: string; close: () => Promise<void> }> {
  const { build, preview } = await import('vite');
  await build({
    root: ROOT,
    configFile: fileURLToPath(new URL('../vite.config.ts', import.meta.url)),
    mode: 'production',
    logLevel: 'silent',
    build: { outDir: OUT, emptyOutDir: true, rollupOptions: { input: fileURLToPath(new URL('../e2e/board-page/index.html', import.meta.url)) } },
  });
  const server = await preview({ root: ROOT, configFile: false, logLevel: 'silent', build: { outDir: OUT }, preview: { host: '127.0.0.1', port: 0 } });
  const addr = server.httpServer.address();
  const port = typeof addr === 'object' && addr ? addr.port : 0;
  return { url: `http://127.0.0.1:${port}/e2e/board-page/index.html`, close: () => new Promise((done) => server.httpServer.close(() => done())) };
}

export async function run(): Promise<void> {
  const gen = generatorScript();
  if (!gen) {
    console.log('board: shared/bench/gen-play.mjs not found beside the repository, skipped');
    return;
  }
  const text = generatedText(gen, PAGES);
  const server = await servePageBuilt();
  const browser = await launchChromium();
  try {
    const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
    await page.addInitScript((t) => {
      const w = window as unknown as Record<string, unknown>;
      w.__VORLANDINE_FIXTURE__ = true;
      w.__BOARD_BENCH_TEXT__ = t;
    }, text);
    await page.goto(`${server.url}?view=script`);
    await page.waitForFunction(() => {
      const b = (window as unknown as { __boardBench?: BoardBench }).__boardBench;
      return !!b && b.cards() > 0;
    }, undefined, { timeout: 180_000 });
    const evaluate = bench(page);
    const cards = await evaluate(() => (window as unknown as { __boardBench: BoardBench }).__boardBench.cards());

    const rendered: number[] = [];
    const shown: number[] = [];
    for (let i = 0; i < RUNS + 3; i++) {
      const r = await evaluate(() => (window as unknown as { __boardBench: BoardBench }).__boardBench.showBoard());
      if (i < 3) continue;
      rendered.push(r.rendered);
      shown.push(r.shown);
    }
    rendered.sort((a, b) => a - b);
    shown.sort((a, b) => a - b);

    const moves: number[] = [];
    const starts: number[] = [];
    const wholes: number[] = [];
    const writes: number[] = [];
    for (let i = 0; i < RUNS; i++) {
      const from = i % 2 === 0 ? 0 : cards - 1;
      const to = i % 2 === 0 ? cards - 1 : 0;
      const r = await evaluate(([a, b]) => (window as unknown as { __boardBench: BoardBench }).__boardBench.reorder(a!, b!), [from, to]);
      if (!r.ok) throw new Error('a reorder did not land');
      moves.push(r.landed);
      starts.push(r.sent);
      wholes.push(r.whole);
      const w = await evaluate(() => (window as unknown as { __boardBench: BoardBench }).__boardBench.writes());
      writes.push(w.script);
    }
    for (const xs of [moves, starts, wholes, writes]) xs.sort((a, b) => a - b);

    const renderMedian = percentile(shown, 50);
    const moveMedian = percentile(moves, 50);
    const writeMedian = percentile(writes, 50);
    const moveGoal = FRAME_MS + writeMedian;
    console.log(`board, the ${PAGES}-page play (${cards} scenes) in Chromium (load average ${loadavg().map((l) => l.toFixed(2)).join(' ')})`);
    console.log(`  board drawn            render and layout median ${fmt(percentile(rendered, 50))}; on screen median ${fmt(renderMedian)}, slowest ${fmt(shown[shown.length - 1]!)}  (goal <= ${RENDER_GOAL_MS} ms; ${(renderMedian / RENDER_GOAL_MS).toFixed(2)}x of it)`);
    console.log(`  reorder to the script  landed median ${fmt(moveMedian)}, slowest ${fmt(moves[moves.length - 1]!)}; its write sent after ${fmt(percentile(starts, 50))}; the same script serialized and written alone ${fmt(writeMedian)}  (goal <= one frame + the write = ${fmt(moveGoal)}; ${(moveMedian / moveGoal).toFixed(2)}x of it)`);
    console.log(`  the whole gesture      median ${fmt(percentile(wholes, 50))} (the cards carried and the play file written after the script)`);
  } finally {
    await browser.close();
    await server.close();
  }
}
