import { describe, expect, it } from 'vitest';
import { castFromBinder, matchCast, normalizeCast, rankSuggestions } from './cast';

describe('cast names', () => {
  it('keeps the name part in capitals, once each, sorted', () => {
    expect(normalizeCast(['Mara (V.O.)', 'ivo', 'MARA', '  ', '(O.S.)', 'Élodie', 'Zed'])).toEqual(['(O.S.)', 'ÉLODIE', 'IVO', 'MARA', 'ZED']);
  });

  it.each([
    ['ma', ['MARA', 'MARGARET']],
    ['MARG', ['MARGARET']],
    // A name typed whole is not offered again.
    ['MARA', []],
    [' mar ', ['MARA', 'MARGARET']],
    ['', []],
    ['X', []],
  ])('matches %j', (query, want) => {
    expect(matchCast(query, ['IVO', 'MARA', 'MARGARET'])).toEqual(want);
  });

  it.each<[string, string[], string[]]>([
    ['MARA then SAM offers MARA first', ['MARA', 'SAM'], ['MARA', 'SAM', 'ABE', 'ZOE']],
    ['a speaker seen again moves up', ['SAM', 'MARA', 'SAM'], ['MARA', 'SAM', 'ABE', 'ZOE']],
    ['one speaker above is offered first', ['ZOE'], ['ZOE', 'ABE', 'MARA', 'SAM']],
    ['no cues above gives the pool', [], ['ABE', 'MARA', 'SAM', 'ZOE']],
    ['three speakers', ['ABE', 'MARA', 'SAM'], ['MARA', 'SAM', 'ABE', 'ZOE']],
  ])('ranks the empty cue: %s', (_name, above, want) => {
    expect(rankSuggestions(['ABE', 'MARA', 'SAM', 'ZOE'], above)).toEqual(want);
  });

  it('reads the binder’s character titles depth first', () => {
    const binder = [
      { type: 'script', title: 'Play' },
      { type: 'folder', title: 'Cast', children: [{ type: 'character', title: 'Mara' }, { type: 'character', title: '' }, { type: 'folder', children: [{ type: 'character', title: 'Ivo' }] }] },
      { type: 'character', title: 'mara' },
      { type: 'document', title: 'Zed' },
    ];
    expect(castFromBinder(binder)).toEqual(['IVO', 'MARA']);
  });
});
