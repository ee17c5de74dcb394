import { describe, expect, it } from 'vitest';
import { reviewLines } from './classify';
import { EMPTY_CORRECTIONS, paragraphText } from './model';
import { readDocument } from './read';
import { docx, odt, wp, wstyle, zip } from './test-support/fixtures';

const texts = (d: { paragraphs: { content: unknown[] }[] }) => d.paragraphs.map((p) => paragraphText(p as never));

describe('the Word reader', () => {
  const styles = [
    wstyle('Cue', 'Character Cue'),
    wstyle('Cue2', null, { basedOn: 'Cue' }),
    wstyle('Loud', 'Loud', { rPr: '<w:b/>' }),
    wstyle('Dialogue', 'Dialogue'),
  ].join('');

  it('reads a styled script: elements from style names and their bases, emphasis from styles and runs', () => {
    const body = [
      wp('Cue', 'MARY'),
      wp('Dialogue', 'Hello ', ['there', '<w:i/>'], ['!', '<w:u w:val="double"/>']),
      wp('Cue2', 'JOHN'),
      wp('Loud', 'Bold ', ['plain', '<w:b w:val="0"/>'], ['x', '<w:u w:val="none"/>']),
      '<w:p><w:r><w:t>A</w:t><w:tab/><w:t>B</w:t><w:br/><w:t>C</w:t></w:r></w:p>',
    ].join('');
    const d = readDocument('Play.docx', docx(body, { styles, core: ' The Salt Road ' }));
    expect(d.format).toBe('Word');
    expect(d.frontMatter.title).toBe('The Salt Road');
    expect(d.paragraphs.map((p) => [p.style, p.kind])).toEqual([
      ['Character Cue', 'character'],
      ['Dialogue', 'dialogue'],
      ['Cue2', 'character'],
      ['Loud', undefined],
      ['Unstyled', undefined],
    ]);
    expect(d.paragraphs[1]!.content).toEqual([
      { type: 'text', text: 'Hello ' },
      { type: 'text', text: 'there', marks: [{ type: 'em' }] },
      { type: 'text', text: '!', marks: [{ type: 'underline' }] },
    ]);
    expect(d.paragraphs[3]!.content).toEqual([
      { type: 'text', text: 'Bold ', marks: [{ type: 'strong' }] },
      { type: 'text', text: 'plain' },
      { type: 'text', text: 'x', marks: [{ type: 'strong' }] },
    ]);
    expect(texts(d)[4]).toBe('A\tB\nC');
    expect(d.notices).toEqual(['Page layout, fonts, headers and footers are replaced by your Vorlandine script format.']);
  });

  it('reads an unstyled typed draft by recognition, a blank paragraph ending the speech', () => {
    const body = [wp(null, 'MARY'), wp(null, 'Where were you?'), wp(null, ''), wp(null, 'She turns away.')].join('');
    const d = readDocument('Typed.docx', docx(body));
    expect(reviewLines(d, 'detect', EMPTY_CORRECTIONS).map((l) => l.kind)).toEqual(['character', 'dialogue', 'action']);
  });

  it('takes the current text of tracked changes, text boxes and cells in order, never field instructions', () => {
    const body = [
      '<w:p><w:r><w:t>Kept </w:t></w:r><w:del><w:r><w:delText>gone</w:delText></w:r></w:del><w:ins><w:r><w:t>added</w:t></w:r></w:ins></w:p>',
      '<w:del><w:p><w:r><w:t>deleted paragraph</w:t></w:r></w:p></w:del>',
      '<w:p><w:r><w:instrText> PAGE </w:instrText></w:r><w:r><w:t>7</w:t></w:r><w:r><w:drawing><w:txbxContent><w:p><w:r><w:t>In a box</w:t></w:r></w:p></w:txbxContent></w:drawing></w:r></w:p>',
      '<w:tbl><w:tr><w:tc><w:p><w:r><w:t>Cell one</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>Cell two</w:t></w:r></w:p></w:tc></w:tr></w:tbl>',
    ].join('');
    const d = readDocument('T.docx', docx(body));
    expect(texts(d)).toEqual(['Kept added', '7', 'In a box', 'Cell one', 'Cell two']);
    expect(d.notices.slice(1)).toEqual([
      'Tables are read cell by cell, in row order. Check any side-by-side dialogue.',
      'Images and drawings stay in the original file. Text in text boxes is included where available.',
      'The current text is imported: insertions included, tracked deletions omitted. Revision history stays in the original.',
    ]);
  });

  it('adds footnotes and comments after the body, leaving out the separators', () => {
    const W = 'xmlns:w="urn:w"';
    const d = readDocument(
      'N.docx',
      docx(wp(null, 'Body text.'), {
        parts: {
          'word/footnotes.xml': `<w:footnotes ${W}><w:footnote w:type="separator" w:id="-1"><w:p><w:r><w:t>sep</w:t></w:r></w:p></w:footnote><w:footnote w:id="1"><w:p><w:r><w:t>A note.</w:t></w:r></w:p></w:footnote></w:footnotes>`,
          'word/comments.xml': `<w:comments ${W}><w:comment w:id="x"><w:p><w:r><w:t>bad id</w:t></w:r></w:p></w:comment><w:comment w:id="0"><w:p><w:r><w:t>Cut?</w:t></w:r></w:p></w:comment></w:comments>`,
        },
      }),
    );
    expect(d.paragraphs.map((p) => [paragraphText(p), p.style, p.kind])).toEqual([
      ['Body text.', 'Unstyled', undefined],
      ['Footnotes from the original document', 'Footnotes', 'action'],
      ['A note.', 'Unstyled', 'action'],
      ['Comments from the original document', 'Comments', 'action'],
      ['Cut?', 'Unstyled', 'action'],
    ]);
    expect(d.notices).toContain('Comments are included at the end of the script. Their original anchors stay in the Word file.');
  });

  it.each([
    ['a file that is no archive', () => new TextEncoder().encode('not a zip at all, not at all'), 'This is not a readable Word document. Password-protected files need an unprotected copy.'],
    ['an archive without the document part', () => zip({ 'word/other.xml': '<a/>' }), 'This is not a readable Word document. Password-protected files need an unprotected copy.'],
    ['a document part of another kind', () => zip({ 'word/document.xml': '<w:styles xmlns:w="urn:w"/>' }), 'This file does not contain a Word document.'],
    ['a document without a body', () => zip({ 'word/document.xml': '<w:document xmlns:w="urn:w"/>' }), 'This Word document has no body text.'],
    // Each part is refused in the order the parts are read: the document, then its styles.
    ['a damaged document whose styles are no text', () => zip({ 'word/document.xml': '<w:document><w:body>', 'word/styles.xml': new Uint8Array([0xff, 0xfe, 0x00, 0xd8]) }), 'The document contains damaged XML. Export a fresh copy and try again.'],
    ['a document part of another kind, with damaged styles', () => zip({ 'word/document.xml': '<w:styles xmlns:w="urn:w"/>', 'word/styles.xml': '<w:styles>' }), 'This file does not contain a Word document.'],
    ['a document without a body, with damaged styles', () => zip({ 'word/document.xml': '<w:document xmlns:w="urn:w"/>', 'word/styles.xml': '<w:styles>' }), 'The document contains damaged XML. Export a fresh copy and try again.'],
  ])('refuses %s', (_c, make, words) => {
    expect(() => readDocument('x.docx', make())).toThrow(words);
  });
});

