import { describe, expect, it } from 'vitest';
import { cellsOf } from '../layout/cells';
import { needsOrdering, storedLetter, visualLine } from './visual-order';

const all = () => true;
const seen = (text: string) => visualLine(text, undefined, all).text;
// Logical order of the letters shown, to read the expected lines.
const rev = (s: string) => [...s].reverse().join('');

describe('a line in the order it is drawn', () => {
  it.each([
    ['a Hebrew phrase in English', 'He said שלום עולם today.', `He said ${rev('שלום עולם')} today.`],
    ['brackets inside a right-to-left run are mirrored', 'אב (גד) הו', `${rev('הו')} (${rev('גד')}) ${rev('אב')}`],
    ['brackets between the runs keep the line\'s direction', 'x (שלום) y', `x (${rev('שלום')}) y`],
    ['numbers in a right-to-left run read left to right', 'שנת 2024 היא', `${rev('היא')} 2024 ${rev('שנת')}`],
    ['a line of Latin alone stays as it is', 'Plain (words).', 'Plain (words).'],
  ])('%s', (_, line, drawn) => {
    expect(seen(line)).toBe(drawn);
    expect(cellsOf(seen(line))).toBe(cellsOf(line));
  });

  it('keeps a mark after the letter it sits on', () => {
    // Shin with a dot, then lamed: turned round, the dot still follows the shin.
    expect(seen('\u05e9\u05c1\u05dc')).toBe('\u05dc\u05e9\u05c1');
  });

  it('draws Arabic in its joined forms where the face has them, and the stored letters are what a reader copies', () => {
    // Beh, alef, beh: initial beh, final alef (alef joins on its right alone), isolated beh.
    const drawn = seen('\u0628\u0627\u0628');
    expect(drawn).toBe('\ufe8f\ufe8e\ufe91');
    expect([...drawn].map((c) => String.fromCharCode(storedLetter(c.charCodeAt(0))))).toEqual(['\u0628', '\u0627', '\u0628']);
    // A mark between two letters leaves them joined: beh, fatha, beh.
    expect(seen('\u0628\u064e\u0628')).toBe('\ufe90\ufe91\u064e');
    // Medial where both sides join; a face without the forms draws the letters as stored.
    expect(seen('\u0628\u0628\u0628')).toBe('\ufe90\ufe92\ufe91');
    expect(visualLine('\u0628\u0628', undefined, () => false).text).toBe('\u0628\u0628');
  });

  it('moves the styles with the letters', () => {
    // "אב" bold, "גד" plain: turned round, the bold pair is drawn on the right.
    const line = visualLine('אבגד', [{ start: 0, end: 2, bold: true, italic: false, underline: false }], all);
    expect(line.text).toBe('דגבא');
    expect(line.runs).toEqual([{ start: 2, end: 4, bold: true, italic: false, underline: false }]);
  });

  it('tells which lines need it', () => {
    expect(['plain', 'Ünïcödé', '日本語'].some(needsOrdering)).toBe(false);
    expect(['x שלום', 'مرحبا'].every(needsOrdering)).toBe(true);
  });
});
