// Reading and writing plays, beside fountain-js reading the same text: the present generated play
// and the long plays of ../shared/bench/gen-play.mjs (200 and 800 pages), made at bench time.
// The reader is timed as the page ships it (one bundle, built here), which the JavaScriptCore
// benchmark (native/bench/bench_jsc_fountain.cpp) loads as well: this writes the bundle and the
// plays to build/bench for it. Then inputs that once made reading or writing slow, timed only.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import { runInThisContext } from 'node:vm';
import { fileURLToPath } from 'node:url';
import { parse, serialize } from '../src/fountain';
import { toDoc, toMarkdown } from '../src/markdown';
import { bundleForScriptEngine } from './bundle';
import { collect, fmt, medianWithCollector, warm } from './stats';

/** A small deterministic generator (mulberry32), so every run times the same play. */
function random(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const WORDS =
  'the a door window light sea boat rope night morning she he they turns waits listens laughs quietly slowly again never always *now* **stop** _here_ [[Robin:\u00a0too\u00a0long?]]'
    .split(' ')
    .map((w) => w.replace(/\u00a0/g, ' '));
const CAST = ['MARA', 'IVO', 'OLD MAN', 'ELODIE', 'McTeague', 'THE FERRYMAN'];

export function makePlay(lines = 10_000, seed = 7): string {
  const r = random(seed);
  const pick = <T>(a: readonly T[]) => a[Math.floor(r() * a.length)]!;
  const sentence = (n: number) => {
    const w: string[] = [];
    for (let i = 0; i < n; i++) w.push(pick(WORDS));
    const s = w.join(' ');
    return s[0]!.toUpperCase() + s.slice(1) + '.';
  };
  const out: string[] = ['Title: The Ferry', 'Author: A. Writer', 'Draft date: 1 May', '', ''];
  let scene = 0;
  let act = 0;
  while (out.length < lines) {
    if (scene % 12 === 0) out.push(`# Act ${++act}`, '');
    scene++;
    out.push(r() < 0.5 ? `INT. FERRY DECK - NIGHT #${scene}#` : `## Scene ${scene}`, '');
    out.push(`= ${sentence(6)}`, '');
    for (let k = 0; k < 14 && out.length < lines; k++) {
      const x = r();
      if (x < 0.3) out.push(sentence(8 + Math.floor(r() * 12)), sentence(6), '');
      else if (x < 0.8) {
        const who = pick(CAST);
        out.push(who === 'McTeague' ? '@McTeague' : r() < 0.2 ? `${who} (V.O.)` : who);
        if (r() < 0.3) out.push('(beat)');
        out.push(sentence(5 + Math.floor(r() * 10)));
        if (r() < 0.3) out.push(sentence(4));
        if (r() < 0.1) out.push('~And the sea rolls on', '~and on');
        out.push('');
      } else if (x < 0.85) out.push('CUT TO:', '');
      else if (x < 0.9) out.push('> THE END OF THE LINE <', '');
      else if (x < 0.93) out.push('/* cut: ' + sentence(5) + ' */', '');
      else if (x < 0.95) out.push('===', '');
      else out.push('!' + sentence(3).toUpperCase(), '');
    }
  }
  return out.join('\n') + '\n';
}

/** Medians of several functions timed in turn, run by run, so that load on the machine falls on all alike. */
function interleavedMedians(fns: (() => unknown)[], runs = 25, warmup = 5): number[] {
  for (let i = 0; i < warmup; i++) for (const f of fns) f();
  const times = fns.map(() => [] as number[]);
  for (let i = 0; i < runs; i++)
    fns.forEach((f, k) => {
      const t0 = performance.now();
      f();
      times[k]!.push(performance.now() - t0);
    });
  return times.map((t) => t.sort((a, b) => a - b)[Math.floor(t.length / 2)]!);
}

/**
 * The median wall time of `fn` over `runs` runs, and the processor time per run of all the
 * process's threads (the collector's helpers among them): on a shared machine the wall time also
 * holds the time spent waiting for a processor, the processor time does not.
 */
function timedRuns(fn: () => unknown, runs: number, warmup: number): { median: number; cpu: number } {
  for (let i = 0; i < warmup; i++) fn();
  const times: number[] = [];
  const c0 = process.cpuUsage();
  for (let i = 0; i < runs; i++) {
    const t0 = performance.now();
    fn();
    times.push(performance.now() - t0);
  }
  const c = process.cpuUsage(c0);
  return { median: middle(times), cpu: (c.user + c.system) / 1000 / runs };
}

function once(fn: () => unknown): number {
  const t0 = performance.now();
  fn();
  return performance.now() - t0;
}

const root = fileURLToPath(new URL('../../', import.meta.url));
const outDir = `${root}build/bench`;
// shared/ stands beside the clone; a worktree one level down finds it one level further up.
const generator = [`${root}../shared/bench/gen-play.mjs`, `${root}../../shared/bench/gen-play.mjs`].find(existsSync) ?? `${root}../shared/bench/gen-play.mjs`;

/** A play of about `pages` pages from the shared generator, or null where it is not beside the clone. */
function longPlay(pages: number): string | null {
  if (!existsSync(generator)) return null;
  const file = `${outDir}/play-${pages}.fountain`;
  execFileSync(process.execPath, [generator, String(pages), file], { stdio: 'ignore' });
  return readFileSync(file, 'utf8');
}

/** The medians of reading the long plays in a Node started with `flags`. */
function nodeRun(flags: string[]): [number, number] | null {
  const script = `
    const { readFileSync } = require('node:fs');
    const { runInThisContext } = require('node:vm');
    const api = runInThisContext(readFileSync(process.argv[1] + '/fountain-bench.js', 'utf8') + ';VorlandineBench');
    const median = (text, runs) => {
      const until = performance.now() + 1500;
      for (let i = 0; i < 40 || performance.now() < until; i++) api.parseOurs(text);
      const t = [];
      for (let i = 0; i < runs; i++) { const t0 = performance.now(); api.parseOurs(text); t.push(performance.now() - t0); }
      return t.sort((a, b) => a - b)[runs >> 1];
    };
    const a = median(readFileSync(process.argv[1] + '/play-200.fountain', 'utf8'), 25);
    const b = median(readFileSync(process.argv[1] + '/play-800.fountain', 'utf8'), 15);
    console.log(JSON.stringify([a, b]));`;
  try {
    const out = execFileSync(process.execPath, [...flags, '-e', script, outDir], { encoding: 'utf8' });
    return JSON.parse(out) as [number, number];
  } catch {
    return null;
  }
}

const ROUNDS = 5;
const load = () => loadavg()[0]!.toFixed(2);
const middle = (xs: number[]) => xs.slice().sort((a, b) => a - b)[xs.length >> 1]!;

interface Api {
  parseOurs(text: string): number;
  parseFountainJs(text: string): number;
}

export async function run(): Promise<void> {
  mkdirSync(outDir, { recursive: true });
  console.log(`load average ${loadavg().map((l) => l.toFixed(2)).join(' ')}`);
  const bundle = await bundleForScriptEngine();
  writeFileSync(`${outDir}/fountain-bench.js`, bundle);
  const api = runInThisContext(`${bundle};VorlandineBench`) as Api;

  const present = makePlay();
  const play200 = longPlay(200);
  const play800 = longPlay(800);
  console.log('reading in Node, the bundled reader (median of 25 runs)');
  // Each reader timed in its own runs: fountain-js leaves garbage that would be collected in ours.
  const [ours] = interleavedMedians([() => api.parseOurs(present)]);
  const [theirs] = interleavedMedians([() => api.parseFountainJs(present)]);
  const [write] = interleavedMedians([() => serialize(parse(present))], 10, 2);
  console.log(
    `  present play (${(present.length / 1024).toFixed(0)} KiB)  parse (ours) ${fmt(ours!)}   fountain-js ${fmt(theirs!)}   ours/fountain-js ${(ours! / theirs!).toFixed(2)}`,
  );
  if (!play200 || !play800) {
    console.log(`  the long plays need ${generator}: skipped`);
  } else {
    // The two lengths in turn, a few rounds: the load on a shared machine moves between runs, and
    // the ratio of each round is taken under one load.
    // Warm first: with only the few warm-up runs of each round, the first rounds ran in the
    // compiler's lower tiers and read up to twice the last one.
    const cold200 = warm(() => api.parseOurs(play200));
    const cold800 = warm(() => api.parseOurs(play800), 15);
    console.log(
      `  first run: 200 pages ${fmt(cold200)} (cold), 800 pages ${fmt(cold800)} (its first, with the reader already warm); the figures below are warm`,
    );
    const rounds: [number, number][] = [];
    const cpu: [number, number][] = [];
    for (let r = 0; r < ROUNDS; r++) {
      collect();
      const a = timedRuns(() => api.parseOurs(play200), 25, 5);
      collect();
      const b = timedRuns(() => api.parseOurs(play800), 15, 3);
      rounds.push([a.median, b.median]);
      cpu.push([a.cpu, b.cpu]);
      console.log(
        `  round ${r + 1} (load ${load()}): 200 pages ${fmt(a.median)}, 800 pages ${fmt(b.median)}, ${(b.median / a.median).toFixed(2)}x;` +
          ` processor time per run ${fmt(a.cpu)} and ${fmt(b.cpu)}, ${(b.cpu / a.cpu).toFixed(2)}x`,
      );
    }
    const a200 = middle(rounds.map((x) => x[0]));
    const a800 = middle(rounds.map((x) => x[1]));
    const times = middle(rounds.map((x) => x[1] / x[0]));
    console.log(`  processor time per run, the middle round's ratio: ${middle(cpu.map((x) => x[1] / x[0])).toFixed(2)}x (all threads; not the goal's figure)`);
    // How much of each is the collector's: the long play's live output is copied by V8's young generation.
    const c200 = await medianWithCollector(() => api.parseOurs(play200), 25);
    const c800 = await medianWithCollector(() => api.parseOurs(play800), 15);
    console.log(
      `  in V8's collector per run: 200 pages ${fmt(c200.collector)} of ${fmt(c200.median)}, 800 pages ${fmt(c800.collector)} of ${fmt(c800.median)}; the rest ${((c800.median - c800.collector) / (c200.median - c200.collector)).toFixed(2)}x`,
    );
    const [f200] = interleavedMedians([() => api.parseFountainJs(play200)], 15, 3);
    // fountain-js takes seconds on the long play: fewer runs of it.
    const [f800] = interleavedMedians([() => api.parseFountainJs(play800)], 3, 1);
    console.log(
      `  200 pages  parse (ours) ${fmt(a200)}  (goal <= 9 ms)   fountain-js ${fmt(f200!)}   ours/fountain-js ${(a200 / f200!).toFixed(2)}`,
    );
    console.log(
      `  800 pages  parse (ours) ${fmt(a800)}  (goal <= 4.2x the 200-page time: ${times.toFixed(2)}x, the middle round's)   fountain-js ${fmt(f800!)}   ours/fountain-js ${(a800 / f800!).toFixed(2)}`,
    );
  }
  if (play200 && play800) {
    // The long play's reading keeps tens of megabytes alive while it runs, and V8's young
    // generation (16 MB by default) copies them on every collection: the same runs with room for it.
    const roomy = nodeRun(['--max-semi-space-size=64']);
    if (roomy)
      console.log(
        `  with V8's young generation at 64 MB: 200 pages ${fmt(roomy[0])}, 800 pages ${fmt(roomy[1])} (${(roomy[1] / roomy[0]).toFixed(2)}x)`,
      );
    // On a busy machine the collector's helper threads wait for a processor, and its pauses with them.
    const alone = nodeRun(['--single-threaded-gc']);
    if (alone)
      console.log(
        `  with V8's collector on one thread: 200 pages ${fmt(alone[0])}, 800 pages ${fmt(alone[1])} (${(alone[1] / alone[0]).toFixed(2)}x)`,
      );
  }
  console.log(`  writing the present play (parse and serialize, from source) ${fmt(write!)}`);

  // One of each input that could make a reader retry its patterns: each must take a time in
  // proportion to its length.
  console.log('inputs that once froze the page (one run each; times grow with the length)');
  const stress: [string, string][] = [
    ['20,000 "_" on one line', '_'.repeat(20_000)],
    ['100,000 "*" on one line', '*'.repeat(100_000)],
    ['"* " x 50,000', '* '.repeat(50_000)],
    ['a cue line of " *" x 30,000 over a line', 'A' + ' *'.repeat(30_000) + '\nhi'],
    ['"*a _b " x 20,000 (emphasis runs)', '*a _b '.repeat(20_000)],
    ['"x /**/" x 20,000 (boneyards in a line)', 'x /**/'.repeat(20_000)],
    ['50,000 spaces inside a line', 'a' + ' '.repeat(50_000) + 'b\nc'],
  ];
  for (const [name, text] of stress) {
    let doc = parse('');
    const r = once(() => (doc = parse(text)));
    const w = once(() => serialize(doc));
    console.log(`  fountain  ${name.padEnd(44)} read ${fmt(r)}   write ${fmt(w)}`);
  }
  const materials: [string, string][] = [
    ['"[x](" x 10,000 (link destinations)', '[x]('.repeat(10_000)],
    ['"[x](" x 40,000', '[x]('.repeat(40_000)],
    ['"* " x 50,000', '* '.repeat(50_000)],
    ['"*a _b " x 20,000 (emphasis runs)', '*a _b '.repeat(20_000)],
    ['a heading of 50,000 spaces and "x"', '# a' + ' '.repeat(50_000) + 'x'],
    ['a fence line of 50,000 spaces and "x y"', '```' + ' '.repeat(50_000) + 'x y'],
  ];
  for (const [name, text] of materials) {
    let doc = toDoc('');
    const r = once(() => (doc = toDoc(text)));
    const w = once(() => toMarkdown(doc));
    console.log(`  markdown  ${name.padEnd(44)} read ${fmt(r)}   write ${fmt(w)}`);
  }
}
