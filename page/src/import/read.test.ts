import { describe, expect, it } from 'vitest';
import { documentTitle, makeScript, reviewLines } from './classify';
import { guidance, IMPORT_ACCEPT, isImportFile } from './files';
import { DOCUMENT_SIZE_MESSAGE, MAX_DOCUMENT_BYTES } from './limits';
import { EMPTY_CORRECTIONS, type ImportDocument } from './model';
import { readDocument } from './read';
import { utf8 } from './test-support/fixtures';

const kinds = (doc: ImportDocument, reading: 'detect' | 'directions' = 'detect') => reviewLines(doc, reading, EMPTY_CORRECTIONS).map((l) => l.kind);

describe('reading a file for import', () => {
  it('keeps a Fountain source exactly when nothing was changed, CR LF included', () => {
    const text = 'Title: The Salt Road\r\nAuthor: J\r\n\r\nINT. KITCHEN - DAY\r\n\r\nMARA\r\nHello.\r\n';
    const doc = readDocument('salt.fountain', utf8(text));
    expect(doc.format).toBe('Fountain');
    expect(documentTitle(doc)).toBe('The Salt Road');
    expect(makeScript(doc, 'The Salt Road', 'detect')).toBe(text);
    // A new title is a change: the script is written afresh.
    expect(makeScript(doc, 'Salt', 'detect')).toMatch(/^Title: Salt\n/);
  });

  it('names the play by the words of a Fountain title, never its marks', () => {
    const doc = readDocument('clock.fountain', utf8('Title: **THE HARBOUR CLOCK**\n\nINT. QUAY - DAWN\n'));
    expect(documentTitle(doc)).toBe('THE HARBOUR CLOCK');
    expect(documentTitle(readDocument('note.fountain', utf8('Title: [[untitled]]\n\nINT. QUAY - DAWN\n')))).toBe('note');
  });

  it('reads a typed draft one paragraph a line and recognises its elements', () => {
    const text = ['ACT ONE', 'SCENE 1', 'A kitchen. Morning.', '', 'MARY', '(quietly)', 'Where were you?', 'I waited.', '', 'She sits.', 'CURTAIN.'].join('\n');
    const doc = readDocument('Draft.txt', utf8(text));
    expect(doc).toMatchObject({ format: 'Plain Text', notices: [expect.stringMatching(/^Paragraph types are inferred/)] });
    expect(kinds(doc)).toEqual(['act', 'scene', 'action', 'character', 'parenthetical', 'dialogue', 'dialogue', 'action', 'action']);
    const lines = reviewLines(doc, 'detect', EMPTY_CORRECTIONS);
    expect(lines[3]).toMatchObject({ reason: 'Recognized from the text', review: true });
    expect(lines[8]).toMatchObject({ kind: 'action', reason: 'Kept as a stage direction', review: true });
    expect(kinds(doc, 'directions').every((k) => k === 'action')).toBe(true);
  });

  it('ends a speech at a blank line, so the stage direction after it stays one', () => {
    const doc = readDocument('Draft.txt', utf8('MARY\nHello there.\n\nShe leaves the room.\n\nJOHN\nGoodbye.\nAnd good luck.\n'));
    expect(kinds(doc)).toEqual(['character', 'dialogue', 'action', 'character', 'dialogue', 'dialogue']);
    // A name on its own before a blank line has no speech: it is no cue.
    expect(kinds(readDocument('a.txt', utf8('HENRY\n\nwalks in slowly.')))).toEqual(['action', 'action']);
  });

  it('reads Markdown lines with their emphasis', () => {
    const doc = readDocument('n.md', utf8('Some **bold** words\n\n'));
    expect(doc.format).toBe('Markdown');
    expect(doc.paragraphs[0]!.content).toEqual([{ type: 'text', text: 'Some ' }, { type: 'text', text: 'bold', marks: [{ type: 'strong' }] }, { type: 'text', text: ' words' }]);
  });

  it('decodes UTF-16 by its byte-order mark', () => {
    const le = new Uint8Array([0xff, 0xfe, ...[...'Hé'].flatMap((c) => [c.charCodeAt(0), 0])]);
    expect(readDocument('a.txt', le).paragraphs[0]!.content).toEqual([{ type: 'text', text: 'Hé' }]);
  });

  it('takes 20,000 paragraphs and refuses one more', () => {
    const many = (n: number) => utf8(Array.from({ length: n }, (_, i) => `Line ${i}`).join('\n'));
    expect(readDocument('a.txt', many(20_000)).paragraphs).toHaveLength(20_000);
    expect(() => readDocument('a.txt', many(20_001))).toThrow('This draft has more than 20,000 paragraphs. Export and import a smaller section at a time.');
  });

  it.each([
    ['an old Word file', 'play.doc', utf8('x'), 'Save a copy as Word Document (.docx). Older .doc files need Save As first.'],
    ['a PDF', 'play.PDF', utf8('x'), /^This is a reading copy\./],
    ['a zip', 'Draft.zip', utf8('x'), /^Unzip this archive first\./],
    ['an unknown kind', 'play.xyz', utf8('x'), /^Choose a \.docx, \.pages/],
    ['bad UTF-8', 'play.txt', new Uint8Array([0x66, 0xc3, 0x28]), 'The text encoding could not be read. Save a UTF-8 text file, or export as Word (.docx).'],
    ['a binary file', 'play.txt', utf8('ab\u0000cd'), 'This appears to be a binary file. Choose a Word, Pages, RTF, OpenDocument or script export.'],
    ['an empty file', 'play.md', utf8(' \n\n \r\n'), 'No editable text was found. This may be an empty document or an image-only file.'],
    ['a file over the limit', 'play.txt', new Uint8Array(MAX_DOCUMENT_BYTES + 1), DOCUMENT_SIZE_MESSAGE],
  ])('refuses %s with what to do next', (_case, name, bytes, words) => {
    expect(() => readDocument(name, bytes)).toThrow(words);
  });

  it('knows the kinds it takes and gives a Pages name no guidance', () => {
    expect(IMPORT_ACCEPT.split(',')).toHaveLength(17);
    expect(isImportFile('x.SCRIVX')).toBe(true);
    expect(isImportFile('x.png')).toBe(false);
    expect(guidance('Book.pages.zip')).toBeNull();
    expect(documentTitle({ name: 'Book.pages.zip', frontMatter: {} })).toBe('Book');
    expect(documentTitle({ name: '.hidden', frontMatter: {} })).toBe('.hidden');
  });
});

