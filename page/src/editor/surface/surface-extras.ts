// Two small plug-ins of the surface: the placeholder of an empty script, and the announcer that
// says the kind of line the caret moved to once the caret has held still.

import { Plugin, type EditorState } from 'prosemirror-state';
import { Decoration, DecorationSet, type EditorView } from 'prosemirror-view';
import { elementLabel } from './labels';

export const PLACEHOLDER = 'Start writing…';
export const ANNOUNCE_ELEMENT_MS = 250;

export function placeholder(): Plugin {
  return new Plugin({
    props: {
      decorations(state) {
        const doc = state.doc;
        if (doc.childCount !== 1 || doc.firstChild!.content.size > 0 || !doc.firstChild!.isTextblock) return null;
        return DecorationSet.create(doc, [Decoration.node(0, doc.firstChild!.nodeSize, { class: 'is-placeholder', 'data-placeholder': PLACEHOLDER })]);
      },
    },
  });
}

/** The type of the text block the caret stands in, or of the selected block. */
export function caretType(state: EditorState): string {
  const { $from } = state.selection;
  if ($from.parent.type.name === 'note') return 'note';
  return $from.depth >= 1 ? $from.node(1).type.name : ($from.nodeAfter?.type.name ?? 'action');
}

export function elementAnnouncer(announce: (words: string) => void): Plugin {
  return new Plugin({
    view(view: EditorView) {
      let last: string | null = null;
      let timer: ReturnType<typeof setTimeout> | undefined;
      const run = () => {
        const type = caretType(view.state);
        if (type === last) return;
        last = type;
        clearTimeout(timer);
        const label = elementLabel(type);
        if (!label || !view.hasFocus()) return;
        timer = setTimeout(() => {
          if (view.hasFocus() && caretType(view.state) === type) announce(label);
        }, ANNOUNCE_ELEMENT_MS);
      };
      const onFocus = () => {
        last = null;
        run();
      };
      view.dom.addEventListener('focus', onFocus);
      return {
        update: run,
        destroy: () => {
          clearTimeout(timer);
          view.dom.removeEventListener('focus', onFocus);
        },
      };
    },
  });
}
