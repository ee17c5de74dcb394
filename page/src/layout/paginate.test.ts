import { describe, expect, it } from 'vitest';
import { block, doc, format, rowsOf } from './fixtures';
import { breakSourceIndex, paginate, paginateDoc, sourceIndexOf, type LayoutPage } from './paginate';
import { blocksFromDoc, buildLayoutBlock, printOffsetToSrc, wrapText } from './prepare';

/** A page's break with the block it goes on with as an index in the play. */
const breakOf = (p: LayoutPage) => p.breakBefore && { sourceIndex: breakSourceIndex(p), srcOffset: p.breakBefore.srcOffset, contd: p.breakBefore.contd };

const dg = format('dg-modern');
const rowsAndTexts = (page: LayoutPage) => page.lines.map((l) => [l.row, l.kind, l.text]);

describe('wrapping', () => {
  const texts = (text: string, cpl: number) => wrapText(text, cpl).map((l) => text.slice(l.start, l.end));
  it.each<[string, number, string[]]>([
    ['x'.repeat(80), 60, ['x'.repeat(60), 'x'.repeat(20)]],
    ['aaaa—bbbb', 6, ['aaaa—', 'bbbb']],
    ['well-known fact', 8, ['well-', 'known ', 'fact']],
    ['ab   cd', 4, ['ab   ', 'cd']],
    ['a\n\nb', 10, ['a', '', 'b']],
    ['', 10, ['']],
    ['one two', 1, ['one ', 'two']].map((v, i) => (i === 2 ? ['o', 'n', 'e ', 't', 'w', 'o'] : v)) as [string, number, string[]],
  ])('%j at %i', (text, cpl, want) => {
    expect(texts(text, cpl)).toEqual(want);
  });

  it('does not count hanging spaces in x', () => {
    const blocks = [buildLayoutBlock({ type: 'transition', pieces: [{ text: 'CUT TO:   ', srcStart: 0 }], spec: dg, sourceIndex: 0 })!];
    const line = paginate(blocks, dg).pages[0]!.lines[0]!;
    expect(line.text).toBe('CUT TO:   ');
    expect(line.xIn).toBeCloseTo(6 - 7 * 0.0999349, 5);
  });
});

describe('preparing blocks', () => {
  it('prints a cue with its extension and keeps offsets on the source', () => {
    const cue = buildLayoutBlock({ type: 'character', pieces: [{ text: 'Arlo', srcStart: 0 }], spec: dg, sourceIndex: 3, extension: '(O.S.)' })!;
    expect(cue).toMatchObject({ text: 'ARLO (O.S.)', cueName: 'ARLO' });
    const typed = buildLayoutBlock({ type: 'character', pieces: [{ text: 'arlo (o.s.)', srcStart: 0 }], spec: dg, sourceIndex: 0 })!;
    expect(typed).toMatchObject({ text: 'ARLO (o.s.)', cueName: 'ARLO' });
    const beat = buildLayoutBlock({ type: 'character', pieces: [{ text: '(beat)', srcStart: 0 }], spec: dg, sourceIndex: 0 })!;
    expect(beat.text).toBe('(BEAT)');
  });

  it('wraps parentheticals, keeps ß and maps print offsets back', () => {
    const paren = buildLayoutBlock({
      type: 'parenthetical',
      pieces: [
        { text: 'softly ', srcStart: 10 },
        { text: 'now', srcStart: 20, italic: true },
      ],
      spec: dg,
      sourceIndex: 0,
    })!;
    expect(paren.text).toBe('(softly now)');
    expect(paren.runs).toEqual([{ start: 8, end: 11, bold: false, italic: true, underline: false }]);
    expect([0, 1, 7, 8, 11, 12].map((o) => printOffsetToSrc(paren, o))).toEqual([10, 10, 16, 20, 23, 23]);
    const act = buildLayoutBlock({ type: 'act', pieces: [{ text: 'Straße', srcStart: 0 }], spec: dg, sourceIndex: 0 })!;
    expect(act.text).toBe('STRAßE');
    expect(buildLayoutBlock({ type: 'synopsis', pieces: [{ text: 'x', srcStart: 0 }], spec: dg, sourceIndex: 0 })).toBeNull();
    expect(buildLayoutBlock({ type: 'pageBreak', pieces: [], spec: dg, sourceIndex: 0 })).not.toBeNull();
  });

  it('skips comment-only blocks and keeps empty ones', () => {
    const d = doc(
      block('action', [{ type: 'note', content: [{ type: 'text', text: 'a comment' }] }]),
      block('action'),
      block('action', [{ type: 'text', text: 'Go.' }, { type: 'note' }, { type: 'text', text: ' Now.' }]),
      // A cue takes its own way through preparing: a comment alone prints no empty cue either.
      block('character', [{ type: 'note', content: [{ type: 'text', text: 'who speaks?' }] }]),
      block('character', [{ type: 'text', text: '' }, { type: 'note' }]),
    );
    const blocks = blocksFromDoc(d, dg);
    expect(blocks.map((b) => [b.sourceIndex, b.text])).toEqual([[1, ''], [2, 'Go. Now.']]);
    const page = paginateDoc(d, dg).pages[0]!;
    expect(rowsAndTexts(page)).toEqual([[0, 'text', ''], [2, 'text', 'Go. Now.']]);
  });
});

