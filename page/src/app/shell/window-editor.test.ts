// @vitest-environment jsdom
import { EditorState, TextSelection } from 'prosemirror-state';
import { EditorView } from 'prosemirror-view';
import { describe, expect, test } from 'vitest';
import { fromEditorDoc, playSchema, surfacePlugins, toEditorDoc } from '../../editor';
import { parse } from '../../fountain';
import { surfaceEditor } from './window-editor';

function made() {
  const view = new EditorView(document.createElement('div'), {
    state: EditorState.create({ schema: playSchema, doc: toEditorDoc({ type: 'doc', content: [] }), plugins: surfacePlugins({ keyStyle: 'pc', announce: () => undefined }) }),
  });
  const editor = surfaceEditor(view);
  const heard: number[] = [];
  editor.onSelectionChange((pos) => heard.push(pos));
  return { view, editor, heard };
}

describe('the surface editor as the session and the menus reach it', () => {
  test('the caret’s moves are heard; a load is not, and leaves nothing to undo', () => {
    const { view, editor, heard } = made();
    editor.load(parse('INT. JETTY - NIGHT\n\nMara waits.\n').doc);
    expect(heard).toEqual([]);
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, 3)));
    view.dispatch(view.state.tr.insertText('x'));
    expect(heard).toEqual([3, 4]);
    editor.undo();
    editor.undo();
    expect(fromEditorDoc(view.state.doc).content.map((b) => b.type)).toEqual(['sceneHeading', 'action']);
    editor.release();
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, 2)));
    expect(heard).toHaveLength(3);
  });

  test('the menu bar’s element and break commands act on the caret’s block', () => {
    const { view, editor } = made();
    editor.load(parse('Mara waits.\n').doc);
    editor.focusAt(0, true);
    editor.setElement('character');
    expect(view.state.doc.child(0).type.name).toBe('character');
    editor.pageBreak();
    expect(fromEditorDoc(view.state.doc).content.some((b) => b.type === 'pageBreak')).toBe(true);
  });
});
