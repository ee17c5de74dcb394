// The code of what the first screens do not draw arrives after them: the page's first paint
// waited for all of it. The editor's part comes first; the sheets and dialogs opened on request
// wait, while a launch walks into a play, for the frame that shows it, so their code is not
// parsed in the way of its first page. An open waits for the editor to be mounted before it puts
// a script in, so no word goes to an editor that is not there yet.
import { useEffect, useSyncExternalStore } from 'react';

export type EditorCode = typeof import('./deferred-editor');
export type DeferredCode = typeof import('./deferred');

let editor: EditorCode | null = null;
let editorPending: Promise<EditorCode> | null = null;
let code: DeferredCode | null = null;
let pending: Promise<DeferredCode> | null = null;
const heard = new Set<() => void>();
let holds = 0;
let asksHeld: (() => void)[] = [];
let mounted = false;
let mountedWaiters: { resolve: () => void; reject: (e: unknown) => void }[] = [];

const tell = () => {
  for (const l of [...heard]) l();
};

/** Loads the editor's part once; a failed load is tried again on the next call. */
export function loadEditorCode(): Promise<EditorCode> {
  editorPending ??= import('./deferred-editor').then(
    (m) => {
      editor = m;
      tell();
      return m;
    },
    (e: unknown) => {
      editorPending = null;
      throw e;
    },
  );
  return editorPending;
}

/** Loads all of the code once, the editor's part first; a failed load is tried again on the next call. */
export function loadDeferredCode(): Promise<DeferredCode> {
  pending ??= loadEditorCode()
    .then(() => import('./deferred'))
    .then(
      (m) => {
        code = m;
        tell();
        return m;
      },
      (e: unknown) => {
        pending = null;
        throw e;
      },
    );
  return pending;
}

/** Starts the load of the editor's part and leaves it: a failed load is tried again by whoever needs the code. */
export function warmDeferredCode(): void {
  void loadEditorCode().catch(() => undefined);
}

/** The editor's part if it is here already. */
export function editorCode(): EditorCode | null {
  return editor;
}

/** All of the code if it is here already. */
export function deferredCode(): DeferredCode | null {
  return code;
}

/**
 * Holds the asks of `useDeferredCode` until the returned release; released, they go once the frame
 * being drawn is on screen. A call of `loadDeferredCode` is never held.
 */
export function holdDeferredCode(): () => void {
  holds++;
  let released = false;
  return () => {
    if (released) return;
    released = true;
    if (--holds > 0) return;
    const asks = asksHeld;
    asksHeld = [];
    if (asks.length > 0) afterFrame(() => asks.forEach((a) => a()));
  };
}

function afterFrame(run: () => void): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const frame = requestAnimationFrame(() => {
    timer = setTimeout(run, 0);
  });
  return () => {
    cancelAnimationFrame(frame);
    clearTimeout(timer);
  };
}

const subscribe = (listener: () => void) => {
  heard.add(listener);
  return () => heard.delete(listener);
};

/** The editor's part once it is here; asked for once the frame being drawn is on screen. */
export function useEditorCode(): EditorCode | null {
  const here = useSyncExternalStore(subscribe, () => editor, () => editor);
  useEffect(() => (here ? undefined : afterFrame(() => void loadEditorCode().catch(() => undefined))), [here]);
  return here;
}

/** All of the code once it is here; asked for once the frame being drawn is on screen and nothing holds it. */
export function useDeferredCode(): DeferredCode | null {
  const here = useSyncExternalStore(subscribe, () => code, () => code);
  useEffect(() => {
    if (here) return;
    let live = true;
    const ask = () => {
      if (live) void loadDeferredCode().catch(() => undefined);
    };
    const cancel = afterFrame(() => {
      if (holds > 0) asksHeld.push(ask);
      else ask();
    });
    return () => {
      live = false;
      cancel();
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

/** Resolves once the shell's editor is mounted, asking for its code first; rejects when it could not be loaded. */
export function editorMounted(): Promise<void> {
  if (mounted) return Promise.resolve();
  return new Promise((resolve, reject) => {
    mountedWaiters.push({ resolve, reject });
    loadEditorCode().catch((e: unknown) => {
      const waiting = mountedWaiters;
      mountedWaiters = [];
      for (const w of waiting) w.reject(e);
    });
  });
}
