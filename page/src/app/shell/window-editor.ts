// The play editor surface's view as the script session and the window's menus reach it. The
// surface owns the view and its transactions; this hears each state it takes on, so the caret's
// moves reach the session, and a load is never heard as the writer's.
import type { Command, EditorState } from 'prosemirror-state';
import type { EditorView } from 'prosemirror-view';
import { addComment, insertLineBreak, insertPageBreak, layoutPending, openFind, openNextSpelling, playIdentity, redo, setElement, subscribeView, toggleEmphasis, undo } from '../../editor';
import { announce } from '../../ui/announce/announce';
import { editorPort } from '../script/editor-port';
import type { WindowEditor } from '../script/script-editor';

export interface SurfaceEditor extends WindowEditor {
  readonly view: EditorView;
  /** Stops hearing the view; the editor is gone. */
  release(): void;
}

export function surfaceEditor(view: EditorView): SurfaceEditor {
  const port = editorPort(view, {
    layoutPending: () => layoutPending(view.state),
    openFind: (replace) => run(openFind(replace)),
  });
  const listeners = new Set<(position: number) => void>();
  let loading = false;
  let seen: EditorState = view.state;
  const release = subscribeView(view, () => {
    const before = seen;
    seen = view.state;
    if (loading) return;
    // A load's rest going in is no move of the writer's.
    if (playIdentity(before) !== playIdentity(seen) || !before.selection.eq(seen.selection)) for (const l of [...listeners]) l(seen.selection.head);
  });
  const run = (command: Command) => {
    view.focus();
    command(view.state, view.dispatch, view);
  };
  return {
    ...port,
    view,
    load(doc, pages) {
      loading = true;
      try {
        return port.load(doc, pages);
      } finally {
        loading = false;
        seen = view.state;
      }
    },
    onSelectionChange(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    focus: () => view.focus(),
    hasFocus: () => view.hasFocus(),
    setElement: (type) => run(setElement(type)),
    toggleMark: (mark) => run(toggleEmphasis(mark)),
    lineBreak: () => run(insertLineBreak),
    pageBreak: () => run(insertPageBreak),
    // The same commands as the keys, so the menu bar's item and the key never drift apart.
    nextMisspelling: () => run(openNextSpelling(announce)),
    comment: () => run(addComment),
    undo: () => run(undo),
    redo: () => run(redo),
    release,
  };
}
