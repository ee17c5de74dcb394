import { describe, expect, it } from 'vitest';
import { format } from './fixtures';
import { inlineOpening, openingParagraphs, paginateFrontMatter } from './front-matter';

const dg = format('dg-modern');
const rows = (page: { lines: { row: number; text: string }[] }) => page.lines.map((l) => [Number(l.row.toFixed(2)), l.text]);

describe('front sheets', () => {
  it('places a lone title a third of the way down, centred, in capitals', () => {
    const pages = paginateFrontMatter({ title: 'The Tide' }, dg);
    expect(pages).toHaveLength(1);
    expect(pages[0]!.kind).toBe('title');
    const title = pages[0]!.lines[0]!;
    expect(title.row).toBeCloseTo(13.333, 3);
    expect(title).toMatchObject({ text: 'THE TIDE', align: 'center', role: 'heading', paragraphId: 'title' });
    expect(title.xIn).toBeCloseTo((6 - 8 * 0.0999349) / 2, 5);
    expect(title.source).toEqual({ text: 'THE TIDE', runs: [], gapRows: 0 });
  });

  it('sinks the contact block to the foot of the title page', () => {
    const pages = paginateFrontMatter(
      { title: 'Tide', authors: ['Ann Lee', 'Bo Park'], contact: ['Agent', '1 Road', '', 'agent@example.org'], draftDate: 'May 2026' },
      dg,
    );
    expect(rows(pages[0]!)).toEqual([
      [13.33, 'TIDE'],
      [15.33, 'by'],
      [17.33, 'Ann Lee, Bo Park'],
      [39, 'Agent'],
      [40, '1 Road'],
      [42, 'agent@example.org'],
      [44, 'May 2026'],
    ]);
    expect(pages[0]!.lines.map((l) => l.paragraphId).slice(3)).toEqual(['contact-0', 'contact-1', 'contact-3', 'draft-date']);
    expect(paginateFrontMatter({ contact: ['Agent'], draftDate: 'May' }, dg)).toEqual([]);
  });

  it('prints the writer’s own title page instead of the fields', () => {
    const pages = paginateFrontMatter({ title: 'Tide', contact: ['x'], titlePage: '<!-- vorlandine:align=center -->\n\n# Tide\n\nA *play*' }, dg);
    expect(pages).toHaveLength(1);
    expect(pages[0]!.lines.map((l) => [l.paragraphId, l.text, l.align, l.fontStyle])).toEqual([
      ['title-prose-0', 'Tide', 'center', 'bold'],
      ['title-prose-1', 'A play', 'left', 'regular'],
    ]);
    expect(pages[0]!.lines[1]!.runs).toEqual([
      { start: 0, end: 2, bold: false, italic: false, underline: false },
      { start: 2, end: 6, bold: false, italic: true, underline: false },
    ]);
  });

  it('continues a long cast on another sheet without leaving its heading alone', () => {
    const characters = Array.from({ length: 60 }, (_, i) => ({ name: `Person ${i}`, description: i === 0 ? 'the lead' : undefined }));
    const pages = paginateFrontMatter({ characters }, dg);
    expect(pages.map((p) => p.kind)).toEqual(['characters', 'characters', 'characters']);
    expect(rows(pages[0]!).slice(0, 2)).toEqual([[2, 'CHARACTERS'], [4, 'PERSON 0 — the lead']]);
    expect(pages[1]!.lines[0]!.row).toBe(2);
    const cast = pages.flatMap((p) => p.lines).filter((l) => l.role === 'cast');
    expect(cast).toHaveLength(60);
    const crowded = paginateFrontMatter({ characters, setting: 'A pier', time: 'Now' }, dg);
    const setting = crowded.find((p) => p.kind === 'setting')!;
    expect(rows(setting)).toEqual([[2, 'SETTING'], [3, 'A pier'], [5, 'TIME'], [6, 'Now']]);
  });

  it('moves a heading to a fresh sheet rather than leave it at the foot', () => {
    const md = `${Array.from({ length: 21 }, (_, i) => `Line ${i}`).join('\n\n')}\n\n## Last\n\ntext`;
    const pages = paginateFrontMatter({ openingNotes: md }, dg);
    expect(pages).toHaveLength(2);
    expect(pages[1]!.lines[0]).toMatchObject({ text: 'Last', row: 2, role: 'heading' });
  });

  it('puts opening notes before the characters when asked', () => {
    const fm = { characters: [{ name: 'Mara' }], openingNotes: 'Notes', openingNotesBeforeCharacters: true };
    expect(paginateFrontMatter(fm, dg).map((p) => p.kind)).toEqual(['setting', 'characters']);
    expect(paginateFrontMatter({ ...fm, openingNotesBeforeCharacters: false }, dg).map((p) => p.kind)).toEqual(['characters', 'setting']);
  });
});

describe('inline opening', () => {
  it('gives sketch-comedy a compact opening and no front sheets', () => {
    const sketch = format('sketch-comedy');
    const fm = {
      title: 'Tide',
      authors: ['A', 'B'],
      draftDate: 'May',
      contact: ['c@example.org'],
      characters: [{ name: 'Mara', description: 'a sailor' }, { name: 'Arlo' }],
      setting: 'A pier',
    };
    expect(paginateFrontMatter(fm, sketch)).toEqual([]);
    const [page] = inlineOpening(fm, sketch);
    expect(page!.lines.map((l) => [l.row, l.paragraphId, l.text])).toEqual([
      [0, 'title', 'TIDE'],
      [1, 'authors', 'by A, B'],
      [2, 'draft-date', 'May'],
      [3, 'contact-0', 'c@example.org'],
      [5, 'characters', 'Characters: Mara (a sailor), Arlo'],
      [6, 'Setting', 'Setting: A pier'],
    ]);
  });
});

describe('opening paragraphs', () => {
  it('numbers list items from their start and skips the managed section', () => {
    expect(openingParagraphs('3. Mara\n4. Arlo').map((p) => p.text)).toEqual(['3. Mara', '4. Arlo']);
    expect(openingParagraphs('- one\n  - two').map((p) => p.text)).toEqual(['• one', '• two']);
    const md = '## Appearances\n<!-- vorlandine:managed — regenerated from the script; edits here are overwritten -->\n- Scene 1\n\n## Notes\nkept';
    expect(openingParagraphs(md).map((p) => [p.text, p.heading])).toEqual([
      ['Appearances', true],
      ['Notes', true],
      ['kept', false],
    ]);
  });
});
