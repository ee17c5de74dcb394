// Spelling never delays a keystroke: typing in the middle of the 200-page play of the shared
// generator, in Chromium with real key presses, with the check off, then on while the whole
// script is being checked in the background, then on once it is done. The measure is the key
// event to the frame after its transaction.
import { loadavg } from 'node:os';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { createServer } from 'vite';
import { fmt } from './stats';
import { generatedText, generatorScript } from './gen';

const KEYS = 120;
// A quick typist's pace: the next key does not wait for the last to be drawn.
const GAP_MS = 60;
const TEXT = 'the tide turns and she will not wait for him ';

const quantile = (xs: number[], q: number) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor(q * s.length))] ?? NaN;
};

export async function run(): Promise<void> {
  const script = generatorScript();
  if (!script) {
    console.log('spelling keystrokes: shared/bench/gen-play.mjs not found beside the repository; skipped');
    return;
  }
  const text = generatedText(script, 200);
  const server = await createServer({
    root: fileURLToPath(new URL('..', import.meta.url)),
    configFile: fileURLToPath(new URL('../vite.config.ts', import.meta.url)),
    logLevel: 'silent',
    server: { host: '127.0.0.1', port: 0, strictPort: false, hmr: false, watch: null },
  });
  await server.listen();
  const addr = server.httpServer?.address();
  const port = typeof addr === 'object' && addr ? addr.port : 0;
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  try {
    const open = async (query: string) => {
      const p = await browser.newPage({ viewport: { width: 1200, height: 900 } });
      await p.goto(`http://127.0.0.1:${port}/bench/spell/index.html${query}`);
      await p.waitForFunction(() => !!window.bench, undefined, { timeout: 60_000 });
      return { p, blocks: await p.evaluate((t) => window.bench.load(t), text) };
    };
    let { p: page, blocks } = await open('?bare');
    const type = async () => {
      await page.evaluate(() => window.bench.start());
      for (let i = 0; i < KEYS; i++) {
        await page.keyboard.type(TEXT[i % TEXT.length]!);
        await page.waitForTimeout(GAP_MS);
      }
      await page.waitForTimeout(100);
      return page.evaluate(() => window.bench.stop());
    };
    await type(); // warm-up
    const floor = await type();
    await page.close();
    ({ p: page, blocks } = await open(''));
    await type(); // warm-up
    const off = await type();
    // The dictionary is parsed in its worker before the first run with the check on.
    await page.evaluate(() => window.bench.spelling(true));
    await page.evaluate(() => window.bench.spelling(false));
    const t0 = Date.now();
    await page.evaluate(() => window.bench.spelling(true));
    const during = await type();
    const doneDuring = await page.evaluate(() => window.bench.checked());
    await page.waitForFunction(() => window.bench.checked(), undefined, { timeout: 120_000, polling: 50 });
    const passMs = Date.now() - t0;
    const settled = await type();
    const line = (name: string, xs: number[]) =>
      `    ${name.padEnd(40)} median ${fmt(quantile(xs, 0.5))}  p95 ${fmt(quantile(xs, 0.95))}  max ${fmt(Math.max(...xs))}  (${xs.length} keys)`;
    console.log(`spelling keystrokes, gen-play 200 (${blocks} blocks), Chromium, load average ${loadavg().map((x) => x.toFixed(2)).join(' ')}`);
    console.log(line('bare ProseMirror, same text (floor)', floor));
    console.log(line('play editor, spelling off', off));
    console.log(line('on, whole script checked meanwhile', during) + (doneDuring ? '' : '  [check still running when typing stopped]'));
    console.log(line('on, check done', settled));
    const r = (a: number[]) => `${(quantile(a, 0.95) / quantile(off, 0.95)).toFixed(2)}x`;
    console.log(`    p95 on / off: during the check ${r(during)}, after it ${r(settled)} (goal: no keystroke held up, p95 under 16.7 ms either way)`);
    console.log(`    p95 against the floor: off ${(quantile(off, 0.95) / quantile(floor, 0.95)).toFixed(2)}x, on during the check ${(quantile(during, 0.95) / quantile(floor, 0.95)).toFixed(2)}x`);
    console.log(`    whole-script check with the check on from the dictionary's arrival: ${passMs} ms, in slices`);
  } finally {
    await browser.close();
    await server.close();
  }
}
