// Keeps the keyboard inside a modal panel while it is the top layer.
import { useEffect, type RefObject } from 'react';
import { tabbables } from '../layers/focus';

export function useFocusTrap(panel: RefObject<HTMLElement | null>, isTop: () => boolean): void {
  useEffect(() => {
    let goingBack = false;
    const pullBack = () => {
      const root = panel.current;
      if (!root || !isTop() || root.contains(document.activeElement)) return;
      const stops = tabbables(root);
      const to = (goingBack ? stops[stops.length - 1] : stops[0]) ?? root;
      to.focus({ preventScroll: true });
    };
    const onKey = (e: KeyboardEvent) => {
      const root = panel.current;
      if (e.key !== 'Tab' || !root || !isTop()) return;
      goingBack = e.shiftKey;
      const stops = tabbables(root);
      const at = document.activeElement as HTMLElement | null;
      const first = stops[0];
      const last = stops[stops.length - 1];
      const go = (el: HTMLElement) => {
        e.preventDefault();
        el.focus({ preventScroll: true });
      };
      if (!first || !last) return go(root);
      if (!at || !root.contains(at)) return go(first);
      if (e.shiftKey && (at === first || at === root)) return go(last);
      if (!e.shiftKey && at === last) return go(first);
      // Otherwise the browser moves focus; a frame later it must still be inside.
      requestAnimationFrame(pullBack);
    };
    const onFocusIn = () => pullBack();
    window.addEventListener('keydown', onKey, true);
    document.addEventListener('focusin', onFocusIn);
    return () => {
      window.removeEventListener('keydown', onKey, true);
      document.removeEventListener('focusin', onFocusIn);
    };
  }, [panel, isTop]);
}
