// The page's one set of focus requests, over the real window: its clock, the layer stack, and
// what has focus now.
import { useEffect, useRef } from 'react';
import { anyLayerOpen } from '../layers/layer-stack';
import { createPageFocus, type PageFocus, type PageTarget } from './page-focus';

const NOT_TYPING = new Set(['button', 'checkbox', 'radio', 'submit', 'reset']);
const MODIFIERS = new Set(['Meta', 'Shift', 'Control', 'Alt', 'CapsLock', 'Fn']);

export function typingSomewhere(doc: Document = document): boolean {
  const at = doc.activeElement;
  if (!(at instanceof HTMLElement)) return false;
  if (at.isContentEditable || at.tagName === 'TEXTAREA') return true;
  return at instanceof HTMLInputElement && !NOT_TYPING.has(at.type);
}

/** In the document and with a box: a node in a hidden pane has none. */
export const onScreen = (el: Element | null | undefined): boolean => !!el && el.isConnected && el.getClientRects().length > 0;

let page: PageFocus | null = null;

function pageFocus(): PageFocus {
  if (page) return page;
  const made = createPageFocus({
    now: () => Date.now(),
    later: (run, ms) => void setTimeout(run, ms),
    layerOpen: anyLayerOpen,
    typingSomewhere: () => typingSomewhere(),
  });
  // The writer went somewhere themselves. Capture phase: the press that asked has gone by first.
  window.addEventListener('pointerdown', () => made.cancel(), true);
  window.addEventListener('keydown', (e) => !MODIFIERS.has(e.key) && made.cancel(), true);
  page = made;
  return made;
}

export function requestPageFocus(id: string): void {
  pageFocus().request(id);
}

/** While both are present, offers `target` as the page for `id`; read when a request is answered. */
export function usePageTarget(id: string | null | undefined, target: PageTarget | null | undefined): void {
  const current = useRef(target);
  current.current = target;
  const present = !!id && !!target;
  useEffect(() => {
    if (!present || !id) return;
    return pageFocus().register(id, {
      hasFocus: () => current.current?.hasFocus() ?? false,
      ready: () => current.current?.ready() ?? false,
      focus: () => current.current?.focus(),
    });
  }, [id, present]);
}
