import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { anchorSpan, joinsThread, nameSpan } from './highlight';
import { cleanCommentName, commentNameInput, parseCommentText, signComment } from './notes';
import { ownOffset, ownStretch, ownText } from './own-text';
import type { RecBlock, RecInline } from './records';

const painted = (run: string) => {
  const s = anchorSpan(run);
  return s && run.slice(s.start, s.end);
};

describe('the highlight of a comment without a stretch', () => {
  const long = 'and then the long procession of mourners walks slowly across the whole width of the stage';
  it.each([
    ['He sat down. She pauses at the door', 'She pauses at the door'],
    ['He sat down. She pauses at the door   ', 'She pauses at the door'],
    ['"Go!" she says. "Now." Then', 'Then'],
    ['He asks (why?) then leaves', 'then leaves'],
    ['A beat \u2014 then another', 'then another'],
    ['Short phrase', 'Short phrase'],
    ['   ', null],
    ['', null],
    // Past 64 characters with no clause end: from a word boundary inside the last 64.
    [long, 'of mourners walks slowly across the whole width of the stage'],
  ])('%j paints %j', (run, want) => {
    expect(painted(run)).toBe(want);
  });

  it('starts within the last 64 characters at a word', () => {
    const s = anchorSpan(long)!;
    expect(s.end - s.start).toBeLessThanOrEqual(64);
    expect(long[s.start - 1]).toBe(' ');
  });

  it('paints the whole name on a cue or heading', () => {
    expect(nameSpan('  MR. SMITH ')).toEqual({ start: 2, end: 11 });
    expect(nameSpan('INT. KITCHEN - DAY')).toEqual({ start: 0, end: 18 });
    expect(nameSpan('  ')).toBeNull();
  });
});

describe('conversations', () => {
  const text = (t: string): RecInline => ({ type: 'text', text: t });
  const note = (t: string): RecInline => ({ type: 'note', content: [text(t)] });
  it.each([
    [[], true],
    [[text('  ')], true],
    [[text('\n')], true],
    [[{ type: 'lineBreak' }], true],
    [[text(' '), note('{'), text(' ')], true],
    [[text(' word ')], false],
    [[note('id:01ARZ3NDEKTSV4RRFFQ69G5FAV')], false],
  ] as [RecInline[], boolean][])('%j between two comments joins: %s', (between, joins) => {
    expect(joinsThread(between)).toBe(joins);
  });
});

describe('the name a comment is signed with', () => {
  it.each([
    ['  2 mary  ann ', 'mary ann'],
    ['todo', ''],
    ['ToDo', ''],
    ['Robin', 'Robin'],
    ['O\u2019Brien-Smith Jr.', 'O\u2019Brien-Smith Jr.'],
    ['<b>Eve</b>', 'bEveb'],
    ['a'.repeat(30), 'a'.repeat(24)],
    ['123', ''],
  ])('%j settles to %j', (typed, want) => {
    expect(cleanCommentName(typed)).toBe(want);
  });

  it('keeps spaces as typed while typing', () => {
    expect(commentNameInput('Mary ')).toBe('Mary ');
    expect(commentNameInput('Mary: Ann')).toBe('Mary Ann');
  });

  it.each([
    ['hi', 'Robin', 'Robin: hi'],
    ['Robin: hi', 'Robin', 'Robin: hi'],
    ['  hi  ', '', 'hi'],
    ['hi', 'todo', 'hi'],
    ['', 'Robin', ''],
    ['todo: cut', 'Sam', 'Sam: todo: cut'],
  ])('%j signed by %j is %j', (text, name, want) => {
    expect(signComment(text, name)).toBe(want);
  });
});

describe('a line\u2019s own text', () => {
  // "MARA", a comment, " (V.O.)": content offsets count a note as 2 and its text.
  const cue: RecBlock = {
    type: 'character',
    content: [
      { type: 'text', text: 'MARA' },
      { type: 'note', content: [{ type: 'text', text: 'Sam: louder' }] },
      { type: 'text', text: ' (V.O.)' },
    ],
  };

  it('leaves the comment out of who speaks', () => {
    expect(ownText(cue)).toBe('MARA (V.O.)');
  });

  it('counts own characters before an offset', () => {
    expect([0, 2, 4, 5, 17, 18, 100].map((o) => ownOffset(cue, o))).toEqual([0, 2, 4, 4, 4, 5, 11]);
  });

  it('finds a stretch of own text unless a comment stands in it', () => {
    expect(ownStretch(cue, 4)).toEqual({ from: 0, to: 4 });
    expect(ownStretch(cue, 5)).toBeNull();
    expect(ownStretch(cue, 0)).toBeNull();
    const after: RecBlock = { type: 'action', content: [{ type: 'note', content: [{ type: 'text', text: 'c' }] }, { type: 'text', text: 'abc' }] };
    expect(ownStretch(after, 2)).toEqual({ from: 3, to: 5 });
    const broken: RecBlock = { type: 'action', content: [{ type: 'text', text: 'ab' }, { type: 'lineBreak' }, { type: 'text', text: 'c' }] };
    expect(ownStretch(broken, 3)).toBeNull();
    expect(ownStretch(broken, 9)).toBeNull();
  });
});

describe('a signed comment reads back as its signer\u2019s', () => {
  it('for any name typed and any words', () => {
    const typed = fc.string({ unit: fc.constantFrom('a', 'Z', 'é', ' ', '.', "'", '-', '2', ':', 'ö', '\u0301', '\t'), maxLength: 30 });
    fc.assert(
      fc.property(typed, fc.string({ minLength: 1, maxLength: 20 }), (name, words) => {
        const clean = cleanCommentName(name);
        const signed = signComment(words, name);
        if (!clean || !words.trim()) expect(signed).toBe(words.trim());
        else expect(parseCommentText(signed).author).toBe(clean);
      }),
      { numRuns: 500 },
    );
  });
});
