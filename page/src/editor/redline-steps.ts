// Previous and Next through the changes drawn on the live script, for the toolbar.

import { useCallback, useEffect, useRef, useState } from 'react';
import type { EditorView } from 'prosemirror-view';
import { subscribeView } from './view-updates';

export interface RedlineSteps {
  count: number;
  /** The change last gone to, or -1. */
  index: number;
  go: (delta: number) => void;
}

/** The index a step lands on: the first change from nowhere, else held between the ends. */
export function stepIndex(index: number, delta: number, count: number): number {
  if (count <= 0) return -1;
  if (index < 0) return 0;
  return Math.max(0, Math.min(count - 1, index + delta));
}

/** The changed elements drawn on the page, top to bottom. */
export function redlineStops(root: ParentNode): HTMLElement[] {
  return Array.from(root.querySelectorAll<HTMLElement>('.ProseMirror [data-redline]'));
}

function stopsOf(view: EditorView): HTMLElement[] {
  return redlineStops(view.dom.parentElement ?? view.dom);
}

export function useRedlineSteps(view: EditorView | null, on: boolean): RedlineSteps {
  const [count, setCount] = useState(0);
  const [index, setIndex] = useState(-1);
  const indexRef = useRef(-1);
  const wentFirst = useRef(false);

  useEffect(() => {
    indexRef.current = -1;
    setIndex(-1);
    wentFirst.current = false;
    if (!on || !view) {
      setCount(0);
      return;
    }
    const recount = () => setCount(view.isDestroyed ? 0 : stopsOf(view).length);
    recount();
    return subscribeView(view, recount);
  }, [view, on]);

  const go = useCallback(
    (delta: number) => {
      if (!view || view.isDestroyed) return;
      const stops = stopsOf(view);
      const next = stepIndex(indexRef.current, delta, stops.length);
      if (next < 0) return;
      indexRef.current = next;
      setIndex(next);
      stops[next]!.scrollIntoView({ block: 'center' });
    },
    [view],
  );

  // Turning the redline on goes to its first change at once.
  useEffect(() => {
    if (on && count > 0 && !wentFirst.current) {
      wentFirst.current = true;
      go(1);
    }
  }, [on, count, go]);

  return { count, index, go };
}
