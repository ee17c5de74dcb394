// The shell's end of files opened from the system shell: drained once the workspace has tried the
// last Plays folder and again on each hand-over, routed one at a time by `FinderOpens`.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useServices } from '../services/services';
import type { Workspace } from '../workspace/types';
import { FinderOpens, type OpenRequest, type OpenedToast } from './finder-opens';

export function useFinderOpens(
  ws: Workspace,
  notify: (toast: OpenedToast) => void,
  reviewImport: (path: string) => Promise<void>,
): { request: OpenRequest | null; answer: (yes: boolean) => void } {
  const { client } = useServices();
  const [request, setRequest] = useState<OpenRequest | null>(null);
  const answering = useRef<((yes: boolean) => void) | null>(null);
  // Routing waits on the writer as long as they take: each step reads these afresh.
  const live = useRef({ ws, notify, reviewImport });
  live.current = { ws, notify, reviewImport };

  const finder = useMemo(
    () =>
      new FinderOpens({
        take: () => client.opened.take(),
        facts: (path) => client.opened.facts(path),
        playsFolder: () => live.current.ws.vaultRoot,
        openPlayByDir: (dir, script, folder) => live.current.ws.openPlayByDir(dir, script, folder),
        adoptPlaysFolder: (path) => live.current.ws.adoptPlaysFolder(path),
        reviewImport: (path) => live.current.reviewImport(path),
        notify: (toast) => live.current.notify(toast),
        ask: (r) =>
          new Promise<boolean>((resolve) => {
            answering.current = resolve;
            setRequest(r);
          }),
      }),
    [client],
  );

  const booted = ws.booted;
  useEffect(() => {
    if (!booted) return;
    let gone = false;
    let stop: (() => void) | null = null;
    // Subscribed first, so no file is neither in the queue taken nor signalled.
    client
      .onOpened(() => void finder.drain())
      .then(
        (unlisten) => {
          if (gone) unlisten();
          else stop = unlisten;
        },
        () => undefined,
      )
      .finally(() => {
        if (!gone) void finder.drain();
      });
    return () => {
      gone = true;
      stop?.();
    };
  }, [booted, client, finder]);

  const playsFolder = ws.vaultRoot;
  useEffect(() => {
    if (playsFolder !== null) void finder.playsFolderOpened();
  }, [playsFolder, finder]);

  const answer = useCallback((yes: boolean) => {
    const resolve = answering.current;
    answering.current = null;
    setRequest(null);
    resolve?.(yes);
  }, []);
  return { request, answer };
}
