import { inflateSync } from 'node:zlib';
import { PDFDict, PDFDocument, PDFName, PDFNumber, PDFRawStream, PDFString, PDFHexString } from 'pdf-lib';
import { describe, expect, it } from 'vitest';
import { parse } from '../fountain';
import { paginateDoc } from '../layout/paginate';
import { block, doc } from '../layout/fixtures';
import { renderScriptPdf, type ScriptPdfArgs } from './render';
import { PdfFile } from './file';
import { TaggedPdf, type WrittenPage } from './tagged';
import { testFonts } from './test-support/fonts';
import { pdfPages, tool, withFile } from './test-support/outside';
import { format, smallPlay } from './test-support/play';
import { outline, structureOf } from './test-support/structure';

const spec = format('stage-us-modern');
const render = (args: Partial<ScriptPdfArgs> & Pick<ScriptPdfArgs, 'doc'>) => renderScriptPdf({ spec, meta: {}, ...args }, testFonts());

/** A play of many short pages: each scene opens a new page through a forced break. */
function longPlay(pages: number) {
  const content = [];
  for (let p = 1; p <= pages; p++) {
    if (p > 1) content.push(block('pageBreak'));
    content.push(block('action', `Page ${p} begins with the tide coming in over the harbour wall.`));
    content.push(block('character', 'MARA'));
    content.push(block('dialogue', `Line ${p}, spoken slowly, with a *turn* at the end.`));
  }
  return doc(...content);
}

/** Each embedded face's font program, by its name, checked against its stated length. */
async function fontPrograms(bytes: Uint8Array): Promise<Record<string, string>> {
  const pdf = await PDFDocument.load(bytes);
  const out: Record<string, string> = {};
  for (const [, obj] of pdf.context.enumerateIndirectObjects()) {
    if (!(obj instanceof PDFDict) || obj.get(PDFName.of('Type'))?.toString() !== '/FontDescriptor') continue;
    const file = obj.lookup(PDFName.of('FontFile2')) as PDFRawStream;
    const program = inflateSync(file.contents);
    expect(file.dict.lookup(PDFName.of('Length1'), PDFNumber).asNumber()).toBe(program.length);
    out[obj.get(PDFName.of('FontName'))!.toString()] = program.toString('base64');
  }
  return out;
}

describe('the PDF of a small play', () => {
  const { doc: play, frontMatter } = smallPlay();

  it('is tagged, titled, in the play language, with every face embedded as a subset', async () => {
    const bytes = await render({ doc: play, meta: { title: 'The Salt Road', author: 'Jane Quill', frontMatter }, language: 'en-gb' });
    withFile('small.pdf', bytes, (path) => {
      const info = tool('pdfinfo', [path]);
      expect(info).toMatch(/^Tagged:\s+yes$/m);
      expect(info).toMatch(/^Title:\s+The Salt Road$/m);
      expect(info).toMatch(/^Author:\s+Jane Quill$/m);
      expect(info).toMatch(/^Creator:\s+Vorlandine$/m);
      expect(pdfPages(path)).toBe(1 + paginateDoc(play, spec, { frontMatter }).pages.length);
      const fonts = tool('pdffonts', [path]).trim().split('\n').slice(2);
      expect(fonts.length).toBe(4);
      for (const row of fonts) expect(row).toMatch(/^[A-Z]{6}\+CourierPrime-\S+\s+CID TrueType\s+Identity-H\s+yes yes yes/);
    });
    const { pdf } = await structureOf(bytes);
    expect(pdf.catalog.lookup(PDFName.of('Lang'), PDFString, PDFHexString).decodeText()).toBe('en-GB');
    expect((pdf.catalog.lookup(PDFName.of('MarkInfo'), PDFDict).get(PDFName.of('Marked')) ?? '').toString()).toBe('true');
    const prefs = pdf.catalog.lookup(PDFName.of('ViewerPreferences'), PDFDict);
    expect(prefs.get(PDFName.of('DisplayDocTitle'))?.toString()).toBe('true');
  });

  it("keeps a face's subset for the next export that asks for the same glyphs, and only for it", async () => {
    const play = (words: string) => ({ doc: doc(block('action', words), block('character', 'MARA'), block('dialogue', `*${words}*`)) });
    const first = await fontPrograms(await render(play('The tide comes in.')));
    const other = await fontPrograms(await render(play('Quiz: vex jab!')));
    expect(await fontPrograms(await render(play('The tide comes in.')))).toEqual(first);
    // The faces read afresh keep nothing: what they make is what a first export makes.
    const faces = Object.fromEntries(Object.entries(testFonts()).map(([k, v]) => [k, v.slice()])) as ReturnType<typeof testFonts>;
    expect(await fontPrograms(await renderScriptPdf({ spec, meta: {}, ...play('Quiz: vex jab!') }, faces))).toEqual(other);
    expect(other['/VLDNRA+CourierPrime-Regular']).not.toBe(first['/VLDNRA+CourierPrime-Regular']);
  });

  it('reads in the structure the play is written in', async () => {
    const bytes = await render({ doc: play, meta: { title: 'The Salt Road', frontMatter } });
    const text = withFile('s.pdf', bytes, (path) => tool('pdfinfo', ['-struct-text', path]));
    const { root } = await structureOf(bytes);
    const tags = outline(root).join('\n');
    // Front sheet, then the body: acts and scenes open sections, cues open speeches.
    expect(root.kids.map((k) => k.tag)).toEqual(['Sect', 'Part']);
    expect(tags).toContain(['  Part', '    Sect', '      H1', '    Sect', '      H2', '      StageDirection', '      Speech', '        Speaker', '        Dialogue'].join('\n'));
    expect(tags).toContain(['      Speech', '        Speaker', '        StageDirection', '        Dialogue'].join('\n'));
    // The dual pair: the whole left speech reads before the right one.
    expect(text.indexOf('"TOMAS"', text.indexOf('"(quietly)"'))).toBeLessThan(text.indexOf('"MARA"', text.indexOf('"(quietly)"') + 20));
    expect(text).toContain('"STRAßE"');
    // The title page's byline reads as a paragraph of its section.
    expect(text).toMatch(/Sect\n\s+H1 \(block\)\n\s+"THE SALT ROAD"/);
  });

  it('leaves the author out when there is none and calls a play without a title Untitled', async () => {
    const bytes = await render({ doc: play, meta: { author: '' } });
    const info = withFile('u.pdf', bytes, (path) => tool('pdfinfo', [path]));
    expect(info).toMatch(/^Title:\s+Untitled$/m);
    expect(info).not.toMatch(/^Author:/m);
  });

  it.each([
    [{ language: 'xx-!!' }, 'Invalid play language.'],
    [{ pages: [99] }, 'No pages selected.'],
  ])('refuses %j', async (extra, error) => {
    await expect(render({ doc: play, ...extra })).rejects.toThrow(error);
  });
});

