// Title-page values are typed with Fountain's emphasis: every file draws it, and a file's
// properties hold the words alone, on one line.
import { describe, expect, it } from 'vitest';
import type { FrontMatter } from '../fountain';
import { block, doc } from '../layout/fixtures';
import { paginateFrontMatter } from '../layout/front-matter';
import { writeScriptDocument } from './entry';
import { text } from './test-support/unpack';
import { renderScriptPdf } from '../pdf/render';
import { testFonts } from '../pdf/test-support/fonts';
import { tool, withFile } from '../pdf/test-support/outside';
import { format } from '../pdf/test-support/play';

const spec = format('stage-us-modern');
const frontMatter: FrontMatter = { title: '**THE HARBOUR CLOCK**\n_a tale_', authors: ['Jane *Quill*'], contact: ['*jane@example.org*'] };
const meta = { title: frontMatter.title, author: 'Jane *Quill*', frontMatter };
const play = doc(block('action', 'The clock strikes.'));

describe('a title with emphasis', () => {
  it('lays out the words with their emphasis as runs, in the capitals a cue prints with', () => {
    const lines = paginateFrontMatter({ ...frontMatter, title: '**Straße** _of clocks_' }, spec)[0]!.lines;
    const title = lines.find((l) => l.paragraphId === 'title')!;
    expect(title.text).toBe('STRAßE OF CLOCKS');
    expect(title.runs).toEqual([
      { start: 0, end: 6, bold: true, italic: false, underline: false },
      { start: 7, end: 16, bold: false, italic: false, underline: true },
    ]);
    expect(lines.map((l) => l.text).join('\n')).not.toMatch(/[*_]/);
  });

  it('prints no marks in the PDF and gives it a plain title and author on one line', async () => {
    const bytes = await renderScriptPdf({ doc: play, spec, meta }, testFonts());
    withFile('t.pdf', bytes, (path) => {
      const info = tool('pdfinfo', [path]);
      expect(info).toMatch(/^Title:\s+THE HARBOUR CLOCK a tale$/m);
      expect(info).toMatch(/^Author:\s+Jane Quill$/m);
      const page = tool('pdftotext', ['-f', '1', '-l', '1', path, '-']);
      expect(page).toContain('THE HARBOUR CLOCK');
      expect(page).toContain('jane@example.org');
      expect(page).not.toMatch(/[*_]/);
    });
  });

  it.each(['docx', 'odt'] as const)('gives the .%s a plain dc:title and draws the emphasis', async (type) => {
    const bytes = await writeScriptDocument(type, { doc: play, spec, meta, language: 'en-US' }, testFonts());
    const props = text(bytes, type === 'docx' ? 'docProps/core.xml' : 'meta.xml');
    expect(props).toContain('<dc:title>THE HARBOUR CLOCK a tale</dc:title>');
    const body = text(bytes, type === 'docx' ? 'word/document.xml' : 'content.xml');
    expect(body).toContain('THE HARBOUR CLOCK');
    expect(body).not.toContain('**');
  });
});
