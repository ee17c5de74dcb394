// The script session's view of a play editor built on the editing framework: the surface makes
// the view, routes its transactions through `dispatch` here, and hands the port to the session.
import { Selection, TextSelection, type Transaction } from 'prosemirror-state';
import type { EditorView } from 'prosemirror-view';
import type { Doc } from '../../fountain';
import { liveRangeIds, type RecDoc } from '../../comments';
import { ensureNonEmpty, finishLoad, fromEditorDoc, isTailChunk, loadDoc, loadThrough, paginationKey, playIdentity, toEditorDoc, wholeDoc, wholeModel, wholeSize, withPageSetting } from '../../editor';
import type { ScriptEditor } from './script-editor';

export interface EditorPortOptions {
  /** The live page view's relayout is still out. */
  layoutPending?: () => boolean;
  openFind?: (replace: boolean) => void;
  /** Told of every edit the writer made, with the document as the play model. */
  onChange?: (doc: Doc) => void;
}

export interface EditorPort extends ScriptEditor {
  /** The view's `dispatchTransaction`: applies the transaction and tells the session what it did. */
  dispatch(tr: Transaction): void;
}

export function editorPort(view: EditorView, options: EditorPortOptions = {}): EditorPort {
  const listeners = new Set<(position: number) => void>();
  let loading = false;
  // A long script's rest may still be coming: what reaches into it, or needs all of it, puts it in first.
  const reach = (pos = Infinity) => {
    if (pos === Infinity) finishLoad(view);
    else loadThrough(view, pos);
  };

  const port: EditorPort = {
    dispatch(tr) {
      view.updateState(view.state.apply(tr));
      if (loading || isTailChunk(tr)) return;
      if (tr.docChanged) options.onChange?.(fromEditorDoc(wholeDoc(view.state)));
      if (tr.selectionSet || tr.docChanged) for (const l of [...listeners]) l(view.state.selection.head);
    },
    load(doc, pages) {
      loading = true;
      try {
        loadDoc(view, doc, undefined, pages && ((tr) => withPageSetting(tr, view.state, pages)));
      } finally {
        loading = false;
      }
      // The page view's layout of the load has just made the model of every block.
      return wholeModel(view.state);
    },
    document: () => wholeDoc(view.state),
    identity: () => playIdentity(view.state),
    selection: () => view.state.selection,
    docSize: () => wholeSize(view.state),
    setCaret(pos) {
      reach(pos);
      if (pos < 0 || pos > view.state.doc.content.size) return false;
      try {
        const sel = Selection.near(view.state.doc.resolve(pos));
        view.dispatch(view.state.tr.setSelection(sel).setMeta('addToHistory', false));
        return true;
      } catch {
        return false;
      }
    },
    focusIfFree() {
      const active = view.dom.ownerDocument.activeElement;
      if (!active || active === view.dom.ownerDocument.body) view.focus();
    },
    scrollToCentre(pos) {
      const at = pos ?? view.state.selection.head;
      reach(at);
      try {
        const { node } = view.domAtPos(Math.min(at, view.state.doc.content.size));
        const el = node.nodeType === 1 ? (node as Element) : node.parentElement;
        el?.scrollIntoView({ block: 'center' });
      } catch {
        // A position the page cannot show yet: the writer stays where they are.
      }
    },
    layoutPending: () => options.layoutPending?.() ?? false,
    pageLayout: () => paginationKey.getState(view.state)?.layout ?? null,
    caret: () => view.state.selection.head,
    onSelectionChange(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    setEditable(on) {
      view.setProps({ editable: () => on });
    },
    rebase(doc) {
      // Ranges nothing changed keep their ids, so they are no difference; the caret stays where the writer is.
      reach();
      const now = view.state.doc;
      const next = toEditorDoc(ensureNonEmpty(doc), liveRangeIds(now.toJSON() as RecDoc));
      const start = now.content.findDiffStart(next.content);
      const end = start === null ? null : now.content.findDiffEnd(next.content);
      if (start !== null && end) {
        let { a, b } = end;
        const overlap = start - Math.min(a, b);
        if (overlap > 0) {
          a += overlap;
          b += overlap;
        }
        view.dispatch(view.state.tr.replace(start, a, next.slice(start, b)).setMeta('addToHistory', false));
      }
      return fromEditorDoc(view.state.doc);
    },
    blocks() {
      reach();
      const out: { type: string; pos: number }[] = [];
      view.state.doc.forEach((node, offset) => out.push({ type: node.type.name, pos: offset }));
      return out;
    },
    focusAt(pos, inside = false) {
      reach(inside ? pos + 1 : pos);
      const doc = view.state.doc;
      const at = Math.max(0, Math.min(inside ? pos + 1 : pos, doc.content.size));
      view.dispatch(view.state.tr.setSelection(TextSelection.near(doc.resolve(at))).setMeta('addToHistory', false));
      view.focus();
    },
    hasNodeAt: (pos) => {
      const doc = wholeDoc(view.state);
      return pos >= 0 && pos < doc.content.size && doc.nodeAt(pos) !== null;
    },
    ...(options.openFind ? { openFind: options.openFind } : {}),
  };
  return port;
}
