// Who hears of every transaction the editor applies: the React surfaces beside the editor (the
// spelling menu, the comment cards, the feed) read its state afresh rather than keep copies.

import { Plugin } from 'prosemirror-state';
import type { EditorView } from 'prosemirror-view';

const listeners = new WeakMap<EditorView, Set<() => void>>();

export function viewUpdates(): Plugin {
  return new Plugin({
    view(view) {
      return {
        update() {
          for (const l of [...(listeners.get(view) ?? [])]) l();
        },
      };
    },
  });
}

/** Calls `listener` after every state the view takes on; answers the way to stop. */
export function subscribeView(view: EditorView, listener: () => void): () => void {
  let set = listeners.get(view);
  if (!set) listeners.set(view, (set = new Set()));
  set.add(listener);
  return () => set.delete(listener);
}
