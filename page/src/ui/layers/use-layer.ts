import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { isTopLayer, pushLayer, removeLayer } from './layer-stack';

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

function stranded(doc: Document): boolean {
  const at = doc.activeElement;
  return at === null || at === doc.body || !at.isConnected;
}

/**
 * Remembers what had focus when the layer first drew; when the layer goes, gives it back only when
 * focus was left stranded. Returns the restore action, for giving it back earlier.
 */
export function useFocusReturn(enabled = true): () => void {
  const [origin] = useState(() => (typeof document === 'undefined' ? null : (document.activeElement as HTMLElement | null)));
  const restore = useCallback(() => {
    if (origin && origin.isConnected && origin !== document.body) origin.focus({ preventScroll: true });
  }, [origin]);
  useEffect(() => {
    if (!enabled) return;
    // After the layer's own nodes are gone, so focus inside them counts as stranded.
    return () => {
      if (stranded(document)) restore();
    };
  }, [enabled, restore]);
  return restore;
}
