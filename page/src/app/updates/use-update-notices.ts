// The quiet notice of a downloaded update: one toast per version, offering the restart.
import { useEffect, useRef } from 'react';
import { useToast } from '../../ui/toast/ToastHost';
import { restartToUpdate, useRestartWorkspace, useUpdateState, type RestartServices } from './update-store';
import { restartProblem } from './update-words';

export const READY_TOAST_MS = 12_000;

// Remembered for the life of the page: a "ready" that comes back after a failed install is no news.
let lastTold: string | null = null;

export function useUpdateNotices(settle: RestartServices['settle'], confirm: RestartServices['confirmSaved']): void {
  useRestartWorkspace(settle, confirm);
  const state = useUpdateState();
  const toast = useToast();
  const toastRef = useRef(toast);
  toastRef.current = toast;
  useEffect(() => {
    if (state.kind !== 'ready' || typeof state.version !== 'string' || state.version === lastTold) return;
    lastTold = state.version;
    toastRef.current({
      kind: 'plain',
      title: `Vorlandine ${state.version} is ready to install`,
      ms: READY_TOAST_MS,
      action: {
        label: 'Restart to Update',
        run: () => {
          void restartToUpdate().then((result) =>
            toastRef.current({
              kind: 'error',
              title: 'Vorlandine didn’t restart',
              detail: restartProblem(result),
              code: 'E-UPDATE-RESTART',
            }),
          );
        },
      },
    });
  }, [state]);
}

/** For tests. */
export function forgetToldVersion(): void {
  lastTold = null;
}
