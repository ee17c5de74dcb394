import { describe, expect, it } from 'vitest';
import { cellsOf, plainCells } from './cells';
import { wrapText } from './prepare';

describe('cells', () => {
  it.each([
    ['plain words — “quoted”, STRAßE', 30, true],
    ['日本語', 6, false],
    ['e\u0301\u0323x', 2, false],
    ['in\u00adcredible', 10, false],
    ['😀a', 3, false],
    ['Привет', 6, true],
  ])('%j takes %i cells', (text, cells, plain) => {
    expect(cellsOf(text)).toBe(cells);
    expect(plainCells(text)).toBe(plain);
  });

  it('wraps wide letters by their cells and keeps a mark with its letter', () => {
    const lines = (t: string, n: number) => wrapText(t, n).map((l) => t.slice(l.start, l.end));
    expect(lines('港の時計が真夜中を打つ', 10)).toEqual(['港の時計が', '真夜中を打', 'つ']);
    // A wide letter that would cross the edge opens the next line.
    expect(lines('ab港の', 3)).toEqual(['ab', '港', 'の']);
    expect(lines('abcde\u0301 fgh', 5)).toEqual(['abcde\u0301 ', 'fgh']);
    // Latin text wraps exactly as before.
    expect(lines('the tide comes in over the wall', 10)).toEqual(['the tide ', 'comes in ', 'over the ', 'wall']);
  });
});
