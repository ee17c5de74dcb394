// The cue card's follow step while a lesson runs: in Chromium, on a page of real controls and a real
// editor, the time of one frame's work of the card (find the target, place the card beside it,
// move the card) for each kind of target. Prints the median and the 95th percentile of batches of 100 steps, per step.
import { loadavg } from 'node:os';
import { serveDevPage } from '../e2e/gallery-server';
import { launchChromium } from '../e2e/harness';

type Api = {
  placeCard: typeof import('../src/tutorial/place').placeCard;
  resolveTarget: typeof import('../src/tutorial/targets').resolveTarget;
  editor: import('prosemirror-view').EditorView;
  showGhost: typeof import('../src/tutorial/ghost').showGhost;
};

const STEPS = Number(process.env.TUTORIAL_FOLLOW_STEPS ?? 2000);

export async function run(): Promise<void> {
  const served = await serveDevPage('e2e/tutorial-page/index.html');
  const browser = await launchChromium();
  try {
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    await page.goto(served.url);
    await page.waitForSelector('body[data-ready="true"]', { timeout: 30_000 });
    const figures = await page.evaluate((steps) => {
      const t = (window as unknown as { __tutorial: Api }).__tutorial;
      t.showGhost(t.editor, { line: 1, ghost: { index: 1, text: ' early.', key: 'Return' } });
      const card = document.createElement('aside');
      card.style.cssText = 'position:fixed;left:0;top:0;width:300px;height:100px';
      document.body.append(card);
      (document.querySelector('[data-tutorial-card="0"] input') as HTMLInputElement).focus();
      const kinds: [string, Parameters<Api['resolveTarget']>[0]][] = [
        ['ui', { kind: 'ui', id: 'save-status' }],
        ['ui in a card', { kind: 'ui', id: 'scene-summary', card: 1 }],
        ['view', { kind: 'view', view: 'corkboard' }],
        ['menu row', { kind: 'menu', id: 'format:other' }],
        ['script line', { kind: 'line', index: 1 }],
        ['focus', { kind: 'focus' }],
      ];
      const out: [string, number, number][] = [];
      for (const [name, target] of kinds) {
        // The page's clock is coarse (0.1 ms): each figure is a batch of 100 steps, divided.
        const times: number[] = [];
        for (let b = 0; b < steps / 100; b++) {
          const t0 = performance.now();
          for (let i = 0; i < 100; i++) {
          const found = t.resolveTarget(target, t.editor);
          const size = { width: card.offsetWidth, height: card.offsetHeight };
          const p = t.placeCard(found?.box ?? null, size, { left: 0, top: 0, width: innerWidth, height: innerHeight }, found?.prefer, found?.avoid);
          card.style.left = `${Math.round(p.left)}px`;
          card.style.top = `${Math.round(p.top)}px`;
          card.dataset.side = p.side ?? 'none';
          }
          times.push((performance.now() - t0) / 100);
        }
        times.sort((a, b) => a - b);
        out.push([name, times[Math.floor(times.length / 2)]!, times[Math.floor(times.length * 0.95)]!]);
      }
      return out;
    }, STEPS);
    console.log(`cue card follow step, ${STEPS} steps per target (load ${loadavg()[0]!.toFixed(1)}):`);
    for (const [name, median, p95] of figures) console.log(`  ${name.padEnd(14)} median ${(median * 1000).toFixed(1)} µs, 95th ${(p95 * 1000).toFixed(1)} µs`);
  } finally {
    await browser.close();
    await served.close();
  }
}
