// Import of the shared generator's 200-page play as .docx and .odt (made by the program's own
// export writers) and as .rtf and .fdx (made by small writers of this bench's own), each read on a
// worker of its own and made into a script, as the review sheet does it; then hostile files,
// each of which must be refused by a bound within 2 s while the main thread keeps answering.
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Worker } from 'node:worker_threads';
import { build, type Rolldown } from 'vite';
import { parse } from '../src/fountain';
import type { BlockNode, InlineNode } from '../src/fountain/document';
import { builtinFormats } from '../src/format/builtins';
import { analyze, withSpare, type ReaderEnvironment, type ReaderWorker } from '../src/import/analyze';
import { makeScript, documentTitle } from '../src/import/classify';
import { EMPTY_CORRECTIONS } from '../src/import/model';
import { readDocument } from '../src/import/read';
import { billionLaughs, deepOdtStyles, deepWordStyles, manyAttributes, nestedRtf, snappyBomb, zipBomb } from '../src/import/test-support/hostile';
import { exportRenderers } from '../src/app/export-engine/renderers';
import type { ExportArgs } from '../src/app/export-engine/handoff';
import { testFonts } from '../src/pdf/test-support/fonts';
import { generatedText, generatorScript } from './gen';
import { makeCorpus, TYPINGS, FORMATS } from './typed-drafts/corpus';
import { add, emptyTally, share, tally, type Tally } from './typed-drafts/measure';
import { reviewLines } from '../src/import/classify';
import { textContent } from '../src/fountain/document';
import { fmt } from './stats';

const GOAL_MS = 300;
const HOSTILE_GOAL_MS = 2000;

async function bundledWorker(dir: string): Promise<string> {
  const entry = fileURLToPath(new URL('./import-worker.ts', import.meta.url));
  const result = await build({
    configFile: false,
    logLevel: 'silent',
    // One file that needs nothing beside it: the worker loads no package of its own.
    ssr: { noExternal: true },
    build: { write: false, minify: false, ssr: entry, rollupOptions: { output: { format: 'es' } } },
  });
  const outputs = (Array.isArray(result) ? result : [result]) as Rolldown.RolldownOutput[];
  const chunk = outputs.flatMap((o) => o.output).find((o) => o.type === 'chunk');
  if (!chunk || chunk.type !== 'chunk') throw new Error('the reader bundle has no script');
  const file = join(dir, 'import-worker.mjs');
  writeFileSync(file, chunk.code);
  return file;
}

function nodeReader(file: string): ReaderEnvironment {
  return {
    startWorker(): ReaderWorker {
      const w = new Worker(file);
      const port: ReaderWorker = {
        onmessage: null,
        onerror: null,
        postMessage: (m) => w.postMessage(m),
        terminate: () => void w.terminate(),
      };
      w.on('message', (data) => port.onmessage?.({ data }));
      w.on('error', (e) => port.onerror?.(e));
      return port;
    },
    setTimer: (fn, ms) => setTimeout(fn, ms),
    clearTimer: (h) => clearTimeout(h as NodeJS.Timeout),
  };
}

// The bench's own writers: every element under the name its reader knows.
const FDX_TYPES: Partial<Record<BlockNode['type'], string>> = {
  action: 'Action', character: 'Character', dialogue: 'Dialogue', parenthetical: 'Parenthetical', sceneHeading: 'Scene Heading',
  transition: 'Transition', lyric: 'Lyrics', centered: 'Centered', act: 'Act', scene: 'Scene', synopsis: 'Synopsis', boneyard: 'Omitted Text',
};
const xmlText = (s: string) => s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
const textsOf = (content: readonly InlineNode[] | undefined) => (content ?? []).flatMap((n) => (n.type === 'text' ? [n] : []));

