import { describe, expect, it } from 'vitest';
import type { BlockNode, Doc } from '../../fountain';
import { takeTheirs } from './script-caret';

const block = (type: BlockNode['type'], text: string): BlockNode => (text ? { type, content: [{ type: 'text', text }] } : { type });
const doc = (...content: BlockNode[]): Doc => ({ type: 'doc', content });
const words = (d: Doc) => d.content.map((b) => `${b.type}: ${(b.content ?? []).map((n) => ('text' in n ? n.text : '')).join('')}`);

const tide = block('action', 'The tide line.');
const cue = block('character', 'MARGUERITE');
const onDisk = doc(tide, cue, block('dialogue', 'Not since the'));

describe('another version taken into a script the writer is at', () => {
  it.each([
    // The editor holds what the file does not keep: a space just typed, an empty line just made.
    ['a space typed at the end of the speech', doc(tide, cue, block('dialogue', 'Not since the ')), 2, 14],
    ['an empty line just made under the speech', doc(tide, cue, block('dialogue', 'Not since the'), block('action', '')), 3, 0],
  ])('keeps %s when a line above is rewritten, and an append lands below it', (_, mine, caretBlock, offset) => {
    const rewritten = doc(block('action', 'The tide line, rewritten.'), cue, block('dialogue', 'Not since the'));
    let taken = takeTheirs(mine, onDisk, rewritten, { block: caretBlock, offset });
    expect(words(taken.doc)).toEqual([...words(rewritten).slice(0, 1), ...words(mine).slice(1)]);
    expect(taken.caret).toEqual({ block: caretBlock, offset });

    const appended = doc(tide, cue, block('dialogue', 'Not since the'), block('action', 'Gulls over the flats.'));
    taken = takeTheirs(mine, onDisk, appended, { block: caretBlock, offset });
    expect(words(taken.doc)).toEqual([...words(mine), 'action: Gulls over the flats.']);
    expect(taken.caret).toEqual({ block: caretBlock, offset });
  });

  it('takes the other version whole when the editor is not what the file held, the caret found by its words', () => {
    const mine = doc(block('action', 'Something else.'), cue, block('dialogue', 'Not since the'));
    const theirs = doc(block('action', 'New.'), tide, cue, block('dialogue', 'Not since the'));
    const taken = takeTheirs(mine, onDisk, theirs, { block: 2, offset: 5 });
    expect(taken.doc).toBe(theirs);
    expect(taken.caret).toEqual({ block: 3, offset: 5, exact: true });
  });

  it('puts the caret at the end of what replaced its own words', () => {
    const theirs = doc(tide, cue, block('dialogue', 'Never, said the other device.'));
    const taken = takeTheirs(onDisk, onDisk, theirs, { block: 2, offset: 4 });
    expect(words(taken.doc)).toEqual(words(theirs));
    expect(taken.caret).toMatchObject({ block: 2, exact: false });
  });
});
