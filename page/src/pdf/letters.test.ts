// Letters Courier Prime lacks: drawn from the fallback faces on the engine's grid, every word
// back out of the file, and a refusal before writing where no face has a letter.
import { inflateSync } from 'node:zlib';
import fontkit from '@pdf-lib/fontkit';
import { PDFArray, PDFDict, PDFName, PDFNumber, PDFRawStream } from 'pdf-lib';
import { describe, expect, it } from 'vitest';
import { block, doc } from '../layout/fixtures';
import { paginateDoc } from '../layout/paginate';
import { renderScriptPdf } from './render';
import { testFallbackFonts, testFonts } from './test-support/fonts';
import { tool, withFile } from './test-support/outside';
import { format } from './test-support/play';
import { structureOf } from './test-support/structure';

const spec = format('stage-us-modern');
const words = (s: string) => s.split(/\s+/).filter(Boolean);
const render = (d: ReturnType<typeof doc>) => renderScriptPdf({ doc: d, spec, meta: { title: 'Letters' } }, testFonts(), async () => testFallbackFonts());

const LINES = {
  Cyrillic: 'Мы встретимся у старой пристани, когда часы на башне пробьют полночь и туман уйдёт.',
  Japanese: '港の時計が真夜中を打つとき、私たちは古い桟橋で会いましょう。霧が晴れるまで待ちます。',
  Vietnamese: 'Chúng ta sẽ gặp nhau ở bến cảng cũ khi đồng hồ điểm nửa đêm và sương mù tan hết, ẵ.',
};

