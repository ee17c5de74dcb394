// The scene on screen, for the page map's marker: it follows reading, not the caret. Read at the
// editor's middle a third of the way down its scroller, at most once a frame.

import { useEffect, useState } from 'react';
import type { EditorView } from 'prosemirror-view';
import { reportedScale, sceneOrdinalAt, sceneStarts } from '../scenes';
import { useSurfaceValue } from './editor-state';

/** The scene the caret's head is in, by the same rule as every other reader of scenes. */
export function useCaretScene(view: EditorView | null): number | null {
  return useSurfaceValue(view, (s) => sceneOrdinalAt(s.doc, s.selection.head), null);
}

const MOUNT_TRIES = 10;

/** The scene at the reading line, undefined when there is no answer to give now. */
export function readVisibleScene(view: EditorView): number | null | undefined {
  const dom = view.dom as HTMLElement;
  if (!dom.isConnected) return undefined;
  const editor = dom.getBoundingClientRect();
  if (editor.width === 0 || editor.height === 0) return undefined;
  const scroller = dom.closest('.pane__body');
  const box = scroller ? scroller.getBoundingClientRect() : { top: 0, height: window.innerHeight };
  // The editor's box is in the zoomed sheet's units under WebKit; the point is read in the window's.
  const k = reportedScale(dom);
  const hit = view.posAtCoords({ left: (editor.left + editor.width / 2) * k, top: box.top + box.height / 3 });
  if (!hit) return undefined;
  const starts = sceneStarts(view.state.doc);
  const at = sceneOrdinalAt(view.state.doc, hit.pos, starts);
  return at ?? (starts.length ? 0 : null);
}

export function useVisibleScene(view: EditorView | null, enabled: boolean): number | null {
  const [scene, setScene] = useState<number | null>(null);
  useEffect(() => {
    if (!view || !enabled) {
      setScene(null);
      return;
    }
    let frame = 0;
    let tries = 0;
    const read = () => {
      frame = 0;
      if (view.isDestroyed) return false;
      const at = readVisibleScene(view);
      if (at !== undefined) setScene(at);
      return at !== undefined;
    };
    const schedule = () => {
      if (!frame) frame = requestAnimationFrame(read);
    };
    const first = () => {
      frame = 0;
      if (!read() && ++tries < MOUNT_TRIES) frame = requestAnimationFrame(first);
    };
    if (!read()) frame = requestAnimationFrame(first);
    document.addEventListener('scroll', schedule, true);
    window.addEventListener('resize', schedule);
    view.dom.addEventListener('input', schedule);
    document.addEventListener('selectionchange', schedule);
    return () => {
      cancelAnimationFrame(frame);
      document.removeEventListener('scroll', schedule, true);
      window.removeEventListener('resize', schedule);
      view.dom.removeEventListener('input', schedule);
      document.removeEventListener('selectionchange', schedule);
    };
  }, [view, enabled]);
  return scene;
}
