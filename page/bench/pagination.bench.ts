// Pagination under "dg-modern": a full layout, and the relayout after a
// one-character edit in the middle, which the live page view runs after each
// pause in typing. Timed on the long plays of the shared generator (200 and
// 800 pages) beside the play this benchmark has always made.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { runInNewContext } from 'node:vm';
import { parse } from '../src/fountain';
import type { BlockNode, Doc } from '../src/fountain/document';
import { builtinFormats } from '../src/format/builtins';
import type { FormatSpec } from '../src/format/types';
import { paginateDoc, type LayoutMeta } from '../src/layout/paginate';
import { layoutDoc, relayoutDoc, type DocLayout } from '../src/layout/relayout';
import { collect, fmt, medianMs, medianWithCollector, warm } from './stats';
import { generatorScript } from './gen';

const WORDS = 'the tide is turning and she will not wait for him at the end of the pier where gulls wheel over the dark water'.split(' ');

function generatePlay(pages: number): Doc {
  const spec = builtinFormats()[0]!;
  let seed = 7;
  const rand = (n: number) => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed % n;
  };
  const sentence = (words: number) => Array.from({ length: words }, () => WORDS[rand(WORDS.length)]).join(' ') + '.';
  const text = (t: string): BlockNode['content'] => [{ type: 'text', text: t }];
  const content: BlockNode[] = [];
  const cast = ['MARA', 'ARLO', 'NELL', 'JONAH'];
  let act = 0;
  for (;;) {
    if (content.length % 400 === 0) content.push({ type: 'act', content: text(`ACT ${++act}`) });
    content.push({ type: 'scene', content: text(`SCENE ${content.length}`) });
    content.push({ type: 'sceneHeading', content: text('A pier at dusk') });
    for (let beat = 0; beat < 12; beat++) {
      content.push({ type: 'action', content: text(sentence(10 + rand(40))) });
      for (let s = 0; s < 3; s++) {
        content.push({ type: 'character', content: text(cast[rand(cast.length)]!) });
        if (rand(4) === 0) content.push({ type: 'parenthetical', content: text('quietly') });
        content.push({ type: 'dialogue', content: text(sentence(5 + rand(60))) });
      }
    }
    if (paginateDoc({ type: 'doc', content }, spec).pages.length >= pages) break;
  }
  return { type: 'doc', content };
}

