// A forced page break prints nothing and page view collapses it, so a handle beside it shows it
// is there and lets the writer select or remove it.

import { NodeSelection, Plugin, PluginKey, type Transaction } from 'prosemirror-state';
import { blockLevel } from './block-decorations';
import { Decoration, DecorationSet, type EditorView } from 'prosemirror-view';
import type { Node as PMNode } from 'prosemirror-model';
import { playSchema } from '../editor-model/schema';

export const pageBreakHandle = new PluginKey<DecorationSet>('pageBreakHandle');

function breakAt(view: EditorView, pos: number | undefined): number | null {
  return pos !== undefined && view.state.doc.nodeAt(pos)?.type === playSchema.nodes.pageBreak ? pos : null;
}

function handle(view: EditorView, getPos: () => number | undefined): HTMLElement {
  const box = document.createElement('span');
  box.className = 'pl-pagebreak-handle';
  box.contentEditable = 'false';
  const label = document.createElement('span');
  label.className = 'pl-pagebreak-handle__label';
  label.title = 'A forced page break — click to select it, ✕ to remove it';
  label.append(document.createTextNode('Page break'));
  const remove = document.createElement('button');
  remove.type = 'button';
  remove.className = 'pl-pagebreak-handle__remove';
  remove.title = 'Remove this page break';
  remove.setAttribute('aria-label', 'Remove this page break');
  remove.append(document.createTextNode('✕'));
  // Each press first checks that a break still stands where the widget is.
  label.addEventListener('mousedown', (e) => {
    e.preventDefault();
    const pos = breakAt(view, getPos());
    if (pos === null) return;
    view.dispatch(view.state.tr.setSelection(NodeSelection.create(view.state.doc, pos)));
    view.focus();
  });
  remove.addEventListener('mousedown', (e) => {
    e.preventDefault();
    const pos = breakAt(view, getPos());
    if (pos === null) return;
    view.dispatch(view.state.tr.delete(pos, pos + 1));
    view.focus();
  });
  box.append(label, remove);
  return box;
}

function handles(doc: PMNode): DecorationSet {
  const decos: Decoration[] = [];
  doc.forEach((node, pos) => {
    if (node.type === playSchema.nodes.pageBreak) decos.push(Decoration.widget(pos, handle, { side: -1, ignoreSelection: true, stopEvent: () => true, key: 'page-break-handle' }));
  });
  return DecorationSet.create(doc, decos);
}

/** Whether a break went in or out: the top-level blocks each step replaced, before and after. */
function touchesBreak(tr: Transaction): boolean {
  let found = false;
  const top = (doc: PMNode, from: number, to: number) =>
    doc.nodesBetween(Math.max(0, from), Math.min(doc.content.size, to), (node) => {
      if (node.type === playSchema.nodes.pageBreak) found = true;
      return false;
    });
  tr.steps.forEach((step, i) => {
    const before = tr.docs[i]!;
    const after = i + 1 < tr.docs.length ? tr.docs[i + 1]! : tr.doc;
    step.getMap().forEach((oldStart, oldEnd, newStart, newEnd) => {
      if (found) return;
      // A break is a leaf at the top: one beside the span can be cut or joined into it.
      top(before, oldStart - 1, oldEnd + 1);
      top(after, newStart - 1, newEnd + 1);
    });
  });
  return found;
}

export function pageBreakHandles(): Plugin<DecorationSet> {
  return new Plugin<DecorationSet>({
    key: pageBreakHandle,
    state: {
      init: (_c, state) => handles(state.doc),
      // Typing moves the handles; only a break put in or taken out looks through the script again.
      apply: (tr, prev, _old, state) => (!tr.docChanged ? prev : touchesBreak(tr) ? handles(state.doc) : prev.map(tr.mapping, state.doc)),
    },
    // Handles stand between the blocks, never inside one: each block's own set is found at once.
    props: { decorations: (state) => blockLevel(pageBreakHandle.getState(state) ?? DecorationSet.empty) },
  });
}
