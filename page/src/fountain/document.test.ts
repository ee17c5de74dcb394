import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import {
  cueName,
  cueNameEnd,
  cueNamePart,
  isBlockType,
  splitCueExtension,
  textContent,
  trailingExtension,
  TRAILING_EXTENSION,
} from './document';

describe('cue helpers', () => {
  it.each([
    // cue, split name, split extension, cueName
    ['MARA (V.O.)', 'MARA', '(V.O.)', 'MARA'],
    ['MARA (V.O.) (CONT\'D)', 'MARA (V.O.)', '(CONT\'D)', 'MARA'],
    ['MARA(V.O.)', 'MARA', '(V.O.)', 'MARA'],
    ['(beat)', '', '(beat)', '(BEAT)'],
    ['  MARA  ', 'MARA', null, 'MARA'],
    ['Mara (o.s.)', 'Mara', '(o.s.)', 'MARA'],
    ['MARA (unclosed', 'MARA (unclosed', null, 'MARA'],
    ['', '', null, ''],
  ])('%j', (cue, name, extension, who) => {
    expect(splitCueExtension(cue)).toEqual({ name, extension });
    expect(cueName(cue)).toBe(who);
  });

  it('finds the white space before the last bracket', () => {
    expect(trailingExtension('MARA  (V.O.) ')).toEqual({ at: 4, extension: '(V.O.)' });
    expect(trailingExtension('MARA')).toBeNull();
    expect(trailingExtension('MARA (V.O.) x')).toBeNull();
  });

  it('finds what its pattern finds, in any cue', () => {
    const cue = fc.string({ unit: fc.constantFrom('M', 'a', ' ', '\t', '\n', '\u00a0', '\u2028', '(', ')', '.'), maxLength: 14 });
    fc.assert(
      fc.property(cue, (s) => {
        const m = TRAILING_EXTENSION.exec(s);
        expect(trailingExtension(s)).toEqual(m ? { at: m.index, extension: m[0].trim() } : null);
      }),
      { numRuns: 3000 },
    );
  });

  it('keeps the typed case of the name part', () => {
    expect(cueNamePart('Mara (o.s.)')).toBe('Mara');
    expect(cueNameEnd('(beat)')).toBe(-1);
    expect(cueNameEnd('MARA(V.O.)')).toBe(4);
  });
});

describe('document model', () => {
  it('plain text drops notes and marks', () => {
    expect(
      textContent([
        { type: 'text', text: 'a', marks: [{ type: 'em' }] },
        { type: 'note', content: [{ type: 'text', text: 'x' }] },
        { type: 'text', text: 'b' },
      ]),
    ).toBe('ab');
    expect(textContent(undefined)).toBe('');
  });

  it('tells block kinds from other names', () => {
    expect(isBlockType('lyric')).toBe(true);
    expect(isBlockType('heading')).toBe(false);
  });
});
