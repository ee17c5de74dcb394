import { describe, expect, it } from 'vitest';
import { builtinFormats } from './builtins';
import {
  charAdvanceIn,
  charsPerLine,
  dualColumnsIn,
  elementColumnIn,
  inchesToCh,
  linePitchIn,
  maxLinesPerPage,
  textBlockHeightIn,
  textBlockWidthIn,
} from './geometry';
import type { FormatSpec } from './types';

const byId = (id: string): FormatSpec => builtinFormats().find((f) => f.id === id)!;

describe('derived numbers of the built-in formats', () => {
  // rows, full-width chars, character column chars, dialogue chars, dual half chars
  it.each([
    ['dg-modern', 45, 60, 35, 60, 29],
    ['stage-us-modern', 45, 60, 35, 60, 29],
    ['stage-uk', 58, 62, 13, 47, 30],
    ['samuel-french', 54, 60, 40, 60, 29],
    ['dg-traditional', 45, 60, 35, 60, 29],
    ['dg-musical', 45, 60, 35, 60, 29],
    ['sketch-comedy', 47, 65, 40, 35, 31],
  ])('%s: %i rows, %i full, %i cue, %i speech, %i dual', (id, rows, full, cue, speech, dual) => {
    const f = byId(id);
    expect(maxLinesPerPage(f)).toBe(rows);
    expect(charsPerLine(f, textBlockWidthIn(f))).toBe(full);
    expect(charsPerLine(f, elementColumnIn(f, 'character').widthIn)).toBe(cue);
    expect(charsPerLine(f, elementColumnIn(f, 'dialogue').widthIn)).toBe(speech);
    expect(charsPerLine(f, dualColumnsIn(f).left.widthIn)).toBe(dual);
  });

  // Columns in inches from the left text margin, from the tables of the built-ins.
  it.each([
    ['dg-modern', [2.5, 3.5], [2.5, 3.5], [2, 4], [0, 6]],
    ['stage-us-modern', [2.5, 3.5], [0.5, 5], [2, 4], [0, 6]],
    ['stage-uk', [0, 1.3], [2.5, 3.77], [1.5, 4.77], [1.5, 4.77]],
    ['samuel-french', [2, 4], [1.5, 4.5], [1.5, 4.5], [0, 6]],
    ['dg-traditional', [2.5, 3.5], [1.5, 4.5], [2, 4], [0, 6]],
    ['dg-musical', [2.5, 3.5], [1.5, 4.5], [2, 4], [0, 6]],
    ['sketch-comedy', [2.5, 4], [0, 6.5], [2, 3.5], [1.5, 3.5]],
  ])('%s: cue, direction, parenthetical and speech columns', (id, ...cols) => {
    const f = byId(id);
    (['character', 'action', 'parenthetical', 'dialogue'] as const).forEach((kind, i) => {
      const col = elementColumnIn(f, kind);
      expect([col.leftIn, Number(col.widthIn.toFixed(6))], kind).toEqual(cols[i]);
    });
  });

  it('matches the worked numbers of dg-modern', () => {
    const f = byId('dg-modern');
    expect(textBlockWidthIn(f)).toBeCloseTo(6, 12);
    expect(textBlockHeightIn(f)).toBeCloseTo(9, 12);
    expect(linePitchIn(f)).toBeCloseTo(0.2, 12);
    expect(charAdvanceIn(f)).toBeCloseTo(0.0999349, 7);
    expect(elementColumnIn(f, 'character')).toEqual({ leftIn: 2.5, widthIn: 3.5 });
    const dual = dualColumnsIn(f);
    expect(dual.left.widthIn).toBeCloseTo(2.9, 12);
    expect(dual.right.leftIn).toBeCloseTo(3.1, 12);
    expect(inchesToCh(f, 2.5).toFixed(4)).toBe('25.0163');
  });

  it('puts stage-uk scenes at 1.5 in beside an act and at the margin alone', () => {
    const f = byId('stage-uk');
    expect(elementColumnIn(f, 'scene')).toEqual({ leftIn: 1.5, widthIn: textBlockWidthIn(f) - 1.5 });
    expect(elementColumnIn(f, 'scene', true).leftIn).toBe(0);
    expect(elementColumnIn(f, 'act', true)).toEqual({ leftIn: 0, widthIn: 1.3 });
  });
});

describe('geometry edges', () => {
  const base = byId('dg-modern');
  const withEl = (patch: Partial<FormatSpec['elements']['action']>): FormatSpec => ({
    ...base,
    elements: { ...base.elements, action: { ...base.elements.action, ...patch } },
  });

  it('clamps an indent wider than the block, and still answers one character', () => {
    const f = withEl({ indentFromMargin: 7 });
    expect(elementColumnIn(f, 'action')).toEqual({ leftIn: 6, widthIn: 0 });
    expect(charsPerLine(f, 0)).toBe(1);
  });

  it('cuts a max width to the room left after the indent', () => {
    expect(elementColumnIn(withEl({ indentFromMargin: 4, maxWidth: 5 }), 'action')).toEqual({ leftIn: 4, widthIn: 2 });
  });

  it('cuts a gutter wider than the block to half of it', () => {
    const dual = dualColumnsIn({ ...base, dualDialogue: { gutterIn: 10 } });
    expect(dual.gutterIn).toBe(3);
    expect(dual.left.widthIn).toBe(1.5);
    expect(dual.right).toEqual({ leftIn: 4.5, widthIn: 1.5 });
  });

  it('counts letter spacing in characters a line', () => {
    expect(charsPerLine(base, 3.5, 0.1)).toBe(30);
  });
});