describe('an excerpt', () => {
  const play = longPlay(30);

  it('keeps the printed numbers, and its page 12 reads as the engine laid it out', async () => {
    const pages = Array.from({ length: 9 }, (_, i) => 12 + i);
    const bytes = await render({ doc: play, pages });
    const layout = paginateDoc(play, spec, {});
    withFile('x.pdf', bytes, (path) => {
      expect(pdfPages(path)).toBe(9);
      const norm = (s: string) => s.replace(/\s+/g, ' ').trim();
      const printed = tool('pdftotext', ['-f', '1', '-l', '1', '-layout', path, '-']).split('\n').map(norm).filter(Boolean);
      const page = layout.pages[11]!;
      const rows = new Map<number, string[]>();
      for (const l of page.lines) if (l.text) rows.set(l.row, [...(rows.get(l.row) ?? []), l.text]);
      const expected = [page.header!.right!, ...[...rows.keys()].sort((a, b) => a - b).map((r) => norm(rows.get(r)!.join(' ')))];
      expect(printed).toEqual(expected);
      expect(page.header!.right).toBe('12.');
      const last = tool('pdftotext', ['-f', '9', '-l', '9', '-layout', path, '-']);
      expect(last).toMatch(/^\s*20\.$/m);
    });
  });

  it('names the speaker first when it opens mid-speech; a whole export keeps the cue an artifact', async () => {
    const speech = Array.from({ length: 200 }, (_, i) => `Word ${i} of a speech that runs on.`).join(' ');
    const play2 = doc(block('action', 'Before.'), block('character', 'MARA'), block('dialogue', speech));
    const layout = paginateDoc(play2, spec, {});
    expect(layout.pages[1]!.lines[0]!.kind).toBe('contd');
    const excerpt = (await structureOf(await render({ doc: play2, pages: [2] }))).root;
    const part = excerpt.kids.find((k) => k.tag === 'Part')!;
    expect(part.kids[0]!.tag).toBe('Speaker');
    expect(part.kids[0]!.mcids).toEqual([{ page: 0, mcid: 0 }]);
    const whole = (await structureOf(await render({ doc: play2 }))).root;
    const speakers = outline(whole).filter((t) => t.trim() === 'Speaker');
    expect(speakers.length).toBe(1);
  });
});

