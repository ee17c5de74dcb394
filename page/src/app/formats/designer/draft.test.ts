import { describe, expect, it } from 'vitest';
import { builtinFormats } from '../../../format/builtins';
import { FormatRegistry } from '../../../format/registry';
import { formatFileText, validateFormatSpec } from '../../../format/validate';
import { paginateDoc } from '../../../layout/paginate';
import { changedParts, checkDraft, draftFromSpec, draftToRaw, listInWords, newFormatName, showNumber, type FormatDraft } from './draft';
import { describeMoves, describePage, movedLines } from './moves';
import { formatSampler } from './sampler';
import { nameForSave, startingPoint } from './start';

const registry = FormatRegistry.withBuiltins();
const spec = (id: string) => registry.get(id)!;
const base = () => draftFromSpec(spec('dg-modern'));
const withEdit = (fn: (d: FormatDraft) => void) => {
  const d = structuredClone(base());
  fn(d);
  return d;
};

describe('checking a draft field by field', () => {
  const TOKEN = '{pages} can’t be printed. Use Insert to add a page, act or scene number, the title, author or draft date.';
  it.each<[string, (d: FormatDraft) => void, string, string | undefined]>([
    ['a margin typed as 1.', (d) => void (d.page.margins.left = '1.'), 'page.margins.left', undefined],
    ['a margin of a lone point', (d) => void (d.page.margins.left = '.'), 'page.margins.left', 'Enter a number.'],
    ['an empty margin', (d) => void (d.page.margins.top = ''), 'page.margins.top', 'Enter a number.'],
    ['a negative margin', (d) => void (d.page.margins.right = '-1'), 'page.margins.right', 'Enter 0 or more.'],
    ['margins wider than the paper', (d) => void (d.page.margins.left = '5', d.page.margins.right = '4'), 'page.margins', 'The left and right margins leave no room for text.'],
    ['margins taller than the paper', (d) => void (d.page.margins.top = '6', d.page.margins.bottom = '6'), 'page.margins', 'The top and bottom margins leave no room for text.'],
    ['a type size of 0', (d) => void (d.type.size = '0'), 'type.size', 'Enter 1 or more.'],
    ['a line height in words', (d) => void (d.type.lineHeight = 'double'), 'type.lineHeight', 'Enter a number.'],
    ['a line height below half', (d) => void (d.type.lineHeight = '0.4'), 'type.lineHeight', 'Enter 0.5 or more.'],
    ['an unknown header token', (d) => void (d.header.right = '{pages}'), 'header.content.right', TOKEN],
    ['an unknown footer token', (d) => void (d.footer.center = 'p. {pages}'), 'footer.content.center', TOKEN],
    ['a header position below zero', (d) => void (d.header.position = '-0.5'), 'header.position', 'Enter 0 or more.'],
    ['an indent in words', (d) => void (d.elements.character.indentFromMargin = 'far'), 'elements.character.indentFromMargin', 'Enter a number.'],
    ['a width of nothing', (d) => void ((d.elements.dialogue.fullWidth = false), (d.elements.dialogue.maxWidth = '')), 'elements.dialogue.maxWidth', 'Enter a number.'],
    ['a width too narrow', (d) => void ((d.elements.dialogue.fullWidth = false), (d.elements.dialogue.maxWidth = '0')), 'elements.dialogue.maxWidth', 'Enter 0.1 or more.'],
    ['space before below zero', (d) => void (d.elements.action.spacingBefore = '-1'), 'elements.action.spacingBefore', 'Enter 0 or more.'],
    ['space after in words', (d) => void (d.elements.lyric.spacingAfter = 'x'), 'elements.lyric.spacingAfter', 'Enter a number.'],
    ['a break minimum that is not whole', (d) => void (d.pagination.minDialogueLinesBeforeBreak = '1.5'), 'pagination.minDialogueLinesBeforeBreak', 'Enter a whole number.'],
    ['a break minimum of 0', (d) => void (d.pagination.minDialogueLinesAfterBreak = '0'), 'pagination.minDialogueLinesAfterBreak', 'Enter 1 or more.'],
    ['an action minimum left empty', (d) => void (d.pagination.minActionLinesEitherSide = ''), 'pagination.minActionLinesEitherSide', 'Enter a number.'],
    ['a dual gap below zero', (d) => void (d.dualDialogue.gutterIn = '-0.1'), 'dualDialogue.gutterIn', 'Enter 0 or more.'],
    ['a blank name', (d) => void (d.name = '   '), 'name', 'Give the format a name.'],
  ])('%s', (_, edit, path, message) => {
    const check = checkDraft(withEdit(edit));
    expect(check.errors[path]).toBe(message);
    if (message === undefined) {
      expect(check.errors).toEqual({});
      expect(check.spec!.page.margins.left).toBe(1);
    } else expect(check.spec).toBeNull();
  });

  it('keeps only the first message of a path, and gives the saved format the draft’s own id and trimmed name', () => {
    const d = withEdit((x) => void ((x.id = ''), (x.name = '  Mine  ')));
    const check = checkDraft(d);
    expect(check.spec!.id).toBe('');
    expect(check.spec!.name).toBe('Mine');
    expect(draftToRaw(d)['id']).toBe('unsaved');
  });
});

