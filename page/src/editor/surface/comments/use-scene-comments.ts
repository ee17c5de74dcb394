// A scene's comments and to-dos for the scene inspector, recomputed after every transaction; its
// owner redraws only when a number changed (an undo can take a comment away and leave the
// document the same size).

import type { EditorView } from 'prosemirror-view';
import { countSceneComments } from '../../../comments';
import { commentsKey, recordOf } from '../../comments';
import { useEditorValue } from '../../use-editor';

export function useSceneComments(editor: EditorView | null, ordinal: number | null | undefined): { comments: number; todos: number } {
  return (
    useEditorValue(
      editor,
      (s) => countSceneComments(recordOf(s.doc), commentsKey.getState(s)?.threads ?? [], ordinal),
      (a, b) => a.comments === b.comments && a.todos === b.todos,
    ) ?? { comments: 0, todos: 0 }
  );
}
