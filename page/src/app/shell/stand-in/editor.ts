// The one mounted play editor until the editor surface lands: the editor's core plug-ins on a
// page of the play's format, in a host element the shell moves between panes.
import { EditorState, type Command } from 'prosemirror-state';
import { EditorView } from 'prosemirror-view';
import type { BlockType, Doc } from '../../../fountain';
import { fromEditorDoc, insertLineBreak, insertPageBreak, loadDoc, playPlugins, playSchema, redo, setElement, toEditorDoc, toggleEmphasis, undo } from '../../../editor';
import type { KeyStyle } from '../../../ui/keys/chords';
import type { ShellEditor } from '../workspace-seam';

export interface StandInEditor {
  host: HTMLElement;
  editor: ShellEditor;
  load(doc: Doc): void;
  doc(): Doc;
  onChange(listener: () => void): void;
}

export function createStandInEditor(keyStyle: KeyStyle): StandInEditor {
  const host = document.createElement('div');
  host.className = 'editor-surface';
  const page = document.createElement('div');
  page.className = 'play-page';
  host.append(page);
  let listener: () => void = () => undefined;
  let loading = false;
  const view = new EditorView(page, {
    state: EditorState.create({ schema: playSchema, doc: toEditorDoc({ type: 'doc', content: [] }), plugins: playPlugins({ keyStyle }) }),
    attributes: { 'aria-label': 'Script', role: 'textbox', 'aria-multiline': 'true', class: 'play-editor' },
    dispatchTransaction(tr) {
      view.updateState(view.state.apply(tr));
      if (tr.docChanged && !loading) listener();
    },
  });
  const run = (command: Command) => {
    view.focus();
    command(view.state, view.dispatch, view);
  };
  const editor: ShellEditor = {
    view,
    focus: () => view.focus(),
    hasFocus: () => view.hasFocus(),
    setElement: (type: BlockType) => run(setElement(type)),
    toggleMark: (mark) => run(toggleEmphasis(mark)),
    lineBreak: () => run(insertLineBreak),
    pageBreak: () => run(insertPageBreak),
    undo: () => run(undo),
    redo: () => run(redo),
  };
  return {
    host,
    editor,
    load: (doc) => {
      loading = true;
      try {
        loadDoc(view, doc);
      } finally {
        loading = false;
      }
    },
    doc: () => fromEditorDoc(view.state.doc),
    onChange: (l) => {
      listener = l;
    },
  };
}
