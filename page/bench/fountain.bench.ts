// Reading and writing a 200-page play, beside fountain-js reading the same text.
import { Fountain } from 'fountain-js';
import { parse, serialize } from '../src/fountain';
import { fmt } from './stats';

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

export function run(): void {
  const text = makePlay();
  const doc = parse(text);
  const fountain = new Fountain();
  const [ours, theirs, write] = interleavedMedians([
    () => parse(text),
    () => fountain.parse(text, true),
    () => serialize(doc),
  ]);
  console.log(`play: ${text.split('\n').length} lines, ${doc.doc.content.length} blocks, ${(text.length / 1024).toFixed(0)} KiB`);
  console.log(`parse (ours)        ${fmt(ours!)}`);
  console.log(`parse (fountain-js) ${fmt(theirs!)}`);
  console.log(`serialize (ours)    ${fmt(write!)}`);
  console.log(`ratio ours/fountain-js (parse) ${(ours! / theirs!).toFixed(2)}`);
}
