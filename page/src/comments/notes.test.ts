import { describe, expect, it } from 'vitest';
import {
  holdsCommentRange,
  isCommentNoteText,
  parseCommentText,
  rangeMarker,
  rangeMarkerText,
} from './notes';

describe('machinery notes', () => {
  it.each([
    ['{', { side: 'open', number: '' }],
    ['}', { side: 'close', number: '' }],
    ['{12', { side: 'open', number: '12' }],
    ['}7', { side: 'close', number: '7' }],
    ['{1234', { side: 'open', number: '1234' }],
    ['{12345', null],
    [' { ', null],
    ['{a', null],
    ['', null],
  ])('range marker %j', (text, marker) => {
    expect(rangeMarker(text)).toEqual(marker);
    expect(isCommentNoteText(text)).toBe(marker === null);
  });

  it('writes markers that read back', () => {
    for (const side of ['open', 'close'] as const)
      for (const n of ['', '3', '9999']) expect(rangeMarker(rangeMarkerText(side, n))).toEqual({ side, number: n });
  });

  it('keeps stretches off names', () => {
    expect(['character', 'sceneHeading', 'scene', 'act'].map((t) => holdsCommentRange(t as never))).toEqual([
      false,
      false,
      false,
      false,
    ]);
    expect(holdsCommentRange('dialogue')).toBe(true);
  });
});

describe('comment text', () => {
  it.each([
    ['Robin: too long?', 'Robin', false, 'too long?'],
    ['Zoë: yes', 'Zoë', false, 'yes'],
    ['todo: cut this', null, true, 'cut this'],
    ['TODO: cut this', null, true, 'cut this'],
    ['Sam: todo: cut this', 'Sam', true, 'cut this'],
    ['Ask: what now', 'Ask', false, 'what now'],
    ['a very long name indeed that runs on: x', null, false, 'a very long name indeed that runs on: x'],
    ['Mary Ann: two\nlines', 'Mary Ann', false, 'two\nlines'],
    ['Robin:no space', null, false, 'Robin:no space'],
    ['  plain words  ', null, false, 'plain words'],
    ['2pac: hi', null, false, '2pac: hi'],
  ])('%j', (text, author, todo, body) => {
    expect(parseCommentText(text)).toEqual({ author, todo, body });
  });
});
