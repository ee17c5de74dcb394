// Drafts a writer typed in a word processor: their layout (tabs, spaces, blank lines) says what
// each paragraph is, and is then dropped from the words.
import { describe, expect, it } from 'vitest';
import { parse } from '../fountain';
import { documentTitle, makeScript, reviewLines } from './classify';
import { EMPTY_CORRECTIONS, paragraphText } from './model';
import { readDocument } from './read';
import { docx, odt, utf8, wp } from './test-support/fixtures';

const read = (lines: string[], name = 'Draft.txt') => readDocument(name, utf8(lines.join('\n')));
const kinds = (lines: string[]) => reviewLines(read(lines), 'detect', EMPTY_CORRECTIONS).map((l) => l.kind);
const texts = (lines: string[]) => reviewLines(read(lines), 'detect', EMPTY_CORRECTIONS).map((l) => paragraphText(l));

const T = (n: number) => '\t'.repeat(n);
const S = (n: number) => ' '.repeat(n);

describe('a typed draft read by its layout', () => {
  it.each([
    [
      'a blank line after each cue, cues set in by tabs',
      ['INT. KITCHEN - DAY', '', 'Mara waits.', '', T(4) + 'MARA', '', T(2) + 'You came back.', '', T(4) + 'JONAH', '', T(3) + '(quietly)', T(2) + 'I never left.', '', 'He sits.'],
      ['sceneHeading', 'action', 'character', 'dialogue', 'character', 'parenthetical', 'dialogue', 'action'],
    ],
    [
      'a blank line after each cue, set in by spaces, a speech in capitals',
      ['EXT. ROAD - NIGHT', '', 'Rain.', '', S(22) + 'MARA', '', S(10) + 'WAIT!', '', S(22) + 'JONAH (V.O.)', S(10) + 'Keep walking.', '', 'She walks.'],
      ['sceneHeading', 'action', 'character', 'dialogue', 'character', 'dialogue', 'action'],
    ],
    [
      'a stage play: cues set in, speeches at the margin, directions set in further',
      ['ACT ONE', '', T(5) + 'A bare room.', '', T(4) + 'MARA', 'You came back.', '', T(4) + 'JONAH', 'I never left.', '', T(5) + '(He sits.)', '', T(4) + 'MARA', 'Good.'],
      ['act', 'action', 'character', 'dialogue', 'character', 'dialogue', 'action', 'character', 'dialogue'],
    ],
    [
      'a direction set at the margin straight after a speech ends it',
      ['INT. HALL - DAY', '', T(4) + 'MARA', T(2) + 'Listen.', 'A door slams.', '', T(4) + 'JONAH', T(2) + 'What was that?'],
      ['sceneHeading', 'character', 'dialogue', 'action', 'character', 'dialogue'],
    ],
    [
      'plain paragraphs, a name known as a cue elsewhere with a blank line after it',
      ['INT. HALL - DAY', '', 'MARA', 'Listen.', '', 'A door slams.', '', 'MARA', '', 'Did you hear that?', '', 'She runs.'],
      ['sceneHeading', 'character', 'dialogue', 'action', 'character', 'dialogue', 'action'],
    ],
    [
      'plain paragraphs, a blank line after the parenthetical too',
      ['INT. HALL - DAY', '', 'KAI', 'Hello.', '', 'KAI', '', '(softly)', '', 'Goodbye.', '', 'He goes.'],
      ['sceneHeading', 'character', 'dialogue', 'character', 'parenthetical', 'dialogue', 'action'],
    ],
    ['a name known as a cue over a speech in capitals', ['RUTH', 'Hello.', '', 'RUTH', 'NO.', 'He is here.'], ['character', 'dialogue', 'character', 'dialogue', 'dialogue']],
  ])('%s', (_what, lines, want) => expect(kinds(lines)).toEqual(want));

  it('keeps a name alone before a blank line a stage direction when nothing says it is a cue', () => {
    expect(kinds(['HENRY', '', 'walks in slowly.'])).toEqual(['action', 'action']);
  });
});

