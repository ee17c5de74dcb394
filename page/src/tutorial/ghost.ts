// The lit script line and the faint suggestion of what to type there. Decoration only: nothing of
// it enters the document, the undo history, the file or the pagination's text.
import { Plugin, PluginKey, type EditorState } from 'prosemirror-state';
import { Decoration, DecorationSet, type EditorView } from 'prosemirror-view';
import { keyCap, type KeyStyle } from '../ui/keys/chords';
import type { Ghost } from './coach';
import { blockPos } from './perform';

export interface Lit {
  line: number | null;
  ghost: Ghost | null;
}

export const NO_LIT: Lit = Object.freeze({ line: null, ghost: null });

export const ghostKey = new PluginKey<Lit>('tutorial-ghost');

function ghostWidget(ghost: Ghost, style: KeyStyle): HTMLElement {
  const span = document.createElement('span');
  span.className = 'tutorial-ghost';
  span.setAttribute('aria-hidden', 'true');
  span.contentEditable = 'false';
  if (ghost.text) {
    const text = document.createElement('span');
    text.className = 'tutorial-ghost__text';
    text.textContent = ghost.text;
    span.append(text);
  }
  if (ghost.key) {
    const key = document.createElement('span');
    key.className = 'tutorial-ghost__key';
    key.textContent = keyCap(ghost.key, style);
    span.append(key);
  }
  return span;
}

export function decorationsFor(state: EditorState, lit: Lit, style: KeyStyle = 'pc'): DecorationSet {
  const decos: Decoration[] = [];
  if (lit.line !== null) {
    const at = blockPos(state, lit.line);
    if (at !== null) decos.push(Decoration.node(at, at + state.doc.child(lit.line).nodeSize, { class: 'tutorial-line' }));
  }
  const g = lit.ghost;
  if (g && (g.text || g.key)) {
    const at = blockPos(state, g.index);
    const block = at === null ? null : state.doc.child(g.index);
    if (at !== null && block?.isTextblock) {
      const end = at + 1 + block.content.size;
      decos.push(
        Decoration.widget(end, () => ghostWidget(g, style), { side: 1, ignoreSelection: true, key: `tutorial-ghost:${g.text}:${g.key ?? ''}` }),
      );
    }
  }
  return DecorationSet.create(state.doc, decos);
}

export function ghostPlugin(style: KeyStyle = 'pc'): Plugin<Lit> {
  return new Plugin<Lit>({
    key: ghostKey,
    state: {
      init: () => NO_LIT,
      apply: (tr, value) => tr.getMeta(ghostKey) ?? value,
    },
    props: {
      decorations: (state) => decorationsFor(state, ghostKey.getState(state) ?? NO_LIT, style),
    },
  });
}

const sameLit = (a: Lit, b: Lit) =>
  a.line === b.line && (a.ghost?.index ?? null) === (b.ghost?.index ?? null) && (a.ghost?.text ?? null) === (b.ghost?.text ?? null) && (a.ghost?.key ?? null) === (b.ghost?.key ?? null);

/** Draws `lit` once; the same value again dispatches nothing, and no draw is a step of undo. */
export function showGhost(view: EditorView, lit: Lit = NO_LIT): void {
  const drawn = ghostKey.getState(view.state);
  if (drawn === undefined || sameLit(drawn, lit)) return;
  view.dispatch(view.state.tr.setMeta(ghostKey, lit).setMeta('addToHistory', false));
}
