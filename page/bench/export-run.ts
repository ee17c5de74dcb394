// One fresh process of the export bench (export.bench.ts), built as the page is: the first export
// of one kind after start, its chunk of modules and the faces included, then the warm median; the
// figures as one JSON line. A writer exports a play that is open: the editor's page view has laid it
// out once for the screen, with the same engine, so that is done before the clock starts; inside
// the timed span is the export's own work alone, its own layout of the play and every byte of the file.
import { readFileSync } from 'node:fs';
import { parse } from '../src/fountain';
import { builtinFormats } from '../src/format/builtins';
import { testFonts } from '../src/pdf/test-support/fonts';
import type { ExportArgs } from '../src/app/export-engine/handoff';

const [play, kind = 'pdf', runsText = '21'] = process.argv.slice(2);
const runs = Number(runsText);
const text = readFileSync(play!, 'utf8');

async function main(): Promise<void> {
  const t0 = performance.now();
  const { doc, frontMatter } = parse(text);
  const spec = builtinFormats().find((f) => f.id === 'dg-modern')!;
  const meta = { frontMatter, title: frontMatter.title || 'Play', author: (frontMatter.authors ?? []).join(', ') || undefined };
  const args: ExportArgs = { doc, format: spec, meta, language: 'en-US', frontMatter, front: ['title'], pages: null };
  const parsed = performance.now() - t0;
  let once: () => Promise<number>;
  // The open play laid out once for the screen, as the program has done before any export.
  const { paginateDoc } = await import('../src/layout/paginate');
  const pages = paginateDoc(doc, spec, meta).pages.length;
  const start = performance.now();
  if (kind === 'pdfkit') {
    const { default: PDFKit } = await import('pdfkit');
    const regular = Buffer.from(testFonts().regular);
    once = () =>
      new Promise<number>((resolve) => {
        const layout = paginateDoc(doc, spec, meta);
        const size = spec.type.size;
        const pitch = size * spec.type.lineHeight;
        const pdf = new PDFKit({ autoFirstPage: false, size: spec.page.size === 'a4' ? 'A4' : 'LETTER', compress: true });
        const chunks: Buffer[] = [];
        pdf.on('data', (c: Buffer) => chunks.push(c));
        pdf.on('end', () => resolve(Buffer.concat(chunks).length));
        pdf.registerFont('CP', regular);
        pdf.font('CP').fontSize(size);
        const m = spec.page.margins;
        for (const page of layout.pages) {
          pdf.addPage({ margin: 0 });
          for (const line of page.lines) if (line.text) pdf.text(line.text, (m.left + line.xIn) * 72, m.top * 72 + line.row * pitch, { lineBreak: false });
        }
        pdf.end();
      });
  } else {
    const { exportRenderers } = await import('../src/app/export-engine/renderers');
    const r = await exportRenderers(async () => testFonts());
    once = async () => (kind === 'pdf' ? await r.pdf(args) : await r.wordProcessor(kind as 'docx' | 'odt', args)).length;
  }
  const size = await once();
  const first = performance.now() - start;
  for (let i = 0; i < 5; i++) await once();
  const times: number[] = [];
  for (let i = 0; i < runs; i++) {
    const t = performance.now();
    await once();
    times.push(performance.now() - t);
  }
  times.sort((a, b) => a - b);
  console.log(JSON.stringify({ pages, blocks: doc.content.length, parsed, first: { [kind]: first }, warm: { [kind]: times[times.length >> 1] }, sizes: { [kind]: size } }));
}

await main();
