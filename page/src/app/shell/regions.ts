// The window's keyboard areas, the ring that Ctrl+Tab and F6 move through.
import { tabbables } from '../../ui/layers/focus';

export const AREAS = ['header.toolbar', 'section.banner-area', 'nav.binder', 'main', 'aside.inspector', 'footer.statusbar', 'aside.tutorial-cue'];

function counts(el: HTMLElement): boolean {
  const r = el.getBoundingClientRect();
  if (r.width <= 0 || r.height <= 0) return false;
  return !el.closest('[inert], [aria-hidden="true"]');
}

export function visibleAreas(doc: Document = document): HTMLElement[] {
  const all = AREAS.flatMap((sel) => [...doc.querySelectorAll<HTMLElement>(sel)]);
  // Page order, whatever the selector order.
  all.sort((a, b) => (a.compareDocumentPosition(b) & Node.DOCUMENT_POSITION_FOLLOWING ? -1 : 1));
  return all.filter(counts);
}

function landing(area: HTMLElement): HTMLElement {
  if (area.matches('nav.binder')) {
    const tree = area.querySelector<HTMLElement>('.binder__tree');
    if (tree && counts(tree)) return tree;
  }
  if (area.matches('main')) {
    const pane = area.querySelector<HTMLElement>('.pane.is-focused') ?? area;
    const editor = pane.querySelector<HTMLElement>('[contenteditable="true"]');
    if (editor && counts(editor)) return editor;
    const first = tabbables(pane)[0] ?? tabbables(area)[0];
    if (first) return first;
  }
  const first = tabbables(area)[0];
  if (first) return first;
  if (area.tabIndex < 0 && !area.hasAttribute('tabindex')) area.tabIndex = -1;
  return area;
}

/** Moves focus to the next area (or the previous with -1); a toast's action comes first. */
export function cycleRegion(direction: 1 | -1, focusToastAction: () => boolean, doc: Document = document): boolean {
  if (focusToastAction()) return true;
  const areas = visibleAreas(doc);
  if (areas.length === 0) return false;
  const at = doc.activeElement;
  const here = areas.findIndex((a) => a.contains(at));
  const next = here < 0 ? (direction === 1 ? 0 : areas.length - 1) : (here + direction + areas.length) % areas.length;
  landing(areas[next]!).focus({ preventScroll: true });
  return true;
}
