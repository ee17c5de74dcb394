import { describe, expect, it } from 'vitest';
import type { BlockNode, FrontMatter, InlineNode } from './document';
import { textContent } from './document';
import { parse } from './parse';
import { serialize, serializeInline } from './serialize';

type M = 'strong' | 'em' | 'underline';
const text = (t: string, ...marks: M[]): InlineNode =>
  marks.length ? { type: 'text', text: t, marks: marks.map((type) => ({ type })) } : { type: 'text', text: t };
const note = (t: string): InlineNode => ({ type: 'note', content: [text(t)] });
const b = (type: BlockNode['type'], content?: string | InlineNode[], attrs?: BlockNode['attrs']): BlockNode => {
  const node: BlockNode = { type };
  if (attrs) node.attrs = attrs;
  const c = typeof content === 'string' ? (content ? [text(content)] : []) : content;
  if (c?.length) node.content = c;
  return node;
};
const write = (content: BlockNode[], frontMatter: FrontMatter = {}) => serialize({ frontMatter, doc: { type: 'doc', content } });

describe('writing blocks', () => {
  it.each<[string, BlockNode[], string]>([
    ['a cue with lower case', [b('character', 'McTeague'), b('dialogue', 'Hi.')], '@McTeague\nHi.\n'],
    ['a cue with its extension', [b('character', 'MARA', { extension: '(V.O.)' }), b('dialogue', 'Hi.')], 'MARA (V.O.)\nHi.\n'],
    ['a dual cue', [b('character', 'MARA', { dual: true }), b('dialogue', 'Hi.')], 'MARA ^\nHi.\n'],
    ['a cue in capitals with a note', [b('character', [text('MARA '), note('x')]), b('dialogue', 'Hi.')], '@MARA [[x]]\nHi.\n'],
    ['a cue made of digits', [b('character', '2'), b('dialogue', 'Hi.')], '@2\nHi.\n'],
    ['a cue alone at the end', [b('character', 'MARA')], 'MARA\n  \n'],
    ['a cue kept in its case by the editor', [b('character', 'MARA', { forced: true }), b('dialogue', 'Hi.')], 'MARA\nHi.\n'],
    ['a direction in capitals', [b('action', 'INT. HOUSE')], '!INT. HOUSE\n'],
    ['a direction opening with I', [b('action', 'I keep listening.')], 'I keep listening.\n'],
    ['a direction opening with "!"', [b('action', '!x\n!y\n! z')], '!!x\n!!y\n! z\n'],
    ['a direction that reads as a cue', [b('action', '--\nthen')], '!--\nthen\n'],
    ['a direction ending in TO:', [b('action', 'He walks TO:')], '!He walks TO:\n'],
    ['a direction with an empty line', [b('action', 'One.\n\nTwo.')], 'One.\n  \nTwo.\n'],
    ['a direction with a leading tab', [b('action', '\tIndented.')], '\\\tIndented.\n'],
    ['a transition with lower case', [b('transition', 'CUT-TO:')], '> CUT-TO:\n'],
    ['a transition ending in "<"', [b('transition', 'FADE <')], '> FADE \\<\n'],
    ['a transition that is a heading', [b('transition', 'INT. HOUSE - CUT TO:')], '> INT. HOUSE - CUT TO:\n'],
    ['a natural transition', [b('transition', 'CUT TO:')], 'CUT TO:\n'],
    ['a line of two notes', [b('action', [note('Robin: hi'), note('Sam: yes')])], '[[Robin: hi]][[Sam: yes]]\n'],
    ['an empty line in a speech', [b('character', 'MARA'), b('dialogue', 'One.\n\nTwo.')], 'MARA\nOne.\n  \nTwo.\n'],
    ['an empty speech', [b('character', 'MARA'), b('dialogue')], 'MARA\n  \n'],
    ['two verses of one speech', [b('character', 'MARA'), b('lyric', 'one'), b('lyric', 'two'), b('dialogue', 'Hi.')], 'MARA\n~one\n  \n~two\nHi.\n'],
    ['a lyric typed with leading spaces', [b('lyric', '   la')], '~la\n'],
    ['an empty parenthetical and an empty lyric', [b('character', 'MARA'), b('parenthetical'), b('lyric'), b('dialogue', 'Hi.')], 'MARA\nHi.\n'],
    ['a heading that is not natural', [b('sceneHeading', 'THE KITCHEN', { sceneNumber: '4' })], '.THE KITCHEN #4#\n'],
    ['a heading opening with "."', [b('sceneHeading', '.hidden')], '.\\.hidden\n'],
    ['a heading with only its number', [b('sceneHeading', '', { sceneNumber: '7' })], '.#7#\n'],
    ['scenes and acts', [b('act', 'One'), b('scene', 'Two'), b('scene', 'Deep', { level: 3 })], '# One\n\n## Two\n\n### Deep\n'],
    ['centered lines', [b('centered', 'THE END\nfor now')], '> THE END <\n> for now <\n'],
    ['synopsis, page break and boneyard', [b('synopsis', 'Gist.'), b('pageBreak'), b('boneyard', 'cut *this*')], '= Gist.\n\n===\n\n/*cut *this**/\n'],
    ['snake_case outside and inside a note', [b('action', [text('snake_case '), note('snake_case')])], 'snake_case [[snake_case]]\n'],
    ['speech words that read as a bracket or a song', [b('character', 'MARA'), b('dialogue', '(beat)\n~la')], 'MARA\n\\(beat)\n\\~la\n'],
    ['speech with no cue above', [b('action', 'Hi.'), b('dialogue', 'Lost words.')], 'Hi.\n\nLost words.\n'],
  ])('%s', (_name, content, expected) => {
    expect(write(content)).toBe(expected);
  });

  it('writes an empty script as one line feed, and a title page above its body', () => {
    expect(write([])).toBe('\n');
    expect(write([b('action', 'Words.')], { title: 'X' })).toBe('Title: X\n\nWords.\n');
    expect(write([], { title: 'X' })).toBe('Title: X\n');
  });

  it.each<[string, FrontMatter, string]>([
    ['with a title page', { title: 'X' }, 'Title: X\n\n!Notes: buy milk\n'],
    ['without one', {}, '!Notes: buy milk\n'],
  ])('forces a first direction that would read as a title page, %s', (_n, fm, expected) => {
    expect(write([b('action', 'Notes: buy milk')], fm)).toBe(expected);
  });

  it('forces a house key only where it would be read as one', () => {
    expect(write([b('action', 'Format: stage')])).toBe('Format: stage\n');
    expect(write([b('action', 'Setting: home')])).toBe('!Setting: home\n');
    expect(write([b('action', 'Setting: home')], { title: 'X' })).toBe('Title: X\n\nSetting: home\n');
    expect(write([b('character', 'TITLE: X'), b('dialogue', 'Hi.')])).toBe('@TITLE: X\nHi.\n');
  });
});