describe('splitting speeches', () => {
  const scene = (actionRows: number, speechRows: number, cue = block('character', 'Mara'), spec = dg) =>
    paginateDoc(doc(block('action', rowsOf(actionRows)), cue, block('dialogue', rowsOf(speechRows))), spec);

  it('splits a speech at the foot with the cue re-printed on the next page', () => {
    const { pages } = scene(40, 10);
    expect(pages).toHaveLength(2);
    const first = pages[0]!.lines.slice(-4).map((l) => [l.row, l.type]);
    expect(first).toEqual([[41, 'character'], [42, 'dialogue'], [43, 'dialogue'], [44, 'dialogue']]);
    expect(rowsAndTexts(pages[1]!)).toEqual([
      [0, 'contd', "MARA (CONT'D)"],
      ...Array.from({ length: 7 }, (_, i) => [i + 1, 'text', `line ${i + 4}`]),
    ]);
    expect(breakOf(pages[1]!)).toEqual({ sourceIndex: 2, srcOffset: 21, contd: "MARA (CONT'D)" });
    expect(pages[1]!.lines[0]!.xIn).toBe(2.5);
  });

  it('keeps the minimums, moving the cue with its speech', () => {
    const at42 = scene(41, 10).pages;
    expect(at42[0]!.lines.filter((l) => l.type === 'dialogue')).toHaveLength(2);
    expect(at42[1]!.lines.filter((l) => l.kind === 'text')).toHaveLength(8);
    const at43 = scene(42, 10).pages;
    expect(at43[0]!.lines.at(-1)!.type).toBe('action');
    expect(breakOf(at43[1]!)).toEqual({ sourceIndex: 1, srcOffset: null, contd: null });
    expect(rowsAndTexts(at43[1]!)[0]).toEqual([0, 'text', 'MARA']);
    const short = scene(41, 3).pages;
    expect(short[1]!.lines.map((l) => l.type)).toEqual(['character', 'dialogue', 'dialogue', 'dialogue']);
  });

  it('continues a cue without its extension, and in each format its own way', () => {
    const arlo = scene(40, 10, block('character', 'Arlo', { extension: '(O.S.)' })).pages;
    expect(arlo[0]!.lines.find((l) => l.type === 'character')!.text).toBe('ARLO (O.S.)');
    expect(arlo[1]!.lines[0]!.text).toBe("ARLO (CONT'D)");
    const sf = format('samuel-french');
    const nell = scene(49, 10, block('character', 'Nell'), sf).pages;
    expect(nell[1]!.lines[0]).toMatchObject({ kind: 'contd', text: 'NELL (Cont.)', row: 0 });
    const uk = format('stage-uk');
    const plain = scene(52, 10, block('character', 'Nell'), uk).pages;
    expect(plain[1]!.lines[0]).toMatchObject({ kind: 'text', type: 'dialogue', row: 0 });
    expect(plain[1]!.breakBefore?.contd).toBeNull();
  });

  it('splits a stage direction taller than a page at the sheet edge', () => {
    const { pages } = paginateDoc(doc(block('action', rowsOf(100))), dg);
    expect(pages.map((p) => p.lines.length)).toEqual([45, 45, 10]);
    expect(breakOf(pages[1]!)).toEqual({ sourceIndex: 0, srcOffset: rowsOf(100).indexOf('line 46'), contd: null });
  });
});

