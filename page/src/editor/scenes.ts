// Which scene a position is in, by the play's one scene rule (scenes when the script has any,
// else its scene headings), and the explicit scrolling of a position into this layout's scroller.

import type { Node as PMNode } from 'prosemirror-model';
import type { EditorView } from 'prosemirror-view';
import { playSchema } from '../editor-model/schema';

const startsOf = new WeakMap<PMNode, number[]>();

/** The positions of the top-level scenes, or of the scene headings when there is no scene. */
export function sceneStarts(doc: PMNode): number[] {
  const known = startsOf.get(doc);
  if (known) return known;
  const scenes: number[] = [];
  const headings: number[] = [];
  doc.forEach((block, pos) => {
    if (block.type === playSchema.nodes.scene) scenes.push(pos);
    else if (block.type === playSchema.nodes.sceneHeading) headings.push(pos);
  });
  const out = scenes.length ? scenes : headings;
  startsOf.set(doc, out);
  return out;
}

/** The 0-based ordinal of the last scene start at or before the position; null before the first. */
export function sceneOrdinalAt(doc: PMNode, pos: number, starts: readonly number[] = sceneStarts(doc)): number | null {
  let lo = 0;
  let hi = starts.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (starts[mid]! <= pos) lo = mid + 1;
    else hi = mid;
  }
  return lo === 0 ? null : lo - 1;
}

/** Room kept between a position and the scroller's edges for it to count as comfortably visible. */
export const COMFORT_PX = 96;

export interface ScrollOptions {
  center?: boolean;
  centerIfHidden?: boolean;
}

function scrollerOf(el: HTMLElement | null): HTMLElement | null {
  for (let e = el; e; e = e.parentElement) {
    const oy = getComputedStyle(e).overflowY;
    if ((oy === 'auto' || oy === 'scroll') && e.scrollHeight > e.clientHeight) return e;
  }
  return null;
}

/** Where the scroller's top goes so the position sits where asked; null to leave it alone. */
export function scrollTarget(
  box: { top: number; bottom: number; scrollTop: number },
  at: { top: number; bottom: number },
  options: ScrollOptions,
): number | null {
  const visible = at.top >= box.top + COMFORT_PX && at.bottom <= box.bottom - COMFORT_PX;
  if (visible && !options.center) return null;
  const offset = options.center || options.centerIfHidden ? (box.bottom - box.top) / 2 : COMFORT_PX;
  return Math.max(0, box.scrollTop + (at.top - box.top) - offset);
}

/**
 * What the engine's rectangles inside a zoomed sheet must be multiplied by to be the window's:
 * Chromium reports them as drawn, WebKit in the zoomed element's own units. 1 outside a zoom.
 */
export function reportedScale(el: HTMLElement): number {
  for (let e: HTMLElement | null = el; e; e = e.parentElement) {
    const z = parseFloat(e.style.zoom);
    if (!z || z === 1) continue;
    const drawn = e.offsetWidth ? e.getBoundingClientRect().width / e.offsetWidth : z;
    const scale = z / (drawn || 1);
    return Math.abs(scale - 1) < 0.02 ? 1 : scale;
  }
  return 1;
}

/** A position's top and bottom in the window, whatever the engine. */
function windowCoords(view: EditorView, pos: number): { top: number; bottom: number } | null {
  try {
    if (pos < 0 || pos > view.state.doc.content.size) return null;
    const at = view.coordsAtPos(pos);
    const k = reportedScale(view.dom as HTMLElement);
    return { top: at.top * k, bottom: at.bottom * k };
  } catch {
    return null;
  }
}

/** The caret put just inside the scroller, `top` and `bottom` pixels clear of its edges; nothing when it is already. */
export function scrollCaretIntoView(view: EditorView, pos: number, top: number, bottom: number): void {
  const scroller = scrollerOf(view.dom as HTMLElement);
  const at = scroller && windowCoords(view, pos);
  if (!scroller || !at) return;
  const box = scroller.getBoundingClientRect();
  if (at.top < box.top + top) scroller.scrollTop -= box.top + top - at.top;
  else if (at.bottom > box.bottom - bottom) scroller.scrollTop += at.bottom - (box.bottom - bottom);
}

export function scrollPosIntoView(view: EditorView, pos: number, options: ScrollOptions = {}): void {
  const scroller = scrollerOf(view.dom as HTMLElement);
  if (!scroller) return;
  const at = windowCoords(view, pos);
  if (!at) return;
  const rect = scroller.getBoundingClientRect();
  const top = scrollTarget({ top: rect.top, bottom: rect.bottom, scrollTop: scroller.scrollTop }, at, options);
  if (top !== null) scroller.scrollTop = top;
}

/**
 * Call before a change drawn above the caret (a sheet put in front of the play); the returned
 * call afterwards puts the caret back where it was in the window. WebKit anchors no scroll, so
 * without it the lines being typed slide out of sight.
 */
export function holdCaretInPlace(view: EditorView): () => void {
  const scroller = scrollerOf(view.dom as HTMLElement);
  const before = scroller && windowCoords(view, view.state.selection.head);
  // At the very top a sheet put in front is meant to be seen, as Chromium's own anchoring has it.
  if (!scroller || scroller.scrollTop <= 0 || !before || before.bottom <= before.top) return () => {};
  const box = scroller.getBoundingClientRect();
  if (before.bottom < box.top || before.top > box.bottom) return () => {};
  return () => {
    const after = windowCoords(view, view.state.selection.head);
    if (after && after.bottom > after.top && Math.abs(after.top - before.top) >= 1) scroller.scrollTop += after.top - before.top;
  };
}