describe('the OpenDocument reader', () => {
  it('reads paragraphs and headings with display names, inherited emphasis, spaces clamped and notes inline', () => {
    const styles =
      '<style:style style:name="Cue" style:display-name="Character Cue"><style:text-properties fo:font-weight="bold"/></style:style>' +
      '<style:style style:name="Child" style:parent-style-name="Cue"/>';
    const auto = '<style:style style:name="T1"><style:text-properties fo:font-style="italic" style:text-underline-style="solid"/></style:style>';
    const body =
      '<text:p text:style-name="Cue">MARY</text:p>' +
      '<text:p text:style-name="Child">JOHN<text:span text:style-name="T1">!</text:span></text:p>' +
      '<text:list><text:list-item><text:h>In a list</text:h></text:list-item></text:list>' +
      '<text:tracked-changes><text:p>never</text:p></text:tracked-changes>' +
      '<text:p>a<text:s text:c="5000"/>b<text:tab/>c<text:line-break/>d<text:note><text:note-body><text:p>note</text:p></text:note-body></text:note></text:p>';
    const d = readDocument('Play.odt', odt(body, styles, auto));
    expect(d.format).toBe('OpenDocument');
    expect(d.paragraphs.map((p) => p.style)).toEqual(['Character Cue', 'Character Cue', 'Unstyled', 'Unstyled']);
    expect(d.paragraphs[0]!.kind).toBeUndefined();
    expect(reviewLines(d, 'detect', EMPTY_CORRECTIONS)[0]!.kind).toBe('character');
    expect(d.paragraphs[1]!.content).toEqual([
      { type: 'text', text: 'JOHN', marks: [{ type: 'strong' }] },
      { type: 'text', text: '!', marks: [{ type: 'strong' }, { type: 'em' }, { type: 'underline' }] },
    ]);
    expect(paragraphText(d.paragraphs[3]!)).toBe(`a${' '.repeat(1000)}b\tc\ndnote`);
  });
});
