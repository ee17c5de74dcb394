import { describe, expect, it } from 'vitest';
import { opensWithStandardTitlePage, splitBlocks, tokenize } from './tokenize';

// The reader hands the tokenizer its body behind one line feed.
const kinds = (body: string) =>
  tokenize('\n' + body)
    .filter((t) => !['dialogue_begin', 'dialogue_end'].includes(t.type))
    .map((t) => ('text' in t ? `${t.type}:${t.text}` : t.type));

describe('block rules', () => {
  it.each([
    ['MARA\nHello.', ['character:MARA', 'dialogue:Hello.']],
    ['Mara\nHello.', ['action:Mara\nHello.']],
    ['MARA', ['action:MARA']],
    ['MARA\n(beat)', ['character:MARA', 'parenthetical:(beat)']],
    ['1234\nHello.', ['action:1234\nHello.']],
    ['@Ivo\nHi.', ['character:Ivo', 'dialogue:Hi.']],
    ['Smash cut TO:', ['transition:Smash cut TO:']],
    ['X TO:\nmore', ['action:X TO:\nmore']],
    ['> FADE <', ['centered:FADE']],
    ['> a < b <', ['centered:ab']],
    ['> BLACKOUT.', ['transition:BLACKOUT.']],
    ['> Smash cut TO:', ['transition:> Smash cut TO:']],
    ['!He points TO:', ['transition:!He points TO:']],
    ['## Back TO:', ['transition:## Back TO:']],
    ['===', ['page_break']],
    ['= a word', ['synopsis:a word']],
    ['== word', ['action:== word']],
    ['[[a]][[b]]', ['note:a]][[b']],
    ['INT. HOUSE #12A#', ['scene_heading:INT. HOUSE']],
    ['int. house', ['scene_heading:int. house']],
    ['INTERIOR HOUSE', ['action:INTERIOR HOUSE']],
    ['.BASEMENT', ['scene_heading:BASEMENT']],
    ['...and then', ['action:...and then']],
    ['### Deep', ['section:Deep']],
    ['~la\n~la la', ['lyrics:la\nla la']],
    ['!x\n\tindented', ['action:x\n    indented']],
    ['MARA\none\n  \ntwo', ['character:MARA', 'dialogue:one\n\ntwo']],
    ['one\n  \ntwo', ['action:one\n  \ntwo']],
    ['one\n   \ntwo', ['action:one', 'action:two']],
    ['MARA\n(a) and (b)\n()', ['character:MARA', 'parenthetical:(a) and (b)', 'dialogue:()']],
    ['MARA\n*(beat)*', ['character:MARA', 'parenthetical:*(beat)*']],
  ])('%j', (body, expected) => {
    expect(kinds(body)).toEqual(expected);
  });

  it('marks the right-hand speaker of dual dialogue', () => {
    const tokens = tokenize('\nMARA\nOne.\n\nIVO ^\nTwo.');
    const begins = tokens.filter((t) => t.type === 'dialogue_begin');
    expect(begins).toEqual([
      { type: 'dialogue_begin', dual: 'left' },
      { type: 'dialogue_begin', dual: 'right' },
    ]);
    expect(tokens.find((t) => t.type === 'character' && t.text === 'IVO')).toBeTruthy();
    expect(tokens[0]!.type).toBe('dual_dialogue_begin');
  });

  it('takes a white-space line at the very top alone', () => {
    expect(splitBlocks('  \nMARA\nHi')).toEqual(['MARA\nHi']);
    expect(tokenize('\n  \nMARA\nHi')[0]).toEqual({ type: 'spaces' });
  });

  it('stays quick on lines that make backtracking patterns explode', () => {
    // Centered and title-page patterns written as patterns backtrack exponentially on these.
    const angles = '>' + '<>'.repeat(40) + 'x';
    expect(tokenize('\n' + angles)[0]!.type).toBe('transition');
    expect(opensWithStandardTitlePage('Title: ' + 'a '.repeat(40) + '\u2028\n')).toBe(false);
  });
});

describe('standard title page test', () => {
  it.each([
    ['Notes: buy milk', true],
    ['TITLE: X', true],
    ['Foo: bar', false],
    ['Title:\n   The Play', true],
    ['Title:\n   Author: X', false],
    ['Title:', false],
    ['Draft date: 1 May', true],
    ['\n\nTitle: X', true],
  ])('%j → %s', (text, expected) => {
    expect(opensWithStandardTitlePage(text)).toBe(expected);
  });
});
