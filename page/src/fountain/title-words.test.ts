import { describe, expect, it } from 'vitest';
import { titleWords } from './title-words';

describe("a play's name from its title's words", () => {
  it.each<[string, string]>([
    ['**THE HARBOUR CLOCK**', 'THE HARBOUR CLOCK'],
    ['_The_ *Ferry* at ***Dusk***', 'The Ferry at Dusk'],
    ['Salt\nRoad', 'Salt Road'],
    ['A \\*real\\* star', 'A *real* star'],
    ['Tide [[working title]] Tables', 'Tide Tables'],
    ['  Low   Water ', 'Low Water'],
    ['**', '**'],
    ['[[only a note]]', ''],
  ])('%j is named %j', (title, name) => expect(titleWords(title)).toBe(name));
});