function generatedPlay(script: string, pages: number): { doc: Doc; meta: LayoutMeta } {
  const dir = mkdtempSync(join(tmpdir(), 'vorlandine-bench-'));
  try {
    const file = join(dir, `play-${pages}.fountain`);
    execFileSync(process.execPath, [script, String(pages), file], { stdio: 'ignore' });
    const { doc, frontMatter } = parse(readFileSync(file, 'utf8'));
    return { doc, meta: { title: frontMatter.title, author: frontMatter.authors?.join(', '), frontMatter } };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

/** The document with one character added to the middle speech, as an editor hands it over: one node new, the rest kept. */
function withEdit(doc: Doc): { edited: Doc; at: number } {
  const middle = Math.floor(doc.content.length / 2);
  const at = doc.content.findIndex((b, i) => i >= middle && b.type === 'dialogue');
  const content = doc.content.slice();
  const block = content[at]!;
  const nodes = (block.content ?? []).slice();
  const k = nodes.findIndex((n) => n.type === 'text');
  nodes[k] = { ...nodes[k]!, text: (nodes[k] as { text: string }).text + 'x' } as (typeof nodes)[number];
  content[at] = { ...block, content: nodes };
  return { edited: { type: 'doc', content }, at };
}

/** The document with an action inserted before the middle speech. */
function withInsert(doc: Doc, at: number): Doc {
  const content = doc.content.slice();
  content.splice(at, 0, { type: 'action', content: [{ type: 'text', text: 'She waits.' }] });
  return { type: 'doc', content };
}

interface Figures {
  pages: number;
  blocks: number;
  relayout: number;
  insert: number;
}

function measure(doc: Doc, spec: FormatSpec, meta: LayoutMeta): Figures {
  const { edited, at } = withEdit(doc);
  // Each relayout goes on from the one before, typing and taking back one character.
  let layout: DocLayout = layoutDoc(doc, spec, meta);
  let flip = false;
  const relayout = medianMs(
    () => {
      flip = !flip;
      layout = relayoutDoc(layout, flip ? edited : doc, spec, meta, at);
    },
    200,
    20,
  );
  // Inserting a block and taking it out again moves every block after it.
  const inserted = withInsert(doc, at);
  layout = layoutDoc(doc, spec, meta);
  flip = false;
  const insert = medianMs(
    () => {
      flip = !flip;
      layout = relayoutDoc(layout, flip ? inserted : doc, spec, meta, at);
    },
    60,
    10,
  );
  return { pages: paginateDoc(doc, spec, meta).pages.length, blocks: doc.content.length, relayout, insert };
}

const ratio = (a: number, b: number) => `${(a / b).toFixed(2)}x`;

// stats.ts exposes the collector; a young collection alone is asked for here. Fetched once: each
// fetch makes a new context.
const collector = runInNewContext('gc') as (options: { type: 'minor' }) => void;
const youngCollection = () => collector({ type: 'minor' });

const median = (xs: number[]) => xs.slice().sort((x, y) => x - y)[xs.length >> 1]!;

/**
 * Full paginations as the program runs one: once, its output kept. Back to back, each run would
 * pay for the runs before it, whose 4 MB outputs the young collections promote and the old
 * generation then marks and collects, and the median would hold a young collection at 800 pages
 * and none at 200. So each run starts from an empty young generation and pays for any collection
 * its own allocation sets off (`run`). The young collection that then moves its output, held as
 * the program holds it, out of the young generation is timed apart (`move`): a cost the program
 * meets later, mostly the same at both lengths. The functions' runs are taken in turns, so a busy
 * spell falls on all of them alike. `cpu` is the run's processor time, which a busy machine moves less.
 */
function mediansOwn(fns: (() => unknown)[], runs = 25, warmup = 3): { run: number; move: number; cpu: number }[] {
  const run: number[][] = fns.map(() => []);
  const move: number[][] = fns.map(() => []);
  const cpu: number[][] = fns.map(() => []);
  for (let i = 0; i < warmup + runs; i++) {
    for (let j = 0; j < fns.length; j++) {
      const k = i % 2 ? fns.length - 1 - j : j;
      youngCollection();
      const c0 = process.cpuUsage();
      const t0 = performance.now();
      const out = fns[k]!();
      const t1 = performance.now();
      const c1 = process.cpuUsage(c0);
      youngCollection();
      const t2 = performance.now();
      // Read after the collection, so the output is held through it.
      if (out == null) throw new Error('no layout');
      if (i >= warmup) {
        run[k]!.push(t1 - t0);
        move[k]!.push(t2 - t1);
        cpu[k]!.push((c1.user + c1.system) / 1000);
      }
    }
  }
  return fns.map((_, k) => ({ run: median(run[k]!), move: median(move[k]!), cpu: median(cpu[k]!) }));
}

/** Rounds of the two long plays in turn: the middle one is quoted, so one busy spell moves it little. */
const ROUNDS = 5;

type Collected = Awaited<ReturnType<typeof medianWithCollector>>;

export async function run(): Promise<void> {
  console.log(`load average ${loadavg().map((l) => l.toFixed(2)).join(' ')}`);
  const spec = builtinFormats().find((f) => f.id === 'dg-modern')!;
  const presentDoc = generatePlay(200);
  const presentCold = warm(() => paginateDoc(presentDoc, spec));
  const presentFull = medianMs(() => paginateDoc(presentDoc, spec), 40, 0);
  const present = measure(presentDoc, spec, {});
  console.log(`pagination, dg-modern`);
  console.log(`  this benchmark's play: ${present.pages} pages, ${present.blocks} blocks`);
  console.log(`    full pagination          median ${fmt(presentFull)}  (first run, cold: ${fmt(presentCold)})`);
  console.log(`    relayout after one char  median ${fmt(present.relayout)}  (${ratio(present.relayout, presentFull)} of full)`);
  console.log(`    relayout after a block inserted or removed  median ${fmt(present.insert)}  (${ratio(present.insert, presentFull)} of full)`);
  const script = generatorScript();
  if (!script) {
    console.log('  shared/bench/gen-play.mjs not found beside the repository: the long plays are skipped');
    return;
  }
  const plays = [200, 800].map((n) => generatedPlay(script, n));
  const full = plays.map(({ doc, meta }) => () => paginateDoc(doc, spec, meta));
  // The long plays' first runs are timed apart and the runs after them left out: the compiler
  // and the collector settle first, and only then are runs timed (the figures below are all warm).
  const cold = full.map((f) => warm(f));
  // Full pagination of the two lengths, a few rounds: each round's ratio is taken under one load.
  // The old measure, runs back to back, is printed beside each round for comparison.
  const rounds: [number, number][] = [];
  const moves: [number, number][] = [];
  const backToBack: [number, number][] = [];
  for (let r = 0; r < ROUNDS; r++) {
    collect();
    const [a, b] = mediansOwn(full) as [ReturnType<typeof mediansOwn>[number], ReturnType<typeof mediansOwn>[number]];
    const [oa, ob] = full.map((f) => (collect(), medianMs(f, 25, 3))) as [number, number];
    rounds.push([a.run, b.run]);
    moves.push([a.move, b.move]);
    backToBack.push([oa, ob]);
    console.log(
      `  round ${r + 1} (load ${loadavg()[0]!.toFixed(2)}): full pagination 200 pages ${fmt(a.run)}, 800 pages ${fmt(b.run)}, ${ratio(b.run, a.run)}` +
        ` (processor time ${fmt(a.cpu)} / ${fmt(b.cpu)}, ${ratio(b.cpu, a.cpu)}; its output moved out of the young generation after: ${fmt(a.move)} / ${fmt(b.move)}; old measure, back to back: ${fmt(oa)} / ${fmt(ob)}, ${ratio(ob, oa)})`,
    );
  }
  const fullOf = [median(rounds.map((r) => r[0])), median(rounds.map((r) => r[1]))] as const;
  const middleRatio = median(rounds.map(([a, b]) => b / a));
  const long = plays.map(({ doc, meta }) => measure(doc, spec, meta));
  const [p200, p800] = long as [Figures, Figures];
  for (const [k, n, f] of [[0, 200, p200], [1, 800, p800]] as const) {
    console.log(`  gen-play ${n}: ${f.pages} pages, ${f.blocks} blocks`);
    const goal = n === 200 ? 'goal <= 8 ms' : `goal <= 4.2x the 200-page time, ${fmt(4.2 * fullOf[0])}`;
    console.log(`    full pagination          median ${fmt(fullOf[k])}  (${goal}; the middle round's; first run, cold: ${fmt(cold[k]!)})`);
    console.log(`    relayout after one char  median ${fmt(f.relayout)}  (goal <= 4 ms; ${ratio(f.relayout, fullOf[k])} of full)`);
    console.log(`    relayout after a block inserted or removed  median ${fmt(f.insert)}  (${ratio(f.insert, fullOf[k])} of full)`);
  }
  // How much of the old measure is the collector's: runs back to back, as it was taken before.
  const collected = [];
  for (const f of full) collected.push(await medianWithCollector(f, 25));
  const [c200, c800] = collected as [Collected, Collected];
  console.log(
    `  old measure, in V8's collector per run: 200 pages ${fmt(c200.collector)} of ${fmt(c200.median)}, 800 pages ${fmt(c800.collector)} of ${fmt(c800.median)}; the rest ${((c800.median - c800.collector) / (c200.median - c200.collector)).toFixed(2)}x`,
  );
  console.log(
    `  800 / 200 pages: full ${ratio(fullOf[1], fullOf[0])}, the middle round's ${middleRatio.toFixed(2)}x (goal <= 4.2x), relayout ${ratio(p800.relayout, p200.relayout)}`,
  );
  const movedOf = [median(moves.map((m) => m[0])), median(moves.map((m) => m[1]))] as const;
  const oldRatio = median(backToBack.map(([a, b]) => b / a));
  console.log(
    `    its output then moved out of the young generation: 200 pages ${fmt(movedOf[0])}, 800 pages ${fmt(movedOf[1])}; with the move ${ratio(fullOf[1] + movedOf[1], fullOf[0] + movedOf[0])}; old measure, back to back, the middle round's ${oldRatio.toFixed(2)}x`,
  );
}