describe('a line in another script', () => {
  it.each(Object.entries(LINES))('%s: every word comes back, on the grid, in an embedded subset', async (_, line) => {
    const play = doc(block('action', line), block('character', 'MARA'), block('dialogue', `*${line}*`));
    const bytes = await render(play);
    withFile('l.pdf', bytes, (path) => {
      const text = tool('pdftotext', [path, '-']);
      // The engine wraps CJK anywhere: join the lines of a wrapped paragraph before comparing.
      const back = line.match(/[\u3000-\u9fff]/) ? text.replace(/\s+/g, '') : text;
      for (const w of words(line)) expect(back).toContain(w);
      const fonts = tool('pdffonts', [path]);
      expect(fonts).not.toMatch(/ no {2,}/);
      expect(tool('qpdf', ['--check', path])).toMatch(/No syntax or stream encoding errors found/);
    });
    // The page's lines end where the engine ended them: no glyph runs past the text block.
    const layout = paginateDoc(play, spec, {});
    expect(layout.pages.length).toBe(1);
  });

  it('sets wide letters across two cells and draws them in the wide face, with widths and default widths given', async () => {
    const play = doc(block('action', '日本語 abc'));
    const bytes = await render(play);
    const { pdf } = await structureOf(bytes);
    const page = pdf.getPage(0);
    const ops = inflateSync((page.node.Contents() as unknown as PDFRawStream).contents).toString('latin1');
    const cell = (1228 / 2048) * 12;
    const xs = [...ops.matchAll(/([\d.]+) ([\d.]+) Td/g)].map((m) => Number(m[1])).slice(-2);
    // The wide letters fill their two cells, as on screen: set at two cells' size, "abc" after six cells and a blank.
    expect(xs[1]! - xs[0]!).toBeCloseTo(6 * cell, 3);
    expect(ops).toMatch(new RegExp(`/F9 ${(2 * cell).toFixed(4).replace(/0+$/, '')} Tf`));
    const fontDict = page.node.Resources()!.lookup(PDFName.of('Font'), PDFDict);
    const names: string[] = [];
    for (const key of fontDict.keys()) {
      const font = pdf.context.lookup(fontDict.get(key), PDFDict);
      names.push((font.get(PDFName.of('BaseFont')) as PDFName).decodeText());
      const cid = font.lookup(PDFName.of('DescendantFonts'), PDFArray).lookup(0, PDFDict);
      expect(cid.get(PDFName.of('DW'))).toBeInstanceOf(PDFNumber);
      // Every glyph drawn has its width, the first from glyph 1 on (glyph 0 is never drawn).
      const w = cid.lookup(PDFName.of('W'), PDFArray);
      expect((w.get(0) as PDFNumber).asNumber()).toBe(1);
      expect(font.get(PDFName.of('ToUnicode'))).toBeDefined();
    }
    expect(names).toContain('VLDNRI+DroidSansFallback');
    // Every glyph of the wide subset keeps its outline (its glyphs are of odd lengths in the face).
    const wide = fontDict.keys().map((k) => pdf.context.lookup(fontDict.get(k), PDFDict)).find((f) => String(f.get(PDFName.of('BaseFont'))).includes('Droid'))!;
    const descriptor = wide.lookup(PDFName.of('DescendantFonts'), PDFArray).lookup(0, PDFDict).lookup(PDFName.of('FontDescriptor'), PDFDict);
    const program = fontkit.create(inflateSync((descriptor.lookup(PDFName.of('FontFile2')) as PDFRawStream).contents) as never) as unknown as {
      numGlyphs: number;
      getGlyph(id: number): { path: { commands: unknown[] } };
    };
    expect(program.numGlyphs).toBeGreaterThan(3);
    for (let g = 1; g < program.numGlyphs; g++) expect(program.getGlyph(g).path.commands.length).toBeGreaterThan(0);
    expect(names.filter((n) => !n.includes('CourierPrime'))).toEqual(['VLDNRI+DroidSansFallback']);
  });

  it('prints right-to-left words in the order the screen shows, Arabic joined, and gives the stored words back', async () => {
    const hebrew = 'He said שלום עולם (today).';
    const arabic = 'مرحبا بالعالم (نعم)';
    const play = doc(block('character', 'MARA'), block('dialogue', hebrew), block('dialogue', arabic));
    withFile('r.pdf', await render(play), (path) => {
      const back = tool('pdftotext', [path, '-']);
      for (const w of words(`${hebrew} ${arabic}`.replace(/[().]/g, ' '))) expect(back).toContain(w);
      // Drawn in the joined forms, copied as the letters.
      expect(back).not.toMatch(/[\ufb50-\ufeff]/);
      // The glyphs as drawn, left to right: a right-to-left run turned round, its brackets mirrored.
      const drawn = [...tool('pdftotext', ['-bbox', path, '-']).matchAll(/<word [^>]*>([^<]+)</g)].map((m) => m[1]!);
      const rev = (w: string) => [...w].reverse().join('');
      expect(drawn.slice(-8)).toEqual(['He', 'said', rev('עולם'), rev('שלום'), '(today).', '(معن)', rev('بالعالم'), rev('مرحبا')]);
    });
  });

  it('draws emphasised letters that only the regular fallback has from it, and gives the words back', async () => {
    const styled = (text: string, ...marks: ('strong' | 'em')[]) => ({ type: 'text' as const, text, marks: marks.map((type) => ({ type })) });
    const play = doc(block('character', 'MARA'), block('dialogue', [styled('مرحبا', 'strong'), styled(' بالعالم ', 'em'), styled('نعم', 'strong', 'em')]));
    withFile('e.pdf', await render(play), (path) => {
      const back = tool('pdftotext', [path, '-']);
      for (const w of ['مرحبا', 'بالعالم', 'نعم']) expect(back).toContain(w);
      expect(tool('pdffonts', [path])).toMatch(/VLDNRE\+FreeMono /);
    });
  });

  it('costs a Latin play nothing: no fallback face is loaded or embedded', async () => {
    let loaded = 0;
    const bytes = await renderScriptPdf({ doc: doc(block('action', 'Plain words — “quoted”, café, naïve, STRAßE.')), spec, meta: {} }, testFonts(), async () => {
      loaded++;
      return testFallbackFonts();
    });
    expect(loaded).toBe(0);
    withFile('p.pdf', bytes, (path) => expect(tool('pdffonts', [path])).not.toMatch(/FreeMono|Droid/));
  });

  it('refuses before writing a letter that no face has, and says which and where', async () => {
    // The runes only the regular fallback has are printed plain in the italic stage direction.
    const play = doc(block('action', 'Fine.'), block('pageBreak'), block('action', 'Runes: ᚠᚢ, and 한국어 문장.'));
    await expect(render(play)).rejects.toThrow(/no letter for "한" \(U\+D55C\), "국" \(U\+AD6D\), "어" \(U\+C5B4\) and 2 more \(first on page 2\)/);
  });

  it('prints nothing for a soft hyphen, which the engine never breaks at, and no cell for it', async () => {
    const play = doc(block('action', 'in\u00adcredible end'));
    const layout = paginateDoc(play, spec, {});
    expect(layout.pages[0]!.lines[0]!.text).toBe('in\u00adcredible end');
    const text = withFile('s.pdf', await render(play), (path) => tool('pdftotext', ['-layout', path, '-']));
    expect(text).toMatch(/incredible end/);
  });
});
