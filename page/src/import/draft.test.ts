import { describe, expect, it } from 'vitest';
import { draftScript, guidance, readTextDraft, titleFromName, TOO_LARGE, NOT_YET_READ, MAX_DOCUMENT_BYTES } from './draft';

const utf8 = (s: string) => new TextEncoder().encode(s);

describe('reading a text draft', () => {
  it('keeps a Fountain source exactly, CR LF included, titled from its title page', () => {
    const text = 'Title: The Salt Road\r\nAuthor: J\r\n\r\nINT. KITCHEN - DAY\r\n\r\nMARA\r\nHello.\r\n';
    const d = readTextDraft('salt.fountain', utf8(text));
    expect(d.format).toBe('Fountain');
    expect(d.title).toBe('The Salt Road');
    expect(draftScript(d)).toBe(text);
  });

  it('reads prose one paragraph a non-blank line, titled from its name', () => {
    const d = readTextDraft('Notes on Act One.txt', utf8('First line\r\n\r\n  \rSecond line\n'));
    expect(d).toMatchObject({ format: 'Plain Text', title: 'Notes on Act One', paragraphs: ['First line', 'Second line'] });
    expect(draftScript(d)).toBe('First line\n\nSecond line\n');
  });

  it('decodes UTF-16 by its byte-order mark', () => {
    const le = new Uint8Array([0xff, 0xfe, ...[...'Hé'].flatMap((c) => [c.charCodeAt(0), 0])]);
    expect(readTextDraft('a.md', le).paragraphs).toEqual(['Hé']);
  });

  it.each([
    ['an old Word file', 'play.doc', utf8('x'), 'Save a copy as Word Document (.docx). Older .doc files need Save As first.'],
    ['a PDF', 'play.PDF', utf8('x'), /^This is a reading copy\./],
    ['a Word document, not read yet', 'play.docx', utf8('x'), NOT_YET_READ],
    ['an unknown kind', 'play.xyz', utf8('x'), /^Choose a \.docx, \.pages/],
    ['bad UTF-8', 'play.txt', new Uint8Array([0x66, 0xc3, 0x28]), 'The text encoding could not be read. Save a UTF-8 text file, or export as Word (.docx).'],
    ['a binary file', 'play.txt', utf8('ab\u0000cd'), 'This appears to be a binary file. Choose a Word, Pages, RTF, OpenDocument or script export.'],
    ['an empty file', 'play.md', utf8(' \n\n \r\n'), 'No editable text was found. This may be an empty document or an image-only file.'],
    ['a file over the limit', 'play.txt', new Uint8Array(MAX_DOCUMENT_BYTES + 1), TOO_LARGE],
  ])('refuses %s with what to do next', (_case, name, bytes, words) => {
    expect(() => readTextDraft(name, bytes)).toThrow(words);
  });

  it('gives a Pages name no guidance, so a zipped package reads as Pages', () => {
    expect(guidance('Book.pages.zip')).toBeNull();
    expect(guidance('Book.zip')).toMatch(/^Unzip this archive first/);
    expect(titleFromName('Book.pages.zip')).toBe('Book');
    expect(titleFromName('.hidden')).toBe('.hidden');
  });
});