describe('documents that read back as written', () => {
  // Each of these once came back as another document.
  it.each<[string, BlockNode[]]>([
    ['a direction whose line opens with "@" after other white space', [b('action', [text('\u00a0@A ^'), note('n'), text('\nmore')])]],
    ['a direction of a bare bang after a space', [b('action', ' !')]],
    ['a cue led by white space', [b('character', ' ]'), b('dialogue', 'Hi.')]],
    ['speech led by white space', [b('character', 'MARA'), b('dialogue', ' x')]],
    ['a heading that is a dot', [b('sceneHeading', '.')]],
    ['a cue with no name', [b('character', undefined, { extension: '(V.O.)' }), b('dialogue', 'Hi.')]],
    ['a direction led by two spaces and a line separator', [b('action', 'x\n  \u2028y')]],
    ['a "/" ending an emphasised run', [b('action', [text('/', 'em', 'underline')])]],
    ['a heading ending like a scene number', [b('sceneHeading', 'INT. DECK #47#')]],
    ['a note holding the tag character beside its line breaks', [b('action', [text('a '), note('x\n\uE003\ny')])]],
  ])('%s', (_name, content) => {
    const back = parse(write(content)).doc.content;
    expect(back).toEqual(content);
  });
});

describe('touching emphasis', () => {
  // Two runs whose star delimiters would touch are parted by an empty underline pair.
  it.each<[InlineNode[], string]>([
    [[text('a', 'strong'), text('b', 'em')], '**a**__*b*'],
    [[text('a', 'em'), text('b', 'strong')], '*a*__**b**'],
    [[text('a', 'strong', 'em'), text('b', 'strong')], '**__*a*b**'],
    [[text('a', 'em'), text('b', 'strong', 'em')], '*a**b**__*'],
    [[text('a', 'strong'), text('b', 'em', 'underline')], '**a**_*b*_'],
    [[text('a', 'strong'), text(' '), text('b', 'em')], '**a** *b*'],
    [[text('a/', 'em')], '*a/__*'],
    [[text('a/'), text('b', 'strong')], 'a/__**b**'],
  ])('%j → %s', (nodes, markup) => {
    expect(serializeInline(nodes)).toBe(markup);
    const back = parse(write([b('action', nodes)])).doc.content[0]!.content;
    expect(back).toEqual(nodes);
  });

  it('leaves how existing files read alone', () => {
    // Without the parting pair the stars stay literal, as they always have.
    expect(parse('**a***b*\n').doc.content[0]!.content).toEqual([text('**a***b*')]);
  });
});

