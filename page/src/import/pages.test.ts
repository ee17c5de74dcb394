import { describe, expect, it } from 'vitest';
import { DAMAGED, iwaObjects, iwaStream, message, newBudget, PAGES_TOO_LARGE, unsnappy } from './iwa';
import { paragraphText } from './model';
import { NOT_PAGES, PAGES_PASSWORD, PAGES_SEVERAL, PAGES_TOO_OLD, PAGES_TRACKED, zipPackage } from './pages';
import { readDocument } from './read';
import { iwa, pb, refTo, snappyLiteral, storage, style, utf8, varintBytes, zip, type Field } from './test-support/fixtures';
import { gzipSync } from 'fflate';

describe('the Pages archive layer', () => {
  it('decodes Snappy literals and copies, an overlapping copy repeating its run', () => {
    // "ab", then a copy of length 10 at offset 1 (two-byte form): "b" ten times.
    const block = new Uint8Array([12, 1 << 2, 0x61, 0x62, ((10 - 1) << 2) | 2, 1, 0]);
    expect(new TextDecoder().decode(unsnappy(block, newBudget()))).toBe('ab' + 'b'.repeat(10));
    // A one-byte-offset copy: length 4 at offset 2.
    expect(new TextDecoder().decode(unsnappy(new Uint8Array([6, 1 << 2, 0x78, 0x79, 1, 2]), newBudget()))).toBe('xyxyxy');
  });

  it.each([
    ['a copy at offset 0', new Uint8Array([5, 0, 0x61, ((4 - 1) << 2) | 2, 0, 0])],
    ['a copy beyond what was produced', new Uint8Array([5, 0, 0x61, ((4 - 1) << 2) | 2, 2, 0])],
    ['output short of its length', new Uint8Array([5, 0, 0x61])],
    ['a literal past its length', new Uint8Array([1, 1 << 2, 0x61, 0x62])],
  ])('calls %s damaged', (_c, block) => {
    expect(() => unsnappy(block, newBudget())).toThrow(DAMAGED);
  });

  it('takes a block’s length from the budget before allocating anything', () => {
    const budget = { left: 100 };
    expect(() => unsnappy(new Uint8Array(varintBytes(101)), budget)).toThrow(PAGES_TOO_LARGE);
    unsnappy(snappyLiteral(new Uint8Array(60)), budget);
    expect(budget.left).toBe(40);
  });

  it.each([
    ['a chunk that does not begin with 0', new Uint8Array([1, 0, 0, 0])],
    ['a chunk running past the archive', new Uint8Array([0, 9, 0, 0, 1])],
  ])('calls %s damaged', (_c, file) => {
    expect(() => iwaStream(file, newBudget())).toThrow(DAMAGED);
  });

  it('reads the wire format, refusing groups and overlong varints and keeping large identifiers exact', () => {
    expect(message(pb([[1, 5], [2, 'hi']])).get(2)![0]).toEqual(utf8('hi'));
    expect(() => message(new Uint8Array([(1 << 3) | 3]))).toThrow(DAMAGED);
    expect(() => message(new Uint8Array([8, ...Array(10).fill(0x80), 1]))).toThrow(DAMAGED);
    const big = 2 ** 40 + 3;
    const a = iwa([[big, 7, pb([[1, 1]])]]);
    const b = iwa([[big, 8, pb([[1, 2]])]]);
    const objects = iwaObjects([a, b]);
    expect([...objects.keys()]).toEqual([big]);
    expect(objects.get(big)!.type).toBe(7);
  });
});

// A document: a body with a cue, a speech holding an anchored text box, a page-placed box and
// table, a footnote and a comment.
const BODY = 'MARY\nHello \uFFFCthere.\nEnd';
function objects(extra: { body?: Field[] } = {}): [number, number, Uint8Array][] {
  const row = new Uint8Array(40);
  // A text cell (version 5, type 3, string key 7) at 0; a number cell (type 2, a double) at 16.
  row.set([5, 3, 0, 0, 0, 0, 0, 0, 0x08, 0, 0, 0, 7, 0, 0, 0], 0);
  row.set([5, 2, 0, 0, 0, 0, 0, 0, 0x02, 0, 0, 0], 16);
  return [
    [1, 10000, pb([[4, refTo(2)], [20, refTo(30)]])],
    [2, 2001, pb([...(storageFields(BODY, { para: [[0, 10], [5, null]], chars: [[12, 11], [14, null]], attach: [[11, 20]] }) as Field[]), ...(extra.body ?? [])])],
    [10, 2022, style('Character')],
    [12, 2022, style('', {}, 10)],
    [11, 2021, style('Bold', { bold: 1 })],
    [20, 2003, pb([[1, refTo(21)]])],
    [21, 2011, pb([[4, refTo(22)]])],
    [22, 2001, storage('In a box')],
    [30, 9999, pb([[1, refTo(40)], [1, refTo(50)], [1, refTo(2)]])],
    [40, 2011, pb([[3, refTo(41)]])],
    [41, 2410, pb([[1, refTo(42)]])],
    [42, 2001, storage('Placed box')],
    [50, 6000, pb([[1, []], [2, refTo(51)]])],
    [51, 6001, pb([[4, [[3, [[1, [[1, 0], [2, refTo(52)]]]]], [4, refTo(53)]]], [7, 2]])],
    [52, 6002, pb([[5, [[1, 0], [6, row], [7, new Uint8Array([0, 0, 16, 0])]]]])],
    [53, 6005, pb([[3, [[1, 7], [3, 'Cell text']]]])],
    [60, 2001, storage('A footnote.', { kind: 2 })],
    [70, 3056, pb([])],
  ];
}
function storageFields(text: string, t: Parameters<typeof storage>[1]): Field[] {
  // The storage as fields, so a test can add its own.
  const bytes = storage(text, t);
  const m = message(bytes);
  const out: Field[] = [];
  for (const [k, vs] of m) for (const v of vs) out.push([k, v]);
  return out;
}

