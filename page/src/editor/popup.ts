// Popups at the caret (the element menu, the character list): below the caret when there is
// room, else above it, always inside the window.

import type { EditorView } from 'prosemirror-view';
import { reportedScale } from './scenes';

const GAP = 4;

export interface CaretBox {
  top: number;
  bottom: number;
  left: number;
}

/**
 * The caret's box, or where nothing draws one (an empty parenthetical hides its line's break, so
 * the engine reports the window's corner) the first line of the caret's block.
 */
function caretCoords(view: EditorView): CaretBox {
  const { $head } = view.state.selection;
  const c = view.coordsAtPos($head.pos);
  if (c.bottom > c.top || $head.depth < 1) return c;
  const block = view.nodeDOM($head.before($head.depth));
  if (!(block instanceof HTMLElement)) return c;
  const r = block.getBoundingClientRect();
  const line = parseFloat(getComputedStyle(block).lineHeight);
  return { top: r.top, bottom: r.top + (line > 0 ? Math.min(line, r.height) : r.height), left: r.left };
}

/** Where a popup of the given size goes, in viewport pixels. */
export function caretPopupPosition(caret: CaretBox, size: { width: number; height: number }, window: { width: number; height: number }) {
  let top = caret.bottom + GAP;
  if (top + size.height > window.height) top = caret.top - GAP - size.height;
  top = Math.min(Math.max(top, GAP), window.height - size.height - GAP);
  const left = Math.min(Math.max(caret.left, GAP), window.width - size.width - 8);
  return { top: Math.round(top), left: Math.round(left) };
}

export function placeAtCaret(popup: HTMLElement, view: EditorView): void {
  // The popup lives outside the zoomed sheet: the caret is taken in the window's pixels.
  const c = caretCoords(view);
  const k = reportedScale(view.dom as HTMLElement);
  const caret = { top: c.top * k, bottom: c.bottom * k, left: c.left * k };
  popup.hidden = false;
  popup.style.position = 'fixed';
  const rect = popup.getBoundingClientRect();
  const at = caretPopupPosition(caret, { width: rect.width, height: rect.height }, { width: window.innerWidth, height: window.innerHeight });
  popup.style.top = `${at.top}px`;
  popup.style.left = `${at.left}px`;
}
