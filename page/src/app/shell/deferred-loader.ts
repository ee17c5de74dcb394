// The code of what the first screens do not draw arrives after them: the page's first paint
// waited for all of it. An open waits for the editor to be mounted before it puts a script in,
// so no word goes to an editor that is not there yet.
import { useEffect, useSyncExternalStore } from 'react';

export type DeferredCode = typeof import('./deferred');

let code: DeferredCode | null = null;
let pending: Promise<DeferredCode> | null = null;
const heard = new Set<() => void>();
let mounted = false;
let mountedWaiters: { resolve: () => void; reject: (e: unknown) => void }[] = [];

/** Loads the code once; a failed load is tried again on the next call. */
export function loadDeferredCode(): Promise<DeferredCode> {
  pending ??= import('./deferred').then(
    (m) => {
      code = m;
      for (const l of [...heard]) l();
      return m;
    },
    (e: unknown) => {
      pending = null;
      throw e;
    },
  );
  return pending;
}

/** Starts the code's load and leaves it: a failed load is tried again by whoever needs the code. */
export function warmDeferredCode(): void {
  void loadDeferredCode().catch(() => undefined);
}

/** The code if it is here already. */
export function deferredCode(): DeferredCode | null {
  return code;
}

const subscribe = (listener: () => void) => {
  heard.add(listener);
  return () => heard.delete(listener);
};

/** The code once it is here; asked for once the frame being drawn is on screen. */
export function useDeferredCode(): DeferredCode | null {
  const here = useSyncExternalStore(subscribe, () => code, () => code);
  useEffect(() => {
    if (here) return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const frame = requestAnimationFrame(() => {
      timer = setTimeout(() => void loadDeferredCode(), 0);
    });
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, [here]);
  return here;
}

/** The shell's editor was made (true) or is gone (false). */
export function noteEditorMounted(on: boolean): void {
  mounted = on;
  if (!on) return;
  const waiting = mountedWaiters;
  mountedWaiters = [];
  for (const w of waiting) w.resolve();
}

/** Resolves once the shell's editor is mounted, asking for the code first; rejects when it could not be loaded. */
export function editorMounted(): Promise<void> {
  if (mounted) return Promise.resolve();
  return new Promise((resolve, reject) => {
    mountedWaiters.push({ resolve, reject });
    loadDeferredCode().catch((e: unknown) => {
      const waiting = mountedWaiters;
      mountedWaiters = [];
      for (const w of waiting) w.reject(e);
    });
  });
}
