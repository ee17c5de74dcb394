import { describe, expect, it } from 'vitest';
import { parse } from '../fountain';
import { linePitchIn } from '../format/geometry';
import type { FormatSpec } from '../format/types';
import { block, doc } from '../layout/fixtures';
import { testFonts } from '../pdf/test-support/fonts';
import { format, smallPlay } from '../pdf/test-support/play';
import { writeDocx, obfuscateFont, styleId } from './docx';
import { buildDocument, type WpInput } from './model';
import { all, entries, text, xml } from './test-support/unpack';

const spec = format('stage-us-modern');
const docx = (input: Partial<WpInput> & Pick<WpInput, 'doc'>) => writeDocx(buildDocument({ spec, meta: {}, language: 'en-US', ...input }), testFonts());
const attr = (el: Element | undefined, name: string) => el?.getAttribute(name) ?? null;
type Element = ReturnType<typeof all>[number];

describe('the .docx package', () => {
  it('lists its parts in order, the faces obfuscated, and makes the same bytes twice', async () => {
    const { doc: play, frontMatter } = smallPlay();
    const input = { doc: play, meta: { title: 'The Salt Road', author: 'Jane Quill', frontMatter } };
    const bytes = await docx(input);
    expect(Object.keys(entries(bytes))).toEqual([
      '[Content_Types].xml', '_rels/.rels', 'word/document.xml', 'word/_rels/document.xml.rels', 'word/styles.xml', 'word/settings.xml',
      'word/fontTable.xml', 'word/_rels/fontTable.xml.rels',
      'word/fonts/font1.odttf', 'word/fonts/font2.odttf', 'word/fonts/font3.odttf', 'word/fonts/font4.odttf',
      'word/header1.xml', 'docProps/core.xml', 'docProps/app.xml',
    ]);
    expect(await docx(input)).toEqual(bytes);
    const table = xml(bytes, 'word/fontTable.xml');
    const regular = all(table, 'w:embedRegular')[0]!;
    const font = entries(bytes)['word/fonts/font1.odttf']!;
    expect(obfuscateFont(font, attr(regular, 'w:fontKey')!)).toEqual(testFonts().regular);
    expect(text(bytes, 'docProps/core.xml')).toContain('<dc:creator>Jane Quill</dc:creator>');
  });

  it('obfuscates a short face over its whole length and refuses a key that is no GUID', async () => {
    const key = '{00112233-4455-6677-8899-AABBCCDDEEFF}';
    const out = obfuscateFont(new Uint8Array(20), key);
    expect(Array.from(out.subarray(0, 17))).toEqual([0xff, 0xee, 0xdd, 0xcc, 0xbb, 0xaa, 0x99, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 0x00, 0xff]);
    expect(() => obfuscateFont(out, '{nope}')).toThrow('not a font key: {nope}');
    expect(styleId('Title Page Text')).toBe('TitlePageText');
  });

  it.each([
    ['he-IL', { 'w:val': 'he-IL', 'w:bidi': 'he-IL', 'w:eastAsia': null }],
    ['ja', { 'w:val': 'ja', 'w:bidi': null, 'w:eastAsia': 'ja' }],
    ['en-US', { 'w:val': 'en-US', 'w:bidi': null, 'w:eastAsia': null }],
  ])('writes the language %s', async (language, want) => {
    const lang = all(xml(await docx({ doc: doc(block('action', 'x')), language }), 'word/styles.xml'), 'w:lang')[0];
    expect(Object.fromEntries(Object.keys(want).map((k) => [k, attr(lang, k)]))).toEqual(want);
  });
});

