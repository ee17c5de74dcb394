import { describe, expect, it } from 'vitest';
import type { BlockNode, ParsedScript } from './document';
import { writeKept } from './kept-text';
import { parse } from './parse';
import { serialize } from './serialize';

// A file another program wrote: mixed-case sections, a song straight under a parenthetical,
// doubled blank lines, a title page without a cast list.
const FOREIGN = [
  'Title: The Harbour Clock',
  'Author: Ada Quill',
  '',
  '# Act One',
  '',
  '## Scene 1',
  '',
  '',
  'The quay at dawn.',
  '',
  'NELL',
  '(softly)',
  '~The tide goes out',
  '~the tide comes in',
  '',
  'TOM',
  'Again?',
  '',
  '## Scene 2',
  '',
  'Night.',
  '',
].join('\n');

/** The script with the block holding `from` given `to` instead. */
function edited(script: ParsedScript, from: string, to: string): ParsedScript {
  const content = script.doc.content.map((block): BlockNode => {
    const text = block.content?.[0];
    return text?.type === 'text' && text.text.includes(from) ? { ...block, content: [{ type: 'text', text: text.text.replace(from, to) }] } : block;
  });
  return { ...script, doc: { ...script.doc, content } };
}

const changedLines = (a: string, b: string) => {
  const x = a.split('\n');
  const y = b.split('\n');
  expect(y.length).toBe(x.length);
  return x.flatMap((line, i) => (line === y[i] ? [] : [[line, y[i]]]));
};

describe('a save keeps the file as the writer wrote it', () => {
  it('gives back the same bytes when nothing was edited', () => {
    expect(serialize(parse(FOREIGN))).not.toBe(FOREIGN);
    expect(writeKept(FOREIGN, parse(FOREIGN))).toBe(FOREIGN);
  });

  it.each<[string, string, string, string[][]]>([
    ['a word typed in a speech', 'Again?', 'Again? Really?', [['Again?', 'Again? Really?']]],
    ['a word typed in a stage direction', 'The quay at dawn.', 'The quay at dawn, grey.', [['The quay at dawn.', 'The quay at dawn, grey.']]],
    ['a mixed-case section renamed keeps its case', 'Scene 2', 'Scene Two', [['## Scene 2', '## Scene Two']]],
  ])('%s changes that line alone', (_what, from, to, lines) => {
    const out = writeKept(FOREIGN, edited(parse(FOREIGN), from, to));
    expect(changedLines(FOREIGN, out)).toEqual(lines);
    expect(parse(out)).toEqual(edited(parse(FOREIGN), from, to));
  });

  it('writes what the canonical form needs for the edit to read back, and only there', () => {
    // A stage direction put in capitals would read as a cue's line: it is forced.
    const out = writeKept(FOREIGN, edited(parse(FOREIGN), 'Night.', 'NIGHT'));
    expect(changedLines(FOREIGN, out)).toEqual([['Night.', '!NIGHT']]);
  });

  it('adds a cast list to the title page without touching the body', () => {
    const script = parse(FOREIGN);
    const out = writeKept(FOREIGN, { ...script, frontMatter: { ...script.frontMatter, characters: [{ name: 'NELL' }] } });
    expect(out).toBe(FOREIGN.replace('Author: Ada Quill\n', 'Author: Ada Quill\nCharacters:\n    NELL\n'));
  });

  it.each<[string, string]>([
    ['CR LF line ends', FOREIGN.replace(/\n/g, '\r\n')],
    ['no line feed at the end', FOREIGN.replace(/\n$/, '')],
  ])('keeps %s', (_what, disk) => {
    const out = writeKept(disk, edited(parse(disk), 'Again?', 'Again? Really?'));
    expect(out).toBe(disk.replace('Again?', 'Again? Really?'));
  });

  it('writes an unreadable merge in the canonical form', () => {
    // Everything differs from the canonical form at once: what is written must still read as the page.
    const disk = 'INT. HOUSE\n\n\n\nMARA\n  \n\n\nHi.\n';
    const script = edited(parse(disk), 'Hi.', 'Hello.');
    expect(parse(writeKept(disk, script))).toEqual(script);
  });
});