describe('page breaks and new pages', () => {
  it('drops a trailing empty page, keeps one page for a lone break or nothing', () => {
    expect(paginateDoc(doc(block('action', 'A'), block('pageBreak')), dg).pages).toHaveLength(1);
    const lone = paginateDoc(doc(block('pageBreak')), dg);
    expect(lone.pages).toHaveLength(1);
    expect(lone.pages[0]!.lines).toEqual([]);
    expect(paginateDoc(doc(), dg)).toMatchObject({ pages: [{ pageNumber: 1, lines: [], usedRows: 0, fillRows: 45 }], maxRows: 45 });
    const two = paginateDoc(doc(block('action', 'A'), block('pageBreak'), block('action', 'B')), dg).pages;
    expect(breakOf(two[1]!)).toEqual({ sourceIndex: 1, srcOffset: null, contd: null });
  });

  it('names the blocks of a page that spans tens of thousands of blocks printing nothing', () => {
    const hidden = Array.from({ length: 33_000 }, () => block('synopsis', 'unseen'));
    const page = paginateDoc(doc(block('action', 'A'), ...hidden, block('action', 'B')), dg).pages[0]!;
    expect(page.lines.map((l) => [sourceIndexOf(page, l), l.row, l.text])).toEqual([
      [0, 0, 'A'],
      [33_001, 2, 'B'],
    ]);
  });

  it('starts acts on new pages, but not at the top of one', () => {
    const pages = paginateDoc(doc(block('act', 'Act One'), block('scene', 'Scene 1'), block('action', 'A'), block('act', 'Act Two')), dg).pages;
    expect(pages).toHaveLength(2);
    expect(rowsAndTexts(pages[0]!)).toEqual([[0, 'text', 'ACT ONE'], [3, 'text', 'SCENE 1'], [5, 'text', 'A']]);
    expect(breakOf(pages[1]!)).toEqual({ sourceIndex: 3, srcOffset: null, contd: null });
  });

  it('sets a stage-uk scene beside its act heading on the same page', () => {
    const uk = format('stage-uk');
    const page = paginateDoc(doc(block('act', 'Act One'), block('scene', 'The Pier'), block('action', 'Gulls.')), uk).pages;
    expect(page).toHaveLength(1);
    const [act, scene] = page[0]!.lines;
    expect(act).toMatchObject({ row: 0, xIn: 0, text: 'ACT ONE' });
    expect(scene).toMatchObject({ row: 0, xIn: 1.5, text: 'THE PIER' });
  });

  it('gives a page that opens with an act that act in its header', () => {
    const spec = { ...dg, header: { ...dg.header, content: { right: '{actRoman}-{page}' } } };
    const pages = paginateDoc(doc(block('act', 'Act One'), block('action', 'A'), block('act', 'Act Two'), block('action', 'B')), spec).pages;
    expect(pages.map((p) => p.header)).toEqual([null, { right: 'II-2' }]);
  });
});

describe('page furniture on pages', () => {
  it('numbers pages and hides the first header where the format says', () => {
    const pages = paginateDoc(doc(block('action', rowsOf(100))), dg, { title: 'Tide' }).pages;
    expect(pages.map((p) => [p.pageNumber, p.header, p.footer])).toEqual([
      [1, null, null],
      [2, { right: '2.' }, null],
      [3, { right: '3.' }, null],
    ]);
    const uk = paginateDoc(doc(block('action', 'A')), format('stage-uk')).pages[0]!;
    expect(uk.footer).toEqual({ center: '-1-' });
  });

  it('fills a page below its last line, leaving the trailing spacing to the margin', () => {
    const page = paginateDoc(doc(block('action', rowsOf(3))), dg).pages[0]!;
    expect([page.usedRows, page.fillRows]).toEqual([3, 41]);
  });
});

