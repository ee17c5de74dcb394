// Export of the shared generator's 200-page play in process, on the road the export dialog
// takes: the open script's tools, the renderers they load, the bytes handed to the host. The
// PDF is timed against pdfkit writing the same pages' text at the same places in the same run;
// .docx and .odt against their own goals.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import PDFKit from 'pdfkit';
import { exportRenderers } from '../src/app/export/renderers';
import { toolsHarness } from '../src/app/script/test-support/tools-harness';
import { parse } from '../src/fountain';
import { builtinFormats } from '../src/format/builtins';
import type { FormatSpec } from '../src/format/types';
import { paginateDoc } from '../src/layout/paginate';
import { testFonts } from '../src/pdf/test-support/fonts';
import { fmt } from './stats';
import { generatorScript } from './gen';

async function medianAsync(fn: () => Promise<unknown> | unknown, runs: number, warmup: number): Promise<number> {
  for (let i = 0; i < warmup; i++) await fn();
  const times: number[] = [];
  for (let i = 0; i < runs; i++) {
    const t0 = performance.now();
    await fn();
    times.push(performance.now() - t0);
  }
  times.sort((a, b) => a - b);
  return times[Math.floor(times.length / 2)]!;
}

/** The medians of several functions timed by turns, run by run. */
async function interleavedAsync(fns: (() => Promise<unknown>)[], runs: number, warmup: number): Promise<number[]> {
  for (let i = 0; i < warmup; i++) for (const f of fns) await f();
  const times = fns.map(() => [] as number[]);
  for (let i = 0; i < runs; i++) {
    for (let k = 0; k < fns.length; k++) {
      const t0 = performance.now();
      await fns[k]!();
      times[k]!.push(performance.now() - t0);
    }
  }
  return times.map((t) => t.sort((a, b) => a - b)[t.length >> 1]!);
}

/** The same pages' text at the same places, written by pdfkit with the same face embedded. */
function pdfkitPages(layout: ReturnType<typeof paginateDoc>, spec: FormatSpec, regular: Uint8Array): Promise<Buffer> {
  return new Promise((resolve) => {
    const size = spec.type.size;
    const pitch = size * spec.type.lineHeight;
    const pdf = new PDFKit({ autoFirstPage: false, size: spec.page.size === 'a4' ? 'A4' : 'LETTER', compress: true });
    const chunks: Buffer[] = [];
    pdf.on('data', (c: Buffer) => chunks.push(c));
    pdf.on('end', () => resolve(Buffer.concat(chunks)));
    pdf.registerFont('CP', Buffer.from(regular));
    pdf.font('CP').fontSize(size);
    const m = spec.page.margins;
    for (const page of layout.pages) {
      pdf.addPage({ margin: 0 });
      for (const line of page.lines) {
        if (!line.text) continue;
        pdf.text(line.text, (m.left + line.xIn) * 72, m.top * 72 + line.row * pitch, { lineBreak: false });
      }
    }
    pdf.end();
  });
}

export async function run(): Promise<void> {
  const script = generatorScript();
  if (!script) {
    console.log('  shared/bench/gen-play.mjs not found beside the repository: skipped');
    return;
  }
  const dir = mkdtempSync(join(tmpdir(), 'vorlandine-bench-'));
  let text: string;
  try {
    const file = join(dir, 'play-200.fountain');
    execFileSync(process.execPath, [script, '200', file], { stdio: 'ignore' });
    text = readFileSync(file, 'utf8');
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
  const { doc, frontMatter } = parse(text);
  // The tools export in the first built-in format, as the harness's play has no other.
  const spec = builtinFormats()[0]!;
  const meta = { title: frontMatter.title, author: frontMatter.authors?.join(', '), frontMatter };
  const fonts = testFonts();
  const h = await toolsHarness({}, text, await exportRenderers(async () => fonts));
  const layout = paginateDoc(doc, spec, meta);
  console.log(`export, ${spec.id}, gen-play 200: ${layout.pages.length} pages, ${doc.content.length} blocks (load ${loadText()})`);

  /** One export as the dialog asks for it; the size of the file the host was handed. */
  const exported = async (type: 'pdf' | 'docx' | 'odt'): Promise<number> => {
    h.files.length = 0;
    await h.t.exportScript({ type });
    if (h.said.length) throw new Error(`the export failed: ${String(h.said.at(-1))}`);
    return h.files[0]!.length;
  };

  let size = 0;
  let peerSize = 0;
  // Ours and the peer run by turns, so that the load on a shared machine falls on both alike,
  // after warm-up runs enough for the compiler to tier both up.
  const [pdf, peer] = (await interleavedAsync(
    [
      async () => (size = await exported('pdf')),
      async () => (peerSize = (await pdfkitPages(paginateDoc(doc, spec, meta), spec, fonts.regular)).length),
    ],
    21,
    10,
  )) as [number, number];
  console.log(`  PDF (the tools' export, bytes)  median ${fmt(pdf)}  (goal <= 100 ms), ${(size / 1024).toFixed(0)} KiB`);
  console.log(`  pdfkit, same pages' text        median ${fmt(peer)}, ${(peerSize / 1024).toFixed(0)} KiB`);
  console.log(`  PDF / pdfkit: ${(pdf / peer).toFixed(2)}x (goal <= 0.5x)`);
  for (const type of ['docx', 'odt'] as const) {
    let bytes = 0;
    const ms = await medianAsync(async () => (bytes = await exported(type)), 15, 3);
    console.log(`  .${type} (the tools' export, bytes)  median ${fmt(ms)}  (goal <= 150 ms), ${(bytes / 1024).toFixed(0)} KiB`);
  }
  const mem = process.memoryUsage();
  console.log(`  memory: heap used ${(mem.heapUsed / 2 ** 20).toFixed(0)} MiB, rss ${(mem.rss / 2 ** 20).toFixed(0)} MiB`);
}

function loadText(): string {
  try {
    return readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
  } catch {
    return 'unknown';
  }
}
