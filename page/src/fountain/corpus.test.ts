import { readdirSync, readFileSync } from 'node:fs';
import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { parse } from './parse';
import { serialize } from './serialize';
import { writeKept } from './kept-text';
import { titleWords } from './title-words';

const dir = new URL('./fixtures/', import.meta.url);
const corpus = readdirSync(dir)
  .filter((f) => f.endsWith('.fountain'))
  .sort()
  .map((f) => [f, readFileSync(new URL(f, dir), 'utf8')] as const);

/** Read, write, read and write again: the reading must hold and the second write change nothing. */
function settles(text: string): void {
  const first = parse(text);
  expect(first.fallback).toBeUndefined();
  const written = serialize(first);
  const again = parse(written);
  expect(again.fallback).toBeUndefined();
  expect(again).toEqual(first);
  expect(serialize(again)).toBe(written);
}

const types = (text: string) => parse(text).doc.content.map((b) => b.type + (b.attrs?.dual ? '^' : ''));

describe('hand-written scripts', () => {
  it.each(corpus)('%s reads, and writes back stably', (_name, text) => settles(text));

  it.each(corpus)('%s keeps its bytes when saved with nothing edited', (_name, text) => expect(writeKept(text, parse(text))).toBe(text));

  it.each<[string, string[]]>([
    ['elements.fountain', [
      'act', 'scene', 'synopsis', 'action', 'sceneHeading', 'action', 'character', 'dialogue', 'parenthetical', 'dialogue',
      'character', 'dialogue', 'transition', 'centered', 'character', 'lyric', 'pageBreak', 'boneyard', 'transition',
    ]],
    ['dual-dialogue.fountain', ['sceneHeading', 'character', 'dialogue', 'character^', 'dialogue', 'action', 'character', 'dialogue', 'character^', 'dialogue']],
    ['forced.fountain', [
      'action', 'sceneHeading', 'character', 'dialogue', 'transition', 'action', 'scene', 'act', 'action', 'transition',
      'centered', 'lyric', 'action', 'action',
    ]],
    ['boneyard.fountain', ['action', 'boneyard', 'boneyard', 'action']],
    ['odd-spacing.fountain', ['character', 'dialogue', 'action', 'action', 'character', 'dialogue']],
    ['crlf.fountain', ['sceneHeading', 'character', 'dialogue', 'parenthetical', 'dialogue', 'action']],
    ['no-final-newline.fountain', ['sceneHeading', 'character', 'dialogue']],
  ])('%s reads as its elements', (name, expected) => {
    expect(types(corpus.find(([f]) => f === name)![1])).toEqual(expected);
  });

  it('keeps every house key and unknown key of a title page', () => {
    const text = corpus.find(([f]) => f === 'title-house-keys.fountain')![1];
    const fm = parse(text).frontMatter;
    expect(fm.characters?.map((c) => c.name)).toEqual(['MARA', 'MARY-JANE', 'IVO', 'OLD MAN']);
    expect(fm._extra).toEqual({ 'Title Page Text': 'not json', 'Opening Notes First': 'yes', Format: 'stage', format: 'kept apart' });
    expect(fm.titlePage).toBe('# The Ferry\n\nby **A. Writer**');
  });
});

// Fragments that sit on the edges of the rules: marks, forcing characters, tags, odd space.
const FRAGMENTS = [
  'MARA', 'Mara', '@', '@Ivo', ' ^', '(beat)', '(V.O.)', '[[', ']]', '[[a]]', '\n', '\n', '\n\n', '  ', '   ', '\t', '!', '! ',
  '>', '<', ' <', '> ', '~', '~ ', '=', '===', '#', '##', '.', 'INT. HOUSE', 'TO:', ' TO:', 'CUT TO:', '*', '**', '***', '_',
  '\\', '/*', '*/', 'Title:', 'Notes:', 'Setting: x', ':', 'a', 'é', '😀', '\u2028', '\r\n', '\r', '\uE000', '\uE001', '\uE002',
  '\uE003', '\uE004', '\uE005', '{', '}', '\u00a0', '#1#',
];
const scriptText = fc.oneof(
  fc.array(fc.constantFrom(...FRAGMENTS), { maxLength: 40 }).map((a) => a.join('')),
  fc.string({ unit: fc.constantFrom(...'aA @^()[]!><~=#.*_\\/:\n\n  \t'.split('')), maxLength: 80 }),
  fc.string({ unit: 'binary', maxLength: 60 }),
);
const mutated = fc
  .tuple(
    fc.constantFrom(...corpus.map(([, t]) => t)),
    fc.array(fc.tuple(fc.nat(), fc.nat({ max: 12 }), fc.constantFrom(...FRAGMENTS, '')), { minLength: 1, maxLength: 4 }),
  )
  .map(([text, edits]) =>
    edits.reduce((t, [at, cut, put]) => {
      const i = at % (t.length + 1);
      return t.slice(0, i) + put + t.slice(i + cut);
    }, text),
  );

describe('any text', () => {
  it('reads without falling back, and its writing settles at once', () => {
    fc.assert(
      fc.property(fc.oneof(scriptText, mutated), (text) => {
        const d = parse(text);
        expect(d.fallback).toBeUndefined();
        const written = serialize(d);
        const again = parse(written);
        expect(again.fallback).toBeUndefined();
        expect(serialize(again)).toBe(written);
      }),
      { numRuns: Number(process.env.FOUNTAIN_FUZZ_RUNS ?? 600) },
    );
  }, 60_000);
});

// A play another program wrote, in its own form: the program keeps that form.
const foreign = readFileSync(new URL('kept/harbour-clock.fountain', dir), 'utf8');

describe('a script from another program', () => {
  it('is not in the canonical form, and keeps its own through a save of one edit', () => {
    expect(serialize(parse(foreign))).not.toBe(foreign);
    const script = parse(foreign);
    const doc = { ...script.doc, content: script.doc.content.map((b) => (b.type === 'dialogue' && b.content?.[0]?.type === 'text' && b.content[0].text === 'Again?' ? { ...b, content: [{ type: 'text' as const, text: 'Again? Now?' }] } : b)) };
    const out = writeKept(foreign, { ...script, doc });
    expect(out).toBe(foreign.replace('Again?', 'Again? Now?'));
  });

  it('names its play by the words of its title', () => {
    expect(titleWords(parse(foreign).frontMatter.title!)).toBe('THE HARBOUR CLOCK');
  });
});
