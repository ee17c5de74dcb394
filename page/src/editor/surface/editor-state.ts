// The editor's state for React: components re-read it after every transaction the surface
// applies, each taking only the part it draws so an unchanged part renders nothing.

import { useCallback, useRef, useSyncExternalStore } from 'react';
import type { EditorState } from 'prosemirror-state';
import type { EditorView } from 'prosemirror-view';

type Listener = () => void;

const listeners = new WeakMap<EditorView, Set<Listener>>();

const edits = new WeakMap<EditorView, number>();

/** How many changes of the words the surface has reported for this editor. */
export const editCount = (view: EditorView): number => edits.get(view) ?? 0;

/** Called by the surface after each state it applies, saying whether it changed the words. */
export function editorUpdated(view: EditorView, edited = false): void {
  if (edited) edits.set(view, editCount(view) + 1);
  for (const l of listeners.get(view) ?? []) l();
}

function subscribe(view: EditorView | null, l: Listener): () => void {
  if (!view) return () => {};
  let set = listeners.get(view);
  if (!set) listeners.set(view, (set = new Set()));
  set.add(l);
  return () => set.delete(l);
}

/** A value read from the editor's state, kept while it compares equal by `same`. */
export function useSurfaceValue<T>(view: EditorView | null, read: (state: EditorState) => T, fallback: T, same: (a: T, b: T) => boolean = Object.is): T {
  const last = useRef<{ value: T } | null>(null);
  const get = () => {
    const value = view ? read(view.state) : fallback;
    if (last.current && same(last.current.value, value)) return last.current.value;
    last.current = { value };
    return value;
  };
  const sub = useCallback((l: Listener) => subscribe(view, l), [view]);
  return useSyncExternalStore(sub, get, get);
}

export function shallowEqual<T extends object>(a: T, b: T): boolean {
  if (a === b) return true;
  const ka = Object.keys(a) as (keyof T)[];
  if (ka.length !== Object.keys(b).length) return false;
  return ka.every((k) => Object.is(a[k], b[k]));
}