describe('what a save keeps of scripts from other tools', () => {
  const bone = (t: string): InlineNode => ({ type: 'inlineBoneyard', content: [{ type: 'text', text: t }] });
  // Each script reads as the blocks given and is written back as typed.
  it.each<[string, string, BlockNode[]]>([
    ['backslashes before no markup', 'She writes C:\\temp\\new and \\o/', [b('action', 'She writes C:\\temp\\new and \\o/')]],
    ['underscores that open nothing', 'Sign here ____ and date __/__/____ please.', [b('action', 'Sign here ____ and date __/__/____ please.')]],
    ['a name in underscores', '__init__', [b('action', '__init__')]],
    ['underscores inside a word', 'snake_case_name', [b('action', 'snake_case_name')]],
    ['stars between spaces', 'Two * three * four.', [b('action', 'Two * three * four.')]],
    ['a line of spaced stars', '* * *', [b('action', '* * *')]],
    ['single brackets', 'INT. HOUSE - NIGHT [CONTINUOUS]', [b('sceneHeading', 'INT. HOUSE - NIGHT [CONTINUOUS]')]],
    ['em inside strong', '**He is *very* angry.**', [b('action', [text('He is ', 'strong'), text('very', 'strong', 'em'), text(' angry.', 'strong')])]],
    ['em inside underline', '_She is *quite* calm._', [b('action', [text('She is ', 'underline'), text('quite', 'em', 'underline'), text(' calm.', 'underline')])]],
    ['a boneyard inside a speech', 'MARA\nI never /* really */ loved him.', [b('character', 'MARA'), b('dialogue', [text('I never '), bone(' really '), text(' loved him.')])]],
    ['a boneyard inside a direction', 'She sits. /* stands */ She waits.', [b('action', [text('She sits. '), bone(' stands '), text(' She waits.')])]],
    ['a boneyard over lines inside a direction', 'She sits. /* a\n\nb */ She waits.', [b('action', [text('She sits. '), bone(' a\n\nb '), text(' She waits.')])]],
    ['a direction opening with a boneyard over lines', '! /* a\n\nb */', [b('action', [text(' '), bone(' a\n\nb ')])]],
    ['a direction opening with a boneyard before its words', '/* stands */ She waits.', [b('action', [bone(' stands '), text(' She waits.')])]],
    ['a cue in Cyrillic capitals', 'МАРА\nПривет.', [b('character', 'МАРА'), b('dialogue', 'Привет.')]],
    ['a cue in Japanese', 'マラ\nこんにちは。', [b('character', 'マラ'), b('dialogue', 'こんにちは。')]],
    ['Cyrillic words over a line', 'Он идёт к двери.\nИ открывает её.', [b('action', 'Он идёт к двери.\nИ открывает её.')]],
    ['Greek words over a line', 'Η Μαρία μπαίνει.\nΚάθεται.', [b('action', 'Η Μαρία μπαίνει.\nΚάθεται.')]],
  ])('%s', (_name, script, content) => {
    const read = parse(script);
    expect(read.doc.content).toEqual(content);
    expect(serialize(read)).toBe(script + '\n');
  });

  it('reads section and synopsis lines with no blank line between them as one element each', () => {
    const read = parse('# ACT ONE\n## Scene 1\n= Mara arrives.');
    expect(read.doc.content).toEqual([b('act', 'ACT ONE'), b('scene', 'Scene 1'), b('synopsis', 'Mara arrives.')]);
    expect(serialize(read)).toBe('# ACT ONE\n\n## Scene 1\n\n= Mara arrives.\n');
    // A direction written over such lines stays one direction.
    expect(write([b('action', '# a\n= b')])).toBe('!# a\n= b\n');
    expect(parse('!# a\n= b\n').doc.content).toEqual([b('action', '# a\n= b')]);
  });

  it('takes a byte order mark for no text, and writes none', () => {
    const read = parse('\uFEFFTitle: The Ferry\nAuthor: A. Writer\n\nShe waits.');
    expect(read.frontMatter).toEqual({ title: 'The Ferry', authors: ['A. Writer'] });
    expect(serialize(read)).toBe('Title: The Ferry\nAuthor: A. Writer\n\nShe waits.\n');
  });

  it('reads the trailing spaces of outline and sung lines as the writer writes them', () => {
    const script = '# ACT ONE  \n\n## Scene \t\n\n= Mara arrives.  \n\nMARA\n~la la  \n~and on \n\n~alone  ';
    const first = parse(script);
    expect(first.doc.content.map((x) => textContent(x.content))).toEqual(['ACT ONE', 'Scene', 'Mara arrives.', 'MARA', 'la la\nand on', 'alone']);
    expect(parse(serialize(first))).toEqual(first);
    // A space the writer escaped is kept.
    expect(textContent(parse('# Two\\  ').doc.content[0]!.content)).toBe('Two ');
  });

  it('escapes only what would read as markup', () => {
    expect(serializeInline([text('a *b* [[c]] \\*')])).toBe('a \\*b\\* \\[[c\\]] \\\\\\*');
    expect(serializeInline([text('x '), text(' y ', 'em')])).toBe('x *\\ y *');
    expect(serializeInline([text('/'), text('*', 'strong')])).toBe('/__**\\***');
  });

  it('leaves off an underline that would stand inside a word, keeping its letters', () => {
    const back = parse(write([b('action', [text('un'), text('der', 'underline'), text('line')])])).doc.content;
    expect(back).toEqual([b('action', 'underline')]);
  });
});

