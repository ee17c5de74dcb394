import { describe, expect, it } from 'vitest';
import { START_POSITION, enterHeading, fillSlot, headingNumber, numberHeadings, slotValues, toRoman } from './furniture';

describe('heading numbers', () => {
  it.each<[string, 'act' | 'scene', boolean, number | null]>([
    ['ACT ONE', 'act', true, 1],
    ['Act Twenty-One', 'act', true, 21],
    ['act twenty one: the storm', 'act', true, 21],
    ['ACT IV', 'act', true, 4],
    ['ACT TWENTY', 'act', true, 20],
    ['ACT 0', 'act', true, null],
    ['ACT MIX', 'act', true, null],
    ['ACTION', 'act', false, null],
    ['PROLOGUE', 'scene', false, null],
    ['SCENE NO. 4', 'scene', true, 4],
    ['Scene #12', 'scene', true, 12],
    ['SCENE FIVE — THE ROOF', 'scene', true, 5],
    ['SCENE TBD — THE DORM', 'scene', true, null],
    ['Scene 2A', 'scene', true, 2],
    ['ACT TWO, SCENE 8', 'scene', true, 8],
    ['ACT ONE SCENE 2', 'act', true, 1],
    ['ACT XXXIX', 'act', true, 39],
    ['ACT XL', 'act', true, null],
  ])('%s (%s)', (text, keyword, says, number) => {
    expect(headingNumber(text, keyword)).toEqual({ says, number });
  });

  it('numbers unnumbered headings from the count in their act', () => {
    const texts: [string, string][] = [
      ['act', 'ACT ONE'],
      ['scene', 'SCENE 1'],
      ['scene', 'SCENE TBD'],
      ['act', 'ACT TWO'],
      ['scene', 'SCENE'],
      ['scene', 'PROLOGUE'],
    ];
    const map = numberHeadings(texts.map(([type, text], sourceIndex) => ({ type, text, sourceIndex })));
    expect([...map.values()]).toEqual([1, 1, 2, 2, 1, null]);
  });

  it('enters acts and scenes', () => {
    const inAct = enterHeading(START_POSITION, { type: 'act', text: 'ACT II' }, 2);
    const inScene = enterHeading(inAct, { type: 'scene', text: 'SCENE 3' }, 3);
    expect(inScene).toEqual({ act: 'ACT II', actNumber: 2, scene: 'SCENE 3', sceneNumber: 3 });
    expect(enterHeading(inScene, { type: 'act', text: 'ACT III' }, 3)).toEqual({ act: 'ACT III', actNumber: 3, scene: '', sceneNumber: null });
    expect([1, 4, 9, 14, 39, 1994].map(toRoman)).toEqual(['I', 'IV', 'IX', 'XIV', 'XXXIX', 'MCMXCIV']);
  });
});

describe('slots', () => {
  const values = (at: Partial<typeof START_POSITION>, pageNumber = 67) =>
    slotValues({ pageNumber, at: { ...START_POSITION, ...at }, title: 'Tide', draftDate: ' May\n\n 2026 ' });

  it.each([
    ['{actRoman}-{sceneNumber}-{page}', { actNumber: 2, sceneNumber: 3 }, 'II-3-67'],
    ['{actRoman}-{sceneNumber}-{page}', { sceneNumber: 3 }, '3-67'],
    ['{actRoman}-{sceneNumber}-{page}', {}, '67'],
    ['{page}-{sceneNumber}', {}, '67'],
    ['{actNumber}: {scene}', { scene: 'SCENE 4' }, 'SCENE 4'],
    ['{title}, {draftDate}', {}, 'Tide, May 2026'],
    ['{page} of {pages}', {}, '67 of {pages}'],
    ['p{page}.', {}, 'p67.'],
  ])('%s', (template, at, want) => {
    expect(fillSlot(template, values(at))).toBe(want);
  });
});