describe('pages and marked content', () => {
  it('gives a page whose every line is an artifact no StructParents, and every content page its key', async () => {
    const speech = Array.from({ length: 200 }, (_, i) => `Word ${i} of a speech.`).join(' ');
    const bytes = await render({ doc: doc(block('character', 'MARA'), block('dialogue', speech)), pages: [1, 2] });
    const { pdf } = await structureOf(bytes);
    const keys = pdf.getPages().map((p) => p.node.get(PDFName.of('StructParents'))?.toString());
    expect(keys).toEqual(['0', '1']);
    const blank = new PdfFile();
    const tagged = new TaggedPdf(blank);
    const a: WrittenPage = { ref: blank.nextRef() };
    const b: WrittenPage = { ref: blank.nextRef() };
    const p = tagged.element('P');
    tagged.artifact({ page: a, ops: [] }, () => {});
    const sink = { page: b, ops: [] as string[] };
    tagged.content(sink, p, () => sink.ops.push('x'));
    tagged.content(sink, p, () => sink.ops.push('y'));
    expect(a.structParents).toBeUndefined();
    expect(b.structParents).toBe(0);
    expect(sink.ops).toEqual(['/P <</MCID 0>> BDC', 'x', 'EMC', '/P <</MCID 1>> BDC', 'y', 'EMC']);
    const failing = () => tagged.content(sink, p, () => { throw new Error('no'); });
    expect(failing).toThrow('no');
    expect(sink.ops.at(-1)).toBe('EMC');
  });

  it('draws emphasis on the shared grid: tracking, bold-italic and the underline rule', async () => {
    const tracked = { ...spec, elements: { ...spec.elements, action: { ...spec.elements.action, letterSpacing: 0.1, fontStyle: 'italic' as const } } };
    const text = [
      { type: 'text' as const, text: 'abcdefghij' },
      { type: 'text' as const, text: 'BOLD', marks: [{ type: 'strong' as const }] },
      { type: 'text' as const, text: 'under', marks: [{ type: 'underline' as const }] },
    ];
    const bytes = await renderScriptPdf({ doc: doc(block('action', text)), spec: tracked, meta: {} }, testFonts());
    const { pdf } = await structureOf(bytes);
    const contents = pdf.getPage(0).node.Contents()!;
    const { inflateSync } = await import('node:zlib');
    const ops = inflateSync((contents as unknown as { contents: Uint8Array }).contents).toString('latin1');
    const layout = paginateDoc(doc(block('action', text)), tracked, {});
    const line = layout.pages[0]!.lines[0]!;
    const cell = (1228 / 2048) * 12;
    const advance = cell + 0.1 * 12;
    const x0 = (tracked.page.margins.left + line.xIn) * 72;
    const xs = [...ops.matchAll(/([\d.]+) ([\d.]+) Td/g)].map((m) => Number(m[1])).slice(-3);
    expect(xs).toEqual([x0, x0 + 10 * advance, x0 + 14 * advance].map((x) => Math.round(x * 10000) / 10000));
    // Italic element, bold run: the bold-italic face; the rule 1.5 pt below the baseline.
    const faces = [...ops.matchAll(/(\/\S+) 12 Tf/g)].map((m) => m[1]);
    expect(new Set(faces).size).toBe(3);
    const baseline = Number([...ops.matchAll(/[\d.]+ ([\d.]+) Td/g)].at(-1)![1]);
    expect(ops).toMatch(new RegExp(`0\\.6 w [\\d.]+ ${String(Math.round((baseline - 1.5) * 10000) / 10000).replace('.', '\\.')} m`));
    const fontNames = pdf.getPage(0).node.Resources()!.lookup(PDFName.of('Font'), PDFDict);
    const names = fontNames.keys().map((k) => (pdf.context.lookup(fontNames.get(k), PDFDict).get(PDFName.of('BaseFont')) as PDFName).decodeText());
    expect(names.sort()).toEqual(['VLDNRA+CourierPrime-Regular', 'VLDNRC+CourierPrime-Italic', 'VLDNRD+CourierPrime-BoldItalic']);
  });
});

describe('headers', () => {
  it('draws no header on a page whose header the format leaves off', async () => {
    const dg = format('dg-modern');
    const bytes = await renderScriptPdf({ doc: parse('A.\n\n===\n\nB.\n').doc, spec: dg, meta: {} }, testFonts());
    withFile('h.pdf', bytes, (path) => {
      expect(tool('pdftotext', ['-f', '1', '-l', '1', '-layout', path, '-'])).not.toMatch(/1\./);
      expect(tool('pdftotext', ['-f', '2', '-l', '2', '-layout', path, '-'])).toMatch(/^\s*2\.$/m);
    });
  });
});
