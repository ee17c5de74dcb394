// The way to the designer from anywhere (the document menu, Settings › Formats) and the menu
// bar's Save while it is up: the shell holds the one showing function.
import { useEffect, useRef, useState } from 'react';
import { surfaceShown } from '../../../diagnostics';
import type { FormatSpec } from '../../../format/types';

export type DesignerRequest = (
  | { kind: 'edit'; formatId: string }
  | { kind: 'duplicate'; formatId: string }
  | { kind: 'new' }
  | { kind: 'imported'; spec: FormatSpec }
) & { returnTo?: 'settings' };

let shower: ((request: DesignerRequest) => void) | null = null;

/** Asks the shell to show the designer; without a shell it does nothing. */
export function openFormatDesigner(request: DesignerRequest): void {
  shower?.(request);
}

/** The shell's side: the request being shown, or null, and its close. */
export function useFormatDesignerRequest(): { request: DesignerRequest | null; close: () => void } {
  const [request, setRequest] = useState<DesignerRequest | null>(null);
  useEffect(() => {
    const show = (r: DesignerRequest) => {
      surfaceShown('format-designer');
      setRequest(r);
    };
    shower = show;
    return () => {
      if (shower === show) shower = null;
    };
  }, []);
  return { request, close: () => setRequest(null) };
}

let saver: { save: () => void; enabled: () => boolean } | null = null;

/** True when the designer took the menu bar's Save; one it may not run yet is taken and does nothing. */
export function saveInFormatDesigner(): boolean {
  if (!saver) return false;
  if (saver.enabled()) saver.save();
  return true;
}

/** The designer's Save, registered for as long as it is open. */
export function useDesignerSaveHandler(save: () => void, enabled: boolean): void {
  const latest = useRef({ save, enabled });
  latest.current = { save, enabled };
  useEffect(() => {
    const mine = { save: () => latest.current.save(), enabled: () => latest.current.enabled };
    saver = mine;
    return () => {
      if (saver === mine) saver = null;
    };
  }, []);
}