describe('writing a play again after an edit', () => {
  const script = () =>
    parse(
      'INT. PIER - NIGHT\n\nShe waits /* not this */ at the end.\n\nMARA\nWAIT FOR ME.\n\nIVO ^\nNever.\n\n/* the old ending */\n\nThe tide turns.\n\nMARA\n(quietly)\nGo home.\n',
    ).doc.content;
  // Each edit keeps the untouched blocks' objects, as the editor's report does.
  it.each<[string, (blocks: BlockNode[]) => BlockNode[]]>([
    ['a word typed in a speech', (bs) => bs.map((x, i) => (i === 3 ? b('dialogue', 'He is very late.') : x))],
    ['a cue taken away, its speech left without one', (bs) => bs.filter((_, i) => i !== 2)],
    ['a boneyard inside a line put in above the others', (bs) => [b('action', [text('Rain '), ...(parse('x /* y */ z\n').doc.content[0]!.content ?? [])]), ...bs]],
    ['a direction made a cue', (bs) => bs.map((x, i) => (i === 7 ? b('character', 'THE TIDE') : x))],
    ['the same blocks in another order', (bs) => [...bs.slice(5), ...bs.slice(0, 5)]],
  ])('%s writes what the same script made anew writes', (_name, edit) => {
    const blocks = script();
    write(blocks);
    const edited = edit(blocks);
    expect(write(edited)).toBe(write(structuredClone(edited)));
  });
});

describe('text that other tools read is written back as typed', () => {
  it.each([
    ['an unclosed note, a blank line before its end', '[[ a thought\n\nthat ends here ]]\n'],
    ['an unclosed note in a speech', 'MARY\n[[ hmm\n\nShe goes ]].\n'],
    ['a stray end after a closed note', 'A [[note]] and ]] stray.\n'],
    ['cue extensions typed together', "EDWARD (V.O.)(CONT'D)\nHello.\n"],
    ['cue extensions apart', "EDWARD (V.O.) (CONT'D)\nHello.\n"],
  ])('%s', (_c, text) => {
    const script = parse(text);
    expect(serialize(script)).toBe(text);
  });

  it('still escapes brackets that would open a note', () => {
    const script = parse('Say \\[[this]] aloud.\n');
    expect(script.doc.content[0]!.content).toEqual([{ type: 'text', text: 'Say [[this]] aloud.' }]);
    expect(serialize(script)).toBe('Say \\[[this\\]] aloud.\n');
  });
});
