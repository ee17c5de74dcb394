// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { block, doc } from '../layout/fixtures';
import { CARET_BLOCK_CLASS, caretBlock } from './caret-block';
import { elementEntry } from './element-entry';
import { caretIn, mountEditor, press, typeText, unmountEditors } from './test-support/view';
import { TextSelection } from 'prosemirror-state';

afterEach(unmountEditors);

const marked = (view: ReturnType<typeof mountEditor>) => [...view.dom.querySelectorAll(`.${CARET_BLOCK_CLASS}`)].map((b) => b.textContent);

describe('the blocks the caret stands in', () => {
  it('are marked in the same update that puts the caret there, a block Enter just made included', () => {
    const view = mountEditor(doc(block('action', 'The water rises.'), block('character', 'MARA'), block('dialogue', 'Water.')), [...elementEntry({ keyStyle: 'pc' }).keys, caretBlock()]);
    caretIn(view, 2);
    expect(marked(view)).toEqual(['Water.']);
    press(view, 'Enter');
    // The new, empty block holds the caret and is marked before any frame is drawn.
    const blocks = [...view.dom.children];
    expect(blocks).toHaveLength(4);
    expect(blocks[3]!.classList.contains(CARET_BLOCK_CLASS)).toBe(true);
    expect(blocks[2]!.classList.contains(CARET_BLOCK_CLASS)).toBe(false);
    typeText(view, 'Ivo');
    expect(marked(view)).toEqual(['Ivo']);
  });

  it('marks both ends of a selection across blocks, and each block once', () => {
    const view = mountEditor(doc(block('action', 'One.'), block('action', 'Two.'), block('action', 'Three.')), [caretBlock()]);
    const d = view.state.doc;
    const end = d.child(0).nodeSize + d.child(1).nodeSize + 3;
    view.dispatch(view.state.tr.setSelection(TextSelection.create(d, 2, end)));
    expect(marked(view)).toEqual(['One.', 'Three.']);
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, 2, 4)));
    expect(marked(view)).toEqual(['One.']);
  });

  // The marks are carried through an edit rather than made anew: each edit here moves, grows,
  // shrinks or replaces the caret's block, and only that block may be marked after it.
  it.each([
    ['typing into it', (v: ReturnType<typeof mountEditor>) => typeText(v, ' and falls')],
    ['a block before it deleted', (v: ReturnType<typeof mountEditor>) => v.dispatch(v.state.tr.delete(0, v.state.doc.child(0).nodeSize))],
    ['words put in before it', (v: ReturnType<typeof mountEditor>) => v.dispatch(v.state.tr.insertText('Dusk. ', 1))],
    ['joined to the block before', (v: ReturnType<typeof mountEditor>) => (caretIn(v, 1, 0), press(v, 'Backspace'))],
    ['its element changed', (v: ReturnType<typeof mountEditor>) => v.dispatch(v.state.tr.setNodeMarkup(v.state.doc.child(0).nodeSize, v.state.schema.nodes.action))],
  ])('stay on the caret\'s block after %s', (_name, edit) => {
    const view = mountEditor(doc(block('action', 'Night.'), block('dialogue', 'The water rises.'), block('action', 'Gone.')), [caretBlock()]);
    caretIn(view, 1);
    edit(view);
    const { $head } = view.state.selection;
    expect(marked(view)).toEqual([$head.node(1).textContent]);
    expect(view.dom.querySelectorAll(`.${CARET_BLOCK_CLASS}`)).toHaveLength(1);
  });
});
