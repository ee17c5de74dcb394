import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import type { BlockNode, InlineNode } from './document';
import { parse, parseInline, parseWith, stretchEnds } from './parse';
import { tokenize } from './tokenize';

const text = (t: string, ...marks: ('strong' | 'em' | 'underline')[]): InlineNode =>
  marks.length ? { type: 'text', text: t, marks: marks.map((type) => ({ type })) } : { type: 'text', text: t };
const note = (t?: string): InlineNode => (t ? { type: 'note', content: [text(t)] } : { type: 'note' });
const blocks = (s: string) => parse(s).doc.content;
/** A block as "type:plain text", notes as [[...]]. */
const brief = (b: BlockNode) =>
  b.type +
  ':' +
  (b.content ?? [])
    .map((n) => {
      const inner = (n.type !== 'text' && n.content?.[0]?.type === 'text' && n.content[0].text) || '';
      return n.type === 'text' ? n.text : n.type === 'note' ? `[[${inner}]]` : `/*${inner}*/`;
    })
    .join('');

describe('reading a script', () => {
  it('reads an empty script and a title page alone as no blocks', () => {
    expect(parse('')).toEqual({ frontMatter: {}, doc: { type: 'doc', content: [] } });
    expect(parse('Title: X\nAuthor: Y\n')).toEqual({
      frontMatter: { title: 'X', authors: ['Y'] },
      doc: { type: 'doc', content: [] },
    });
  });

  it.each([
    ['> Smash cut TO:', ['transition:Smash cut TO:']],
    ['!He points TO:', ['action:He points TO:']],
    ['## Back TO:', ['scene:Back TO:']],
    ['#1 TO:', ['act:1 TO:']],
    ['= Later TO:', ['synopsis:Later TO:']],
    ['~sing it TO:', ['lyric:sing it TO:']],
    ['!    FADE', ['action:    FADE']],
    ['! FADE', ['action: FADE']],
    ['> FADE \\<', ['transition:FADE <']],
    ['> a < b <', ['centered:a < b']],
    ['> a >0> b <', ['centered:a >0> b']],
    ['[[a]][[b]]', ['action:[[a]][[b]]']],
    ['MARA\n  ', ['character:MARA', 'dialogue:']],
    ['  \nMARA\nHi.', ['character:MARA', 'dialogue:Hi.']],
    ['MARA\n~la la', ['character:MARA', 'lyric:la la']],
    ['MARA\n~one\n  \n~two', ['character:MARA', 'lyric:one', 'lyric:two']],
    ['> CUT TO: [[a\nb]]', ['transition:CUT TO: [[a\nb]]']],
    ['/**/', ['boneyard:']],
    ['She sits. /* stands */ She waits.', ['action:She sits. /* stands */ She waits.']],
    ['****a', ['action:****a']],
    ['### Deep', ['scene:Deep']],
    ['A line\n  \nafter an empty one', ['action:A line\n\nafter an empty one']],
    ['MARA [[not a cue]]\nHi.', ['action:MARA [[not a cue]]\nHi.']],
  ])('%j', (script, expected) => {
    expect(blocks(script).map(brief)).toEqual(expected);
  });

  it('reads the attributes a block holds', () => {
    expect(blocks('### Deep')[0]!.attrs).toEqual({ level: 3 });
    expect(blocks('## Normal')[0]!.attrs).toBeUndefined();
    expect(blocks('INT. HOUSE #12A#')[0]!.attrs).toEqual({ sceneNumber: '12A' });
    expect(blocks('MARA (V.O.) (CONT\'D)\nHi.')[0]).toEqual({
      type: 'character',
      attrs: { extension: "(CONT'D)" },
      content: [text('MARA (V.O.)')],
    });
    expect(blocks('MARA\nOne.\n\nIVO ^\nTwo.')[2]!.attrs).toEqual({ dual: true });
  });

  it('keeps the notes of a forced cue and reads its extension past them', () => {
    expect(blocks('@Mara [[who?]] (V.O.) ^\nHi.')[0]).toEqual({
      type: 'character',
      attrs: { extension: '(V.O.)', dual: true },
      content: [text('Mara'), note('who?')],
    });
    // A note after the bracket begins makes the whole line the name.
    expect(blocks('@Mara (V.O. [[x]])\nHi.')[0]).toEqual({
      type: 'character',
      content: [text('Mara (V.O. '), note('x'), text(')')],
    });
    expect(blocks('@Mara [[one\ntwo]]\nHi.')[0]!.content).toEqual([text('Mara '), note('one\ntwo')]);
  });

  it('holds tags of its own apart from private-use characters in the script', () => {
    const s = 'A \uE000BY0\uE000 and \uE001EMPTY-SPEECH\uE001 stay.\n\n\uE000BY0\uE000\n\n/* real */';
    expect(blocks(s).map(brief)).toEqual([
      'action:A \uE000BY0\uE000 and \uE001EMPTY-SPEECH\uE001 stay.',
      'action:\uE000BY0\uE000',
      'boneyard: real ',
    ]);
  });

  it('normalises CR LF and lone CR', () => {
    expect(parse('MARA\r\nHi.\rThere.')).toEqual(parse('MARA\nHi.\nThere.'));
  });
});

