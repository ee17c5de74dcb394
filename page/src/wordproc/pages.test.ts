// LibreOffice shows the PDF's pages in our .docx and .odt: every page begins with the same words,
// split speeches with their repeated cue.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, expect, it } from 'vitest';
import { generatedText, generatorScript } from '../../bench/gen';
import { parse } from '../fountain';
import { builtinFormats } from '../format/builtins';
import { paginateDoc } from '../layout/paginate';
import { pageAgreement } from './test-support/agreement';

const dir = mkdtempSync(join(tmpdir(), 'vorl-pages-'));
afterAll(() => rmSync(dir, { recursive: true, force: true }));

const script = generatorScript();

it.skipIf(!script)('begins every page of the word-processor files with the PDF page’s first words', async () => {
  // A speech longer than a page, so the engine splits it and repeats its cue.
  const speech = Array.from({ length: 70 }, (_, i) => `This is the ${i + 1}th thing I have to say about the harbour.`).join(' ');
  const { doc, frontMatter } = parse(`${generatedText(script!, 24)}\n\nINT. THE BOATHOUSE - NIGHT\n\nMARGARET\n${speech}\n\nTOMAS\nWell.\n`);
  const spec = builtinFormats().find((f) => f.id === 'dg-modern')!;
  const meta = { title: frontMatter.title, author: frontMatter.authors?.join(', '), frontMatter: null };
  const layout = paginateDoc(doc, spec, meta);
  // The play has speeches the engine splits, so the repeated cue is tried.
  expect(layout.pages.filter((p) => p.lines.some((l) => l.kind === 'contd')).length).toBeGreaterThan(0);
  for (const a of await pageAgreement(dir, doc, spec, meta)) {
    expect({ type: a.type, office: a.office, differ: a.differ }).toEqual({ type: a.type, office: a.pages, differ: [] });
  }
}, 600_000);

it('keeps a line that fills the measure and ends in an italic word as the engine set it', async () => {
  const spec = builtinFormats().find((f) => f.id === 'dg-modern')!;
  const widths = { dialogue: 0, action: 0 };
  // The measure of each element, in cells: the longest line a long run of one letter wraps to.
  for (const type of ['dialogue', 'action'] as const) {
    const long = parse(type === 'dialogue' ? `MARA\n${'x '.repeat(80)}\n` : `${'x '.repeat(80)}\n`).doc;
    widths[type] = Math.max(...paginateDoc(long, spec, {}).pages[0]!.lines.filter((l) => l.type === type).map((l) => l.text.trimEnd().length));
  }
  const filled = (cells: number, mark: string) => {
    const head = 'the tide is late tonight and the';
    return `${head} ${mark}${'w'.repeat(cells - head.length - 1)}${mark} again`;
  };
  const text = `${filled(widths.action, '*')}\n\n${filled(widths.action, '_')}\n\nMARA\n${filled(widths.dialogue, '*')}\n`;
  const { doc } = parse(text);
  const engine = paginateDoc(doc, spec, {}).pages[0]!.lines.map((l) => l.text.trim()).filter(Boolean);
  const { mkdirSync, writeFileSync } = await import('node:fs');
  const { execFileSync } = await import('node:child_process');
  const { writeScriptDocument } = await import('./entry');
  const { testFonts } = await import('../pdf/test-support/fonts');
  const { tool } = await import('../pdf/test-support/outside');
  for (const type of ['docx', 'odt'] as const) {
    const out = join(dir, `italic-${type}`);
    mkdirSync(out, { recursive: true });
    writeFileSync(join(out, `italic.${type}`), await writeScriptDocument(type, { doc, spec, meta: {}, language: 'en-US' }, testFonts()));
    execFileSync('soffice', [`-env:UserInstallation=file://${dir}/profile`, '--headless', '--convert-to', 'pdf', '--outdir', out, join(out, `italic.${type}`)], { stdio: 'ignore', timeout: 300_000 });
    const lines = tool('pdftotext', ['-layout', join(out, 'italic.pdf'), '-']).split('\n').map((l) => l.trim().replace(/\s+/g, ' ')).filter(Boolean);
    expect([type, lines.filter((l) => !/^\d+\.$/.test(l))]).toEqual([type, engine.filter((l) => !/^\d+\.$/.test(l))]);
  }
}, 300_000);
