// Where a new page's first words go: under its heading when it starts with one.
import { TextSelection, type EditorState, type Transaction } from 'prosemirror-state';
import { proseSchema } from './schema';

export function toFirstLine(state: EditorState): Transaction {
  const tr = state.tr.setMeta('addToHistory', false);
  const first = state.doc.firstChild;
  if (!first || first.type !== proseSchema.nodes['heading']) return tr.setSelection(TextSelection.atStart(tr.doc));
  const after = first.nodeSize;
  const next = state.doc.maybeChild(1);
  if (next && next.type === proseSchema.nodes['paragraph']) {
    return tr.setSelection(TextSelection.create(tr.doc, after + next.nodeSize - 1));
  }
  // An empty paragraph is written as nothing, so the file is unchanged until the writer types.
  tr.insert(after, proseSchema.nodes['paragraph']!.create());
  return tr.setSelection(TextSelection.create(tr.doc, after + 1));
}

/** The same place in the source text. */
export function firstLineOffset(markdown: string): number {
  const m = /^#{1,6}[ \t][^\n]*\n?/.exec(markdown);
  return m ? m[0].length : 0;
}