describe('transitions, centred lines and headings without INT or EXT', () => {
  it.each([
    [
      'transitions set right or alone between scenes, in their several forms',
      ['INT. HALL - DAY', '', 'Mara runs.', '', S(45) + 'SMASH CUT TO:', '', 'EXT. ROAD - NIGHT', '', 'Rain.', '', 'BURN TO PINK.', '', 'INT. CAR - NIGHT', '', 'Jonah drives.', '', T(9) + 'HERE WE GO:', '', 'INT. CAR - LATER', '', 'Still driving.', '', 'INTERCUT WITH:', '', 'INT. HALL - NIGHT', '', 'Waiting.', '', S(48) + 'TIME CUT TO:', '', 'EXT. SEA - DAWN'],
      ['sceneHeading', 'action', 'transition', 'sceneHeading', 'action', 'transition', 'sceneHeading', 'action', 'transition', 'sceneHeading', 'action', 'transition', 'sceneHeading', 'action', 'transition', 'sceneHeading'],
    ],
    [
      'lines centred by spaces or tabs',
      ['INT. HALL - DAY', '', 'Mara runs.', '', S(26) + 'THE END', '', T(5) + 'END OF PLAY'],
      ['sceneHeading', 'action', 'centered', 'centered'],
    ],
    [
      'a heading in capitals standing alone between a blank line and a direction',
      ['INT. HALL - DAY', '', 'Mara aims.', '', 'SNIPER SCOPE POV', '', 'A figure crosses the square.', '', 'BACK IN THE APARTMENT', 'Mara lowers the rifle.'],
      ['sceneHeading', 'action', 'sceneHeading', 'action', 'sceneHeading', 'action'],
    ],
  ])('%s', (_what, lines, want) => expect(kinds(lines)).toEqual(want));

  it('offers a heading without INT or EXT for the writer to confirm', () => {
    const line = reviewLines(read(['Mara aims.', '', 'SNIPER SCOPE POV', '', 'A figure crosses.']), 'detect', EMPTY_CORRECTIONS)[1]!;
    expect(line).toMatchObject({ kind: 'sceneHeading', review: true });
    expect(line.reason).not.toBe('Recognized from the text');
  });

  it('leaves a line in capitals inside a scene a stage direction', () => {
    expect(kinds(['INT. HALL - DAY', '', 'Mara runs.', '', 'BANG!', '', 'She falls.'])).toEqual(['sceneHeading', 'action', 'action', 'action']);
  });
});

describe('the layout is dropped once it has been read', () => {
  it('leaves no layout spaces in cues, speeches or parentheticals, and none in the script', () => {
    const lines = ['INT. HALL - DAY', '', S(22) + 'MARA', S(15) + '(              picking up phone)', S(10) + 'Hello?', S(10) + 'Who is this?  Say it.', '', S(45) + 'CUT TO:'];
    expect(texts(lines)).toEqual(['INT. HALL - DAY', 'MARA', '(picking up phone)', 'Hello?', 'Who is this?  Say it.', 'CUT TO:']);
    const script = makeScript(read(lines), 'Play', 'detect', EMPTY_CORRECTIONS);
    expect(script).toContain('\n\nMARA\n(picking up phone)\nHello?\n');
    expect(script.split('\n').filter((l) => /^\s/.test(l))).toEqual([]);
  });

  it('keeps the words as typed when the writer keeps unstyled text as stage directions', () => {
    const lines = [S(22) + 'MARA', S(10) + 'Hello?'];
    expect(reviewLines(read(lines), 'directions', EMPTY_CORRECTIONS).map((l) => paragraphText(l))).toEqual(lines);
  });

  it('reads tabs and spaces the same from Word and OpenDocument files', () => {
    const word = docx([wp(null, '\u00a0'.repeat(22) + 'MARA'), '<w:p/>', `<w:p><w:r><w:tab/><w:tab/><w:t>Hello?</w:t></w:r></w:p>`].join(''));
    expect(reviewLines(readDocument('a.docx', word), 'detect').map((l) => [l.kind, paragraphText(l)])).toEqual([
      ['character', 'MARA'],
      ['dialogue', 'Hello?'],
    ]);
    const open = odt('<text:p><text:s text:c="22"/>MARA</text:p><text:p/><text:p><text:tab/><text:tab/>Hello?</text:p>');
    expect(reviewLines(readDocument('a.odt', open), 'detect').map((l) => [l.kind, paragraphText(l)])).toEqual([
      ['character', 'MARA'],
      ['dialogue', 'Hello?'],
    ]);
  });

  it('keeps the blank line of an RTF draft, so it can end a speech', () => {
    const rtf = '{\\rtf1\\ansi MARA\\par Hello.\\par\\par She goes.\\par}';
    expect(reviewLines(readDocument('a.rtf', utf8(rtf)), 'detect').map((l) => l.kind)).toEqual(['character', 'dialogue', 'action']);
  });
});

