// The way the shell opens the export dialog: menu items and the sides links
// call openExport with their request; the shell renders the element it gets. The dialog's code
// comes with the editor's, after the first paint: there is nothing to export before a script is open.
import { useCallback, useState, type ReactNode } from 'react';
import type { ExportRequest, ExportWorkspace } from '../export/ExportDialog';
import { useDeferredCode } from './deferred-loader';

interface Open extends ExportRequest {
  /** Each request is a new object, so the open dialog hears every one. */
  serial: number;
}

export function useExportDialog(ws: ExportWorkspace | null): { openExport: (request: ExportRequest) => void; close: () => void; element: ReactNode } {
  const [open, setOpen] = useState<Open | null>(null);
  const code = useDeferredCode();
  // A request while the dialog is open changes only its file type.
  const openExport = useCallback(
    (r: ExportRequest) => setOpen((prev) => (prev ? { ...prev, type: r.type, serial: prev.serial + 1 } : { ...r, serial: 1 })),
    [],
  );
  const close = useCallback(() => setOpen(null), []);
  const element =
    open && ws && code ? <code.ExportDialog ws={ws} action={open.action ?? 'export'} initialSidesFor={open.sidesFor} request={open} onClose={close} /> : null;
  return { openExport, close, element };
}
