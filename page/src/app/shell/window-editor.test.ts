// @vitest-environment jsdom
import { EditorState, TextSelection } from 'prosemirror-state';
import { EditorView } from 'prosemirror-view';
import { afterEach, describe, expect, test, vi } from 'vitest';
import { commentsState, fromEditorDoc, playSchema, setSpeller, spellState, surfacePlugins, toEditorDoc } from '../../editor';
import { mountEditor, press, unmountEditors } from '../../editor/test-support/view';
import { parse } from '../../fountain';
import { createSpeller } from '../../spell/speller';
import { realLexicon } from '../../spell/test-support/lexicons';
import { handleEditorAction } from './keyboard/menu-actions';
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

describe('the menu bar’s script items do what their keys do', () => {
  const US = createSpeller(realLexicon('en-US'), ['Mara']);
  afterEach(() => {
    unmountEditors();
    vi.unstubAllGlobals();
  });

  // The spell check runs when the page is idle; here it runs when the test says.
  function twin(text: string, select: (view: EditorView) => void) {
    const idle: (() => void)[] = [];
    vi.stubGlobal('requestIdleCallback', (fn: () => void) => idle.push(fn));
    vi.stubGlobal('cancelIdleCallback', () => undefined);
    const one = () => {
      const view = mountEditor(null, surfacePlugins({ keyStyle: 'pc', announce: () => undefined }));
      const editor = surfaceEditor(view);
      editor.load(parse(text).doc);
      setSpeller(US)(view.state, view.dispatch);
      for (let i = 0; i < 1000 && idle.length; i++) idle.shift()!();
      select(view);
      return { view, editor };
    };
    return { key: one(), menu: one() };
  }
  const seen = (view: EditorView) => ({
    doc: fromEditorDoc(view.state.doc),
    selection: [view.state.selection.from, view.state.selection.to],
    misspelling: spellState(view.state)?.menu?.word ?? null,
    composing: commentsState(view.state)?.storage.composing ?? false,
  });

  test.each([
    ['spelling-next', 'Mod-;', 'Mara finds teh key.\n', (v: EditorView) => v.dispatch(v.state.tr.setSelection(TextSelection.create(v.state.doc, 1)))],
    ['comment', 'Ctrl-m', 'Mara finds the key.\n', (v: EditorView) => v.dispatch(v.state.tr.setSelection(TextSelection.create(v.state.doc, 1, 5)))],
  ] as const)('%s as %s', async (id, chord, text, select) => {
    const { key, menu } = twin(text, select);
    const before = seen(key.view);
    expect(press(key.view, chord)).toBe(true);
    expect(handleEditorAction(menu.editor, id)).toBe(true);
    await Promise.resolve();
    expect(seen(key.view)).not.toEqual(before);
    expect(seen(menu.view)).toEqual(seen(key.view));
    expect(menu.view.hasFocus()).toBe(true);
  });
});
