// @vitest-environment jsdom
import { EditorState, TextSelection, type Transaction } from 'prosemirror-state';
import { afterEach, describe, expect, it } from 'vitest';
import type { BlockNode, Doc } from '../fountain';
import { autoCaps } from './auto-caps';
import { toEditorDoc } from '../editor-model/bridge';
import { changedRanges } from './changed-ranges';
import { ellipsisFloor } from './ellipsis';
import { playSchema } from '../editor-model/schema';
import { unmountEditors } from './test-support/view';

afterEach(unmountEditors);

const b = (type: string, text = '', attrs?: Record<string, unknown>): BlockNode =>
  ({ type, ...(text ? { content: [{ type: 'text', text }] } : {}), ...(attrs ? { attrs } : {}) }) as BlockNode;

// The script as a file gave it, never walked by a transaction: what a keystroke may touch shows.
const SCRIPT: BlockNode[] = [b('transition', 'cut to:'), b('action', 'She waits… and waits.'), b('character', 'MARA'), b('dialogue', 'Now.'), b('boneyard', 'old… cut')];

function state(blocks = SCRIPT) {
  return EditorState.create({ schema: playSchema, doc: toEditorDoc({ type: 'doc', content: blocks } as Doc), plugins: [ellipsisFloor(), autoCaps()] });
}

const startOf = (s: EditorState, index: number) => {
  let pos = 0;
  for (let i = 0; i < index; i++) pos += s.doc.child(i).nodeSize;
  return pos;
};

const texts = (s: EditorState) => {
  const out: string[] = [];
  s.doc.forEach((n) => out.push(n.textContent));
  return out;
};

describe('capitals and the ellipsis floor look only where the words changed', () => {
  // [what, the change, the blocks' texts after]
  it.each<[string, (s: EditorState) => Transaction, string[]]>([
    ['a letter typed in the dialogue leaves the other blocks alone', (s) => s.tr.insertText('!', startOf(s, 3) + 5), ['cut to:', 'She waits… and waits.', 'MARA', 'Now.!', 'old… cut']],
    ['a letter typed in the cue is capitalised', (s) => s.tr.insertText('h', startOf(s, 2) + 5), ['cut to:', 'She waits… and waits.', 'MARAH', 'Now.', 'old… cut']],
    ['a letter typed at the end of the action floors its glyph', (s) => s.tr.insertText('!', startOf(s, 2) - 1), ['cut to:', 'She waits... and waits.!', 'MARA', 'Now.', 'old… cut']],
    ['a block turned into a transition upper-cases it', (s) => s.tr.setNodeMarkup(startOf(s, 1), playSchema.nodes.transition), ['cut to:', 'SHE WAITS... AND WAITS.', 'MARA', 'Now.', 'old… cut']],
    ['a dialogue joined onto the cue before it is capitalised with it', (s) => s.tr.join(startOf(s, 3)), ['cut to:', 'She waits… and waits.', 'MARANOW.', 'old… cut']],
    ['a typed glyph in boneyard stays', (s) => s.tr.insertText('…', startOf(s, 4) + 1), ['cut to:', 'She waits… and waits.', 'MARA', 'Now.', '…old… cut']],
    ['two changes far apart in one transaction: both floored, nothing between', (s) => s.tr.insertText('…', startOf(s, 3) + 1).insertText('…', startOf(s, 0) + 1), ['...CUT TO:', 'She waits… and waits.', 'MARA', '...Now.', 'old… cut']],
  ])('%s', (_what, change, want) => {
    const s = state();
    expect(texts(s.apply(change(s)))).toEqual(want);
  });

  it('maps each step to the final document, through every transaction of the dispatch', () => {
    const s = state([b('action', 'abc'), b('action', 'def')]);
    const first = s.tr.insertText('XY', 1);
    const after = s.apply(first);
    const second = after.tr.insertText('Z', after.doc.content.size - 1);
    // The first insertion at 1..3, the second at the end of the second block, after the first moved it.
    expect(changedRanges([first, second])).toEqual([
      { from: 1, to: 3 },
      { from: 11, to: 12 },
    ]);
    expect(changedRanges([s.tr.setSelection(TextSelection.create(s.doc, 2))])).toEqual([]);
  });
});
