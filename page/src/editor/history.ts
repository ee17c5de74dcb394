// The editor's own undo history. A load is not an edit: the replacement stays off the stack and
// the stacks are emptied after it, so undo can never bring back the document a load replaced.

import { closeHistory, history, redo as pmRedo, undo as pmUndo } from 'prosemirror-history';
import { keymap } from 'prosemirror-keymap';
import { Plugin, Selection, type Command, type EditorState, type Transaction } from 'prosemirror-state';
import type { Node as PMNode } from 'prosemirror-model';
import type { EditorView } from 'prosemirror-view';
import type { Doc } from '../fountain';
import { loadTail, loadTransaction } from './load-tail';
import { EditorBlocks } from './model-doc';

export const HISTORY_DEPTH = 100;
export const NEW_GROUP_DELAY_MS = 500;

const historyPlugins = new WeakSet<Plugin>();

/** The history plug-in, its keys, the browser's own undo and redo (the host's Edit menu), and a long load's rest. */
export function playHistory(): Plugin[] {
  const h = history({ depth: HISTORY_DEPTH, newGroupDelay: NEW_GROUP_DELAY_MS });
  historyPlugins.add(h);
  const keys = keymap({
    'Mod-z': undo,
    'Shift-Mod-z': redo,
    'Mod-y': redo,
    'Mod-я': undo,
    'Shift-Mod-я': redo,
  });
  const input = new Plugin({
    props: {
      handleDOMEvents: {
        beforeinput(view, event) {
          const command = event.inputType === 'historyUndo' ? undo : event.inputType === 'historyRedo' ? redo : null;
          if (!command) return false;
          event.preventDefault();
          command(view.state, view.dispatch, view);
          return true;
        },
      },
    },
  });
  return [h, keys, input, ...loadTail()];
}

/**
 * Makes the transaction open an undo step of its own. A writer who types a scene without a pause
 * undoes it line by line: each new line and each change of element starts a step.
 */
export function newUndoStep(tr: Transaction): Transaction {
  return closeHistory(tr);
}

export const undo: Command = pmUndo;
export const redo: Command = pmRedo;

/** Empties both stacks without a transaction; every other plug-in keeps its state. */
export function resetHistoryState(state: EditorState): EditorState | null {
  const plugins = state.plugins;
  if (!plugins.some((p) => historyPlugins.has(p))) return null;
  return state.reconfigure({ plugins: plugins.filter((p) => !historyPlugins.has(p)) }).reconfigure({ plugins });
}

export function resetHistory(view: EditorView): boolean {
  const next = resetHistoryState(view.state);
  if (!next) return false;
  view.updateState(next);
  return true;
}

const loaded = new WeakMap<EditorView, PMNode>();

/** Whether the editor shows what its last load put in, untouched since. */
export function justLoaded(view: EditorView): boolean {
  return loaded.get(view) === view.state.doc;
}

/** Marks the transaction of a load: it puts a script in, it is no edit of it. */
export const LOAD_META = 'playLoad';

/**
 * Puts a script into the editor: the replacement off the history, the caret at the start, then a
 * fresh history. A long script goes in by its first pages and the rest follows (load-tail.ts).
 */
export function loadDoc(view: EditorView, doc: Doc | null | undefined, rangeIds?: readonly string[], also?: (tr: Transaction) => void): void {
  const next = EditorBlocks.load(doc, rangeIds);
  const tr = loadTransaction(view.state, next);
  tr.setSelection(Selection.atStart(tr.doc)).setMeta('addToHistory', false).setMeta(LOAD_META, true);
  // The history plug-in takes the state it is handed on its own key: a fresh one, in the load's
  // own transaction. Emptying it by a reconfiguration made every plug-in's view again.
  const h = view.state.plugins.find((p) => historyPlugins.has(p));
  if (h?.spec.key && h.spec.state) tr.setMeta(h.spec.key, { redo: false, historyState: h.spec.state.init({}, view.state) });
  also?.(tr);
  view.dispatch(tr);
  loaded.set(view, view.state.doc);
}
