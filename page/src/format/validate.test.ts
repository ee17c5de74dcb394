import { describe, expect, it } from 'vitest';
import { builtinFormats } from './builtins';
import dgModernFile from './formats/dg-modern.json';
import { formatFileObject, formatFileText, formatIdFromName, parseFormatFile, validateFormatSpec } from './validate';
import { elementBase } from './types';

const good = () => structuredClone(dgModernFile) as Record<string, any>;

const ELEMENT_KEYS_MESSAGE =
  'unknown key (expected one of: indentFromMargin, maxWidth, align, textTransform, fontStyle, letterSpacing, spacingBefore, spacingAfter, keepWithNext, parenWrap, besideNext, runInNext, standaloneIndentFromMargin, suffix, underline, startsNewPage, tightStack, print)';
const TOKENS = '{page} {actNumber} {actRoman} {sceneNumber} {title} {author} {draftDate} {act} {scene}';

describe('bad format files', () => {
  it.each<[string, (f: Record<string, any>) => unknown, string[]]>([
    ['not an object', () => [1], ['format: expected an object, got object']],
    ['null', () => null, ['format: expected an object, got null']],
    [
      'unknown root key',
      (f) => ((f.colour = 1), f),
      ['colour: unknown key (expected one of: id, name, page, type, header, footer, elements, pagination, dualDialogue, frontMatter)'],
    ],
    ['missing id', (f) => (delete f.id, f), ['id: expected a string, got undefined']],
    ['empty id', (f) => ((f.id = ''), f), ['id: must be lowercase letters/digits/hyphens, got ""']],
    ['capital id', (f) => ((f.id = 'My-Format'), f), ['id: must be lowercase letters/digits/hyphens, got "My-Format"']],
    ['id with a leading hyphen', (f) => ((f.id = '-x'), f), ['id: must be lowercase letters/digits/hyphens, got "-x"']],
    ['number name', (f) => ((f.name = 3), f), ['name: expected a string, got number']],
    ['unknown element field', (f) => ((f.elements.action.indent = 1), f), [`elements.action.indent: ${ELEMENT_KEYS_MESSAGE}`]],
    [
      'misspelt align',
      (f) => ((f.elements.character.align = 'midle'), f),
      ['elements.character.align: expected one of left | center | right, got "midle"'],
    ],
    [
      'missing lyric',
      (f) => (delete f.elements.lyric, f),
      ['elements.lyric: missing (every printed element needs an entry)'],
    ],
    ['element not an object', (f) => ((f.elements.dialogue = []), f), ['elements.dialogue: expected an object, got object']],
    ['negative indent', (f) => ((f.elements.action.indentFromMargin = -1), f), ['elements.action.indentFromMargin: must be ≥ 0, got -1']],
    ['narrow max width', (f) => ((f.elements.action.maxWidth = 0.05), f), ['elements.action.maxWidth: must be ≥ 0.1, got 0.05']],
    ['wordy max width', (f) => ((f.elements.action.maxWidth = 'wide'), f), ['elements.action.maxWidth: expected "full" or a number, got "wide"']],
    ['string boolean', (f) => ((f.elements.action.keepWithNext = 'yes'), f), ['elements.action.keepWithNext: expected true or false, got string']],
    [
      'long suffix',
      (f) => ((f.elements.character.suffix = '         '), f),
      ['elements.character.suffix: use up to eight spaces or punctuation characters'],
    ],
    [
      'letter suffix',
      (f) => ((f.elements.character.suffix = ':a'), f),
      ['elements.character.suffix: use up to eight spaces or punctuation characters'],
    ],
    [
      'fractional minimum',
      (f) => ((f.pagination.minDialogueLinesAfterBreak = 1.5), f),
      ['pagination.minDialogueLinesAfterBreak: expected an integer, got 1.5'],
    ],
    ['zero minimum', (f) => ((f.pagination.minActionLinesEitherSide = 0), f), ['pagination.minActionLinesEitherSide: must be ≥ 1, got 0']],
    [
      'injected family',
      (f) => ((f.type.family = 'Courier Prime; color: red'), f),
      ['type.family: a font family is names separated by commas — letters, digits, spaces, quotes, hyphens and dots only'],
    ],
    [
      'other family',
      (f) => ((f.type.family = 'Arial'), f),
      ['type.family: start with Courier Prime, the embedded script face; supported fallbacks are Courier New, Courier and monospace'],
    ],
    [
      'unknown header token',
      (f) => ((f.header.content.right = '{page} of {pages}'), f),
      [`header.content.right: unknown token {pages} (expected: ${TOKENS})`],
    ],
    [
      'wide margins on letter',
      (f) => ((f.page.margins.left = 5), (f.page.margins.right = 3.5), f),
      ['page.margins: left + right margins consume the whole page width'],
    ],
    [
      'wide margins on a4',
      (f) => ((f.page.margins.left = 5), (f.page.margins.right = 3.5), (f.page.size = 'a4'), f),
      ['page.margins: left + right margins consume the whole page width'],
    ],
    [
      'tall margins',
      (f) => ((f.page.margins.top = 6), (f.page.margins.bottom = 5), f),
      ['page.margins: top + bottom margins consume the whole page height'],
    ],
    ['bad paper', (f) => ((f.page.size = 'legal'), f), ['page.size: expected one of letter | a4, got "legal"']],
    ['small type', (f) => ((f.type.size = 0.5), f), ['type.size: must be ≥ 1, got 0.5']],
    [
      'high title',
      (f) => ((f.frontMatter.titleTopFraction = 1.2), f),
      ['frontMatter.titleTopFraction: must be between 0 and 1'],
    ],
    [
      'bad placement',
      (f) => ((f.frontMatter.placement = 'pages'), f),
      ['frontMatter.placement: expected one of separate-pages | inline, got "pages"'],
    ],
    ['bad gutter', (f) => ((f.dualDialogue = { gutterIn: -0.1 }), f), ['dualDialogue.gutterIn: must be ≥ 0, got -0.1']],
    ['null footer', (f) => ((f.footer = null), f), ['footer: expected an object, got null']],
  ])('%s', (_name, mutate, errors) => {
    const result = validateFormatSpec(mutate(good()));
    expect(result.ok).toBe(false);
    if (!result.ok) expect(result.errors).toEqual(errors);
  });

  it('reports every section of a file missing its page', () => {
    const f = good();
    delete f.page;
    f.type.size = 0;
    f.elements.action.align = 'middle';
    const result = validateFormatSpec(f);
    expect(result.ok ? [] : result.errors).toEqual([
      'page: expected an object, got undefined',
      'type.size: must be ≥ 1, got 0',
      'elements.action.align: expected one of left | center | right, got "middle"',
    ]);
  });

  it.each([
    ['a file cut off in an object', '{ "id": "wide", "name": "Wi'],
    ['a file cut off in a list', '{ "elements": [1, 2'],
    ['an empty file', ''],
  ])('says %s ends early, in words, not the parser\'s', (_name, text) => {
    const bad = parseFormatFile('wide.json', text);
    expect(bad.ok).toBe(false);
    if (!bad.ok) expect(bad.errors).toEqual(['wide.json: not valid JSON — the file ends before the format does, so it may have been cut short']);
  });

  it('prefixes the file name and reports JSON errors once', () => {
    const bad = parseFormatFile('bad.json', '{ nope');
    expect(bad.ok).toBe(false);
    if (!bad.ok) {
      expect(bad.errors).toHaveLength(1);
      expect(bad.errors[0]).toMatch(/^bad\.json: not valid JSON — ./);
    }
    const f = good();
    f.id = '';
    const empty = parseFormatFile('mine.json', JSON.stringify(f));
    expect(empty.ok ? [] : empty.errors).toEqual(['mine.json: id: must be lowercase letters/digits/hyphens, got ""']);
  });
});

