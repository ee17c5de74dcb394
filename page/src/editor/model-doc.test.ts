import { EditorState, type Transaction } from 'prosemirror-state';
import { describe, expect, test } from 'vitest';
import { blockFromEditor, fromEditorDoc, toEditorDoc } from '../editor-model/bridge';
import { adoptModelBlocks, EditorBlocks, modelBlock, modelDoc } from './model-doc';
import { playSchema } from '../editor-model/schema';
import { parse, type Doc } from '../fountain';

const block = (type: string, text: string) => ({ type, content: text ? [{ type: 'text', text }] : [] }) as unknown as Doc['content'][number];
const start = (): Doc => ({ type: 'doc', content: [block('sceneHeading', 'INT. PIER - NIGHT'), block('action', 'The water rises.'), block('character', 'MARA'), block('dialogue', 'Water.'), block('action', 'She goes.')] });

type Edit = (tr: Transaction) => Transaction;
const posOfBlock = (tr: Transaction, index: number) => {
  let pos = 0;
  for (let i = 0; i < index; i++) pos += tr.doc.child(i).nodeSize;
  return pos;
};

describe('modelDoc after an edit', () => {
  test.each<[string, Edit, boolean]>([
    ['a letter typed in the middle', (tr) => tr.insertText('x', posOfBlock(tr, 2) + 2), true],
    ['a block put in', (tr) => tr.insert(posOfBlock(tr, 1), playSchema.nodes.action!.create(null, playSchema.text('New.'))), true],
    ['a block taken out', (tr) => tr.delete(posOfBlock(tr, 3), posOfBlock(tr, 4)), true],
    ['the first and last blocks changed at once', (tr) => tr.insertText('A', 1).insertText('Z', tr.doc.content.size - 1), true],
    ['a block split by Enter', (tr) => tr.split(posOfBlock(tr, 1) + 5), true],
    ['everything replaced', (tr) => tr.replaceWith(0, tr.doc.content.size, playSchema.nodes.action!.create(null, playSchema.text('Only this.'))), false],
    ['a comment stretched over words', (tr) => tr.addMark(posOfBlock(tr, 1) + 1, posOfBlock(tr, 1) + 4, playSchema.marks.commentRange!.create({ id: 'c1' })), false],
  ])('%s reads as the whole conversion does', (_name, edit, shares) => {
    let state = EditorState.create({ schema: playSchema, doc: toEditorDoc(start()) });
    const before = modelDoc(state.doc);
    state = state.apply(edit(state.tr));
    const after = modelDoc(state.doc);
    expect(after).toEqual(fromEditorDoc(state.doc));
    if (shares) expect(after.content.filter((b) => before.content.includes(b)).length).toBeGreaterThan(0);
    // The next edit goes on from this one's conversion.
    state = state.apply(state.tr.insertText('q', 1));
    expect(modelDoc(state.doc)).toEqual(fromEditorDoc(state.doc));
  });
});

test('a block object that stands twice, one of them taken out, is converted once', () => {
  let state = EditorState.create({ schema: playSchema, doc: toEditorDoc(start()) });
  state = state.apply(state.tr.insert(posOfBlock(state.tr, 2), state.doc.child(1)));
  modelDoc(state.doc);
  state = state.apply(state.tr.delete(posOfBlock(state.tr, 2), posOfBlock(state.tr, 3)));
  expect(modelDoc(state.doc)).toEqual(fromEditorDoc(state.doc));
});

describe('model blocks taken from the read at a load', () => {
  const script = [
    'INT. PIER - NIGHT #12#',
    '## The second',
    'The water *rises* and **falls**, _under_ the ***boards***.',
    'MARA',
    'Water.',
    'McCLANE',
    'Mine.',
    'MARA (V.O.)',
    'Far off.',
    'IVO ^',
    'Near.',
    '@the captain',
    '(softly)',
    'Two lines\nof it.',
    'A note [[check this]] here.',
    '> THE END <',
    '~A sung line',
    '===',
    '/* cut */',
    'CUT TO:',
    '= A summary',
  ].join('\n\n');

  test('give every line the model block the bridge would make of it, and most lines are taken as read', () => {
    const read = parse(script).doc;
    const editor = toEditorDoc(read);
    adoptModelBlocks(editor, read);
    let taken = 0;
    editor.forEach((node, _pos, i) => {
      expect(modelBlock(node), `block ${i}`).toEqual(blockFromEditor(node));
      if (modelBlock(node) === read.content[i]) taken++;
    });
    expect(taken).toBeGreaterThan(read.content.length / 2);
  });

  // Lines the reader may never make, but a document handed in may hold.
  const text = (t: string, ...marks: string[]) => (marks.length ? { type: 'text', text: t, marks: marks.map((type) => ({ type })) } : { type: 'text', text: t });
  const made = (type: string, ...content: object[]) => ({ type, content }) as unknown as Doc['content'][number];
  const odd: [string, Doc['content'][number]][] = [
    ['runs of the same marks, which the editor joins', made('action', text('a', 'em'), text('b', 'em'))],
    ['marks out of the editor order', made('action', text('a', 'underline', 'strong'))],
    ['the same mark twice', made('action', text('a', 'em', 'em'))],
    ['an empty run', made('dialogue', text('Hi'), text(''))],
    ['an empty list of marks', made('action', { type: 'text', text: 'a', marks: [] })],
    ['no runs at all', made('action')],
    ['no content', { type: 'action' } as Doc['content'][number]],
    ['a cue in small letters', made('character', text('Mara'))],
    ['a cue with its extension in its text', made('character', text('MARA (V.O.)'))],
    ['a cue of two runs', made('character', text('MA'), text('RA', 'em'))],
    ['a line break in a run', made('action', text('one\ntwo'))],
    ['a page break', { type: 'pageBreak' } as Doc['content'][number]],
    ['omitted words', made('boneyard', text('cut'))],
  ];

  test.each<[string, () => Doc]>([
    ['the read of a script', () => parse(script).doc],
    ['a script with a comment on a stretch of words', () => parse('She pauses [[{]]at the door[[}]][[Robin: too long?]] and turns.\n\nMARA\nOne.\n').doc],
    ...odd.map(([name, b]): [string, () => Doc] => [name, () => ({ type: 'doc', content: [block('action', 'Before.'), b, block('action', 'After.')] })]),
  ])('are those of the bridge and of adoption, in one pass: %s', (_name, make) => {
    const read = make();
    const slow = toEditorDoc(read);
    adoptModelBlocks(slow, read);
    const fast = playSchema.topNodeType.create(null, EditorBlocks.load(read).nodes());
    expect(fast.eq(slow)).toBe(true);
    fast.forEach((node, _pos, i) => {
      expect(modelBlock(node), `block ${i}`).toEqual(blockFromEditor(node));
      expect(modelBlock(node) === read.content[i], `block ${i} taken as read`).toBe(modelBlock(slow.child(i)) === read.content[i]);
    });
  });
});