describe('the title block above the first scene', () => {
  it.each([
    [
      'a title and a byline',
      ['THE LAST BIRTHDAY CARD', '', 'by Stu Maschwitz', '', 'FADE IN:', '', 'INT. HALL - DAY'],
      { title: 'THE LAST BIRTHDAY CARD', contact: ['by Stu Maschwitz'] },
      ['transition', 'sceneHeading'],
    ],
    [
      'a centred title, written by, an author, a draft and a contact block',
      [S(25) + 'SALT ROAD', '', S(27) + 'written by', S(27) + 'Ada Vane', '', 'Second Draft', '', 'ada@example.com', '555 0100', '', 'EXT. ROAD - NIGHT', '', 'Rain.'],
      { title: 'SALT ROAD', contact: ['written by', 'Ada Vane', 'Second Draft', 'ada@example.com', '555 0100'] },
      ['sceneHeading', 'action'],
    ],
    ['a title alone before an act', ['THE GLASS ORCHARD', '', 'ACT ONE', '', 'A room.'], { title: 'THE GLASS ORCHARD' }, ['act', 'action']],
  ])('%s becomes the title page', (_what, lines, frontMatter, want) => {
    const doc = read(lines);
    expect(doc.frontMatter).toEqual(frontMatter);
    expect(documentTitle(doc)).toBe(frontMatter.title);
    expect(reviewLines(doc, 'detect').map((l) => l.kind)).toEqual(want);
    expect(doc.notices.join(' ')).toMatch(/title page/);
    const script = parse(makeScript(doc, documentTitle(doc), 'detect'));
    expect(script.frontMatter).toMatchObject(frontMatter);
    expect(script.frontMatter.characters ?? []).toEqual([]);
  });

  it.each([
    ['a speech before the first scene', ['MARA (V.O.)', 'It was a long night.', '', 'INT. HALL - DAY']],
    ['no scene or transition at all', ['MARA', 'by the window, she waits.']],
    ['a styled title the reader already named', null],
  ])('is not taken from %s', (_what, lines) => {
    if (lines) {
      const doc = read(lines);
      expect(doc.frontMatter).toEqual({});
      expect(reviewLines(doc, 'detect')[0]!.kind).toBe('character');
    } else {
      // Another title in the file's properties: the lines stay for the writer to judge.
      const doc = readDocument('a.docx', docx([wp(null, 'SALT ROAD'), wp(null, 'by Ada'), wp(null, 'INT. ROAD - NIGHT')].join(''), { core: 'The Salt Road' }));
      expect(doc.frontMatter).toEqual({ title: 'The Salt Road' });
      expect(doc.paragraphs).toHaveLength(3);
    }
  });
});

describe('the name a draft offers', () => {
  it('is the title’s plain words, and the script keeps the title as written', () => {
    const text = 'Title: **THE _HARBOUR_ CLOCK**\nAuthor: W\n\nINT. QUAY - DAY\n\nMARA\nHello.\n';
    const doc = readDocument('harbour.fountain', utf8(text));
    expect(documentTitle(doc)).toBe('THE HARBOUR CLOCK');
    expect(makeScript(doc, 'THE HARBOUR CLOCK', 'detect')).toBe(text);
    expect(makeScript(doc, 'THE HARBOUR CLOCK', 'directions')).toMatch(/^Title: \*\*THE _HARBOUR_ CLOCK\*\*\n/);
    expect(documentTitle(readDocument('big.fountain', utf8('Title:\n    THE BIG\n    FISH\n\nINT. SEA - DAY\n')))).toBe('THE BIG FISH');
  });

  it('is a typed draft’s title, not its file’s name', () => {
    expect(documentTitle(read(['SALT ROAD', 'by Ada Vane', '', 'INT. ROAD - NIGHT'], 'draft-3-final.txt'))).toBe('SALT ROAD');
  });
});
