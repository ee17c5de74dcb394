import fc from 'fast-check';
import type { Node as PMNode } from 'prosemirror-model';
import { EditorState, TextSelection, type Transaction } from 'prosemirror-state';
import { describe, expect, it } from 'vitest';
import { playSchema } from '../editor-model/schema';
import {
  blockPos,
  cueFixTr,
  emphasisTr,
  endLineTr,
  exchangeTr,
  lineBreakTr,
  nameTr,
  pageBreakAtEndTr,
  retypeTr,
  speakTr,
  speechTr,
} from './perform';

const n = playSchema.nodes;
type Spec = [string, string?];

// A line break in the text is the editor's own line break node.
function inline(text: string): PMNode[] {
  const out: PMNode[] = [];
  text.split('\n').forEach((part, i) => {
    if (i > 0) out.push(n.lineBreak.create());
    if (part) out.push(playSchema.text(part));
  });
  return out;
}

function state(blocks: Spec[], caretBlock = blocks.length - 1): EditorState {
  const doc = n.doc.create(
    null,
    blocks.map(([type, text]) => (type === 'pageBreak' ? n.pageBreak.create() : n[type]!.create(null, inline(text ?? '')))),
  );
  const s = EditorState.create({ doc });
  const at = blockPos(s, caretBlock);
  if (at === null || !doc.child(caretBlock).isTextblock) return s;
  return s.apply(s.tr.setSelection(TextSelection.create(doc, at + 1)));
}
const shape = (doc: PMNode): Spec[] => {
  const out: Spec[] = [];
  doc.forEach((b) => out.push(b.type === n.pageBreak ? ['pageBreak'] : [b.type.name, b.textBetween(0, b.content.size, '\n', '\n')]));
  return out;
};
const caretBlockOf = (tr: Transaction) => tr.doc.resolve(tr.selection.head).index(0);

describe('the step edits', () => {
  it('make a name of the last line when it reads as one, and add one after a sentence', () => {
    const named = nameTr(state([['action', 'mara']]), 'MARA');
    expect(shape(named.doc)).toEqual([['character', 'MARA'], ['dialogue', '']]);
    expect(caretBlockOf(named)).toBe(1);
    expect(shape(nameTr(state([['action', 'It rains.']]), 'MARA').doc)).toEqual([['action', 'It rains.'], ['character', 'MARA'], ['dialogue', '']]);
  });

  it('write a first line only into an empty speech and move on as Return does', () => {
    const kept = speakTr(state([['character', 'MARA'], ['dialogue', 'Hello.']]), "You're early.", true)!;
    expect(shape(kept.doc)).toEqual([['character', 'MARA'], ['dialogue', 'Hello.'], ['action', '']]);
    expect(caretBlockOf(kept)).toBe(2);
    const said = speakTr(state([['character', 'IVO'], ['action', '']]), 'Hi.', false)!;
    expect(shape(said.doc)).toEqual([['character', 'IVO'], ['dialogue', 'Hi.']]);
    expect(speechTr(state([['action', 'Rain.']]))).toBeNull();
  });

  it('put the exchange in place of the seed\'s empty last line', () => {
    const seed = state([['scene', 'SCENE 1'], ['action', '']]);
    expect(shape(exchangeTr(seed).doc)).toEqual([
      ['scene', 'SCENE 1'],
      ['character', 'MARA'],
      ['dialogue', "You're early."],
      ['character', 'IVO'],
      ['dialogue', "I was hoping you wouldn't notice."],
    ]);
  });

  it('bold the first word of the first speech once', () => {
    const s = state([['character', 'MARA'], ['dialogue', '  You are early.']]);
    const once = s.apply(emphasisTr(s)!);
    const marked: string[] = [];
    once.doc.child(1).forEach((c) => c.marks.length && marked.push(c.text!));
    expect(marked).toEqual(['  You']);
    const twice = once.apply(emphasisTr(once)!);
    expect(twice.doc.eq(once.doc)).toBe(true);
  });

  it('add a line break to the first speech even when another follows', () => {
    const s = state([['character', 'A'], ['dialogue', 'One.'], ['character', 'B'], ['dialogue', 'Two.']]);
    expect(shape(lineBreakTr(s)!.doc)[1]).toEqual(['dialogue', 'One.\nCome in.']);
  });

  it('put the page break after the last line, an empty line after it', () => {
    const tr = pageBreakAtEndTr(state([['action', 'Rain.'], ['action', 'More rain.']], 0))!;
    expect(shape(tr.doc)).toEqual([['action', 'Rain.'], ['action', 'More rain.'], ['pageBreak'], ['action', '']]);
    expect(caretBlockOf(tr)).toBe(3);
  });

  it('fix a name typed as a stage direction, and a line of the wrong type', () => {
    const fixed = cueFixTr(state([['action', ' mara '], ['action', '']]), 0)!;
    expect(shape(fixed.doc)).toEqual([['character', 'MARA'], ['dialogue', '']]);
    expect(shape(retypeTr(state([['action', 'MARA']]), 0, 'character')!.doc)).toEqual([['character', 'MARA']]);
    expect(retypeTr(state([['pageBreak'], ['action', '']]), 0, 'character')).toBeNull();
    expect(cueFixTr(state([['action', '']]), 4)).toBeNull();
    expect(shape(endLineTr(state([['character', 'A'], ['dialogue', '']])).doc)).toEqual([['character', 'A'], ['dialogue', ''], ['action', '']]);
  });
});