describe('sections and furniture', () => {
  const headed = (content: FormatSpec['header']['content'], suppress = false): FormatSpec => ({
    ...spec,
    header: { content, position: 0.5, suppressOnFirstPage: suppress },
  });

  it('shares a header part between sections that print the same, and names an empty one where nothing prints', async () => {
    const play = parse('## SCENE 1\n\nOne.\n\n## SCENE 2\n\nTwo.\n\n## OTHER\n\nThree.\n').doc;
    const bytes = await docx({ doc: play, spec: headed({ left: '{sceneNumber}', right: '{page}.' }) });
    const sects = all(xml(bytes, 'word/document.xml'), 'w:sectPr');
    expect(sects.length).toBe(3);
    const refs = sects.map((s) => attr(all(s, 'w:headerReference')[0], 'r:id'));
    expect(refs).toEqual(['rIdhdr1', 'rIdhdr2', 'rIdhdr3']);
    expect(text(bytes, 'word/header3.xml')).toContain('<w:fldSimple w:instr=" PAGE ">');
    const noHeaders = await docx({ doc: play, spec: headed({}) });
    expect(Object.keys(entries(noHeaders)).some((p) => p.includes('header'))).toBe(false);
    expect(text(noHeaders, 'word/document.xml')).not.toContain('headerReference');
  });

  it('leaves the header off page 1 with a first-page part of its own', async () => {
    const bytes = await docx({ doc: doc(block('action', 'One.'), block('pageBreak'), block('action', 'Two.')), spec: format('dg-modern') });
    const sect = all(xml(bytes, 'word/document.xml'), 'w:sectPr')[0]!;
    expect(all(sect, 'w:titlePg').length).toBe(1);
    const refs = all(sect, 'w:headerReference').map((r) => [attr(r, 'w:type'), attr(r, 'r:id')]);
    expect(refs).toEqual([['default', 'rIdhdr1'], ['first', 'rIdhdr2']]);
    expect(text(bytes, 'word/header1.xml')).toContain('PAGE');
    expect(text(bytes, 'word/header2.xml')).not.toContain('<w:r>');
  });

  it('ends a body that ends on a pair with a hairline, and gives its twips back after a section break', async () => {
    const pair = [block('character', 'A'), block('dialogue', 'Hi.'), block('character', 'B', { dual: true }), block('dialogue', 'Ho.')];
    const body = xml(await docx({ doc: doc(...pair) }), 'word/document.xml');
    const last = all(body, 'w:body')[0]!.lastChild as Element;
    expect(last.nodeName).toBe('w:sectPr');
    const hair = last.previousSibling as Element;
    expect(attr(all(hair, 'w:spacing')[0], 'w:line')).toBe('20');

    const headedSpec = headed({ left: '{scene}' });
    const play = doc(block('scene', 'SCENE 1'), ...pair, block('scene', 'SCENE 2'), block('action', 'Then.'));
    const doc2 = xml(await docx({ doc: play, spec: headedSpec }), 'word/document.xml');
    const ps = all(doc2, 'w:p');
    const hairline = ps.find((p) => all(p, 'w:sectPr').length && attr(all(p, 'w:spacing')[0], 'w:line') === '20')!;
    const next = hairline.nextSibling as Element;
    const before = Number(attr(all(next, 'w:spacing')[0], 'w:before'));
    const model = buildDocument({ spec: headedSpec, meta: {}, language: 'en-US', doc: play });
    const scene2 = model.sections[1]!.items[0] as { spaceBeforeRows?: number };
    const rows = scene2.spaceBeforeRows ?? model.styles.find((s) => s.key === 'scene')!.spaceBeforeRows;
    const pitch = Math.round(linePitchIn(headedSpec) * 1440);
    expect(before).toBe(Math.max(0, Math.round(rows * pitch) - 20));
  });

  it('names a style that does not print as its own next', async () => {
    const el = spec.elements;
    const noDialogue: FormatSpec = { ...spec, elements: { ...el, dialogue: { ...el.dialogue, print: false } } };
    const styles = all(xml(await docx({ doc: doc(block('action', 'x')), spec: noDialogue }), 'word/styles.xml'), 'w:style');
    const character = styles.find((s) => attr(s, 'w:styleId') === 'Character')!;
    expect(attr(all(character, 'w:next')[0], 'w:val')).toBe('Character');
  });
});
