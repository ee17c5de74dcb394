// LibreOffice reads our .docx and .odt and lays them out to the same page count as our PDF.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { PDFDocument } from 'pdf-lib';
import { afterAll, expect, it } from 'vitest';
import { parse } from '../fountain';
import { builtinFormats } from '../format/builtins';
import { renderScriptPdf } from '../pdf/render';
import { testFallbackFonts, testFonts } from '../pdf/test-support/fonts';
import { pdfPages } from '../pdf/test-support/outside';
import { writeScriptDocument } from './entry';

const PLAY = `Title: The Long Tide
Author: A. Writer

# ACT ONE

## SCENE 1

.THE HARBOUR WALL

${Array.from({ length: 14 }, (_, i) => `The water rises against the stones, slow and grey, as it has every evening of the week ${i}.

MARA
(looking out)
I told you it would come in tonight. Nobody listened, and now the boats are all on the wrong side of the wall, every one of them.

TOMAS
Then we wait for morning.
`).join('\n')}
## SCENE 2

ANN
Together?

BEN ^
Together.

# ACT TWO

## SCENE 1

${Array.from({ length: 10 }, (_, i) => `IDA
Line ${i} of the second act, which runs a little longer than the lines before it did, on purpose.
`).join('\n')}`;

const dir = mkdtempSync(join(tmpdir(), 'vorl-office-'));
afterAll(() => rmSync(dir, { recursive: true, force: true }));

it('converts every built-in format to the same page count as the PDF', async () => {
  const { doc, frontMatter } = parse(PLAY);
  const meta = { title: frontMatter.title, author: 'A. Writer', frontMatter };
  const ours = new Map<string, number>();
  const files: string[] = [];
  for (const spec of builtinFormats()) {
    const pdf = await renderScriptPdf({ doc, spec, meta }, testFonts());
    ours.set(spec.id, (await PDFDocument.load(pdf)).getPageCount());
    for (const type of ['docx', 'odt'] as const) {
      const path = join(dir, `${spec.id}-${type}.${type}`);
      writeFileSync(path, await writeScriptDocument(type, { doc, spec, meta, language: 'en-US' }, testFonts()));
      files.push(path);
    }
  }
  execFileSync('soffice', [`-env:UserInstallation=file://${dir}/profile`, '--headless', '--convert-to', 'pdf', '--outdir', join(dir, 'out'), ...files], {
    stdio: 'ignore',
    timeout: 300_000,
  });
  const counts = files.map((f) => {
    const name = f.split('/').pop()!.replace(/\.\w+$/, '');
    return [name, pdfPages(join(dir, 'out', `${name}.pdf`))];
  });
  for (const [name, pages] of counts) {
    const id = String(name).replace(/-(docx|odt)$/, '');
    const pdf = ours.get(id)!;
    // This format sets a cue beside its speech and runs a direction into it; a word processor
    // stacks each paragraph in its own column, so its pages run a little longer.
    if (id === 'stage-uk') expect([name, pages]).toEqual([name, expect.toSatisfy((n: number) => n >= pdf && n <= pdf + 2)]);
    else expect([name, pages]).toEqual([name, pdf]);
  }
}, 300_000);

it('lays out right-to-left words as our PDF draws them, and gives them back in their stored order', async () => {
  const { doc } = parse('MARA\nHe said שלום עולם (today).\n\nTOMAS\nمرحبا بالعالم (نعم)\n');
  const spec = builtinFormats().find((f) => f.id === 'stage-us-modern')!;
  // The words as drawn, left to right, without their brackets: LibreOffice mirrors a bracket's glyph, we draw its mirror.
  const drawnWords = (pdf: string) =>
    [...execFileSync('pdftotext', ['-bbox', pdf, '-'], { encoding: 'utf8' }).matchAll(/<word [^>]*>([^<]+)</g)].map((m) => m[1]!.replace(/[()]/g, '')).filter(Boolean);
  const ours = join(dir, 'rtl.pdf');
  writeFileSync(ours, await renderScriptPdf({ doc, spec, meta: {} }, testFonts(), testFallbackFonts()));
  const files: string[] = [];
  for (const type of ['docx', 'odt'] as const) {
    const path = join(dir, `rtl-${type}.${type}`);
    writeFileSync(path, await writeScriptDocument(type, { doc, spec, meta: {}, language: 'en-US' }, testFonts()));
    files.push(path);
  }
  execFileSync('soffice', [`-env:UserInstallation=file://${dir}/profile`, '--headless', '--convert-to', 'pdf', '--outdir', join(dir, 'rtl'), ...files], { stdio: 'ignore', timeout: 120_000 });
  const want = drawnWords(ours).filter((w) => w !== 'MARA' && w !== 'TOMAS');
  for (const type of ['docx', 'odt']) {
    const path = join(dir, 'rtl', `rtl-${type}.pdf`);
    expect([type, drawnWords(path).filter((w) => w !== 'MARA' && w !== 'TOMAS')]).toEqual([type, want]);
    const text = execFileSync('pdftotext', [path, '-'], { encoding: 'utf8' });
    for (const w of ['שלום', 'עולם', 'مرحبا', 'بالعالم', 'نعم']) expect(text).toContain(w);
  }
}, 180_000);
