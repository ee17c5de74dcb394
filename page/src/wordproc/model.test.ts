import { describe, expect, it } from 'vitest';
import { parse } from '../fountain';
import type { FormatSpec } from '../format/types';
import { block, doc } from '../layout/fixtures';
import { paginateDoc } from '../layout/paginate';
import { format, smallPlay } from '../pdf/test-support/play';
import { buildDocument, documentStyles, furniturePositions, inlinesOf, type WpInput, type WpParagraph } from './model';

const spec = format('stage-us-modern');
const build = (input: Partial<WpInput> & Pick<WpInput, 'doc'>) => buildDocument({ spec, meta: {}, language: 'en-US', ...input });
const paragraphs = (d: ReturnType<typeof buildDocument>) =>
  d.sections.flatMap((s) => s.items.flatMap((i) => (i.kind === 'dual' ? [...i.left, ...i.right] : [i])));
const words = (p: WpParagraph) => p.inlines.map((i) => (i.kind === 'text' ? i.text : i.kind === 'tab' ? '\t' : '\n')).join('');

function pagedPlay(pages: number) {
  const content = [];
  for (let p = 1; p <= pages; p++) {
    if (p > 1) content.push(block('pageBreak'));
    content.push(block('action', `Page ${p}.`));
  }
  return doc(...content);
}

describe('sections', () => {
  it('gives each run of consecutive pages its own section, numbered from its first page', () => {
    const d = build({ doc: pagedPlay(10), pages: [3, 4, 5, 9] });
    expect(d.sections.map((s) => [s.kind, s.begins, s.firstPageNumber])).toEqual([
      ['script', 'document', 3],
      ['script', 'page', 9],
    ]);
    expect(paragraphs(d).map(words)).toEqual(['Page 3.', 'Page 4.', 'Page 5.', 'Page 9.']);
    expect(d.sections[0]!.items.slice(1).every((p) => p.kind === 'paragraph' && p.pageBreakBefore === true)).toBe(true);
  });

  it('marks a bare first page only where the script starts at page 1', () => {
    const dg = format('dg-modern');
    expect(build({ doc: pagedPlay(13), spec: dg }).sections[0]!.bareFirstPage).toEqual({ header: true, footer: false });
    expect(build({ doc: pagedPlay(13), spec: dg, pages: [12, 13] }).sections[0]!.bareFirstPage).toBeUndefined();
  });

  it('puts the front sheets in a section of their own before the script', () => {
    const { doc: play, frontMatter } = smallPlay();
    const d = build({ doc: play, meta: { title: frontMatter.title, frontMatter } });
    expect(d.sections.map((s) => s.kind)).toEqual(['front', 'script']);
    const front = d.sections[0]!.items as WpParagraph[];
    expect(front.map((p) => [p.style, words(p)])).toEqual([
      ['title', 'THE SALT ROAD'],
      ['titlePage', 'by'],
      ['titlePage', 'Jane Quill'],
      ['titlePage', 'jane.quill@example.org'],
      ['titlePage', '12 Harbour Lane'],
    ]);
    expect(front[0]!.spaceBeforeRows).toBeGreaterThan(10);
    expect(build({ doc: play, meta: { frontMatter }, frontSheets: [] }).sections.map((s) => s.kind)).toEqual(['script']);
  });

  it('opens an excerpt that starts mid-speech with the repeated cue', () => {
    const speech = Array.from({ length: 200 }, (_, i) => `Word ${i} of it.`).join(' ');
    const play = doc(block('character', 'MARA'), block('dialogue', speech));
    expect(paginateDoc(play, spec, {}).pages[1]!.lines[0]!.kind).toBe('contd');
    const first = paragraphs(build({ doc: play, pages: [2] }))[0]!;
    expect([first.style, words(first)]).toEqual(['character', "MARA (CONT'D)"]);
  });

  it('starts a section at each scene when the header prints the scene', () => {
    const headed: FormatSpec = { ...spec, header: { content: { left: '{scene}', right: '{page}.' }, position: 0.5, suppressOnFirstPage: false } };
    const play = parse('## SCENE 1\n\nOne.\n\n## SCENE 2\n\nTwo.\n\n===\n\n## SCENE 3\n\nThree.\n').doc;
    const d = build({ doc: play, spec: headed });
    expect(d.followsHeadings).toBe(true);
    expect(d.sections.map((s) => [s.begins, s.at.scene, s.header?.left])).toEqual([
      ['document', 'SCENE 1', ['SCENE 1']],
      ['continuous', 'SCENE 2', ['SCENE 2']],
      ['page', 'SCENE 3', ['SCENE 3']],
    ]);
    expect(d.sections[0]!.header!.right).toEqual(['', '.']);
  });
});

