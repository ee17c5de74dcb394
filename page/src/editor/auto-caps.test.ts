// @vitest-environment jsdom
import { EditorState, TextSelection, type Transaction } from 'prosemirror-state';
import { afterEach, describe, expect, it } from 'vitest';
import type { BlockNode, Doc } from '../fountain';
import { autoCaps } from './auto-caps';
import { toEditorDoc } from '../editor-model/bridge';
import { changedRanges } from './changed-ranges';
import { LOAD_META } from './history';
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
    ['two changes far apart in one transaction: both floored, nothing between', (s) => s.tr.insertText('…', startOf(s, 3) + 1).insertText('…', startOf(s, 0) + 1), ['...cut to:', 'She waits… and waits.', 'MARA', '...Now.', 'old… cut']],
    ['a letter typed in a transition the file gave in lower case keeps its case', (s) => s.tr.insertText('x', startOf(s, 0) + 1), ['xcut to:', 'She waits… and waits.', 'MARA', 'Now.', 'old… cut']],
  ])('%s', (_what, change, want) => {
    const s = state();
    expect(texts(s.apply(change(s)))).toEqual(want);
  });

  it.each<[string, BlockNode[], (s: EditorState) => Transaction, string[]]>([
    ['a scene the file gave in mixed case, typed in', [b('scene', 'Scene 1')], (s) => s.tr.insertText('2', s.doc.child(0).nodeSize - 1), ['Scene 12']],
    ['an act in capitals, typed in', [b('act', 'ACT ONE')], (s) => s.tr.insertText(' two', s.doc.child(0).nodeSize - 1), ['ACT ONE TWO']],
    ['a new scene typed under a mixed-case one', [b('scene', 'Scene 1')], (s) => s.tr.insert(s.doc.content.size, playSchema.nodes.scene.create(null, playSchema.text('the pier'))), ['Scene 1', 'THE PIER']],
    ['a mixed-case line made an act', [b('action', 'Act two')], (s) => s.tr.setNodeMarkup(0, playSchema.nodes.act), ['ACT TWO']],
  ])('%s', (_what, blocks, change, want) => {
    const s = state(blocks);
    expect(texts(s.apply(change(s)))).toEqual(want);
  });

  it('types no capitals into a script being put in', () => {
    const s = state([b('action', '')]);
    const loaded = toEditorDoc({ type: 'doc', content: [b('act', 'Act One'), b('scene', 'Scene 1'), b('transition', 'cut to:')] } as Doc);
    const tr = s.tr.replaceWith(0, s.doc.content.size, loaded.content).setMeta(LOAD_META, true);
    expect(texts(s.apply(tr))).toEqual(['Act One', 'Scene 1', 'cut to:']);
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
