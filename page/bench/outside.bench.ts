// The reliability figure of outside changes: in Chromium, on the development host, the writer
// types into the open script through the workspace and the command channel while another program
// rewrites the script 100 times at random intervals; whenever the choice comes up the writer
// answers it at random. Afterwards every outside version and every typed word must be in the
// file, in Versions or in the ledger. Prints the counts; a loss is a failure of the run.
import { loadavg } from 'node:os';
import type { Page } from 'playwright-core';
import { serveDevPage } from '../e2e/gallery-server';
import { launchChromium } from '../e2e/harness';

const OUTSIDE_EDITS = Number(process.env.OUTSIDE_EDITS ?? 100);
const MIN_GAP_MS = 60;
const MAX_GAP_MS = 900;
const PAUSE_CHANCE = 0.12;
const PAUSE_MS = 1200;
const SEED = Number(process.env.OUTSIDE_SEED ?? 20261216);
const MARK = /^OUTSIDE v\d{3}\.$/m;

interface Found {
  inFile: boolean;
  inVersions: boolean;
  inLedger: boolean;
}

interface TestWindow {
  __vorlandinePeek(rel: string): string | null;
  __vorlandineExternalChange(rel: string, content: string): void;
  __vorlandineVersionsWith(text: string): string[];
  __scriptPath: string;
  __workspace: {
    getSnapshot(): { status: string; gate: boolean; ledger: { id: string }[] };
    outside: { changes: { readBefore(id: string): Promise<string | null>; readAfter(id: string): Promise<string | null> } | null };
  };
}

/** A small seeded generator, so a run can be repeated. */
function random(seed: number): () => number {
  let s = seed >>> 0;
  return () => {
    s = (Math.imul(s, 1664525) + 1013904223) >>> 0;
    return s / 2 ** 32;
  };
}

const disk = (page: Page) => page.evaluate(() => (window as unknown as TestWindow).__vorlandinePeek((window as unknown as TestWindow).__scriptPath) ?? '');

async function where(page: Page, words: string[]): Promise<Found[]> {
  return page.evaluate(async (all) => {
    const w = window as unknown as TestWindow;
    // Automatic capitals may have raised a typed word's first letter.
    const file = (w.__vorlandinePeek(w.__scriptPath) ?? '').toLowerCase();
    const store = w.__workspace.outside.changes!;
    const texts: string[] = [];
    for (const e of w.__workspace.getSnapshot().ledger) {
      for (const t of [await store.readBefore(e.id), await store.readAfter(e.id)]) if (t !== null) texts.push(t.toLowerCase());
    }
    return all.map((word) => {
      const lower = word.toLowerCase();
      const upper = lower.charAt(0).toUpperCase() + lower.slice(1);
      return {
        inFile: file.includes(lower),
        inVersions: w.__vorlandineVersionsWith(word).length + w.__vorlandineVersionsWith(upper).length > 0,
        inLedger: texts.some((t) => t.includes(lower)),
      };
    });
  }, words);
}

function tally(label: string, found: Found[]): number {
  const count = (f: (x: Found) => boolean) => found.filter(f).length;
  const lost = count((x) => !x.inFile && !x.inVersions && !x.inLedger);
  console.log(
    `${label.padEnd(18)} ${String(found.length).padStart(4)}: in the file ${count((x) => x.inFile)}, in Versions ${count((x) => x.inVersions)}, in the ledger ${count(
      (x) => x.inLedger,
    )}, only in Versions or the ledger ${count((x) => !x.inFile && (x.inVersions || x.inLedger))}, lost ${lost}`,
  );
  return lost;
}

export async function run(): Promise<void> {
  const served = await serveDevPage('e2e/outside-page/index.html');
  const browser = await launchChromium();
  const next = random(SEED);
  try {
    const page = await browser.newPage();
    const errors: string[] = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(served.url);
    await page.waitForSelector('body[data-ready="true"]', { timeout: 30_000 });
    // The line the other program rewrites, away from where the writer types.
    const start = `${await disk(page)}\nOUTSIDE v000.\n`;
    await page.evaluate((t) => (window as unknown as TestWindow).__vorlandineExternalChange((window as unknown as TestWindow).__scriptPath, t), start);
    await page.locator('.ProseMirror').getByText('OUTSIDE v000.').waitFor({ timeout: 10_000 });
    const typeHere = async () => {
      await page.locator('.ProseMirror').getByText('MARA stands where she stood.').click();
      await page.keyboard.press('End');
    };
    await typeHere();

    const typed: string[] = [];
    const outside: string[] = [];
    const answers = { keepMine: 0, useOther: 0 };
    let nextEditAt = Date.now() + MIN_GAP_MS + next() * (MAX_GAP_MS - MIN_GAP_MS);
    const began = Date.now();
    while (outside.length < OUTSIDE_EDITS) {
      const word = `w${String(typed.length).padStart(4, '0')}`;
      await page.keyboard.type(` ${word}`, { delay: 8 });
      typed.push(word);
      // Now and then the writer stops long enough for the words to land, so a change finds the script clean.
      if (next() < PAUSE_CHANCE) await page.waitForTimeout(PAUSE_MS);
      if (Date.now() >= nextEditAt) {
        const mark = `OUTSIDE v${String(outside.length + 1).padStart(3, '0')}.`;
        const now = await disk(page);
        const theirs = MARK.test(now) ? now.replace(MARK, mark) : `${now}\n${mark}\n`;
        await page.evaluate((t) => (window as unknown as TestWindow).__vorlandineExternalChange((window as unknown as TestWindow).__scriptPath, t), theirs);
        outside.push(mark);
        nextEditAt = Date.now() + MIN_GAP_MS + next() * (MAX_GAP_MS - MIN_GAP_MS);
      }
      if (await page.locator('[data-testid="gate"]:not([hidden])').count()) {
        const mine = next() < 0.5;
        await page.getByRole('button', { name: mine ? 'Keep this one' : 'Use the other' }).click();
        answers[mine ? 'keepMine' : 'useOther']++;
        // The caret goes back to where the writer was typing.
        await typeHere();
      }
    }
    // The writer stops; a choice still open is answered with their own words.
    for (let i = 0; i < 100; i++) {
      await page.waitForTimeout(100);
      const s = await page.evaluate(() => (window as unknown as TestWindow).__workspace.getSnapshot());
      if (s.gate) await page.getByRole('button', { name: 'Keep this one' }).click();
      else if (s.status === 'saved') break;
    }
    await page.waitForTimeout(500);
    const seconds = (Date.now() - began) / 1000;
    const ledger = await page.evaluate(() => (window as unknown as TestWindow).__workspace.getSnapshot().ledger.length);
    console.log(
      `outside edits ${outside.length} over ${seconds.toFixed(1)} s (gaps ${MIN_GAP_MS}-${MAX_GAP_MS} ms, seed ${SEED}), words typed ${typed.length}, ` +
        `choices answered ${answers.keepMine + answers.useOther} (kept mine ${answers.keepMine}, used the other ${answers.useOther}), ledger entries ${ledger}; ` +
        `development host in Chromium; load ${loadavg()[0]!.toFixed(2)}`,
    );
    const lost = tally('outside versions', await where(page, outside)) + tally('typed words', await where(page, typed));
    if (errors.length) console.log(`page errors: ${errors.join(' | ')}`);
    console.log(lost === 0 && errors.length === 0 ? 'nothing lost' : `LOST ${lost}`);
    if (lost > 0 || errors.length) process.exitCode = 1;
  } finally {
    await browser.close();
    await served.close();
  }
}