describe('gaps and pairs', () => {
  it('takes the larger of two neighbouring spacings, never their sum', () => {
    const el = spec.elements;
    const wide: FormatSpec = { ...spec, elements: { ...el, dialogue: { ...el.dialogue, spacingAfter: 2 }, character: { ...el.character, spacingBefore: 1 } } };
    const d = build({ doc: doc(block('character', 'A'), block('dialogue', 'Hi.'), block('character', 'B'), block('dialogue', 'Yes.')), spec: wide });
    const cue = paragraphs(d)[2]!;
    expect(cue.spaceBeforeRows).toBe(2);
    const tight: FormatSpec = { ...spec, elements: { ...el, lyric: { ...el.lyric, tightStack: true, spacingBefore: 1 } } };
    const lyrics = paragraphs(build({ doc: doc(block('lyric', 'la'), block('lyric', 'la la')), spec: tight }));
    expect(lyrics[1]!.spaceBeforeRows).toBe(0);
  });

  it('makes a dual pair one unit, and nothing of a pair whose halves are blank', () => {
    const { doc: play } = smallPlay();
    const items = build({ doc: play }).sections[0]!.items;
    const dual = items.find((i) => i.kind === 'dual')!;
    expect(dual.kind === 'dual' && [dual.left.map(words), dual.right.map(words), dual.left.every((p) => p.inCell)]).toEqual([
      ['TOMAS', 'Along the salt road.'],
      ['MARA', 'Along the salt road.'],
      true,
    ]);
    const blankPair = doc(block('action', 'Before.'), block('character', ' '), block('character', ' ', { dual: true }), block('action', 'After.'));
    expect(build({ doc: blankPair }).sections[0]!.items.map((i) => i.kind)).toEqual(['paragraph', 'paragraph']);
  });
});

describe('words and furniture', () => {
  it('keeps the words as typed: a cue whose capitals change length still lines up', () => {
    const d = build({ doc: doc(block('character', 'Straße ﬁsh'), block('dialogue', 'ﬁne words')) });
    expect(paragraphs(d).map(words)).toEqual(['Straße ﬁsh', 'ﬁne words']);
    expect(d.styles.find((s) => s.key === 'character')!.caps).toBe(true);
  });

  it('turns tabs and line feeds into their own inlines', () => {
    expect(inlinesOf('a\tb\nc', []).map((i) => i.kind)).toEqual(['text', 'tab', 'text', 'break', 'text']);
  });

  it('refuses pages that are not there', () => {
    expect(() => build({ doc: pagedPlay(2), pages: [7] })).toThrow('No pages selected.');
  });

  it('moves a header that would reach into the margin nearer the edge', () => {
    const near: FormatSpec = { ...spec, page: { ...spec.page, margins: { ...spec.page.margins, top: 0.6 } }, header: { ...spec.header, position: 0.5 } };
    expect(furniturePositions(near).headerIn).toBeCloseTo(0.6 - 12 / 72);
    expect(furniturePositions(spec).headerIn).toBe(spec.header.position);
  });

  it('holds a style for every printing element', () => {
    const styles = documentStyles(spec);
    expect(styles.map((s) => s.key)).toEqual([
      'act', 'scene', 'sceneHeading', 'action', 'character', 'parenthetical', 'dialogue', 'transition', 'lyric', 'centered',
      'title', 'titlePage', 'openingHeading', 'openingText', 'castList', 'header', 'footer',
    ]);
  });
});