describe('a draft and the file it becomes', () => {
  it.each(builtinFormats().map((f) => f.id))('writes %s back exactly, a value finer than its field included', (id) => {
    const v = validateFormatSpec(draftToRaw(draftFromSpec(spec(id))));
    expect(v.ok && formatFileText(v.spec)).toBe(formatFileText(spec(id)));
  });

  it('shows numbers rounded to six places and takes the typed value once the text changes', () => {
    expect(showNumber(1.1333333333333333)).toBe('1.133333');
    expect(showNumber(1.5)).toBe('1.5');
    const d = draftFromSpec(spec('sketch-comedy'));
    expect(d.type.lineHeight).toBe('1.133333');
    expect((draftToRaw(d)['type'] as { lineHeight: number }).lineHeight).toBe(1.1333333333333333);
    d.type.lineHeight = '1.2';
    expect((draftToRaw(d)['type'] as { lineHeight: number }).lineHeight).toBe(1.2);
  });

  it('names what changed in the designer’s words and order', () => {
    const from = base();
    const to = withEdit((d) => void ((d.elements.character.indentFromMargin = '2'), (d.page.margins.left = '1.25')));
    expect(listInWords(changedParts(from, to))).toBe('the margins and Character');
    const more = withEdit((d) => void ((d.name = 'X'), (d.page.size = 'a4'), (d.dualDialogue.gutterIn = '1'), (d.pagination.continuedMarker = '')));
    expect(changedParts(from, more)).toEqual(['the name', 'the page size', 'page breaks', 'dual dialogue']);
    expect([listInWords([]), listInWords(['a']), listInWords(['a', 'b', 'c'])]).toEqual(['', 'a', 'a, b and c']);
  });
});