describe('making the script', () => {
  const doc = readDocument('d.txt', utf8('MARY\n(softly)\nHello.\n\nShe goes.'));

  it('writes the elements as Fountain, the parenthetical without doubled brackets', () => {
    expect(makeScript(doc, 'Play', 'detect')).toBe('Title: Play\n\nMARY\n(softly)\nHello.\n\nShe goes.\n');
  });

  it('lets a line correction beat a style correction, and refuses a speech with no cue', () => {
    const script = makeScript(doc, 'Play', 'detect', { lines: { 3: 'transition' }, styles: { Unstyled: 'action' } });
    expect(script).toContain('MARY');
    expect(reviewLines(doc, 'detect', { lines: { 3: 'transition' }, styles: { Unstyled: 'action' } }).map((l) => [l.kind, l.reason])).toEqual([
      ['action', 'Your choice'],
      ['action', 'Your choice'],
      ['action', 'Your choice'],
      ['transition', 'Your choice'],
    ]);
    expect(() => makeScript(doc, 'Play', 'detect', { lines: { 0: 'dialogue' }, styles: {} })).toThrow(
      'Paragraph 1 is Dialogue without a character cue. Set its speaker’s paragraph to Character, or use Stage Direction for this paragraph.',
    );
    expect(() => makeScript(doc, 'Play', 'directions', { lines: { 1: 'parenthetical' }, styles: {} })).toThrow(/^Paragraph 2 is a Parenthetical without/);
  });
});