function writeFdx(blocks: readonly BlockNode[], title: string): string {
  const paras = blocks.flatMap((b) => {
    const type = FDX_TYPES[b.type];
    if (!type) return [];
    const texts = textsOf(b.content).map((n) => {
      const style = (n.marks ?? []).map((m) => (m.type === 'strong' ? 'Bold' : m.type === 'em' ? 'Italic' : 'Underline')).join('+');
      return `<Text${style ? ` Style="${style}"` : ''}>${xmlText(n.text)}</Text>`;
    });
    return [`<Paragraph Type="${type}">${texts.join('')}</Paragraph>`];
  });
  return `<?xml version="1.0" encoding="UTF-8" standalone="no" ?>\n<FinalDraft DocumentType="Script" Template="No" Version="5"><Content>${paras.join('\n')}</Content><TitlePage><Content><Paragraph><Text>${xmlText(title)}</Text></Paragraph></Content></TitlePage></FinalDraft>\n`;
}

function rtfText(s: string): string {
  let out = '';
  for (const ch of s) {
    const c = ch.codePointAt(0)!;
    if (ch === '\\' || ch === '{' || ch === '}') out += '\\' + ch;
    else if (ch === '\n') out += '\\line ';
    else if (ch === '\t') out += '\\tab ';
    else if (c < 0x80) out += ch;
    else for (const unit of ch.split('')) out += `\\u${unit.charCodeAt(0) > 32767 ? unit.charCodeAt(0) - 65536 : unit.charCodeAt(0)}?`;
  }
  return out;
}

function writeRtf(blocks: readonly BlockNode[]): string {
  const names = Object.values(FDX_TYPES);
  const sheet = names.map((n, i) => `{\\s${i + 1} ${n};}`).join('');
  const body = blocks.flatMap((b) => {
    const type = FDX_TYPES[b.type];
    if (!type) return [];
    const runs = textsOf(b.content).map((n) => {
      const on = (n.marks ?? []).map((m) => (m.type === 'strong' ? '\\b' : m.type === 'em' ? '\\i' : '\\ul')).join('');
      return on ? `{${on} ${rtfText(n.text)}}` : rtfText(n.text);
    });
    return [`\\pard\\s${names.indexOf(type) + 1} ${runs.join('')}\\par`];
  });
  return `{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Courier Prime;}}{\\stylesheet${sheet}}\n${body.join('\n')}\n}`;
}

async function median(fn: () => Promise<unknown>, runs: number, warmup: number): Promise<number> {
  for (let i = 0; i < warmup; i++) await fn();
  const times: number[] = [];
  for (let i = 0; i < runs; i++) {
    const t0 = performance.now();
    await fn();
    times.push(performance.now() - t0);
  }
  times.sort((a, b) => a - b);
  return times[times.length >> 1]!;
}

/** The longest the main thread went without its timer while `fn` ran. */
async function longestPause(fn: () => Promise<unknown>): Promise<number> {
  let last = performance.now();
  let longest = 0;
  const timer = setInterval(() => {
    const now = performance.now();
    longest = Math.max(longest, now - last);
    last = now;
  }, 5);
  try {
    await fn();
  } finally {
    clearInterval(timer);
  }
  return Math.max(longest, performance.now() - last);
}

