// @vitest-environment jsdom
import { joinForward } from 'prosemirror-commands';
import { EditorState, TextSelection } from 'prosemirror-state';
import { EditorView } from 'prosemirror-view';
import { afterEach, describe, expect, it } from 'vitest';
import { extractScenes, moveSceneInDoc, parse, serialize } from '../../fountain';
import { findPlugins, findStorage, fromEditorDoc, loadPending, openFind, playPlugins, playSchema, setFindQuery, toEditorDoc, undo, wholeModel } from '../../editor';
import { press } from '../../editor/test-support/view';
import { editorPort } from './editor-port';
import { A, B, harness, until } from './test-support/script-harness';

const views: EditorView[] = [];
afterEach(() => {
  for (const v of views.splice(0)) v.destroy();
  document.body.replaceChildren();
});

// The real editor on the session's port, opened on script A; `edits` counts what it reported.
async function withEditor(opts: { readOnly?: boolean; text?: string } = {}) {
  const { text } = opts;
  const h = await harness({ open: false, readOnly: opts.readOnly ?? false, ...(text ? { beforeOpen: async (hooks) => void hooks.mockExternalChange!(A.path, text) } : {}) });
  const place = document.createElement('div');
  document.body.append(place);
  const state = EditorState.create({ schema: playSchema, doc: toEditorDoc({ type: 'doc', content: [] }), plugins: playPlugins({ keyStyle: 'pc', before: findPlugins('pc') }) });
  const box: { port?: ReturnType<typeof editorPort> } = {};
  const view = new EditorView(place, { state, dispatchTransaction: (tr) => box.port!.dispatch(tr) });
  views.push(view);
  let edits = 0;
  const port = editorPort(view, {
    onChange: (doc) => {
      edits++;
      h.session.onEditorChange(doc);
    },
  });
  box.port = port;
  h.session.onEditorReady(port);
  await h.session.openScript(A);
  return { ...h, view, port, edits: () => edits, shown: () => view.state.doc.textContent };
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
    const h = await withEditor({ readOnly: true });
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

// Long enough to go in by its first pages: a hundred and twenty short scenes.
const LONG = Array.from({ length: 120 }, (_, i) => `INT. ROOM ${i + 1} - DAY\n\nMara waits by the window, counting the boats.\n\nMARA\nThe tide is late tonight.\n`).join('\n');
const lastHeading = 'INT. ROOM 120 - DAY';

const withLongScript = () => withEditor({ text: LONG });

describe('a long script on the real editor', () => {
  it('shows its first pages at once while the session holds the whole play; the rest comes in as no edit and past no undo', async () => {
    const h = await withLongScript();
    expect(loadPending(h.view.state)).toBe(true);
    expect(h.shown()).not.toContain(lastHeading);
    expect(h.session.currentScriptText()).toContain(lastHeading);
    expect(h.port.docSize()).toBe(toEditorDoc(parse(LONG).doc).content.size);
    await until(() => !loadPending(h.view.state));
    expect(h.shown()).toContain(lastHeading);
    expect([h.edits(), h.session.status]).toEqual([0, 'saved']);
    expect(undo(h.view.state, h.view.dispatch)).toBe(false);
  });

  it('holds a long script of every kind of line as the whole play while its rest is coming, and keeps its identity through the rest', async () => {
    // Lines the bridge makes (a note, an extension, a dual cue, a sung pair, small letters, omitted words) among those made from the read.
    const mixed = Array.from({ length: 80 }, (_, i) => `INT. ROOM ${i + 1} - DAY\n\nMara waits.[[Too long?]]\n\nMARA (V.O.)\nThe tide is late.\n\nIVO ^\nNever.\n\n~A sung line\n~and its second\n\nMcCLANE\nMine.\n\n/* cut */\n`).join('\n');
    const h = await withEditor({ text: mixed });
    expect(loadPending(h.view.state)).toBe(true);
    const whole = toEditorDoc(parse(mixed).doc);
    expect(wholeModel(h.view.state)).toEqual(fromEditorDoc(whole));
    expect(h.port.docSize()).toBe(whole.content.size);
    const play = h.port.identity!();
    await until(() => !loadPending(h.view.state));
    expect(h.view.state.doc.eq(whole)).toBe(true);
    expect(h.port.identity!()).toBe(play);
    h.view.dispatch(h.view.state.tr.insertText('x', 1));
    expect(h.port.identity!()).not.toBe(play);
  });

  it('keeps words typed during the load: a save then writes the whole play with them, and undo takes back only them', async () => {
    const h = await withLongScript();
    h.view.dispatch(h.view.state.tr.insertText('Typed. ', 1));
    expect(loadPending(h.view.state)).toBe(true);
    expect(h.session.status).toBe('dirty');
    await h.session.onSaveShortcut();
    const saved = h.disk();
    expect([saved.includes('Typed. '), saved.includes(lastHeading), saved.split('INT. ROOM').length - 1]).toEqual([true, true, 120]);
    await until(() => !loadPending(h.view.state));
    expect(serialize({ frontMatter: {}, doc: fromEditorDoc(h.view.state.doc) })).toBe(h.session.currentScriptText());
    expect(h.edits()).toBe(1);
    expect(undo(h.view.state, h.view.dispatch)).toBe(true);
    expect(undo(h.view.state, h.view.dispatch)).toBe(false);
    expect([h.shown().includes('Typed.'), h.shown().includes(lastHeading)]).toEqual([false, true]);
  });

  it.each([
    ['select all', (h: Awaited<ReturnType<typeof withLongScript>>) => press(h.view, 'Mod-a')],
    ['find', (h: Awaited<ReturnType<typeof withLongScript>>) => openFind(false)(h.view.state, h.view.dispatch, h.view)],
    ['the scene list', (h: Awaited<ReturnType<typeof withLongScript>>) => h.port.blocks()],
    ['the caret put back near the end', (h: Awaited<ReturnType<typeof withLongScript>>) => h.port.setCaret(h.port.docSize() - 3)],
  ])('%s works on the whole play: the rest goes in first', async (_name, act) => {
    const h = await withLongScript();
    act(h);
    expect(loadPending(h.view.state)).toBe(false);
    expect(h.shown()).toContain(lastHeading);
    expect(h.edits()).toBe(0);
  });

  it('puts a caret back in the middle of the play by putting in the rest as far as there; the remainder still comes later', async () => {
    const h = await withLongScript();
    const middle = Math.floor(h.port.docSize() / 2);
    expect(h.port.setCaret(middle)).toBe(true);
    expect([h.view.state.selection.head, loadPending(h.view.state), h.shown().includes('INT. ROOM 60 - DAY')]).toEqual([middle, true, true]);
    await until(() => !loadPending(h.view.state));
    expect([h.view.state.selection.head, h.edits()]).toEqual([middle, 0]);
  });

  it('joins the next line on Delete at the very end of what is shown, as in the whole play', async () => {
    const h = await withLongScript();
    const end = TextSelection.atEnd(h.view.state.doc);
    const at = end.head;
    const whole = EditorState.create({ schema: playSchema, doc: toEditorDoc(parse(LONG).doc), plugins: playPlugins({ keyStyle: 'pc' }) });
    const expected = whole.apply(whole.tr.setSelection(TextSelection.create(whole.doc, at)));
    let joined = expected;
    joinForward(expected, (tr) => (joined = expected.apply(tr)));
    h.view.dispatch(h.view.state.tr.setSelection(end));
    expect(press(h.view, 'Delete')).toBe(true);
    await until(() => !loadPending(h.view.state));
    expect(h.view.state.doc.eq(joined.doc)).toBe(true);
    expect([h.view.state.selection.head, h.edits()]).toEqual([at, 1]);
  });

  it('follows the new script with find open when another is put in', async () => {
    const h = await withLongScript();
    openFind(false)(h.view.state, h.view.dispatch, h.view);
    setFindQuery('boats')(h.view.state, h.view.dispatch);
    expect(findStorage(h.view.state).total).toBe(120);
    let n = 0;
    const other = LONG.replace(/counting the boats/g, (m) => (n++ % 3 ? 'counting the gulls' : m));
    h.port.load(parse(other).doc);
    const want = (other.match(/boats/g) ?? []).length;
    expect(want).toBe(40);
    expect([findStorage(h.view.state).total, findStorage(h.view.state).current, findStorage(h.view.state).open]).toEqual([want, 1, true]);
    await until(() => !loadPending(h.view.state));
    expect(findStorage(h.view.state).total).toBe(want);
  });

  it('drops the old rest when another script is put in, or when a change from elsewhere lands, during the load', async () => {
    const h = await withLongScript();
    h.port.load(parse('INT. SHORT - NIGHT\n\nDark.\n').doc);
    await new Promise((r) => setTimeout(r, 20));
    expect(h.shown()).toBe('INT. SHORT - NIGHTDark.');

    h.port.load(parse(LONG).doc);
    const changed = parse(LONG.replace(lastHeading, 'EXT. PIER - NIGHT')).doc;
    h.port.rebase!(changed);
    await new Promise((r) => setTimeout(r, 20));
    expect(loadPending(h.view.state)).toBe(false);
    expect(JSON.stringify(fromEditorDoc(h.view.state.doc))).toBe(JSON.stringify(fromEditorDoc(toEditorDoc(changed))));
  });
});
