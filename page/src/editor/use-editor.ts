// A React view of the editor's state: re-read after every transaction, redrawn only when the
// selected value changed.

import { useCallback, useRef, useSyncExternalStore } from 'react';
import type { EditorState } from 'prosemirror-state';
import type { EditorView } from 'prosemirror-view';
import { subscribeView } from './view-updates';

export function useEditorValue<T>(view: EditorView | null | undefined, select: (state: EditorState) => T, same: (a: T, b: T) => boolean = Object.is): T | undefined {
  const last = useRef<{ value: T } | null>(null);
  const subscribe = useCallback((cb: () => void) => (view ? subscribeView(view, cb) : () => undefined), [view]);
  const read = () => {
    if (!view) return undefined;
    const value = select(view.state);
    if (last.current && same(last.current.value, value)) return last.current.value;
    last.current = { value };
    return value;
  };
  return useSyncExternalStore(subscribe, read);
}
