// The open script as a page the keyboard can be sent to: by the binder once a new script is named,
// by its tab brought forward, and back after whatever had the keyboard closed.
import { Selection } from 'prosemirror-state';
import type { EditorView } from 'prosemirror-view';
import { onScreen, type PageTarget } from '../../ui/focus/page-focus-dom';

export function scriptPage(view: EditorView): PageTarget {
  const alive = () => !view.isDestroyed;
  return {
    hasFocus: () => alive() && view.hasFocus(),
    // Parked while another view shows, the editor has no box.
    ready: () => alive() && onScreen(view.dom),
    focus: () => {
      if (!alive()) return;
      view.dispatch(view.state.tr.setSelection(Selection.atEnd(view.state.doc)).setMeta('addToHistory', false).scrollIntoView());
      view.focus();
    },
    // The caret stays where the writer left it.
    resume: () => {
      if (alive()) view.focus();
    },
  };
}
