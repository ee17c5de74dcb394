import { describe, expect, it } from 'vitest';
import { paginateDoc } from '../layout/paginate';
import { paginateFrontMatter } from '../layout/front-matter';
import { block, doc, rowsOf } from '../layout/fixtures';
import {
  formatPageRange,
  frontKindsOf,
  pageRangeLabel,
  pagerText,
  parsePageRange,
  planSheets,
  resolveFocus,
  selectPages,
  styleSegments,
} from './plan';
import { format } from './test-support/play';

describe('parsePageRange', () => {
  const range = (lo: number, hi: number) => Array.from({ length: hi - lo + 1 }, (_, i) => lo + i);
  it.each([
    ['12-', 40, range(12, 40)],
    ['-3', 40, [1, 2, 3]],
    ['5-2', 40, [2, 3, 4, 5]],
    ['3, 3;  1\t2,,8', 40, [1, 2, 3, 8]],
    ['2\u20134', 40, [2, 3, 4]],
    ['1\u22122', 40, [1, 2]],
  ])('reads %j on %i pages', (input, total, pages) => {
    expect(parsePageRange(input, total)).toEqual({ pages, all: false, error: null });
  });

  it.each([
    ['1 - 5', 40, 'Can\'t read "-" \u2014 pages look like 1-5, 8, 11-13.'],
    ['x7', 40, 'Can\'t read "x7" \u2014 pages look like 1-5, 8, 11-13.'],
    ['0', 40, 'Pages start at 1.'],
    ['0-3', 40, 'Pages start at 1.'],
    ['45', 40, 'The script is 40 pages long \u2014 there is no page 45.'],
    ['2-45', 40, 'The script is 40 pages long \u2014 there is no page 45.'],
    ['2', 1, 'The script is 1 page long \u2014 there is no page 2.'],
    [',,,', 40, 'Name at least one page, or clear the field for all of them.'],
    ['', 0, 'There are no pages to export yet.'],
  ])('refuses %j on %i pages', (input, total, error) => {
    expect(parsePageRange(input, total)).toEqual({ pages: [], all: false, error });
  });

  it('spells the whole script as empty, "all" in any case, or every page named', () => {
    for (const input of ['', '  ', 'ALL', 'All', '1,2,3']) expect(parsePageRange(input, 3)).toEqual({ pages: [1, 2, 3], all: true, error: null });
  });
});

describe('formatPageRange and pageRangeLabel', () => {
  it('writes runs back, empty for nothing or everything', () => {
    expect(formatPageRange([8, 1, 2, 3, 3], 40)).toBe('1-3, 8');
    expect(formatPageRange([1, 2, 3], 3)).toBe('');
    expect(formatPageRange([], 3)).toBe('');
    expect(formatPageRange([0, 2, 99], 3)).toBe('2');
    expect(pageRangeLabel([1, 2, 3, 8])).toBe('pages 1-3,8');
    expect(pageRangeLabel(Array.from({ length: 9 }, (_, i) => 12 + i))).toBe('pages 12-20');
    expect(pageRangeLabel([7])).toBe('page 7');
    expect(pageRangeLabel([])).toBe('');
  });
});

describe('planning sheets', () => {
  const spec = format('stage-us-modern');
  const play = doc(...Array.from({ length: 5 }, (_, i) => block('action', rowsOf(50, `p${i}`))));
  const layout = paginateDoc(play, spec, {});
  const cast = Array.from({ length: 28 }, (_, i) => ({ name: `Person ${i}` }));
  const front = paginateFrontMatter({ title: 'T', authors: ['A B'], characters: cast }, spec);

  it('names a characters page that runs to two sheets once, and numbers its sheets', () => {
    expect(frontKindsOf(front)).toEqual(['title', 'characters']);
    const plan = planSheets({ front, layout, frontKinds: ['characters'], pages: [2, 3] });
    expect(plan.all.map((s) => s.label).slice(0, 4)).toEqual(['Title page', 'Characters page 1', 'Characters page 2', 'Page 1']);
    expect(plan.all.map((s) => s.short).slice(0, 3)).toEqual(['Title', 'Characters 1', 'Characters 2']);
    expect(plan.chosen.map((s) => s.key)).toEqual(['front-1', 'front-2', 'page-2', 'page-3']);
    expect(pagerText(plan.chosen, 2)).toBe('Page 2 \u00b7 sheet 3 of 4');
  });

  it('chooses nothing when the range cannot be read, and the pager says so', () => {
    const plan = planSheets({ front, layout, frontKinds: ['title'], pages: null });
    expect(plan.all.length).toBe(front.length + layout.pages.length);
    expect(plan.chosen).toEqual([]);
    expect(pagerText(plan.chosen, 0)).toBe('No pages');
    expect(resolveFocus(plan, 'page-1')).toBe(-1);
  });

  it('counts a plain run from page 1 as pages', () => {
    const plan = planSheets({ front, layout, frontKinds: [], pages: [1, 2, 3, 4, 5] });
    expect(pagerText(plan.chosen, 1)).toBe(`Page 2 of ${plan.chosen.length}`);
  });

  it('keeps the focus near a sheet that was left out', () => {
    const plan = planSheets({ front, layout, frontKinds: [], pages: [1, 3, 5] });
    expect(resolveFocus(plan, 'page-3')).toBe(1);
    expect(resolveFocus(plan, 'page-2')).toBe(1); // the next going sheet
    expect(resolveFocus(plan, 'page-999')).toBe(0); // unknown
    const last = planSheets({ front, layout, frontKinds: [], pages: [1, 2] });
    expect(resolveFocus(last, `page-${layout.pages.length}`)).toBe(1); // nothing after: the last
    expect(resolveFocus(last, null)).toBe(0);
  });

  it('narrows a layout to the chosen pages without re-flowing them', () => {
    const narrowed = selectPages(layout, [2, 4]);
    expect(narrowed.pages).toEqual([layout.pages[1], layout.pages[3]]);
    expect(narrowed.maxRows).toBe(layout.maxRows);
    expect(selectPages(layout, null)).toBe(layout);
  });
});

describe('styleSegments', () => {
  const run = (start: number, end: number, m: Partial<{ bold: boolean; italic: boolean; underline: boolean }>) => ({
    start,
    end,
    bold: !!m.bold,
    italic: !!m.italic,
    underline: !!m.underline,
  });
  it('adds marks to the base and never removes it', () => {
    expect(styleSegments('plain', [], { italic: true })).toEqual([{ text: 'plain', start: 0, bold: false, italic: true, underline: false }]);
    const segs = styleSegments('abcdefgh', [run(0, 5, { bold: true }), run(3, 99, { italic: true }), run(6, 7, { underline: true })]);
    expect(segs.map((s) => [s.text, s.start, s.bold, s.italic, s.underline])).toEqual([
      ['abc', 0, true, false, false],
      ['de', 3, true, true, false],
      ['f', 5, false, true, false],
      ['g', 6, false, true, true],
      ['h', 7, false, true, false],
    ]);
  });
});