describe('what a change did on paper', () => {
  const { doc, meta } = formatSampler();

  it('marks every line when the paper changes and says the new page count', () => {
    const letter = spec('dg-modern');
    const a4 = { ...letter, page: { ...letter.page, size: 'a4' as const } };
    const before = { layout: paginateDoc(doc, letter, meta), spec: letter };
    const after = { layout: paginateDoc(doc, a4, meta), spec: a4 };
    const moves = movedLines(before, after);
    expect(moves.lines.size).toBeGreaterThan(0);
    expect(movedLines(before, before)).toEqual({ lines: new Set(), elements: [] });
    expect(movedLines(null, after).lines.size).toBe(0);
    const said = describeMoves(moves, after.layout.pages.length, before.layout.pages.length);
    expect(said).toMatch(/^(Most of the page moved\. |.+ moved\. )\d+ pages?(, was \d+)?\.$/);
  });

  it('names up to four kinds, then most of the page', () => {
    const m = (elements: string[]) => ({ lines: new Set<string>(), elements: elements as never[] });
    expect(describeMoves(m([]), 1, 1)).toBe('Nothing moved. 1 page.');
    expect(describeMoves(m(['character']), 2, 1)).toBe('Character moved. 2 pages, was 1.');
    expect(describeMoves(m(['character', 'dialogue']), 3, 3)).toBe('Character and Dialogue moved. 3 pages.');
    expect(describeMoves(m(['act', 'scene', 'action', 'character', 'dialogue']), 4, 3)).toBe('Most of the page moved. 4 pages, was 3.');
    expect(describeMoves(m(['act']), 1, 2)).toBe('Act moved. 1 page, was 2.');
  });

  it('says a page in words: its number, header, each kind where it stands, a continued cue', () => {
    const s = spec('dg-modern');
    const layout = paginateDoc(doc, s, meta);
    const pages = layout.pages.map((p) => describePage(p, layout.pages.length, s));
    expect(pages[0]).toMatch(/^Page 1 of \d+\. /);
    expect(pages.join('\n')).toMatch(/Character at \d(\.\d)? inches from the left edge/);
    expect(pages.join('\n')).toMatch(/Continues MARA \(CONT'D\)/);
    expect(pages[1]).toMatch(/Header right: 2\./);
    expect(pages.every((p) => p.endsWith('.'))).toBe(true);
  });
});

describe('the sampler', () => {
  const { doc } = formatSampler();
  it('holds every printed kind and a speech longer than any page under every built-in', () => {
    const kinds = new Set(doc.content.map((b) => b.type));
    for (const k of ['act', 'scene', 'sceneHeading', 'action', 'character', 'parenthetical', 'dialogue', 'transition', 'lyric', 'centered', 'synopsis']) expect(kinds).toContain(k);
    for (const f of builtinFormats()) {
      const layout = paginateDoc(doc, f, formatSampler().meta);
      // Some page goes on inside a block: the long speech was split.
      expect(layout.pages.some((p) => p.breakBefore && p.breakBefore.srcOffset !== null), f.id).toBe(true);
    }
  });
});

describe('where the designer starts and what Save asks', () => {
  it.each([
    [{ kind: 'edit', formatId: 'dg-modern' } as const, 'Dramatists Guild — Modern', true],
    [{ kind: 'duplicate', formatId: 'stage-uk' } as const, '', false],
    [{ kind: 'new' } as const, 'New Format', false],
  ])('%j', (request, name, locked) => {
    const s = startingPoint(request, registry);
    expect([s.draft.name, s.locked, s.fileName]).toEqual([name, locked, null]);
  });

  it('opens a user format in its own file, and a gone one as the default', () => {
    const r = FormatRegistry.withBuiltins();
    r.addUserFormat('mine.json', formatFileText({ ...spec('dg-modern'), id: 'mine', name: 'Mine' }));
    expect(startingPoint({ kind: 'edit', formatId: 'mine' }, r)).toMatchObject({ fileName: 'mine.json', locked: false });
    expect(startingPoint({ kind: 'edit', formatId: 'gone' }, r).draft.id).toBe('dg-modern');
    r.addUserFormat('new-format.json', formatFileText({ ...spec('dg-modern'), id: 'new-format', name: 'New Format' }));
    expect(newFormatName((id) => r.has(id), (n) => n.toLowerCase().replace(/ /g, '-'))).toBe('New Format 2');
  });

  it.each([
    ['Dramatists Guild — Modern', [], 'A format called “Dramatists Guild — Modern” already exists. Choose another name.'],
    ['—', [], 'Use at least one letter or number in the name.'],
    ['X', ['x.json'], 'A file called x.json is already in the Formats folder. Choose another name.'],
  ])('naming a new format %s asks', (name, files, question) => {
    expect(nameForSave(name, registry, files)).toEqual({ question });
  });

  it('gives a free name its id and file', () => {
    expect(nameForSave('Wide Margins', registry, ['other.json'])).toEqual({ id: 'wide-margins', fileName: 'wide-margins.json' });
  });
});
