import { describe, expect, it } from 'vitest';
import type { FrontMatter } from './document';
import { charactersPageText, hasFrontMatter, opensWithTitlePage, serializeTitlePage, splitTitlePage } from './title-page';
import { seedStore } from '../storage/dev-host/samples';

describe('reading a title page', () => {
  it('takes the page off the top and leaves the body', () => {
    expect(splitTitlePage('Title: X\n\n\nMARA\nHi.')).toEqual({ frontMatter: { title: 'X' }, body: 'MARA\nHi.' });
    expect(splitTitlePage('Title: X')).toEqual({ frontMatter: { title: 'X' }, body: '' });
  });

  it.each(['Foo: bar\n\nWords.', '\nTitle: X', '   Title: X', 'Words.'])('takes no page from %j', (text) => {
    expect(splitTitlePage(text)).toEqual({ frontMatter: {}, body: text });
    expect(opensWithTitlePage(text)).toBe(false);
  });

  it.each<[string, FrontMatter]>([
    ['Author: A\nAuthor: B', { authors: ['A', 'B'] }],
    ['Authors:\n    A\n    B', { authors: ['A', 'B'] }],
    ['Title: One\nTitle: Two', { title: 'One\nTwo' }],
    ['Draft Date: 1 May', { draftDate: '1 May' }],
    ['date: 1 May', { draftDate: '1 May' }],
    ['Author:', { authors: [] }],
    ['Title:', { title: '' }],
    ['Characters:\n    MARA - a fisherman\n    MARY-JANE - a girl\n    IVO — a — boy\n    OLD MAN', {
      characters: [
        { name: 'MARA', description: 'a fisherman' },
        { name: 'MARY-JANE', description: 'a girl' },
        { name: 'IVO', description: 'a — boy' },
        { name: 'OLD MAN' },
      ],
    }],
    ['Title Page Text: "# A"\nTitle Page Text: not json', { titlePage: '# A', _extra: { 'Title Page Text': 'not json' } }],
    ['Title Page Text: "# A"\nTitle Page Text: "# B"', { titlePage: '# B', _extra: { 'Title Page Text': '"# A"' } }],
    ['Opening Notes First: yes\nTitle: X', { title: 'X', _extra: { 'Opening Notes First': 'yes' } }],
    ['Opening Notes First: true', { openingNotesBeforeCharacters: true }],
    ['Notes: buy milk\nnotes: and eggs\nFormat: stage', { _extra: { Notes: 'buy milk', notes: 'and eggs', Format: 'stage' } }],
    ['Constructor: x\nTitle: X', { title: 'X', _extra: { Constructor: 'x' } }],
    ['Title: X\nstray line\n\tindented', { title: 'X\nstray line\nindented' }],
  ])('%j', (text, fm) => {
    expect(splitTitlePage(text).frontMatter).toEqual(fm);
  });
});

describe('writing a title page', () => {
  it.each<[FrontMatter, string]>([
    [{}, ''],
    [{ authors: [] }, 'Author:'],
    [{ authors: ['A', 'B'] }, 'Authors:\n    A\n    B'],
    [{ authors: ['A'] }, 'Author: A'],
    [{ title: '' }, 'Title: '],
    [{ title: 'A\n\nB ' }, 'Title:\n    A\n    B'],
    [{ _extra: { Format: 'stage' } }, 'Author:\nFormat: stage'],
    [{ characters: [{ name: 'MARA', description: 'a fisherman' }] }, 'Characters:\n    MARA \u2014 a fisherman'],
    [{ openingNotes: 'Line one\n\n  indented', openingNotesBeforeCharacters: false }, 'Opening Notes: "Line one\\n\\n  indented"\nOpening Notes First: false'],
    [
      { place: 'P', title: 'T', contact: ['c'], setting: 'S', credit: 'by', source: 'src', draftDate: 'D', time: 'now' },
      'Title: T\nCredit: by\nSource: src\nDraft date: D\nContact:\n    c\nSetting: S\nTime: now\nPlace: P',
    ],
  ])('%j', (fm, text) => {
    expect(serializeTitlePage(fm)).toBe(text);
    expect(hasFrontMatter(fm)).toBe(text !== '');
  });

  it('reads back what it writes', () => {
    const fm: FrontMatter = {
      title: 'The Ferry\nA Play',
      authors: ['A', 'B'],
      characters: [{ name: 'MARY-JANE', description: 'a girl' }],
      titlePage: '# The Ferry\n\nby **A**',
      _extra: { Format: 'stage', 'Title Page Text': 'not json' },
    };
    expect(splitTitlePage(serializeTitlePage(fm)).frontMatter).toEqual(fm);
  });

  it('prints the characters page as Markdown', () => {
    expect(charactersPageText([{ name: 'MARA', description: 'a fisherman' }])).toBe('# Characters\n\n**MARA** \u2014 a fisherman\n');
    expect(charactersPageText([{ name: 'IVO' }])).toBe('# Characters\n\n**IVO**\n');
  });
});

describe('the development host\u2019s sample script', () => {
  it('holds its cast list in the reader\u2019s form, names with their descriptions', () => {
    const content = seedStore().get('The Weight of Water/The Weight of Water.fountain')!;
    const { frontMatter } = splitTitlePage(content);
    expect(frontMatter.characters).toEqual([
      { name: 'MARA', description: 'a ferry pilot, forties' },
      { name: 'JONAH', description: 'her brother, thirties' },
    ]);
    expect(frontMatter._extra).toBeUndefined();
    // The cast lines stand as the writer writes them, so a save leaves them as they are.
    expect(content).toContain(serializeTitlePage({ characters: frontMatter.characters! }));
  });
});