describe('good format files', () => {
  it.each([
    ['quoted family', (f: Record<string, any>) => ((f.type.family = "'Courier Prime', monospace"), f)],
    ['an open brace as text', (f: Record<string, any>) => ((f.header.content.left = '{page'), f)],
    ['colon suffix', (f: Record<string, any>) => ((f.elements.character.suffix = ':'), f)],
    ['space dash suffix', (f: Record<string, any>) => ((f.elements.character.suffix = ' -'), f)],
    ['no synopsis', (f: Record<string, any>) => (delete f.elements.synopsis, f)],
    ['only the required sections', (f: Record<string, any>) => (delete f.header, delete f.pagination, delete f.frontMatter, f)],
  ])('accepts %s', (_n, mutate) => {
    expect(validateFormatSpec(mutate(good())).ok).toBe(true);
  });

  it('resolves left-out fields to their defaults and presets', () => {
    const f = good();
    delete f.elements.synopsis;
    f.frontMatter = { castGapRows: 3 };
    const result = validateFormatSpec(f);
    if (!result.ok) throw new Error(result.errors.join('\n'));
    expect(result.spec.elements.synopsis).toEqual({ ...elementBase('synopsis'), print: false, fontStyle: 'italic' });
    expect(result.spec.elements.dialogue.maxWidth).toBe('full');
    expect(result.spec.frontMatter.castGapRows).toBe(3);
    expect(result.spec.frontMatter.placement).toBe('separate-pages');
  });
});

describe('format file form', () => {
  it.each(builtinFormats().map((f) => [f.id, f] as const))('%s round-trips to identical bytes', (_id, spec) => {
    const text = formatFileText(spec);
    expect(formatFileText(spec)).toBe(text);
    const back = parseFormatFile(`${spec.id}.json`, text);
    expect(back.ok && back.spec).toEqual(spec);
  });

  it('writes elements compactly', () => {
    const spec = builtinFormats()[0]!;
    spec.elements.character = elementBase('character');
    const obj = formatFileObject(spec) as { elements: Record<string, unknown> };
    expect(obj.elements['character']).toEqual({});
    expect(obj.elements).not.toHaveProperty('boneyard');
    expect(Object.keys(obj)).toEqual([
      'id', 'name', 'page', 'type', 'header', 'footer', 'elements', 'pagination', 'dualDialogue', 'frontMatter',
    ]);
  });
});

describe('formatIdFromName', () => {
  it.each([
    ['Dramatists Guild — Modern', 'dramatists-guild-modern'],
    ['Théâtre', 'theatre'],
    ['—', ''],
    ['  My  Format 2 ', 'my-format-2'],
    ['a'.repeat(47) + ' b', 'a'.repeat(47)],
  ])('%s gives %s', (name, id) => {
    expect(formatIdFromName(name)).toBe(id);
  });
});
