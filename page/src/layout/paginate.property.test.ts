import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import type { Doc } from '../fountain/document';
import { builtinFormats } from '../format/builtins';
import { maxLinesPerPage } from '../format/geometry';
import { blockArb, docArb, specArb } from './test-support/arbitraries';
import { paginate, sourceIndexOf, type LayoutResult } from './paginate';
import { blocksFromDoc, wrapText, type LayoutBlock } from './prepare';

/** The lines of each block, in page order. */
function linesByBlock(result: LayoutResult) {
  const by = new Map<number, { page: number; start: number; end: number }[]>();
  for (const page of result.pages) {
    for (const l of page.lines) {
      if (l.kind !== 'text') continue;
      const index = sourceIndexOf(page, l);
      const list = by.get(index) ?? [];
      list.push({ page: page.pageNumber, start: l.start, end: l.end });
      by.set(index, list);
    }
  }
  return by;
}

function checkTiles(block: LayoutBlock, lines: { start: number; end: number }[] | undefined) {
  expect(lines, `block ${block.sourceIndex} placed`).toBeDefined();
  let at = 0;
  for (const l of lines!) {
    if (l.start !== at) expect(l.start, `block ${block.sourceIndex} continues`).toBe(block.text[at] === '\n' ? at + 1 : at);
    expect(l.end).toBeGreaterThanOrEqual(l.start);
    at = l.end;
  }
  expect(at, `block ${block.sourceIndex} ends`).toBe(block.text.length);
}

describe('pagination of any document', { timeout: 30_000 }, () => {
  it('terminates, places every line once on the grid and re-prints continued cues', () => {
    fc.assert(
      fc.property(docArb, specArb, (doc, spec) => {
        const blocks = blocksFromDoc(doc, spec);
        const result = paginate(blocks, spec);
        expect(result.maxRows).toBe(Math.max(1, maxLinesPerPage(spec)));
        expect(result.pages.map((p) => p.pageNumber)).toEqual(result.pages.map((_, i) => i + 1));
        for (const page of result.pages) {
          for (const l of page.lines) {
            expect(Number.isInteger(l.row) && l.row >= 0 && l.row < result.maxRows, `row ${l.row}`).toBe(true);
          }
          const contd = page.lines.filter((l) => l.kind === 'contd');
          if (page.breakBefore?.contd) {
            expect(page.lines[0]).toMatchObject({ kind: 'contd', row: 0, text: page.breakBefore.contd });
            expect(page.breakBefore.contd.endsWith(spec.pagination.continuedMarker)).toBe(true);
            expect(contd).toHaveLength(1);
          } else expect(contd).toHaveLength(0);
        }
        const by = linesByBlock(result);
        for (const b of blocks) if (b.type !== 'pageBreak') checkTiles(b, by.get(b.sourceIndex));
        expect(paginate(blocks, spec)).toEqual(result);
      }),
      { numRuns: 400 },
    );
  });

  it('keeps cues with their speech and split speeches to their minimums', () => {
    const shortDoc = fc
      .array(blockArb, { maxLength: 80 })
      .map((content): Doc => ({ type: 'doc', content: content.map((b) => (b.type === 'character' ? { ...b, attrs: undefined } : b)) }));
    fc.assert(
      fc.property(shortDoc, fc.integer({ min: 0, max: 6 }), (doc, base) => {
        const spec = builtinFormats()[base]!;
        const blocks = blocksFromDoc(doc, spec);
        const result = paginate(blocks, spec);
        const by = linesByBlock(result);
        blocks.forEach((b, k) => {
          const next = blocks[k + 1];
          const own = by.get(b.sourceIndex)!;
          if (b.type === 'character' && next && (next.type === 'dialogue' || next.type === 'parenthetical')) {
            expect(by.get(next.sourceIndex)![0]!.page, `cue ${b.sourceIndex} kept with its speech`).toBe(own.at(-1)!.page);
          }
          if (b.type === 'dialogue' && own.length < result.maxRows) {
            const firstPage = own[0]!.page;
            const before = own.filter((l) => l.page === firstPage).length;
            const after = own.filter((l) => l.page === own.at(-1)!.page).length;
            if (before < own.length) {
              expect(before).toBeGreaterThanOrEqual(spec.pagination.minDialogueLinesBeforeBreak);
              expect(after).toBeGreaterThanOrEqual(spec.pagination.minDialogueLinesAfterBreak);
            }
          }
        });
      }),
      { numRuns: 300 },
    );
  });
});

/** The wrap rule one cell at a time: a word (up to and with a dash) that would pass the edge opens a line; spaces hang. */
function wrapByCells(text: string, cpl: number): { start: number; end: number }[] {
  const lines: { start: number; end: number }[] = [];
  const dash = (c: string) => c === '-' || c === '\u2013' || c === '\u2014';
  let p0 = 0;
  for (const para of text.split('\n')) {
    let ls = p0;
    let i = p0;
    const pEnd = p0 + para.length;
    while (i < pEnd) {
      if (text[i] === ' ') {
        i++;
        continue;
      }
      let j = i;
      while (j < pEnd && text[j] !== ' ') if (dash(text[j++]!)) break;
      if (i > ls && j - ls > cpl) ls = (lines.push({ start: ls, end: i }), i);
      while (j - ls > cpl) ls = (lines.push({ start: ls, end: ls + cpl }), ls + cpl);
      i = j;
    }
    lines.push({ start: ls, end: pEnd });
    p0 = pEnd + 1;
  }
  return lines;
}

describe('wrapping any text', () => {
  it('breaks where the rule taken one cell at a time breaks', () => {
    const text = fc.array(fc.constantFrom('a', 'b', ' ', '-', '\u2014', '\n', 'xyz', '    '), { maxLength: 120 }).map((parts) => parts.join(''));
    fc.assert(
      fc.property(text, fc.integer({ min: 1, max: 40 }), (t, cpl) => {
        expect(wrapText(t, cpl).map((l) => ({ start: l.start, end: l.end }))).toEqual(wrapByCells(t, Math.max(1, cpl)));
      }),
      { numRuns: 3000 },
    );
  });
});
