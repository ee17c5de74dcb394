import { describe, expect, it } from 'vitest';
import { readDocument } from './read';
import { billionLaughs, declare, deepOdtStyles, deepWordStyles, deepXml, manyAttributes, manyEntries, nestedRtf, snappyBomb, wideXml, zipBomb } from './test-support/hostile';
import { zip } from './test-support/fixtures';

const EXPANDS = 'This archive expands beyond the import limit. Export a smaller document.';
const TOO_LARGE_ARCHIVE = 'This archive is too large or complex. Export a smaller document.';
const STYLES_TOO_DEEP = 'This document’s styles are built on one another too many levels deep to import. Try exporting it as RTF or Fountain.';
const XML_COMPLEX = 'This document is too complex to import. Try exporting it as RTF or Fountain.';

describe('hostile files are refused by a bound, in its own words', () => {
  it.each([
    ['an entry that inflates past what it declares', 'a.docx', () => zipBomb(2_000_000, 1000), EXPANDS],
    ['an entry that declares more than the document limit', 'a.docx', () => zipBomb(100, 16 * 1024 * 1024 + 1), TOO_LARGE_ARCHIVE],
    ['declared sizes that add up past four times the limit', 'a.docx', () => declare(zip({ a: 'x', b: 'x', c: 'x', d: 'x', e: 'x' }), () => 15 * 1024 * 1024), EXPANDS],
    ['4,097 entries', 'a.odt', () => manyEntries(4097), TOO_LARGE_ARCHIVE],
    ['a billion laughs', 'a.fdx', billionLaughs, 'This document uses XML declarations that cannot be imported. Export a fresh copy from its writing app.'],
    ['XML nested 101 deep', 'a.fdx', () => deepXml(100), XML_COMPLEX],
    ['XML of more than 250,000 nodes', 'a.fdx', () => wideXml(250_000), XML_COMPLEX],
    ['100,000 nested RTF groups', 'a.rtf', () => nestedRtf(100_000), 'This RTF is too deeply nested. Export as Word or plain text.'],
    ['a Snappy block declaring more than the budget', 'a.pages', snappyBomb, 'This Pages document expands beyond the import limit. Export a smaller section to Word and import that.'],
    ['250,000 attributes and the element that holds them', 'a.fdx', () => manyAttributes(250_000), XML_COMPLEX],
    ['an attribute given twice after 40,000 others', 'a.fdx', () => manyAttributes(40_000, true), 'The document contains damaged XML. Export a fresh copy and try again.'],
    ['styles standing on a chain of 30,000 parents', 'a.odt', () => deepOdtStyles(30_000), STYLES_TOO_DEEP],
    ['Word paragraphs each in its own style on a chain of 30,000', 'a.docx', () => deepWordStyles(30_000, 2000), STYLES_TOO_DEEP],
    ['damaged XML', 'a.fdx', () => new TextEncoder().encode('<FinalDraft><Content></FinalDraft>'), 'The document contains damaged XML. Export a fresh copy and try again.'],
    ['an entity XML does not define', 'a.fdx', () => new TextEncoder().encode('<FinalDraft><Content>&nbsp;</Content></FinalDraft>'), 'The document contains damaged XML. Export a fresh copy and try again.'],
  ])('%s', (_c, name, make, words) => {
    expect(() => readDocument(name, make())).toThrow(words);
  });

  it('reads a chain of parent styles as deep as the bound, and 40,000 attributes on one element', () => {
    // With no display names, every style takes its base's name.
    expect(readDocument('a.odt', deepOdtStyles(100)).paragraphs[0]).toMatchObject({ style: 's0' });
    expect(readDocument('a.fdx', manyAttributes(40_000)).paragraphs).toHaveLength(1);
    expect(readDocument('a.docx', deepWordStyles(100)).paragraphs).toHaveLength(1);
  });

  it('reads XML just inside its bounds', () => {
    // The root is depth 0: Content 1, and 98 levels below it.
    expect(() => readDocument('a.fdx', deepXml(98))).toThrow('No editable text was found. This may be an empty document or an image-only file.');
  });
});
