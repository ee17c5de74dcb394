import { describe, expect, it } from 'vitest';
import { parse, textContent, type Doc } from '../fountain';
import { paginateDoc } from '../layout/paginate';
import { planSheets } from './plan';
import { anonymousFrontMatter, anonymousMeta, cueTail, identityOf, sheetList, sheetsNaming, sidesDoc } from './sides';
import { format } from './test-support/play';

const lines = (d: Doc) =>
  d.content.map((b) => `${b.type}: ${textContent(b.content)}${b.content?.some((n) => n.type === 'text' && n.marks?.some((m) => m.type === 'em')) ? ' [em]' : ''}`);

describe('cueTail', () => {
  it.each([
    ['one two three four five six seven eight nine', '\u2026 two three four five six seven eight nine'],
    ['first line\nthree words here', '\u2026 three words here'],
    ['eight words or fewer are quoted whole here', 'eight words or fewer are quoted whole here'],
    ['  \n ', null],
  ])('%j cues %j', (speech, tail) => expect(cueTail(speech)).toBe(tail));
});

describe('sidesDoc', () => {
  const play = parse(`# ACT ONE

## SCENE 1

MARA
Good morning.

TOMAS
Did you see the boat come in past the harbour wall this morning?

MARA (V.O.)
I did.

MARA
And again.

## SCENE 2

TOMAS
Nobody here.

## SCENE 3

TOMAS
Hello.

MARA
(nods)

TOMAS
Still nothing?

.SCENE 3 DETAIL

MARA
Nothing.

# ACT TWO

## SCENE 1

.THE QUAY

TOMAS
Last words.

MARA ^
Together.
`).doc;

  it('keeps the speeches, cues them, labels scenes only where the character speaks', () => {
    expect(lines(sidesDoc(play, 'mara'))).toEqual([
      'centered: MARA \u2014 SIDES',
      'scene: ACT ONE \u00b7 SCENE 1',
      'character: MARA',
      'dialogue: Good morning.',
      'character: TOMAS',
      'dialogue: \u2026 come in past the harbour wall this morning? [em]',
      'character: MARA',
      'dialogue: I did.',
      'character: MARA',
      'dialogue: And again.',
      'scene: ACT ONE \u00b7 SCENE 3',
      'character: TOMAS',
      'dialogue: Hello. [em]',
      'character: MARA',
      'parenthetical: nods',
      'sceneHeading: ACT ONE \u00b7 SCENE 3 DETAIL',
      'character: MARA',
      'dialogue: Nothing.',
      'scene: ACT TWO \u00b7 SCENE 1',
      'sceneHeading: THE QUAY',
      'character: TOMAS',
      'dialogue: Last words. [em]',
      'character: MARA',
      'dialogue: Together.',
    ]);
  });

  it('prints a dual speech at full width and leaves the play untouched', () => {
    const before = JSON.stringify(play);
    const sides = sidesDoc(play, 'Mara');
    const cues = sides.content.filter((b) => b.type === 'character');
    expect(cues[2]!.attrs?.extension).toBe('(V.O.)');
    expect(cues.every((c) => !c.attrs?.dual)).toBe(true);
    expect(JSON.stringify(play)).toBe(before);
  });

  it('does not qualify scene labels in a play of one act', () => {
    const one = parse('## SCENE 1\n\nANN\nHi.\n').doc;
    expect(lines(sidesDoc(one, 'ann')).slice(0, 2)).toEqual(['centered: ANN \u2014 SIDES', 'scene: SCENE 1']);
  });
});

describe('the anonymous copy', () => {
  const fm = {
    title: 'The Salt Road',
    credit: 'by',
    authors: ['Jane Quill', 'JQ'],
    contact: ['jane@example.org', '  jane@example.org ', '12   Harbour Lane'],
    draftDate: 'May',
    _extra: { Notes: 'x' },
  };

  it('leaves out every field that names the writer', () => {
    expect(anonymousFrontMatter(fm, 'Fallback')).toEqual({ title: 'The Salt Road', draftDate: 'May' });
    expect(anonymousFrontMatter({ titlePage: 'By Jane Quill' }, 'Fallback')).toEqual({ title: 'Fallback' });
    expect(anonymousFrontMatter(null, 'x')).toBeNull();
    const meta = anonymousMeta({ title: '', author: 'Jane Quill', frontMatter: { titlePage: 'Jane' } }, 'Script');
    expect(meta).toEqual({ title: '', author: '', frontMatter: { title: 'Script' } });
  });

  it('looks for names and contact lines of at least three characters, each once', () => {
    expect(identityOf(fm)).toEqual(['jane quill', 'jane@example.org', '12 harbour lane']);
  });

  it('finds the writer on the sheets that still carry the name', () => {
    const spec = { ...format('stage-us-modern'), header: { content: { left: '{author}' }, position: 0.5, suppressOnFirstPage: false } };
    const body = parse(Array.from({ length: 40 }, (_, i) => `===\n\nLine ${i}.\n`).join('\n')).doc;
    const layout = paginateDoc(body, spec, { author: 'Jane  Quill' });
    const plan = planSheets({ front: [], layout, frontKinds: [], pages: layout.pages.map((p) => p.pageNumber) });
    const named = sheetsNaming(plan.chosen, identityOf(fm));
    expect(named.length).toBe(40);
    expect(sheetList(named)).toBe('page 1, page 2, page 3 and 37 more');
    expect(sheetList(['Page 12', 'Characters page'])).toBe('page 12 and the characters page');
    expect(sheetsNaming(plan.chosen, [])).toEqual([]);
  });
});

it('heads the sides with the capitals their cues print with', () => {
  const play = parse('INT. STRAND - DAY\n\nJÜRGEN\nWo ist sie?\n\n@Straße\nHier.\n').doc;
  const sides = sidesDoc(play, 'Straße');
  expect(textContent(sides.content[0]!.content)).toBe('STRAßE \u2014 SIDES');
  const printed = paginateDoc(sides, format('stage-us-modern'), {}).pages[0]!.lines.map((l) => l.text);
  expect(printed).toContain('STRAßE');
  expect(printed).not.toContain('STRASSE');
});
