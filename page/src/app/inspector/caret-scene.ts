// The scene the caret is in, re-read after every transaction and redrawn only when it changes.
import { useRef } from 'react';
import type { Node as PMNode } from 'prosemirror-model';
import type { EditorView } from 'prosemirror-view';
import { sceneOrdinalAt, sceneStarts } from '../../editor/scenes';
import { useEditorValue } from '../../editor/use-editor';

export function useCaretScene(view: EditorView | null): number | null {
  // The scene starts are kept per document: a caret move alone does not walk the play again.
  const starts = useRef<{ doc: PMNode; at: number[] } | null>(null);
  return (
    useEditorValue(view, (s) => {
      if (starts.current?.doc !== s.doc) starts.current = { doc: s.doc, at: sceneStarts(s.doc) };
      return sceneOrdinalAt(s.doc, s.selection.head, starts.current.at);
    }) ?? null
  );
}
