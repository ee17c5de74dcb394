// The typed line stays clear of the bars that stand over the script: the element bar and the find
// bar at the top, the page map at the bottom. They are measured when a scroll is due, after the
// framework has laid out for the caret, so the measure costs no layout of its own.

import { Plugin, Selection, type Command } from 'prosemirror-state';
import type { EditorView } from 'prosemirror-view';
import { reportedScale, scrollCaretIntoView } from '../scenes';

/** Room left between the caret's line and a bar, beyond the bar itself. */
export const SCROLL_ROOM_PX = 24;

const TOP_BARS = ['.elementbar', '.findbar'];
const BOTTOM_BARS = ['.rts'];

// The surface's own children only: a selector query looks through the whole script for a bar
// that is not open, at every key.
function barsHeight(surface: Element, selectors: readonly string[]): number {
  let h = 0;
  for (const s of selectors) {
    for (const bar of surface.children) {
      if (bar.matches(s)) {
        h += (bar as HTMLElement).offsetHeight;
        break;
      }
    }
  }
  return h;
}

/**
 * Ctrl+Home and Ctrl+End go through the editor, not the engine: the engine scrolls just far
 * enough to show the caret, which leaves it under the page map at the foot of the pane.
 */
const toEdge =
  (end: boolean): Command =>
  (state, dispatch) => {
    dispatch?.(state.tr.setSelection(end ? Selection.atEnd(state.doc) : Selection.atStart(state.doc)).scrollIntoView());
    return true;
  };

export function scrollMargin(): Plugin {
  // A caret under a bar is out of sight (the threshold); it is brought a little further in (the margin).
  const threshold = { top: 0, bottom: 0, left: 0, right: 0 };
  const margin = { top: SCROLL_ROOM_PX, bottom: SCROLL_ROOM_PX, left: 5, right: 5 };
  const edges: Record<string, Command> = { 'Ctrl-End': toEdge(true), 'Ctrl-Home': toEdge(false) };
  return new Plugin({
    props: {
      handleKeyDown(view, event) {
        if (event.altKey || event.shiftKey || event.metaKey || !event.ctrlKey) return false;
        const run = edges[`Ctrl-${event.key}`];
        return !!run && run(view.state, view.dispatch, view);
      },
      scrollThreshold: threshold,
      scrollMargin: margin,
      handleScrollToSelection(view: EditorView) {
        const surface = view.dom.closest('.editor-surface');
        if (surface) {
          threshold.top = barsHeight(surface, TOP_BARS);
          threshold.bottom = barsHeight(surface, BOTTOM_BARS);
          margin.top = threshold.top + SCROLL_ROOM_PX;
          margin.bottom = threshold.bottom + SCROLL_ROOM_PX;
        }
        // The framework scrolls, with the margins just set, where the engine reports the caret
        // where it is drawn; in a zoomed sheet under WebKit it does not, and the caret is put in
        // sight here instead.
        if (reportedScale(view.dom as HTMLElement) === 1) return false;
        scrollCaretIntoView(view, view.state.selection.head, margin.top, margin.bottom);
        return true;
      },
    },
  });
}
