import { describe, expect, test } from 'vitest';
import { wordsIn } from './words';

const words = (text: string) => wordsIn(text).map((w) => w.word);

describe('the words of a text worth checking', () => {
  test.each([
    ['half-remembered', ['half', 'remembered']],
    ["talkin' to 'em", ["talkin'", 'to', 'em']],
    ['It’s hers’ now', ['hers’', 'now']],
    ['see www.Example.org/x or HTTPS://a.b and mail me@x.co now', ['see', 'or', 'and', 'mail', 'now']],
    ['in 1953 mp3s 3rd I a s', ['in']],
    ['TEH Teh teh', ['teh']],
    ['ǅemal ǆemal', ['ǆemal']],
    ['coat\ncheck', ['coat', 'check']],
  ])('%j', (text, expected) => {
    expect(words(text)).toEqual(expected);
  });

  test('offsets are into the text handed in', () => {
    expect(wordsIn('Ah, the coast')).toEqual([
      { word: 'the', start: 4, end: 7 },
      { word: 'coast', start: 8, end: 13 },
    ]);
  });
});