export async function run(): Promise<void> {
  const script = generatorScript();
  if (!script) {
    console.log('  shared/bench/gen-play.mjs not found beside the repository: skipped');
    return;
  }
  const text = generatedText(script, 200);
  const dir = mkdtempSync(join(tmpdir(), 'vorlandine-import-bench-'));
  try {
    const env = nodeReader(await bundledWorker(dir));
    const { doc, frontMatter } = parse(text);
    const spec = builtinFormats().find((f) => f.id === 'dg-modern')!;
    const meta = { title: frontMatter.title, author: frontMatter.authors?.join(', '), frontMatter };
    const args: ExportArgs = { doc, format: spec, meta, language: 'en-US', frontMatter, front: [], pages: null };
    // The files as the program's own export writes them.
    const writers = await exportRenderers(async () => testFonts());
    const title = frontMatter.title ?? 'Play';
    const files: [string, Uint8Array][] = [
      ['play-200.docx', await writers.wordProcessor('docx', args)],
      ['play-200.odt', await writers.wordProcessor('odt', args)],
      ['play-200.rtf', new TextEncoder().encode(writeRtf(doc.content))],
      ['play-200.fdx', new TextEncoder().encode(writeFdx(doc.content, title))],
    ];
    console.log(`import, gen-play 200: ${doc.content.length} blocks; read on a worker of its own and made into a script (load ${loadText()})`);
    const start = await median(() => analyze('empty.txt', new TextEncoder().encode('x'), undefined, env), 11, 3);
    console.log(`  a worker started, a one-word file read and answered: median ${fmt(start)}`);
    const spared = withSpare(env);
    for (const [name, bytes] of files) {
      let paragraphs = 0;
      let scriptBytes = 0;
      const once = async (reader: ReaderEnvironment) => {
        const read = await analyze(name, bytes, undefined, reader);
        paragraphs = read.paragraphs.length;
        scriptBytes = makeScript(read, documentTitle(read), 'detect', EMPTY_CORRECTIONS).length;
      };
      const cold = await median(() => once(env), 11, 3);
      // As the sheet does it: the file's worker was started while the writer chose it.
      const warmTimes: number[] = [];
      for (let i = 0; i < 14; i++) {
        spared.warm();
        await new Promise((r) => setTimeout(r, 400));
        const t0 = performance.now();
        await once(spared);
        if (i >= 3) warmTimes.push(performance.now() - t0);
      }
      warmTimes.sort((a, b) => a - b);
      const warm = warmTimes[warmTimes.length >> 1]!;
      console.log(
        `  ${name.padEnd(14)} ${(bytes.length / 1024).toFixed(0).padStart(5)} KiB  median ${fmt(warm)} on a worker started ahead (goal <= ${GOAL_MS} ms), ${fmt(cold)} with its start; ${paragraphs} paragraphs, script ${(scriptBytes / 1024).toFixed(0)} KiB`,
      );
      // The same two steps on this thread, to tell the reading from the worker's start and the copy back.
      const read = readDocument(name, bytes);
      const reading = await median(async () => readDocument(name, bytes), 11, 3);
      const making = await median(async () => makeScript(structuredClone(read), documentTitle(read), 'detect', EMPTY_CORRECTIONS), 11, 3);
      console.log(`  ${''.padEnd(14)}        in process: read ${fmt(reading)}, made into a script ${fmt(making)}`);
    }
    spared.close();
    styledFigures(files, doc.content);
    typedFigures(dir);
    const usage = process.memoryUsage();
    console.log(
      `  memory: heap used ${(usage.heapUsed / 2 ** 20).toFixed(0)} MiB, rss ${(usage.rss / 2 ** 20).toFixed(0)} MiB, peak rss ${(process.resourceUsage().maxRSS / 1024).toFixed(0)} MiB (the workers included)`,
    );

    const hostile: [string, string, Uint8Array, number?][] = [
      ['zip bomb: declares 1,000 bytes, inflates to 100 MB', 'bomb.docx', zipBomb(100_000_000, 1000)],
      ['zip bomb: declares 4 GiB', 'bomb.docx', zipBomb(1000, 0xffffffff)],
      ['billion laughs', 'laughs.fdx', billionLaughs()],
      ['100,000 nested RTF groups', 'deep.rtf', nestedRtf(100_000)],
      ['Snappy block declaring 2 GiB', 'bomb.pages', snappyBomb()],
      ['parent styles 30,000 deep', 'deep.odt', deepOdtStyles(30_000)],
      ['2,000 Word paragraphs, each in its own style of a chain 30,000 deep', 'deep.docx', deepWordStyles(30_000, 2000)],
      ['40,000 attributes on one element, one given twice', 'wide.fdx', manyAttributes(40_000, true)],
      ['2 MB of attributes on one element', 'wide.fdx', twoMegabytesOfAttributes(), 1000],
    ];
    console.log('  hostile files, refused on the worker:');
    for (const [what, name, bytes, goal = HOSTILE_GOAL_MS] of hostile) {
      let said = '';
      const t0 = performance.now();
      const pause = await longestPause(async () => {
        try {
          await analyze(name, bytes, undefined, env);
          said = 'READ (not refused)';
        } catch (e) {
          said = e instanceof Error ? e.message : String(e);
        }
      });
      const ms = performance.now() - t0;
      console.log(`    ${what}: ${fmt(ms)} (goal <= ${goal} ms), main thread's longest pause ${fmt(pause)}: "${said}"`);
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

/** Styled drafts: every paragraph's element named by its source, which must come in as it was. */
function styledFigures(files: readonly [string, Uint8Array][], blocks: readonly BlockNode[]): void {
  const expected = blocks.filter((b) => b.type !== 'pageBreak' && textContent(b.content).trim()).map((b) => ({ kind: b.type, text: textContent(b.content) }));
  const parts: string[] = [];
  const all = emptyTally();
  for (const [name, bytes] of files) {
    const read = readDocument(name, bytes);
    const t = tally(read, reviewLines(read, 'detect'), expected, makeScript(read, documentTitle(read), 'detect'), name, { carriedOnly: true });
    add(all, t);
    parts.push(`${name} ${share(t.right, t.total - t.missing)} of ${t.total - t.missing}`);
  }
  console.log(
    `  styled drafts, paragraphs of the right kind: ${share(all.right, all.total - all.missing)} (${parts.join(', ')}; the rest of the play's ${expected.length} elements are not in that file); words of those paragraphs kept ${share(all.kept, all.words)}`,
  );
  for (const w of all.wrong.filter((w) => !w.endsWith('not read')).slice(0, 10)) console.log(`    ${w}`);
}

/** The typed-draft corpus, made by LibreOffice: the share of paragraphs of the right kind and of words kept. */
function typedFigures(dir: string): void {
  const corpus = makeCorpus(join(dir, 'typed'));
  if (typeof corpus === 'string') {
    console.log(`  typed drafts: skipped (${corpus})`);
    return;
  }
  const all = emptyTally();
  const by = new Map<string, Tally>();
  const times: number[] = [];
  for (const f of corpus) {
    const t0 = performance.now();
    const read = readDocument(f.name, f.bytes);
    const lines = reviewLines(read, 'detect');
    times.push(performance.now() - t0);
    const t = tally(read, lines, f.lines, makeScript(read, documentTitle(read), 'detect'), f.name);
    add(all, t);
    for (const key of [f.typing, f.format]) {
      const into = by.get(key) ?? emptyTally();
      add(into, t);
      by.set(key, into);
    }
  }
  const drafts = new Set(corpus.map((f) => f.draft)).size;
  const of = (key: string) => `${key} ${share(by.get(key)!.right, by.get(key)!.total)}`;
  console.log(
    `  typed drafts (${drafts} scripts, each typed ${TYPINGS.length} ways, saved by LibreOffice as ${FORMATS.map((f) => '.' + f).join(', ')}; ${corpus.length} files, ${all.total} paragraphs, read and classified in ${fmt(times.reduce((a, b) => a + b, 0))} in all):`,
  );
  console.log(`    paragraphs of the right kind: ${share(all.right, all.total)} (goal >= 97%): ${TYPINGS.map(of).join(', ')}; ${FORMATS.map(of).join(', ')}`);
  console.log(`    words kept: ${share(all.kept, all.words)} of ${all.words} (goal 100%)`);
  const wrong = new Map<string, number>();
  for (const w of all.wrong) {
    const what = w.slice(w.indexOf(': ') + 2);
    wrong.set(what, (wrong.get(what) ?? 0) + 1);
  }
  for (const [what, n] of [...wrong].sort((a, b) => b[1] - a[1]).slice(0, 12)) console.log(`    ${n} x ${what}`);
}

/** As many short attributes as make 2 MB, each name given once. */
function twoMegabytesOfAttributes(): Uint8Array {
  let n = 250_000;
  for (let bytes = manyAttributes(n); ; bytes = manyAttributes((n = Math.round(n * 1.2)))) if (bytes.length >= 2_000_000) return bytes;
}

function loadText(): string {
  try {
    return readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
  } catch {
    return 'unknown';
  }
}
