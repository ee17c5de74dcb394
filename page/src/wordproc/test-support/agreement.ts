// Whether a word processor shows our PDF's pages: each page's first words, ours beside the PDF
// LibreOffice makes of our .docx or .odt.
import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Doc } from '../../fountain';
import type { FormatSpec } from '../../format/types';
import type { LayoutMeta } from '../../layout/paginate';
import { renderScriptPdf } from '../../pdf/render';
import { testFonts } from '../../pdf/test-support/fonts';
import { tool } from '../../pdf/test-support/outside';
import { writeScriptDocument } from '../entry';

const WORDS = 4;

/** The first words of every page of a PDF. */
export function firstWords(path: string): string[] {
  // As the page is laid out, so that no reading order of the reader's comes into it.
  return tool('pdftotext', ['-layout', path, '-'])
    .split('\f')
    .slice(0, -1)
    .map((page) => page.split(/\s+/).filter(Boolean).slice(0, WORDS).join(' '));
}

export interface Agreement {
  type: 'docx' | 'odt';
  pages: number;
  office: number;
  alike: number;
  /** The first pages that differ: ours, then the word processor's. */
  differ: [number, string, string][];
}

/** Our PDF and both word-processor files of a play, the latter converted by LibreOffice, compared page by page. */
export async function pageAgreement(dir: string, doc: Doc, spec: FormatSpec, meta: LayoutMeta): Promise<Agreement[]> {
  mkdirSync(join(dir, 'out'), { recursive: true });
  const pdf = join(dir, 'ours.pdf');
  writeFileSync(pdf, await renderScriptPdf({ doc, spec, meta }, testFonts()));
  const files: string[] = [];
  for (const type of ['docx', 'odt'] as const) {
    const path = join(dir, `play.${type}`);
    writeFileSync(path, await writeScriptDocument(type, { doc, spec, meta, language: 'en-US' }, testFonts()));
    files.push(path);
  }
  for (const f of files) {
    // Each file on its own: both would be converted to one play.pdf.
    const out = join(dir, 'out', f.endsWith('docx') ? 'docx' : 'odt');
    execFileSync('soffice', [`-env:UserInstallation=file://${dir}/profile`, '--headless', '--convert-to', 'pdf', '--outdir', out, f], {
      stdio: 'ignore',
      timeout: 600_000,
    });
  }
  const ours = firstWords(pdf);
  return (['docx', 'odt'] as const).map((type) => {
    const theirs = firstWords(join(dir, 'out', type, 'play.pdf'));
    const differ: [number, string, string][] = [];
    let alike = 0;
    ours.forEach((w, i) => {
      if (theirs[i] === w) alike++;
      else if (differ.length < 5) differ.push([i + 1, w, theirs[i] ?? '']);
    });
    return { type, pages: ours.length, office: theirs.length, alike, differ };
  });
}
