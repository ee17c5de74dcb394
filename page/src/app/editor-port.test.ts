// @vitest-environment jsdom
import { EditorState } from 'prosemirror-state';
import { EditorView } from 'prosemirror-view';
import { afterEach, describe, expect, it } from 'vitest';
import { extractScenes, moveSceneInDoc } from '../fountain';
import { fromEditorDoc, playPlugins, playSchema, toEditorDoc, undo } from '../editor';
import { editorPort } from './editor-port';
import { A, B, harness } from './test-support/script-harness';

const views: EditorView[] = [];
afterEach(() => {
  for (const v of views.splice(0)) v.destroy();
  document.body.replaceChildren();
});

async function withEditor(readOnly = false) {
  const h = await harness({ open: false, readOnly });
  const place = document.createElement('div');
  document.body.append(place);
  const state = EditorState.create({ schema: playSchema, doc: toEditorDoc({ type: 'doc', content: [] }), plugins: playPlugins({ keyStyle: 'pc' }) });
  const box: { port?: ReturnType<typeof editorPort> } = {};
  const view = new EditorView(place, { state, dispatchTransaction: (tr) => box.port!.dispatch(tr) });
  views.push(view);
  const port = editorPort(view, { onChange: (doc) => h.session.onEditorChange(doc) });
  box.port = port;
  h.session.onEditorReady(port);
  await h.session.openScript(A);
  return { ...h, view, port };
}

describe('the session on the real editor', () => {
  it('leaves undo nothing to take back right after an open, and a typed word is an edit', async () => {
    const h = await withEditor();
    const loaded = h.view.state.doc;
    expect(undo(h.view.state, h.view.dispatch)).toBe(false);
    await h.session.openScript(B);
    expect(undo(h.view.state, h.view.dispatch)).toBe(false);
    expect(h.view.state.doc.eq(loaded)).toBe(false);
    expect(h.session.status).toBe('saved');
    h.view.dispatch(h.view.state.tr.insertText('Typed. ', 1));
    expect([h.session.status, h.session.currentScriptText().includes('Typed.')]).toEqual(['dirty', true]);
  });

  it('makes the editor not editable in a play from a newer app', async () => {
    const h = await withEditor(true);
    expect(h.view.editable).toBe(false);
    expect((await withEditor()).view.editable).toBe(true);
  });

  it('puts a moved scene onto a page typed on meanwhile: the caret stays, and undo takes back only the typing', async () => {
    const h = await withEditor();
    const headings = () => extractScenes(fromEditorDoc(h.view.state.doc)).map((s) => s.heading);
    const before = headings();
    h.view.dispatch(h.view.state.tr.insertText('Typed. ', 1));
    const caret = h.view.state.selection.head;
    const moved = moveSceneInDoc(fromEditorDoc(h.view.state.doc), 0, before.length - 1);
    const shown = h.port.rebase!(moved);
    expect(extractScenes(shown).map((s) => s.heading)).toEqual([...before.slice(1), before[0]]);
    expect(h.view.state.doc.textBetween(caret - 7, caret).toLowerCase()).toBe('typed. ');
    expect(h.view.state.selection.head).toBe(caret);
    expect(undo(h.view.state, h.view.dispatch)).toBe(true);
    expect(headings()).toEqual([...before.slice(1), before[0]]);
    expect(h.view.state.doc.textContent.toLowerCase()).not.toContain('typed.');
  });
});
