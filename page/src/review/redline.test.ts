import { describe, expect, it } from 'vitest';
import {
  compactRedline,
  likeness,
  lineUnits,
  redlineChanges,
  redlineRows,
  tokenize,
  wordParts,
  wordStats,
  type RedlineItem,
  type RedlinePart,
  type RedlineRow,
  type RedlineUnit,
} from './redline';

const unit = (text: string, kind = 'line'): RedlineUnit => ({ kind, tokens: tokenize(text) });

/** Parts written out as their token texts, so a case reads like the change. */
function partTexts(a: string, b: string, parts: RedlinePart[]): string[] {
  const ta = a.match(/\s+|[\p{L}\p{N}]+(?:['\u2019][\p{L}\p{N}]+)*|[\s\S]/gu) ?? [];
  const tb = b.match(/\s+|[\p{L}\p{N}]+(?:['\u2019][\p{L}\p{N}]+)*|[\s\S]/gu) ?? [];
  return parts.map((p) => `${p.state}:${p.state === 'del' ? p.a.map((i) => ta[i]).join('') : p.b.map((i) => tb[i]).join('')}`);
}

function oneMod(a: string, b: string): string[] {
  const rows = redlineRows([unit(a)], [unit(b)]);
  expect(rows).toHaveLength(1);
  const row = rows[0]!;
  if (row.state !== 'mod') throw new Error(`expected a rewritten row, got ${row.state}`);
  return partTexts(a, b, row.parts);
}

describe('tokens', () => {
  it.each([
    ["don't stop!", ["don't", ' ', 'stop', '!']],
    ['it\u2019s 3rd—ok', ['it\u2019s', ' ', '3rd', '—', 'ok']],
    ["rock' n", ['rock', "'", ' ', 'n']],
    ['Zoë  ça', ['Zoë', '  ', 'ça']],
  ])('%j', (text, want) => {
    expect(tokenize(text).map((t) => t.key)).toEqual(want);
  });

  it('knows words and spaces', () => {
    expect(tokenize('a 1 !').map((t) => [t.word, !!t.space])).toEqual([
      [true, false],
      [false, true],
      [true, false],
      [false, true],
      [false, false],
    ]);
  });
});

describe('likeness', () => {
  it.each([
    ['He walked in quickly.', 'He walked in slowly.', 0.75],
    ['the quick brown fox jumps', 'the slow red fox jumps', 0.6],
    ['quick brown fox', 'slow red fox', 1 / 3],
    ['MARA', 'MARA (O.S.)', 0.5],
    ['...', '!!!', 0],
  ])('%j against %j', (a, b, want) => {
    expect(likeness(unit(a), unit(b))).toBeCloseTo(want, 10);
  });

  it('reads the same tokens as the same block across kinds, and other kinds as unlike', () => {
    expect(likeness(unit('KITCHEN', 'action'), unit('KITCHEN', 'sceneHeading'))).toBe(1);
    expect(likeness(unit('the door', 'action'), unit('the door opens', 'dialogue'))).toBe(0);
    expect(likeness({ ...unit('x'), whole: true }, unit('x'))).toBe(0);
  });
});

describe('rewritten blocks', () => {
  it.each([
    ['He walked in quickly.', 'He walked in slowly.', ['same:He walked in ', 'del:quickly', 'add:slowly', 'same:.']],
    [
      'the quick brown fox jumps',
      'the slow red fox jumps',
      ['same:the ', 'del:quick brown', 'add:slow red', 'same: fox jumps'],
    ],
    // Alone in their stretch, one line for one of its kind is a rewrite, cut and added whole.
    ['quick brown fox', 'slow red fox', ['del:quick brown fox', 'add:slow red fox']],
    ['Go now.', 'Never.', ['del:Go now.', 'add:Never.']],
    ['MARA', 'MARA (O.S.)', ['same:MARA', 'add: (O.S.)']],
    // Letter case alone: each word that changed case is the change, the rest stays.
    ['The lamp goes out', 'The LAMP GOES out', ['same:The ', 'del:lamp', 'add:LAMP', 'same: ', 'del:goes', 'add:GOES', 'same: out']],
    ['the crossing', 'THE CROSSING', ['del:the', 'add:THE', 'same: ', 'del:crossing', 'add:CROSSING']],
  ])('%j → %j', (a, b, want) => {
    expect(oneMod(a, b)).toEqual(want);
  });

  it('moves a shared edge space out of a change', () => {
    const a = unit('a b c');
    const b = unit('a x y c');
    expect(partTexts('a b c', 'a x y c', wordParts(a, b, true))).toEqual(['same:a ', 'del:b', 'add:x y', 'same: c']);
  });

  it('cuts before it adds, and cuts and adds whole blocks of other kinds', () => {
    const rows = redlineRows([unit('one', 'action')], [unit('two', 'dialogue')]);
    expect(rows).toEqual([
      { state: 'del', a: 0 },
      { state: 'add', b: 0 },
    ]);
  });
});

describe('stretches of blocks', () => {
  const rowsOf = (a: string[], b: string[]) =>
    redlineRows(
      a.map((t) => unit(t)),
      b.map((t) => unit(t)),
    ).map((r) => r.state + ('a' in r ? ` a${r.a}` : '') + ('b' in r ? ` b${r.b}` : ''));

  it('never lets an added line take a rewritten line\u2019s place', () => {
    expect(rowsOf(['keep', 'the cat sat on the mat'], ['keep', 'a new line', 'the cat sat on a mat'])).toEqual([
      'same a0 b0',
      'add b1',
      'mod a1 b2',
    ]);
  });

  it('reads a line whose letter case alone changed as that line rewritten, among other changes', () => {
    const rows = redlineRows(['The Crossing', 'Night.'].map((t) => unit(t)), ['THE CROSSING', 'Dawn breaks over the water.'].map((t) => unit(t)));
    expect(rows[0]).toMatchObject({ state: 'mod', a: 0, b: 0 });
    expect(likeness(unit('The Crossing'), unit('THE CROSSING'))).toBe(1);
  });

  it('matches rewrites in order for the most likeness', () => {
    expect(
      rowsOf(['x', 'alpha beta gamma', 'one two three', 'y'], ['x', 'alpha beta delta', 'unrelated words', 'one two four', 'y']),
    ).toEqual(['same a0 b0', 'mod a1 b1', 'add b2', 'mod a2 b3', 'same a3 b4']);
  });

  it('gives the plain form past the pair limit', () => {
    const a = ['top', ...Array.from({ length: 61 }, (_, i) => `cut words ${i}`), 'end'];
    const b = ['top', ...Array.from({ length: 60 }, (_, i) => `cut words ${i}x`), 'end'];
    const rows = rowsOf(a, b).slice(1, -1);
    expect(rows.map((r) => r.split(' ')[0])).toEqual([...Array(61).fill('del'), ...Array(60).fill('add')]);
    // 60 by 60 is matched.
    expect(rowsOf(a.slice(0, -2).concat('end'), b).some((r) => r.startsWith('mod'))).toBe(true);
  });

  it('counts changed rows', () => {
    expect(redlineChanges(redlineRows(lineUnits('a\nb\nc'), lineUnits('a\nB\nc\nd')))).toBe(2);
  });
});

describe('compactRedline', () => {
  const rows = (n: number, changed: number[]): RedlineRow[] =>
    Array.from({ length: n }, (_, i) => (changed.includes(i) ? { state: 'add', b: i } : { state: 'same', a: i, b: i }));
  const shape = (items: RedlineItem[]) =>
    items.map((it) => (it.kind === 'skip' ? `skip ${it.count}>${it.next}` : `${it.index}`)).join(' ');

  it('keeps three rows about a change', () => {
    expect(shape(compactRedline(rows(20, [10])))).toBe('skip 7>7 7 8 9 10 11 12 13 skip 6>20');
  });

  it('answers nothing for no change', () => {
    expect(compactRedline(rows(5, []))).toEqual([]);
  });

  it('shows one row left out between two stretches', () => {
    expect(shape(compactRedline(rows(9, [0, 8]), 3))).toBe('0 1 2 3 4 5 6 7 8');
    expect(shape(compactRedline(rows(10, [0, 9]), 3))).toBe('0 1 2 3 skip 2>6 6 7 8 9');
  });

  it('keeps rows together and the rows they need', () => {
    // Row 2 cannot be shown without row 3, nor 3 without 4, nor 4 without 5.
    const together = (i: number) => i >= 2 && i <= 4;
    expect(shape(compactRedline(rows(12, [0]), 2, together))).toBe('0 1 2 3 4 5 skip 6>12');
    expect(shape(compactRedline(rows(12, [11]), 1, () => false, (i) => (i === 10 ? [2] : [])))).toBe(
      'skip 2>2 2 skip 7>10 10 11',
    );
  });
});

describe('wordStats', () => {
  it.each([
    ['same words', 'same words', 0, 0],
    ['She says no.\nHe leaves.', 'She says yes.\nHe leaves.', 1, 1],
    ['a\nb c', 'a', 0, 2],
    ['', 'three new words', 3, 0],
  ])('%j → %j', (before, after, added, removed) => {
    expect(wordStats(before, after)).toEqual({ added, removed });
  });
});

describe('wordStats of a long text', () => {
  it('counts the same as over the whole text when only the middle changed', () => {
    const lines = Array.from({ length: 50 }, (_, i) => `line ${i} of words`);
    const after = [...lines.slice(0, 20), 'line 20 of new words', 'inserted here', ...lines.slice(21)];
    expect(wordStats(lines.join('\n'), after.join('\n'))).toEqual({ added: 3, removed: 0 });
    expect(wordStats('a', 'a\nb')).toEqual({ added: 1, removed: 0 });
    expect(wordStats('a\nb', 'b')).toEqual({ added: 0, removed: 1 });
  });
});
