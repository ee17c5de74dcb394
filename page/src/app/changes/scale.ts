// The scale a page is drawn at in a pane: never above 1, never squeezed into a narrower column.
import { useCallback, useEffect, useRef, useState } from 'react';

/** The smaller of 1 and the pane's width less a pixel over the page's own, rounded down to hundredths. */
export function pageScale(naturalPx: number, panePx: number | null): number {
  if (panePx === null || !(naturalPx > 0)) return 1;
  const ratio = Math.max(0, panePx - 1) / naturalPx;
  return Math.min(1, Math.floor(ratio * 100 + 1e-9) / 100) || 0.01;
}

/** The width of the element given to the ref, measured again on every resize of it or the window. */
export function usePaneWidth(): [number | null, (el: HTMLElement | null) => void] {
  const [width, setWidth] = useState<number | null>(null);
  const el = useRef<HTMLElement | null>(null);
  const observer = useRef<ResizeObserver | null>(null);
  const measure = useCallback(() => {
    if (el.current) setWidth(el.current.clientWidth);
  }, []);
  const ref = useCallback(
    (node: HTMLElement | null) => {
      observer.current?.disconnect();
      el.current = node;
      if (!node) return;
      measure();
      if (typeof ResizeObserver !== 'undefined') {
        observer.current = new ResizeObserver(measure);
        observer.current.observe(node);
      }
    },
    [measure],
  );
  useEffect(() => {
    window.addEventListener('resize', measure);
    return () => {
      window.removeEventListener('resize', measure);
      observer.current?.disconnect();
    };
  }, [measure]);
  return [width, ref];
}