describe('a body that cannot be read', () => {
  const broken = () => {
    throw new Error('tokenizer fault');
  };

  it('is kept whole as one stage direction, with the title page, and says so', () => {
    const r = parseWith('Title: X\n\nMARA\nHi.\n\n/*cut*/', broken);
    expect(r.fallback).toBe(true);
    expect(r.frontMatter).toEqual({ title: 'X' });
    expect(r.doc.content).toEqual([{ type: 'action', content: parseInline('MARA\nHi.\n\n/*cut*/') }]);
    expect(parseWith('Title: X\n\n   \n', broken).doc.content).toEqual([]);
  });

  it('is never flagged when the rules read it', () => {
    expect(parseWith('MARA\nHi.', tokenize).fallback).toBeUndefined();
  });

  it('refuses a block the rules would take for spacing rather than drop its words', () => {
    const spacing = (s: string) => [{ type: 'spaces' as const }, ...tokenize(s)];
    expect(parseWith('Words.', spacing).fallback).toBe(true);
  });
});

describe('inline markup', () => {
  it.each([
    ['plain', [text('plain')]],
    ['*em* **strong** ***both*** _under_', [
      text('em', 'em'), text(' '), text('strong', 'strong'), text(' '), text('both', 'strong', 'em'), text(' '), text('under', 'underline'),
    ]],
    ['_**a**_', [text('a', 'strong', 'underline')]],
    ['\\*not\\* \\_x\\_ \\[[y]]', [text('*not* _x_ [[y]]')]],
    ['a\\', [text('a\\')]],
    ['[[see snake_case_name]]', [note('see snake_case_name')]],
    ['[[]]', [note()]],
    ['[[ \\*kept\\* ]]', [note(' \\*kept\\* ')]],
    ['****a', [text('****a')]],
    ['*a _b* c_', [text('*a '), text('b* c', 'underline')]],
    ['**a*b*c**', [text('a', 'strong'), text('b', 'strong', 'em'), text('c', 'strong')]],
    ['**a**__*b*', [text('a', 'strong'), text('b', 'em')]],
    ['[[open', [text('[[open')]],
    ['\\😀', [text('\\😀')]],
  ])('%j', (markup, nodes) => {
    expect(parseInline(markup)).toEqual(nodes);
  });
});

describe('reading in stretches', () => {
  it.each<[string, number[]]>([
    ['A\n\nB', [1]],
    ['A\n\nB\n\nC', [1, 4]],
    // Not inside omitted text, nor beside a line of white space or one that opens with it.
    ['/* A\n\nB */\n\nC', [10]],
    ['A \n\nB', []],
    ['A\n\n B', []],
    ['A\n\n\nB', []],
    // A "/*" that nothing closes is text.
    ['/* A\n\nB', [4]],
  ])('cuts %j at %j', (body, cuts) => {
    expect(stretchEnds(body, 1)).toEqual(cuts);
  });

  const LINES = [
    '', '', '', 'MARA', 'MARA ^', '@ivo', 'Hi.', '(beat)', '  ', ' ', '\t', '/* a', 'b */', '/**/', '[[note', 'end]]', '~la', '~ no',
    '# Act', '## Scene', '= syn', '> x <', '> CUT', 'CUT TO:', '!act', 'INT. X - DAY', '===', 'a *b', 'c* _d_', '\\', 'é😀',
  ];
  it('reads a script cut at every empty line it may be cut at as it reads it whole', () => {
    fc.assert(
      fc.property(fc.array(fc.constantFrom(...LINES), { maxLength: 60 }), (lines) => {
        const text = lines.join('\n');
        // The order of keys too: the editor and the files see the nodes as they are.
        expect(JSON.stringify(parseWith(text, tokenize, 1))).toBe(JSON.stringify(parseWith(text, tokenize, Infinity)));
      }),
      { numRuns: 1500 },
    );
  });
});
