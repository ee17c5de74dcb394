import { describe, expect, test } from 'vitest';
import { createSpeller, type Lexicon } from './speller';
import { STAGE_WORDS } from './stage-words';
import { realLexicon } from './test-support/lexicons';

const us = createSpeller(realLexicon('en-US'), [...STAGE_WORDS, 'Mara']);

describe('a speller over the American dictionary', () => {
  test.each([
    ["talkin'", true],
    ["nothin'", true],
    ['em', true],
    ["Mara's", true],
    ['Mara’s', true],
    ['theatre', true],
    ['matinée', true],
    ['21st', true],
    ['teh', false],
    ['colour', false],
    ["tallkin'", false],
  ])('%s known: %s', (word, known) => {
    expect(us.known(word)).toBe(known);
  });

  test('suggestions are dressed back up as the word was written', () => {
    expect(us.suggest("tallkin'")).toContain('talking');
    expect(us.suggest('teh').length).toBeLessThanOrEqual(6);
    expect(us.suggest('teh', 2)).toHaveLength(2);
    expect(us.suggest('theatre')).not.toContain('theatre');
  });

  test('the British dictionary accepts colour', () => {
    expect(createSpeller(realLexicon('en-GB'), []).known('colour')).toBe(true);
  });
});

describe('the forms of a token', () => {
  // A lexicon that knows a few words and suggests from a fixed table.
  const table: Record<string, string[]> = { Marra: ['Mara'], boyz: ['boys'], hous: ['house', 'hose'] };
  const lexicon: Lexicon = { correct: (w) => ['Mara', 'boys', 'house'].includes(w), suggest: (w) => table[w] ?? [] };
  const speller = createSpeller(lexicon, ['  Yer ', '', 'dontcha']);

  test.each([
    ["Marra's", ["Mara's"]],
    ["boyz'", ["boys'"]],
    ["hous'", ['house', 'hose']],
  ])('%s is offered %j', (word, offered) => {
    expect(speller.suggest(word)).toEqual(offered);
  });

  test('extra words are trimmed and compared in lower case', () => {
    expect(speller.known('yer')).toBe(true);
    expect(speller.known('Dontcha')).toBe(true);
    expect(speller.known('nope')).toBe(false);
  });

  test('an answer still on its way is pending, unless another form already knows the word', () => {
    const waiting = new Set(['boyz', "boyz'", 'walkin', "walkin'"]);
    const slow: Lexicon = { correct: (w) => w === 'walking', suggest: () => [], pending: (w) => waiting.has(w) };
    const s = createSpeller(slow, ['boyz']);
    expect(s.pending("walkin'")).toBe(false);
    expect(s.pending("boyz'")).toBe(false);
    waiting.add('walking');
    expect(s.pending("walkin'")).toBe(true);
    expect(createSpeller(lexicon, []).pending('teh')).toBe(false);
  });
});
