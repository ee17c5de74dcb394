// The page's one set of focus requests, over the real window: its clock, the layer stack, and
// what has focus now.
import { useEffect, useMemo, useRef } from 'react';
import { anyLayerOpen } from '../layers/layer-stack';
import { createPageFocus, type PageFocus, type PageTarget } from './page-focus';
import { enter, findPlace, landingIn, placeOf, type Place } from './place-memory';

export type { PageTarget };

const NOT_TYPING = new Set(['button', 'checkbox', 'radio', 'submit', 'reset']);
const MODIFIERS = new Set(['Meta', 'Shift', 'Control', 'Alt', 'CapsLock', 'Fn']);

export function typingSomewhere(doc: Document = document, shown: (el: Element) => boolean = onScreen): boolean {
  const at = doc.activeElement;
  // A field put out of sight (the editor parked behind another view) takes no words.
  if (!(at instanceof HTMLElement) || !shown(at)) return false;
  if (at.isContentEditable || at.tagName === 'TEXTAREA') return true;
  return at instanceof HTMLInputElement && !NOT_TYPING.has(at.type);
}

/** In the document and with a box: a node in a hidden pane has none. */
export const onScreen = (el: Element | null | undefined): boolean => !!el && el.isConnected && el.getClientRects().length > 0;

/** The keyboard on nothing: no element, the body, or one no longer in the document. */
export function stranded(doc: Document = document): boolean {
  const at = doc.activeElement;
  return at === null || at === doc.body || !at.isConnected;
}

// Long enough for the closing piece's own hand-back (a binder row, a layer's opener) to have run.
const STRANDED_LOOK_MS = 50;

let page: PageFocus | null = null;

/**
 * Whatever had the keyboard going away (a banner answered, a rail closed from inside, a tab
 * closed) or being moved (the editor into a new pane) leaves focus on nothing, and the next keys
 * would go nowhere: they go back to the page the writer was in. A removal fires no focus event
 * here, so the focused element's ancestors are watched; a press on nothing the keyboard can land
 * on is the writer's own, and is left alone.
 */
function keepKeyboardHome(made: PageFocus): void {
  let watched: Element | null = null;
  let looking = false;
  const look = () => {
    looking = false;
    // A page torn down meanwhile (a test's window) has nothing to hand back.
    if (typeof document !== 'undefined' && stranded()) made.returnToPage();
  };
  const soon = () => {
    if (looking) return;
    looking = true;
    setTimeout(look, STRANDED_LOOK_MS);
  };
  const observer = typeof MutationObserver === 'undefined' ? null : new MutationObserver(() => {
    if (!watched) return;
    if (!watched.isConnected) {
      watched = null;
      observer!.disconnect();
      soon();
      return;
    }
    // Moved (the editor into a new pane): the move took the focus with it.
    watch(watched);
    if (stranded()) soon();
  });
  function watch(el: Element): void {
    if (!observer) return;
    observer.disconnect();
    // Only the ancestors' own child lists: what the editor does inside itself is not watched.
    for (let n: Node = el; n.parentNode; n = n.parentNode) observer.observe(n.parentNode, { childList: true });
  }
  document.addEventListener(
    'focusin',
    (e) => {
      made.noteFocus();
      watched = e.target instanceof Element ? e.target : null;
      if (watched) watch(watched);
    },
    true,
  );
  // Focus taken from a control as it went hidden or disabled, rather than removed.
  document.addEventListener(
    'focusout',
    (e) => {
      const from = e.target;
      if (e.relatedTarget || !(from instanceof Element)) return;
      setTimeout(() => {
        if (typeof document === 'undefined') return;
        if (from.isConnected && onScreen(from) && !from.closest('[inert]') && !(from as HTMLButtonElement).disabled) return;
        soon();
      }, 0);
    },
    true,
  );
}

/**
 * A press on a button of the window's chrome (the toolbar, a banner, the status bar) leaves the
 * keyboard where the writer was, as a desktop toolbar's does: what it opens hands the keyboard
 * back there, and the next keys are typed where they were going. Only the main button; the keys
 * still reach every control.
 */
export function keepKeyboardOnPress(event: { button: number; target: EventTarget | null; currentTarget: EventTarget | null; preventDefault(): void }): void {
  if (event.button !== 0 || !(event.target instanceof Element)) return;
  // A menu opened from the chrome is drawn elsewhere in the page, and keeps its own ways.
  if (event.currentTarget instanceof Node && !event.currentTarget.contains(event.target)) return;
  const control = event.target.closest('button, [role="button"], [role="radio"], [role="tab"]');
  if (control && !control.closest('input, textarea, [contenteditable="true"]')) event.preventDefault();
}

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
  keepKeyboardHome(made);
  page = made;
  return made;
}

/** `resume`: the page keeps its caret where it stood (its tab brought back), else it goes where the first words go. */
export function requestPageFocus(id: string, resume = false): void {
  pageFocus().request(id, resume);
}

/** Gives the keyboard back to the page the writer was in last, when it is on screen. */
export function returnToPage(): boolean {
  return pageFocus().returnToPage();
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
      resume: () => {
        const t = current.current;
        if (t?.resume) t.resume();
        else t?.focus();
      },
    });
  }, [id, present]);
}

// Kept by page id beyond the view's life: a view switched away from is drawn anew when it comes back.
const places = new Map<string, Place>();

/**
 * Offers the view drawn in `root()` as the page for `id`: the keyboard goes back to the card, row
 * or field the writer was on when they left it, else to the view's first card or control.
 */
export function usePlaceTarget(id: string | null, root: () => HTMLElement | null, shown: (el: Element) => boolean = onScreen): void {
  const target = useMemo<PageTarget | null>(() => {
    if (!id) return null;
    const landing = (r: HTMLElement) => landingIn(r, shown);
    const go = (back: boolean) => {
      const r = root();
      if (!r) return;
      const kept = back ? places.get(id) : undefined;
      const to = (kept ? findPlace(r, kept, shown) : null) ?? landing(r);
      if (to) enter(to, kept && placeOf(r, to, shown)?.label === kept.label ? kept.selection : null);
    };
    return {
      hasFocus: () => {
        const r = root();
        return !!r && r.contains(document.activeElement);
      },
      ready: () => {
        const r = root();
        return !!r && shown(r) && landing(r) !== null;
      },
      focus: () => go(false),
      resume: () => go(true),
    };
  }, [id, root, shown]);
  usePageTarget(id, target);
  // The root outlives the view it draws: a key let go after a switch is no longer this view's.
  const live = useRef(id);
  live.current = id;
  useEffect(() => {
    const r = root();
    if (!id || !r) return;
    const note = () => {
      if (live.current !== id) return;
      const at = document.activeElement;
      const place = at ? placeOf(r, at, shown) : null;
      if (place) places.set(id, place);
    };
    const events = ['focusin', 'keyup', 'pointerup'] as const;
    for (const e of events) r.addEventListener(e, note, true);
    return () => {
      for (const e of events) r.removeEventListener(e, note, true);
    };
  }, [id, root, shown]);
}