describe('side by side', () => {
  const uk = format('stage-uk');

  it('sets a stage-uk cue beside its speech and runs a short direction into it', () => {
    const lines = paginateDoc(
      doc(block('character', 'Nell'), block('parenthetical', 'quietly'), block('dialogue', 'It is late, and the tide is turning.')),
      uk,
    ).pages[0]!.lines;
    expect(lines.map((l) => [l.row, l.type, l.text])).toEqual([
      [0, 'character', 'NELL:'],
      [0, 'parenthetical', '(QUIETLY)'],
      [0, 'dialogue', 'It is late, and the tide is turning.'],
    ]);
    expect(lines[2]!.xIn).toBeCloseTo(1.5 + 10 * 0.0999349, 5);
  });

  it('keeps a direction that nearly fills the speech column on its own line', () => {
    // Speech column at 1.5 in on A4 holds 47 characters; 46 printed with brackets.
    const lines = paginateDoc(
      doc(block('character', 'Nell'), block('parenthetical', 'x'.repeat(44)), block('dialogue', 'Yes.')),
      uk,
    ).pages[0]!.lines;
    expect(lines.map((l) => [l.row, l.type])).toEqual([[0, 'character'], [0, 'parenthetical'], [1, 'dialogue']]);
    const shorter = paginateDoc(
      doc(block('character', 'Nell'), block('parenthetical', 'x'.repeat(43)), block('dialogue', 'Yes.')),
      uk,
    ).pages[0]!.lines;
    // It runs in, but the first word does not fit beside it: the speech's first line is empty.
    expect(shorter.map((l) => [l.row, l.type, l.text.length])).toEqual([
      [0, 'character', 5],
      [0, 'parenthetical', 45],
      [0, 'dialogue', 0],
      [1, 'dialogue', 4],
    ]);
    // Only the first line stands in by the direction, though both start at the speech's start.
    expect(shorter.slice(2).map((l) => [l.start, l.xIn])).toEqual([
      [0, expect.closeTo(1.5 + 46 * 0.0999349, 5)],
      [0, 1.5],
    ]);
  });

  it('lays dual dialogue from one base row, the taller half deciding', () => {
    const page = paginateDoc(
      doc(
        block('character', 'Mara'),
        block('dialogue', rowsOf(3)),
        block('character', 'Arlo', { dual: true }),
        block('dialogue', rowsOf(5)),
        block('action', 'After.'),
      ),
      dg,
    ).pages[0]!;
    expect(page.lines.map((l) => [l.row, l.type, l.xIn > 3 ? 'R' : 'L'])).toEqual([
      [0, 'character', 'L'],
      [1, 'dialogue', 'L'],
      [2, 'dialogue', 'L'],
      [3, 'dialogue', 'L'],
      [0, 'character', 'R'],
      [1, 'dialogue', 'R'],
      [2, 'dialogue', 'R'],
      [3, 'dialogue', 'R'],
      [4, 'dialogue', 'R'],
      [5, 'dialogue', 'R'],
      [7, 'action', 'L'],
    ]);
  });

  it('lays a dual pair taller than a page one speech after another', () => {
    const pages = paginateDoc(
      doc(block('character', 'Mara'), block('dialogue', rowsOf(50)), block('character', 'Arlo', { dual: true }), block('dialogue', rowsOf(50))),
      dg,
    ).pages;
    const cues = pages.flatMap((p) => p.lines.filter((l) => l.type === 'character').map((l) => [p.pageNumber, l.row, l.text, l.xIn]));
    expect(cues).toEqual([
      [1, 0, 'MARA', 2.5],
      [2, 0, "MARA (CONT'D)", 2.5],
      [2, 8, 'ARLO', 2.5],
      [3, 0, "ARLO (CONT'D)", 2.5],
    ]);
  });
});

describe('inline opening', () => {
  it('puts the sketch-comedy opening at the top of page 1 with one row before the script', () => {
    const sketch = format('sketch-comedy');
    const result = paginateDoc(doc(block('act', 'Act One'), block('action', 'Lights up.')), sketch, {
      frontMatter: { title: 'Tide', authors: ['A. Writer', 'B. Writer'], draftDate: 'May 2026' },
    });
    const page = result.pages[0]!;
    expect(page.intro!.map((l) => [l.row, l.text])).toEqual([
      [0, 'TIDE'],
      [1, 'by A. Writer, B. Writer'],
      [2, 'May 2026'],
    ]);
    expect(result.pages).toHaveLength(1);
    expect(page.lines[0]).toMatchObject({ row: 4, text: 'ACT ONE' });
    expect(page.breakBefore).toBeUndefined();
  });
});

describe('pages too short for their rules', () => {
  const short = (rows: number) => {
    const f = format('dg-modern');
    f.page.margins.bottom = 11 - 1 - rows * 0.2 - 0.1;
    return f;
  };
  const summary = (pages: LayoutPage[]) => pages.map((p) => [p.breakBefore?.contd ?? null, p.lines.map((l) => l.text)]);

  it('never leaves a page blank when it holds only kept blocks', () => {
    const pages = paginateDoc(doc(block('character', 'Mara'), block('parenthetical', 'b'), block('dialogue', rowsOf(3))), short(3)).pages;
    expect(summary(pages)).toEqual([
      [null, ['MARA']],
      [null, ['(b)']],
      [null, ['line 1', 'line 2', 'line 3']],
    ]);
  });

  it('lets a continued cue give way where it and the minimum cannot share a page', () => {
    const pages = paginateDoc(doc(block('character', 'Mara'), block('dialogue', rowsOf(5))), short(2)).pages;
    expect(summary(pages)).toEqual([
      [null, ['MARA']],
      [null, ['line 1', 'line 2']],
      ["MARA (CONT'D)", ["MARA (CONT'D)", 'line 3']],
      [null, ['line 4', 'line 5']],
    ]);
  });
});
