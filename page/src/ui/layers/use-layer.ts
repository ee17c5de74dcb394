import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { isTopLayer, pushLayer, removeLayer } from './layer-stack';
import { returnToPage, stranded } from '../focus/page-focus-dom';

/**
 * While `active`, this component's layer is on the stack. The answer is asked at key time: a menu
 * opened inside a sheet changes it without redrawing the sheet.
 */
export function useLayer(active = true): () => boolean {
  const id = useRef<number | null>(null);
  useLayoutEffect(() => {
    if (!active) return;
    const mine = pushLayer();
    id.current = mine;
    return () => {
      removeLayer(mine);
      if (id.current === mine) id.current = null;
    };
  }, [active]);
  return useCallback(() => id.current !== null && isTopLayer(id.current), []);
}

/**
 * Remembers what had focus when the layer first drew; when the layer goes, gives it back only when
 * focus was left stranded. When that is gone, hidden or was nothing (opened from the menu bar, or
 * its opener closed meanwhile), the keyboard goes back to the page the writer was in. Returns the
 * restore action, for giving it back earlier.
 */
export function useFocusReturn(enabled = true): () => void {
  const [origin] = useState(() => (typeof document === 'undefined' ? null : (document.activeElement as HTMLElement | null)));
  const restore = useCallback(() => {
    // A hidden or disabled opener does not take the focus: the page does.
    if (origin && origin.isConnected && origin !== document.body) {
      origin.focus({ preventScroll: true });
      if (document.activeElement === origin) return;
    }
    returnToPage();
  }, [origin]);
  useEffect(() => {
    if (!enabled) return;
    // After the layer's own nodes are gone, so focus inside them counts as stranded.
    return () => {
      if (stranded()) restore();
    };
  }, [enabled, restore]);
  return restore;
}