const single = (objs = objects()) => zip({ 'Index/Document.iwa': iwa(objs.slice(0, 9)), 'Index/Other.iwa': iwa(objs.slice(9)), 'preview.jpg': new Uint8Array(3) });

describe('the Pages reader', () => {
  it('reads the body, anchored and placed boxes, tables and footnotes, naming what stays behind', () => {
    const d = readDocument('Draft.pages', single());
    expect(d.format).toBe('Pages');
    expect(d.paragraphs.map((p) => [p.style, paragraphText(p), p.kind])).toEqual([
      ['Character', 'MARY', undefined],
      ['Character', 'Hello there.', undefined],
      ['Unstyled', 'In a box', undefined],
      ['Character', 'End', undefined],
      ['Text Boxes', 'Text boxes from the original document', 'action'],
      ['Unstyled', 'Placed box', undefined],
      ['Table', 'Cell text', undefined],
      ['Footnotes', 'Footnotes from the original document', 'action'],
      ['Unstyled', 'A footnote.', 'action'],
    ]);
    expect(d.paragraphs[1]!.content).toEqual([{ type: 'text', text: 'Hello ' }, { type: 'text', text: 'th', marks: [{ type: 'strong' }] }, { type: 'text', text: 'ere.' }]);
    expect(d.notices).toEqual([
      'Page layout, fonts, headers and footers are replaced by your Vorlandine script format.',
      'Tables are read cell by cell, in row order. Check any side-by-side dialogue.',
      'Text boxes and tables placed on the page are included at the end of the script. Move them where they belong.',
      'Footnotes are included at the end of the script. Their original marks stay in the Pages file.',
      'One table cell holds a number, date or formula. Those values stay in the original file.',
      'Comments stay in the Pages file.',
    ]);
  });

  it('reads every form of the archive alike and takes the package’s name', () => {
    const want = readDocument('Draft.pages', single()).paragraphs;
    const index = zip({ 'Index/Document.iwa': iwa(objects()) }, 0);
    const pkg = zipPackage('Draft.pages', [{ path: 'Index.zip', bytes: index }, { path: 'Metadata/Properties.plist', bytes: utf8('x') }]);
    expect(pkg.name).toBe('Draft.pages.zip');
    expect(readDocument(pkg.name, pkg.bytes).paragraphs).toEqual(want);
    expect(readDocument('Draft.pages.zip', zip({ 'Draft/Index/Document.iwa': iwa(objects()), '__MACOSX/Draft/Index/x.iwa': new Uint8Array(1) })).paragraphs).toEqual(want);
    expect(readDocument('Draft.pages.zip', zip({ 'Draft.pages': single() })).paragraphs).toEqual(want);
  });

  it('keeps a style for entries that name none, and takes a nameless style’s parent’s name', () => {
    const objs = objects();
    objs[1] = [2, 2001, storage('One\nTwo', { para: [[0, 12], [4, null]] })];
    expect(readDocument('a.pages', single(objs)).paragraphs.slice(0, 2).map((p) => p.style)).toEqual(['Character', 'Character']);
  });

  it.each([
    ['a password marker', () => zip({ 'Index/Document.iwa': iwa(objects()), '.iwpv2': new Uint8Array(1) }), PAGES_PASSWORD],
    ['an encrypted entry', () => encrypted(single()), PAGES_PASSWORD],
    ['an old index', () => zip({ 'index.xml.gz': gzipSync(utf8('<sl:document/>')) }), PAGES_TOO_OLD],
    ['two documents', () => zip({ 'A/Index/Document.iwa': iwa(objects()), 'B/Index/Document.iwa': iwa(objects()) }), PAGES_SEVERAL],
    ['something else', () => zip({ 'readme.txt': 'hello' }), NOT_PAGES],
    ['no zip at all', () => utf8('hello there, this is not a zip'), NOT_PAGES],
    ['no document object', () => zip({ 'Index/Document.iwa': iwa(objects().slice(1)) }), NOT_PAGES],
    ['tracked changes', () => single(objects({ body: [[21, [[1, [[1, 0], [2, refTo(70)]]]]]] })), PAGES_TRACKED],
    ['text that is not UTF-8', () => zip({ 'Index/Document.iwa': iwa([[1, 10000, pb([[4, refTo(2)]])], [2, 2001, pb([[3, new Uint8Array([0xff])]])]]) }), DAMAGED],
  ])('refuses %s', (_c, make, words) => {
    expect(() => readDocument('Draft.pages', make())).toThrow(words);
  });
});

/** Marks every entry of an archive as encrypted, as a protected archive declares it. */
function encrypted(bytes: Uint8Array): Uint8Array {
  const out = bytes.slice();
  for (let i = 0; i + 4 <= out.length; i++) {
    if (out[i] === 0x50 && out[i + 1] === 0x4b && out[i + 2] === 0x01 && out[i + 3] === 0x02) out[i + 8]! |= 1;
  }
  return out;
}