// The words of a document, case aside (a name's capitals are a conversion, not a new word).
function words(doc: PMNode): Map<string, number> {
  const out = new Map<string, number>();
  doc.forEach((b) => {
    for (const w of b.textBetween(0, b.content.size, '\n', '\n').toLowerCase().split(/\s+/u)) if (w) out.set(w, (out.get(w) ?? 0) + 1);
  });
  return out;
}
const contained = (before: Map<string, number>, after: Map<string, number>) => [...before].every(([w, c]) => (after.get(w) ?? 0) >= c);

describe('every automatic edit', () => {
  const TYPES = ['action', 'character', 'dialogue', 'parenthetical', 'sceneHeading', 'transition', 'scene', 'pageBreak'];
  const TEXTS = ['', ' ', 'mara', 'MARA', 'Ivo', 'It rains.', 'DR. WHO', 'a b c d', '  two  words ', "You're early.", 'x\ny', 'Come in.'];
  const blockArb = fc.tuple(fc.constantFrom(...TYPES), fc.constantFrom(...TEXTS)).map(([t, x]): Spec => (t === 'pageBreak' ? ['pageBreak'] : [t, x]));
  const edits: [string, (s: EditorState, i: number) => Transaction | null][] = [
    ['endLineTr', (s) => endLineTr(s)],
    ['endLineTr character', (s) => endLineTr(s, 'character')],
    ['speechTr', (s) => speechTr(s)],
    ['nameTr', (s) => nameTr(s, 'MARA')],
    ['speakTr finished', (s) => speakTr(s, "You're early.", true)],
    ['speakTr', (s) => speakTr(s, "I was hoping you wouldn't notice.", false)],
    ['exchangeTr', (s) => exchangeTr(s)],
    ['emphasisTr', (s) => emphasisTr(s)],
    ['lineBreakTr', (s) => lineBreakTr(s)],
    ['pageBreakAtEndTr', (s) => pageBreakAtEndTr(s)],
    ['cueFixTr', (s, i) => cueFixTr(s, i)],
    ['retype character', (s, i) => retypeTr(s, i, 'character')],
    ['retype dialogue', (s, i) => retypeTr(s, i, 'dialogue')],
  ];

  it('adds or converts and never removes a word', () => {
    fc.assert(
      fc.property(fc.array(blockArb, { minLength: 1, maxLength: 8 }), fc.nat(), fc.nat(), (blocks, caret, index) => {
        const s = state(blocks, caret % blocks.length);
        for (const [name, edit] of edits) {
          const tr = edit(s, index % (blocks.length + 1));
          if (!tr) continue;
          tr.doc.check();
          if (!contained(words(s.doc), words(tr.doc))) throw new Error(`${name} removed words from ${JSON.stringify(blocks)}`);
        }
      }),
      { numRuns: 300 },
    );
  });
});
