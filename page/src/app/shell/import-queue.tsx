// The shell's import queue: requests from the menu, the Plays screen and the binder wait their
// turn for the one review sheet, drawn here for the request at the head.
import { useCallback, useEffect, useMemo, useRef, useSyncExternalStore, type ReactNode } from 'react';
import { useToast } from '../../ui/toast/ToastHost';
import { flatten, titleOf } from '../../workspace/binder-tree';
import { useServices } from '../services/services';
import type { Workspace } from '../workspace/types';
import { IMPORT_DRAFT_EVENT } from '../plays/PlaysScreens';
import { useDeferredCode } from './deferred-loader';
import { ImportQueue, type ImportSource } from '../import/queue';

export type BeginImport = (sources?: readonly ImportSource[], play?: string, parentId?: string | null) => Promise<void>;

export function useImportQueue(ws: Workspace): { beginImport: BeginImport; element: ReactNode } {
  const { client } = useServices();
  const toast = useToast();
  const toastRef = useRef(toast);
  toastRef.current = toast;
  const queue = useMemo(() => new ImportQueue((why) => toastRef.current({ kind: 'plain', title: why.title, detail: why.detail })), []);
  const head = useSyncExternalStore(
    useCallback((l: () => void) => queue.subscribe(l), [queue]),
    () => queue.head(),
  );

  const wsRef = useRef(ws);
  wsRef.current = ws;
  const beginImport = useCallback<BeginImport>(
    (sources = [], play, parentId = null) => {
      const w = wsRef.current;
      const folder = parentId === null ? undefined : flatten(w.binder).find((b) => b.id === parentId);
      return queue.begin(sources, {
        hasPlaysFolder: (w.vaultRoot ?? w.root) !== null,
        ...(play !== undefined ? { play } : {}),
        parentId,
        ...(folder ? { folder: titleOf(folder) } : {}),
      });
    },
    [queue],
  );

  // The menu's Import a Draft goes into the open play; the Plays screen's (with its files) makes new plays.
  useEffect(() => {
    const heard = (e: Event) => {
      const files = ((e as CustomEvent<{ files?: File[] } | null>).detail?.files ?? []) as File[];
      const w = wsRef.current;
      void beginImport(files, w.mode === 'workspace' && w.root !== null ? w.playTitle : undefined);
    };
    window.addEventListener(IMPORT_DRAFT_EVENT, heard);
    return () => window.removeEventListener(IMPORT_DRAFT_EVENT, heard);
  }, [beginImport]);

  const readPath = useCallback((path: string) => client.opened.readBytes(path), [client]);
  const readPackage = useCallback((path: string) => client.opened.readPackage(path), [client]);
  const deferred = useDeferredCode();
  const element = head && deferred ? (
    <deferred.ImportPanel
      key={head.id}
      request={head}
      destination={ws.vaultRoot ?? ws.root ?? 'Plays'}
      readPath={readPath}
      readPackage={readPackage}
      onClose={() => queue.close(head.id)}
      onCreate={(title, script, original) => ws.createPlayFrom(title, script, original)}
      {...(head.play !== undefined ? { onAdd: (addAs, title, content, original) => ws.addImport(addAs, title, content, original, head.parentId) } : {})}
    />
  ) : null;
  return { beginImport, element };
}
